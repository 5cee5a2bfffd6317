#pragma once
// Recordings as a recorder stores them and the client downloads them: frames one
// after another, each behind its own head (all numbers little-endian):
//   video "\0" "0dc" (key) / "\0" "1dc": 32 bytes: 0 u32 type, 4 u32 data length,
//                                         16 u32 stamp low, 20 u32 stamp high
//   audio "02dc":                         16 bytes: 0 u32 type, 4 u32 data length,
//                                         8 u32 stamp low, 12 u32 stamp high
//   audio "99dc":                         16 bytes: 0 u32 type, 4 u32 data length
// Stamps are microseconds. A time span downloaded through a playback session holds a
// 512-byte head (its first word 0x12345678, its second 8) before the same frames.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fdplayer {

inline constexpr uint32_t kDevVideoI = 0x63643000, kDevVideoP = 0x63643100;
inline constexpr uint32_t kDevAudio = 0x63643230, kDevAudio99 = 0x63643939;
inline constexpr uint32_t kSpanHeadMagic = 0x12345678;
inline constexpr size_t kSpanHeadRoom = 512;
inline constexpr uint32_t kDevMaxFrame = 16 * 1024 * 1024;

struct DevFrame {
    uint32_t type;
    uint64_t stamp;  // 0 for frames whose head carries none
    size_t offset;   // of the frame's data in the file
    size_t length;
};

struct DevRecording {
    std::vector<DevFrame> frames;  // every whole frame up to the first one cut short or damaged
    size_t videoFrames = 0;
    bool spanHead = false;  // the file starts with a span download's head
    bool cut = false;       // bytes after the last whole frame
};

// The frames of a file image. A file that does not start like a recorder's recording
// (or a span download) gives no frames.
DevRecording WalkDevRecording(const uint8_t* data, size_t size);

}  // namespace fdplayer
