/*
 * Exercises port::Event and the tick counters against real time and real threads. One part checks
 * a single thread's view: what a wait leaves behind and how long a timed one lasts. The rest
 * starts threads that block on an event and counts or joins them after Set.
 */
#include "port/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "port/tick.h"

namespace {

using port::Event;

TEST(Event, WaitOnStateAndTimeouts) {
    Event manual(true, true);
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));  // stays set
    manual.Reset();
    EXPECT_FALSE(manual.Wait(0));

    Event autoReset(false, true);
    EXPECT_TRUE(autoReset.Wait(0));
    EXPECT_FALSE(autoReset.Wait(0));  // the first wait took it
    EXPECT_FALSE(autoReset.IsSet());

    const uint64_t start = port::GetTickCount64();
    EXPECT_FALSE(autoReset.Wait(30));
    EXPECT_GE(port::GetTickCount64() - start, 30u);  // waited at least the timeout
}

// Waiters block until released; then counts how many got through.
int ReleasedBy(bool manual, int waiters) {
    // The event starts unset, so a thread that reaches Wait early blocks instead of slipping
    // through.
    Event ev(manual);
    std::atomic<int> through{0};
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < waiters; ++i)
        threads.emplace_back([&] {
            ++started;
            // The timeout lets the losers finish: with auto-reset and three waiters, one passes,
            // two give up after 1500 ms, and the joins return with a count of 1.
            if (ev.Wait(1500)) ++through;
        });
    while (started < waiters) std::this_thread::yield();
    port::SleepMs(50);  // let them block
    ev.Set();
    for (auto& t : threads) t.join();
    return through;
}

TEST(Event, AutoResetReleasesOneManualReleasesAll) {
    EXPECT_EQ(ReleasedBy(false, 3), 1);
    EXPECT_EQ(ReleasedBy(true, 3), 3);
}

TEST(Event, SetFromAnotherThreadWakesAnInfiniteWait) {
    Event ev(false);
    std::thread setter([&] {
        port::SleepMs(20);
        ev.Set();
    });
    EXPECT_TRUE(ev.Wait());
    setter.join();
}

TEST(Tick, CountersAdvanceTogether) {
    const uint64_t a64 = port::GetTickCount64();
    const uint32_t a32 = port::GetTickCount();
    port::SleepMs(20);
    // Both counters are read before and after the same sleep.
    const uint32_t d32 = port::GetTickCount() - a32;  // unsigned difference survives the wrap
    const uint64_t d64 = port::GetTickCount64() - a64;
    EXPECT_GE(d32, 20u);
    EXPECT_GE(d64, 20u);
}

}  // namespace
