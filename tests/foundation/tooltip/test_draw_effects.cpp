// The drawing effects: colour functions, gradients, palette effects, degenerate sizes,
// image variants, strips and soft shadows.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <cstdlib>

#include "foundation/tooltip/draw_manager.h"
#include "port/ui/testing/uitest.h"

namespace {

class DrawEffects : public ::testing::Test {
protected:
    void SetUp() override { uitest::App(); }
    // The fill is a marker colour: a pixel that still reads (1, 2, 3) afterwards was not painted,
    // which is how the tests tell drawn from untouched areas.
    QImage Canvas(int w, int h) {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(qRgb(1, 2, 3));
        return image;
    }
    // Shared by the calls within one test, so the noise seed and the last effect bitmap carry over
    // from one FillEffect to the next.
    CPPDrawManager dm;
};

TEST_F(DrawEffects, ColourFunctions) {
    EXPECT_EQ(CPPDrawManager::ToGrey(0x00FF0000u), 0x004C4C4Cu);  // 255 x 0.299 = 76.2
    // The low three bytes are flipped (0x34 becomes 0xCB) and the top byte 0x12 is kept.
    EXPECT_EQ(CPPDrawManager::Invert(0x12345678u), 0x12CBA987u);
    EXPECT_EQ(CPPDrawManager::Darken(0x00808080u, 1.0), 0x00808080u);
    EXPECT_EQ(CPPDrawManager::Darken(0x00808080u, 0.75), 0x00606060u);
    EXPECT_EQ(CPPDrawManager::Lighten(0x00808080u, 0.0), 0x00808080u);
    EXPECT_EQ(CPPDrawManager::Lighten(0x00C0C0C0u, 0.25), 0x00F0F0F0u);
    EXPECT_EQ(CPPDrawManager::Lighten(0x00F0F0F0u, 0.25), 0x00FFFFFFu);
    // 255 x 0.5 = 127.5 is cut to 127 = 0x7F.
    EXPECT_EQ(CPPDrawManager::Mix(0x00FF0000u, 0.5, 0x000000FFu, 0.5), 0x007F007Fu);
}

TEST_F(DrawEffects, HorizontalGradientHas64StepsEndingShortOfTheTarget) {
    QImage image = Canvas(32, 4);
    QPainter p(&image);
    // Red sits in the low byte of these colours, unlike in QRgb, so 0x0000FF is pure red and qRed
    // follows the ramp.
    CPPDrawManager::DrawGradient(p, QRect(0, 0, 32, 4), 0x000000, 0x0000FF, true);
    p.end();
    // 32 one-pixel bands (the odd ones of the 64), the last one step short of the target
    EXPECT_EQ(qRed(image.pixel(0, 0)), 255 >> 6);
    // Step 63 of 64 gives 16065 / 64, cut to 251, not 255.
    EXPECT_EQ(qRed(image.pixel(31, 0)), (255 * 63) >> 6);
    for (int x = 1; x < 32; ++x) EXPECT_GT(qRed(image.pixel(x, 2)), qRed(image.pixel(x - 1, 2)));
}

TEST_F(DrawEffects, CentredGradientOnOddWidths) {
    QImage image = Canvas(5, 1);
    QPainter p(&image);
    dm.FillEffect(p, CPPDrawManager::EFFECT_HCGRADIENT, QRect(0, 0, 5, 1), 0x0000FF, 0, 0x000000, 0, 0);
    p.end();
    // left half 2 pixels begin to end, right half 3 pixels end to begin
    EXPECT_EQ(qRed(image.pixel(0, 0)), (255 * 33) >> 6);
    EXPECT_EQ(qRed(image.pixel(1, 0)), 255 >> 6);
    EXPECT_EQ(qRed(image.pixel(2, 0)), (255 * 21) >> 6);
    EXPECT_EQ(qRed(image.pixel(3, 0)), (255 * 42) >> 6);
    EXPECT_EQ(qRed(image.pixel(4, 0)), (255 * 63) >> 6);
}

TEST_F(DrawEffects, EveryEffectFillsItsRectangleOnly) {
    // Starts at -1 to include a number that is no effect: it may paint nothing, but must still
    // stay inside the rectangle.
    for (int effect = -1; effect <= 16; ++effect) {
        for (int g : {0, 10, 255}) {
            QImage image = Canvas(40, 30);
            QPainter p(&image);
            dm.FillEffect(p, effect, QRect(5, 5, 30, 20), 0xFF8040, 0x808080, 0x0040FF, g, 5);
            p.end();
            // The rectangle covers x 5 to 34 and y 5 to 24, so (4, 4) and (35, 25) are the pixels
            // that touch its corners from outside.
            EXPECT_EQ(image.pixel(4, 4), qRgb(1, 2, 3)) << effect;
            EXPECT_EQ(image.pixel(35, 25), qRgb(1, 2, 3)) << effect;
            if (effect >= 0) {
                EXPECT_NE(image.pixel(20, 15), qRgb(1, 2, 3)) << effect;
            }
        }
    }
}

TEST_F(DrawEffects, DegenerateSizesFillSolid) {
    struct Case {
        int effect;
        QRect rect;
    } cases[] = {
        {CPPDrawManager::EFFECT_HARDBUMP, QRect(0, 0, 5, 10)},
        {CPPDrawManager::EFFECT_HARDBUMP, QRect(0, 0, 20, 1)},
        {CPPDrawManager::EFFECT_METAL, QRect(0, 0, 1, 1)},
        {CPPDrawManager::EFFECT_DIAGSHADE, QRect(0, 0, 40000, 2)},
    };
    for (const Case& c : cases) {
        // The canvas is capped at 64 pixels, while FillEffect still gets the full 40000 pixel wide
        // rectangle.
        QImage image = Canvas(std::min(c.rect.width(), 64), c.rect.height());
        QPainter p(&image);
        dm.FillEffect(p, c.effect, c.rect, 0x00FF00, 0x808080, 0xFF0000, 3, 0);
        p.end();
        // For the metal effect on a single pixel the test asks only that the call returns; the
        // others must show the plain begin colour.
        if (c.effect != CPPDrawManager::EFFECT_METAL) {
            EXPECT_EQ(image.pixel(0, 0), qRgb(0, 255, 0)) << c.effect;
        }
    }
    QImage image = Canvas(4, 4);
    QPainter p(&image);
    dm.FillEffect(p, CPPDrawManager::EFFECT_METAL, QRect(0, 0, 0, 3), 0, 0, 0, 0, 0);  // nothing, no fault
}

TEST_F(DrawEffects, PaletteEffectsRepeatWithTheSameSeed) {
    auto render = [&](int effect) {
        QImage image = Canvas(30, 20);
        QPainter p(&image);
        // Seeding again before each render is what makes the two images comparable; otherwise the
        // second would go on in the noise sequence where the first stopped.
        dm.SeedNoise(7);
        dm.FillEffect(p, effect, QRect(0, 0, 30, 20), 0xFFFFFF, 0x808080, 0x000000, 20, 0);
        return image;
    };
    // Relies on the palette effects having consecutive numbers from EFFECT_NOISE to EFFECT_METAL.
    for (int effect = CPPDrawManager::EFFECT_NOISE; effect <= CPPDrawManager::EFFECT_METAL; ++effect) {
        EXPECT_EQ(render(effect), render(effect)) << effect;
    }
    // vshade goes from the begin colour at the left to the end colour at the right
    dm.SeedNoise(1);
    QImage shade = Canvas(64, 4);
    QPainter p(&shade);
    dm.FillEffect(p, CPPDrawManager::EFFECT_VSHADE, QRect(0, 0, 64, 4), 0xFFFFFF, 0x808080, 0x000000, 0, 0);
    p.end();
    EXPECT_GT(qRed(shade.pixel(0, 1)), 200);
    EXPECT_LT(qRed(shade.pixel(63, 1)), 60);
}

// A palette effect renders only what can show: the painter's device and clip bound the
// bitmap, and the part drawn is the same part of the whole effect.
TEST_F(DrawEffects, PaletteEffectsRenderOnlyTheVisiblePart) {
    struct Case {
        const char* what;
        QSize canvas;
        QRect clip;       // empty: none
        QPoint shift;     // painter translation
        QRect cell;
    } cases[] = {
        {"cell larger than the device", {64, 48}, {}, {0, 0}, {0, 0, 30000, 30000}},
        {"clipped", {200, 200}, {10, 10, 20, 20}, {0, 0}, {0, 0, 30000, 30000}},
        {"scrolled into the middle", {50, 40}, {}, {-15000, -20000}, {0, 0, 30000, 30000}},
    };
    for (const Case& c : cases) {
        QImage image = Canvas(c.canvas.width(), c.canvas.height());
        QPainter p(&image);
        // The clip is set before the translation, so it is in device pixels. With the shift of the
        // third case, the 50 x 40 canvas shows the cell from (15000, 20000) on.
        if (!c.clip.isEmpty()) p.setClipRect(c.clip);
        p.translate(c.shift);
        dm.FillEffect(p, CPPDrawManager::EFFECT_NOISE, c.cell, 0xFFFFFF, 0x808080, 0x000000, 40, 0);
        p.end();
        const QSize bound = c.clip.isEmpty() ? c.canvas : c.clip.size();
        // The whole cell would need a bitmap of 900 million pixels; the limits here are 64 x 48,
        // 20 x 20 and 50 x 40.
        EXPECT_LE(dm.EffectBitmap().Width(), bound.width()) << c.what;
        EXPECT_LE(dm.EffectBitmap().Height(), bound.height()) << c.what;
        const QPoint inside = c.clip.isEmpty() ? QPoint(c.canvas.width() / 2, c.canvas.height() / 2) : c.clip.center();
        EXPECT_NE(image.pixel(inside), qRgb(1, 2, 3)) << c.what;
        if (!c.clip.isEmpty()) {
            // Five pixels right of the clip, at x 34, the marker colour must survive.
            EXPECT_EQ(image.pixel(c.clip.right() + 5, c.clip.center().y()), qRgb(1, 2, 3)) << c.what;
        }
    }
    // Whatever part shows, it is that part of the whole effect (no noise: granularity 0).
    for (int effect = CPPDrawManager::EFFECT_DIAGSHADE; effect < CPPDrawManager::EFFECT_METAL; ++effect) {
        const QRect cell(0, 0, 120, 90), part(30, 20, 50, 40);
        QImage whole = Canvas(120, 90), clipped = Canvas(120, 90);
        {
            QPainter p(&whole);
            dm.FillEffect(p, effect, cell, 0xFFFFFF, 0x808080, 0x000000, 0, 0);
        }
        {
            QPainter p(&clipped);
            p.setClipRect(part);
            dm.FillEffect(p, effect, cell, 0xFFFFFF, 0x808080, 0x000000, 0, 0);
        }
        // The bitmap is that of the latest FillEffect, the clipped one, so the order of the two
        // blocks matters. The part lies wholly inside the cell, hence an exact width of 50 and not
        // just an upper bound.
        EXPECT_EQ(dm.EffectBitmap().Width(), part.width()) << effect;
        int worst = 0;
        // The colours are greys, so comparing red alone covers the other channels.
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                worst = std::max(worst, std::abs(qRed(whole.pixel(x, y)) - qRed(clipped.pixel(x, y))));
        EXPECT_LE(worst, 3) << effect;  // the noise term may add one palette step
    }
}

// The hard bump's border curve of a tall cell is computed without overflowing.
TEST_F(DrawEffects, HardBumpOfATallCell) {
    // Shows the first 8 rows, the rows 14996 to 15003 around the middle, and the last 8 of the
    // 30000.
    for (int top : {0, 14996, 29992}) {
        QImage image = Canvas(200, 8);
        QPainter p(&image);
        p.translate(0, -top);
        dm.FillEffect(p, CPPDrawManager::EFFECT_HARDBUMP, QRect(0, 0, 200, 30000), 0xFFFFFF, 0x808080, 0x000000, 0,
                      0);
        p.end();
        EXPECT_NE(image.pixel(100, 4), qRgb(1, 2, 3)) << top;
    }
}

TEST_F(DrawEffects, VariantsAndTransparentColour) {
    QImage bitmap(2, 1, QImage::Format_ARGB32);
    bitmap.setPixel(0, 0, 0x00FF00FFu);  // magenta without alpha: the transparent colour
    bitmap.setPixel(1, 0, 0x01FF00FFu);  // the same colour with an alpha byte is not
    // Compared as full 32-bit values: the first pixel is cleared, while the second takes the one
    // colour, red, and keeps its alpha byte of 1.
    const QImage v = dm.MakeImageVariant(bitmap, 2, 1, CPPDrawManager::IMAGE_ONECOLOUR, true, 0xFF00FF, 0x0000FF);
    EXPECT_EQ(v.pixel(0, 0), 0x00000000u);
    EXPECT_EQ(v.pixel(1, 0), 0x01FF0000u);
    EXPECT_TRUE(dm.HasAlpha());
    const QImage inv = dm.MakeImageVariant(bitmap, 2, 1, CPPDrawManager::IMAGE_INVERTED | CPPDrawManager::IMAGE_ONECOLOUR,
                                           true, 0xFF00FF, 0xFFFFFF);
    // The alpha byte is masked off because just the colour counts here: the kept pixel, white
    // before inversion, ends black.
    EXPECT_EQ(inv.pixel(0, 0) & 0xFFFFFFu, 0xFFFFFFu);  // transparent pixels become white in a mask
    EXPECT_EQ(inv.pixel(1, 0) & 0xFFFFFFu, 0u);

    // drawn with the transparent colour left out
    QImage plain(2, 1, QImage::Format_RGB32);
    // Stored with a filled alpha byte, yet this magenta still counts as the transparent colour
    // when drawn from an RGB32 picture.
    plain.setPixel(0, 0, qRgb(255, 0, 255));
    plain.setPixel(1, 0, qRgb(0, 0, 255));
    QImage out = Canvas(4, 2);
    QPainter p(&out);
    dm.DrawBitmapEx(p, 0, 0, 2, 1, plain, true, 0xFF00FF, 0, false, 0, 0, 7, 7, 0x808080);
    p.end();
    EXPECT_EQ(out.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(out.pixel(1, 0), qRgb(0, 0, 255));
}

TEST_F(DrawEffects, StripCellsAndIndexes) {
    // Two cells of 4 x 4, red at index 0 and green at index 1; index 2 is the first past the end
    // and -1 lies before the start.
    QImage strip(8, 4, QImage::Format_RGB32);
    strip.fill(qRgb(255, 0, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x) strip.setPixel(x, y, qRgb(0, 255, 0));
    for (int index : {0, 1, 2, -1}) {
        QImage out = Canvas(4, 4);
        QPainter p(&out);
        dm.DrawStripItem(p, 0, 0, 4, 4, strip, index, 4, 4, false, 0, 0, false, 0, 0, 7, 7, 0);
        p.end();
        const QRgb want = index == 0 ? qRgb(255, 0, 0) : index == 1 ? qRgb(0, 255, 0) : qRgb(1, 2, 3);
        EXPECT_EQ(out.pixel(1, 1), want) << index;  // index == columns x rows draws nothing
    }
}

TEST_F(DrawEffects, SoftShadowDarkensByTheMask) {
    QImage mask(40, 40, QImage::Format_ARGB32);
    mask.fill(qRgb(255, 255, 255));
    // The temporary painter ends with this statement, so the mask is complete before it is used.
    // The grey square covers 10 to 29 both ways; white around it means no shadow.
    QPainter(&mask).fillRect(10, 10, 20, 20, QColor(128, 128, 128));
    QImage sharp(40, 40, QImage::Format_ARGB32);
    sharp.fill(qRgb(200, 200, 200));
    {
        QPainter p(&sharp);
        CPPDrawManager::DrawSoftShadow(p, 0, 0, 40, 40, mask, false, 7, 7);
    }
    // 200 x 128 / 255 is about 100.
    EXPECT_NEAR(qRed(sharp.pixel(20, 20)), 100, 2);  // about half
    EXPECT_EQ(qRed(sharp.pixel(2, 2)), 200);

    QImage work(30, 30, QImage::Format_ARGB32);
    work.fill(qRgb(255, 255, 255));
    // An all-white image must give exactly 1 at the borders too, so the part of a window beyond
    // the edge may not count as dark.
    for (double f : CPPDrawManager::BlurFactors(work, 7, 7)) EXPECT_DOUBLE_EQ(f, 1.0);
    work.setPixel(15, 15, qRgb(0, 0, 0));
    const auto factors = CPPDrawManager::BlurFactors(work, 3, 3);
    // Factors lie row by row, 30 to a row. One black pixel among the 9 of a 3 x 3 window leaves
    // 8/9, also for the diagonal neighbour at (16, 14); two rows up, the window no longer reaches
    // it.
    EXPECT_NEAR(factors[15 * 30 + 15], 8.0 / 9.0, 1e-9);
    EXPECT_NEAR(factors[14 * 30 + 16], 8.0 / 9.0, 1e-9);
    EXPECT_DOUBLE_EQ(factors[13 * 30 + 15], 1.0);

    QImage blurred(40, 40, QImage::Format_ARGB32);
    blurred.fill(qRgb(200, 200, 200));
    {
        QPainter p(&blurred);
        CPPDrawManager::DrawSoftShadow(p, 0, 0, 40, 40, mask, true, 6, 6);  // made 7 x 7
    }
    // A 7 x 7 window around (20, 20) spans 17 to 23, inside the grey square, so the value stays
    // near 100; around (1, 1) it ends at 4, short of the square, and nothing darkens.
    EXPECT_LT(qRed(blurred.pixel(20, 20)), 150);
    EXPECT_GT(qRed(blurred.pixel(20, 20)), 90);
    EXPECT_EQ(qRed(blurred.pixel(1, 1)), 200);
}

}  // namespace
