// Video windows under a real X server: another thread draws into the native window.
#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <cstdlib>
#include <thread>

#include "port/ui/testing/uitest.h"
#include "sample_dialog.h"

// Xlib last: its macros (Bool, Status, None...) clash with Qt's names
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using namespace portui;
using namespace uitest;

namespace {

unsigned long PixelAt(Display* dpy, Window w, int x, int y) {
    XImage* img = XGetImage(dpy, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return ~0ul;
    unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
}

struct OnX : ::testing::Test {
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (DISPLAY)";
        App();
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the xcb platform";
    }
};

}  // namespace

TEST_F(OnX, VideoWindowIsNativeAloneAndDrawnFromAnotherThread) {
    CWnd frame;
    // below the screenshot test's area (it may run at the same time on the same display),
    // inside xvfb-run's default 1280 x 1024 screen also at a scale factor of 2
    ASSERT_TRUE(frame.Create(nullptr, QRect(0, 350, 320, 160), 0, WS_POPUP | WS_VISIBLE));
    CWnd view;
    ASSERT_TRUE(view.Create(&frame, QRect(0, 20, 320, 140), 0x62));
    CVideoWnd video;
    std::vector<QSize> sizes;
    Window xid = 0;
    int xWidth = 0;
    video.SetResizeCallback([&](int cx, int cy) {
        sizes.emplace_back(cx, cy);
        // what the drawing side sees of the window right now
        if (!xid) return;
        Display* dpy = XOpenDisplay(nullptr);
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, xid, &a)) xWidth = a.width;
        XCloseDisplay(dpy);
    });
    ASSERT_TRUE(video.Create(&view, QRect(10, 10, 160, 120), 0x63));
    xid = static_cast<Window>(video.GetNativeWindowId());
    ASSERT_NE(xid, 0u);
    // only the video window is native, not its ancestors
    EXPECT_TRUE(video.widget()->testAttribute(Qt::WA_NativeWindow));
    EXPECT_FALSE(view.widget()->testAttribute(Qt::WA_NativeWindow));
    RunUntil([&] { return video.widget()->isVisible(); });
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    RunUntil([] { return false; }, 300);

    const qreal ratio = video.widget()->devicePixelRatioF();
    const int devW = qRound(160 * ratio), devH = qRound(120 * ratio);
    // drawn from a thread of its own, on a connection of its own; a paint of the
    // window's own that comes late on a busy machine covers it, so it draws again then
    unsigned long pixel = 0;
    for (int attempt = 0; attempt < 20 && pixel != 0x00FF00ul; ++attempt) {
        if (attempt) RunUntil([] { return false; }, 100);
        std::thread drawer([xid, devW, devH] {
            Display* dpy = XOpenDisplay(nullptr);
            ASSERT_NE(dpy, nullptr);
            GC gc = XCreateGC(dpy, xid, 0, nullptr);
            XSetForeground(dpy, gc, 0x00FF00);
            XFillRectangle(dpy, xid, gc, 0, 0, static_cast<unsigned>(devW), static_cast<unsigned>(devH));
            XSync(dpy, False);
            XFreeGC(dpy, gc);
            XCloseDisplay(dpy);
        });
        drawer.join();
        Display* dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        pixel = PixelAt(dpy, xid, devW / 2, devH / 2);
        XCloseDisplay(dpy);
    }
    EXPECT_EQ(pixel, 0x00FF00ul);

    // a resize reaches the drawing side after the window system has the new size, in
    // the window system's pixels
    sizes.clear();
    video.MoveWindow(0, 0, 300, 120);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), QSize(qRound(300 * ratio), qRound(120 * ratio)));
    EXPECT_EQ(xWidth, qRound(300 * ratio));
    frame.DestroyWindow();
}

TEST_F(OnX, SampleDialogScreenshot) {
    sample::RegisterSampleTemplate();
    sample::CDlgSample dlg;
    ASSERT_TRUE(dlg.Create(sample::IDD_SAMPLE));
    dlg.SetWindowText(QString::fromUtf8("Sample dialog 示例"));
    dlg.MoveWindow(20, 20, 450, 325);
    dlg.SetDlgItemText(sample::IDC_NAME, "operator");
    dlg.ShowWindow(SW_SHOW);
    // the frame colour of the skin at the top edge, the body colour inside (the picture
    // is in device pixels); a busy machine may take a while to show it
    QImage shot;
    auto painted = [&shot] {
        const qreal r = shot.devicePixelRatio();
        return !shot.isNull() && shot.pixelColor(qRound(200 * r), qRound(1 * r)) == QColor(0xB4, 0xB4, 0xB4) &&
               shot.pixelColor(qRound(440 * r), qRound(300 * r)) == QColor(0xF0, 0xF4, 0xF8);
    };
    RunUntil([&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(0, 20, 20, 450, 325).toImage();
        return painted();
    }, 10000);
    ASSERT_FALSE(shot.isNull());
    if (const char* out = std::getenv("PORTUI_SCREENSHOT")) shot.save(QString::fromLocal8Bit(out));
    const qreal r = shot.devicePixelRatio();
    EXPECT_EQ(shot.pixelColor(qRound(200 * r), qRound(1 * r)), QColor(0xB4, 0xB4, 0xB4));
    EXPECT_EQ(shot.pixelColor(qRound(440 * r), qRound(300 * r)), QColor(0xF0, 0xF4, 0xF8));
    dlg.DestroyWindow();
}

TEST_F(OnX, VideoWindowEndsWhileItsXWindowExists) {
    // a pane hosting a video window is deleted by Qt: the video window's WM_DESTROY comes
    // while the decoder could still draw into its X window without errors
    class Video : public CVideoWnd {
    public:
        void OnDestroy() override {
            Display* dpy = XOpenDisplay(nullptr);
            XWindowAttributes a;
            alive = dpy && xid && XGetWindowAttributes(dpy, xid, &a) != 0;
            if (dpy) XCloseDisplay(dpy);
        }
        Window xid = 0;
        bool alive = false;
    };
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    auto* host = new QWidget;
    host->setGeometry(0, 350, 200, 150);
    CWnd pane;
    ASSERT_TRUE(pane.Attach(host));
    Video video;
    ASSERT_TRUE(video.Create(&pane, QRect(0, 0, 100, 80), 0x63));
    video.xid = static_cast<Window>(video.GetNativeWindowId());
    host->show();
    RunUntil([&] { return video.widget()->isVisible(); });
    delete host;
    EXPECT_TRUE(video.alive);
    EXPECT_EQ(video.m_hWnd, 0u);
}

// A popup over a video window goes: the window system kept nothing the drawing side
// drew there, and the video window is told so that its owner has it drawn again.
TEST_F(OnX, AVideoWindowIsToldWhenWhatCoveredItGoes) {
    class Video : public CVideoWnd {
    public:
        void OnExpose() override { ++exposes; }
        int exposes = 0;
    };
    CWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, QRect(400, 350, 240, 160), 0, WS_POPUP | WS_VISIBLE));
    Video video;
    ASSERT_TRUE(video.Create(&frame, QRect(0, 0, 240, 160), 0x63));
    video.ShowWindow(SW_SHOW);
    ASSERT_TRUE(RunUntil([&] { return video.exposes > 0; }, 5000)) << "told when it first shows";
    // a popup over its middle, on the screen for the X server, then gone
    CWnd cover;
    ASSERT_TRUE(cover.Create(nullptr, QRect(460, 390, 100, 60), 0, WS_POPUP | WS_VISIBLE));
    const Window coverId = static_cast<Window>(cover.widget()->winId());
    ASSERT_TRUE(RunUntil([&] {
        Display* dpy = XOpenDisplay(nullptr);
        XWindowAttributes a{};
        const bool viewable = dpy && XGetWindowAttributes(dpy, coverId, &a) && a.map_state == IsViewable;
        if (dpy) XCloseDisplay(dpy);
        return viewable;
    }, 5000));
    const int before = video.exposes;
    cover.DestroyWindow();
    EXPECT_TRUE(RunUntil([&] { return video.exposes > before; }, 5000));
    frame.DestroyWindow();
}

TEST_F(OnX, GlobalHotKeyGrabRefusedWhenAnotherProgramHoldsIt) {
    // another client holds Ctrl+Alt+F9 on the root window
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    KeyCode f9 = XKeysymToKeycode(other, XK_F9);
    XGrabKey(other, f9, ControlMask | Mod1Mask, DefaultRootWindow(other), True, GrabModeAsync, GrabModeAsync);
    XSync(other, False);
    CWnd main;
    ASSERT_TRUE(main.Create(nullptr, QRect(0, 0, 50, 50), 0, WS_POPUP));
    EXPECT_FALSE(RegisterHotKey(main.m_hWnd, 1, MOD_CONTROL | MOD_ALT, VK_F1 + 8));
    EXPECT_TRUE(RegisterHotKey(main.m_hWnd, 2, MOD_CONTROL | MOD_ALT, VK_F1 + 9));
    EXPECT_TRUE(UnregisterHotKey(main.m_hWnd, 2));
    XUngrabKey(other, f9, ControlMask | Mod1Mask, DefaultRootWindow(other));
    XCloseDisplay(other);
    main.DestroyWindow();
}
