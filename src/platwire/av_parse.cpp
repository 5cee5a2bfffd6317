/*
 * Turns a byte stream that arrives in arbitrary pieces into whole packets held in one buffer.
 * InputData appends at filled_, GetPacket searches from consumed_, and RemovePacket moves
 * consumed_ behind the packet, so unread bytes lie between the two marks. A packet points into the
 * buffer, so its bytes must be used, and RemovePacket called, before anything shifts the buffer.
 */
#include "platwire/av_parse.h"

#include <cstring>
#include <new>

#include "platwire/cmd_head.h"

namespace platlink {

void CAVParse::Init(size_t size) {
    std::lock_guard guard(lock_);
    // A failed allocation leaves a null buffer and capacity 0; InputData then reports overflow and
    // GetPacket returns nothing.
    buffer_.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    capacity_ = buffer_ ? size : 0;
    filled_ = 0;
    consumed_ = 0;
}

void CAVParse::Reset() {
    std::lock_guard guard(lock_);
    filled_ = 0;
    consumed_ = 0;
}

int CAVParse::InputData(const uint8_t* bytes, size_t length) {
    std::lock_guard guard(lock_);
    if (length == 0) return kInputOk;
    if (!bytes || !buffer_) return kInputOverflow;
    // With capacity 10240, filled_ 10000 and consumed_ 4000, 1000 more bytes do not fit; the shift
    // leaves 6000 and then they do.
    if (filled_ + length > capacity_ && consumed_ > 0) {
        // Bytes already handed out make room first.
        MoveToFront(consumed_);
    }
    if (filled_ + length > capacity_) return kInputOverflow;
    std::memcpy(buffer_.get() + filled_, bytes, length);
    filled_ += length;
    return kInputOk;
}

size_t CAVParse::FreeSpace() const {
    std::lock_guard guard(lock_);
    if (!buffer_ || filled_ - consumed_ >= capacity_) return 0;
    return capacity_ - (filled_ - consumed_);
}

void CAVParse::MoveToFront(size_t from) {
    if (from >= filled_) {
        filled_ = 0;
    } else {
        std::memmove(buffer_.get(), buffer_.get() + from, filled_ - from);
        filled_ -= from;
    }
    consumed_ = 0;
}

std::optional<AVPacket> CAVParse::GetPacket() {
    uint8_t* buf = buffer_.get();
    for (;;) {
        if (!buf || filled_ < consumed_ + kPackHeadSize) return std::nullopt;
        size_t p = consumed_;
        bool found = false;
        for (; p + kPackHeadSize <= filled_; ++p) {
            if (buf[p] == '@' && buf[p + 1] == '@' && buf[p + 2] == '@') {
                found = true;
                break;
            }
        }
        if (!found) {
            // Keep the tail so that a header split across two reads survives.
            if (filled_ > 6) {
                // A header starting in the last 7 bytes is still incomplete, so the search could
                // not judge it.
                std::memmove(buf, buf + filled_ - 7, 7);
                filled_ = 7;
            }
            consumed_ = 0;
            return std::nullopt;
        }
        const uint64_t total = GetPackLen(buf + p);
        // A packet longer than the buffer could never become complete, and waiting for it would
        // stall the channel.
        if (total < kPackHeadSize || total > capacity_) {
            // Not a header a correct peer sends: skip this marker and search on.
            consumed_ = p + 1;
            continue;
        }
        if (p + total <= filled_) {
            AVPacket pkt;
            pkt.data = buf + p;
            pkt.length = static_cast<uint32_t>(total);
            pkt.type = GetPackType(buf + p);
            pkt.offset = p;
            return pkt;
        }
        // At the front the packet has the whole capacity, which the check above proved sufficient.
        if (p != 0) MoveToFront(p);
        return std::nullopt;
    }
}

void CAVParse::RemovePacket(AVPacket& packet) {
    consumed_ = packet.offset + packet.length;
    packet = AVPacket{};
}

void CAVParse::Compact() {
    if (consumed_ != 0 && filled_ > 0) MoveToFront(consumed_);
}

}  // namespace platlink
