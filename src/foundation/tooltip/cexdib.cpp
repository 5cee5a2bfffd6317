/*
 * Keeps an indexed bitmap in memory, with pixel rows bottom-up and a separate colour table, and
 * hands it to Qt for painting. Allocate must succeed first: it fixes the size, row length and
 * palette length that the other methods check against. Pixels and palette can then change
 * independently until ToImage copies both into a top-down QImage, which BlitTo draws.
 */
#include "foundation/tooltip/cexdib.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <new>

CCeXDib::~CCeXDib() { Release(); }

bool CCeXDib::Allocate(int width, int height, int bits) {
    // The old bitmap goes first, so a refused size leaves an empty one.
    Release();
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    // Rounds the row up to whole 32-bit units: 5 pixels at 8 bits are 40 bits, so (40 + 31) / 32 =
    // 2 units, 8 bytes. The 64-bit type keeps the total below from overflowing before its size
    // check.
    const int64_t row = ((static_cast<int64_t>(width) * bits + 31) / 32) * 4;
    const int64_t total = row * height;
    if (total > (int64_t{1} << 30)) return false;
    try {
        pixels_.assign(static_cast<size_t>(total), 0);
    } catch (const std::bad_alloc&) {
        pixels_.clear();
        return false;
    }
    width_ = width;
    height_ = height;
    bits_ = bits;
    rowBytes_ = static_cast<int>(row);
    paletteEntries_ = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    palette_.assign(static_cast<size_t>(paletteEntries_), qRgb(0, 0, 0));
    return true;
}

void CCeXDib::Release() {
    pixels_.clear();
    pixels_.shrink_to_fit();
    palette_.clear();
    width_ = height_ = bits_ = rowBytes_ = paletteEntries_ = 0;
}

uint8_t* CCeXDib::PixelData() { return pixels_.empty() ? nullptr : pixels_.data(); }

void CCeXDib::TintPalette(uint32_t colour, int percent) {
    if (pixels_.empty() || palette_.empty()) return;
    percent = std::clamp(percent, 0, 100);
    const int cr = colour & 0xFF, cg = (colour >> 8) & 0xFF, cb = (colour >> 16) & 0xFF;
    for (QRgb& e : palette_) {
        e = qRgb((cr * percent + qRed(e) * (100 - percent)) / 100, (cg * percent + qGreen(e) * (100 - percent)) / 100,
                 (cb * percent + qBlue(e) * (100 - percent)) / 100);
    }
}

void CCeXDib::FillIndex(uint8_t index) { std::fill(pixels_.begin(), pixels_.end(), index); }

void CCeXDib::PutIndex(int x, int y, uint8_t index) {
    if (pixels_.empty() || palette_.empty() || bits_ != 8) return;
    if (x < 0 || x >= width_ || y < 0 || y >= height_) return;
    // Stored row 0 is the bottom one, so y = 0 of a 10-row bitmap lands in row 9.
    pixels_[static_cast<size_t>(x) + static_cast<size_t>(height_ - y - 1) * rowBytes_] = index;
}

void CCeXDib::SetPaletteEntry(int index, int red, int green, int blue) {
    if (index < 0 || index >= paletteEntries_) return;
    palette_[static_cast<size_t>(index)] = qRgb(red & 0xFF, green & 0xFF, blue & 0xFF);
}

QRgb CCeXDib::PaletteEntry(int index) const {
    return index >= 0 && index < paletteEntries_ ? palette_[static_cast<size_t>(index)] : 0;
}

QImage CCeXDib::ToImage() const {
    if (pixels_.empty() || bits_ != 8) return {};
    QImage image(width_, height_, QImage::Format_Indexed8);
    if (image.isNull()) return {};
    image.setColorTable(QList<QRgb>(palette_.begin(), palette_.end()));
    for (int r = 0; r < height_; ++r) {
        // Copies width_ bytes, not rowBytes_: the padding holds no pixels and the QImage has its
        // own row length.
        std::copy_n(pixels_.data() + static_cast<size_t>(r) * rowBytes_, width_, image.scanLine(height_ - 1 - r));
    }
    return image;
}

void CCeXDib::BlitTo(QPainter& dc, int x, int y) {
    const QImage image = ToImage();
    if (!image.isNull()) dc.drawImage(x, y, image);
}
