#pragma once
// The drawing effects of the tool tip and its markup drawer: numbered background
// effects (solid, gradients, palette effects), styled frames and lines, constant and
// per-pixel alpha copies, image variants and soft shadows.
//
// Pictures are QImages. A picture whose alpha bytes are all 0 has no alpha channel (as
// a plain device-independent bitmap): it is drawn opaque, with its transparent colour
// left out when one is given. Darkening the screen behind a shadow is drawn as black
// with the matching opacity, so it works on any painter.
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtGui/QImage>

#include <cstdint>
#include <vector>

#include "foundation/tooltip/cexdib.h"
#include "foundation/tooltip/fx_random.h"

class QPainter;

class CPPDrawManager {
public:
    using COLORREF = uint32_t;

    enum Effect {
        EFFECT_TRANSPARENT = -1, EFFECT_SOLID = 0, EFFECT_HGRADIENT, EFFECT_VGRADIENT, EFFECT_HCGRADIENT,
        EFFECT_VCGRADIENT, EFFECT_3HGRADIENT, EFFECT_3VGRADIENT, EFFECT_NOISE, EFFECT_DIAGSHADE, EFFECT_HSHADE,
        EFFECT_VSHADE, EFFECT_HBUMP, EFFECT_VBUMP, EFFECT_SOFTBUMP, EFFECT_HARDBUMP, EFFECT_METAL
    };
    enum VariantFlags : unsigned {
        IMAGE_GREY = 0x0001, IMAGE_DARKER = 0x0002, IMAGE_LIGHTER = 0x0004, IMAGE_ONECOLOUR = 0x0008,
        IMAGE_SHADOW = 0x0100, IMAGE_BLURRED_SHADOW = 0x0200, IMAGE_INVERTED = 0x8000
    };

    CPPDrawManager() = default;
    virtual ~CPPDrawManager() = default;
    CPPDrawManager(const CPPDrawManager&) = delete;
    CPPDrawManager& operator=(const CPPDrawManager&) = delete;

    // Colour functions on 0xAARRGGBB pixels.
    static QRgb ToGrey(QRgb pixel);
    static QRgb Invert(QRgb pixel);
    static QRgb Darken(QRgb pixel, double factor);
    static QRgb Lighten(QRgb pixel, double factor);
    static QRgb Mix(QRgb c1, double w1, QRgb c2, double w2);
    // A COLORREF as a pixel (red and blue swapped, top byte 0).
    static QRgb ToPixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

    static QSize IconSize(const QImage& icon) { return icon.isNull() ? QSize(0, 0) : icon.size(); }
    static QSize BitmapSize(const QImage& bitmap) { return bitmap.isNull() ? QSize(0, 0) : bitmap.size(); }
    static QImage StretchIconTo(const QImage& icon, int width, int height);
    // A picture in the drawing form: 32-bit, alpha bytes 0 when it has no alpha channel.
    static QImage ToDib(const QImage& image);

    void FillEffect(QPainter& dc, int effect, const QRect& rect, COLORREF begin, COLORREF middle, COLORREF end,
                    int granularity, int tintPercent);
    static void DrawGradient(QPainter& dc, const QRect& rect, COLORREF from, COLORREF to, bool horizontal);
    // Tiles the source block (sx, sy, tileW, tileH) over the area, cut at its edges.
    static void TileCopy(QPainter& dc, int x, int y, int width, int height, const QImage& src, int sx, int sy,
                         int tileW, int tileH);
    static void DrawFrame(QPainter& dc, int left, int top, int right, int bottom, COLORREF topLeft,
                          COLORREF bottomRight, int style, int width);
    static void DrawStyledLine(QPainter& dc, int x1, int y1, int x2, int y2, COLORREF colour, int style, int width);
    static void BlendCopy(QPainter& dc, int x, int y, int width, int height, const QImage& src, int sx, int sy,
                          int percent);
    static void AlphaChannelCopy(QPainter& dc, int x, int y, int width, int height, const QImage& src, int sx,
                                 int sy);

    QImage MakeImageVariant(const QImage& bitmap, int width, int height, unsigned flags, bool useTransparent,
                            COLORREF transparent, COLORREF oneColour);
    // Darkens the block at (x, y) by the mask's blue byte (white leaves the screen as it was).
    static void DrawSoftShadow(QPainter& dc, int x, int y, int width, int height, const QImage& mask, bool blurred,
                               int blurW, int blurH);
    // The darkening factor of every pixel (row by row), 1 meaning unchanged.
    static std::vector<double> BlurFactors(const QImage& work, int blurW, int blurH);

    void DrawBitmapEx(QPainter& dc, int x, int y, int width, int height, const QImage& bitmap, bool useTransparent,
                      COLORREF transparent, unsigned flags, bool offset, int offsetX, int offsetY, int blurW,
                      int blurH, COLORREF colour);
    void DrawIconEx(QPainter& dc, int x, int y, int width, int height, const QImage& icon, unsigned flags,
                    bool offset, int offsetX, int offsetY, int blurW, int blurH, COLORREF colour);
    void DrawStripItem(QPainter& dc, int x, int y, int width, int height, const QImage& strip, int index,
                       int cellW, int cellH, bool useTransparent, COLORREF transparent, unsigned flags, bool offset,
                       int offsetX, int offsetY, int blurW, int blurH, COLORREF colour);

    bool HasAlpha() const { return hasAlpha_; }
    CCeXDib& EffectBitmap() { return dib_; }
    void SeedNoise(uint32_t seed) { random_.Seed(seed); }

private:
    void BuildPalette(COLORREF begin, COLORREF middle, COLORREF end, int tintPercent);
    // Renders `part` (top-down, within the w x h block) of a palette effect into the bitmap,
    // which has the part's size.
    void RenderPaletteEffect(int effect, int granularity, int w, int h, const QRect& part);
    void DrawMaskedImage(QPainter& dc, int x, int y, const QImage& image, const QImage& mask);

    CCeXDib dib_;
    CFxRandom random_;
    bool hasAlpha_ = false;
};
