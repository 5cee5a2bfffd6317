/*
 * Keeps the on-screen texts and turns a text into a mask that can be blended into 32-bit pixels.
 * TextRaster::Render gets a server font from Load, draws the lines into an off-screen pixmap,
 * reads it back and enlarges it by the font's whole-number scale. BlendMask then puts the mask on
 * a frame-sized picture and BlendMaskMapped on one of another size, both working on memory alone.
 * TextSlots has its own lock; TextRaster has none, so calls on one raster must not overlap.
 */
#include "vidrender/osd_text.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

namespace vidrender {
namespace {

// Used when the asked height is 0 or less; the font is then not enlarged.
constexpr int kDefaultPixels = 13;
// Limits the pixmap as well as the enlarged mask, so a mask takes at most 4096 * 4096 bytes.
constexpr int kMaxMaskSide = 4096;

// Decodes UTF-8 into the 16-bit characters, high byte first, that the Xlib text calls take. The
// bytes C3 A9 give (3 << 6) | 0x29 = 0xE9, stored as 00 E9. A stray byte or a two- or three-byte
// character cut off at the end gives '?' and advances by one byte, so the loop always moves on.
std::vector<XChar2b> ToChar2b(const std::string& s) {
    std::vector<XChar2b> out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        uint32_t cp = '?';
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
            len = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
            cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;  // outside the fonts' 16-bit range
        }
        // May step past the end when a four-byte character is cut off; the loop condition then
        // ends the loop.
        i += len;
        out.push_back(XChar2b{static_cast<unsigned char>(cp >> 8), static_cast<unsigned char>(cp)});
    }
    return out;
}

// There is at least one line, and a line break at the end adds an empty one. Dropping '\r' makes
// "\r\n" a single break.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n') {
            lines.emplace_back();
        } else if (c != '\r') {
            lines.back() += c;
        }
    }
    return lines;
}

// Pixel size field of an XLFD name, 0 when scalable or unreadable.
int PixelSize(const char* name) {
    // The pixel size follows the seventh dash: in "-misc-fixed-medium-r-normal--13-..." the empty
    // sixth field still counts, and the result is 13.
    int field = 0;
    for (const char* p = name; *p; ++p) {
        if (*p == '-' && ++field == 7) return std::atoi(p + 1);
    }
    return 0;
}

}  // namespace

void TextSlots::Set(int slot, const char* text, int x, int y, int bottom, uint32_t colour) {
    if (slot < 0 || slot >= kSlots) return;
    std::string t = text ? text : "";
    if (t.size() > kMaxText) {
        // The text is longer than 511 bytes here, so t[cut] exists. If a two-byte character takes
        // bytes 510 and 511, t[511] is a continuation byte, cut goes back to 510 and the whole
        // character is dropped.
        size_t cut = kMaxText;
        while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
        t.resize(cut);
    }
    std::lock_guard lock(mu_);
    slots_[slot] = TextSlot{std::move(t), x, y, bottom, colour};
    // Counted under the same lock as the slot, so the number in a snapshot belongs to the texts
    // copied with it.
    ++version_;
}

std::array<TextSlot, TextSlots::kSlots> TextSlots::Snapshot(uint64_t* version) const {
    std::lock_guard lock(mu_);
    if (version) *version = version_;
    return slots_;
}

// The fonts are freed through the display, so the raster must be destroyed before its connection
// is closed.
TextRaster::~TextRaster() {
    for (auto& [key, f] : fonts_) {
        if (f.font) XFreeFont(display_, f.font);
    }
}

// Each pair of face and asked height is looked up on the server once. A failed search is
// remembered too, as a null font, so a missing font does not cost a server query for every text.
TextRaster::Font TextRaster::Load(int pixelHeight, const std::string& face) {
    const auto key = std::make_pair(face, pixelHeight);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;

    const int wanted = pixelHeight > 0 ? pixelHeight : kDefaultPixels;
    Font result;
    auto tryPattern = [&](const std::string& pattern) {
        int count = 0;
        char** names = XListFonts(display_, pattern.c_str(), 1000, &count);
        if (!names) return false;
        const char* best = nullptr;
        int bestSize = 0;
        for (int i = 0; i < count; ++i) {
            const int size = PixelSize(names[i]);
            // Scalable fonts report 0 and are passed over; this also keeps bestSize from being 0
            // in the division below.
            if (size <= 0) continue;
            // The largest size not above the wanted one, else the smallest there is.
            const bool better = !best || (size <= wanted && (bestSize > wanted || size > bestSize)) ||
                                (size > wanted && bestSize > wanted && size < bestSize);
            // With 20 wanted and sizes 24, 13 and 18 listed in that order, 24 is taken first, 13
            // replaces it because 24 is too large, and 18 replaces 13 as the closer one.
            if (better) {
                best = names[i];
                bestSize = size;
            }
        }
        if (best) {
            result.font = XLoadQueryFont(display_, best);
            // Small fonts are enlarged by whole steps: 40 wanted with a 13-pixel font gives 3, so
            // about 39 pixels. A font larger than wanted would give 0 and is held at 1.
            result.scale = pixelHeight > 0 ? std::clamp(wanted / bestSize, 1, 16) : 1;
        }
        // Only now, because best points into this list.
        XFreeFontNames(names);
        return result.font != nullptr;
    };
    bool ok = false;
    // A dash would shift the fields of the pattern and '*' or '?' would match other fonts, so such
    // a face goes straight to the fallback.
    if (!face.empty() && face.find_first_of("-*?") == std::string::npos)
        ok = tryPattern("-*-" + face + "-medium-r-normal--*-*-*-*-*-*-iso10646-1");
    if (!ok) ok = tryPattern("-misc-fixed-medium-r-*--*-*-*-*-c-*-iso10646-1");
    if (!ok) result.font = XLoadQueryFont(display_, "fixed");
    fonts_[key] = result;
    return result;
}

// Every failure returns a mask of width and height 0, for which the blending functions draw
// nothing.
TextMask TextRaster::Render(const std::string& text, int pixelHeight, const std::string& face) {
    TextMask mask;
    if (!display_ || text.empty()) return mask;
    const Font f = Load(pixelHeight, face);
    if (!f.font) return mask;

    const auto lines = Lines(text);
    std::vector<std::vector<XChar2b>> glyphs;
    // Starts at 1 because a text of line breaks only measures 0, and the server refuses a pixmap
    // without width.
    int width = 1;
    for (const auto& line : lines) {
        glyphs.push_back(ToChar2b(line));
        width = std::max(width, XTextWidth16(f.font, glyphs.back().data(),
                                             static_cast<int>(glyphs.back().size())));
    }
    const int lineHeight = f.font->ascent + f.font->descent;
    if (lineHeight <= 0) return mask;
    width = std::min(width, kMaxMaskSide);
    const int height = std::min(lineHeight * static_cast<int>(lines.size()), kMaxMaskSide);

    const Window root = DefaultRootWindow(display_);
    const int depth = DefaultDepth(display_, DefaultScreen(display_));
    Pixmap pixmap = XCreatePixmap(display_, root, width, height, depth);
    GC gc = XCreateGC(display_, pixmap, 0, nullptr);
    XSetForeground(display_, gc, 0);
    XFillRectangle(display_, pixmap, gc, 0, 0, width, height);
    // Background 0 and ink with all bits set let the read-back tell them apart by a test for
    // non-zero, whatever the depth and colour layout of the screen.
    XSetForeground(display_, gc, ~0ul);
    XSetFont(display_, gc, f.font->fid);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const int baseline = static_cast<int>(i) * lineHeight + f.font->ascent;
        // Lines that would start below the capped height are not drawn.
        if (baseline - f.font->ascent >= height) break;
        XDrawString16(display_, pixmap, gc, 0, baseline, glyphs[i].data(),
                      static_cast<int>(glyphs[i].size()));
    }
    XImage* image = XGetImage(display_, pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
    XFreeGC(display_, gc);
    XFreePixmap(display_, pixmap);
    if (!image) return mask;

    // Each font pixel becomes a block of s by s mask pixels: with s = 3, mask columns 0 to 2 read
    // image column 0. The mask is never larger than the image times s, so x / s and y / s stay
    // inside the image.
    const int s = f.scale;
    mask.width = std::min(width * s, kMaxMaskSide);
    mask.height = std::min(height * s, kMaxMaskSide);
    mask.lineHeight = lineHeight * s;
    mask.alpha.assign(static_cast<size_t>(mask.width) * mask.height, 0);
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            if (XGetPixel(image, x / s, y / s) != 0)
                mask.alpha[static_cast<size_t>(y) * mask.width + x] = 255;
        }
    }
    XDestroyImage(image);
    return mask;
}

void BlendMask(const TextMask& mask, uint32_t colour, int x, int y, uint8_t* pixels, int width,
               int height, ptrdiff_t stride) {
    // Red is in the low byte of the colour but third in a pixel: 0x0000FF gives r = 255, which
    // goes to p[2]. The fourth byte of a pixel is left as it is.
    const uint8_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    for (int my = 0; my < mask.height; ++my) {
        const int py = y + my;
        if (py < 0 || py >= height) continue;
        uint8_t* row = pixels + py * stride;
        for (int mx = 0; mx < mask.width; ++mx) {
            const int px = x + mx;
            if (px < 0 || px >= width) continue;
            const int a = mask.alpha[static_cast<size_t>(my) * mask.width + mx];
            if (a == 0) continue;
            uint8_t* p = row + px * 4;
            p[0] = static_cast<uint8_t>((b * a + p[0] * (255 - a)) / 255);
            p[1] = static_cast<uint8_t>((g * a + p[1] * (255 - a)) / 255);
            p[2] = static_cast<uint8_t>((r * a + p[2] * (255 - a)) / 255);
        }
    }
}

// Walks over the output pixels and looks up the mask for each, so a shrunken text has no gaps and
// pixels outside the mask are skipped. With x = 10 and columns[4] = 12, output column 4 shows mask
// column 2. The picture must have at least columns.size() by rows.size() pixels.
void BlendMaskMapped(const TextMask& mask, uint32_t colour, int x, int y, uint8_t* pixels, ptrdiff_t stride,
                     const std::vector<int>& columns, const std::vector<int>& rows) {
    if (mask.width <= 0 || mask.height <= 0) return;
    const uint8_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    for (size_t oy = 0; oy < rows.size(); ++oy) {
        const int my = rows[oy] - y;
        if (my < 0 || my >= mask.height) continue;
        const uint8_t* alpha = mask.alpha.data() + static_cast<size_t>(my) * mask.width;
        uint8_t* row = pixels + static_cast<ptrdiff_t>(oy) * stride;
        for (size_t ox = 0; ox < columns.size(); ++ox) {
            const int mx = columns[ox] - x;
            if (mx < 0 || mx >= mask.width) continue;
            const int a = alpha[mx];
            if (a == 0) continue;
            uint8_t* p = row + ox * 4;
            p[0] = static_cast<uint8_t>((b * a + p[0] * (255 - a)) / 255);
            p[1] = static_cast<uint8_t>((g * a + p[1] * (255 - a)) / 255);
            p[2] = static_cast<uint8_t>((r * a + p[2] * (255 - a)) / 255);
        }
    }
}

}  // namespace vidrender
