/*
 * Paints effect backgrounds, tiles, frames, lines and pictures with shadows through a QPainter.
 * FillEffect sends plain gradients to DrawGradient; textured effects go through the shared bitmap
 * dib_, in the order Allocate, BuildPalette, RenderPaletteEffect, BlitTo. DrawIconEx and
 * DrawStripItem prepare a picture and pass it to DrawBitmapEx, which builds variants with
 * MakeImageVariant. That method also sets the member hasAlpha_, by which DrawBitmapEx picks its
 * way of copying.
 */
#include "foundation/tooltip/draw_manager.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>

#include <algorithm>
#include <cmath>

namespace {

using COLORREF = CPPDrawManager::COLORREF;

// COLORREF keeps red in the low byte (0x00BBGGRR) while QRgb keeps blue there, so the two must not
// be mixed without conversion.
int R(COLORREF c) { return c & 0xFF; }
int G(COLORREF c) { return (c >> 8) & 0xFF; }
int B(COLORREF c) { return (c >> 16) & 0xFF; }
QColor Colour(COLORREF c) { return QColor(R(c), G(c), B(c)); }

// The largest side the effects draw; beyond it (and for empty sides) a solid fill.
constexpr int kMaxSide = 32767;

// Style 6, the double line, also takes the solid default; the drawing methods add its second line.
// They turn style 0 away before a pen is made.
Qt::PenStyle PenStyleOf(int style) {
    switch (style) {
        case 2: return Qt::DashLine;
        case 3: return Qt::DotLine;
        case 4: return Qt::DashDotLine;
        case 5: return Qt::DashDotDotLine;
        default: return Qt::SolidLine;
    }
}

QPen MakePen(COLORREF colour, int style, int width) {
    QPen pen(Colour(colour));
    pen.setStyle(PenStyleOf(style));
    pen.setWidth(width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// The part of `rect` (logical coordinates) that can reach the painter's device: inside
// the device and inside the clip; the whole rectangle when the painter has no device.
QRect VisiblePart(const QPainter& dc, const QRect& rect) {
    const QPaintDevice* device = dc.device();
    if (!device || !dc.isActive()) return rect;
    QRectF area(0, 0, device->width(), device->height());
    bool invertible = false;
    // The device area goes back through the inverse transform because `rect` is logical. Rounding
    // outwards at the end keeps pixels that are only partly covered. Without an inverse the whole
    // rectangle is returned, which costs time but misses nothing.
    const QTransform back = dc.combinedTransform().inverted(&invertible);
    if (!invertible) return rect;
    area = back.mapRect(area);
    if (dc.hasClipping()) area &= dc.clipBoundingRect();
    return rect & area.toAlignedRect();
}

// Cube term of the bump effects.
int Cube(int f) { return f * f * f / 128 / 128; }

}  // namespace

// ---- colour functions --------------------------------------------------------------

QRgb CPPDrawManager::ToGrey(QRgb p) {
    const int g = static_cast<int>(qRed(p) * 0.299 + qGreen(p) * 0.587 + qBlue(p) * 0.114);
    return (p & 0xFF000000u) | (static_cast<QRgb>(g) << 16) | (static_cast<QRgb>(g) << 8) | static_cast<QRgb>(g);
}

QRgb CPPDrawManager::Invert(QRgb p) { return (p & 0xFF000000u) | (~p & 0x00FFFFFFu); }

QRgb CPPDrawManager::Darken(QRgb p, double f) {
    if (f < 0 || f >= 1) return p;
    return qRgba(static_cast<int>(qRed(p) * f), static_cast<int>(qGreen(p) * f), static_cast<int>(qBlue(p) * f),
                 qAlpha(p));
}

QRgb CPPDrawManager::Lighten(QRgb p, double f) {
    if (f <= 0 || f > 1) return p;
    // Scaling up can pass 255, so channels are capped: at 0.25, 200 becomes 250 and 220 stops at
    // 255.
    auto up = [f](int c) { return std::min(255, static_cast<int>(c * (1 + f))); };
    return qRgba(up(qRed(p)), up(qGreen(p)), up(qBlue(p)), qAlpha(p));
}

QRgb CPPDrawManager::Mix(QRgb c1, double w1, QRgb c2, double w2) {
    // The sum is cut to its low byte, not capped, so the weights must keep it between 0 and 255:
    // 200 and 100, both at weight 1, give 300, stored as 44.
    auto mix = [&](int a, int b) { return static_cast<int>(a * w1 + b * w2) & 0xFF; };
    return qRgba(mix(qRed(c1), qRed(c2)), mix(qGreen(c1), qGreen(c2)), mix(qBlue(c1), qBlue(c2)),
                 mix(qAlpha(c1), qAlpha(c2)));
}

QImage CPPDrawManager::ToDib(const QImage& image) {
    if (image.isNull()) return {};
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    // The conversion makes such pixels opaque. Clearing their alpha to 0 marks a picture without
    // coverage data, so that MakeImageVariant does not set hasAlpha_ for it.
    if (!image.hasAlphaChannel()) {
        for (int y = 0; y < out.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x) row[x] &= 0x00FFFFFFu;
        }
    }
    return out;
}

QImage CPPDrawManager::StretchIconTo(const QImage& icon, int width, int height) {
    if (icon.isNull() || width <= 0 || height <= 0) return {};
    return icon.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// ---- backgrounds -------------------------------------------------------------------

void CPPDrawManager::DrawGradient(QPainter& dc, const QRect& rect, COLORREF from, COLORREF to, bool horizontal) {
    const int w = rect.width(), h = rect.height();
    // The weight of `to` runs from 0 to 63 of 64, so the last band stops just short of it: a
    // channel going from 0 to 255 ends at 251.
    for (int i = 0; i < 64; ++i) {
        const QColor c(((R(from) * (64 - i)) + R(to) * i) >> 6, ((G(from) * (64 - i)) + G(to) * i) >> 6,
                       ((B(from) * (64 - i)) + B(to) * i) >> 6);
        QRect band;
        if (horizontal) {
            // A band ends where the next begins, since both edges use the same formula, so
            // rounding leaves no gaps. With w = 100 the first two bands cover 0 to 1 and 1 to 3;
            // below 64 pixels some bands are empty and skipped.
            const int a = rect.left() + ((i * w) >> 6), b = rect.left() + (((i + 1) * w) >> 6);
            band = QRect(a, rect.top(), b - a, h);
        } else {
            const int a = rect.top() + ((i * h) >> 6), b = rect.top() + (((i + 1) * h) >> 6);
            band = QRect(rect.left(), a, w, b - a);
        }
        if (band.width() > 0 && band.height() > 0) dc.fillRect(band, c);
    }
}

void CPPDrawManager::BuildPalette(COLORREF begin, COLORREF middle, COLORREF end, int tint) {
    // Index 0 becomes `end` and 255 `begin`, with `middle` around 128, so higher values from
    // RenderPaletteEffect move towards `begin`. The tint must come after both loops, as it mixes
    // the finished entries.
    for (int k = 0; k <= 128; ++k) {
        dib_.SetPaletteEntry(k, (R(end) * (128 - k) + R(middle) * k) / 128, (G(end) * (128 - k) + G(middle) * k) / 128,
                             (B(end) * (128 - k) + B(middle) * k) / 128);
    }
    for (int j = 1; j <= 128; ++j) {
        dib_.SetPaletteEntry(127 + j, (R(middle) * (128 - j) + R(begin) * j) / 128,
                             (G(middle) * (128 - j) + G(begin) * j) / 128, (B(middle) * (128 - j) + B(begin) * j) / 128);
    }
    dib_.TintPalette(begin, tint);
}

void CPPDrawManager::RenderPaletteEffect(int effect, int A, int w, int h, const QRect& part) {
    // The effect is computed over the whole w x h block (rows counted from the bottom, as
    // the bitmap keeps them); the bitmap holds only `part` of it (top-down coordinates).
    uint8_t* bits = dib_.PixelData();
    if (!bits) return;
    const int rowBytes = dib_.RowBytes();
    const int k0 = part.left(), k1 = part.left() + part.width();
    // Turns the top-down part into bottom-up rows: with h = 100, a part at top 10 and 30 high
    // covers r = 60 to 89.
    const int r0 = h - (part.top() + part.height()), r1 = h - part.top();
    const int K = A > 0 ? 2 * A : 1;
    // Divisor that scales random numbers to the grain. For A = 20, K is 40 and C is 819, so a
    // random value from 0 to 32767 gives 0 to 40, which noise() shifts to -20 to 20.
    const int C = std::max(1, 32767 / K);
    // The range left for shading when A is kept free at both ends: for A = 20 it is 215, so shades
    // from 20 to 235 with noise of 20 either way stay within a byte.
    const int span = 255 - 2 * A;
    auto noise = [&] { return random_.Next() / C - A; };
    auto px = [&](int r, int k) -> uint8_t& {
        return bits[static_cast<size_t>(r - r0) * static_cast<size_t>(rowBytes) + static_cast<size_t>(k - k0)];
    };
    switch (effect) {
        case EFFECT_NOISE:
            for (int r = r0; r < r1; ++r)
                for (int k = k0; k < k1; ++k) px(r, k) = static_cast<uint8_t>(random_.Next() / C - A + 128);
            break;
        case EFFECT_DIAGSHADE: {
            // Each axis gets half the range, so the top-left corner comes out near `begin` and the
            // bottom-right near `end`.
            const int half = span / 2;
            for (int r = r0; r < r1; ++r)
                for (int k = k0; k < k1; ++k)
                    px(r, k) = static_cast<uint8_t>(A + (r * half) / h + (half * (w - k)) / w + noise());
            break;
        }
        case EFFECT_HSHADE:
            for (int r = r0; r < r1; ++r)
                for (int k = k0; k < k1; ++k) px(r, k) = static_cast<uint8_t>(A + (r * span) / h + noise());
            break;
        case EFFECT_VSHADE:
            for (int r = r0; r < r1; ++r)
                for (int k = k0; k < k1; ++k) px(r, k) = static_cast<uint8_t>(A + (span * (w - k)) / w + noise());
            break;
        case EFFECT_HBUMP:
            for (int r = r0; r < r1; ++r) {
                // f runs from -127 at the bottom towards 127 at the top. The cube keeps the sign
                // and is flat around 0 (64 gives 16, 127 gives 125), so the inner rows stay near
                // index 128, `middle`, and the colour turns quickly at the edges.
                const int f = (255 * r) / h - 127;
                for (int k = k0; k < k1; ++k)
                    px(r, k) = static_cast<uint8_t>((Cube(f) * (128 - A)) / 128 + 128 + noise());
            }
            break;
        case EFFECT_VBUMP:
            for (int r = r0; r < r1; ++r)
                for (int k = k0; k < k1; ++k) {
                    const int f = (255 * (w - k)) / w - 127;
                    px(r, k) = static_cast<uint8_t>((Cube(f) * (128 - A)) / 128 + 128 + noise());
                }
            break;
        case EFFECT_SOFTBUMP:
            for (int r = r0; r < r1; ++r) {
                const int fr = (255 * r) / h - 127;
                for (int k = k0; k < k1; ++k) {
                    const int fk = (255 * (w - k)) / w - 127;
                    // Two cubes together can reach about 250 either way, so the sum is limited to
                    // A and 255 - A before noise is added; otherwise the corners would wrap around
                    // in the byte.
                    int v = ((Cube(fk) + Cube(fr)) * (128 - A)) / 128 + 128;
                    if (v < A) v = A;
                    if (v > 255 - A) v = 255 - A;
                    px(r, k) = static_cast<uint8_t>(v + noise());
                }
            }
            break;
        case EFFECT_HARDBUMP: {
            // This pass swings by 128 - 2 * A, not 128 - A as in EFFECT_HBUMP, which leaves room
            // for the noise that the second pass adds again.
            for (int r = r0; r < r1; ++r) {
                const int f = (255 * r) / h - 127;
                for (int k = k0; k < k1; ++k)
                    px(r, k) = static_cast<uint8_t>((Cube(f) * (64 - A) * 2) / 128 + 128 + noise());
            }
            // The width of the side bevels, at most 16. Both b and quarter are divisors below, so
            // widths under 6 and heights under 2 must not get here; FillEffect gives those a solid
            // fill.
            const int b = std::min(w / 6, 16);
            const int64_t quarter = (int64_t(h) * h) / 4;
            for (int r = r0; r < r1; ++r) {
                const int64_t c = r - h / 2;
                // A parabola: the bevel is b pixels wide at half height and narrows to nothing at
                // top and bottom. With w = 120 and h = 80, b is 16 and L is 44 at c = 0 but 60 at
                // c = -40. The 64-bit c keeps the product from overflowing on tall blocks.
                const int L = int((b * c * c) / quarter) + w / 2 - b;
                for (int k = k0; k < k1; ++k) {
                    const int x = k - w / 2;
                    int v = px(r, k);
                    // The right bevel falls towards A at the outer edge; the left one rises
                    // towards 255 - A. For b = 16 and A = 0, k = 0 gives 255 and k = 15 gives 135.
                    if (L < x) v = A + (128 * (w - k)) / b;
                    if (x + L < 0) v = (255 - A) - (128 * k) / b;
                    px(r, k) = static_cast<uint8_t>(v + noise());
                }
            }
            break;
        }
        case EFFECT_METAL: {
            dib_.FillIndex(0);
            for (int n = 0; n < 200; ++n) {
                // Scratches are placed over the whole block, not just the part. The divisors are
                // at least 1 because FillEffect lets no side above 32767 through.
                const int x0 = random_.Next() / (32767 / w);
                const int y0 = random_.Next() / (32767 / h);
                const int length = (random_.Next() / (32767 / std::min(w, h))) / 2;
                const int shade = random_.Next() / 819;
                for (int i = 0; i < length; ++i) {
                    // Two arms leave the start point, down-left and up-right, and form one
                    // diagonal scratch. PutIndex counts rows from the top, unlike px, and drops
                    // points outside the part.
                    if (x0 - i > 0 && y0 + i < h)
                        dib_.PutIndex(x0 - i - k0, y0 + i - part.top(), static_cast<uint8_t>(shade));
                    if (x0 + i < w && y0 - i > 0)
                        dib_.PutIndex(x0 + i - k0, y0 - i - part.top(), static_cast<uint8_t>(shade));
                }
            }
            // Keeps 40 values free for the scratches. With A = 20, m is 87: up to 174 for both
            // slopes, 40 for a scratch and 40 for grain make 254, still within the byte.
            const int m = (span - 40) / 2;
            for (int r = r0; r < r1; ++r)
                for (int k = k0; k < k1; ++k)
                    px(r, k) = static_cast<uint8_t>(px(r, k) + (m * (w - k)) / w + (r * m) / h + random_.Next() / C);
            break;
        }
        default: break;
    }
}

void CPPDrawManager::FillEffect(QPainter& dc, int effect, const QRect& rect, COLORREF begin, COLORREF middle,
                                COLORREF end, int granularity, int tint) {
    const int W = rect.width(), H = rect.height();
    if (W <= 0 || H <= 0) return;
    const bool degenerate = W > kMaxSide || H > kMaxSide ||
                            (effect == EFFECT_HARDBUMP && (H < 2 || W < 6));
    granularity = std::clamp(granularity, 0, 255);
    if (degenerate) effect = EFFECT_SOLID;
    switch (effect) {
        case EFFECT_HGRADIENT: DrawGradient(dc, rect, begin, end, true); return;
        case EFFECT_VGRADIENT: DrawGradient(dc, rect, begin, end, false); return;
        case EFFECT_HCGRADIENT:
            DrawGradient(dc, QRect(rect.left(), rect.top(), W / 2, H), begin, end, true);
            // The second half takes the remainder, so a width of 101 splits into 50 and 51 and no
            // column is left out. Swapped colours lead back to `begin`.
            DrawGradient(dc, QRect(rect.left() + W / 2, rect.top(), W - W / 2, H), end, begin, true);
            return;
        case EFFECT_VCGRADIENT:
            DrawGradient(dc, QRect(rect.left(), rect.top(), W, H / 2), begin, end, false);
            DrawGradient(dc, QRect(rect.left(), rect.top() + H / 2, W, H - H / 2), end, begin, false);
            return;
        case EFFECT_3HGRADIENT:
            DrawGradient(dc, QRect(rect.left(), rect.top(), W / 2, H), begin, middle, true);
            DrawGradient(dc, QRect(rect.left() + W / 2, rect.top(), W - W / 2, H), middle, end, true);
            return;
        case EFFECT_3VGRADIENT:
            DrawGradient(dc, QRect(rect.left(), rect.top(), W, H / 2), begin, middle, false);
            DrawGradient(dc, QRect(rect.left(), rect.top() + H / 2, W, H - H / 2), middle, end, false);
            return;
        default: break;
    }
    if (effect >= EFFECT_NOISE && effect <= EFFECT_METAL) {
        // Only what can show is rendered: the part of the block inside the painter's
        // device and clip.
        const QRect part = VisiblePart(dc, rect).translated(-rect.topLeft());
        if (part.isEmpty()) return;
        if (dib_.Allocate(part.width(), part.height(), 8)) {
            BuildPalette(begin, middle, end, tint);
            RenderPaletteEffect(effect, granularity, W, H, part);
            dib_.BlitTo(dc, rect.left() + part.left(), rect.top() + part.top());
            return;
        }
    }
    dc.fillRect(rect, Colour(begin));
}

void CPPDrawManager::TileCopy(QPainter& dc, int x, int y, int width, int height, const QImage& src, int sx, int sy,
                              int tileW, int tileH) {
    if (src.isNull() || tileW <= 0 || tileH <= 0 || width <= 0 || height <= 0) return;
    const QImage tile = src.copy(sx, sy, tileW, tileH);
    if (tile.isNull()) return;
    // Whole tiles in rows and columns from the area's top-left corner, cut at its edges.
    dc.save();
    // A texture brush starts at the painter's brush origin, so that is moved to the area's corner;
    // otherwise the first tile could be cut. The restore below gives the caller its own origin
    // back.
    dc.setBrushOrigin(x, y);
    dc.fillRect(QRect(x, y, width, height), QBrush(tile));
    dc.restore();
}

// ---- frames and lines ----------------------------------------------------------------

void CPPDrawManager::DrawFrame(QPainter& dc, int left, int top, int right, int bottom, COLORREF tl, COLORREF br,
                               int style, int width) {
    if (style == 0 || width <= 0) return;
    dc.save();
    dc.setRenderHint(QPainter::Antialiasing, false);
    dc.setPen(MakePen(tl, style, width));
    // Moves the lines inwards by half the pen so that a thick frame stays within its bounds: width
    // 4 puts the left line at left + 2.
    const int d = width / 2;
    const int x0 = left + d, y0 = top + d, x1 = right - d, y1 = bottom - d;
    // The inner frame of style 6 lies two pen widths further in, which leaves a gap of one pen
    // width.
    const int e = 2 * width;
    dc.drawLine(x0, y1, x0, y0);
    dc.drawLine(x0, y0, x1, y0);
    if (style == 6) {
        dc.drawLine(x0 + e, y1 - e, x0 + e, y0 + e);
        dc.drawLine(x0 + e, y0 + e, x1 - e, y0 + e);
    }
    if (br != tl) dc.setPen(MakePen(br, style, width));
    dc.drawLine(x1, y0, x1, y1);
    dc.drawLine(x1, y1, x0, y1);
    if (style == 6) {
        dc.drawLine(x1 - e, y0 + e, x1 - e, y1 - e);
        dc.drawLine(x1 - e, y1 - e, x0 + e, y1 - e);
    }
    dc.restore();
}

void CPPDrawManager::DrawStyledLine(QPainter& dc, int x1, int y1, int x2, int y2, COLORREF colour, int style,
                                    int width) {
    if (style == 0 || width <= 0) return;
    dc.save();
    dc.setRenderHint(QPainter::Antialiasing, false);
    dc.setPen(MakePen(colour, style, width));
    dc.drawLine(x1, y1, x2, y2);
    if (style == 6) {
        // The second line of a double line: a horizontal one moves down, a vertical one to the
        // right. Both y values shift equally, so the next test still judges the line as it was
        // given.
        if (x1 != x2) {
            y1 += 2 * width;
            y2 += 2 * width;
        }
        if (y1 != y2) {
            x1 += 2 * width;
            x2 += 2 * width;
        }
        dc.drawLine(x1, y1, x2, y2);
    }
    dc.restore();
}

// ---- copies --------------------------------------------------------------------------

void CPPDrawManager::BlendCopy(QPainter& dc, int x, int y, int width, int height, const QImage& src, int sx, int sy,
                               int percent) {
    if (src.isNull() || width <= 0 || height <= 0 || percent <= 0) return;
    dc.save();
    // Below 100 the source is blended at that opacity; from 100 on it replaces the target pixels,
    // alpha included, instead of being laid over them.
    if (percent < 100) dc.setOpacity(percent / 100.0);
    else dc.setCompositionMode(QPainter::CompositionMode_Source);
    dc.drawImage(QPoint(x, y), src, QRect(sx, sy, width, height));
    dc.restore();
}

void CPPDrawManager::AlphaChannelCopy(QPainter& dc, int x, int y, int width, int height, const QImage& src, int sx,
                                      int sy) {
    if (src.isNull() || width <= 0 || height <= 0) return;
    const QImage block = src.copy(sx, sy, width, height).convertToFormat(QImage::Format_ARGB32);
    dc.drawImage(x, y, block);
}

// ---- image variants and shadows ----------------------------------------------------------

QImage CPPDrawManager::MakeImageVariant(const QImage& bitmap, int width, int height, unsigned flags,
                                        bool useTransparent, COLORREF transparent, COLORREF oneColour) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return {};
    QImage out(width, height, QImage::Format_ARGB32);
    if (out.isNull()) return {};
    out.fill(0u);
    if (!bitmap.isNull()) {
        const QImage src = bitmap.format() == QImage::Format_ARGB32 ? bitmap : ToDib(bitmap);
        const int cw = std::min(width, src.width()), ch = std::min(height, src.height());
        for (int y = 0; y < ch; ++y)
            std::copy_n(reinterpret_cast<const QRgb*>(src.constScanLine(y)), cw, reinterpret_cast<QRgb*>(out.scanLine(y)));
    }
    const QRgb transparentPixel = ToPixel(transparent);
    const QRgb onePixel = ToPixel(oneColour);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb c = row[x];
            // This method sets the flag but does not clear it, so a caller interested in one
            // picture must clear it first, as DrawBitmapEx does.
            if (c & 0xFF000000u) hasAlpha_ = true;
            QRgb d = 0;
            if (!(useTransparent && c == transparentPixel)) {
                d = (flags & IMAGE_GREY) ? ToGrey(c) : c;
                if (flags & IMAGE_DARKER) d = Darken(d, 0.75);
                if (flags & IMAGE_LIGHTER) d = Lighten(d, 0.25);
                if (flags & IMAGE_ONECOLOUR) d = onePixel;
            }
            // Inversion comes last and so turns the 0 of a transparent pixel into white. Together
            // with IMAGE_ONECOLOUR in white this yields a mask: black for the picture, white for
            // what is transparent.
            if (flags & IMAGE_INVERTED) d = Invert(d);
            row[x] = (c & 0xFF000000u) | (d & 0x00FFFFFFu);
        }
    }
    return out;
}

std::vector<double> CPPDrawManager::BlurFactors(const QImage& work, int bw, int bh) {
    const int w = work.width(), h = work.height();
    std::vector<double> rows(static_cast<size_t>(w) * h);
    // The window is the centre and rx pixels on either side, which adds up to bw only when bw is
    // odd; DrawSoftShadow makes sure of that.
    const int rx = bw / 2, ry = bh / 2;
    // prefix[i] is the sum of the first i values, hence the extra element. A window sum is then
    // one subtraction, whatever the blur size.
    std::vector<double> prefix(static_cast<size_t>(std::max(w, h)) + 1);
    for (int y = 0; y < h; ++y) {  // running sums along the rows
        auto* line = reinterpret_cast<const QRgb*>(work.constScanLine(y));
        prefix[0] = 0;
        for (int x = 0; x < w; ++x) prefix[x + 1] = prefix[x] + qBlue(line[x]);
        for (int x = 0; x < w; ++x) {
            const int a = x - rx, b = x + rx;
            const int ia = std::max(a, 0), ib = std::min(b, w - 1);
            // Window pixels beyond the edge count as white. With w = 10, bw = 5 and x = 0 the
            // window is -2 to 2, so two outside pixels add 510 to the sum of pixels 0 to 2.
            const int outside = (ia - a) + (b - ib);
            rows[static_cast<size_t>(y) * w + x] = prefix[ib + 1] - prefix[ia] + 255.0 * outside;
        }
    }
    std::vector<double> factors(rows.size());
    const double outsideRow = 255.0 * bw;
    const double total = 255.0 * bw * bh;
    for (int x = 0; x < w; ++x) {  // then along the columns
        prefix[0] = 0;
        for (int y = 0; y < h; ++y) prefix[y + 1] = prefix[y] + rows[static_cast<size_t>(y) * w + x];
        for (int y = 0; y < h; ++y) {
            const int a = y - ry, b = y + ry;
            const int ia = std::max(a, 0), ib = std::min(b, h - 1);
            const int outside = (ia - a) + (b - ib);
            // Dividing only here keeps the sums whole numbers, so an all-white window gives
            // exactly 1, which DrawSoftShadow draws as fully clear.
            factors[static_cast<size_t>(y) * w + x] = (prefix[ib + 1] - prefix[ia] + outsideRow * outside) / total;
        }
    }
    return factors;
}

void CPPDrawManager::DrawSoftShadow(QPainter& dc, int x, int y, int width, int height, const QImage& mask,
                                    bool blurred, int bw, int bh) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || mask.isNull()) return;
    QImage work(width, height, QImage::Format_ARGB32);
    if (work.isNull()) return;
    work.fill(0xFFFFFFFFu);
    std::vector<double> factors;
    if (blurred) {
        bw = std::clamp(bw, 1, 255);
        bh = std::clamp(bh, 1, 255);
        if (bw % 2 == 0) ++bw;
        if (bh % 2 == 0) ++bh;
        // The mask shrinks by the blur size and is centred, so the soft edge fits into width x
        // height. If nothing is left of it, the area stays white and no shadow appears.
        const int mw = width - bw, mh = height - bh;
        if (mw > 0 && mh > 0) {
            QPainter p(&work);
            p.drawImage(QRect(bw / 2, bh / 2, mw, mh), mask.convertToFormat(QImage::Format_ARGB32));
        }
        factors = BlurFactors(work, bw, bh);
    } else {
        QPainter p(&work);
        p.drawImage(0, 0, mask.convertToFormat(QImage::Format_ARGB32));
        p.end();
        factors.resize(static_cast<size_t>(width) * height);
        for (int yy = 0; yy < height; ++yy) {
            auto* line = reinterpret_cast<const QRgb*>(work.constScanLine(yy));
            for (int xx = 0; xx < width; ++xx) factors[static_cast<size_t>(yy) * width + xx] = qBlue(line[xx]) / 255.0;
        }
    }
    // Darkening by f is black drawn over the screen at opacity 1 - f.
    QImage shade(width, height, QImage::Format_ARGB32);
    for (int yy = 0; yy < height; ++yy) {
        auto* line = reinterpret_cast<QRgb*>(shade.scanLine(yy));
        for (int xx = 0; xx < width; ++xx) {
            const double f = factors[static_cast<size_t>(yy) * width + xx];
            // f = 0 gives alpha 255, f = 0.5 gives 128, and f = 1 gives 0, leaving the screen as
            // it is.
            const int a = f >= 1 || f < 0 ? 0 : static_cast<int>((1 - f) * 255 + 0.5);
            line[xx] = qRgba(0, 0, 0, a);
        }
    }
    dc.drawImage(x, y, shade);
}

void CPPDrawManager::DrawMaskedImage(QPainter& dc, int x, int y, const QImage& image, const QImage& mask) {
    // The mask is black where the image shows and white where it is transparent.
    QImage out = image;
    for (int yy = 0; yy < out.height(); ++yy) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(yy));
        auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(yy));
        // Shown pixels are forced opaque because a picture from ToDib may carry alpha 0. The mask
        // must be 32-bit and at least as large as the image.
        for (int xx = 0; xx < out.width(); ++xx) line[xx] = (m[xx] & 0x00FFFFFFu) ? 0u : (line[xx] | 0xFF000000u);
    }
    dc.drawImage(x, y, out);
}

void CPPDrawManager::DrawBitmapEx(QPainter& dc, int x, int y, int width, int height, const QImage& bitmap,
                                  bool useTransparent, COLORREF transparent, unsigned flags, bool offset, int ox,
                                  int oy, int bw, int bh, COLORREF colour) {
    hasAlpha_ = false;
    if (bitmap.isNull() || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
    QImage b = ToDib(bitmap);
    // Nearest-pixel scaling keeps the transparent colour exact; smooth scaling would blend it at
    // the edges, and the comparison in MakeImageVariant would miss it.
    if (b.size() != QSize(width, height)) b = b.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QImage mask = MakeImageVariant(b, width, height, IMAGE_INVERTED | IMAGE_ONECOLOUR, useTransparent,
                                         transparent, 0xFFFFFF);
    const QImage image = MakeImageVariant(b, width, height, flags, useTransparent, transparent, colour);
    if (mask.isNull() || image.isNull()) return;
    // With a shadow, the offset moves only the shadow and the picture stays at x, y; without one
    // it moves the picture itself.
    const int px = offset ? x + ox : x, py = offset ? y + oy : y;
    if (flags & (IMAGE_SHADOW | IMAGE_BLURRED_SHADOW)) {
        const bool alpha = hasAlpha_;
        // The colour is inverted beforehand because IMAGE_INVERTED flips it back: picture pixels
        // end in the shadow colour, transparent ones in white. DrawSoftShadow reads only the blue
        // channel of the result as brightness.
        const QImage shadowMask = MakeImageVariant(b, width, height, IMAGE_INVERTED | IMAGE_ONECOLOUR,
                                                   useTransparent, transparent, Invert(colour) & 0x00FFFFFFu);
        QImage sm = shadowMask;
        if (alpha) {  // pixels without coverage leave the screen alone
            for (int yy = 0; yy < sm.height(); ++yy) {
                auto* line = reinterpret_cast<QRgb*>(sm.scanLine(yy));
                for (int xx = 0; xx < sm.width(); ++xx)
                    if (qAlpha(line[xx]) < 128) line[xx] = 0xFFFFFFFFu;
            }
        }
        DrawSoftShadow(dc, px, py, width, height, sm, (flags & IMAGE_BLURRED_SHADOW) != 0, bw, bh);
        hasAlpha_ = alpha;
        if (hasAlpha_) AlphaChannelCopy(dc, x, y, width, height, image, 0, 0);
        else DrawMaskedImage(dc, x, y, image, mask);
        return;
    }
    if (hasAlpha_) AlphaChannelCopy(dc, px, py, width, height, image, 0, 0);
    else DrawMaskedImage(dc, px, py, image, mask);
}

void CPPDrawManager::DrawIconEx(QPainter& dc, int x, int y, int width, int height, const QImage& icon, unsigned flags,
                                bool offset, int ox, int oy, int bw, int bh, COLORREF colour) {
    hasAlpha_ = false;
    if (icon.isNull() || width <= 0 || height <= 0) return;
    QImage copy = icon.size() == QSize(width, height) ? icon : StretchIconTo(icon, width, height);
    if (copy.isNull()) return;
    // An icon keeps its coverage in its alpha channel; one without alpha is opaque.
    copy = copy.convertToFormat(QImage::Format_ARGB32);
    // ToDib leaves the alpha of this ARGB32 copy alone, so coverage, not a transparent colour,
    // decides what shows.
    DrawBitmapEx(dc, x, y, width, height, copy, false, 0, flags, offset, ox, oy, bw, bh, colour);
}

void CPPDrawManager::DrawStripItem(QPainter& dc, int x, int y, int width, int height, const QImage& strip, int index,
                                   int cellW, int cellH, bool useTransparent, COLORREF transparent, unsigned flags,
                                   bool offset, int ox, int oy, int bw, int bh, COLORREF colour) {
    if (strip.isNull() || cellW <= 0 || cellH <= 0) return;
    // Only whole cells count: a strip 70 pixels wide with 16-pixel cells has 4 columns.
    const int columns = strip.width() / cellW, rows = strip.height() / cellH;
    if (columns <= 0 || rows <= 0 || index < 0 || index >= columns * rows) return;
    // Cells run left to right, then down: with 4 columns, index 5 is column 1 of row 1, counting
    // from 0.
    const QImage cell = strip.copy(cellW * (index % columns), cellH * (index / columns), cellW, cellH);
    DrawBitmapEx(dc, x, y, width, height, cell, useTransparent, transparent, flags, offset, ox, oy, bw, bh, colour);
}
