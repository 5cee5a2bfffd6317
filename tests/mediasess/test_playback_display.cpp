// Remote playback drawn into a real window (OpenGL display path, under Xvfb): a paused
// playback whose window was painted over shows its last picture again when asked, and
// says so; with nothing playing it draws nothing and says that. The window is
// redirected off screen (Composite), so tests side by side on one X server never read
// each other's pixels.
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>

#include "file_fixture.h"

// Last: Xlib's macros would change the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

// The OpenGL driver keeps a few allocations for the life of the process; they are not
// ours. The driver modules are kept loaded (below) so these names can match.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libGLX_mesa.so\nleak:_dri.so\nleak:libLLVM\nleak:libglapi.so\nleak:libgallium\n";
}

using namespace filetest;

namespace {

void PinLoadedModules() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

std::vector<uint8_t> FileOf(const fleetsim::Recording& r) {
    mediasess::GPSFile f;
    f.name = r.name;
    f.devIdno = r.device;
    f.year = uint32_t(r.year), f.month = uint32_t(r.month), f.day = uint32_t(r.day);
    f.begin = r.begin;
    f.end = r.end;
    f.size = uint32_t(r.bytes.size());
    f.location = 1;
    std::vector<uint8_t> out(mediasess::kGPSFileSize);
    mediasess::EncodeGPSFile(f, out.data());
    return out;
}

constexpr int kW = 320, kH = 240;
constexpr unsigned long kCover = 0xFF00FF;  // what a popup left behind: magenta

class PlaybackDisplay : public Platform {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        dpy_ = XOpenDisplay(nullptr);
        if (!dpy_) GTEST_SKIP() << "X display cannot be opened";
        // Xvfb's OpenGL runs in software, which alone would choose the X image path.
        setenv("FLEETDESK_VIDRENDER_FORCE_GL", "1", 1);
        Platform::SetUp();
        win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, kW, kH, 0, 0, 0);
        XSelectInput(dpy_, win_, StructureNotifyMask);
        XCompositeRedirectWindow(dpy_, win_, CompositeRedirectManual);
        XMapWindow(dpy_, win_);
        XEvent e;
        do XNextEvent(dpy_, &e);
        while (e.type != MapNotify);
        XSync(dpy_, False);
    }
    void TearDown() override {
        if (!dpy_) return;
        Platform::TearDown();
        PinLoadedModules();
        if (win_) XDestroyWindow(dpy_, win_);
        XCloseDisplay(dpy_);
    }
    unsigned long Centre() {
        XSync(dpy_, False);
        XImage* img = XGetImage(dpy_, win_, kW / 2, kH / 2, 1, 1, AllPlanes, ZPixmap);
        if (!img) return ~0ul;
        const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
        XDestroyImage(img);
        return p;
    }
    // Paints the window over as a popup's going leaves it: nothing of the picture.
    void Cover() {
        XSetWindowBackground(dpy_, win_, kCover);
        XClearWindow(dpy_, win_);
        XSync(dpy_, False);
    }
    int PlayTime(MEDIASESS_HANDLE h) {
        int ms = -1;
        MEDIASESS_PBGetPlayTime(h, &ms);
        return ms;
    }

    ::Display* dpy_ = nullptr;
    Window win_ = 0;
};

TEST_F(PlaybackDisplay, APausedPlaybackDrawsItsLastPictureAgainWhenAsked) {
    fleetsim::Media2Switches sw;
    sw.playPaceMs = 40;  // as recorded
    media->sessions().SetSwitches(sw);
    const auto rec = Catalogue("D100").at(0);
    MEDIASESS_HANDLE h = 0;
    ASSERT_EQ(MEDIASESS_PBOpenPlayBack(&h), 0);
    Keep(h, MEDIASESS_PBClosePlayback);
    EXPECT_EQ(MEDIASESS_PBFlashWnd(h), 1) << "nothing playing: nothing drawn";
    EXPECT_EQ(MEDIASESS_PBFlashWnd(0), 1);

    const auto file = FileOf(*rec);
    ASSERT_EQ(MEDIASESS_PBStartPlayback(h, file.data(), 0, 0, 0, 0, STREAMPLAY_Window(win_), 0), 0);
    ASSERT_TRUE(WaitFor([&] { return PlayTime(h) > 400; }));
    ASSERT_EQ(MEDIASESS_PBPause(h, 1), 0);
    // paused: the play time and the picture hold still
    int held = -1;
    unsigned long shown = 0;
    ASSERT_TRUE(WaitFor([&] {
        const int t = PlayTime(h);
        const unsigned long p = Centre();
        const bool still = t == held && p == shown;
        held = t, shown = p;
        return still;
    }));
    PinLoadedModules();

    Cover();
    ASSERT_EQ(Centre(), kCover);
    ASSERT_NE(shown, kCover);
    ASSERT_EQ(MEDIASESS_PBFlashWnd(h), 0);
    EXPECT_EQ(Centre(), shown) << "the last picture is in the window again";
    EXPECT_EQ(PlayTime(h), held) << "still paused";

    EXPECT_EQ(MEDIASESS_PBStopPlayback(h), 0);
    EXPECT_EQ(MEDIASESS_PBFlashWnd(h), 1) << "stopped: nothing drawn";
}

}  // namespace
