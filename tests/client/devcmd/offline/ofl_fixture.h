#pragma once
// The device command fixture with the offline store of the simulator emptied after
// each test, a device that can be taken online from the simulator's console, and
// the configuration plug-in of the host's tests.
#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <string>

#include "client/devcmd/config/cfg_plugin.h"
#include "client/devcmd/offline/ofl_sender_base.h"
#include "devcmd_fixture.h"
#include "device_config.h"
#include "fleet_changes.h"
#include "fleetbase/map/map_objects.h"
#include "offline_tasks.h"
#include "test_cfg_plugin.h"

namespace ofltest {

// The platform's web page of offline work as the program hands it to the senders.
struct HistoryPage final : fdofl::IOflHistoryPage {
    std::string url;
    std::string HistoryUrl() override { return url; }
};

class OflTest : public devcmdtest::DevCmdTest {
protected:
    HistoryPage history_;
    std::vector<devcmdtest::VehicleSpec> Fleet() const override {
        auto f = devcmdtest::DefaultFleet();
        f[1].online = false;  // D200 is offline
        return f;
    }
    void TearDown() override {
        fleetsim::ClearOfflineTasks();
        fleetsim::ClearDeviceConfig();
        fdcfg::CPluginDeviceConfigMgr::Release();
        fleetbase::CVMgrMyMapInfomation::Instance().Clear();
        devtree_.reset();
        devcmdtest::DevCmdTest::TearDown();
    }
    // The simulator's console line "online IDNO".
    void Online(const std::string& idno) {
        if (!devtree_) devtree_ = std::make_unique<fleetsim::DevTreeSim>(*sim);
        ASSERT_TRUE(devtree_->HandleCommand("online " + idno));
    }
    // The test plug-in configuring protocol 8 and its state.
    fdcfg::CPluginDeviceConfigEntity* Plugin(CfgTestState*& state) {
        auto* mgr = fdcfg::CPluginDeviceConfigMgr::GetInstance();
        mgr->LoadPlugins();
        fdcfg::CPluginDeviceConfigEntity* plugin = mgr->FindPlugin(8, 0, 0);
        if (!plugin) return nullptr;
        void* h = ::dlopen(plugin->GetPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!h) return nullptr;
        state = reinterpret_cast<FUN_CFGTEST_State>(::dlsym(h, "CFGTEST_State"))();
        ::dlclose(h);
        return plugin;
    }
    int TipCount(int text) const { return int(std::count(tips.begin(), tips.end(), Text(text))); }

    std::unique_ptr<fleetsim::DevTreeSim> devtree_;
};

}  // namespace ofltest
