// The map's place kept between sessions: a map freed writes the centre its view shows,
// and the next map opens there, however the window was resized while hidden.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QWidget>

#include <memory>

#include "outside/geomap/view/base_layer.h"
#include "outside/geomap/view/geomapview.h"
#include "outside/geomap/view/map_widget.h"
#include "port/paths.h"
#include "port/ui/testing/uitest.h"

namespace {

// Each cycle is a session: the map opens where the last one was left, the operator moves
// it, its page is hidden, the main window is resized meanwhile (the map follows its host),
// and the program ends. The next session opens exactly where the map was left: the centre
// does not walk from one session to the next.
TEST(MapPlace, TheSavedCentreStaysAcrossHiddenResizesAndSessions) {
    uitest::App();
    port::SetAppDirOverride(FD_BIN_DIR);
    ASSERT_EQ(MAP_Initialize(), 0);
    ASSERT_TRUE(uitest::RunUntil([] { return geomapview::BaseMapStore::Instance().IsLoaded(); }, 30000));
    ASSERT_EQ(MAP_SetMapLoadPos(1), 0);
    struct Place {
        const wchar_t* lon;
        const wchar_t* lat;
        double x, y;
    };
    const Place places[] = {{L"114.592", L"22.401", 114.592, 22.401},
                            {L"114.862", L"22.309", 114.862, 22.309},
                            {L"113.250", L"23.125", 113.250, 23.125},
                            {L"114.100", L"22.550", 114.100, 22.550}};
    const QSize sizes[] = {{800, 600}, {1280, 900}, {640, 480}, {1024, 768}};
    MAP_HANDLE map = 0;
    for (int session = 0; session < 4; ++session) {
        SCOPED_TRACE(session);
        auto host = std::make_unique<portui::CWnd>();
        const QSize open = sizes[session], later = sizes[(session + 1) % 4];
        ASSERT_TRUE(host->Create(nullptr, QRect(QPoint(0, 0), open), 0, portui::WS_VISIBLE));
        ASSERT_EQ(MAP_InitMap(0, host->GetSafeHwnd(), 3, L"0", L"0", 0, L"default", 1, L"0", &map), 0);
        geomapview::MapWidget* w = geomapview::MapWidgetOf(map);
        ASSERT_NE(w, nullptr);
        if (session > 0) {
            EXPECT_NEAR(w->view().CentreLon(), places[session - 1].x, 1e-4);
            EXPECT_NEAR(w->view().CentreLat(), places[session - 1].y, 1e-4);
            EXPECT_EQ(w->view().zoom, 10);
        }
        // the operator goes to this session's place (from the vehicle list, say) and zooms
        // in and out again there
        ASSERT_EQ(MAP_SetCenter(map, places[session].lon, places[session].lat, 10, 0), 0);
        uitest::RunPosted();
        for (int key : {int(Qt::Key_Plus), int(Qt::Key_Minus)}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &press);
        }
        ASSERT_EQ(w->view().zoom, 10);
        // the map's page hidden, the window resized, the map laid out again
        host->ShowWindow(portui::SW_HIDE);
        host->MoveWindow(0, 0, later.width(), later.height());
        ASSERT_EQ(MAP_MoveWnd(map), 0);
        ASSERT_EQ(w->size(), later);
        if (session % 2) {
            // shown again before the end: the view takes the new size around the same centre
            host->ShowWindow(portui::SW_SHOW);
            uitest::RunPosted();
            EXPECT_NEAR(w->view().CentreLon(), places[session].x, 1e-4);
        }
        ASSERT_EQ(MAP_FreeMap(map), 0);
        host->DestroyWindow();
        uitest::RunPosted();
    }
    // a last session opens where the last was left, and leaves the place as it is when
    // the map is not moved
    for (int again = 0; again < 2; ++again) {
        auto host = std::make_unique<portui::CWnd>();
        ASSERT_TRUE(host->Create(nullptr, QRect(0, 0, 800, 600), 0, portui::WS_VISIBLE));
        ASSERT_EQ(MAP_InitMap(0, host->GetSafeHwnd(), 3, L"0", L"0", 0, L"default", 1, L"0", &map), 0);
        EXPECT_NEAR(geomapview::MapWidgetOf(map)->view().CentreLon(), places[3].x, 1e-4);
        EXPECT_NEAR(geomapview::MapWidgetOf(map)->view().CentreLat(), places[3].y, 1e-4);
        EXPECT_EQ(geomapview::MapWidgetOf(map)->view().zoom, 10);
        host->ShowWindow(portui::SW_HIDE);
        host->MoveWindow(0, 0, 1280, 900);
        ASSERT_EQ(MAP_MoveWnd(map), 0);
        ASSERT_EQ(MAP_FreeMap(map), 0);
        host->DestroyWindow();
        uitest::RunPosted();
    }
    ASSERT_EQ(MAP_SetMapLoadPos(0), 0);
}

// The operator's keys on a map: zoom in twice and pan to the west.
void HandleMap(geomapview::MapWidget* w) {
    for (int key : {int(Qt::Key_Plus), int(Qt::Key_Plus), int(Qt::Key_Left), int(Qt::Key_Left)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
    }
    uitest::RunPosted();
}

// The program holds two maps of one type (the live map and the track replay's). The
// operator moves the live map; the replay map is left as it opened, moved by the program
// alone (a track found) or handled by the operator after the live map. The next session
// opens where the map the operator handled last was left, whichever map is freed last.
TEST(MapPlace, TheMapTheOperatorHandledLastIsTheOneKept) {
    uitest::App();
    port::SetAppDirOverride(FD_BIN_DIR);
    ASSERT_EQ(MAP_Initialize(), 0);
    ASSERT_TRUE(uitest::RunUntil([] { return geomapview::BaseMapStore::Instance().IsLoaded(); }, 30000));
    ASSERT_EQ(MAP_SetMapLoadPos(1), 0);
    enum class Replay { kAsOpened, kTrackFound, kHandledLater };
    struct Case {
        const char* name;
        Replay replay;
        bool liveFreedFirst;
        bool replayKept;
    };
    const Case cases[] = {
        {"replay map as opened, live map freed first", Replay::kAsOpened, true, false},
        {"replay map as opened, live map freed last", Replay::kAsOpened, false, false},
        {"replay map moved to a track, live map freed first", Replay::kTrackFound, true, false},
        {"replay map moved to a track, live map freed last", Replay::kTrackFound, false, false},
        {"replay map handled later, live map freed first", Replay::kHandledLater, true, true},
        {"replay map handled later, live map freed last", Replay::kHandledLater, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // a session that leaves the place at a known spot
        {
            auto host = std::make_unique<portui::CWnd>();
            ASSERT_TRUE(host->Create(nullptr, QRect(0, 0, 800, 600), 0, portui::WS_VISIBLE));
            MAP_HANDLE map = 0;
            ASSERT_EQ(MAP_InitMap(0, host->GetSafeHwnd(), 5, L"0", L"0", 0, L"default", 1, L"0", &map), 0);
            ASSERT_EQ(MAP_SetCenter(map, L"114.592", L"22.401", 3, 0), 0);
            uitest::RunPosted();
            HandleMap(geomapview::MapWidgetOf(map));
            ASSERT_EQ(MAP_FreeMap(map), 0);
            host->DestroyWindow();
            uitest::RunPosted();
        }
        auto liveHost = std::make_unique<portui::CWnd>();
        auto replayHost = std::make_unique<portui::CWnd>();
        ASSERT_TRUE(liveHost->Create(nullptr, QRect(0, 0, 800, 600), 0, portui::WS_VISIBLE));
        ASSERT_TRUE(replayHost->Create(nullptr, QRect(0, 0, 800, 600), 0, portui::WS_VISIBLE));
        MAP_HANDLE live = 0, replay = 0;
        ASSERT_EQ(MAP_InitMap(0, liveHost->GetSafeHwnd(), 1, L"0", L"0", 0, L"default", 1, L"0", &live), 0);
        ASSERT_EQ(MAP_InitMap(0, replayHost->GetSafeHwnd(), 1, L"0", L"0", 0, L"default", 1, L"0", &replay), 0);
        if (c.replay == Replay::kAsOpened) replayHost->ShowWindow(portui::SW_HIDE);  // its page never shown
        uitest::RunPosted();
        geomapview::MapWidget* lw = geomapview::MapWidgetOf(live);
        geomapview::MapWidget* rw = geomapview::MapWidgetOf(replay);
        ASSERT_NE(lw, nullptr);
        ASSERT_NE(rw, nullptr);
        ASSERT_EQ(lw->view().zoom, 5);
        HandleMap(lw);
        ASSERT_EQ(lw->view().zoom, 7);
        if (c.replay != Replay::kAsOpened) {
            ASSERT_EQ(MAP_SetCenter(replay, L"113.614", L"23.283", 16, 0), 0);
        }
        if (c.replay == Replay::kHandledLater) HandleMap(rw);
        geomapview::MapWidget* kept = c.replayKept ? rw : lw;
        const int zoom = kept->view().zoom;
        const double lon = kept->view().CentreLon(), lat = kept->view().CentreLat();
        for (MAP_HANDLE m : {c.liveFreedFirst ? live : replay, c.liveFreedFirst ? replay : live}) ASSERT_EQ(MAP_FreeMap(m), 0);
        liveHost->DestroyWindow();
        replayHost->DestroyWindow();
        uitest::RunPosted();
        // the next session opens there
        auto host = std::make_unique<portui::CWnd>();
        ASSERT_TRUE(host->Create(nullptr, QRect(0, 0, 800, 600), 0, portui::WS_VISIBLE));
        MAP_HANDLE next = 0;
        ASSERT_EQ(MAP_InitMap(0, host->GetSafeHwnd(), 1, L"0", L"0", 0, L"default", 1, L"0", &next), 0);
        EXPECT_NEAR(geomapview::MapWidgetOf(next)->view().CentreLon(), lon, 1e-4);
        EXPECT_NEAR(geomapview::MapWidgetOf(next)->view().CentreLat(), lat, 1e-4);
        EXPECT_EQ(geomapview::MapWidgetOf(next)->view().zoom, zoom);
        ASSERT_EQ(MAP_FreeMap(next), 0);
        host->DestroyWindow();
        uitest::RunPosted();
    }
    ASSERT_EQ(MAP_SetMapLoadPos(0), 0);
}

}  // namespace
