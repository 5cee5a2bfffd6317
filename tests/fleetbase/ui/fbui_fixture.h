/*
 * Runs the library against two temporary folders and clears its process-wide singletons, so that
 * one test's settings and objects do not reach the next. SetUp points the library at the folders
 * but does not build the numbered settings. A test therefore writes its ini files first, through
 * WriteProgram or WriteData, and then calls StartUp, which builds the settings from them. TearDown
 * empties the managers and takes back the folder override, since these outlive the test object.
 */
#pragma once
// A fresh program folder and data root per test, with the common library's settings,
// fleet and colour table reset, for the tests of libfleetbase_ui.
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "fleetbase/map/map_objects.h"
#include "fleetbase/settings/config_ini.h"
#include "fleetbase/settings/layout_mgr.h"
#include "fleetbase/settings/privilege.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/ui/ui_manager.h"
#include "foundation/controls/path_manager.h"
#include "port/ini.h"
#include "port/paths.h"
#include "port/ui/testing/uitest.h"
#include "support/temp_dir.h"

namespace fbuitest {

using fleetbase::ui::COLORREF;

// A COLORREF keeps red in its lowest byte, so 0x030201 becomes QColor(1, 2, 3).
inline QColor ToColor(COLORREF c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

class FbuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::App();
        ::setenv("FLEETDESK_HOME", home_.path().c_str(), 1);
        port::SetAppDirOverride(program_.str());
        port::FlushProfileCache();
        SetEdition(0, 0);
        fleetbase::CLayoutMgr::Instance().Reset();
        fleetbase::ui::CUIManager::Instance().Reset();
        fdui::CPathManager::SetAppDirForTesting(program_.str());
        _tagGPSAppInfo info;
        COMMONAPP_SetAppInfo(info);
        COMMONSVRVER_SetSvrVer(1);
    }
    void TearDown() override {
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        COMMONMGRDEV_FreeDevInfo();
        fleetbase::CVMgrMyMapInfomation::Instance().Clear();
        fleetbase::CConfigNuvixINI::Instance().Clear();
        fleetbase::ui::CUIManager::Instance().Reset();
        port::SetAppDirOverride("");
        port::FlushProfileCache();
    }

    // Folders and the numbered settings as at program start.
    void StartUp() {
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
    }
    // Edition and sub-edition bit masks of the installation.
    void SetEdition(uint32_t mask, uint32_t sub) {
        const std::string path = WriteProgram("Versions.ini", "[VERSIONS]\nClient=" + std::to_string(mask) +
                                                                  "\n[VERSIONS_SUB]\nClient=" + std::to_string(sub) + "\n");
        // Load gets the path just written, so a test can change the edition halfway through.
        fleetbase::CVersionsMgr::Instance().Load(path);
    }
    std::string WriteProgram(const std::string& name, const std::string& text) {
        // Flushed so that a later read does not answer from text cached before this write.
        port::FlushProfileCache();
        return program_.write(name, text);
    }
    std::string WriteData(const std::string& name, const std::string& text) {
        port::FlushProfileCache();
        return home_.write(name, text);
    }
    // Joined without a separator, so program_.str() has to end in one.
    std::wstring SkinFolder() const { return QString::fromStdString(program_.str() + "Theme/Test/").toStdWString(); }

    fdtest::TempDir home_;
    fdtest::TempDir program_;
};

}  // namespace fbuitest
