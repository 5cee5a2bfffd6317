// Worker threads and locks: start/stop rules, callback versus Run, the stop
// event, abandoning a thread that does not stop, and the recursive lock.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "foundation/mutex_lock.h"
#include "foundation/thread_base.h"
#include "port/event.h"

namespace {

constexpr uint32_t kGenerous = 10000;  // ms; a time-out that only a broken build reaches

// Runs until stopped.
uint32_t LoopUntilStopped(void* user) {
    auto* self = static_cast<CThreadBase*>(user);
    while (!self->WaitForStop(1)) {
    }
    return 5;
}

uint32_t ReturnUser(void* user) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user)); }

TEST(ThreadBase, StartTwiceRefusesEvenAfterTheThreadEnded) {
    CThreadBase thread;
    ASSERT_EQ(thread.Start(&ReturnUser, reinterpret_cast<void*>(uintptr_t{3})), 1);
    // Wait until the first thread has ended by itself; its handle is still held.
    for (int i = 0; i < 10000 && !thread.GetExitCode(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(thread.GetExitCode(), 3u);
    std::thread::id first = thread.GetThreadId();
    EXPECT_EQ(thread.Start(&ReturnUser, reinterpret_cast<void*>(uintptr_t{4})), 0);
    EXPECT_EQ(thread.GetThreadId(), first);
    EXPECT_EQ(thread.GetExitCode(), 3u);
    EXPECT_EQ(thread.Stop(kGenerous), 1);
    EXPECT_FALSE(thread.HasThread());
    // Idle again: a new start works and the stop event is clear for it.
    ASSERT_EQ(thread.Start(&LoopUntilStopped, &thread), 1);
    EXPECT_FALSE(thread.IsStopping());
    EXPECT_EQ(thread.Stop(kGenerous), 1);
}

TEST(ThreadBase, StopWithoutThreadReturnsZeroAndLeavesStopEvent) {
    CThreadBase thread;
    EXPECT_EQ(thread.Stop(0), 0);
    EXPECT_EQ(thread.Stop(port::kInfinite), 0);
    EXPECT_FALSE(thread.IsStopping());
    ASSERT_EQ(thread.Start(&LoopUntilStopped, &thread), 1);
    EXPECT_EQ(thread.Stop(port::kInfinite), 1);
    EXPECT_TRUE(thread.IsStopping());  // stays set until the next Start
    EXPECT_EQ(thread.Stop(0), 0);
    EXPECT_TRUE(thread.IsStopping());
}

class Counter : public CThreadBase {
public:
    std::atomic<int> runs{0};
    int Run() override {
        ++runs;
        while (!WaitForStop(1)) {
        }
        return 9;
    }
};

TEST(ThreadBase, CallbackTakesPrecedenceOverRun) {
    {
        // A plain object without callback runs the base Run and ends with 0.
        CThreadBase plain;
        ASSERT_EQ(plain.Start(nullptr, nullptr), 1);
        for (int i = 0; i < 10000 && !plain.GetExitCode(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(plain.GetExitCode(), 0u);
        EXPECT_EQ(plain.Stop(kGenerous), 1);
    }
    {
        Counter sub;
        ASSERT_EQ(sub.Start(nullptr, nullptr), 1);
        EXPECT_EQ(sub.Stop(kGenerous), 1);
        EXPECT_EQ(sub.runs, 1);
    }
    {
        Counter sub;
        ASSERT_EQ(sub.Start(&ReturnUser, reinterpret_cast<void*>(uintptr_t{7})), 1);
        for (int i = 0; i < 10000 && !sub.GetExitCode(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(sub.GetExitCode(), 7u);
        EXPECT_EQ(sub.Stop(kGenerous), 1);
        EXPECT_EQ(sub.runs, 0);
    }
}

// What a blocked worker uses lives in a block it shares with the test, so it
// stays valid however long the worker outlives its CThreadBase.
struct Blocker {
    port::Event release{true, false};
    port::Event entered{true, false};
    port::Event done{true, false};
    CThreadBase* owner = nullptr;
    std::atomic<bool> sawStop{false};
};

uint32_t BlockUntilReleased(void* user) {
    auto* b = static_cast<Blocker*>(user);
    b->entered.Set();
    b->release.Wait();
    b->sawStop = b->owner->IsStopping();
    b->done.Set();
    return 1;
}

TEST(ThreadBase, StopTimeoutAbandonsBlockedThreadSafely) {
    auto blocker = std::make_shared<Blocker>();
    auto thread = std::make_unique<CThreadBase>();
    blocker->owner = thread.get();
    ASSERT_EQ(thread->Start(&BlockUntilReleased, blocker.get()), 1);
    ASSERT_TRUE(blocker->entered.Wait(kGenerous));

    EXPECT_EQ(thread->Stop(0), 1);
    EXPECT_FALSE(thread->HasThread());
    EXPECT_FALSE(blocker->done.IsSet());

    // The object can start a new run while the abandoned worker still blocks.
    ASSERT_EQ(thread->Start(&LoopUntilStopped, thread.get()), 1);
    EXPECT_FALSE(thread->IsStopping());

    // The abandoned worker still sees the stop event of its own run.
    blocker->release.Set();
    ASSERT_TRUE(blocker->done.Wait(kGenerous));
    EXPECT_TRUE(blocker->sawStop);
    EXPECT_EQ(thread->Stop(kGenerous), 1);
}

uint32_t BlockThenFinish(void* user) {
    auto* b = static_cast<Blocker*>(user);
    b->entered.Set();
    b->release.Wait();
    b->done.Set();
    return 2;
}

TEST(ThreadBase, ObjectMayBeDestroyedWhileItsThreadStillRuns) {
    for (bool stopFirst : {true, false}) {
        auto blocker = std::make_shared<Blocker>();
        {
            CThreadBase thread;
            ASSERT_EQ(thread.Start(&BlockThenFinish, blocker.get()), 1);
            ASSERT_TRUE(blocker->entered.Wait(kGenerous));
            if (stopFirst) {
                EXPECT_EQ(thread.Stop(0), 1);
            }  // else: destroyed without Stop
        }
        // The worker ends after its object is gone; the sanitizers watch it.
        blocker->release.Set();
        ASSERT_TRUE(blocker->done.Wait(kGenerous)) << stopFirst;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it leave the thread body
    }
}

TEST(ThreadBase, StopWaitsForACooperativeThread) {
    CThreadBase thread;
    ASSERT_EQ(thread.Start(&LoopUntilStopped, &thread), 1);
    EXPECT_EQ(thread.Stop(port::kInfinite), 1);
    EXPECT_FALSE(thread.HasThread());
    EXPECT_FALSE(thread.GetExitCode());  // released: nothing held any more
}

TEST(MutexLock, AutoLockGuardsAndNullIsHarmless) {
    { CAutoLock none(nullptr); }  // neither locks nor unlocks

    CMutexLock lock;
    {
        std::optional<CAutoLock> outer(std::in_place, &lock);
        std::optional<CAutoLock> inner(std::in_place, &lock);  // recursive for the owner
        std::atomic<bool> got{false};
        std::thread other([&] {
            CAutoLock g(&lock);
            got = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(got);  // held by this thread
        inner.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(got);  // still held once
        outer.reset();
        other.join();
        EXPECT_TRUE(got);
    }

    // Shared data guarded by the lock from several threads stays consistent.
    long counter = 0;
    std::thread workers[4];
    for (auto& w : workers) {
        w = std::thread([&] {
            for (int i = 0; i < 20000; ++i) {
                CAutoLock g(&lock);
                ++counter;
            }
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(counter, 4 * 20000);
}

}  // namespace
