// The map's place kept between sessions: a map freed writes the centre its view shows,
// and the next map opens there, however the window was resized while hidden.
#include <gtest/gtest.h>

#include <QtWidgets/QWidget>

#include <memory>

#include "outside/geomap/view/base_layer.h"
#include "outside/geomap/view/geomapview.h"
#include "outside/geomap/view/map_widget.h"
#include "port/paths.h"
#include "port/ui/testing/uitest.h"

namespace {

// Each cycle is a session: the map opens where the last one was left, its page is
// hidden, the main window is resized meanwhile (the map follows its host), and the
// program ends. The centre must not walk from one session to the next.
TEST(MapPlace, TheSavedCentreStaysAcrossHiddenResizesAndSessions) {
    uitest::App();
    port::SetAppDirOverride(FD_BIN_DIR);
    ASSERT_EQ(MAP_Initialize(), 0);
    ASSERT_TRUE(uitest::RunUntil([] { return geomapview::BaseMapStore::Instance().IsLoaded(); }, 30000));
    ASSERT_EQ(MAP_SetMapLoadPos(1), 0);
    const double lon = 114.592, lat = 22.401;
    const QSize sizes[] = {{800, 600}, {1280, 900}, {640, 480}, {1024, 768}};
    MAP_HANDLE map = 0;
    for (int session = 0; session < 4; ++session) {
        SCOPED_TRACE(session);
        auto host = std::make_unique<portui::CWnd>();
        const QSize open = sizes[session], later = sizes[(session + 1) % 4];
        ASSERT_TRUE(host->Create(nullptr, QRect(QPoint(0, 0), open), 0, portui::WS_VISIBLE));
        ASSERT_EQ(MAP_InitMap(0, host->GetSafeHwnd(), 10, L"114.592", L"22.401", 0, L"default", 1, L"0", &map), 0);
        geomapview::MapWidget* w = geomapview::MapWidgetOf(map);
        ASSERT_NE(w, nullptr);
        EXPECT_NEAR(w->view().CentreLon(), lon, 1e-4);
        EXPECT_NEAR(w->view().CentreLat(), lat, 1e-4);
        // the map's page hidden, the window resized, the map laid out again
        host->ShowWindow(portui::SW_HIDE);
        host->MoveWindow(0, 0, later.width(), later.height());
        ASSERT_EQ(MAP_MoveWnd(map), 0);
        ASSERT_EQ(w->size(), later);
        if (session % 2) {
            // shown again before the end: the view takes the new size around the same centre
            host->ShowWindow(portui::SW_SHOW);
            uitest::RunPosted();
            EXPECT_NEAR(w->view().CentreLon(), lon, 1e-4);
        }
        ASSERT_EQ(MAP_FreeMap(map), 0);
        host->DestroyWindow();
        uitest::RunPosted();
    }
    // a last session opens where the first was left
    auto host = std::make_unique<portui::CWnd>();
    ASSERT_TRUE(host->Create(nullptr, QRect(0, 0, 800, 600), 0, portui::WS_VISIBLE));
    ASSERT_EQ(MAP_InitMap(0, host->GetSafeHwnd(), 3, L"0", L"0", 0, L"default", 1, L"0", &map), 0);
    EXPECT_NEAR(geomapview::MapWidgetOf(map)->view().CentreLon(), lon, 1e-4);
    EXPECT_NEAR(geomapview::MapWidgetOf(map)->view().CentreLat(), lat, 1e-4);
    EXPECT_EQ(geomapview::MapWidgetOf(map)->view().zoom, 10);
    ASSERT_EQ(MAP_SetMapLoadPos(0), 0);
    ASSERT_EQ(MAP_FreeMap(map), 0);
    host->DestroyWindow();
    uitest::RunPosted();
}

}  // namespace
