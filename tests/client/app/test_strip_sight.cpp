// The status strips of the logged-in main window and whether they are in sight: the strip
// the operator sees counts the fleet after the login and follows its changes; a strip out
// of sight (the bottom bar gone in full screen, the bar's strip of edition 12) counts
// nothing, and one brought back into sight shows what changed meanwhile at once. In the
// reduced edition the strip draws no counts and counts nothing, shown or not.
#include <QtWidgets/QWidget>

#include <string>

#include "app_fixture.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "client/app/dlg_bottom.h"
#include "client/app/dlg_real_bottom.h"
#include "fleetbase/editions.h"
#include "fleetbase/fleet/status/fleet_tally.h"
#include "fleetbase/settings/privilege.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "fleet_changes.h"
#include "port/ini.h"
#include "port/paths.h"
#include "port/ui/testing/uitest.h"
#include "sim_alarms.h"
#include "sub_server.h"

namespace {

using fdapptest::AppFixture;

class StripSight : public AppFixture {
protected:
    // The main window logged in to a calm simulated fleet, its tree filled and the
    // running states subscribed.
    void Start() {
        ::setenv("FLEETSIM_SUB_ALARM_MS", "0", 1);  // no alarm pushes of the simulator's own
        port::SetAppDirOverride(FD_BIN_DIR);        // the program's folder: its skin
        fleetsim::Fleet fleet = fdapptest::SampleFleet();
        fleetsim::ApplyStateMix(fleet, fleetsim::StateMix{});
        StartSim(fleet);
        sim->SetServerVersion(2);
        main = MakeMain("admin", "admin");
        ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
        ASSERT_TRUE(main->GetDlgBottom());
        barStrip = main->GetDlgBottom()->GetRealBottom();
        ASSERT_TRUE(barStrip);
        auto* dev = dynamic_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
        ASSERT_TRUE(dev);
        ASSERT_TRUE(uitest::RunUntil([&] { return dev->IsFilled(); }, 30000));
        sub = SubscribedSide({2});
        ASSERT_TRUE(sub) << "no running-state subscription";
        fleetsim::ApplyStateMix(*sub, sim->fleet(), fleetsim::StateMix{});
        van = sim->fleet().vehicles[2];
    }
    void TearDown() override {
        if (main && main->GetSafeHwnd()) main->SendMessage(portui::WM_CLOSE);
        uitest::RunPosted();
        main.reset();
        fleetbase::CVersionsMgr::Instance().Load(dir.path().string() + "/none/Versions.ini");
        AppFixture::TearDown();
    }
    void SetAlarm(bool alarm) {
        sub->WithMotion([&](fleetsim::FleetMotion& motion) {
            for (const fleetsim::Device& d : van.devices) {
                const long i = motion.Find(d.idno);
                if (i >= 0) motion.mutable_device(size_t(i)).status2 = alarm ? 1u : 0u;
            }
        });
    }
    // The fleet's tally has `alarm` vehicles in alarm.
    static bool TallyHas(int alarm) { return fleetbase::status::TallyFleet().alarm == alarm; }
    // The strip shows the fleet's tally, with `alarm` vehicles in alarm.
    static bool ShowsTally(const fdapp::CDlgRealBottom& strip, int alarm) {
        const fleetbase::status::FleetTally t = fleetbase::status::TallyFleet();
        const fdapp::FleetCounts& c = strip.counts();
        return strip.countsReceived() > 0 && t.alarm == alarm && c.alarm == alarm && c.total == t.total &&
               c.online == t.online && c.lost == t.lost;
    }

    std::unique_ptr<fdapp::CCorvanaDlg> main;
    fdapp::CDlgRealBottom* barStrip = nullptr;
    fleetsim::SubServer* sub = nullptr;
    fleetsim::Vehicle van;
};

// Full screen takes the bottom bar away: its strip counts nothing while the fleet
// changes, and shows the change the moment the bar is back (not only 15 s later).
TEST_F(StripSight, TheBottomBarsStripCountsNothingInFullScreenAndShowsTheChangeOnReturn) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(barStrip->IsWindowVisible());
    EXPECT_TRUE(uitest::RunUntil([&] { return ShowsTally(*barStrip, 0); }, 30000)) << "no counts after the login";

    main->ToggleFullScreen();
    ASSERT_FALSE(barStrip->IsWindowVisible());
    uitest::RunPosted();
    const int received = barStrip->countsReceived();
    SetAlarm(true);
    ASSERT_TRUE(uitest::RunUntil([] { return TallyHas(1); }, 30000)) << "the alarm never reached the fleet";
    // two of its seconds go by out of sight
    ASSERT_TRUE(uitest::FireTimer(*barStrip, 1));
    ASSERT_TRUE(uitest::FireTimer(*barStrip, 1));
    uitest::RunPosted();
    EXPECT_EQ(barStrip->countsReceived(), received) << "a strip out of sight counted";
    EXPECT_EQ(barStrip->counts().alarm, 0);

    main->ToggleFullScreen();
    ASSERT_TRUE(barStrip->IsWindowVisible());
    // counted at its showing: no second of its timer is needed
    EXPECT_TRUE(uitest::RunUntil([&] { return ShowsTally(*barStrip, 1); }, 10000))
        << "alarm " << barStrip->counts().alarm << ", received " << barStrip->countsReceived();
    // and it follows the fleet in sight
    SetAlarm(false);
    EXPECT_TRUE(uitest::RunUntil([&] { return ShowsTally(*barStrip, 0); }, 30000)) << "the ended alarm was not counted";
}

// Edition 12 shows the strip under the top bar: that one counts and follows the fleet;
// the bottom bar's own strip is out of sight and counts nothing.
TEST_F(StripSight, EditionTwelvesStripUnderTheTopBarCountsTheFleet) {
    SetEdition(1u << edition::kFramed);
    ASSERT_NO_FATAL_FAILURE(Start());
    fdapp::CDlgRealBottom* strip = main->GetRealStrip();
    ASSERT_TRUE(strip);
    ASSERT_TRUE(strip->IsWindowVisible());
    ASSERT_FALSE(barStrip->IsWindowVisible());
    EXPECT_TRUE(uitest::RunUntil([&] { return ShowsTally(*strip, 0); }, 30000)) << "no counts after the login";
    SetAlarm(true);
    EXPECT_TRUE(uitest::RunUntil([&] { return ShowsTally(*strip, 1); }, 30000)) << "the alarm was not counted";
    SetAlarm(false);
    EXPECT_TRUE(uitest::RunUntil([&] { return ShowsTally(*strip, 0); }, 30000)) << "the ended alarm was not counted";
    EXPECT_EQ(barStrip->countsReceived(), 0) << "the bar's strip, out of sight, counted";
    // the event pane's refresh rounds log the online figure of the strip in sight
    auto* pane = dynamic_cast<CDlgPaneEvent*>(main->GetPaneEvent());
    fdalarm::IEventPaneDevices* devices = pane ? pane->Devices() : nullptr;
    ASSERT_TRUE(devices);
    EXPECT_EQ(devices->OnlineVehicles(), strip->counts().online);
}

// The reduced edition's strip draws no counts and has no counting second: shown with the
// main window, and again after a change, it counts nothing.
TEST_F(StripSight, TheReducedEditionsStripCountsNothingWhenShown) {
    SetEdition(1u << edition::kReduced);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(barStrip->IsWindowVisible());
    SetAlarm(true);
    ASSERT_TRUE(uitest::RunUntil([] { return TallyHas(1); }, 30000)) << "the alarm never reached the fleet";
    main->ToggleFullScreen();
    main->ToggleFullScreen();
    ASSERT_TRUE(barStrip->IsWindowVisible());
    uitest::RunPosted();
    uitest::RunUntil([] { return false; }, 300);  // a count begun would have come back by now
    EXPECT_EQ(barStrip->countsReceived(), 0);
}

}  // namespace
