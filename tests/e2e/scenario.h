#pragma once
// The operator's day: the application's main window logged in to an in-process
// simulator with its media server, a watchdog that measures how long the GUI thread
// went without running its timers, and screenshots of what the screen shows.
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "fleetbase/ui/common_ui.h"
#include "client/video/video_platform.h"
#include "fleetsim_support.h"
#include "foundation/controls/path_manager.h"
#include "media_server.h"
#include "mediasess/mediasess.h"
#include "mediasess/timings.h"
#include "platlink/status_chan.h"
#include "outside/recview/recview.h"
#include "port/codepage.h"
#include "port/paths.h"
#include "faults.h"
#include "stall_sampler.h"

namespace fde2e {

// Longest gap between two ticks of a 10 ms timer on the GUI thread; the stack of the
// GUI thread is printed while it stalls for more than 100 ms.
class GuiWatchdog {
public:
    GuiWatchdog() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            sampler_.Beat();
            if (paused_) return;
            const qint64 now = clock_.elapsed();
            if (last_ >= 0) {
                const qint64 gap = std::max<qint64>(0, now - last_ - 10);
                worst_ = std::max(worst_, gap);
                gaps_.push_back(gap);
            }
            last_ = now;
        });
    }
    void Start() {
        clock_.start();
        last_ = -1;
        worst_ = 0;
        gaps_.clear();
        timer_.start();
        if (!sampling_) sampler_.Start();
        sampling_ = true;
    }
    // While paused (the test itself doing something slow, such as a screenshot) no gap
    // is counted and no stack sampled.
    void Pause(bool on) {
        paused_ = on;
        last_ = -1;
        sampler_.Pause(on);
    }
    qint64 WorstMs() const { return worst_; }
    // The gap that `share` (0..1) of all gaps stay at or below.
    qint64 PercentileMs(double share) const {
        if (gaps_.empty()) return 0;
        std::vector<qint64> g = gaps_;
        const size_t at = std::min(g.size() - 1, size_t(share * double(g.size() - 1) + 0.5));
        std::nth_element(g.begin(), g.begin() + long(at), g.end());
        return g[at];
    }
    // Prints and restarts: the worst gap of the phase that ended.
    qint64 EndPhase(const char* phase) {
        const qint64 worst = worst_;
        std::printf("worst GUI-thread gap while %s: %lld ms\n", phase, static_cast<long long>(worst));
        std::fflush(stdout);
        Start();
        return worst;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 worst_ = 0;
    std::vector<qint64> gaps_;
    bool paused_ = false;
    bool sampling_ = false;
    StallSampler sampler_{100};
};

// A freeze of the GUI thread this long fails a scenario. The 100 ms goal is measured by
// the benchmark; a test only catches a window that stops answering.
inline constexpr qint64 kFreezeMs = 5000;

inline int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

class OperatorDay : public fdapptest::AppFixture {
protected:
    static void SetUpTestSuite() {
        // software drawing of the video (no OpenGL under Xvfb), the stream player kept
        ::setenv("FLEETDESK_VIDRENDER_NO_GL", "1", 0);
        ::setenv("QT_XCB_GL_INTEGRATION", "none", 0);
        // the skin pictures of the program's own folder, so the screens show the program
        fdui::CPathManager::SetAppDirForTesting(FD_BIN_DIR "/");
        // the skin's colour table, as the program reads it at start-up
        COMMONUI_Initialize(port::Utf8ToWide(fdui::CPathManager::Get().GetSkinPath()));
        dlopen((port::GetAppDir() + "plugin/MDVR/libstreamplay.so").c_str(), RTLD_NOW | RTLD_NODELETE);
        if (void* render = dlopen("libvidrender.so", RTLD_NOW | RTLD_NODELETE))
            if (auto init = reinterpret_cast<int32_t (*)()>(dlsym(render, "VIDRENDER_Initialize"))) init();
        auto& t = mediasess::GetTimings();
        t.addrReplyMs = 600;
        t.addrRetryMs = 300;
        t.connectMs = 1000;
        t.firstReplyMs = 2000;
        // alarm sounds go to ALSA's null device
        ::setenv("FLEETDESK_AUDIO_DEVICE", "null", 1);
        // The program finds the platform client's commands in its shared library on
        // first use; this process links it in, so the table is filled here.
        VideoPlatformLink& link = VideoPlatform();
        link.sendPtz = &PLATLINK_MCSendPtz;
        link.setVideoColor = &PLATLINK_MCSetVideoColor;
        link.releaseMsg = &PLATLINK_MCReleaseMsg;
        link.releaseHandle = &PLATLINK_MCReleaseHandle;
    }
    void SetUp() override {
        fdapptest::AppFixture::SetUp();
        // A scenario logs in as the program does: each try of the login waits the
        // protocol's own time for its answer. The fixture's waits of a fraction of a
        // second are for the login dialog's tests of a server that never answers; here
        // they fail the login (rightly saying that no answer came) whenever the
        // simulator, in this busy process, answers three tries a second late.
        const platlink::Timings protocol;
        platlink::Timings& t = platlink::GetTimings();
        t.loginSendWaitMs = protocol.loginSendWaitMs;
        t.loginReplyWaitMs = protocol.loginReplyWaitMs;
        // the application object starts the management commands with the platform client
        PLATLINK_MCStartWork();
    }
    void StartPlatform(fleetsim::Fleet fleet) {
        media = std::make_unique<fleetsim::MediaServer>(fleet);
        ASSERT_TRUE(media->Start());
        StartSim(std::move(fleet));
        fleetsim::JoinMedia(*sim, *media);
    }
    // The vehicle-status poll every `ms` instead of every five minutes.
    static void StatusPollEvery(uint32_t ms) {
        auto& s = platlink::GetStatusTimings();
        s.pollPeriodMs = ms;
        s.pollWaitMs = 50;
    }
    fddevtree::CDlgPaneDev* DevPane() const {
        return main ? static_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev()) : nullptr;
    }
    // The fleet root's text in the tree: "<name>(<online>/<total>)".
    QString RootText() const {
        fddevtree::CDlgPaneDev* pane = DevPane();
        if (!pane) return {};
        const portui::HTREEITEM root = fddevtree::CDevCtrlMgr::GetLastRootItem(&pane->Tree());
        return root ? pane->Tree().GetItemText(root) : QString();
    }
    void TearDown() override {
        // Every loaded module stays until the process ends, so that what the display
        // and player libraries keep stays reachable for the leak checker.
        fdtest::KeepLoadedModules();
        if (main && main->m_hWnd) {
            main->SendMessage(portui::WM_CLOSE);
            uitest::RunPosted();
        }
        main.reset();
        if (recview) RECVIEW_UnInitialize();
        PLATLINK_MCStopWork();
        if (media) media->Stop();
        fdapptest::AppFixture::TearDown();
    }
    // Logs `user` in and waits for the usable main window.
    void LogIn(const char* user, const char* password, int timeoutMs = 60000) {
        main = MakeMain(user, password);
        ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        if (!uitest::RunUntil([&] { return main->started(); }, timeoutMs)) {
            // a login the program gave up on says why in a tip; none: it never ended
            std::string said;
            for (const QString& t : tips) said += " \"" + t.toStdString() + "\"";
            FAIL() << "login did not finish; tips shown:" << (said.empty() ? " none" : said);
        }
        // the device tree fills after the window starts
        ASSERT_TRUE(uitest::RunUntil(
            [&] {
                auto* pane = static_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
                return !pane || pane->IsFilled();
            },
            timeoutMs))
            << "the device tree did not fill";
        // the application object's part of a login: the local recordings of this user
        RECVIEW_Initialize(MEDIASESS_GetDecHandle(0), L"\\velmor\\e2e\\", 0, 0, 0);
        recview = true;
        uitest::RunPosted();
    }
    // What the screen shows of the main window, saved as screens/e2e_<name>.png.
    // The grab and the picture's encoding are the test's own work: the watchdog does not
    // count them.
    void Screen(const char* name) {
        const QString dir = QStringLiteral(FD_BUILD_DIR "/screens");
        QDir().mkpath(dir);
        uitest::RunPosted();
        watchdog.Pause(true);
        const QRect r = main->GetWindowRect();
        QGuiApplication::primaryScreen()
            ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
            .save(dir + QStringLiteral("/e2e_%1.png").arg(QLatin1String(name)));
        watchdog.Pause(false);
    }

    std::unique_ptr<fleetsim::MediaServer> media;
    std::unique_ptr<fdapp::CCorvanaDlg> main;
    GuiWatchdog watchdog;
    bool recview = false;
};

}  // namespace fde2e
