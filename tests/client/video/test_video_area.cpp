// The video area as an operator meets it, against the simulated media server under
// a real X server: drops, pictures and titles, disconnections, layouts and pages,
// and the restart that reopens the remembered channels. Screens go to screens/.
#include <gtest/gtest.h>

#include <chrono>

#include <dlfcn.h>
#include <link.h>

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include "client/plugin/alarm/shared/alarm_plugin_api.h"
#include "client/shell/event_info.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/video_settings.h"
#include "client/video/pv_frame_wnd.h"
#include "client/video/pv_view_wnd.h"
#include "client/video/fake_video_host.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "faults.h"
#include "video_fixture.h"

// Last: Xlib's macros (None, Bool, Status) would change the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

using fleetbase::VehicleId;

namespace {

using uitest::RunUntil;

class VideoArea : public fdtest::VideoSim {
protected:
    static void SetUpTestSuite() {
        // The display library's software drawing: the OpenGL probe would leave the
        // driver's own allocations behind for the leak checker (and draws in software
        // under Xvfb anyway).
        ::setenv("FLEETDESK_VIDRENDER_NO_GL", "1", 0);
        ::setenv("QT_XCB_GL_INTEGRATION", "none", 0);  // no OpenGL in the windows either
        // The stream player (and the display library it brings) stays loaded to the
        // end, so the display connections it keeps stay reachable for the leak checker.
        dlopen((port::GetAppDir() + "plugin/MDVR/libstreamplay.so").c_str(), RTLD_NOW | RTLD_NODELETE);
        // As the program does at start: the display library chooses its drawing kind.
        if (void* render = dlopen("libvidrender.so", RTLD_NOW | RTLD_NODELETE))
            if (auto init = reinterpret_cast<int32_t (*)()>(dlsym(render, "VIDRENDER_Initialize"))) init();
        fdtest::VideoSim::SetUpTestSuite();
    }
    void SetUp() override {
        fdtest::VideoSim::SetUp();
        COMMONINI_WriteIniInt(36, 1);
        host = std::make_unique<fdvideotest::FakeVideoHost>();
        host->onEvent = [this](_tagEventInfo* r) {
            events.push_back(r->text);
            GetEventPool().Free(r);
        };
        parent = std::make_unique<portui::CWnd>();
        parent->Create(nullptr, QRect(0, 0, 1024, 700), 0, portui::WS_POPUP | portui::WS_VISIBLE);
        // The area's pixels live in an off-screen copy of the window (shown on the screen
        // as well), so windows of other programs on the same X server never hide them.
        x_ = XOpenDisplay(nullptr);
        ASSERT_NE(x_, nullptr);
        XCompositeRedirectWindow(x_, Window(parent->widget()->winId()), CompositeRedirectAutomatic);
        XSync(x_, False);
    }
    void TearDown() override {
        // Keeps every loaded module (the stream player too) until the process ends,
        // so that the leak checker can name what it reports.
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void*) {
                if (info->dlpi_name && info->dlpi_name[0])
                    dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                return 0;
            },
            nullptr);
        area.reset();
        parent.reset();
        if (x_) XCloseDisplay(x_);
        x_ = nullptr;
        host.reset();
        fdtest::VideoSim::TearDown();
    }
    CDlgPanePreview& MakeArea() {
        area = std::make_unique<CDlgPanePreview>();
        area->CreatePane(parent.get(), parent->GetClientRect());
        area->Link(host.get());
        area->InitPages();
        uitest::RunPosted();
        return *area;
    }
    void Screen(const char* name) {
        QDir().mkpath("screens");
        // What the X server shows (the decoder's pictures included).
        const QRect r = parent->GetWindowRect();
        QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height())
            .save(QString("screens/video_%1.png").arg(name));
    }

    // The picture a window's surface holds, as the X server keeps it (null when the
    // surface is not on the screen).
    QImage SurfacePixels(CPVFrameWnd& w) {
        const Window id = Window(w.View().Video().NativeId());
        XSync(x_, False);
        XWindowAttributes wa{};
        if (!XGetWindowAttributes(x_, id, &wa) || wa.map_state != IsViewable || wa.width < 1 || wa.height < 1)
            return {};
        XImage* image = XGetImage(x_, id, 0, 0, unsigned(wa.width), unsigned(wa.height), AllPlanes, ZPixmap);
        if (!image) return {};
        QImage out(wa.width, wa.height, QImage::Format_RGB32);
        for (int y = 0; y < wa.height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < wa.width; ++x) row[x] = QRgb(XGetPixel(image, x, y) & 0xFFFFFF);
        }
        XDestroyImage(image);
        return out;
    }

    Display* x_ = nullptr;
    std::unique_ptr<portui::CWnd> parent;
    std::unique_ptr<CDlgPanePreview> area;
    std::vector<std::wstring> events;
    std::unique_ptr<fdvideotest::FakeVideoHost> host;
    std::vector<std::pair<int, std::wstring>>& Tips() { return host->tips; }
};

TEST_F(VideoArea, DroppedChannelShowsPictureAndTitleWithSpeed) {
    CDlgPanePreview& a = MakeArea();
    CDlgPaneView* page = a.GetCurPageView();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->WindowCount(), 16);
    CPVFrameWnd* w = page->GetFrameWnd(5);
    ASSERT_TRUE(w->IsWindowVisible());
    const QPoint centre = w->View().GetClientRect().center();
    uitest::FeedDrop(w->View(), {{"V_DEV_CHN_DRAG", EncodeChannelDrop(VehicleId(1), 2)}}, centre);
    ASSERT_EQ(w->Mode(), kPVModeLive);
    EXPECT_EQ(page->Selected(), 5);
    ASSERT_TRUE(RunUntil([&] { return w->PicturesShown() > 5; }, 20000));
    ASSERT_TRUE(RunUntil([&] { return w->View().Video().IsSurfaceShown(); }, 5000));
    EXPECT_TRUE(w->View().Video().Text().empty());
    FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(1);
    const std::wstring want = L"Van 1 - " + COMMONVEHICLE_GetDevStr(v, 3, 2) + L" - ";
    ASSERT_TRUE(RunUntil([&] {
        const std::wstring t = w->Title().PaintedCenterText();
        return t.rfind(want, 0) == 0 && t.size() > want.size() + 5 && t.substr(t.size() - 4) == L"KB/S" &&
               t.find(L" - 0 KB/S") == std::wstring::npos;
    }, 10000)) << QString::fromStdWString(w->Title().PaintedCenterText()).toStdString() << " / "
               << QString::fromStdWString(want).toStdString();
    Screen("drop");

    // The same channel dropped again on the same window does nothing; on another
    // window it names the first one.
    uitest::FeedDrop(w->View(), {{"V_DEV_CHN_DRAG", EncodeChannelDrop(VehicleId(1), 2)}}, centre);
    EXPECT_TRUE(Tips().empty());
    CPVFrameWnd* other = page->GetFrameWnd(0);
    uitest::FeedDrop(other->View(), {{"V_DEV_CHN_DRAG", EncodeChannelDrop(VehicleId(1), 2)}}, centre);
    ASSERT_EQ(Tips().size(), 1u);
    EXPECT_EQ(Tips()[0].first, 16047);
    EXPECT_NE(Tips()[0].second.find(L"6"), std::wstring::npos);
    EXPECT_EQ(other->Mode(), kPVModeIdle);
}

// Snapshot ends in words when no picture can be taken: a window showing no video, a
// picture the event pane would not take.
TEST_F(VideoArea, SnapshotSaysWhyNoPictureWasTaken) {
    CDlgPanePreview& a = MakeArea();
    CPVFrameWnd* idle = a.GetCurPageView()->GetFrameWnd(1);
    idle->SendMessage(portui::WM_COMMAND, 32820, 0);
    ASSERT_EQ(Tips().size(), 1u);
    EXPECT_EQ(Tips()[0].first, 40096);
    EXPECT_FALSE(Tips()[0].second.empty());
    CPVFrameWnd* w = a.GetCurPageView()->GetFrameWnd(0);
    uitest::FeedDrop(w->View(), {{"V_DEV_CHN_DRAG", EncodeChannelDrop(VehicleId(1), 1)}}, w->View().GetClientRect().center());
    ASSERT_TRUE(RunUntil([&] { return w->PicturesShown() > 2; }, 20000));
    Tips().clear();
    w->SendMessage(portui::WM_COMMAND, 32820, 0);  // this test's host takes no snapshot record
    ASSERT_EQ(Tips().size(), 1u);
    EXPECT_EQ(Tips()[0].first, 24009);
}

TEST_F(VideoArea, ForeignOrMalformedDropsAreRefused) {
    CDlgPanePreview& a = MakeArea();
    CPVFrameWnd* w = a.GetCurPageView()->GetFrameWnd(0);
    const QPoint c = w->View().GetClientRect().center();
    uitest::FeedDrop(w->View(), {{"V_DEV_CHN_DRAG", EncodeChannelDrop(VehicleId(1), 0)}}, c, portui::DROPEFFECT_COPY,
                     portui::MK_LBUTTON, uitest::DropOrigin::OtherProcess);
    EXPECT_EQ(w->Mode(), kPVModeIdle);
    uitest::FeedDrop(w->View(), {{"V_DEV_CHN_DRAG", EncodeChannelDrop(VehicleId(1), 0) + "xxxx"}}, c);
    EXPECT_EQ(w->Mode(), kPVModeIdle);
    uitest::FeedDrop(w->View(), {{"V_VIDEO_DRAG", EncodeWindowDrop(0, 0)}}, c);  // onto itself
    EXPECT_EQ(a.GetCurPageView()->GetFrameWnd(0), w);
}

// The windows show vehicles' channels: a device's id names none, even where the
// device manager knows that id.
TEST_F(VideoArea, ChannelsAreVehiclesNotDevices) {
    ListDevices();
    ASSERT_NE(COMMONMGRDEV_FindDvsDeviceByID(10), 0u);  // vehicle 1's device
    ASSERT_EQ(COMMONMGRVEHI_FindDvsDeviceByID(10), 0u);
    CDlgPanePreview& a = MakeArea();
    CDlgPaneView* page = a.GetCurPageView();
    CPVFrameWnd* w = page->GetFrameWnd(4);
    const QPoint c = w->View().GetClientRect().center();
    uitest::FeedDrop(w->View(), {{"V_DEV_CHN_DRAG", EncodeChannelDrop(VehicleId(10), 0)}}, c);
    EXPECT_EQ(w->Mode(), kPVModeIdle);
    EXPECT_NE(page->Selected(), 4);
    EXPECT_FALSE(w->RealPlay().StoredVehicle().IsValid());  // nothing to reopen

    // The open button's menu offers to reopen a window that remembers a vehicle's
    // channel, not one that remembers a number only a device has.
    auto reopenGrayed = [&](CPVFrameWnd* selected) {
        page->SelectWindow(selected->WindowIndex());
        portui::CMenu menu;
        page->FillDropMenu(1089, menu);
        for (const auto& item : menu.items())
            if (item.id == 32936) return (item.flags & portui::MF_GRAYED) != 0;
        ADD_FAILURE() << "no item 32936";
        return false;
    };
    w->SetChannel(VehicleId(10), 0, 0);
    EXPECT_TRUE(reopenGrayed(w));
    w->SetChannel(VehicleId(1), 0, 0);
    EXPECT_FALSE(reopenGrayed(w));
}

TEST_F(VideoArea, WindowDropSwapsTheTwoWindows) {
    CDlgPanePreview& a = MakeArea();
    CDlgPaneView* page = a.GetCurPageView();
    CPVFrameWnd* w0 = page->GetFrameWnd(0);
    CPVFrameWnd* w3 = page->GetFrameWnd(3);
    w0->SetChannel(VehicleId(1), 1, 0);
    uitest::FeedDrop(w3->View(), {{"V_VIDEO_DRAG", EncodeWindowDrop(0, 0)}}, w3->View().GetClientRect().center());
    EXPECT_EQ(page->GetFrameWnd(3), w0);
    EXPECT_EQ(page->GetFrameWnd(0), w3);
    EXPECT_EQ(w0->WindowIndex(), 3);
    EXPECT_EQ(w0->Title().LeftText(), L"4");
    EXPECT_EQ(page->Selected(), 3);
}

TEST_F(VideoArea, SessionResultThreeClosesTheWindowAndWritesAnEvent) {
    CDlgPanePreview& a = MakeArea();
    ASSERT_EQ(a.OpenPreview(VehicleId(1), 0, 0, -1), 1);
    CPVFrameWnd* w = a.GetCurPageView()->GetFrameWnd(0);  // window index = channel
    ASSERT_EQ(w->Mode(), kPVModeLive);
    ASSERT_TRUE(RunUntil([&] { return media->ActiveSessionCount() == 1; }, 15000));
    // The media library reports a session ended with result 3 (status -9).
    CPVDataRecv* s = CVideoDataRecv::Instance().Find(VehicleId(1), 0, 1);
    ASSERT_NE(s, nullptr);
    s->OnMsg(-9);
    ASSERT_TRUE(RunUntil([&] { return w->Mode() == kPVModeIdle; }, 5000));
    ASSERT_EQ(events.size(), 1u);
    FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(1);
    EXPECT_EQ(events[0], L"Van 1(" + COMMONVEHICLE_GetDevStr(v, 3, 0) + L"):" +
                             CLanguage::GetInstance()->GetString(16033));
    EXPECT_EQ(CVideoDataRecv::Instance().SessionCount(), 0u);
    EXPECT_TRUE(RunUntil([&] { return media->ActiveSessionCount() == 0; }, 10000));
}

TEST_F(VideoArea, AddressFailureClosesTheWindow) {
    media->SetAddrResult(2);
    CDlgPanePreview& a = MakeArea();
    ASSERT_EQ(a.OpenPreview(VehicleId(1), 1, 0, -1), 1);
    CPVFrameWnd* w = a.GetCurPageView()->GetFrameWnd(1);
    ASSERT_TRUE(RunUntil([&] { return w->Mode() == kPVModeIdle; }, 15000));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find(CLanguage::GetInstance()->GetString(16004)), std::wstring::npos);
}

TEST_F(VideoArea, LayoutsAndPagesTable) {
    CDlgPanePreview& a = MakeArea();
    CDlgPaneView* page = a.GetCurPageView();
    struct Step {
        const char* what;
        std::function<void()> act;
        int shown, first, selected;
    };
    const Step steps[] = {
        {"start in the stored layout 3", [] {}, 9, 0, 0},
        {"layout 4", [&] { page->SetLayout(4); }, 16, 0, 0},
        {"select 9", [&] { page->SelectWindow(9); }, 16, 0, 9},
        {"page buttons do nothing in 4x4", [&] { page->ChangePage(true); }, 16, 0, 9},
        {"layout 3 drops a selection beyond it", [&] { page->SetLayout(3); }, 9, 0, 0},
        {"layout 11", [&] { page->SetLayout(11); }, 6, 0, 0},
        {"next page", [&] { page->ChangePage(true); }, 6, 6, 6},
        {"next page again", [&] { page->ChangePage(true); }, 6, 12, 12},
        {"layout 2 keeps selection 1", [&] { page->SelectWindow(1); page->SetLayout(2); }, 4, 0, 1},
        {"zoom", [&] { page->ToggleZoom(); }, 1, 0, 1},
        {"zoom next", [&] { page->ChangePage(true); }, 1, 0, 2},
        {"zoom off", [&] { page->ToggleZoom(); }, 4, 0, 2},
        {"column mode", [&] { page->SetColumnMode(true); }, 4, 0, 2},
        {"column next", [&] { page->ChangePage(true); }, 4, 4, 4},
        {"column off", [&] { page->SetColumnMode(false); }, 4, 0, 0},
        {"layout 1", [&] { page->SetLayout(1); }, 1, 0, 0},
    };
    for (const Step& s : steps) {
        s.act();
        int visible = 0;
        for (int i = 0; i < page->WindowCount(); ++i) visible += page->GetFrameWnd(i)->IsWindowVisible() ? 1 : 0;
        EXPECT_EQ(visible, s.shown) << s.what;
        EXPECT_EQ(page->FirstShown(), s.first) << s.what;
        EXPECT_EQ(page->Selected(), s.selected) << s.what;
    }
    // The layout kept is the area's at once (a page made now starts in it); its file is
    // written on a worker, once for the run of changes, and what still waits is written
    // when the area goes (destroyed as the main window destroys its panes: a window's
    // own destruction steps do not run from its base's destructor).
    EXPECT_EQ(fdvideo::DeferredSettings::Read(77), 1);
    area->DestroyWindow();
    area.reset();
    EXPECT_EQ(fdvideo::DeferredSettings::Pending(), 0);
    EXPECT_EQ(COMMONINI_ReadIniInt(77), 1);
}

// A page of fewer than four windows (setting 80 = 1: one window): alarm previews that
// find no idle window replace the windows the page has, in turn, however many come.
TEST_F(VideoArea, AlarmPreviewsOnAPageOfOneWindowReplaceThatWindow) {
    COMMONINI_WriteIniInt(80, 1);
    CDlgPanePreview& a = MakeArea();
    CDlgPaneView* page = a.GetCurPageView();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->WindowCount(), 1);
    _tagAlarmAction action{};
    action.nFlags = 0x01;  // the alarm in the title
    for (int n = 0; n < 6; ++n) {
        const int channel = n % 4;
        a.AlarmPreview(VehicleId(1), channel, action, L"Overspeed 12");
        CPVFrameWnd* w = page->GetFrameWnd(0);
        EXPECT_TRUE(w->IsShowing(VehicleId(1), channel, 0)) << n;
    }
    area.reset();
    COMMONINI_WriteIniInt(80, 4);
}

// The alarm text comes already cut to what the title shows (the main window drops the
// time at its end): it is shown whole, a text of several words as well.
TEST_F(VideoArea, AlarmPreviewTitleShowsTheAlarmTextAsGiven) {
    CDlgPanePreview& a = MakeArea();
    _tagAlarmAction action{};
    action.nFlags = 0x01;  // the alarm in the title
    const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(1);
    ASSERT_NE(v, FleetHandle{});
    const wchar_t* texts[] = {L"Panic button", L"Overspeed", L"Door open alarm 2026-12-14"};
    int channel = 0;
    for (const wchar_t* text : texts) {
        a.AlarmPreview(VehicleId(1), channel, action, text);
        CPVFrameWnd* w = nullptr;
        for (int i = 0; !w && i < a.GetCurPageView()->WindowCount(); ++i)
            if (a.GetCurPageView()->GetFrameWnd(i)->IsShowing(VehicleId(1), channel, 0)) w = a.GetCurPageView()->GetFrameWnd(i);
        ASSERT_NE(w, nullptr) << text;
        EXPECT_EQ(w->Title().CenterText(),
                  COMMONVEHICLE_GetDevStr(v, 1) + L" - " + COMMONVEHICLE_GetDevStr(v, 3, channel) + L" - " + text);
        ++channel;
    }
}

TEST_F(VideoArea, RestartWithSettingNinetyEightReopensTheSameChannels) {
    COMMONINI_WriteIniInt(113, 3);
    {
        CDlgPanePreview& a = MakeArea();
        ASSERT_EQ(a.PageCount(), 3);
        EXPECT_EQ(a.OpenPreview(VehicleId(1), 0, 0, -1), 1);
        EXPECT_EQ(a.OpenPreview(VehicleId(1), 3, 1, -1), 1);
        a.SelectPage(2);
        EXPECT_EQ(a.OpenPreview(VehicleId(1), 1, 0, -1), 1);
        Screen("before_restart");
        area.reset();
    }
    EXPECT_EQ(CVideoDataRecv::Instance().SessionCount(), 0u);
    COMMONINI_WriteIniInt(98, 1);
    CDlgPanePreview& b = MakeArea();
    EXPECT_EQ(b.CurrentPage(), 2);  // setting 116
    // Before the reopening an idle window shows its remembered channel's title under
    // the image button.
    CPVFrameWnd* idle = b.GetCurPageView()->GetFrameWnd(1);
    ASSERT_EQ(idle->Mode(), kPVModeIdle);
    FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(1);
    EXPECT_EQ(idle->View().Video().Text(), L"Van 1 - " + COMMONVEHICLE_GetDevStr(v, 3, 1));
    EXPECT_TRUE(idle->View().Video().IsImageButtonShown());
    EXPECT_FALSE(b.GetCurPageView()->GetFrameWnd(0)->View().Video().IsImageButtonShown());
    Screen("idle_remembered");
    b.OnTimerRefresh();
    uitest::RunPosted();
    CDlgPaneView* p3 = b.GetCurPageView();
    EXPECT_TRUE(p3->GetFrameWnd(1)->IsShowing(VehicleId(1), 1, 0));
    b.SelectPage(0);
    uitest::RunPosted();
    CDlgPaneView* p1 = b.GetCurPageView();
    EXPECT_TRUE(p1->GetFrameWnd(0)->IsShowing(VehicleId(1), 0, 0));
    EXPECT_TRUE(p1->GetFrameWnd(3)->IsShowing(VehicleId(1), 3, 1));
    EXPECT_EQ(CVideoDataRecv::Instance().SessionCount(), 3u);
    ASSERT_TRUE(RunUntil([&] { return p1->GetFrameWnd(3)->PicturesShown() > 3; }, 20000));
    Screen("after_restart");
}

// The simulated picture is made of strongly coloured areas; the video area's own
// background is a dark grey. A picture that fills its window colours the window's
// last row and column; one drawn at an older, smaller size leaves them grey.
bool PictureFillsSurface(CPVFrameWnd& w, const QImage& shot, std::string* why) {
    CPVVideoWnd& video = w.View().Video();
    if (!video.IsSurfaceShown()) {
        *why = "no picture shown";
        return false;
    }
    if (shot.width() < 16 || shot.height() < 16) {
        *why = "surface not readable";
        return false;
    }
    auto coloured = [&](int x, int y) {
        const QColor c = shot.pixelColor(x, y);
        const int hi = std::max({c.red(), c.green(), c.blue()}), lo = std::min({c.red(), c.green(), c.blue()});
        return hi - lo > 50;
    };
    int samples = 0, hits = 0;
    for (int i = 1; i < 16; ++i) {
        const int x = shot.width() * i / 16, y = shot.height() * i / 16;
        hits += coloured(x, shot.height() - 2) + coloured(shot.width() - 2, y);
        samples += 2;
    }
    *why = std::to_string(shot.width()) + "x" + std::to_string(shot.height()) + ": " + std::to_string(hits) + " of " +
           std::to_string(samples) + " edge samples coloured";
    return hits * 2 > samples;
}

TEST_F(VideoArea, PicturesFollowTheirWindowsThroughLayoutsPagesZoomAndAreaSize) {
    CDlgPanePreview& a = MakeArea();
    CDlgPaneView* page = a.GetCurPageView();
    ASSERT_NE(page, nullptr);
    uitest::Click(*page, 1007);  // sixteen windows
    ASSERT_EQ(page->Layout(), 4);
    for (int channel = 0; channel < 4; ++channel) ASSERT_EQ(a.OpenPreview(VehicleId(1), channel, 0, -1), 1);
    std::vector<CPVFrameWnd*> busy;
    for (int i = 0; i < page->WindowCount(); ++i)
        if (page->GetFrameWnd(i)->IsBusy()) busy.push_back(page->GetFrameWnd(i));
    ASSERT_EQ(busy.size(), 4u);
    // The layout changes while the sessions are still connecting: the windows have
    // their new sizes before the first picture arrives.
    uitest::Click(*page, 1005);  // four windows
    uitest::RunPosted();

    auto fillCheck = [&](const char* what) {
        for (CPVFrameWnd* w : busy) {
            if (!w->IsWindowVisible()) continue;
            std::string why;
            EXPECT_TRUE(RunUntil([&] { return PictureFillsSurface(*w, SurfacePixels(*w), &why); }, 15000))
                << what << ", window " << w->WindowIndex() + 1 << ": " << why;
        }
    };
    for (CPVFrameWnd* w : busy) ASSERT_TRUE(RunUntil([&] { return w->PicturesShown() > 3; }, 20000));
    fillCheck("four windows");
    Screen("layout_four");
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"nine windows", [&] { uitest::Click(*page, 1006); }},
        {"one window", [&] { uitest::Click(*page, 1004); }},
        {"next page of one", [&] { uitest::Click(*page, 1011); }},
        {"six windows", [&] { uitest::Click(*page, 1008); }},
        {"zoom on window 2", [&] { page->SelectWindow(1); page->ToggleZoom(); }},
        {"zoom off", [&] { page->ToggleZoom(); }},
        {"sixteen windows", [&] { uitest::Click(*page, 1007); }},
        {"the area grows", [&] { parent->MoveWindow(0, 0, 1260, 1000); area->MoveWindow(parent->GetClientRect()); }},
        {"the area shrinks", [&] { parent->MoveWindow(0, 0, 700, 500); area->MoveWindow(parent->GetClientRect()); }},
    };
    for (const auto& [what, act] : steps) {
        act();
        uitest::RunPosted();
        fillCheck(what);
    }
    Screen("layout_last");
}

// "fault media stall" at the simulator: the connection stays up, nothing arrives.
// The window says so in its title and its picture area, also across the media
// library's reconnections, and goes back to the moving picture when data resumes.
TEST_F(VideoArea, StalledStreamShowsTheLostSignalUntilDataResumes) {
    CDlgPanePreview& a = MakeArea();
    CDlgPaneView* page = a.GetCurPageView();
    ASSERT_EQ(a.OpenPreview(VehicleId(1), 2, 0, -1), 1);
    CPVFrameWnd* w = page->GetFrameWnd(page->Selected());
    CPVVideoWnd& video = w->View().Video();
    ASSERT_TRUE(RunUntil([&] { return w->PicturesShown() > 5 && video.IsSurfaceShown(); }, 20000));
    const std::wstring lost = CLanguage::GetInstance()->GetString(31157);
    ASSERT_FALSE(lost.empty());
    auto titleLost = [&] {
        const std::wstring t = w->Title().PaintedCenterText();
        return t.size() > lost.size() && t.compare(t.size() - lost.size(), lost.size(), lost) == 0;
    };
    EXPECT_FALSE(titleLost());
    EXPECT_FALSE(video.IsSignalLost());

    fleetsim::FaultPass faults(*sim, *media);
    ASSERT_TRUE(faults.HandleCommand("fault media stall"));
    ASSERT_TRUE(RunUntil([&] { return video.IsSignalLost(); }, 12000));
    EXPECT_TRUE(titleLost()) << QString::fromStdWString(w->Title().PaintedCenterText()).toStdString();
    EXPECT_FALSE(video.IsSurfaceShown());
    Screen("signal_lost");
    // The media library gives the silent connection up and connects again: still no
    // data, still lost.
    const int connections = media->stats().connections;
    ASSERT_TRUE(RunUntil([&] { return media->stats().connections > connections; }, 15000));
    RunUntil([] { return false; }, 1500);
    EXPECT_TRUE(video.IsSignalLost());
    EXPECT_TRUE(titleLost());
    EXPECT_FALSE(video.IsSurfaceShown());
    EXPECT_EQ(w->Mode(), kPVModeLive);

    ASSERT_TRUE(faults.HandleCommand("fault media resume"));
    const uint64_t shown = w->PicturesShown();
    ASSERT_TRUE(RunUntil([&] { return !video.IsSignalLost() && video.IsSurfaceShown(); }, 20000));
    EXPECT_TRUE(RunUntil([&] { return w->PicturesShown() > shown + 5; }, 20000));
    EXPECT_FALSE(titleLost());
    Screen("signal_back");
}

// A stream that delivers nothing for a moment draws no new picture: when something
// that covered the window goes (a menu, the snapshot viewer), what it left on the
// surface is replaced by the last picture, drawn again.
TEST_F(VideoArea, AnUncoveredSurfaceOfAStalledStreamShowsItsLastPictureAgain) {
    CDlgPanePreview& a = MakeArea();
    CDlgPaneView* page = a.GetCurPageView();
    ASSERT_EQ(a.OpenPreview(VehicleId(1), 2, 0, -1), 1);
    CPVFrameWnd* w = page->GetFrameWnd(page->Selected());
    CPVVideoWnd& video = w->View().Video();
    ASSERT_TRUE(RunUntil([&] { return w->PicturesShown() > 5 && video.IsSurfaceShown(); }, 20000));
    std::string why;
    ASSERT_TRUE(RunUntil([&] { return PictureFillsSurface(*w, SurfacePixels(*w), &why); }, 15000)) << why;
    fleetsim::FaultPass faults(*sim, *media);
    ASSERT_TRUE(faults.HandleCommand("fault media stall"));
    // no new picture for a while (the window says the signal is lost only later)
    uint64_t last = w->PicturesShown();
    auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunUntil([&] {
        if (w->PicturesShown() != last) {
            last = w->PicturesShown();
            since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(400);
    }, 3000));
    // what a closed popup leaves on the surface
    const Window id = Window(video.NativeId());
    GC gc = XCreateGC(x_, id, 0, nullptr);
    XSetForeground(x_, gc, 0);
    XWindowAttributes wa{};
    ASSERT_TRUE(XGetWindowAttributes(x_, id, &wa));
    XFillRectangle(x_, id, gc, 0, 0, unsigned(wa.width), unsigned(wa.height));
    XFreeGC(x_, gc);
    XSync(x_, False);
    ASSERT_FALSE(PictureFillsSurface(*w, SurfacePixels(*w), &why)) << why;
    ASSERT_FALSE(video.IsSignalLost());
    // the window system's word that the surface shows again
    video.ScheduleRedraw();
    uitest::RunPosted();
    EXPECT_TRUE(RunUntil([&] { return PictureFillsSurface(*w, SurfacePixels(*w), &why); }, 2000)) << why;
    ASSERT_TRUE(faults.HandleCommand("fault media resume"));
}

// A right press on a live window's picture (its native surface) opens the window's menu
// once: the press stays with the window when the menu closed.
TEST_F(VideoArea, RightPressOnALivePictureOpensTheWindowMenuOnce) {
    CDlgPanePreview& a = MakeArea();
    CDlgPaneView* page = a.GetCurPageView();
    ASSERT_EQ(a.OpenPreview(VehicleId(1), 2, 0, -1), 1);
    CPVFrameWnd* w = page->GetFrameWnd(page->Selected());
    CPVVideoWnd& video = w->View().Video();
    ASSERT_TRUE(RunUntil([&] { return w->PicturesShown() > 5 && video.IsSurfaceShown(); }, 20000));
    const QPoint centre = w->View().GetClientRect().center();
    ASSERT_EQ(video.Surface()->widget(), w->View().widget()->childAt(centre));  // the press lands on the picture
    const size_t menus = uitest::ShownMenus().size();
    uitest::ChooseNextMenu(0);
    uitest::RightClick(w->View(), centre);
    uitest::RunPosted();
    EXPECT_EQ(uitest::ShownMenus().size(), menus + 1);
    EXPECT_EQ(w->Mode(), kPVModeLive);
}

// A live window closed while it is hidden (another page of the area shown, or the
// layout's next windows): shown again, it is an idle window showing its background,
// not the last picture of the channel it showed.
TEST_F(VideoArea, AWindowClosedWhileHiddenShowsItsBackgroundWhenShownAgain) {
    struct Case {
        const char* name;
        std::function<void(CDlgPanePreview&, CDlgPaneView&)> hide, show;
    };
    const Case cases[] = {
        {"another page of the area", [](CDlgPanePreview& a, CDlgPaneView&) { a.SelectPage(1); },
         [](CDlgPanePreview& a, CDlgPaneView&) { a.SelectPage(0); }},
        {"the layout's next windows",
         [](CDlgPanePreview&, CDlgPaneView& p) {
             p.SetLayout(11);
             p.ChangePage(true);
         },
         [](CDlgPanePreview&, CDlgPaneView& p) { p.ChangePage(false); }},
    };
    CDlgPanePreview& a = MakeArea();
    CDlgPaneView* page = a.GetCurPageView();
    ASSERT_NE(page, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->SetLayout(4);
        page->SelectWindow(0);
        ASSERT_EQ(a.OpenPreview(VehicleId(1), 2, 0, -1), 1);
        CPVFrameWnd* w = page->GetFrameWnd(page->Selected());
        ASSERT_LT(w->WindowIndex(), 6);
        CPVVideoWnd& video = w->View().Video();
        ASSERT_TRUE(RunUntil([&] { return w->PicturesShown() > 5 && video.IsSurfaceShown(); }, 20000));
        ASSERT_FALSE(SurfacePixels(*w).isNull());

        c.hide(a, *page);
        uitest::RunPosted();
        ASSERT_FALSE(w->IsWindowVisible());
        // the vehicle's video closed from the device tree
        a.ClosePreviewAll(VehicleId(1), 2, 0, false);
        uitest::RunPosted();
        ASSERT_EQ(w->Mode(), kPVModeIdle);

        c.show(a, *page);
        uitest::RunPosted();
        ASSERT_TRUE(w->IsWindowVisible());
        EXPECT_FALSE(video.IsSurfaceShown());
        EXPECT_TRUE(SurfacePixels(*w).isNull()) << "the surface is on the screen";
        EXPECT_TRUE(RunUntil([&] { return media->ActiveSessionCount() == 0; }, 10000));
    }
}

// A stream that stalls and resumes while its window is hidden (another page of the
// area shown): when the page comes back the window shows the moving picture again.
TEST_F(VideoArea, AStreamThatStallsWhileItsPageIsHiddenShowsItsPictureWhenThePageIsBack) {
    CDlgPanePreview& a = MakeArea();
    CDlgPaneView* page = a.GetCurPageView();
    ASSERT_EQ(a.OpenPreview(VehicleId(1), 2, 0, -1), 1);
    CPVFrameWnd* w = page->GetFrameWnd(page->Selected());
    CPVVideoWnd& video = w->View().Video();
    ASSERT_TRUE(RunUntil([&] { return w->PicturesShown() > 5 && video.IsSurfaceShown(); }, 20000));
    a.SelectPage(1);
    uitest::RunPosted();
    ASSERT_FALSE(w->IsWindowVisible());

    fleetsim::FaultPass faults(*sim, *media);
    ASSERT_TRUE(faults.HandleCommand("fault media stall"));
    ASSERT_TRUE(RunUntil([&] { return video.IsSignalLost(); }, 12000));
    ASSERT_TRUE(faults.HandleCommand("fault media resume"));
    const uint64_t shown = w->PicturesShown();
    ASSERT_TRUE(RunUntil([&] { return !video.IsSignalLost() && w->PicturesShown() > shown + 5; }, 20000));

    a.SelectPage(0);
    uitest::RunPosted();
    EXPECT_TRUE(video.IsSurfaceShown());
    std::string why;
    EXPECT_TRUE(RunUntil([&] { return PictureFillsSurface(*w, SurfacePixels(*w), &why); }, 15000)) << why;
}

// "fault garbage DEVICE CHANNEL" damages the picture data inside that channel's
// packets (the vehicle's identity names it): the decoder turns the frames down and
// the window resets its stream and waits for each next key frame, so it shows few
// pictures; the other channel and, after "fault garbage off", this one show every
// frame again.
TEST_F(VideoArea, GarbageInPacketsReachesTheDecoderAndClearsWhenItStops) {
    CDlgPanePreview& a = MakeArea();
    CDlgPaneView* page = a.GetCurPageView();
    ASSERT_EQ(a.OpenPreview(VehicleId(1), 1, 0, -1), 1);
    CPVFrameWnd* hit = page->GetFrameWnd(page->Selected());
    ASSERT_EQ(a.OpenPreview(VehicleId(1), 2, 0, -1), 1);
    CPVFrameWnd* clean = page->GetFrameWnd(page->Selected());
    ASSERT_NE(hit, clean);
    for (CPVFrameWnd* w : {hit, clean}) ASSERT_TRUE(RunUntil([&] { return w->PicturesShown() > 5; }, 20000));

    // Pictures shown and decoder resets of both windows over the same two seconds.
    struct Counts {
        uint64_t shown, resets;
    };
    auto measure = [&](Counts& damaged, Counts& other) {
        const Counts h0{hit->PicturesShown(), hit->RealPlay().DecodeResets()};
        const Counts c0{clean->PicturesShown(), clean->RealPlay().DecodeResets()};
        RunUntil([] { return false; }, 2000);
        damaged = {hit->PicturesShown() - h0.shown, hit->RealPlay().DecodeResets() - h0.resets};
        other = {clean->PicturesShown() - c0.shown, clean->RealPlay().DecodeResets() - c0.resets};
    };
    fleetsim::FaultPass faults(*sim, *media);
    // the vehicle's identity, as the console takes it
    ASSERT_TRUE(faults.HandleCommand("fault garbage " + sim->fleet().vehicles[0].idno + " 1"));
    RunUntil([] { return false; }, 500);
    Counts damaged{}, other{};
    measure(damaged, other);
    EXPECT_GT(damaged.resets, 0u);
    EXPECT_GT(other.shown, 20u);
    EXPECT_LT(damaged.shown * 4, other.shown) << damaged.shown << " pictures against " << other.shown;
    EXPECT_EQ(other.resets, 0u);
    Screen("garbage");

    ASSERT_TRUE(faults.HandleCommand("fault garbage off"));
    RunUntil([] { return false; }, 1500);  // up to the next key frame
    measure(damaged, other);
    EXPECT_EQ(damaged.resets, 0u);
    EXPECT_GT(damaged.shown * 10, other.shown * 7) << damaged.shown << " pictures against " << other.shown;
}

// The page's tool bar in an area too narrow for it (the map beside the video at 150%):
// every button stays inside the page, the tools without room move to the menu of the
// "more" button at the end of the row, and come back when the area widens again or
// leaves full screen.
TEST_F(VideoArea, ToolBarFitsItsPageAndOffersTheToolsWithoutRoomInItsMoreMenu) {
    bool& fullScreen = host->fullScreen;
    int& toggles = host->fullScreenToggles;
    CDlgPanePreview& a = MakeArea();
    CDlgPaneView* page = a.GetCurPageView();
    ASSERT_NE(page, nullptr);
    constexpr portui::UINT kMore = 1092;
    const std::vector<portui::UINT> tools = {1010, 1011, 1012, 1013, 1014, 1091, 1015, 1017, 1089, 1018, 1090, 1412};
    // The tools the page shows at its full width (privileges decide some of them).
    std::vector<portui::UINT> shown;
    for (portui::UINT id : tools)
        if (page->ToolButton(id)->IsWindowVisible()) shown.push_back(id);
    ASSERT_TRUE(std::find(shown.begin(), shown.end(), 1412u) != shown.end());
    EXPECT_FALSE(page->ToolButton(kMore)->IsWindowVisible());

    auto inside = [&](portui::UINT id) {
        const QRect r = page->ToolButton(id)->GetWindowRect(), p = page->GetWindowRect();
        return p.contains(r);
    };
    struct Width {
        int width;
        bool crowded;
    };
    for (const Width& c : {Width{1024, false}, Width{330, true}, Width{240, true}, Width{1024, false}}) {
        SCOPED_TRACE("area width " + std::to_string(c.width));
        area->MoveWindow(QRect(0, 0, c.width, 700));
        uitest::RunPosted();
        fdui::CCxButton* more = page->ToolButton(kMore);
        EXPECT_EQ(more->IsWindowVisible(), c.crowded);
        std::vector<portui::UINT> onRow, offRow;
        for (portui::UINT id : shown) (page->ToolButton(id)->IsWindowVisible() ? onRow : offRow).push_back(id);
        for (portui::UINT id : onRow) EXPECT_TRUE(inside(id)) << "button " << id;
        if (!c.crowded) {
            EXPECT_TRUE(offRow.empty());
            continue;
        }
        EXPECT_TRUE(inside(kMore));
        if (c.width == 330) {
            RunUntil([] { return false; }, 300);  // painted
            Screen("toolbar_narrow");
        }
        // The row keeps the first tools in their order; the rest, the full-screen button
        // among them, wait in the menu: a button and its drop button as one submenu.
        ASSERT_FALSE(offRow.empty());
        EXPECT_EQ(offRow.back(), 1412u);
        EXPECT_TRUE(std::equal(onRow.begin(), onRow.end(), shown.begin()));
        for (auto [main, drop] : {std::pair{1014u, 1091u}, std::pair{1017u, 1089u}, std::pair{1018u, 1090u}})
            EXPECT_EQ(page->ToolButton(main)->IsWindowVisible(), page->ToolButton(drop)->IsWindowVisible()) << main;
        EXPECT_LE(more->GetWindowRect().right(), page->GetWindowRect().right());
        const size_t menusBefore = uitest::ShownMenus().size();
        uitest::ChooseNextMenu(1412);
        uitest::Click(*page, kMore);
        uitest::RunPosted();
        ASSERT_EQ(uitest::ShownMenus().size(), menusBefore + 1);
        const std::vector<portui::UINT> offered = uitest::ShownMenus().back();
        EXPECT_EQ(toggles, 1);
        toggles = 0;
        // A drop button's own commands stand in for it: the snapshot's menu holds 32820,
        // the stream mode's 32913.
        auto offers = [&](portui::UINT command) {
            return std::find(offered.begin(), offered.end(), command) != offered.end();
        };
        EXPECT_TRUE(offers(1412));
        for (portui::UINT id : offRow) {
            if (id == 1091) {
                EXPECT_TRUE(offers(32820));
            }
            if (id == 1013) {
                EXPECT_TRUE(offers(32913));
            }
        }
    }

    // Full screen (the main window gives the area the whole screen) hides the bar;
    // leaving it brings every tool back.
    fullScreen = true;
    area->MoveWindow(QRect(0, 0, 1000, 700));
    uitest::RunPosted();
    for (portui::UINT id : shown) EXPECT_FALSE(page->ToolButton(id)->IsWindowVisible()) << id;
    fullScreen = false;
    area->MoveWindow(QRect(0, 0, 1024, 700));
    uitest::RunPosted();
    for (portui::UINT id : shown) EXPECT_TRUE(page->ToolButton(id)->IsWindowVisible() && inside(id)) << id;
}

TEST_F(VideoArea, TabIndexOutOfRangeSelectsTheFirstTab) {
    for (int stored : {4, -1, 99}) {
        COMMONINI_WriteIniInt(116, stored);
        CDlgPanePreview& a = MakeArea();
        EXPECT_EQ(a.CurrentPage(), 0) << stored;
        EXPECT_EQ(a.Tabs()->GetItemCount(), 4);
        area.reset();
    }
}

}  // namespace
