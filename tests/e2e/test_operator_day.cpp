// An operator's day: log in, watch live video, close. Each step checks what the
// operator sees and leaves a screenshot in screens/.
#include "scenario.h"

#include "client/video/dlg_pane_preview.h"
#include "client/video/pv_frame_wnd.h"
#include "fleetbase/fleet/common_fleet.h"

using namespace fde2e;

namespace {

int WindowsShowingPictures(CDlgPaneView* page, int minPictures) {
    int n = 0;
    for (int i = 0; page && i < page->WindowCount(); ++i)
        if (CPVFrameWnd* w = page->GetFrameWnd(i); w && w->PicturesShown() > uint64_t(minPictures)) ++n;
    return n;
}

}  // namespace

TEST_F(OperatorDay, LogInWatchLiveVideoAndLeave) {
    StartPlatform(fdapptest::SampleFleet());
    watchdog.Start();

    // Log in: the main window fills the work area with its panes in place.
    LogIn("admin", "admin");
    EXPECT_TRUE(tips.empty()) << (tips.empty() ? "" : tips[0].toStdString());
    EXPECT_TRUE(main->IsWindowVisible());
    EXPECT_EQ(main->GetWindowRect(), portui::GetWorkArea());
    CDlgPanePreview* video = main->GetPanePreview();
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->IsWindowVisible());
    Screen("01_logged_in");
    std::printf("worst GUI-thread gap while logging in %lld ms\n", static_cast<long long>(watchdog.WorstMs()));
    watchdog.Start();

    // Live video: the first bus's two channels, each in a window of its own, moving.
    const FleetHandle bus = COMMONMGRVEHI_FindDvsDeviceByIDNO("BUS-101");
    ASSERT_NE(bus, 0u) << "the fleet was not loaded";
    const int busId = COMMONVEHICLE_GetDeviceInfo(bus)->nID;
    video->RequestVehicle(fleetbase::VehicleId(busId), 2, 1);
    CDlgPaneView* page = video->GetCurPageView();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return WindowsShowingPictures(page, 10) == 2; }, 30000))
        << WindowsShowingPictures(page, 10) << " windows show pictures; window 1 mode " << page->GetFrameWnd(0)->Mode()
        << " text " << QString::fromStdWString(page->GetFrameWnd(0)->View().Video().Text()).toStdString()
        << "; media server: " << media->stats().addrRequests << " address requests, " << media->stats().connections
        << " connections, " << media->stats().plays << " plays, device " << media->stats().lastAddrDevice;
    EXPECT_EQ(page->GetFrameWnd(0)->Mode(), kPVModeLive);
    EXPECT_EQ(page->GetFrameWnd(1)->Mode(), kPVModeLive);
    EXPECT_EQ(page->GetFrameWnd(2)->Mode(), kPVModeIdle);
    Screen("02_live_video");
    std::printf("worst GUI-thread gap while opening video %lld ms\n", static_cast<long long>(watchdog.WorstMs()));
    // a freeze detector only: the 100 ms goal is measured by the benchmark
    EXPECT_LT(watchdog.WorstMs(), 5000);

    // Leaving: the windows close their sessions and the main window goes.
    main->SendMessage(portui::WM_CLOSE);
    uitest::RunPosted();
    EXPECT_FALSE(main->m_hWnd);
}
