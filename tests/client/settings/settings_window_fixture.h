#pragma once
// The settings window as the program opens it: a fresh program folder and data root
// with two languages, the generated skin, message tips answered by the test, and a
// stand-in for the main window, the settings host, that records what reached it.
#include <gtest/gtest.h>

#include <QtCore/QString>

#include <deque>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "client/controls/msg_tip.h"
#include "client/settings/window/dlg_sys_map.h"
#include "client/settings/window/dlg_sys_param.h"
#include "client/settings/window/dlg_sys_video.h"
#include "client/settings/window/dlg_system_set.h"
#include "client/settings/window/dlg_system_setup.h"
#include "fleetbase/settings_fixture.h"
#include "foundation/controls/path_manager.h"
#include "foundation/language.h"
#include "port/ini.h"
#include "port/ui/testing/uitest.h"

namespace fdsettingstest {

using namespace portui;
using fdsettings::CDlgSystemSet;

// The main window's side of the settings window: its pending-restart mask and the
// calls the pages make, recorded. The restart question is asked as the main window
// asks it: a message tip with OK and Cancel, only OK leaving a restart pending.
class MainStandIn : public CWnd, public fdsettings::ISettingsHost {
public:
    int AskSettingChange(int changed, int bit) override {
        const uint32_t mask = 1u << (bit & 31);
        if (!changed) {
            pending &= ~mask;
            return IDNO;
        }
        asked.push_back(bit);
        const int r = fdclient::ShowMsgTip(Text(39013) + Text(39073), QString(), 1);
        if (r == IDOK || r == IDYES) pending |= mask;
        else pending &= ~mask;
        return r;
    }
    void RestartIfSettingsPending() override {
        ++restartChecks;
        if (pending) restarted = true;
    }
    void ReapplyVideoSettings() override { ++videoReapplied; }
    void ResetPreviewTicks() override { ++previewTicksReset; }
    void SetTrackMileageUnit(int unit) override { units.push_back(unit); }
    void UpdatePlatformLinkButton() override { ++platformLinkUpdates; }
    void InvalidateEventTabs() override { ++eventTabRepaints; }
    void UpdateRecordFileTypes() override { ++recordFileTypeUpdates; }
    CWnd* SettingsTopBar() override { return topBar; }

    static QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

    uint32_t pending = 0;
    std::vector<int> asked;
    std::vector<int> units;
    int restartChecks = 0, videoReapplied = 0, previewTicksReset = 0, platformLinkUpdates = 0, eventTabRepaints = 0,
        recordFileTypeUpdates = 0;
    bool restarted = false;
    CWnd* topBar = nullptr;
};

class SettingsWindowTest : public fdtest::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        uitest::App();
        const std::string english = ReadFile(FD_SOURCE_DIR "/res/Language/english");
        WriteProgram("Language/english", english);
        // a second language: every English text with a mark in front
        std::istringstream in(english);
        std::string line, marked;
        while (std::getline(in, line)) {
            const auto eq = line.find('=');
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) && eq != std::string::npos)
                line = line.substr(0, eq + 1) + "T:" + line.substr(eq + 1);
            marked += line + "\n";
        }
        WriteProgram("Language/testish", marked);
        WriteProgram("Lang.ini",
                     "[LANGUAGE]\nCOUNT=2\n[LANG0]\nNAME0=English\nNAME1=Testish\n[LANG1]\nNAME0=Englisch\n"
                     "NAME1=Testisch\n[FILE_NAME]\nFILE0=english\nFILE1=testish\n");
        StartUp();
        fdui::CPathManager::SetAppDirForTesting(FD_PROGRAM_DIR "/");
        main.Create(nullptr, QRect(0, 0, 200, 200), 0, WS_POPUP);
        fdclient::SetMsgTipHookForTesting([this](const QString& text, const QString&, int style) {
            tips.push_back(text);
            styles.push_back(style);
            if (answers.empty()) return IDOK;
            const int r = answers.front();
            answers.pop_front();
            return r;
        });
    }
    void TearDown() override {
        fdclient::SetMsgTipHookForTesting({});
        uitest::ClearModalScripts();
        main.DestroyWindow();
        uitest::RunPosted();
        fdui::CPathManager::SetAppDirForTesting(Program());
        SettingsTest::TearDown();
    }

    // Opens the settings window as the top bar's menu does, runs `script` while it
    // shows, then closes it with its close button unless it went by itself. Returns
    // the dialog's result.
    int Open(const std::function<void(CDlgSystemSet&)>& script) {
        uitest::ScriptNextModal([script](CDialog& d) {
            auto& dlg = dynamic_cast<CDlgSystemSet&>(d);
            script(dlg);
            uitest::RunPosted();
            if (dlg.IsRunningModal()) dlg.PostMessage(WM_CLOSE);
        });
        return fdsettings::RunSystemSet(&main);
    }

    // What the config file holds under [section] key (the file, not the cache).
    std::string FileValue(const char* section, const char* key) {
        port::FlushProfileCache();
        return port::GetProfileString(section, key, "<none>", Data() + "/config.ini");
    }
    std::string ConfigFile() { return ReadFile(Data() + "/config.ini"); }

    static QString Text(int id) { return MainStandIn::Text(id); }
    static CComboBox& ComboOf(CWnd& page, UINT id) { return *fdsettings::Combo(page, id); }
    static void Check(CDialog& page, UINT id, bool on) { page.CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }
    // Presses the page's save button as the operator does.
    static void Save(CWnd& page) {
        uitest::Click(page, fdsettings::kIdSave);
        uitest::RunPosted();
    }

    MainStandIn main;
    std::vector<QString> tips;
    std::vector<int> styles;
    std::deque<int> answers;
};

}  // namespace fdsettingstest
