/*
 * Walks a recording held in memory from head to head and lists where each frame's data lies,
 * without copying it. An optional span head is stepped over first, and the walk ends at the first
 * head that is unknown, too long or cut short, keeping the frames found before it.
 */
#include "player/dev_rec.h"

#include <cstring>

namespace fdplayer {

namespace {

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Size of the head in front of a frame of this type; 0 for a type that is no frame.
size_t HeadSize(uint32_t type) {
    switch (type) {
    case kDevVideoI:
    case kDevVideoP: return 32;
    case kDevAudio:
    case kDevAudio99: return 16;
    default: return 0;
    }
}

}  // namespace

DevRecording WalkDevRecording(const uint8_t* data, size_t size) {
    DevRecording rec;
    if (!data) return rec;
    size_t pos = 0;
    if (size >= kSpanHeadRoom && U32(data) == kSpanHeadMagic && U32(data + 4) == 8) {
        rec.spanHead = true;
        pos = kSpanHeadRoom;
    }
    while (pos < size) {
        if (size - pos < 16) {
            rec.cut = true;
            break;
        }
        const uint32_t type = U32(data + pos);
        const size_t head = HeadSize(type);
        const uint32_t length = U32(data + pos + 4);
        // The head is checked before it is subtracted, because the unsigned difference would
        // otherwise wrap and let a bad length pass.
        if (head == 0 || length > kDevMaxFrame || size - pos < head || size - pos - head < length) {
            rec.cut = true;
            break;
        }
        uint64_t stamp = 0;
        if (head == 32) stamp = uint64_t(U32(data + pos + 16)) | uint64_t(U32(data + pos + 20)) << 32;
        else if (type == kDevAudio) stamp = uint64_t(U32(data + pos + 8)) | uint64_t(U32(data + pos + 12)) << 32;
        rec.frames.push_back(DevFrame{type, stamp, pos + head, length});
        if (head == 32) ++rec.videoFrames;
        // An audio frame at 0 with 100 data bytes puts the next head at 116.
        pos += head + length;
    }
    return rec;
}

}  // namespace fdplayer
