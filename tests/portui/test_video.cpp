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
    // away from the screenshot test, which may run at the same time on the same display
    ASSERT_TRUE(frame.Create(nullptr, QRect(1200, 600, 320, 240), 0, WS_POPUP | WS_VISIBLE));
    CWnd view;
    ASSERT_TRUE(view.Create(&frame, QRect(0, 20, 320, 220), 0x62));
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

    std::thread drawer([xid] {
        Display* dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        GC gc = XCreateGC(dpy, xid, 0, nullptr);
        XSetForeground(dpy, gc, 0x00FF00);
        XFillRectangle(dpy, xid, gc, 0, 0, 160, 120);
        XSync(dpy, False);
        XFreeGC(dpy, gc);
        XCloseDisplay(dpy);
    });
    drawer.join();
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    EXPECT_EQ(PixelAt(dpy, xid, 80, 60), 0x00FF00ul);
    XCloseDisplay(dpy);

    // a resize reaches the drawing side after the window system has the new size
    sizes.clear();
    video.MoveWindow(0, 0, 300, 200);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), QSize(300, 200));
    EXPECT_EQ(xWidth, 300);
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
    RunUntil([] { return false; }, 500);
    QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, 20, 20, 450, 325).toImage();
    ASSERT_FALSE(shot.isNull());
    if (const char* out = std::getenv("PORTUI_SCREENSHOT")) shot.save(QString::fromLocal8Bit(out));
    // the frame colour of the skin at the top edge, the body colour inside
    EXPECT_EQ(shot.pixelColor(200, 1), QColor(0xB4, 0xB4, 0xB4));
    EXPECT_EQ(shot.pixelColor(440, 300), QColor(0xF0, 0xF4, 0xF8));
    dlg.DestroyWindow();
}
