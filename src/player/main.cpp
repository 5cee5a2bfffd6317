// fleetdesk-player FILE: plays a local recording in its own window.
#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "outside/streamplay/streamplay.h"
#include "player_wnd.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnEndSignal(int) {
    // only a byte into the pipe: the window's loop ends the program as a close does
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &byte, 1);
}

// The end signals (the session's end, Ctrl+C, a kill) end the program through its normal
// path, so the copy of a recording it plays from is removed as on a close.
void QuitOnEndSignals() {
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    struct sigaction sa {};
    sa.sa_handler = &OnEndSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fleetdesk-player FILE\n");
        return 2;
    }
    portui::CWinApp app(argc, argv);
    QuitOnEndSignals();
    STREAMPLAY_Initialize();
    int rc = 0;
    {
        fdplayer::CPlayerWnd wnd;
        wnd.Create(nullptr, QRect(100, 100, 800, 600 + fdplayer::CPlayerWnd::kBarHeight), 0,
                   portui::WS_CAPTION | portui::WS_VISIBLE);
        wnd.SetWindowText(QFileInfo(QString::fromLocal8Bit(argv[1])).fileName());
        std::string reason;
        if (!wnd.Open(argv[1], &reason)) {
            std::fprintf(stderr, "fleetdesk-player: %s: %s\n", argv[1], reason.c_str());
            rc = 1;
        } else {
            rc = app.Run();
        }
        wnd.DestroyWindow();
    }
    STREAMPLAY_UnInitialize();
    return rc;
}
