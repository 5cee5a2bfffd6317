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
#include <link.h>

#include <algorithm>
#include <cstdio>

#include "app_fixture.h"
#include "media_server.h"
#include "mediasess/mediasess.h"
#include "mediasess/timings.h"
#include "port/paths.h"

namespace fde2e {

// Longest gap between two ticks of a 10 ms timer on the GUI thread.
class GuiWatchdog {
public:
    GuiWatchdog() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            if (last_ >= 0) worst_ = std::max(worst_, now - last_ - 10);
            last_ = now;
        });
    }
    void Start() {
        clock_.start();
        last_ = -1;
        worst_ = 0;
        timer_.start();
    }
    qint64 WorstMs() const { return worst_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 worst_ = 0;
};

class OperatorDay : public fdapptest::AppFixture {
protected:
    static void SetUpTestSuite() {
        // software drawing of the video (no OpenGL under Xvfb), the stream player kept
        ::setenv("FLEETDESK_VIDRENDER_NO_GL", "1", 0);
        ::setenv("QT_XCB_GL_INTEGRATION", "none", 0);
        dlopen((port::GetAppDir() + "plugin/MDVR/libstreamplay.so").c_str(), RTLD_NOW | RTLD_NODELETE);
        if (void* render = dlopen("libvidrender.so", RTLD_NOW | RTLD_NODELETE))
            if (auto init = reinterpret_cast<int32_t (*)()>(dlsym(render, "VIDRENDER_Initialize"))) init();
        auto& t = mediasess::GetTimings();
        t.addrReplyMs = 600;
        t.addrRetryMs = 300;
        t.connectMs = 1000;
        t.firstReplyMs = 2000;
    }
    void StartPlatform(fleetsim::Fleet fleet) {
        media = std::make_unique<fleetsim::MediaServer>(fleet);
        ASSERT_TRUE(media->Start());
        StartSim(std::move(fleet));
        sim->SetDatagramHook([this](const uint8_t* d, size_t n, const auto& reply) {
            return media->HandleDatagram(d, n, reply);
        });
    }
    void TearDown() override {
        // Every loaded module stays until the process ends, so that what the display
        // and player libraries keep stays reachable for the leak checker.
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void*) {
                if (info->dlpi_name && info->dlpi_name[0])
                    dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                return 0;
            },
            nullptr);
        if (main && main->m_hWnd) {
            main->SendMessage(portui::WM_CLOSE);
            uitest::RunPosted();
        }
        main.reset();
        if (media) media->Stop();
        fdapptest::AppFixture::TearDown();
    }
    // Logs `user` in and waits for the usable main window.
    void LogIn(const char* user, const char* password, int timeoutMs = 60000) {
        main = MakeMain(user, password);
        ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, timeoutMs)) << "login did not finish";
        uitest::RunPosted();
    }
    // What the screen shows of the main window, saved as screens/e2e_<name>.png.
    void Screen(const char* name) {
        const QString dir = QStringLiteral(FD_BUILD_DIR "/screens");
        QDir().mkpath(dir);
        uitest::RunPosted();
        const QRect r = main->GetWindowRect();
        QGuiApplication::primaryScreen()
            ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
            .save(dir + QStringLiteral("/e2e_%1.png").arg(QLatin1String(name)));
    }

    std::unique_ptr<fleetsim::MediaServer> media;
    std::unique_ptr<fdapp::CCorvanaDlg> main;
    GuiWatchdog watchdog;
};

}  // namespace fde2e
