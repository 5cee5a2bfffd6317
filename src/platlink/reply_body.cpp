#include "platlink/reply_body.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platlink {
namespace {

constexpr size_t kHugePage = 2u << 20;

}  // namespace

ReplyBody::ReplyBody(ReplyBody&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      map_(std::exchange(other.map_, nullptr)),
      mapLength_(std::exchange(other.mapLength_, 0)),
      released_(std::exchange(other.released_, 0)),
      warmer_(std::move(other.warmer_)) {}

ReplyBody& ReplyBody::operator=(ReplyBody&& other) noexcept {
    if (this != &other) {
        Free();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        map_ = std::exchange(other.map_, nullptr);
        mapLength_ = std::exchange(other.mapLength_, 0);
        released_ = std::exchange(other.released_, 0);
        warmer_ = std::move(other.warmer_);
    }
    return *this;
}

void ReplyBody::Free() {
    warmer_.reset();  // its helpers are done with the mapping before it goes
    if (mapLength_) munmap(map_, mapLength_);
    else std::free(data_);
    data_ = nullptr;
    map_ = nullptr;
    size_ = capacity_ = mapLength_ = released_ = 0;
}

void ReplyBody::ReleaseBefore(const uint8_t* upTo) {
    if (!mapLength_ || upTo < data_) return;
    const size_t offset = std::min(size_t(upTo - data_), capacity_);
    // The body starts on a huge-page boundary and the step is a whole number of
    // huge pages, so no huge page is split.
    const size_t end = offset / kReleaseStep * kReleaseStep;
    if (end <= released_) return;
    madvise(data_ + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}

bool ReplyBody::Reserve(size_t capacity) {
    Free();
    if (capacity == 0) return true;
    if (capacity < kMapFrom) {
        data_ = static_cast<uint8_t*>(std::malloc(capacity));
        if (!data_) return false;
        capacity_ = capacity;
        return true;
    }
    // Address space only: a page is backed when the socket first writes to it. One
    // huge page more, so that the body can start on a huge-page boundary.
    const size_t length = capacity + kHugePage;
    void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) return false;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(map) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    madvise(reinterpret_cast<void*>(start), reinterpret_cast<uintptr_t>(map) + length - start, MADV_HUGEPAGE);
    map_ = map;
    mapLength_ = length;
    data_ = reinterpret_cast<uint8_t*>(start);
    capacity_ = capacity;
    if (capacity >= kWarmFrom) warmer_ = std::make_unique<fdport::PageWarmer>(data_, capacity, kWarmAhead);
    return true;
}

void ReplyBody::AdvanceWarmer() {
    // a whole body needs no helpers any more
    if (Room() == 0) warmer_.reset();
    else warmer_->Advance(size_);
}

void ReplyBody::assign(const uint8_t* first, const uint8_t* last) {
    const size_t n = last > first ? size_t(last - first) : 0;
    if (!Reserve(n) || n == 0) return;
    std::memcpy(data_, first, n);
    size_ = n;
}

}  // namespace platlink
