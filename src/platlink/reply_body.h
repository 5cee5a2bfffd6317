#pragma once
// The body of a request's reply. Small bodies live on the heap; a large one gets
// its own mapping of address space, backed by huge pages where the kernel allows,
// that the socket reads straight into: untouched pages cost no memory, so a
// header that announces more than arrives costs only what really arrived, and a
// long download takes a few hundred page faults instead of tens of thousands.
// Helper threads back the pages of a long body a little ahead of the socket, so
// the reading thread seldom waits for the kernel to clear a page.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "port/page_warmer.h"

namespace platlink {

class ReplyBody {
public:
    // Bodies from this length on are mapped rather than taken from the heap.
    static constexpr size_t kMapFrom = 1u << 20;
    // Bodies from this length on are backed ahead of the socket, at most kWarmAhead
    // bytes past what arrived.
    static constexpr size_t kWarmFrom = 16u << 20;
    static constexpr size_t kWarmAhead = 16u << 20;

    ReplyBody() = default;
    ~ReplyBody() { Free(); }
    ReplyBody(ReplyBody&& other) noexcept;
    ReplyBody& operator=(ReplyBody&& other) noexcept;
    ReplyBody(const ReplyBody&) = delete;
    ReplyBody& operator=(const ReplyBody&) = delete;

    // Room for `capacity` bytes, the body emptied; false when no room can be had.
    bool Reserve(size_t capacity);
    // The free room after the body: write at most Room() bytes there, then Grow().
    uint8_t* End() { return data_ + size_; }
    size_t Room() const { return capacity_ - size_; }
    void Grow(size_t written) {
        size_ += written <= Room() ? written : Room();
        if (warmer_) AdvanceWarmer();
    }
    // Replaces the body with a copy of [first, last).
    void assign(const uint8_t* first, const uint8_t* last);
    void clear() { Free(); }

    const uint8_t* data() const { return data_; }
    uint8_t* data() { return data_; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    const uint8_t* begin() const { return data_; }
    const uint8_t* end() const { return data_ + size_; }
    uint8_t operator[](size_t i) const { return data_[i]; }
    uint8_t back() const { return data_[size_ - 1]; }
    // True when the body lives in a mapping of its own.
    bool mapped() const { return mapLength_ != 0; }
    // Gives the memory of a mapped body's bytes before `upTo` back to the system,
    // in whole steps of kReleaseStep: a reader that walks the body once and copies
    // what it needs keeps only one copy of what it has read. Those bytes read as
    // zero afterwards. Nothing happens to a heap body.
    static constexpr size_t kReleaseStep = 4u << 20;
    void ReleaseBefore(const uint8_t* upTo);
    // How many leading bytes were given back.
    size_t released() const { return released_; }

private:
    void Free();
    void AdvanceWarmer();

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    void* map_ = nullptr;    // the mapping, when mapped
    size_t mapLength_ = 0;
    size_t released_ = 0;    // leading bytes given back, a multiple of kReleaseStep
    std::unique_ptr<fdport::PageWarmer> warmer_;  // while a long body arrives
};

}  // namespace platlink
