// fleetdesk-player FILE: plays a local recording in its own window.
#include <QtCore/QFileInfo>

#include <cstdio>
#include <string>

#include "outside/streamplay/streamplay.h"
#include "player_wnd.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fleetdesk-player FILE\n");
        return 2;
    }
    portui::CWinApp app(argc, argv);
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
