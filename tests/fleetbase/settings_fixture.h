/*
 * Points the settings code at two temporary folders, one for the program and one for data, and
 * resets shared settings state before each test. SetUp leaves out the start sequence, so a test
 * can first write its files with WriteProgram or WriteData and then call StartUp.
 */
#pragma once
// A fresh program folder and data root for each test, with the settings services
// set up as the program does at start: folders, registry, language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fleetbase/common_settings.h"
#include "fleetbase/settings/alarm_shield.h"
#include "fleetbase/settings/config_ini.h"
#include "fleetbase/settings/layout_mgr.h"
#include "fleetbase/settings/privilege.h"
#include "port/codepage.h"
#include "port/ini.h"
#include "port/paths.h"
#include "support/temp_dir.h"

namespace fdtest {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("FLEETDESK_HOME", home_.path().c_str(), 1);
        port::SetAppDirOverride(program_.str());
        port::FlushProfileCache();
        // Runs before the test body, so a Versions.ini written there is not part of this load.
        fleetbase::CVersionsMgr::Instance().Load(program_.str() + "Versions.ini");
        fleetbase::CLayoutMgr::Instance().Reset();
        COMMONSECRET_SetStore(nullptr);
        _tagUserPrivilege none;
        none.nMode = -1;
        COMMONPRIVILEGE_SetUserPrivilege(none);
        COMMONSHIELD_SetListAlarmShield(nullptr, 0);
    }
    void TearDown() override {
        port::SetAppDirOverride("");
        fleetbase::CConfigNuvixINI::Instance().Clear();
    }

    // Folders and registry as at program start.
    void StartUp() {
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
    }

    std::string Data() const { return home_.path().string(); }
    // SetUp appends a file name straight to this string, so it has to end in a separator.
    std::string Program() const { return program_.str(); }
    std::string WriteProgram(const std::string& name, const std::string& text) {
        port::FlushProfileCache();
        return program_.write(name, text);
    }
    std::string WriteData(const std::string& name, const std::string& text) {
        port::FlushProfileCache();
        return home_.write(name, text);
    }
    // Binary mode keeps line endings and encoded bytes as written. A missing file gives an empty
    // string, just as an empty file does.
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Built before SetUp and destroyed after TearDown, so both paths hold for the whole test.
    TempDir home_;
    TempDir program_;
};

}  // namespace fdtest
