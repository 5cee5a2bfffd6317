/*
 * Writes and reads recordings made of a fixed head, an optional user head, checksummed frames and,
 * after closing, an index. The writer appends at a position it tracks and remembers an entry per
 * frame; closing turns those entries into the index and only then points the file head at it. The
 * reader fetches its bytes through one bounds-checked read that serves a file and a memory image
 * alike. It takes the index when its entries fit the layout exactly, otherwise it walks the frames
 * by their own heads and checksums, and a damaged file head makes it search for the first whole
 * frame.
 */
#include "outside/streamplay/rec_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "outside/streamplay/streamplay.h"

namespace streamplay {
namespace {

// Numbers go out byte by byte, low byte first, so the layout depends neither on the host's byte
// order nor on the alignment of p: Put16 of 0x1234 stores 34 12.
void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
void Put64(uint8_t* p, uint64_t v) { for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i)); }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32); }
// zlib takes its length as a uInt, so a longer block is fed in pieces of at most 1 GiB, each
// carrying on from the checksum so far. For n == 0 the result is 0.
uint32_t Crc(const uint8_t* p, size_t n) {
    uLong c = crc32(0L, Z_NULL, 0);
    while (n > 0) {
        const uInt part = uInt(std::min<size_t>(n, 1u << 30));
        c = crc32(c, p, part);
        p += part;
        n -= part;
    }
    return uint32_t(c);
}

// write may take fewer bytes than asked, so the loop carries on from where it stopped. With n == 0
// it succeeds without looking at p, which lets an empty index or user head through.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

}  // namespace

bool IsVideoTag(uint32_t tag) { return tag == STREAMPLAY_TAG_VIDEO_I || tag == STREAMPLAY_TAG_VIDEO_P; }
bool IsKeyTag(uint32_t tag) { return tag == STREAMPLAY_TAG_VIDEO_I; }
bool IsAudioTag(uint32_t tag) { return tag == STREAMPLAY_TAG_AUDIO || tag == STREAMPLAY_TAG_AUDIO2; }

// Has to stay byte for byte what RecWriter::WriteHead(0) produces for a writer without user head
// or frames; a change to one belongs in the other.
std::vector<uint8_t> EmptyFileHead() {
    std::vector<uint8_t> h(kFileHeadSize, 0);
    Put32(&h[0], kFileMagic);
    Put16(&h[4], 1);
    Put16(&h[6], kFileHeadSize);
    Put32(&h[52], Crc(h.data(), 52));
    return h;
}

// A writer that was never closed still gets its index here, but the result is lost; a caller who
// needs to know calls Close.
RecWriter::~RecWriter() { Close(); }

bool RecWriter::Open(const std::string& path) {
    if (fd_ >= 0 || path.empty()) return false;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return false;
    pos_ = 0;
    if (!WriteHead(0)) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    pos_ = kFileHeadSize;
    // WriteHead uses pwrite, which leaves the file position at 0. The appending writes use that
    // position, so it is moved past the head to 64 first.
    if (::lseek(fd_, off_t(pos_), SEEK_SET) != off_t(pos_)) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

// Rewrites the whole head in place without moving the append position, so it can run between
// appends. With indexOffset 0 the entry count is stored as 0 too, because there is no index yet to
// count.
bool RecWriter::WriteHead(uint64_t indexOffset) {
    uint8_t h[kFileHeadSize] = {};
    Put32(h, kFileMagic);
    Put16(h + 4, 1);
    Put16(h + 6, kFileHeadSize);
    Put32(h + 8, userHead_);
    Put64(h + 16, indexOffset);
    Put32(h + 24, indexOffset ? uint32_t(entries_.size()) : 0);
    Put32(h + 28, video_);
    Put64(h + 32, first_);
    Put64(h + 40, last_);
    Put32(h + 48, audio_);
    // Goes in last, as it covers every field before it; the 8 reserved bytes after it are outside
    // the sum.
    Put32(h + 52, Crc(h, 52));
    return ::pwrite(fd_, h, sizeof h, 0) == ssize_t(sizeof h);
}

// Frames follow the user head directly, so its length must be settled before the first one. After
// a non-empty head a second call is refused; a zero-length call changes nothing. A 40-byte head
// moves pos_ from 64 to 104.
bool RecWriter::SetUserHead(const uint8_t* data, size_t length) {
    if (fd_ < 0 || framesStarted_ || userHead_ != 0 || length > kMaxUserHead) return false;
    if (length > 0 && !data) return false;
    if (!WriteAll(fd_, data, length)) return false;
    userHead_ = uint32_t(length);
    pos_ += length;
    // Stored at once, so that a reader of a file that was never closed knows where the frames
    // start.
    return WriteHead(0);
}

// Head and data go out in one gathered write without copying the data. The entries, position and
// counts change only after the whole frame is written, so a failed call leaves them as they were.
bool RecWriter::WriteFrame(const uint8_t* data, size_t length, uint32_t tag, uint64_t stamp) {
    if (fd_ < 0 || !data || length == 0 || length > kMaxFrame) return false;
    uint8_t h[kFrameHeadSize];
    Put32(h, kFrameMagic);
    Put32(h + 4, tag);
    Put32(h + 8, uint32_t(length));
    Put64(h + 12, stamp);
    Put32(h + 20, Crc(data, length));
    // iovec has no const pointer, but writev only reads from it.
    iovec iov[2] = {{h, sizeof h}, {const_cast<uint8_t*>(data), length}};
    const ssize_t want = ssize_t(sizeof h + length);
    if (::writev(fd_, iov, 2) != want) {
        // A short write leaves a partial frame that the reader will skip; go back.
        if (::ftruncate(fd_, off_t(pos_)) == 0) ::lseek(fd_, off_t(pos_), SEEK_SET);
        return false;
    }
    framesStarted_ = true;
    // pos_ still points at the frame head here, and that is what the index stores. A first frame
    // of 100 bytes without a user head is entered at 64 and moves pos_ to 64 + 24 + 100 = 188.
    entries_.push_back({pos_, stamp, tag, uint32_t(length)});
    pos_ += uint64_t(want);
    if (IsVideoTag(tag)) {
        ++video_;
        // first_ uses 0 for "not set yet", so a frame stamped 0 is counted but gives no time.
        // first_ is the first stamp in writing order, last_ the largest.
        if (stamp != 0) {
            if (first_ == 0) first_ = stamp;
            last_ = std::max(last_, stamp);
        }
    } else if (IsAudioTag(tag)) {
        ++audio_;
    }
    return true;
}

// The order matters: the index goes after the last frame, and the head gets its offset only when
// the index is written in full. If the index fails, the head keeps offset 0 and the reader walks
// the frames. The descriptor is closed whatever the result, and a second call returns false.
bool RecWriter::Close() {
    if (fd_ < 0) return false;
    bool ok = true;
    std::vector<uint8_t> index(entries_.size() * kIndexEntrySize);
    for (size_t i = 0; i < entries_.size(); ++i) {
        uint8_t* e = &index[i * kIndexEntrySize];
        Put64(e, entries_[i].offset);
        Put64(e + 8, entries_[i].stamp);
        Put32(e + 16, entries_[i].tag);
        Put32(e + 20, entries_[i].length);
    }
    ok = WriteAll(fd_, index.data(), index.size()) && WriteHead(pos_);
    // The recording is on the disk before the writer says it is closed.
    if (::fsync(fd_) != 0) ok = false;
    ::close(fd_);
    fd_ = -1;
    return ok;
}

RecReader::~RecReader() {
    if (fd_ >= 0) ::close(fd_);
}

// Fills the whole length or fails. Comparing with size_ - offset avoids a sum that could wrap:
// with size_ 100, a read of 20 at 90 fails because only 10 are left.
bool RecReader::ReadAt(uint64_t offset, void* out, size_t length) const {
    if (offset > size_ || length > size_ - offset) return false;
    if (mem_) {
        std::memcpy(out, mem_ + offset, length);
        return true;
    }
    auto* p = static_cast<uint8_t*>(out);
    while (length > 0) {
        const ssize_t r = ::pread(fd_, p, length, off_t(offset));
        // Zero means the file now ends before the size taken at Open; treating it as a failure
        // also keeps the loop from spinning.
        if (r <= 0) return false;
        p += r;
        offset += uint64_t(r);
        length -= size_t(r);
    }
    return true;
}

bool RecReader::Open(const std::string& path) {
    if (fd_ >= 0 || mem_) return false;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st {};
    // The bounds checks need a fixed size and pread needs a seekable file; a pipe offers neither.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return Load(size_t(st.st_size));
}

// Keeps the pointer without copying, so the bytes have to outlive the reader. A reader takes one
// source: once fd_ or mem_ is set, both Open and Parse refuse.
bool RecReader::Parse(const uint8_t* data, size_t size) {
    if (fd_ >= 0 || mem_ || !data) return false;
    mem_ = data;
    return Load(size);
}

bool RecReader::Load(size_t size) {
    size_ = size;
    entries_.clear();
    uint8_t h[kFileHeadSize];
    if (!ReadAt(0, h, sizeof h)) return false;
    if (Get32(h) != kFileMagic || Get16(h + 6) != kFileHeadSize || Get32(h + 52) != Crc(h, 52))
        return LoadWithoutHead();
    const uint32_t userLen = Get32(h + 8);
    if (userLen > kMaxUserHead) return false;
    userHead_.resize(userLen);
    if (userLen > 0 && !ReadAt(kFileHeadSize, userHead_.data(), userLen)) return false;
    const uint64_t dataStart = kFileHeadSize + userLen;
    const uint64_t indexOffset = Get64(h + 16);
    const uint32_t count = Get32(h + 24);

    // The index of a closed file, when it is whole and agrees with the frames.
    indexed_ = false;
    // The entries must fill the space from the index to the end of the file exactly, three of them
    // 72 bytes. This also bounds the allocation below by the file's size.
    if (indexOffset >= dataStart && indexOffset <= size_ &&
        uint64_t(count) * kIndexEntrySize == size_ - indexOffset) {
        std::vector<uint8_t> index(size_t(count) * kIndexEntrySize);
        bool ok = ReadAt(indexOffset, index.data(), index.size());
        uint64_t expect = dataStart;
        for (uint32_t i = 0; ok && i < count; ++i) {
            const uint8_t* e = &index[size_t(i) * kIndexEntrySize];
            const uint64_t off = Get64(e);
            const uint32_t len = Get32(e + 20);
            // Frames must lie end to end, from dataStart to indexOffset, without gap or overlap.
            // off equals expect before the sum is formed, and expect does not pass indexOffset, so
            // the sum cannot wrap.
            if (off != expect || len == 0 || len > kMaxFrame ||
                off + kFrameHeadSize + len > indexOffset) {
                ok = false;
                break;
            }
            entries_.push_back({off + kFrameHeadSize, Get64(e + 8), Get32(e + 16), len});
            expect = off + kFrameHeadSize + len;
        }
        if (ok && expect == indexOffset) {
            indexed_ = true;
            return true;
        }
        entries_.clear();
    }

    // Walk the frames; stop at the first that is not whole.
    const uint64_t end = indexOffset >= dataStart && indexOffset <= size_ ? indexOffset : size_;
    // A plausible index offset still marks the end of the frames when the index itself was
    // refused. Finding no whole frame is not an error: the file loads with no entries.
    WalkFrames(dataStart, end);
    return true;
}

// Each check prepares the next: pos <= end makes the subtraction valid, and the length is bounded
// before buf grows to it. buf belongs to the caller so a walk can reuse its memory. entry is set
// only on success.
bool RecReader::FrameAt(uint64_t pos, uint64_t end, std::vector<uint8_t>& buf, RecEntry& entry) const {
    if (pos > end || end - pos < kFrameHeadSize) return false;
    uint8_t fh[kFrameHeadSize];
    if (!ReadAt(pos, fh, sizeof fh) || Get32(fh) != kFrameMagic) return false;
    const uint32_t len = Get32(fh + 8);
    if (len == 0 || len > kMaxFrame || len > end - pos - kFrameHeadSize) return false;
    buf.resize(len);
    if (!ReadAt(pos + kFrameHeadSize, buf.data(), len) || Crc(buf.data(), len) != Get32(fh + 20)) return false;
    entry = {pos + kFrameHeadSize, Get64(fh + 12), Get32(fh + 4), len};
    return true;
}

void RecReader::WalkFrames(uint64_t pos, uint64_t end) {
    std::vector<uint8_t> buf;
    RecEntry e{};
    while (FrameAt(pos, end, buf, e)) {
        entries_.push_back(e);
        // A frame has at least one data byte, so each step moves on by 25 or more and the walk
        // ends.
        pos = e.offset + e.length;
    }
}

bool RecReader::LoadWithoutHead() {
    // A damaged file head: the frames are still there. The first whole frame within
    // the largest user head's reach after the head starts them; what lies before it
    // is the user head.
    if (size_ < kFileHeadSize) return false;
    const uint64_t last = std::min<uint64_t>(size_, kFileHeadSize + kMaxUserHead);
    std::vector<uint8_t> buf;
    uint8_t window[4096];
    RecEntry e{};
    // Windows overlap by 3 bytes so that a magic lying across an edge is seen whole. The first
    // covers 64 to 4159 and tests starts up to 4156; the second begins at 4157.
    for (uint64_t base = kFileHeadSize; base < last; base += sizeof window - 3) {
        const size_t n = size_t(std::min<uint64_t>(sizeof window, size_ - base));
        if (n < 4 || !ReadAt(base, window, n)) break;
        for (size_t i = 0; i + 4 <= n && base + i < last; ++i) {
            // The magic can also occur inside the user head, so a match counts only if the length
            // and checksum of a frame hold there too.
            if (Get32(window + i) != kFrameMagic || !FrameAt(base + i, size_, buf, e)) continue;
            userHead_.resize(size_t(base + i - kFileHeadSize));
            if (!userHead_.empty() && !ReadAt(kFileHeadSize, userHead_.data(), userHead_.size())) return false;
            WalkFrames(base + i, size_);
            return true;
        }
    }
    return false;
}

std::optional<std::vector<uint8_t>> RecReader::ReadFrame(size_t index) const {
    if (index >= entries_.size()) return std::nullopt;
    const RecEntry& e = entries_[index];
    std::vector<uint8_t> out(e.length);
    if (!ReadAt(e.offset, out.data(), out.size())) return std::nullopt;
    return out;
}

// Taken from the entries and not from the file head, so it also works for a file that was never
// closed. Zero stamps are passed over as in the writer; 0 means no video frame has a stamp.
uint64_t RecReader::FirstStamp() const {
    for (const auto& e : entries_)
        if (IsVideoTag(e.tag) && e.stamp != 0) return e.stamp;
    return 0;
}

uint64_t RecReader::LastStamp() const {
    uint64_t last = 0;
    for (const auto& e : entries_)
        if (IsVideoTag(e.tag)) last = std::max(last, e.stamp);
    return last;
}

uint32_t RecReader::VideoFrames() const {
    return uint32_t(std::count_if(entries_.begin(), entries_.end(),
                                  [](const RecEntry& e) { return IsVideoTag(e.tag); }));
}

uint32_t RecReader::AudioFrames() const {
    return uint32_t(std::count_if(entries_.begin(), entries_.end(),
                                  [](const RecEntry& e) { return IsAudioTag(e.tag); }));
}

// Direction 0 relies on key stamps rising through the file, as it stops at the first one past the
// target. With keys at 100, 200 and 300, stamp 250 gives the key at 200 for direction 0 and the
// one at 300 for any other direction. Stamp 50 with direction 0 falls back to 100; stamp 400 with
// another direction gives nothing.
std::optional<size_t> RecReader::FindKey(uint64_t stamp, int direction) const {
    std::optional<size_t> found;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!IsKeyTag(entries_[i].tag)) continue;
        if (direction == 0) {
            if (entries_[i].stamp <= stamp) found = i;
            else if (found) break;
        } else if (entries_[i].stamp >= stamp) {
            return i;
        }
    }
    if (!found && direction == 0) {
        // Before the first key frame: the first one.
        for (size_t i = 0; i < entries_.size(); ++i)
            if (IsKeyTag(entries_[i].tag)) return i;
    }
    return found;
}

}  // namespace streamplay
