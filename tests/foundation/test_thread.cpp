// Worker threads and locks: start/stop rules, callback versus Run, the stop
// event, abandoning a thread that does not stop, and the recursive lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

TEST(ThreadBase, FunctionWorkAndStopFromTheWorkerItself) {
    CThreadBase thread;
    std::atomic<int> stopResult{-1};
    std::atomic<bool> sawStop{false};
    port::Event done(true, false);
    ASSERT_EQ(thread.StartFunction([&] {
        stopResult = thread.Stop();  // no deadlock: the worker is let go
        sawStop = thread.IsStopping();
        done.Set();
    }),
              1);
    ASSERT_TRUE(done.Wait(kGenerous));
    EXPECT_EQ(stopResult.load(), 1);
    EXPECT_TRUE(sawStop.load());
    EXPECT_FALSE(thread.HasThread());
    EXPECT_EQ(thread.StartFunction(nullptr), 0);
    // a new run starts clean
    port::Event second(true, false);
    ASSERT_EQ(thread.StartFunction([&] {
        sawStop = thread.IsStopping();
        second.Set();
    }),
              1);
    ASSERT_TRUE(second.Wait(kGenerous));
    EXPECT_FALSE(sawStop.load());
    EXPECT_EQ(thread.Stop(kGenerous), 1);
}

// An object whose worker gives up the last reference to it from its own run.
class SelfOwned {
public:
    explicit SelfOwned(std::atomic<int>* onWorker) : onWorker_(onWorker) {}
    ~SelfOwned() {
        if (thread_.IsOwnThread()) ++*onWorker_;
        thread_.Stop();
    }
    void Start(std::shared_ptr<SelfOwned> self, port::Event* released) {
        thread_.StartKeepingAlive(std::move(self), [this, released] {
            released->Wait(kGenerous);  // the owner lets go while the work runs
            touched_ = 1;               // must still be alive
        });
    }

private:
    std::atomic<int>* onWorker_;
    CThreadBase thread_;
    volatile int touched_ = 0;
};

TEST(ThreadBase, KeptAliveForTheRunAndEndedOnTheReaper) {
    std::atomic<int> onWorker{0};
    port::Event released(true, false);
    std::weak_ptr<SelfOwned> watch;
    {
        auto obj = std::make_shared<SelfOwned>(&onWorker);
        watch = obj;
        obj->Start(obj, &released);
    }
    EXPECT_FALSE(watch.expired());  // the worker holds it
    released.Set();
    for (int i = 0; i < 500 && !watch.expired(); ++i) {
        foundation::DrainEndElsewhere();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(onWorker.load(), 0);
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
