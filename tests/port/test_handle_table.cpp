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

    const uint32_t b = t.Add(std::make_shared<std::string>("b"));  // the only free slot: a's
    EXPECT_NE(b, a);
    EXPECT_EQ((b & Table::kIndexMask), (a & Table::kIndexMask));
    EXPECT_EQ(t.Get(a), nullptr);
    EXPECT_EQ(*t.Get(b), "b");
    EXPECT_EQ(t.size(), 1u);
    EXPECT_EQ(t.Add(nullptr), 0u);  // nothing to file
}

// A slot used over and over hands out each generation once, then is retired:
// no handle ever resolves to a later object, and 0 is never issued.
TEST(HandleTable, SlotIsRetiredInsteadOfWrapping) {
    Table t;
    std::set<uint32_t> seen;
    const uint32_t first = t.Add(std::make_shared<std::string>("first"));
    t.Remove(first);
    seen.insert(first);
    for (uint32_t i = 1; i < Table::kGenMask + 5; ++i) {
        const uint32_t h = t.Add(std::make_shared<std::string>("x"));
        ASSERT_NE(h, 0u);
        ASSERT_TRUE(seen.insert(h).second) << "handle issued twice after " << i << " reuses";
        EXPECT_EQ(t.Get(first), nullptr);
        t.Remove(h);
    }
    EXPECT_EQ(t.retired(), 1u);
    EXPECT_EQ(t.Get(first), nullptr);
}

// Freed slots come back first-in first-out: the slot freed last is reused last.
TEST(HandleTable, FreedSlotsAreReusedOldestFirst) {
    Table t;
    std::vector<uint32_t> h;
    for (int i = 0; i < 4; ++i) h.push_back(t.Add(std::make_shared<std::string>("x")));
    t.Remove(h[2]);
    t.Remove(h[0]);
    const uint32_t again = t.Add(std::make_shared<std::string>("y"));
    EXPECT_EQ(again & Table::kIndexMask, h[2] & Table::kIndexMask);
    const uint32_t next = t.Add(std::make_shared<std::string>("z"));
    EXPECT_EQ(next & Table::kIndexMask, h[0] & Table::kIndexMask);
    // a freshly freed slot waits behind the others
    t.Remove(again);
    t.Remove(h[1]);
    const uint32_t third = t.Add(std::make_shared<std::string>("w"));
    EXPECT_EQ(third & Table::kIndexMask, again & Table::kIndexMask);
    EXPECT_EQ(t.Get(again), nullptr);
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
