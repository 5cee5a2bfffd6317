/*
 * Walks a GIF byte buffer block by block and cuts single frames out of it as small GIF files. The
 * screen has to be read first, because its colour-table size and block start feed the counting and
 * the cutting. Both of those step through the data by the length GifBlockLength returns, and a
 * length of 0 ends the walk. The position between two cuts is held by the caller, so nothing is
 * remembered here.
 */
#include "foundation/controls/gif_blocks.h"

#include <cstring>

namespace fdui {
namespace {

constexpr uint8_t kExtension = 0x21, kImage = 0x2C, kTrailer = 0x3B;
constexpr uint8_t kPlainText = 0x01, kGraphicControl = 0xF9, kComment = 0xFE, kApplication = 0xFF;

int Word(const uint8_t* p) { return p[0] | (p[1] << 8); }

// The low three bits give the number of entries as a power of two, at three bytes an entry: flags
// 0x80 mean 2 entries or 6 bytes, 0x87 mean 256 entries or 768 bytes.
size_t ColorTableBytes(uint8_t flags) {
    return (flags & 0x80) ? 3u * (size_t(1) << ((flags & 7) + 1)) : 0;
}

// Sum of the sub-blocks from `pos` on, with the terminator; 0 when they run past the end.
size_t SubBlocksLength(const uint8_t* data, size_t size, size_t pos) {
    size_t len = 0;
    while (true) {
        // The bound is tested before the length byte is read. For 03 x x x 00 the sum goes from 0
        // to 4, meets the zero and gives 5.
        if (pos + len >= size) return 0;
        const uint8_t n = data[pos + len];
        if (n == 0) return len + 1;
        len += size_t(n) + 1;
    }
}

uint8_t Label(const uint8_t* data, size_t size, size_t pos) { return pos + 1 < size ? data[pos + 1] : 0; }

}  // namespace

bool IsGifSignature(const uint8_t* data, size_t size) {
    if (!data || size < 6) return false;
    return std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0;
}

bool ReadGifScreen(const uint8_t* data, size_t size, GifScreen* screen) {
    if (!IsGifSignature(data, size) || size < 13) return false;
    screen->width = Word(data + 6);
    screen->height = Word(data + 8);
    screen->colorTableSize = ColorTableBytes(data[10]);
    screen->blocksStart = 13 + screen->colorTableSize;
    // The fields are already filled in when a colour table that runs past the data makes the
    // answer false.
    return screen->blocksStart <= size;
}

size_t GifBlockLength(const uint8_t* data, size_t size, size_t pos) {
    if (!data || pos >= size) return 0;
    size_t len = 0;
    switch (data[pos]) {
    case kExtension: {
        if (pos + 2 > size) return 0;
        // Bytes ahead of the sub-blocks, introducer and label included: 3 + 12 for plain text, 3 +
        // 11 for an application block, 2 for a comment.
        size_t fixed = 0;
        switch (data[pos + 1]) {
        case kPlainText: fixed = 15; break;
        case kGraphicControl: len = 8; break;
        case kComment: fixed = 2; break;
        case kApplication: fixed = 14; break;
        default: return 0;
        }
        if (fixed) {
            const size_t sub = SubBlocksLength(data, size, pos + fixed);
            if (!sub) return 0;
            len = fixed + sub;
        }
        break;
    }
    case kImage: {
        if (pos + 11 > size) return 0;
        const size_t table = ColorTableBytes(data[pos + 9]);
        // descriptor (10 bytes), table, minimum code size (1 byte), sub-blocks
        const size_t sub = SubBlocksLength(data, size, pos + 11 + table);
        if (!sub) return 0;
        len = 11 + table + sub;
        break;
    }
    case kTrailer: len = 1; break;
    default: return 0;
    }
    // This is where a graphic control extension cut short by the end of the data is refused, since
    // its length of 8 was set without looking.
    if (len == 0 || pos + len > size) return 0;
    return len;
}

int CountGifFrames(const uint8_t* data, size_t size, const GifScreen& screen) {
    int frames = 0;
    size_t pos = screen.blocksStart;
    while (pos < size) {
        // A length above 0 guarantees progress, so the loop ends on damaged data too.
        const size_t len = GifBlockLength(data, size, pos);
        if (!len) break;
        if (data[pos] == kTrailer) break;
        if (data[pos] == kImage || (data[pos] == kExtension && Label(data, size, pos) == kPlainText)) ++frames;
        pos += len;
    }
    return frames;
}

// The screen must come from a successful ReadGifScreen on the same data, as the header copy relies
// on the table lying inside it. On failure `pos` may already have moved past skipped blocks.
bool ExtractGifFrame(const uint8_t* data, size_t size, const GifScreen& screen, size_t& pos,
                     GifFrameBytes* frame) {
    size_t len = 0;
    // skip application and comment extensions up to the frame's first block
    while (true) {
        len = GifBlockLength(data, size, pos);
        if (!len || data[pos] == kTrailer) return false;
        const uint8_t label = Label(data, size, pos);
        if (data[pos] == kExtension && (label == kApplication || label == kComment)) {
            pos += len;
            continue;
        }
        break;
    }
    // The copy starts here, so a graphic control extension and any comment or application blocks
    // between it and the picture stay in the cut file.
    const size_t first = pos;
    frame->delay = -1;
    frame->disposal = 0;
    if (data[pos] == kExtension && Label(data, size, pos) == kGraphicControl) {
        frame->delay = Word(data + pos + 4);
        // Bits 2 to 4 of the packed byte: 0x09 gives 2.
        frame->disposal = (data[pos + 3] >> 2) & 7;
        pos += len;
        while (true) {
            len = GifBlockLength(data, size, pos);
            if (!len || data[pos] == kTrailer) return false;
            const uint8_t label = Label(data, size, pos);
            if (data[pos] == kExtension && (label == kApplication || label == kComment)) {
                pos += len;
                continue;
            }
            break;
        }
    }
    if (data[pos] == kImage) {
        frame->left = Word(data + pos + 1);
        frame->top = Word(data + pos + 3);
        frame->width = Word(data + pos + 5);
        frame->height = Word(data + pos + 7);
    } else if (!(data[pos] == kExtension && Label(data, size, pos) == kPlainText)) {
        return false;  // a second graphic control extension without an image
    } else {
        frame->left = frame->top = frame->width = frame->height = 0;
    }
    pos += len;
    const size_t head = 13 + screen.colorTableSize;
    frame->gif.clear();
    frame->gif.reserve(head + (pos - first) + 1);
    frame->gif.insert(frame->gif.end(), data, data + head);
    frame->gif.insert(frame->gif.end(), data + first, data + pos);
    frame->gif.push_back(kTrailer);
    return true;
}

}  // namespace fdui
