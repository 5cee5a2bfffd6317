// The real main window logged in to fleetsim: the tool pane shows its PTZ, colour
// and talk pages by tab, the pages reach the video area, the video area's and the
// alarm work's hooks reach the main window, and closing the session clears them.
#include <QtWidgets/QWidget>

#include "app_fixture.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "client/app/dlg_pane_cam.h"
#include "client/app/dlg_pane_nav.h"
#include "client/menus/menu_manager.h"
#include "client/shell4/dlg_voip.h"
#include "client/shell4/shell4_host.h"
#include "client/shell4/tool_windows.h"
#include "client/video/dlg_pane_color.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/dlg_pane_ptz.h"
#include "client/video/pv_frame_wnd.h"
#include "client/video/video_host.h"

using namespace fdapptest;
using namespace portui;

namespace {

// The visible child of the tool pane of a kind (null when none or several).
template <class Page>
Page* ShownPage(fdapp::CDlgPaneCam& cam) {
    Page* found = nullptr;
    for (QWidget* w : cam.widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        auto* page = dynamic_cast<Page*>(CWnd::FromWidget(w));
        if (page && page->IsWindowVisible()) found = page;
    }
    return found;
}

class VideoWire : public AppFixture {
protected:
    void LogIn() {
        StartSim(SampleFleet());
        main = MakeMain("admin", "admin");
        ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
        ASSERT_NE(main->GetPaneNav(), nullptr);
        cam = main->GetPaneNav()->GetPaneCam();
        ASSERT_NE(cam, nullptr);
    }
    void TearDown() override {
        if (main && main->GetSafeHwnd()) main->DestroyWindow();
        main.reset();
        uitest::RunPosted();
        AppFixture::TearDown();
    }
    std::unique_ptr<fdapp::CCorvanaDlg> main;
    fdapp::CDlgPaneCam* cam = nullptr;
};

TEST_F(VideoWire, ToolPaneTabsShowTheirPagesAndThePagesReachTheVideoArea) {
    LogIn();
    cam->SelectTab(9);
    uitest::RunPosted();
    CDlgPanePtz* ptz = ShownPage<CDlgPanePtz>(*cam);
    ASSERT_NE(ptz, nullptr) << "the PTZ tab shows the PTZ page";
    EXPECT_EQ(ShownPage<CDlgPaneColor>(*cam), nullptr);
    // no channel in the selected video window: the command does not go out
    ASSERT_TRUE(ptz->relay);
    EXPECT_EQ(ptz->relay(13, 0, 127), 0);

    cam->SelectTab(10);
    uitest::RunPosted();
    CDlgPaneColor* color = ShownPage<CDlgPaneColor>(*cam);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(ShownPage<CDlgPanePtz>(*cam), nullptr);
    // a change without a channel: the video area frees the pane again at once (0x402)
    color->OnSliderPos(1025, 10);
    EXPECT_TRUE(uitest::RunUntil([&] { return color->LastSent()[1] == 10 && !color->Pending(); }, 5000));

    cam->SelectTab(12);
    uitest::RunPosted();
    ASSERT_NE(ShownPage<CDlgVoIP>(*cam), nullptr);
    cam->SelectTab(11);  // the status page: none of these
    uitest::RunPosted();
    EXPECT_EQ(ShownPage<CDlgVoIP>(*cam), nullptr);
    EXPECT_EQ(ShownPage<CDlgPanePtz>(*cam), nullptr);
}

TEST_F(VideoWire, HooksReachTheMainWindowAndEndWithTheSession) {
    LogIn();
    CVideoHost& v = VideoHost();
    ASSERT_TRUE(v.confirmStopVoIP);
    EXPECT_TRUE(v.confirmStopVoIP());  // no call runs: nothing to ask
    ASSERT_TRUE(v.toggleFullScreen);
    const bool before = COMMONLAYOUT_IsShowLayoutWnd(18) != 0;
    v.toggleFullScreen();
    EXPECT_NE(COMMONLAYOUT_IsShowLayoutWnd(18) != 0, before);
    ASSERT_TRUE(v.isFullScreen);
    EXPECT_EQ(v.isFullScreen(), !before);
    v.toggleFullScreen();
    // the sound flag of the main window is shared by the video area and the talk panel
    ASSERT_TRUE(v.isSoundOn && v.flipSound);
    EXPECT_FALSE(v.isSoundOn());
    v.flipSound();
    EXPECT_TRUE(v.isSoundOn());
    ASSERT_TRUE(Shell4Host().isSoundOn && Shell4Host().soundOff);
    EXPECT_TRUE(Shell4Host().isSoundOn());
    Shell4Host().soundOff();
    EXPECT_FALSE(v.isSoundOn());
    // the menus ask the live media for their state
    EXPECT_TRUE(CMenuManager::Instance().Queries().recording);
    // the polling set-up is a registered modal tool
    EXPECT_TRUE(GetModalTool(ModalId::ViewMgr));
    ASSERT_TRUE(v.startVoIP && Shell4Host().startVoIP && Shell4Host().showCountdownTip);
    EXPECT_TRUE(v.reapplyRatio && v.reapplyStreamMode && v.runPollingManager);
    // a window's snapshot lands in the event pane's capture list
    auto* events = static_cast<CDlgPaneEvent*>(main->GetPaneEvent());
    ASSERT_NE(events, nullptr);
    ASSERT_TRUE(v.postSnapshot);
    const int captures = events->CaptureCount();
    auto* shot = new PVSnapshotRecord{};
    PutSnapshotRecord(*shot, 1, 0, L"/tmp/shot.bmp");
    v.postSnapshot(shot);
    uitest::RunPosted();
    EXPECT_EQ(events->CaptureCount(), captures + 1);

    main->DestroyWindow();
    main.reset();
    uitest::RunPosted();
    EXPECT_FALSE(v.startVoIP);
    EXPECT_FALSE(v.confirmStopVoIP);
    EXPECT_FALSE(Shell4Host().startVoIP);
    EXPECT_FALSE(Shell4Host().soundOff);
    EXPECT_FALSE(v.reapplyRatio);
    EXPECT_FALSE(v.postSnapshot);
}

}  // namespace
