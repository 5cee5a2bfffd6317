// The map widget through its MAP_ functions, hosted in a portui window: drawing
// tools and their callback texts, vehicle menus, hit tests at the edge of a
// fence, popups that show markup as text, stale keys, clustering, decimation,
// and a screenshot of a generated fleet.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "outside/geomap/region_files.h"
#include "outside/geomap/view/base_layer.h"
#include "outside/geomap/view/geomapview.h"
#include "outside/geomap/view/map_widget.h"
#include "outside/geomap/view/screen_index.h"
#include "port/paths.h"
#include "port/ui/testing/uitest.h"

namespace {

using geomapview::MapWidget;

// One call of the marker callback. The texts are copied into strings of their own, so a test can
// read them after the callback has returned.
struct Report {
    int code;
    std::wstring t1, t2, t3;
};
// One choice from a vehicle's menu, as the click-menu callback delivers it: the vehicle's key, the
// menu group, and the item within that group.
struct Pick {
    uint32_t key;
    int group, item;
};

// Sends the event straight to the widget's handlers, so whatever they do, callbacks included, is
// done when this returns. `button` is the one that changed and `buttons` are those held after the
// event, so a move passes NoButton and a release leaves out the button just let go. No modifier is
// ever set; a Shift-drag has to build its own events.
void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
void Click(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    Mouse(w, QEvent::MouseButtonPress, p, b, b);
    Mouse(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton);
}
// Presses, moves in five equal steps and releases on the spot of the last move. From (200,150) to
// (420,380) a step is (44,46), so the first move arrives at (244,196) and the fifth at the end
// point.
void DragTo(QWidget* w, QPoint from, QPoint to) {
    Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 5; ++i) Mouse(w, QEvent::MouseMove, from + (to - from) * i / 5, Qt::NoButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Gives each test a new 800 x 600 host window with one map on it, and records what the map calls
// back in reports_ and picks_. The map data is loaded once for the whole suite, so the tests share
// that and process-wide settings such as the one MAP_SetMapLoadPos changes; a test that changes
// such a setting must put it back.
class MapWidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        uitest::App();
        // The directory must be set before MAP_Initialize. Loading goes on after that call
        // returns, hence the wait: a map opened earlier could be tested without its base data.
        port::SetAppDirOverride(FD_BIN_DIR);
        ASSERT_EQ(MAP_Initialize(), 0);
        ASSERT_TRUE(uitest::RunUntil([] { return geomapview::BaseMapStore::Instance().IsLoaded(); }, 30000));
    }

    void SetUp() override {
        host_ = std::make_unique<portui::CWnd>();
        ASSERT_TRUE(host_->Create(nullptr, QRect(0, 0, 800, 600), 0, portui::WS_VISIBLE));
        // Many tests count on these values: zoom 10 around 116.40, 39.90, and the type list
        // "0,1,3,", from which button 8 builds its menu.
        ASSERT_EQ(MAP_InitMap(0, host_->GetSafeHwnd(), 10, L"116.40", L"39.90", 0, L"default", 1, L"0,1,3,", &map_), 0);
        ASSERT_EQ(MAP_IsLoadComplete(map_), 0);
        // The lambdas capture nothing, as they are passed as plain function pointers; the fixture
        // comes back through the user pointer. It stays valid because TearDown frees the map while
        // the fixture still exists.
        MAP_SetMapMarkerCB(map_, this, [](int code, const wchar_t* a, const wchar_t* b, const wchar_t* c, void* u) {
            static_cast<MapWidgetTest*>(u)->reports_.push_back({code, a, b, c});
        });
        MAP_SetClickMenuCB(map_, this, [](uint32_t key, int group, int item, void* u) {
            static_cast<MapWidgetTest*>(u)->picks_.push_back({key, group, item});
        });
        w_ = geomapview::MapWidgetOf(map_);
        ASSERT_NE(w_, nullptr);
        EXPECT_EQ(w_->size(), QSize(800, 600));
    }
    // The map goes before the window that hosts it, and the posted events are run last so that
    // deferred work does not spill into the next test. A test that frees map_ itself must store a
    // new handle there, as this frees whatever map_ then holds.
    void TearDown() override {
        MAP_FreeMap(map_);
        host_->DestroyWindow();
        uitest::RunPosted();
    }
    // Lays the objects out as a paint would (hit tests answer for what was drawn).
    void Paint() { w_->Snapshot(); }
    // Takes a position in the map's own datum to a pixel of the view as it is now. The result goes
    // stale when the view moves, zooms or is resized, so compute it again after MAP_SetCenter or
    // MAP_SelectVehicle.
    QPointF ScreenOf(double lon, double lat) const {
        const geomapview::WorldPt p = w_->ToWorld(lon, lat);
        return {w_->view().ScreenX(p.x), w_->view().ScreenY(p.y)};
    }

    std::unique_ptr<portui::CWnd> host_;
    MAP_HANDLE map_ = 0;
    // Looked up from map_ once in SetUp. It does not follow map_, so after MAP_FreeMap it must be
    // looked up again before it is used.
    MapWidget* w_ = nullptr;
    // Grows over the whole test; a test that checks for exactly one report clears it first.
    std::vector<Report> reports_;
    std::vector<Pick> picks_;
};

// Splits a comma list as the map reports it. Empty parts are kept and a part that is no number
// becomes 0, so the size is the number of commas plus one: "116.1,116.2" gives two values, and a
// trailing comma would add a third, 0.
std::vector<double> Numbers(const std::wstring& list) {
    std::vector<double> out;
    for (const QString& s : QString::fromStdWString(list).split(',')) out.push_back(s.toDouble());
    return out;
}

TEST_F(MapWidgetTest, DragWithTheRectangleToolGivesCode2WithTheCornerLists) {
    MAP_ShowToolbar(map_, 2, 1);
    EXPECT_TRUE(w_->IsButtonShown(2));
    w_->PressButton(2);
    DragTo(w_, QPoint(200, 150), QPoint(420, 380));
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].code, 2);
    // The first text holds the longitudes and the second the latitudes, paired by position. The
    // drag's start (200,150) is the first corner and its end (420,380) the second, so the values
    // are checked against the view at those very pixels.
    const auto lons = Numbers(reports_[0].t1), lats = Numbers(reports_[0].t2);
    ASSERT_EQ(lons.size(), 2u);
    ASSERT_EQ(lats.size(), 2u);
    const geomapview::ViewState& v = w_->view();
    EXPECT_NEAR(lons[0], v.LonAt(200), 1e-5);
    EXPECT_NEAR(lons[1], v.LonAt(420), 1e-5);
    EXPECT_NEAR(lats[0], v.LatAt(150), 1e-5);
    EXPECT_NEAR(lats[1], v.LatAt(380), 1e-5);
    EXPECT_TRUE(reports_[0].t3.empty());
    // One shape per use: the pan tool is back, a drag now pans and reports nothing.
    EXPECT_EQ(w_->activeTool(), 11);
    // Taken before the drag, to compare with afterwards. The centre is in pixels of the current
    // zoom: dragging 50 pixels to the right pulls the map along, so the centre moves 50 to the
    // west.
    const double cx = v.cx;
    DragTo(w_, QPoint(300, 300), QPoint(350, 300));
    EXPECT_EQ(reports_.size(), 1u);
    EXPECT_NEAR(w_->view().cx, cx - 50, 1);
    // Wheel and Shift-drag zoom.
    QWheelEvent wheel(QPointF(400, 300), w_->mapToGlobal(QPointF(400, 300)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w_, &wheel);
    EXPECT_EQ(w_->view().zoom, 11);
    const QPoint a(300, 200), b(500, 350);
    // Built by hand because DragTo sends no modifier. Shift has to be on the press, the move and
    // the release alike, or the sequence would not be a Shift-drag from start to end.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(a), w_->mapToGlobal(QPointF(a)), Qt::LeftButton, Qt::LeftButton,
                      Qt::ShiftModifier);
    QCoreApplication::sendEvent(w_, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(b), w_->mapToGlobal(QPointF(b)), Qt::NoButton, Qt::LeftButton,
                     Qt::ShiftModifier);
    QCoreApplication::sendEvent(w_, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(b), w_->mapToGlobal(QPointF(b)), Qt::LeftButton,
                        Qt::NoButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(w_, &release);
    // 800 / 200 and 600 / 150 are both 4, and each zoom level doubles the scale, so the box fills
    // the view two levels further in: 11 + 2 = 13.
    EXPECT_EQ(w_->view().zoom, 13);  // a 200 x 150 box in 800 x 600: four times larger
    EXPECT_TRUE(reports_.size() == 1u);
}

TEST_F(MapWidgetTest, EachDrawingToolReportsItsCode) {
    // How one tool is used and what it must report. `points` is the length expected of both the
    // longitude and the latitude list, and `t3` the third text.
    struct Case {
        int button;
        std::vector<QPoint> clicks;  // empty: a drag from a to b
        QPoint a, b;
        int code;
        size_t points;
        std::wstring t3;
    };
    const Case cases[] = {
        {1, {QPoint(300, 300)}, {}, {}, 1, 1, L""},
        {4, {}, QPoint(100, 100), QPoint(300, 250), 4, 2, L"FF0000"},
        {3, {QPoint(100, 100), QPoint(300, 120), QPoint(250, 300)}, {}, {}, 3, 3, L""},
        {9, {QPoint(100, 100), QPoint(300, 120)}, {}, {}, 9, 2, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        reports_.clear();
        // Each tool is chosen anew, since a finished shape gives the pan tool back. The press
        // works here without MAP_ShowToolbar having shown the button.
        w_->PressButton(c.button);
        if (c.clicks.empty()) {
            DragTo(w_, c.a, c.b);
        } else {
            for (const QPoint& p : c.clicks) Click(w_, p);
            // The point tool (code 1) reports on its single click. The tools for several points go
            // on collecting until a double click ends the shape.
            if (c.code != 1) {
                // The double click falls on the point clicked last and must not add another: three
                // clicks for tool 3 give lists of three, not four.
                QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(c.clicks.back()), w_->mapToGlobal(QPointF(c.clicks.back())),
                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(w_, &dbl);
            }
        }
        ASSERT_EQ(reports_.size(), 1u);
        EXPECT_EQ(reports_[0].code, c.code);
        EXPECT_EQ(Numbers(reports_[0].t1).size(), c.points);
        EXPECT_EQ(Numbers(reports_[0].t2).size(), c.points);
        EXPECT_EQ(reports_[0].t3, c.t3);
    }
    // Circle: centre and the radius in metres.
    reports_.clear();
    w_->PressButton(10);
    DragTo(w_, QPoint(400, 300), QPoint(500, 300));
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].code, 10);
    // The drag starts at the view's middle, latitude 39.9, and runs 100 pixels to the east, so the
    // radius is 100 times the ground size of a pixel at that latitude and zoom. One percent is
    // allowed for rounding.
    const double metres = 100 * geomapview::MetresPerPixel(39.9, 10);
    EXPECT_NEAR(std::stod(reports_[0].t3), metres, metres * 0.01);
    // Tool codes: 5 and 6 carry nothing, 7 the view's centre and zoom.
    reports_.clear();
    // These buttons report as soon as they are pressed, with no drawing on the map. Code 7 still
    // gives the opening centre and zoom, which also shows that drawing the shapes above did not
    // move the view.
    for (int b : {5, 6, 7}) w_->PressButton(b);
    ASSERT_EQ(reports_.size(), 3u);
    EXPECT_EQ(reports_[0].code, 5);
    EXPECT_EQ(reports_[1].code, 6);
    EXPECT_EQ(reports_[2].code, 7);
    EXPECT_NEAR(std::stod(reports_[2].t1), 116.40, 1e-4);
    EXPECT_NEAR(std::stod(reports_[2].t2), 39.90, 1e-4);
    EXPECT_EQ(reports_[2].t3, L"10");
    // Button 8 offers the WGS-84 types of the list (no tile source in other datums).
    uitest::ChooseNextMenu(1 + 1);
    w_->PressButton(8);
    ASSERT_EQ(reports_.size(), 4u);
    EXPECT_EQ(reports_[3].code, 8);
    EXPECT_EQ(reports_[3].t1, L"1");
    const auto shown = uitest::ShownMenus();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), (std::vector<portui::UINT>{1, 2}));  // type 3 (BD-09) left out
}

// Menu ids pack the choice as 1 + group * 256 + item, and the callback must give back the same
// group and item.
TEST_F(MapWidgetTest, RightClickOnAVehicleGivesKeyGroupAndItem) {
    const uint32_t key = 4242;
    ASSERT_EQ(MAP_InsertVehicle(map_, key), 0);
    EXPECT_EQ(MAP_InsertVehicle(map_, key), 1);  // a key once
    ASSERT_EQ(MAP_UpdateVehicle(map_, key, L"116.41", L"39.91", 90, 0, L"50 km/h", L"10:00", L"moving"), 0);
    ASSERT_EQ(MAP_SetVehiMenu(map_, key, 0, L"Video", 1), 0);
    ASSERT_EQ(MAP_SetVehiPopMenuName(map_, key, 0, 0, L"CH1"), 0);
    // Item 1 is left unnamed on purpose: the pick below must give the index set here, 2, and not
    // the entry's place in the menu, which would be 1.
    ASSERT_EQ(MAP_SetVehiPopMenuName(map_, key, 0, 2, L"CH3"), 0);
    ASSERT_EQ(MAP_SetVehiMenu(map_, key, 3, L"Snapshot", 0), 0);
    // Without this the new vehicle has not been laid out, and the right click would find nothing
    // under it.
    Paint();
    const QPoint at = ScreenOf(116.41, 39.91).toPoint();
    // 1 + 0 * 256 + 2 = 3 stands for group 0, item 2.
    uitest::ChooseNextMenu(1 + 0 * 256 + 2);
    Click(w_, at, Qt::RightButton);
    ASSERT_EQ(picks_.size(), 1u);
    EXPECT_EQ(picks_[0].key, key);
    EXPECT_EQ(picks_[0].group, 0);
    EXPECT_EQ(picks_[0].item, 2);
    // 1 + 3 * 256 = 769 stands for group 3. That entry has no submenu, so its item is 0. The click
    // is 3 pixels off the vehicle's position both ways and must still hit it.
    uitest::ChooseNextMenu(1 + 3 * 256);
    Click(w_, at + QPoint(3, 3), Qt::RightButton);
    ASSERT_EQ(picks_.size(), 2u);
    EXPECT_EQ(picks_[1].group, 3);
    EXPECT_EQ(picks_[1].item, 0);
    // Nothing under the mouse: no menu, no pick.
    const size_t menus = uitest::ShownMenus().size();
    Click(w_, at + QPoint(200, 100), Qt::RightButton);
    EXPECT_EQ(uitest::ShownMenus().size(), menus);
    EXPECT_EQ(picks_.size(), 2u);
}

TEST_F(MapWidgetTest, HitTestsAtTheEdgeOfACircleFence) {
    int32_t id = 0;
    ASSERT_EQ(MAP_InsertMarker(map_, &id), 0);
    ASSERT_EQ(MAP_UpdateMarker(map_, id, 10, L"Depot", L"116.40", L"39.90", 0, L"FF0000", L"", L"2000"), 0);
    Paint();
    const QPointF c = ScreenOf(116.40, 39.90);
    // The fence's radius of 2000 metres in pixels at this latitude and zoom.
    const double r = 2000 / geomapview::MetresPerPixel(39.90, w_->view().zoom);
    // Points 2 pixels inside the edge must hit and points 6 or 8 outside must miss; the band
    // between is left untested because a hit may reach a little past the drawn edge. Dividing both
    // offsets by the root of 2 puts a diagonal point at the full distance from the centre.
    // Rounding to whole pixels shifts a point by less than one pixel, which these margins absorb.
    const struct {
        double dx, dy;
        bool hit;
    } cases[] = {{0, 0, true}, {r - 2, 0, true}, {0, -(r - 2), true}, {(r - 2) / std::sqrt(2.0), (r - 2) / std::sqrt(2.0), true},
                 {r + 6, 0, false}, {0, r + 6, false}, {(r + 8) / std::sqrt(2.0), -(r + 8) / std::sqrt(2.0), false}};
    for (const auto& k : cases) {
        const auto hit = w_->HitTest((c + QPointF(k.dx, k.dy)).toPoint());
        EXPECT_EQ(hit.kind == MapWidget::Hit::Shape, k.hit) << k.dx << "," << k.dy << " r=" << r;
        if (k.hit) {
            EXPECT_EQ(hit.id, id);
        }
    }
    // A rectangle from two corners and a line.
    int32_t rect = 0, line = 0;
    MAP_InsertMarker(map_, &rect);
    MAP_InsertMarker(map_, &line);
    ASSERT_EQ(MAP_UpdateMarker(map_, rect, 2, L"Yard", L"116.30,116.32", L"39.95,39.93", 0, L"00FF00", L"", L""), 0);
    ASSERT_EQ(MAP_UpdateMarker(map_, line, 9, L"Road", L"116.45,116.50", L"39.85,39.85", 0, L"0000FF", L"", L""), 0);
    Paint();
    EXPECT_EQ(w_->HitTest(ScreenOf(116.31, 39.94).toPoint()).id, rect);
    EXPECT_EQ(w_->HitTest(ScreenOf(116.29, 39.94).toPoint()).kind, MapWidget::Hit::None);
    EXPECT_EQ(w_->HitTest((ScreenOf(116.47, 39.85) + QPointF(0, 3)).toPoint()).id, line);
    EXPECT_EQ(w_->HitTest((ScreenOf(116.47, 39.85) + QPointF(0, 12)).toPoint()).kind, MapWidget::Hit::None);
}

// A vehicle moved by position keeps its texts: they are asked for only when its
// popup opens, and again while it is open and the vehicle changes; a popup closed
// or another vehicle's asks for nothing.
TEST_F(MapWidgetTest, PopupTextsAreAskedForOnlyWhenAPopupShowsThem) {
    // What the text request works with. It is handed a key but no map, so the handle is kept here,
    // and `speed` is changed between steps so that a popup's text shows which request it came
    // from.
    struct Asked {
        std::vector<uint32_t> keys;
        MAP_HANDLE map = 0;
        int speed = 50;
    } asked;
    asked.map = map_;
    ASSERT_EQ(MAP_SetVehiTextRequestCB(map_, &asked, [](uint32_t key, void* u) {
                  auto* a = static_cast<Asked*>(u);
                  a->keys.push_back(key);
                  const std::wstring speed = std::to_wstring(a->speed) + L" km/h";
                  // (setting the texts within the request makes no second request)
                  MAP_SetVehiTexts(a->map, key, speed.c_str(), L"10:00", L"ACC on");
              }),
              0);
    for (uint32_t key : {7u, 8u}) {
        ASSERT_EQ(MAP_InsertVehicle(map_, key), 0);
        ASSERT_EQ(MAP_SetVehicleName(map_, key, key == 7 ? L"Bus 7" : L"Bus 8"), 0);
        ASSERT_EQ(MAP_MoveVehicle(map_, key, key == 7 ? 116.30 : 116.50, 39.90, 90, 1), 0);
    }
    EXPECT_TRUE(asked.keys.empty()) << "nothing shows the texts yet";
    // Moving by position leaves the texts unset, so there is nothing for a popup to show until the
    // request supplies it.
    EXPECT_TRUE(w_->vehicles().Find(7)->Text(1).isEmpty());

    // the operator clicks vehicle 7: its texts are made for the popup
    Paint();
    Click(w_, ScreenOf(116.30, 39.90).toPoint());
    ASSERT_TRUE(w_->popupShown());
    // The request runs within the click itself: no event loop turns between the click and this
    // check.
    EXPECT_EQ(asked.keys, std::vector<uint32_t>{7});
    EXPECT_TRUE(w_->popupText().contains("Bus 7"));
    EXPECT_TRUE(w_->popupText().contains("50 km/h"));

    // its state changes in place and then it moves: the open popup follows each time
    asked.speed = 60;
    ASSERT_EQ(MAP_RefreshVehiTexts(map_, 7), 0);
    EXPECT_TRUE(w_->popupText().contains("60 km/h")) << w_->popupText().toStdString();
    asked.speed = 70;
    ASSERT_EQ(MAP_MoveVehicle(map_, 7, 116.301, 39.90, 90, 0), 0);
    EXPECT_TRUE(w_->popupText().contains("70 km/h"));
    EXPECT_EQ(asked.keys.size(), 3u);

    // another vehicle's changes ask for nothing; bad positions are refused
    ASSERT_EQ(MAP_MoveVehicle(map_, 8, 116.51, 39.90, 0, 1), 0);
    ASSERT_EQ(MAP_RefreshVehiTexts(map_, 8), 0);
    // Latitude 91 and NaN are no positions, and key 99 was never inserted. Each call answers 1,
    // and none may reach the text request, which the unchanged count of 3 confirms.
    EXPECT_EQ(MAP_MoveVehicle(map_, 8, 116.49, 91.0, 0, 1), 1);
    EXPECT_EQ(MAP_MoveVehicle(map_, 8, std::nan(""), 39.9, 0, 1), 1);
    EXPECT_EQ(MAP_MoveVehicle(map_, 99, 116.4, 39.9, 0, 1), 1);
    EXPECT_EQ(MAP_RefreshVehiTexts(map_, 99), 1);
    EXPECT_EQ(asked.keys.size(), 3u);
    EXPECT_TRUE(w_->popupText().contains("Bus 7"));

    // selecting vehicle 8 asks for its texts; once its popup is closed nothing is asked
    ASSERT_EQ(MAP_SelectVehicle(map_, 8), 0);
    EXPECT_EQ(asked.keys.back(), 8u);
    EXPECT_TRUE(w_->popupText().contains("Bus 8"));
    // Selecting moved the view, so the objects must be laid out again before a click can be
    // judged. Vehicle 8 is now in the middle of the view, well away from the left edge clicked
    // next.
    Paint();
    Click(w_, QPoint(5, 300));  // nothing there: the popup closes
    ASSERT_FALSE(w_->popupShown());
    const size_t before = asked.keys.size();
    ASSERT_EQ(MAP_MoveVehicle(map_, 8, 116.52, 39.90, 0, 1), 0);
    ASSERT_EQ(MAP_RefreshVehiTexts(map_, 8), 0);
    EXPECT_EQ(asked.keys.size(), before);
    // texts set by the caller outside a request show in an open popup as they are
    ASSERT_EQ(MAP_SelectVehicle(map_, 7), 0);
    ASSERT_EQ(MAP_SetVehiTexts(map_, 7, L"1 km/h", L"", L""), 0);
    EXPECT_TRUE(w_->popupText().contains("1 km/h"));
}

TEST_F(MapWidgetTest, APopupShowsMarkupInAVehicleNameAsText) {
    ASSERT_EQ(MAP_InsertVehicle(map_, 7), 0);
    ASSERT_EQ(MAP_SetVehicleName(map_, 7, L"<b>Bus</b> <img src=\"http://example.com/x.png\">"), 0);
    // speed and time are plain texts; the state is running-state markup, of which
    // only its own few tags are kept
    ASSERT_EQ(MAP_UpdateVehicle(map_, 7, L"116.40", L"39.90", 0, 3, L"<script>steal()</script>60 km/h",
                                L"<b>10:00</b>",
                                L"<span class=\"b\">Time</span>: 10:00 <img src=\"https://example.com/t.png\"/>"
                                L"<a href=\"http://x\">state</a> & more"),
              0);
    ASSERT_EQ(MAP_SelectVehicle(map_, 7), 0);
    ASSERT_TRUE(w_->popupShown());
    // popupText is what the operator reads and popupHtml the markup behind it. Checking both tells
    // a tag shown as text (in the first) from a tag that takes effect (in the second).
    const QString text = w_->popupText();
    const QString html = w_->popupHtml();
    EXPECT_TRUE(text.contains("<b>Bus</b> <img src=\"http://example.com/x.png\">")) << text.toStdString();
    EXPECT_FALSE(html.contains("<b>Bus"));
    EXPECT_FALSE(html.contains("<script")) << html.toStdString();
    EXPECT_TRUE(text.contains("<script>steal()</script>60 km/h"));
    EXPECT_TRUE(text.contains("<b>10:00</b>"));
    EXPECT_TRUE(html.contains("<span class=\"b\">Time</span>"));
    EXPECT_FALSE(html.contains("<img"));  // remote pictures never load
    EXPECT_FALSE(html.contains("<a "));
    EXPECT_TRUE(text.contains("Time: 10:00"));
    // A tag that is not kept is turned into text rather than removed, so the link's closing tag
    // can be read in the popup.
    EXPECT_TRUE(text.contains("state</a> & more"));
    // The open popup follows the vehicle's updates.
    ASSERT_EQ(MAP_UpdateVehicle(map_, 7, L"116.401", L"39.90", 0, 0, L"42 km/h", L"10:01", L"stopped"), 0);
    EXPECT_TRUE(w_->popupText().contains("42 km/h"));
    EXPECT_FALSE(w_->popupText().contains("60 km/h"));
    // An open popup belongs to its vehicle and must close when the vehicle is deleted.
    ASSERT_EQ(MAP_DeleteVehicle(map_, 7), 0);
    EXPECT_FALSE(w_->popupShown());
    // Marker popups: the caller's markup, restricted the same way.
    int32_t id = 0;
    MAP_InsertMarker(map_, &id);
    // The space in `class =` is deliberate: the kept tag is written out anew in its normal form,
    // which the check for `class="b"` below relies on. The picture here is a local file and is
    // kept, unlike the web pictures in the vehicle's state above.
    ASSERT_EQ(MAP_UpdateMarker(map_, id, 1, L"P<1>", L"116.41", L"39.91", 0, L"FF0000",
                               L"<span class =\"b\">Kind:</span>fuel<br/><img src=\"file:///nonexistent.jpg\"/>", L""),
              0);
    ASSERT_EQ(MAP_SelectMarker(map_, id), 0);
    EXPECT_TRUE(w_->popupText().startsWith("P<1>"));
    EXPECT_TRUE(w_->popupHtml().contains("<span class=\"b\">Kind:</span>"));
    EXPECT_TRUE(w_->popupHtml().contains("<img src=\"file:///nonexistent.jpg\"/>"));
}

// The MAP_ functions answer 1, and change nothing that a later call could trip over, for a handle
// or key that is gone or was never inserted and for values that make no shape. Each kind of object
// is tried: marker, vehicle, track, track marker and the map itself.
TEST_F(MapWidgetTest, StaleAndBadHandlesAnswerOne) {
    int32_t id = 0;
    ASSERT_EQ(MAP_InsertMarker(map_, &id), 0);
    ASSERT_EQ(MAP_DeleteMarker(map_, id), 0);
    EXPECT_EQ(MAP_UpdateMarker(map_, id, 1, L"x", L"1", L"1", 0, L"FF0000", L"", L""), 1);
    EXPECT_EQ(MAP_SelectMarker(map_, id), 1);
    int32_t again = 0;
    ASSERT_EQ(MAP_InsertMarker(map_, &again), 0);
    EXPECT_NE(again, id);  // the slot comes back under a new generation
    // Among the refused: a kind that cannot be drawn (7), a longitude that is no number, two
    // longitudes for one latitude, latitude 91, and a circle with a radius of -5.
    const struct {
        int kind;
        const wchar_t *lons, *lats, *label;
    } bad[] = {{7, L"1", L"1", L""},          {1, L"abc", L"1", L""},   {1, L"1,2", L"1", L""},
               {2, L"1", L"91", L""},         {10, L"1", L"1", L""},    {10, L"1", L"1", L"-5"}};
    for (const auto& b : bad) EXPECT_EQ(MAP_UpdateMarker(map_, again, b.kind, L"x", b.lons, b.lats, 0, L"", L"", b.label), 1) << b.kind;
    EXPECT_EQ(MAP_UpdateVehicle(map_, 99, L"1", L"1", 0, 0, L"", L"", L""), 1);  // never inserted
    MAP_InsertVehicle(map_, 99);
    EXPECT_EQ(MAP_UpdateVehicle(map_, 99, L"1", L"95", 0, 0, L"", L"", L""), 1);
    EXPECT_EQ(MAP_DeleteVehicle(map_, 99), 0);
    // The second deletion finds no such key, so a caller can tell it from the first.
    EXPECT_EQ(MAP_DeleteVehicle(map_, 99), 1);

    // The track functions take the track's handle alone, without the map's, so a deleted track has
    // to be recognised from that handle.
    MAP_TRACK track = 0;
    ASSERT_EQ(MAP_TKInsertTrack(map_, &track), 0);
    ASSERT_EQ(MAP_TKPushPoint(track, L"116.40", L"39.90"), 0);
    ASSERT_EQ(MAP_TKPushPoint(track, L"116.41", L"39.91"), 0);
    EXPECT_TRUE(w_->tracks().at(track)->points.empty());  // queued until drawn
    ASSERT_EQ(MAP_TKDrawPoint(track), 0);
    EXPECT_EQ(w_->tracks().at(track)->points.size(), 2u);
    EXPECT_EQ(MAP_TKUpdateMarker(track, 1000, L"v", L"116.4", L"39.9", 0, 0, L"", L"", 0, L"", L""), 1);  // not inserted
    ASSERT_EQ(MAP_TKInsertMarker(track, 1000, 0), 0);
    EXPECT_EQ(MAP_TKUpdateMarker(track, 1000, L"v", L"116.4", L"39.9", 0, 0, L"", L"", 0, L"", L""), 0);
    ASSERT_EQ(MAP_TKDeleteTrack(track), 0);
    EXPECT_EQ(MAP_TKPushPoint(track, L"1", L"1"), 1);
    EXPECT_EQ(MAP_TKSetTrackColor(track, L"FF0000"), 1);

    // Kept because MAP_InitMap writes the new handle into map_. The new map must not get the old
    // value, or a caller still holding the old handle would reach the wrong map.
    const MAP_HANDLE old = map_;
    ASSERT_EQ(MAP_FreeMap(map_), 0);
    EXPECT_EQ(MAP_InsertVehicle(old, 1), 1);
    EXPECT_EQ(MAP_IsLoadComplete(old), 1);
    ASSERT_EQ(MAP_InitMap(0, host_.get(), 5, L"0", L"0", 0, L"default", 1, L"0", &map_), 0);
    EXPECT_NE(map_, old);
}

// The place is saved when a map is freed and used when the next is opened, so the setting is
// switched on before both. The arguments of the second MAP_InitMap are then overruled by the saved
// centre and zoom.
TEST_F(MapWidgetTest, AMapOpensWhereTheLastOneWasLeftWhenAsked) {
    ASSERT_EQ(MAP_SetMapLoadPos(1), 0);
    ASSERT_EQ(MAP_SetCenter(map_, L"10.5", L"50.25", 7, 0), 0);
    ASSERT_EQ(MAP_FreeMap(map_), 0);
    ASSERT_EQ(MAP_InitMap(0, host_.get(), 10, L"116.40", L"39.90", 0, L"default", 1, L"0", &map_), 0);
    w_ = geomapview::MapWidgetOf(map_);
    EXPECT_NEAR(w_->view().CentreLon(), 10.5, 1e-4);
    EXPECT_NEAR(w_->view().CentreLat(), 50.25, 1e-4);
    EXPECT_EQ(w_->view().zoom, 7);
    // Switched off again for the tests that follow, which need their maps to open where they ask.
    // The map opened next also shows that a saved place is ignored while the setting is off.
    ASSERT_EQ(MAP_SetMapLoadPos(0), 0);
    ASSERT_EQ(MAP_FreeMap(map_), 0);
    ASSERT_EQ(MAP_InitMap(0, host_.get(), 10, L"116.40", L"39.90", 0, L"default", 1, L"0", &map_), 0);
    EXPECT_NEAR(geomapview::MapWidgetOf(map_)->view().CentreLon(), 116.40, 1e-4);
}

// The base map is WGS-84: a map of type 3 takes BD-09 positions and draws them on
// the same spot, and what is drawn on it comes back in BD-09.
TEST_F(MapWidgetTest, PositionsInTheMapsDatumLineUpWithTheBaseMap) {
    // One place in the two datums. The longitudes differ by about 0.0125 degrees, over a kilometre
    // on the ground here, so a missing conversion could not pass the one-metre checks below.
    const double wgs[2] = {113.6192856, 34.7478004}, bd[2] = {113.6317519, 34.7528605};
    MAP_HANDLE bdMap = 0;
    ASSERT_EQ(MAP_InitMap(3, host_.get(), 15, L"113.63", L"34.75", 0, L"default", 1, L"0,1,3", &bdMap), 0);
    MapWidget* b = geomapview::MapWidgetOf(bdMap);
    ASSERT_EQ(MAP_InsertVehicle(bdMap, 1), 0);
    // to_wstring writes six decimals, which moves a position by less than 0.1 metre and so does
    // not disturb the one-metre limit.
    ASSERT_EQ(MAP_UpdateVehicle(bdMap, 1, std::to_wstring(bd[0]).c_str(), std::to_wstring(bd[1]).c_str(), 0, 0, L"", L"", L""), 0);
    ASSERT_EQ(MAP_InsertVehicle(map_, 1), 0);
    ASSERT_EQ(MAP_UpdateVehicle(map_, 1, std::to_wstring(wgs[0]).c_str(), std::to_wstring(wgs[1]).c_str(), 0, 0, L"", L"", L""), 0);
    const geomapview::WorldPt pb = b->vehicles().Find(1)->pos, pw = w_->vehicles().Find(1)->pos;
    // The length of the equator over the width of the world in fixed units, so it holds at the
    // equator; the ground distance shrinks with the cosine of the latitude. The x check leaves the
    // cosine out and is therefore the stricter one.
    const double metresPerUnit = 40075016.0 / geomapview::kFixed;
    EXPECT_LT(std::fabs(double(pb.x) - double(pw.x)) * metresPerUnit, 1.0);
    EXPECT_LT(std::fabs(double(pb.y) - double(pw.y)) * metresPerUnit * std::cos(wgs[1] * geomapview::kPi / 180), 1.0);
    const auto back = b->MapLonLatOf(pb);
    EXPECT_NEAR(back.first, bd[0], 1e-5);
    EXPECT_NEAR(back.second, bd[1], 1e-5);
    // TearDown frees map_ alone, so this second map on the same host must be freed here, before
    // the host is destroyed.
    MAP_FreeMap(bdMap);
}

// A jump to a place (a located vehicle, a fitted track) shows that place's land or
// sea at once, before the worker has drawn the new view's base map; the drawn view
// then agrees.
TEST_F(MapWidgetTest, AViewJumpedToIsFilledAsItsPlaceBeforeItsBaseIsDrawn) {
    // Starts from a finished view of open sea far from the places below, so that the first jump
    // cannot take its land colour from what was drawn before.
    ASSERT_EQ(MAP_SetCenter(map_, L"-150", L"0", 12, 0), 0);  // the open Pacific
    ASSERT_TRUE(uitest::RunUntil([&] { return w_->IsBaseReady(); }, 30000));
    const geomapview::BasePalette palette;
    const struct {
        const wchar_t *name, *lon, *lat;
        int zoom;
        bool land;
    } jumps[] = {
        {L"Beijing", L"116.3975", L"39.9087", 12, true},   {L"off Hong Kong", L"114.5", L"21.6", 12, false},
        {L"Guangzhou", L"113.3245", L"23.1386", 16, true}, {L"Madrid", L"-3.7038", L"40.4168", 9, true},
        {L"Bay of Biscay", L"-5.0", L"45.0", 16, false},   {L"Beijing", L"116.3975", L"39.9087", 4, true},
    };
    for (const auto& j : jumps) {
        SCOPED_TRACE(QString::fromWCharArray(j.name).toStdString() + " at zoom " + std::to_string(j.zoom));
        ASSERT_EQ(MAP_SetCenter(map_, j.lon, j.lat, j.zoom, 0), 0);
        const QColor want = j.land ? palette.land : palette.sea;
        // MAP_SetCenter puts the place in the middle of the view, so this pixel must have the
        // colour of the place itself.
        const QPoint mid(w_->width() / 2, w_->height() / 2);
        // No event loop runs between the jump and the first snapshot, so the new base map cannot
        // have been taken over yet. Anything that turns the loop here would defeat the check.
        EXPECT_FALSE(w_->IsBaseReady());
        EXPECT_EQ(w_->Snapshot().pixelColor(mid), want) << "before the base map is drawn";
        ASSERT_TRUE(uitest::RunUntil([&] { return w_->IsBaseReady(); }, 30000));
        EXPECT_EQ(w_->Snapshot().pixelColor(mid), want) << "drawn";
    }
}

// A hundred vehicles within a thousandth of a degree fall on practically one spot at zoom 8, so
// those that are not grouped stand apart because of their state and not their position.
TEST(VehicleLayout, ClustersKeepSelectedAndAlarmedVehiclesApart) {
    std::vector<geomapview::MapVehicle> vehicles(100);
    for (uint32_t i = 0; i < vehicles.size(); ++i) {
        vehicles[i].key = i + 1;
        vehicles[i].pos = geomapview::ToWorld(116.4 + i * 1e-5, 39.9);
        vehicles[i].flags = geomapview::MapVehicle::kPlaced;
    }
    vehicles[10].flags |= geomapview::MapVehicle::kSelected;
    vehicles[20].image = 3;   // alarm
    vehicles[30].image = 11;  // input alarm
    vehicles[40].flags = 0;   // never placed
    geomapview::ViewState v;
    v.zoom = 8;
    v.width = 400;
    v.height = 300;
    v.CentreOn(116.4, 39.9);
    std::vector<geomapview::VehicleItem> items;
    geomapview::LayoutVehicles(vehicles, v, 40, true, items);
    size_t singles = 0, clustered = 0;
    for (const auto& it : items) {
        if (it.count == 1) {
            ++singles;
            // `vehicle` is an index into the vector, not a key; the keys are one higher (index 10
            // has key 11).
            EXPECT_TRUE(it.vehicle == 10 || it.vehicle == 20 || it.vehicle == 30) << it.vehicle;
        } else {
            clustered += it.count;
        }
    }
    EXPECT_EQ(singles, 3u);
    // 100 vehicles less the one never placed and the three kept apart leaves 96.
    EXPECT_EQ(clustered, 96u);
    // With clustering off each placed vehicle is an item: 100 - 1 = 99. The same vector is passed
    // again, so the exact size also shows that the layout replaces its contents instead of adding
    // to them.
    geomapview::LayoutVehicles(vehicles, v, 40, false, items);
    EXPECT_EQ(items.size(), 99u);
}

TEST(Decimation, KeepsOnePointPerPixelAndDropsWhatLiesOutside) {
    geomapview::ViewState v;
    v.zoom = 12;
    v.width = 800;
    v.height = 600;
    v.CentreOn(116.4, 39.9);
    // The zig-zag has 2000 teeth of 50 points. i / 50 is the tooth, its parity the side, and i %
    // 50 the way along it: i = 75 is in tooth 1, halfway, so its latitude is 39.9 + 0.005.
    std::vector<geomapview::WorldPt> pts;
    // 100,000 points zig-zagging across the view, then a long stretch far east.
    for (int i = 0; i < 100000; ++i)
        pts.push_back(geomapview::ToWorld(116.33 + 0.14 * i / 100000.0, 39.9 + ((i / 50) % 2 ? 0.01 : -0.01) * (i % 50) / 50.0));
    for (int i = 0; i < 1000; ++i) pts.push_back(geomapview::ToWorld(120 + i * 0.001, 39.9));
    std::vector<QPolygonF> runs;
    geomapview::DecimatePolyline(pts, v, QRectF(0, 0, 800, 600), runs);
    size_t total = 0;
    for (const auto& r : runs) {
        total += static_cast<size_t>(r.size());
        // Neighbouring points must differ in their rounded pixel. The last point of a run is left
        // out, so a run may end on the same pixel as the point before it.
        for (int i = 1; i + 1 < r.size(); ++i)
            EXPECT_TRUE(std::lround(r[i].x()) != std::lround(r[i - 1].x()) || std::lround(r[i].y()) != std::lround(r[i - 1].y()));
    }
    // The lower bound catches a line thinned until its shape is lost, the upper one a line hardly
    // thinned at all.
    EXPECT_GT(total, 500u);
    EXPECT_LT(total, 12000u);  // about two points per tooth of the zig-zag
    // Of the far stretch only the point that leaves the view is drawn.
    size_t beyond = 0;
    for (const auto& r : runs)
        for (const QPointF& q : r) beyond += q.x() > 900;
    // That one point is needed: without it the line would stop at the last point inside instead of
    // running out over the view's edge.
    EXPECT_EQ(beyond, 1u);
}

// A generated fleet around two cities with a track, fences and a region.
TEST_F(MapWidgetTest, ScreenshotOfAGeneratedFleet) {
    host_->MoveWindow(0, 0, 1280, 800);
    // The map does not take the host's new size until this call, so it has to come after
    // MoveWindow.
    MAP_MoveWnd(map_);
    ASSERT_EQ(w_->size(), QSize(1280, 800));
    MAP_SetCenter(map_, L"118.5", L"35.0", 6, 0);
    // A fixed seed makes the fleet the same from run to run. The order of the draws is part of
    // that: an extra draw anywhere changes the vehicles after it.
    std::mt19937 rng(37);
    std::normal_distribution<double> spread(0, 0.6);
    const struct {
        double lon, lat;
        int count;
    } cities[] = {{116.40, 39.90, 1500}, {121.47, 31.23, 1200}, {113.65, 34.76, 300}};
    uint32_t key = 1;
    for (const auto& c : cities) {
        for (int i = 0; i < c.count; ++i, ++key) {
            MAP_InsertVehicle(map_, key);
            const std::wstring lon = std::to_wstring(c.lon + spread(rng)), lat = std::to_wstring(c.lat + spread(rng) * 0.7);
            MAP_SetVehicleName(map_, key, (L"V" + std::to_wstring(key)).c_str());
            // The test for 17 comes first, so key 85, divisible by both 17 and 5, gets image 3 and
            // not 1.
            MAP_UpdateVehicle(map_, key, lon.c_str(), lat.c_str(), static_cast<int>(rng() % 360),
                              key % 17 == 0 ? 3 : key % 5 == 0 ? 1 : 0, L"", L"", L"");
        }
    }
    // A few on their own, one with alarm.
    const wchar_t* lone[][2] = {{L"110.0", L"37.5"}, {L"112.5", L"28.2"}, {L"117.6", L"34.2"}};
    for (auto& l : lone) {
        MAP_InsertVehicle(map_, key);
        MAP_SetVehicleName(map_, key, (L"Truck " + std::to_wstring(key)).c_str());
        // The key goes up here, after the name above has used it. When the loop ends `key` is one
        // past the last vehicle: the cities take 1 to 3000, these 3001 to 3003, and key - 1 below
        // selects the last of them.
        MAP_UpdateVehicle(map_, key++, l[0], l[1], 45, 0, L"60 km/h", L"10:00", L"moving");
    }
    MAP_TRACK track = 0;
    MAP_TKInsertTrack(map_, &track);
    MAP_TKSetTrackColor(track, L"FF0000");
    // 401 points, t going from 0 to 1, between the first two cities. The sine bends the line by up
    // to 0.4 degrees of longitude and is 0 at t = 0, so the track begins exactly at the start
    // marker.
    for (int i = 0; i <= 400; ++i) {
        const double t = i / 400.0;
        const std::wstring lon = std::to_wstring(116.4 + (121.47 - 116.4) * t + 0.4 * std::sin(t * 9));
        const std::wstring lat = std::to_wstring(39.9 + (31.23 - 39.9) * t);
        MAP_TKPushPoint(track, lon.c_str(), lat.c_str());
    }
    MAP_TKDrawPoint(track);
    MAP_TKInsertMarker(track, 0, 5);
    MAP_TKUpdateMarker(track, 0, L"start", L"116.4", L"39.9", 0, 5, L"", L"", 1, L"", L"");
    MAP_TKInsertMarker(track, 1000, 0);
    MAP_TKUpdateMarker(track, 1000, L"Bus 12", L"118.9", L"35.4", 160, 0, L"", L"", 0, L"", L"");
    int32_t fence = 0, area = 0, region = 0;
    MAP_InsertMarker(map_, &fence);
    MAP_UpdateMarker(map_, fence, 10, L"Depot", L"113.65", L"34.76", 0, L"FF8000", L"", L"60000");
    MAP_InsertMarker(map_, &area);
    MAP_UpdateMarker(map_, area, 2, L"Yard", L"122.0,123.5", L"37.5,36.6", 0, L"00A000", L"", L"");
    // The outline of a region from the administrative files.
    const auto records = geomap::ParseRegionList([] {
        // Read as binary so that the parser gets the file's bytes unchanged. A file that cannot be
        // opened gives an empty string.
        std::ifstream in(std::string(FD_BIN_DIR) + "AdministrativeRegion/english", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    const auto outlines = geomap::ParseRegionCoords([] {
        std::ifstream in(std::string(FD_BIN_DIR) + "AdministrativeRegion/LatitudeAndLongitude", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    ASSERT_TRUE(records && outlines);
    for (const auto& r : *records) {
        if (r.name != u"Shandong") continue;
        const auto& o = outlines->at(r.id);
        MAP_InsertMarker(map_, &region);
        EXPECT_EQ(MAP_UpdateMarker(map_, region, 3, L"Shandong", QString::fromStdString(o.lons).toStdWString().c_str(),
                                   QString::fromStdString(o.lats).toStdWString().c_str(), 0, L"FF0000", L"Shandong", L""),
                  0);
    }
    // `region` stays 0 if the list has no such name, so a missing record fails here instead of
    // giving a picture without the outline.
    EXPECT_NE(region, 0);
    MAP_ShowToolbar(map_, 1, 1);
    MAP_ShowToolbar(map_, 2, 1);
    MAP_ShowToolbar(map_, 10, 1);
    MAP_SelectVehicle(map_, key - 1);
    EXPECT_EQ(w_->view().zoom, 16) << "locating comes down to the street";
    MAP_SetCenter(map_, L"118.5", L"35.0", 6, 0);  // the country view again, the vehicle still selected
    // The last MAP_SetCenter changed the view, so its base map is still to be drawn. A snapshot
    // taken sooner would not hold the finished land and sea counted below.
    ASSERT_TRUE(uitest::RunUntil([&] { return w_->IsBaseReady(); }, 30000));
    const QImage shot = w_->Snapshot();
    // Saving an image does not create the directory, so it is made first.
    QDir().mkpath(FD_SCREENS_DIR);
    ASSERT_TRUE(shot.save(QString(FD_SCREENS_DIR) + "map_generated_fleet.png"));
    // Land, sea, vehicles and the red track all show.
    const geomapview::BasePalette palette;
    // Looking at every fourth pixel both ways gives 320 x 200 = 64,000 samples, so 5000 of land is
    // about 8 percent. Land and sea must match the palette exactly, which leaves out pixels
    // covered by something else; red is a range, so blended edges of a thin line count too.
    int land = 0, sea = 0, red = 0;
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4) {
            const QColor c = shot.pixelColor(x, y);
            land += c == palette.land;
            sea += c == palette.sea;
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_GT(land, 5000);
    EXPECT_GT(sea, 2000);
    EXPECT_GT(red, 50);
}

// Selecting (locating) a vehicle centres it and comes down to its street from any
// farther view; a closer view keeps its zoom.
TEST_F(MapWidgetTest, LocatingAVehicleZoomsToItsStreetAndCentresIt) {
    ASSERT_EQ(MAP_InsertVehicle(map_, 5), 0);
    ASSERT_EQ(MAP_UpdateVehicle(map_, 5, L"113.2641", L"23.1291", 0, 0, L"", L"", L""), 0);
    // The zoom expected is the larger of 16 and the zoom before: 10 goes to 16, while 18 stays.
    const struct {
        int from, expected;
    } cases[] = {{2, 16}, {10, 16}, {15, 16}, {16, 16}, {18, 18}};
    for (const auto& c : cases) {
        // Moves the view far away before each case; otherwise the vehicle would still be centred
        // from the case before and the centring would not be tested.
        MAP_SetCenter(map_, L"0", L"0", c.from, 0);
        ASSERT_EQ(MAP_SelectVehicle(map_, 5), 0);
        EXPECT_EQ(w_->view().zoom, c.expected) << "from zoom " << c.from;
        const geomapview::MapVehicle* v = w_->vehicles().Find(5);
        ASSERT_NE(v, nullptr);
        EXPECT_NEAR(w_->view().ScreenX(v->pos.x), w_->width() / 2.0, 1.0) << "from zoom " << c.from;
        EXPECT_NEAR(w_->view().ScreenY(v->pos.y), w_->height() / 2.0, 1.0) << "from zoom " << c.from;
    }
}

// Counts the paints a widget gets.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    // A filter sees each event before the widget does. Returning false passes it on, so counting
    // does not keep the widget from painting.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Vehicles that change again and again (a fleet pushing its states) reach the screen
// on the widget's own redraws, drawn together: the operator sees the last positions,
// after far fewer redraws than changes. A vehicle out of view asks for none.
TEST_F(MapWidgetTest, ChangingVehiclesReachTheScreenDrawnTogether) {
    // The arrival of the base map redraws the widget too, so it has to be over before paints are
    // counted.
    ASSERT_TRUE(uitest::RunUntil([&] { return w_->IsBaseReady(); }, 30000));
    for (uint32_t key : {1u, 2u, 3u, 9u}) ASSERT_EQ(MAP_InsertVehicle(map_, key), 0);
    ASSERT_EQ(MAP_UpdateVehicle(map_, 9, L"10.0", L"50.0", 0, 0, L"", L"", L""), 0);  // far out of view
    // Delivers what the insertions posted before the counter is attached, so those paints are not
    // counted.
    uitest::RunPosted();
    PaintCount count(w_);
    // Steps move a vehicle 0.001 degrees and the keys lie 0.05 apart, so the three never come near
    // enough to each other to be confused: at step 40 vehicle 1 is at 116.39 and vehicle 2 at
    // 116.44.
    const auto lon = [](uint32_t key, int step) { return 116.30 + 0.05 * key + 0.001 * step; };
    constexpr int kSteps = 40;
    for (int step = 1; step <= kSteps; ++step) {
        for (uint32_t key : {1u, 2u, 3u})
            ASSERT_EQ(MAP_UpdateVehicle(map_, key, std::to_wstring(lon(key, step)).c_str(), L"39.90", 0, 0, L"", L"",
                                        L""), 0);
        // Gives the widget the chance to paint after each step. Without it the changes would be
        // merged simply because no event ran, and the count would prove nothing.
        uitest::RunPosted();  // the event loop turns between two changes
    }
    // Looks at the items of the last layout, which are what was drawn, and not at the stored
    // vehicles, which have the new positions at once. An item's `vehicle` is an index into all(),
    // so the key is read from there; groups and vehicle 9 are passed over.
    const auto drawnAtLast = [&] {
        int found = 0;
        for (const auto& it : w_->items()) {
            const uint32_t key = w_->vehicles().all()[it.vehicle].key;
            if (it.count != 1 || key < 1 || key > 3) continue;
            found += std::abs(it.x - ScreenOf(lon(key, kSteps), 39.90).x()) < 1.0 ? 1 : 0;
        }
        return found == 3;
    };
    ASSERT_TRUE(uitest::RunUntil(drawnAtLast)) << "the last positions are on the screen";
    EXPECT_GE(count.paints, 1);
    // 40 steps of three vehicles are 120 changes, and fewer than 20 paints may come of them; a
    // paint for each turn of the loop would already be about 40.
    EXPECT_LT(count.paints, kSteps / 2) << "changes are drawn together";
    EXPECT_FALSE(w_->vehicleRedrawPending());
    // a vehicle moving about out of view asks for no redraw
    const uint64_t redraws = w_->vehicleRedraws();
    // Both the old and the new position are out of view. The counter goes up when a redraw is
    // asked for, so it can be compared at once, without waiting for a paint.
    ASSERT_EQ(MAP_UpdateVehicle(map_, 9, L"10.1", L"50.0", 0, 0, L"", L"", L""), 0);
    EXPECT_EQ(w_->vehicleRedraws(), redraws);
    EXPECT_FALSE(w_->vehicleRedrawPending());
}

// A street view crowded with far more vehicles than can be told apart groups them
// into badges; a few vehicles in the same view are each drawn alone.
TEST_F(MapWidgetTest, ACrowdedStreetViewGroupsItsVehicles) {
    MAP_SetCenter(map_, L"113.5", L"22.5", 17, 0);
    std::mt19937 rng(3);
    const auto place = [&](uint32_t from, int count) {
        for (uint32_t key = from; key < from + uint32_t(count); ++key) {
            // A pixel is drawn at random and turned into a position, so each vehicle lies within
            // the view whatever ground the view covers.
            const QPointF at(double(rng() % uint32_t(w_->width())), double(rng() % uint32_t(w_->height())));
            const auto ll = w_->MapLonLatAt(at);
            MAP_InsertVehicle(map_, key);
            MAP_UpdateVehicle(map_, key, std::to_wstring(ll.first).c_str(), std::to_wstring(ll.second).c_str(), 0, 0,
                              L"", L"", L"");
        }
    };
    place(1, 50);
    (void)w_->Snapshot();
    EXPECT_EQ(w_->items().size(), 50u) << "each drawn alone";
    // Keys 1000 to 20999 do not meet the 1 to 50 already there, so all are new vehicles and the
    // total is 20,050.
    place(1000, 20000);
    (void)w_->Snapshot();
    EXPECT_LT(w_->items().size(), 5000u);
    size_t members = 0;
    // An item drawn alone has a count of 1 and a badge the number it stands for, so the sum shows
    // that grouping lost no vehicle and counted none twice.
    for (const auto& it : w_->items()) members += it.count;
    EXPECT_EQ(members, 20050u) << "every vehicle in the view is in a badge or drawn";
}

}  // namespace
