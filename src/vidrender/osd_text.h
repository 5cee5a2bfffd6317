#pragma once
// On-screen text slots and their rendering into coverage masks with the X server's
// fonts (no font library needed on the client side).
#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vidrender {

struct TextSlot {
    std::string text;    // empty: slot off
    int x = 0;
    int y = 0;
    int bottom = 0;      // 1: y counts upwards from the bottom edge of the frame
    uint32_t colour = 0; // 0x00BBGGRR
    bool operator==(const TextSlot&) const = default;
};

class TextSlots {
public:
    static constexpr int kSlots = 6;
    static constexpr size_t kMaxText = 511;

    // Slots outside 0..5 are ignored; texts longer than 511 bytes are cut (never in
    // the middle of a UTF-8 character).
    void Set(int slot, const char* text, int x, int y, int bottom, uint32_t colour);
    // A consistent copy of every slot, with a number that changes on every Set.
    std::array<TextSlot, kSlots> Snapshot(uint64_t* version = nullptr) const;

private:
    mutable std::mutex mu_;
    std::array<TextSlot, kSlots> slots_;
    uint64_t version_ = 0;
};

// A rendered text: coverage 0 or 255 per pixel, rows top-down.
struct TextMask {
    int width = 0;
    int height = 0;
    int lineHeight = 0;
    std::vector<uint8_t> alpha;
};

class TextRaster {
public:
    explicit TextRaster(Display* display) : display_(display) {}
    ~TextRaster();
    TextRaster(const TextRaster&) = delete;
    TextRaster& operator=(const TextRaster&) = delete;

    // Renders UTF-8 text (line breaks start new lines, one line height lower) with the
    // face when the server has it, else the server's fixed font, at about
    // `pixelHeight` pixels per line (0: the default size).
    TextMask Render(const std::string& text, int pixelHeight, const std::string& face);

private:
    struct Font {
        XFontStruct* font = nullptr;
        int scale = 1;
    };
    Font Load(int pixelHeight, const std::string& face);

    Display* display_;
    std::map<std::pair<std::string, int>, Font> fonts_;
};

// Blends a mask into 32-bit pixels (blue, green, red, x) at (x, y), clipped.
void BlendMask(const TextMask& mask, uint32_t colour, int x, int y, uint8_t* pixels, int width,
               int height, ptrdiff_t stride);

// The same into a picture drawn at another size: output pixel (x, y) shows frame pixel
// (columns[x], rows[y]), so the text comes out as it would on the frame scaled to the
// picture's size (nearest pixel).
void BlendMaskMapped(const TextMask& mask, uint32_t colour, int x, int y, uint8_t* pixels, ptrdiff_t stride,
                     const std::vector<int>& columns, const std::vector<int>& rows);

}  // namespace vidrender
