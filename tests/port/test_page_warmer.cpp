// Pages backed ahead of a writer: what the writer wrote stays as written while the
// helpers work beside it, the helpers never back more than the allowed distance
// past the writer, and a warmer stopped half way lets its helpers go.
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "port/page_warmer.h"

namespace {

using fdport::PageWarmer;

constexpr size_t kStep = PageWarmer::kStep;

// An anonymous mapping of `bytes`, unmapped at the end of the scope.
class Mapping {
public:
    explicit Mapping(size_t bytes) : bytes_(bytes) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }
    ~Mapping() {
        if (data_) munmap(data_, bytes_);
    }
    uint8_t* data() const { return data_; }

private:
    size_t bytes_;
    uint8_t* data_;
};

uint8_t Pattern(size_t i) { return uint8_t(i * 13 % 251 + 1); }

TEST(PageWarmer, TheWriterSeesItsBytesWhileHelpersBackThePagesAhead) {
    const size_t length = 24 * kStep + 4096 * 3 + 100;  // not a whole number of steps
    Mapping map(length);
    ASSERT_NE(map.data(), nullptr);
    {
        PageWarmer warmer(map.data(), length, 4 * kStep, 4);
        constexpr size_t kPiece = 65536 + 17;  // pieces that straddle pages and steps
        for (size_t at = 0; at < length; at += kPiece) {
            const size_t n = std::min(kPiece, length - at);
            for (size_t i = 0; i < n; ++i) map.data()[at + i] = Pattern(at + i);
            warmer.Advance(at + n);
        }
    }
    size_t wrong = 0;
    for (size_t i = 0; i < length; ++i) wrong += map.data()[i] != Pattern(i);
    EXPECT_EQ(wrong, 0u);
}

TEST(PageWarmer, HelpersStayWithinTheDistanceAheadOfTheWriter) {
    const size_t length = 64 * kStep;
    Mapping map(length);
    ASSERT_NE(map.data(), nullptr);
    const size_t ahead = 3 * kStep;
    struct Case {
        size_t written;
    } cases[] = {{0}, {kStep / 2}, {5 * kStep}, {20 * kStep + 1}};
    PageWarmer warmer(map.data(), length, ahead, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        std::memset(map.data(), 1, c.written);
        warmer.Advance(c.written);
        // The helpers back every step that starts within the distance past the writer
        // and nothing beyond; the writer wakes them once a step, so the last step may
        // wait for its next one.
        const size_t target = std::min(length, (c.written + ahead + kStep - 1) / kStep * kStep);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (warmer.Warmed() + kStep < target && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_LE(warmer.Warmed(), target);
        EXPECT_GE(warmer.Warmed() + kStep, target);
    }
}

TEST(PageWarmer, AWarmerStoppedHalfWayOrGivenNothingLeaves) {
    Mapping map(16 * kStep);
    ASSERT_NE(map.data(), nullptr);
    {
        PageWarmer waiting(map.data(), 16 * kStep, kStep, 4);  // the writer never starts
        PageWarmer empty(map.data(), 0, kStep);
        PageWarmer none(nullptr, 16 * kStep, kStep);
        EXPECT_EQ(empty.Warmed(), 0u);
        EXPECT_EQ(none.Warmed(), 0u);
        EXPECT_LE(waiting.Warmed(), 2 * kStep);
    }  // the helpers waiting for the writer are let go
}

}  // namespace
