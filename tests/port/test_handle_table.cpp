#include "port/handle_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Table = port::HandleTable<std::string>;

TEST(HandleTable, StaleAndUnknownHandlesResolveToNothing) {
    Table t;
    EXPECT_EQ(t.Get(0), nullptr);
    EXPECT_EQ(t.Get(12345), nullptr);
    const uint32_t a = t.Add(std::make_shared<std::string>("a"));
    ASSERT_NE(a, 0u);
    EXPECT_EQ(*t.Get(a), "a");
    EXPECT_EQ(*t.Remove(a), "a");
    EXPECT_EQ(t.Get(a), nullptr);
    EXPECT_EQ(t.Remove(a), nullptr);  // twice: nothing

    const uint32_t b = t.Add(std::make_shared<std::string>("b"));  // reuses a's slot
    EXPECT_NE(b, a);
    EXPECT_EQ((b & Table::kIndexMask), (a & Table::kIndexMask));
    EXPECT_EQ(t.Get(a), nullptr);
    EXPECT_EQ(*t.Get(b), "b");
    EXPECT_EQ(t.size(), 1u);
    EXPECT_EQ(t.Add(nullptr), 0u);  // nothing to file
}

// A slot used over and over never hands out 0, nor a handle still in use.
TEST(HandleTable, GenerationWrapSkipsZero) {
    Table t;
    std::set<uint32_t> seen;
    for (uint32_t i = 0; i < Table::kGenMask + 5; ++i) {
        const uint32_t h = t.Add(std::make_shared<std::string>("x"));
        ASSERT_NE(h, 0u);
        seen.insert(h);
        t.Remove(h);
    }
    EXPECT_EQ(seen.size(), Table::kGenMask);  // every generation 1..max once, then again
}

TEST(HandleTable, ConcurrentAddGetRemove) {
    Table t;
    std::atomic<bool> wrong{false};
    std::vector<std::thread> threads;
    for (int n = 0; n < 4; ++n)
        threads.emplace_back([&, n] {
            const std::string mine = "thread" + std::to_string(n);
            for (int i = 0; i < 2000; ++i) {
                const uint32_t h = t.Add(std::make_shared<std::string>(mine));
                auto got = t.Get(h);
                if (!got || *got != mine) wrong = true;
                auto removed = t.Remove(h);
                if (!removed || *removed != mine || t.Get(h)) wrong = true;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_FALSE(wrong);
    EXPECT_EQ(t.size(), 0u);
}

}  // namespace
