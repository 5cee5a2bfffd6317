#pragma once
// The device parameter dialog of a text-protocol device (D100: protocol 1, factory
// type 10) opened as the device menu opens it, with the plug-ins of the program folder
// and the simulator's text-parameter devices. Modal windows are answered by the
// fixture: the host's waiting popups run until their reply (or run `onWait` once they
// show), the plug-in's tips are recorded with how far they sit from the centre of the
// host's window (and confirmations answered), and the body of a test runs inside the
// open parameter dialog.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <utility>
#include <sstream>
#include <string>

#include "client/controls/dlg_loading.h"
#include "client/devcmd/config/cfg_plugin.h"
#include "client/devcmd/config/dlg_paramer_conf.h"
#include "devcmd_fixture.h"
#include "device_config.h"
#include "port/paths.h"
#include "text_params.h"

// Readable failures of texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace cfgtexttest {

using namespace portui;
namespace fs = std::filesystem;

inline constexpr const char* kDevice = "D100";
// page keys: dialog ids and tab buttons
struct PageId {
    UINT dialog;
    UINT tab;
};
inline constexpr PageId kNetwork{1006, 1008}, kVideo{1018, 1052}, kAlarm{1019, 1006}, kControl{1021, 1051},
    kPtz{1009, 1012}, kUserSafe{1022, 1053}, kStopTime{1023, 1054}, kAbout{1020, 1013}, kOther{1012, 1055},
    kCustom{1007, 1056};

// The plug-in's texts by number, from its language file in the program folder.
inline std::map<int, QString> PluginTexts() {
    std::map<int, QString> out;
    std::ifstream f(FD_BIN_DIR "/plugin/config/libcfgpanel_a/language/english");
    std::string line;
    while (std::getline(f, line)) {
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == ';' || line[0] == '[' || eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        out[std::stoi(line.substr(0, eq))] = QString::fromStdString(value);
    }
    return out;
}

class TextPluginTest : public devcmdtest::DevCmdTest {
protected:
    void SetUp() override {
        devcmdtest::DevCmdTest::SetUp();
        if (HasFatalFailure()) return;
        port::SetAppDirOverride(FD_BIN_DIR "/");
        _tagGPSVehiDevRelation* rel = COMMONDEV_GetDevRelationInfo(COMMONMGRDEV_FindDvsDeviceByID(10));
        ASSERT_NE(rel, nullptr);
        rel->ucProtocol = 1;
        rel->ucFactoryType = 10;
        fdclient::CDlgLoading::SetWaitLimitMs(10000);
        texts = PluginTexts();
        ASSERT_FALSE(texts.empty());
        SetModalHook([this](CDialog& d) { OnModal(d); });
    }
    void TearDown() override {
        SetModalHook([](CDialog& d) {
            ADD_FAILURE() << "a modal dialog " << d.dlgTemplate().id << " after the test";
            d.EndDialog(IDCANCEL);
        });
        fleetsim::ClearDeviceConfig();
        fdcfg::CPluginDeviceConfigMgr::Release();
        fdclient::CDlgLoading::SetWaitLimitMs(0);
        port::SetAppDirOverride("");
        devcmdtest::DevCmdTest::TearDown();
    }

    void OnModal(CDialog& d) {
        const UINT id = d.dlgTemplate().id;
        if (id == fdclient::CDlgLoading::IDD) {
            // ends with its exchange, unless the test does something while it waits
            if (onWait) std::exchange(onWait, nullptr)();
            return;
        }
        if (id == 1011) {
            CWnd* text = d.GetDlgItem(1001);
            pluginTips.push_back(text ? text->GetWindowText() : QString());
            // the whole text shows: it wraps inside its label and the label lies inside the tip
            auto* label = text ? qobject_cast<QLabel*>(text->widget()) : nullptr;
            tipsWhole.push_back(label && label->wordWrap() && label->heightForWidth(label->width()) <= label->height() &&
                                d.widget() && d.widget()->rect().contains(label->geometry()));
            QWidget* host = dlg_ && dlg_->widget() ? dlg_->widget()->window() : nullptr;
            if (host && d.widget()) {
                const QPoint centre = d.widget()->pos() + QPoint(d.widget()->width() / 2, d.widget()->height() / 2);
                tipOffsets.push_back((centre - host->geometry().center()).manhattanLength());
            }
            const int answer = answers.empty() ? IDOK : answers.front();
            if (!answers.empty()) answers.pop_front();
            d.EndDialog(answer);
            return;
        }
        if (id == fdcfg::CDlgParamerConf::IDD) {
            // the body runs from the dialog's own loop once the first page was fetched
            // (the plug-in shows its view from a message the dialog posts to itself);
            // without a body the dialog runs until it ends
            dlg_ = static_cast<fdcfg::CDlgParamerConf*>(&d);
            if (!body) return;
            started_.start();
            PollShown(d.GetSafeHwnd());
            return;
        }
        ADD_FAILURE() << "an unexpected modal dialog " << id;
        d.EndDialog(IDCANCEL);
    }

    void PollShown(HWND h) {
        QTimer::singleShot(20, [this, h] {
            auto* d = dynamic_cast<CDialog*>(CWnd::FromHandle(h));
            if (!d || !d->IsRunningModal()) return;
            // shown: the first page was read in this dialog
            const bool shown = Page(kNetwork.dialog) != nullptr && Exchanges() > exchangesAtOpen_ && NoWait();
            if (!shown && started_.elapsed() < 15000) return PollShown(h);
            if (shown) {
                auto run = std::move(body);
                body = nullptr;
                run();
            } else {
                ADD_FAILURE() << "the plug-in's view did not show";
            }
            dlg_ = nullptr;
            if (CWnd::FromHandle(h) == d) d->EndDialog(IDCANCEL);
        });
    }

    // Opens the parameter dialog of D100 and runs `run` once the first page is shown.
    void WithDialog(std::function<void()> run) {
        body = std::move(run);
        exchangesAtOpen_ = Exchanges();
        fdcfg::ShowParamConfig(nullptr, fleetbase::DeviceId(10), 0);
        EXPECT_FALSE(body) << "the parameter dialog did not open or show its pages";
        body = nullptr;
        dlg_ = nullptr;
    }

    static bool Idle() { return PendingPostedMessages() == 0; }
    // No exchange is waiting for its reply.
    static bool NoWait() {
        for (const DialogEntry& e : LiveDialogs()) {
            auto* d = dynamic_cast<CDialog*>(CWnd::FromHandle(e.dialog));
            if (d && d->dlgTemplate().id == fdclient::CDlgLoading::IDD) return false;
        }
        return true;
    }
    static size_t Exchanges() { return fleetsim::ConfigExchanges(kDevice).size(); }
    // The last request that reached the device, as text.
    static std::string LastRequest() {
        const auto all = fleetsim::ConfigExchanges(kDevice);
        if (all.empty()) return {};
        const auto& r = all.back().record;
        int32_t n = 0;
        std::memcpy(&n, r.data(), 4);
        return std::string(reinterpret_cast<const char*>(r.data() + 4), size_t(std::clamp(n, 0, 1024)));
    }

    CWnd* View() const {
        CWnd* frame = dlg_ ? dlg_->GetDlgItem(fdcfg::CDlgParamerConf::IDC_FRAME) : nullptr;
        return frame ? frame->GetDlgItem(1000) : nullptr;
    }
    CWnd* Tabs() const { return View() ? View()->GetDlgItem(1002) : nullptr; }
    // The host's dialog goes, as a forced logout or its closing takes it.
    void DestroyHost() {
        if (dlg_ && dlg_->GetSafeHwnd()) dlg_->DestroyWindow();
    }
    // The set button can be pressed; the status line of the page area.
    bool SetEnabled() const {
        CWnd* w = SetupPane() ? SetupPane()->GetDlgItem(1010) : nullptr;
        return w && w->IsWindowEnabled();
    }
    QString Status() const {
        CWnd* w = SetupPane() ? SetupPane()->GetDlgItem(1011) : nullptr;
        return w ? w->GetWindowText() : QStringLiteral("<none>");
    }
    CWnd* SetupPane() const { return View() ? View()->GetDlgItem(1003) : nullptr; }
    CWnd* Page(UINT dialog) const { return SetupPane() ? SetupPane()->GetDlgItem(0xE000 + dialog) : nullptr; }
    CWnd* Item(UINT dialog, UINT id) const { return Page(dialog) ? Page(dialog)->GetDlgItem(id) : nullptr; }
    CComboBox* ComboOf(UINT dialog, UINT id) const { return dynamic_cast<CComboBox*>(Item(dialog, id)); }

    // The operator's actions.
    void Select(const PageId& page) {
        uitest::Click(*Tabs(), page.tab);
        uitest::RunPosted();
    }
    void Get() {
        uitest::Click(*SetupPane(), 1009);
        uitest::RunPosted();
    }
    void Set() {
        uitest::Click(*SetupPane(), 1010);
        uitest::RunPosted();
    }
    void Click(UINT dialog, UINT id) {
        uitest::Click(*Page(dialog), id);
        uitest::RunPosted();
    }
    // Chooses the item with `text` in a combo as the operator does (with its notification).
    void Choose(UINT dialog, UINT id, const QString& text) {
        CComboBox* c = ComboOf(dialog, id);
        ASSERT_NE(c, nullptr) << id;
        auto* q = qobject_cast<QComboBox*>(c->widget());
        ASSERT_NE(q, nullptr);
        const int i = q->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        q->setCurrentIndex(i);
        emit q->activated(i);
        uitest::RunPosted();
    }
    QString Shown(UINT dialog, UINT id) const {
        CComboBox* c = ComboOf(dialog, id);
        if (c) return c->GetCurSel() < 0 ? QString() : c->GetLBText(c->GetCurSel());
        CWnd* w = Item(dialog, id);
        return w ? w->GetWindowText() : QStringLiteral("<none>");
    }
    void Type(UINT dialog, UINT id, const QString& text) {
        CWnd* w = Item(dialog, id);
        ASSERT_NE(w, nullptr) << id;
        w->SetWindowText(text);
    }
    bool Enabled(UINT dialog, UINT id) const {
        CWnd* w = Item(dialog, id);
        return w && w->IsWindowEnabled();
    }
    std::string DeviceValue(const char* group, const char* key) const {
        return fleetsim::TextParamValue(kDevice, group, key).value_or("<missing>");
    }
    QString T(int id) const {
        auto it = texts.find(id);
        return it == texts.end() ? QString() : it->second;
    }
    QString LastTip() const { return pluginTips.empty() ? QString() : pluginTips.back(); }

    std::map<int, QString> texts;
    std::vector<QString> pluginTips;
    std::vector<bool> tipsWhole;  // per tip: its text shows whole
    std::deque<int> answers;  // answers to the plug-in's confirmations, in order
    std::vector<int> tipOffsets;  // pixels between each tip's centre and the host window's
    std::function<void()> onWait;  // run once when the host's next wait shows
    std::function<void()> body;
    fdcfg::CDlgParamerConf* dlg_ = nullptr;
    QElapsedTimer started_;
    size_t exchangesAtOpen_ = 0;
};

}  // namespace cfgtexttest
