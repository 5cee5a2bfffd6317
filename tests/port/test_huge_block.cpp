// Huge-page blocks: aligned, zero-filled and usable to their last byte whatever size
// is asked; nonsense sizes give no block.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "port/huge_block.h"

namespace {

TEST(HugeBlock, BlocksAreAlignedZeroedAndWritableToTheEnd) {
    for (const size_t bytes : {size_t(1), size_t(4096), fdport::kHugePageBytes - 1, fdport::kHugePageBytes,
                               fdport::kHugePageBytes + 64, 3 * fdport::kHugePageBytes}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(fdport::AllocHugeBlock(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % fdport::kHugePageBytes, 0u);
        EXPECT_EQ(block[0], 0);
        EXPECT_EQ(block[bytes / 2], 0);
        EXPECT_EQ(block[bytes - 1], 0);
        std::memset(block, 0xA5, bytes);
        fdport::FreeHugeBlock(block, bytes);
    }
}

TEST(HugeBlock, NonsenseSizesGiveNoBlock) {
    EXPECT_EQ(fdport::AllocHugeBlock(0), nullptr);
    EXPECT_EQ(fdport::AllocHugeBlock(SIZE_MAX), nullptr);
    fdport::FreeHugeBlock(nullptr, fdport::kHugePageBytes);  // nothing to give back
}

}  // namespace
