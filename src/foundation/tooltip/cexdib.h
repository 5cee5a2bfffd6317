#pragma once
// The palettised effect bitmap of the drawing effects: a header, a palette and
// bottom-up pixel rows padded to four bytes, drawn through a QImage.
#include <QtGui/QImage>

#include <cstdint>
#include <vector>

class QPainter;

class CCeXDib {
public:
    CCeXDib() = default;
    virtual ~CCeXDib();
    CCeXDib(const CCeXDib&) = delete;
    CCeXDib& operator=(const CCeXDib&) = delete;

    // Makes a width x height bitmap of 1, 4 or 8 bits per pixel (pixels 0, palette
    // black). False for a size or bit count that cannot be held.
    bool Allocate(int width, int height, int bits);
    void Release();
    uint8_t* PixelData();
    int RowBytes() const { return rowBytes_; }
    int PaletteEntries() const { return paletteEntries_; }
    int PaletteBytes() const { return paletteEntries_ * 4; }
    int ImageBytes() const { return rowBytes_ * height_; }
    int TotalBytes() const { return 40 + PaletteBytes() + ImageBytes(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Bits() const { return bits_; }

    // Mixes every palette entry with `colour` (0x00BBGGRR) by `percent` (capped at 100).
    void TintPalette(uint32_t colour, int percent);
    void FillIndex(uint8_t index);
    // Rows counted from the top.
    void PutIndex(int x, int y, uint8_t index);
    void SetPaletteEntry(int index, int red, int green, int blue);
    QRgb PaletteEntry(int index) const;
    // Draws the bitmap at its full size with its top-left corner at (x, y).
    void BlitTo(QPainter& dc, int x, int y);
    // The bitmap as an image, top row first (empty when 8-bit pixels were not allocated).
    QImage ToImage() const;

private:
    std::vector<uint8_t> pixels_;   // bottom row first
    std::vector<QRgb> palette_;
    int width_ = 0;
    int height_ = 0;
    int bits_ = 0;
    int rowBytes_ = 0;
    int paletteEntries_ = 0;
};
