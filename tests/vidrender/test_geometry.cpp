#include <gtest/gtest.h>

#include "vidrender/view_geometry.h"

namespace {

using vidrender::Point1000;
using vidrender::PixelRect;
using vidrender::Rect1000;
using vidrender::ViewGeometry;

TEST(ViewGeometry, ZoomMovesOriginAroundThePoint) {
    struct Case {
        int x, y, level;
        Point1000 origin;
        int zoom;
    } cases[] = {
        {500, 500, 2, {250, 250}, 2},
        {0, 0, 4, {0, 0}, 4},
        {1000, 1000, 3, {667, 667}, 3},
        {700, 100, 9, {0, 0}, 8},  // above 8: level 8, origin unchanged
    };
    for (const auto& c : cases) {
        ViewGeometry g;
        EXPECT_EQ(g.Zoom(c.x, c.y, c.level), 12286);
        EXPECT_EQ(g.origin(), c.origin) << c.x << "," << c.y << " level " << c.level;
        EXPECT_EQ(g.zoom(), c.zoom);
    }
}

TEST(ViewGeometry, ZoomFromZoomedStateAndReset) {
    ViewGeometry g;
    g.Zoom(500, 500, 2);                       // origin 250
    g.Zoom(0, 0, 4);                           // point 0/2 + 250 = 250 -> 250 - 125 = 125
    EXPECT_EQ(g.origin(), (Point1000{125, 125}));
    g.Zoom(1000, 0, 8);                        // 1000/4 + 125 = 375 -> 375 - 62 = 313
    EXPECT_EQ(g.origin(), (Point1000{313, 63}));
    g.Zoom(500, 500, 8);                       // already at 8: nothing
    EXPECT_EQ(g.origin(), (Point1000{313, 63}));
    g.Zoom(0, 0, 1);
    EXPECT_EQ(g.origin(), (Point1000{0, 0}));
    EXPECT_EQ(g.zoom(), 1);
}

TEST(ViewGeometry, MirroredZoomPoint) {
    ViewGeometry g;
    g.SetMirrorMode(1);
    g.Zoom(0, 0, 2);  // x turned: (1000 - 0) / 1 = 1000 -> limited to 500
    EXPECT_EQ(g.origin(), (Point1000{500, 0}));
    ViewGeometry h;
    h.SetMirrorMode(2);
    h.Zoom(0, 1000, 2);
    EXPECT_EQ(h.origin(), (Point1000{500, 0}));
    ViewGeometry other;
    other.SetMirrorMode(5);  // unknown modes take the point unchanged
    other.Zoom(500, 500, 2);
    EXPECT_EQ(other.origin(), (Point1000{250, 250}));
}

TEST(ViewGeometry, DragMovesOriginOnlyWhenZoomedAndOnce) {
    ViewGeometry g;
    EXPECT_EQ(g.DragStart(1, 500, 500), 1);  // not zoomed
    g.Zoom(500, 500, 2);                     // origin 250, span 500
    EXPECT_EQ(g.DragStart(1, 400, 400), 0);  // frame 450
    EXPECT_EQ(g.DragMove(200, 600), 0);      // frame 350, 550
    EXPECT_EQ(g.EffectiveOrigin(), (Point1000{350, 150}));
    EXPECT_EQ(g.origin(), (Point1000{250, 250}));  // stored origin waits for the end
    EXPECT_EQ(g.DragStart(0, 0, 0), 0);
    EXPECT_EQ(g.origin(), (Point1000{350, 150}));
    EXPECT_EQ(g.DragStart(0, 0, 0), 0);  // a second end moves nothing
    EXPECT_EQ(g.origin(), (Point1000{350, 150}));
    // Dragging beyond the edge is limited.
    g.DragStart(1, 0, 0);
    g.DragMove(1000, 1000);
    g.DragStart(0, 0, 0);
    EXPECT_EQ(g.origin(), (Point1000{0, 0}));
}

TEST(ViewGeometry, MosaicsAddSelectRemove) {
    ViewGeometry g;
    EXPECT_EQ(g.SetPendingMosaic(500, 100, 500, 200), 1);  // left >= right
    EXPECT_EQ(g.SetPendingMosaic(100, 300, 200, 200), 1);  // top >= bottom
    EXPECT_FALSE(g.pendingValid());
    EXPECT_EQ(g.SetPendingMosaic(100, 100, 300, 300), 0);
    g.UpdateMosaics(1);
    EXPECT_EQ(g.SetPendingMosaic(600, 600, 900, 900), 0);
    g.UpdateMosaics(1);
    g.UpdateMosaics(1);  // nothing pending any more: no duplicate
    ASSERT_EQ(g.mosaics().size(), 2u);

    EXPECT_EQ(g.RightClick(950, 950), 1);  // outside every mosaic
    g.UpdateMosaics(0);
    EXPECT_EQ(g.mosaics().size(), 2u);
    EXPECT_EQ(g.RightClick(300, 300), 1);  // right and bottom are exclusive
    EXPECT_EQ(g.RightClick(600, 899), 0);
    EXPECT_EQ(g.selected(), 1);
    g.UpdateMosaics(0);
    ASSERT_EQ(g.mosaics().size(), 1u);
    EXPECT_EQ(g.mosaics()[0], (Rect1000{100, 100, 300, 300}));
}

TEST(ViewGeometry, MirroredMosaicIsStoredInFrameCoordinates) {
    ViewGeometry g;
    g.SetMirrorMode(1);
    ASSERT_EQ(g.SetPendingMosaic(100, 100, 300, 200), 0);
    // view x 100..300 on a mirrored picture is frame x 700..900
    EXPECT_EQ(g.pending(), (Rect1000{700, 100, 900, 200}));
    // drawn back in the visible orientation: 100..300 of a 1000-pixel-wide picture
    const auto px = g.MosaicPixels(1000, 1000);
    ASSERT_EQ(px.size(), 1u);
    EXPECT_EQ(px[0], (PixelRect{100, 100, 300, 200}));
}

TEST(ViewGeometry, SourceWindowAndZoomedMosaicCut) {
    ViewGeometry g;
    EXPECT_EQ(g.SourceWindow(1280, 720), (PixelRect{0, 0, 1280, 720}));
    g.Zoom(500, 500, 2);
    EXPECT_EQ(g.SourceWindow(1280, 720), (PixelRect{320, 180, 960, 540}));
    g.SetPendingMosaic(0, 0, 500, 500);  // frame 250..500: the top-left quarter of the view
    g.UpdateMosaics(1);
    g.SetPendingMosaic(0, 0, 10, 10);    // frame 250..255: inside too
    auto px = g.MosaicPixels(1000, 1000);
    ASSERT_EQ(px.size(), 2u);
    EXPECT_EQ(px[0], (PixelRect{0, 0, 10, 10}));    // pending first
    EXPECT_EQ(px[1], (PixelRect{0, 0, 500, 500}));
    // A mosaic outside the visible part is not drawn.
    ViewGeometry h;
    h.SetPendingMosaic(0, 0, 100, 100);
    h.UpdateMosaics(1);
    h.Zoom(1000, 1000, 4);  // visible 750..1000
    EXPECT_TRUE(h.MosaicPixels(1000, 1000).empty());
}

}  // namespace
