#pragma once
// Recording files of the stream player.
//
// Layout (all numbers little-endian):
//   file head, 64 bytes:
//     0 u32 magic "FDRV"      4 u16 version (1)      6 u16 head size (64)
//     8 u32 user head length  12 u32 reserved (0)
//    16 u64 index offset (0 while the file is being written)
//    24 u32 index entries     28 u32 video frames    32 u64 first stamp
//    40 u64 last stamp        48 u32 audio frames    52 u32 CRC-32 of bytes 0..51
//    56 8 reserved bytes
//   the user head (SetFileHead), then the frames, each a 24-byte frame head
//     0 u32 magic "FDFR"  4 u32 tag  8 u32 length  12 u64 stamp  20 u32 CRC-32 of the data
//   followed by its data; when the writer is closed, the index: one 24-byte entry per
//   frame (u64 offset of the frame head, u64 stamp, u32 tag, u32 length), and the file
//   head is rewritten with the index offset.
// A file whose writer never closed (crash, power loss) has index offset 0: the reader
// then walks the frames from the start and keeps every whole frame up to the first
// one that is cut short or damaged. A file whose head is damaged is read the same
// way from its first whole frame. Closing the writer syncs the file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace streamplay {

constexpr uint32_t kFileMagic = 0x56524446;   // "FDRV"
constexpr uint32_t kFrameMagic = 0x52464446;  // "FDFR"
constexpr size_t kFileHeadSize = 64;
constexpr size_t kFrameHeadSize = 24;
constexpr size_t kIndexEntrySize = 24;
constexpr uint32_t kMaxUserHead = 64 * 1024;
constexpr uint32_t kMaxFrame = 16 * 1024 * 1024;

bool IsVideoTag(uint32_t tag);
bool IsKeyTag(uint32_t tag);
bool IsAudioTag(uint32_t tag);

// The file head written by a new writer before any frame (GetFileHead).
std::vector<uint8_t> EmptyFileHead();

class RecWriter {
public:
    ~RecWriter();
    bool Open(const std::string& path);
    // Only before the first frame.
    bool SetUserHead(const uint8_t* data, size_t length);
    bool WriteFrame(const uint8_t* data, size_t length, uint32_t tag, uint64_t stamp);
    bool Close();

private:
    bool WriteHead(uint64_t indexOffset);
    struct Entry { uint64_t offset, stamp; uint32_t tag, length; };
    int fd_ = -1;
    uint64_t pos_ = 0;
    uint32_t userHead_ = 0;
    bool framesStarted_ = false;
    std::vector<Entry> entries_;
    uint32_t video_ = 0, audio_ = 0;
    uint64_t first_ = 0, last_ = 0;
};

struct RecEntry {
    uint64_t offset;  // of the frame's data
    uint64_t stamp;
    uint32_t tag;
    uint32_t length;
};

// Reads a recording from memory or a file.
class RecReader {
public:
    bool Open(const std::string& path);
    // Parses a whole file image (the fuzz target's entry).
    bool Parse(const uint8_t* data, size_t size);
    const std::vector<RecEntry>& Entries() const { return entries_; }
    const std::vector<uint8_t>& UserHead() const { return userHead_; }
    bool Indexed() const { return indexed_; }
    std::optional<std::vector<uint8_t>> ReadFrame(size_t index) const;
    uint64_t FirstStamp() const;
    uint64_t LastStamp() const;
    uint32_t VideoFrames() const;
    uint32_t AudioFrames() const;
    // The key frame at or before (direction 0) or at or after (1) the stamp.
    std::optional<size_t> FindKey(uint64_t stamp, int direction) const;

private:
    bool Load(size_t size);
    bool LoadWithoutHead();
    // The whole frame whose head is at `pos` (before `end`); false when it is not one.
    bool FrameAt(uint64_t pos, uint64_t end, std::vector<uint8_t>& buf, RecEntry& entry) const;
    // Adds the frames from `pos` up to the first that is not whole.
    void WalkFrames(uint64_t pos, uint64_t end);
    bool ReadAt(uint64_t offset, void* out, size_t length) const;
    int fd_ = -1;
    const uint8_t* mem_ = nullptr;
    size_t size_ = 0;
    std::vector<RecEntry> entries_;
    std::vector<uint8_t> userHead_;
    bool indexed_ = false;

public:
    RecReader() = default;
    RecReader(const RecReader&) = delete;
    RecReader& operator=(const RecReader&) = delete;
    ~RecReader();
};

}  // namespace streamplay
