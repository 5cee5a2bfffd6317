/*
 * Builds a working client session around each test. The suite-level set-up creates the application
 * and loads the base map once; the per-test set-up then starts a server, logs in through Login and
 * only afterwards loads the client's fleet. Settings, timings and fleet data sit in process-wide
 * state, so they are set again for each test and the fleet is cleared after it. Tips raised during
 * a test collect in a list that it can compare with Word.
 */
#pragma once
// A simulated platform with a small fleet (vehicles "V1", "V2" with devices "D100",
// "D101"), the same fleet in the common library, a logged-in platform client, the
// map control's library and a private data folder; message tips are answered here.
#include <gtest/gtest.h>

#include <QtCore/QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/controls/msg_tip.h"
#include "client/map/track_cache.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "foundation/language.h"
#include "outside/geomap/view/base_layer.h"
#include "outside/geomap/view/geomapview.h"
#include "platlink/platlink.h"
#include "platlink/timings.h"
#include "port/paths.h"
#include "port/ui/testing/uitest.h"
#include "server.h"
#include "tracks.h"
#include "support/temp_dir.h"
#include "support/sim_fleet.h"

namespace mapuitest {

class PlatformFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        uitest::App();
        port::SetAppDirOverride(FD_BIN_DIR);
        ASSERT_EQ(MAP_Initialize(), 0);
        ASSERT_TRUE(uitest::RunUntil([] { return geomapview::BaseMapStore::Instance().IsLoaded(); }, 30000));
    }
    static void TearDownTestSuite() { PLATLINK_UnInitialize(); }

    void SetUp() override {
        ::setenv("FLEETDESK_HOME", home_.path().c_str(), 1);
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        auto& t = platlink::GetTimings();
        // Starts from the default timings, so a value changed by an earlier test in the same
        // process cannot carry over.
        t = platlink::Timings{};
        t.loginSendWaitMs = 500;
        t.loginReplyWaitMs = 300;
        t.keepAliveMs = 200;
        t.reloginMs = 300;
        t.loginPollMs = 50;
        fleetsim::map2::SetTrackShape({});
        fleetsim::map2::ClearMapConfigs();
        fleetsim::Fleet fleet = fdtest::SimFleet(2);
        fleetsim::User admin;
        admin.name = admin.password = "admin";
        admin.id = 1;
        fleet.users.push_back(admin);
        // Positions are in millionths of a degree: vehicle id 2 gets 116300000 + 20000 =
        // 116320000, or 116.32 east.
        for (auto& v : fleet.vehicles)
            for (auto& d : v.devices) d.lng = 116300000 + v.id * 10000, d.lat = 39900000;
        sim = std::make_unique<fleetsim::Server>(fleet);
        ASSERT_TRUE(sim->Start(0, "127.0.0.1"));
        ASSERT_TRUE(Login(1));
        PLATLINK_MCStartWork();
        fdtest::LoadClientFleet(2);
        ASSERT_TRUE(CFileGPS::Instance().InitPath(home_.str(), "127.0.0.1", "admin"));
        // With item 104 at 0, AddVehicle creates an entry but keeps it off the map.
        for (int item : {104, 105}) COMMONINI_WriteIniInt(item, 1);
        COMMONINI_WriteIniInt(135, 0);
        // The hook reads tipAnswer at each tip, so a test can change the answer midway.
        fdclient::SetMsgTipHookForTesting([this](const QString& text, const QString&, int) {
            tips.push_back(text);
            return tipAnswer;
        });
    }
    // Runs even when an assertion ends SetUp early, hence the check on sim. The hook holds this
    // fixture's pointer and must go before the fixture does; logout comes while the server still
    // runs.
    void TearDown() override {
        fdclient::SetMsgTipHookForTesting({});
        PLATLINK_MCStopWork();
        PLATLINK_LogoutDirSvr();
        PLATLINK_RegLoginMsg(nullptr, nullptr);
        if (sim) sim->Stop();
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        COMMONMGRDEV_FreeDevInfo();
    }

    bool Login(uint16_t version) {
        // Static because the callback captures nothing; cleared on entry so an earlier login
        // cannot count.
        static std::atomic<bool> ok{false};
        ok = false;
        sim->SetServerVersion(version);
        PLATLINK_RegLoginMsg(nullptr, [](int msg, void*) {
            if (msg == PLATLINK_LOGIN_OK) ok = true;
        });
        if (PLATLINK_LoginDirSvr(sim->address().c_str(), sim->port(), "", "admin", "admin", 0) != 0) return false;
        // Waits at most 1000 x 10 ms, about ten seconds, and a timeout returns false.
        for (int i = 0; i < 1000 && !ok; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        COMMONSVRVER_SetSvrVer(PLATLINK_GetSvrVersion());
        return ok;
    }
    static QString Word(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

    // Declared before sim, so the folder is destroyed after the server.
    fdtest::TempDir home_;
    std::unique_ptr<fleetsim::Server> sim;
    std::vector<QString> tips;
    int tipAnswer = portui::IDOK;
};

}  // namespace mapuitest
