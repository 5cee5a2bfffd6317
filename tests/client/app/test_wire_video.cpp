// The real main window logged in to fleetsim: the tool pane shows its PTZ, colour
// and talk pages by tab, the pages reach the video area, the video area's and the
// alarm work's hooks reach the main window, the video window's menu reaches the
// device tree and the event pane, and closing the session clears them.
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstring>
#include <string>

#include "client/devcmd/dlg_send_ctrl_set.h"
#include "app_fixture.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "client/app/dlg_main.h"
#include "client/app/dlg_pane_cam.h"
#include "client/app/dlg_pane_nav.h"
#include "client/controls/msg_tip.h"
#include "client/settings/hot_key.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/menus/menu_manager.h"
#include "client/app/dlg_voip.h"
#include "client/shell/lang_text.h"
#include "client/app/tool_windows.h"
#include "client/video/dlg_pane_color.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/dlg_pane_ptz.h"
#include "client/video/dlg_pane_view.h"
#include "client/video/pv_frame_wnd.h"
#include "client/app/wiring.h"
#include "client/video/video_links.h"
#include "client/video/video_record.h"
#include "client/video/voice_talkback.h"
#include "client/record/dlg_rec_playback.h"
#include "client/record/dlg_rec_playback_control.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/controls/path_manager.h"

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
    // version: the server generation the simulator reports (1 first, 2 second)
    void LogIn(int version = 1) {
        StartSim(SampleFleet());
        sim->SetServerVersion(uint16_t(version));
        main = MakeMain("admin", "admin");
        ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
        // the device tree fills after the window starts
        ASSERT_TRUE(uitest::RunUntil([&] { return DevPane() && DevPane()->IsFilled(); }, 30000))
            << "the device tree did not fill";
        ASSERT_NE(main->GetPaneNav(), nullptr);
        cam = main->GetPaneNav()->GetPaneCam();
        ASSERT_NE(cam, nullptr);
    }
    void TearDown() override {
        fdclient::SetMsgTipHookForTesting(nullptr);
        if (main && main->GetSafeHwnd()) main->DestroyWindow();
        main.reset();
        uitest::RunPosted();
        AppFixture::TearDown();
    }
    fddevtree::CDlgPaneDev* DevPane() const { return static_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev()); }
    CDlgPaneEvent* EventPane() const { return static_cast<CDlgPaneEvent*>(main->GetPaneEvent()); }
    // The vehicle id selected in the device tree (0 none).
    int TreeVehicle() const {
        int channel = -1;
        const FleetHandle v = DevPane()->GetSelVehicle(channel);
        return v ? COMMONVEHICLE_GetDevInt(v, 1) : 0;
    }

    std::unique_ptr<fdapp::CCorvanaDlg> main;
    fdapp::CDlgPaneCam* cam = nullptr;
};

// The sample fleet: vehicles 1 (BUS-101, two channels), 2 (BUS-102) and 3 (VAN-201,
// two devices). A second-generation server numbers devices vehicle id x 10 + index.
class VideoMenu : public VideoWire, public ::testing::WithParamInterface<int> {};

TEST_P(VideoMenu, LocateAndOpenFindTheVehicleOfTheWindowsId) {
    LogIn(GetParam());
    fdvideo::IVideoAreaHost* v = main->GetPanePreview()->Host();
    ASSERT_NE(v, nullptr);
    struct Case {
        int version, id, vehicle;
    } cases[] = {
        {1, 1, 1}, {1, 3, 3}, {1, 99, 0},             // a vehicle is its own device
        {2, 1, 1}, {2, 3, 3}, {2, 10, 0}, {2, 31, 0}, {2, 99, 0},  // a device's id names no vehicle
    };
    for (const Case& c : cases) {
        if (c.version != GetParam()) continue;
        SCOPED_TRACE(c.id);
        DevPane()->LocateDevice(fleetbase::VehicleId(2));
        ASSERT_EQ(TreeVehicle(), 2);
        v->LocateDevice(fdvideo::VehicleId(c.id));
        EXPECT_EQ(TreeVehicle(), c.vehicle ? c.vehicle : 2) << "an unknown id leaves the tree as it was";
    }
}

TEST_P(VideoMenu, WindowMenuOpensTheDeviceAndTellsTheTreeAndTheEventPane) {
    LogIn(GetParam());
    CDlgPaneView* page = main->GetPanePreview()->GetCurPageView();
    ASSERT_NE(page, nullptr);
    CPVFrameWnd* w = page->GetFrameWnd(0);
    ASSERT_NE(w, nullptr);
    // an idle window remembering channel 1 of BUS-101: "open the device" opens both of
    // its channels and selects the vehicle in the tree (a channel of it selected before)
    w->SetChannel(fleetbase::VehicleId(1), 1, 0);
    DevPane()->LocateDevice(fleetbase::VehicleId(2));
    w->SendMessage(WM_COMMAND, 32836, 0);
    uitest::RunPosted();
    EXPECT_EQ(TreeVehicle(), 1);
    const int stream = COMMONINI_ReadIniInt(17);
    const int first = page->FindPreviewWindow(fleetbase::VehicleId(1), 0, stream);
    EXPECT_GT(first, 0);
    EXPECT_GT(page->FindPreviewWindow(fleetbase::VehicleId(1), 1, stream), 0);
    ASSERT_GT(first, 0);
    CPVFrameWnd* live = page->GetFrameWnd(first - 1);
    ASSERT_EQ(live->Mode(), kPVModeLive);

    // "locate" in the live window's menu selects its vehicle in the tree again, and the
    // device pane's control (code 18) asks its confirmation first: cancelled here
    DevPane()->LocateDevice(fleetbase::VehicleId(2));
    bool confirmation = false;
    uitest::ScriptNextModal([&](CDialog& d) {
        confirmation = dynamic_cast<fddevcmd::CDlgSendCtrlSet*>(&d) != nullptr;
        d.EndDialog(IDCANCEL);
    });
    live->SendMessage(WM_COMMAND, 33142, 0);
    uitest::RunPosted();
    EXPECT_EQ(TreeVehicle(), 1);
    EXPECT_TRUE(confirmation) << "the control was sent without its confirmation";
    EXPECT_EQ(uitest::UnusedModalScripts(), 0);

    // selecting the window tells the event pane its vehicle: a monitored vehicle's row
    // becomes the selected one
    CDlgPaneEvent* events = EventPane();
    events->AddVehiRunning(fleetbase::VehicleId(2));
    events->AddVehiRunning(fleetbase::VehicleId(1));
    events->AddVehiRunning(fleetbase::VehicleId(3));
    events->MonitorList().SetItemState(events->Monitor().IndexOf(fleetbase::VehicleId(3)), LVIS_SELECTED, LVIS_SELECTED);
    page->SelectWindow(first == 1 ? 1 : 0);
    page->SelectWindow(first - 1);
    EXPECT_EQ(events->VideoVehicle(), fleetbase::VehicleId(1));
    EXPECT_EQ(events->MonitorList().GetNextItem(-1, LVNI_SELECTED), events->Monitor().IndexOf(fleetbase::VehicleId(1)));
    EXPECT_EQ(events->MonitorList().GetNextItem(events->Monitor().IndexOf(fleetbase::VehicleId(1)), LVNI_SELECTED), -1)
        << "the row alone is selected";
}

TEST_P(VideoMenu, ChannelMenuNamesTheWindowOfTheMenuDevicesVehicle) {
    LogIn(GetParam());
    CDlgPanePreview* area = main->GetPanePreview();
    ASSERT_EQ(area->OpenPreview(fleetbase::VehicleId(1), 1, 0, -1), 1);
    int number = 0;
    ASSERT_TRUE(area->FindPreviewWindow(fleetbase::VehicleId(1), 1, 0, number));
    // the window menu lists the channels of the vehicle's main device (numbered apart
    // from the vehicle on a second-generation server)
    const FleetHandle device = COMMONVEHICLE_GetDevInfo(fleetbase::VehicleHandle(fleetbase::VehicleId(1)), 1);
    ASSERT_NE(device, 0u);
    EXPECT_EQ(CMenuManager::Instance().PreviewWindow(device, 1, 0), number);
    EXPECT_EQ(CMenuManager::Instance().PreviewWindow(device, 0, 0), -1);
}

INSTANTIATE_TEST_SUITE_P(Generations, VideoMenu, ::testing::Values(1, 2));

TEST_F(VideoWire, PrivilegeRefusalsAreExplainedAndIdleWindowsShowTheLogo) {
    fdui::CPathManager::SetAppDirForTesting(FD_BIN_DIR "/");  // the generated skin
    LogIn();
    fdvideo::IVideoAreaHost* v = main->GetPanePreview()->Host();
    ASSERT_NE(v, nullptr);
    std::vector<QString> tips;
    fdclient::SetMsgTipHookForTesting([&](const QString& text, const QString&, int) {
        tips.push_back(text);
        return 1;
    });
    EXPECT_TRUE(v->CheckPrivilegeTip(621));
    EXPECT_TRUE(tips.empty());
    _tagUserPrivilege few;
    few.nMode = 1;
    std::strcpy(few.szPrivilege, "613,622,");
    COMMONPRIVILEGE_SetUserPrivilege(few);
    // "open every remembered channel" of the page needs live video's right
    CDlgPaneView* page = main->GetPanePreview()->GetCurPageView();
    page->GetFrameWnd(0)->SetChannel(fleetbase::VehicleId(1), 0, 0);
    page->SendMessage(WM_COMMAND, 32933, 0);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], Text(35104));
    EXPECT_FALSE(page->GetFrameWnd(0)->IsBusy());
    _tagUserPrivilege all;
    COMMONPRIVILEGE_SetUserPrivilege(all);

    // the skin's logo, drawn by idle windows
    const QImage logo = v->Logo();
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.size(), QImage(QString::fromStdString(fdui::CPathManager::Get().GetSkinPath()) +
                                  QStringLiteral("video_bk_logo.png"))
                               .size());
    // the recording page's playback bar hands its captures to the session
    fdrecord::CDlgRecPlayback* playback = main->GetDlgRecSearch()->GetOwnPlayback();
    ASSERT_TRUE(playback && playback->bar());
    EXPECT_TRUE(playback->bar()->IsLinked());
    main->DestroyWindow();
    main.reset();
    uitest::RunPosted();
    // the session's end unlinks what outlives the main window
    EXPECT_FALSE(CVideoRecord::Instance().IsLinked());
}

TEST_F(VideoWire, EventPaneHasItsMonitorTabAndTheContentFollowsItsDraggedHeight) {
    LogIn();
    CDlgPaneEvent* events = EventPane();
    // the user's functions and rights were loaded when the tabs were built
    EXPECT_EQ(events->TabIndex(CDlgPaneEvent::IDC_MONITOR_LIST), 0);
    EXPECT_EQ(events->TabIndex(CDlgPaneEvent::IDC_ALARM_LIST), 1);

    fdapp::CDlgMain* content = main->GetDlgMain();
    ASSERT_NE(content, nullptr);
    const auto paneRect = [&] {
        const QRect screen = events->GetWindowRect();
        return QRect(content->ScreenToClient(screen.topLeft()), screen.size());
    };
    const QRect before = paneRect();
    ASSERT_EQ(before, content->lastLayout().events);
    struct Drag {
        int dy, height;  // the top edge moved by dy: the pane's height then
    } drags[] = {{-60, std::clamp(before.height() + 60, 180, 500)}, {-2000, 500}, {2000, 180}};
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.dy);
        const QRect start = paneRect();
        events->OnLButtonDown(0, QPoint(start.width() / 2, 1));
        events->OnMouseMove(MK_LBUTTON, QPoint(start.width() / 2, 1 + d.dy));
        events->OnLButtonUp(0, QPoint(start.width() / 2, 1 + d.dy));
        uitest::RunPosted();
        const QRect now = paneRect();
        EXPECT_EQ(now.height(), std::min(d.height, content->GetClientRect().height()));
        EXPECT_EQ(now.bottom(), before.bottom());
        // the panes above end where the event pane starts
        const fdapp::MainLayout& l = content->lastLayout();
        EXPECT_EQ(l.events, now);
        for (const QRect& above : {l.video, l.map}) {
            if (!above.isEmpty() && above.left() < now.right()) {
                EXPECT_EQ(above.bottom() + 1, now.top());
            }
        }
    }
    // a resize of the main window keeps the dragged height
    content->MoveWindow(content->GetWindowRect().adjusted(0, 0, 0, -20));
    uitest::RunPosted();
    EXPECT_EQ(paneRect().height(), 180);
}

// Which page is shown in the tool pane: 's' status, 'p' PTZ, 'c' colour, 't' talk,
// '-' none, '?' more than one.
char ShownToolPage(fdapp::CDlgPaneCam& cam) {
    std::string shown;
    if (CDlgDevStatus* s = cam.statusPage(); s && s->IsWindowVisible()) shown += 's';
    if (ShownPage<CDlgPanePtz>(cam)) shown += 'p';
    if (ShownPage<CDlgPaneColor>(cam)) shown += 'c';
    if (ShownPage<CDlgVoIP>(cam)) shown += 't';
    return shown.empty() ? '-' : shown.size() == 1 ? shown[0] : '?';
}

TEST_F(VideoWire, EachToolPaneTabShowsItsOwnPage) {
    LogIn();
    struct Case {
        portui::UINT button;
        char page;
    };
    // pressed in an order where a page mapped to the neighbouring tab shows up
    for (const Case& c : {Case{1007, 'p'}, Case{1005, 'c'}, Case{1014, 's'}, Case{1006, 't'}, Case{1014, 's'},
                          Case{1005, 'c'}, Case{1007, 'p'}}) {
        cam->SendMessage(WM_COMMAND, c.button, 0);
        uitest::RunPosted();
        EXPECT_EQ(ShownToolPage(*cam), c.page) << "tab button " << c.button;
    }
}

TEST_F(VideoWire, ToolPanePagesReachTheVideoAreaAndTheTreesVehicle) {
    LogIn();
    cam->SendMessage(WM_COMMAND, 1007, 0);
    uitest::RunPosted();
    CDlgPanePtz* ptz = ShownPage<CDlgPanePtz>(*cam);
    ASSERT_NE(ptz, nullptr) << "the PTZ tab shows the PTZ page";
    // no channel in the selected video window: the command does not go out
    ASSERT_TRUE(ptz->IsLinked()) << "the wiring links the page to the video area";
    EXPECT_EQ(ptz->Target()->SendPtz(13, 0, 127), 0);

    cam->SendMessage(WM_COMMAND, 1005, 0);
    uitest::RunPosted();
    CDlgPaneColor* color = ShownPage<CDlgPaneColor>(*cam);
    ASSERT_NE(color, nullptr);
    // a change without a channel: the video area frees the pane again at once (0x402)
    color->OnSliderPos(1025, 10);
    EXPECT_TRUE(uitest::RunUntil([&] { return color->LastSent()[1] == 10 && !color->Pending(); }, 5000));

    // the vehicle the device tree selects is the one the status page shows
    DevPane()->LocateDevice(fleetbase::VehicleId(2));
    uitest::RunPosted();
    ASSERT_EQ(TreeVehicle(), 2);
    cam->SendMessage(WM_COMMAND, 1014, 0);
    uitest::RunPosted();
    ASSERT_EQ(ShownToolPage(*cam), 's');
    EXPECT_EQ(cam->statusPage()->GetVehicle(), fleetbase::VehicleId(2));
    EXPECT_GT(cam->statusPage()->List().GetItemCount(), 0);
}

TEST_F(VideoWire, HooksReachTheMainWindowAndEndWithTheSession) {
    LogIn();
    // the capture hot key is the manager's entry, aimed at the video area, off until
    // the operator turns it on
    fdclient::CHotKey* capture = fdclient::CHotKeyManager::Get().Find(4097);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->GetTarget(), main->GetPanePreview()->GetSafeHwnd());
    EXPECT_FALSE(capture->IsEnabled());
    // every link of the video area is set by the program's start
    std::vector<std::string> missing;
    main->Wiring()->AddMissingVideoLinks(missing);
    EXPECT_TRUE(missing.empty()) << (missing.empty() ? std::string() : missing.front());
    fdvideo::IVideoAreaHost* v = main->GetPanePreview()->Host();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->ConfirmStopVoIP());  // no call runs: nothing to ask
    const bool before = COMMONLAYOUT_IsShowLayoutWnd(18) != 0;
    v->ToggleFullScreen();
    EXPECT_NE(COMMONLAYOUT_IsShowLayoutWnd(18) != 0, before);
    EXPECT_EQ(v->IsFullScreen(), !before);
    v->ToggleFullScreen();
    // the sound flag of the main window is shared by the video area and the talk panel
    EXPECT_FALSE(v->IsSoundOn());
    v->FlipSound();
    EXPECT_TRUE(v->IsSoundOn());
    CDlgVoIP* talk = main->Wiring()->TalkPage();
    ASSERT_TRUE(talk && talk->IsLinked());
    EXPECT_TRUE(talk->Links()->IsSoundOn());
    talk->Links()->SoundOff();
    EXPECT_FALSE(v->IsSoundOn());
    // the menus ask the live media for their state
    EXPECT_TRUE(CMenuManager::Instance().IsLiveMediaLinked());
    EXPECT_TRUE(CMenuManager::Instance().ArePreviewWindowsLinked());
    // the polling set-up is a modal tool of the session's table
    EXPECT_TRUE(main->Wiring()->Tools().Modal(ModalId::ViewMgr));
    // the talk page and the alarm work reach the main window through their links
    missing.clear();
    main->Wiring()->AddMissingMainHostLinks(missing);
    EXPECT_TRUE(missing.empty()) << (missing.empty() ? std::string() : missing.front());
    EXPECT_EQ(talk->Links()->EventPaneWnd(), main->GetPaneEvent()->GetSafeHwnd());
    IVoipLinks* talkLinks = talk->Links();
    talk->Link(nullptr);  // an unlinked talk page is named at start
    missing.clear();
    main->Wiring()->AddMissingMainHostLinks(missing);
    EXPECT_EQ(missing, std::vector<std::string>{"main.talkPage"});
    talk->Link(talkLinks);
    // a window's snapshot lands in the event pane's capture list
    auto* events = static_cast<CDlgPaneEvent*>(main->GetPaneEvent());
    ASSERT_NE(events, nullptr);
    const int captures = events->CaptureCount();
    auto* shot = new PVSnapshotRecord{};
    PutSnapshotRecord(*shot, fleetbase::VehicleId(1), 0, L"/tmp/shot.bmp");
    EXPECT_TRUE(v->PostSnapshot(shot));
    uitest::RunPosted();
    EXPECT_EQ(events->CaptureCount(), captures + 1);

    main->DestroyWindow();
    EXPECT_EQ(main->Wiring(), nullptr) << "the session's links and its talk page leave with it";
    main.reset();
    uitest::RunPosted();
    EXPECT_FALSE(CVideoRecord::Instance().IsLinked());
    EXPECT_EQ(fdclient::CHotKeyManager::Get().Find(4097), nullptr) << "the hot key leaves with its window";
}

}  // namespace
