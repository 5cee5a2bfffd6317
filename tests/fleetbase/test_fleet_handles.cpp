// Fleet handles: a deleted object's handle resolves to nothing at once and never to
// an object filed later in its place, also while other threads look handles up.
#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "fleet_fixture.h"

namespace {

using namespace fdtest;

TEST(FleetHandles, DeletedUnknownAndZeroHandlesGiveNothing) {
    const FleetHandle kept = NewDevice(11, "H11");
    const FleetHandle gone = NewDevice(12, "H12");
    COMMONFACTORYDEV_DeleteObject(gone);
    struct Case {
        FleetHandle handle;
        int id;
    } cases[] = {
        {kept, 11},
        {gone, 0},
        {0, 0},
        {kept & 0x3FFFFFu, 0},                 // generation 0 is never issued
        {(1u << 22) | 0x3FFFFEu, 0},           // a slot never handed out
        {kept + (1u << 22), 0},                // the next generation of a live slot
    };
    for (const Case& c : cases) EXPECT_EQ(COMMONDEV_GetDevInt(c.handle, 1), c.id) << std::hex << c.handle;
    COMMONFACTORYDEV_DeleteObject(gone);  // twice: nothing happens
    EXPECT_EQ(COMMONDEV_GetDevInt(kept, 1), 11);
    COMMONFACTORYDEV_DeleteObject(kept);
}

TEST(FleetHandles, AReusedSlotDoesNotAnswerTheOldHandle) {
    const FleetHandle old = NewDevice(21, "H21");
    COMMONFACTORYDEV_DeleteObject(old);
    // file objects until one takes the old handle's slot (freed slots come back oldest first)
    std::vector<FleetHandle> made;
    FleetHandle reused = 0;
    for (int i = 0; i < (1 << 22) && !reused; ++i) {
        const FleetHandle h = COMMONFACTORYDEV_CreateObject(1);
        made.push_back(h);
        if ((h & 0x3FFFFFu) == (old & 0x3FFFFFu)) reused = h;
    }
    ASSERT_NE(reused, 0u);
    EXPECT_NE(reused, old);
    const _tagGPSVehiDevRelation r = Relation(22, "H22", "");
    COMMONDEV_SetDevRelationInfo(reused, &r);
    EXPECT_EQ(COMMONDEV_GetDevInt(reused, 1), 22);
    EXPECT_EQ(COMMONDEV_GetDevInt(old, 1), 0);
    for (FleetHandle h : made) COMMONFACTORYDEV_DeleteObject(h);
    EXPECT_EQ(COMMONDEV_GetDevInt(reused, 1), 0);
}

// One thread files and deletes devices without pause; readers look up the handles
// it publishes and must see the device filed under that handle or nothing.
TEST(FleetHandles, LookupsWhileObjectsComeAndGo) {
    constexpr int kRing = 64, kRounds = 20000;
    std::atomic<uint64_t> ring[kRing];  // handle << 32 | id
    for (auto& r : ring) r = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, seen{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&, t] {
            std::mt19937 rng(t);
            while (!stop.load(std::memory_order_relaxed)) {
                const uint64_t entry = ring[rng() % kRing].load(std::memory_order_acquire);
                const auto handle = FleetHandle(entry >> 32);
                const int id = int(entry & 0xFFFFFFFFu);
                const int got = COMMONDEV_GetDevInt(handle, 1);
                if (got != 0 && got != id) wrong.fetch_add(1);
                if (got != 0) seen.fetch_add(1, std::memory_order_relaxed);
            }
        });
    for (int i = 1; i <= kRounds; ++i) {
        const int id = 100000 + i;
        const std::string idno = "HC" + std::to_string(i);
        const FleetHandle h = NewDevice(id, idno.c_str());
        const uint64_t before = ring[i % kRing].exchange((uint64_t(h) << 32) | uint32_t(id));
        COMMONFACTORYDEV_DeleteObject(FleetHandle(before >> 32));
    }
    stop = true;
    for (auto& r : readers) r.join();
    for (auto& r : ring) COMMONFACTORYDEV_DeleteObject(FleetHandle(r.load() >> 32));
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(seen.load(), 0);
}

// A fleet spread over several of the table's chunks (the next chunk is made ahead
// on a helper thread): every object answers under its own handle.
TEST(FleetHandles, AFleetOverSeveralChunksAnswersUnderEveryHandle) {
    constexpr int kCount = 3 * 65536 + 100;
    std::vector<FleetHandle> made;
    made.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        const FleetHandle h = COMMONFACTORYDEV_CreateObject(1);
        ASSERT_NE(h, 0u) << i;
        const _tagGPSVehiDevRelation r = Relation(1000000 + i, "HB", "");
        COMMONDEV_SetDevRelationInfo(h, &r);
        made.push_back(h);
    }
    int wrong = 0;
    for (int i = 0; i < kCount; ++i) wrong += COMMONDEV_GetDevInt(made[size_t(i)], 1) != 1000000 + i;
    EXPECT_EQ(wrong, 0);
    for (FleetHandle h : made) COMMONFACTORYDEV_DeleteObject(h);
    EXPECT_EQ(COMMONDEV_GetDevInt(made.back(), 1), 0);
}

}  // namespace
