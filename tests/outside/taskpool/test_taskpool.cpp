// The thread pool: objects are stepped again and again, one call at a time, and
// taking an object back waits for its running call.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "outside/taskpool/step_grid.h"
#include "outside/taskpool/taskpool.h"

namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& cond, int ms = 5000) {
    for (int i = 0; i < ms / 5; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return cond();
}

class Counter : public CTaskPoolThreadBase {
public:
    explicit Counter(int sleepMs = 0) : sleepMs_(sleepMs) {}
    int RunOnce() override {
        if (inside_.fetch_add(1) != 0) overlapped_ = true;
        if (sleepMs_) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs_));
        ++calls_;
        inside_.fetch_sub(1);
        return 0;
    }
    std::atomic<int> calls_{0};
    std::atomic<int> inside_{0};
    std::atomic<bool> overlapped_{false};
    int sleepMs_;
};

class SelfRemover : public CTaskPoolThreadBase {
public:
    int RunOnce() override {
        ++calls_;
        result_ = TASKPOOL_DelTPThread(this);
        return 0;
    }
    std::atomic<int> calls_{0};
    std::atomic<int> result_{-1};
};

class TaskPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        TASKPOOL_Initialize();
        pool_ = TASKPOOL_StartTaskPool(3);
        ASSERT_NE(pool_, 0u);
    }
    void TearDown() override {
        TASKPOOL_StopTaskPool(pool_);
        TASKPOOL_UnInitialize();
    }
    TASKPOOL_HANDLE pool_ = 0;
};

TEST_F(TaskPoolTest, StepsHeldObjectsOneCallAtATime) {
    Counter a(2), b;
    EXPECT_EQ(a.m_nHeld.load(), 0u);
    ASSERT_EQ(TASKPOOL_AddTPThread(pool_, &a), 0);
    ASSERT_EQ(TASKPOOL_AddTPThread(pool_, &b), 0);
    EXPECT_NE(a.m_nHeld.load(), 0u);
    EXPECT_TRUE(WaitFor([&] { return a.calls_ > 20 && b.calls_ > 20; }));
    EXPECT_FALSE(a.overlapped_);
    EXPECT_EQ(TASKPOOL_DelTPThread(&a), 0);
    EXPECT_EQ(a.m_nHeld.load(), 0u);
    EXPECT_EQ(TASKPOOL_DelTPThread(&b), 0);
}

TEST_F(TaskPoolTest, RefusesBadAdditionsAndRemovals) {
    Counter a;
    EXPECT_EQ(TASKPOOL_AddTPThread(pool_, nullptr), 1);
    EXPECT_EQ(TASKPOOL_AddTPThread(pool_ + 1, &a), 1);  // unknown pool
    EXPECT_EQ(TASKPOOL_DelTPThread(&a), 1);            // not held
    ASSERT_EQ(TASKPOOL_AddTPThread(pool_, &a), 0);
    EXPECT_EQ(TASKPOOL_AddTPThread(pool_, &a), 1);     // already held
    EXPECT_EQ(TASKPOOL_DelTPThread(&a), 0);
    EXPECT_EQ(TASKPOOL_DelTPThread(&a), 1);
}

TEST_F(TaskPoolTest, RemovalWaitsForTheRunningCall) {
    Counter slow(100);
    ASSERT_EQ(TASKPOOL_AddTPThread(pool_, &slow), 0);
    ASSERT_TRUE(WaitFor([&] { return slow.inside_ > 0; }));
    EXPECT_EQ(TASKPOOL_DelTPThread(&slow), 0);
    EXPECT_EQ(slow.inside_.load(), 0);
    const int calls = slow.calls_;
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(slow.calls_.load(), calls);
}

TEST_F(TaskPoolTest, RemovalFromItsOwnCallIsTheLastCall) {
    SelfRemover obj;
    ASSERT_EQ(TASKPOOL_AddTPThread(pool_, &obj), 0);
    ASSERT_TRUE(WaitFor([&] { return obj.result_ == 0; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(obj.calls_.load(), 1);
    EXPECT_EQ(obj.m_nHeld.load(), 0u);
    // It can be handed to the pool again.
    obj.result_ = -1;
    ASSERT_EQ(TASKPOOL_AddTPThread(pool_, &obj), 0);
    EXPECT_TRUE(WaitFor([&] { return obj.calls_ == 2; }));
}

TEST_F(TaskPoolTest, OtherObjectsKeepStepsWhileOneStepIsLong) {
    // A thread busy with a long step must leave another thread waiting for the
    // rest, whether they were added before or during that step.
    Counter slow(1000), early, late;
    ASSERT_EQ(TASKPOOL_AddTPThread(pool_, &early), 0);
    ASSERT_EQ(TASKPOOL_AddTPThread(pool_, &slow), 0);
    ASSERT_TRUE(WaitFor([&] { return slow.inside_ > 0; }));
    ASSERT_EQ(TASKPOOL_AddTPThread(pool_, &late), 0);
    EXPECT_TRUE(WaitFor([&] { return early.calls_ > 5 && late.calls_ > 5; }, 900));
    EXPECT_EQ(slow.calls_.load(), 0);  // still inside its first step
    for (Counter* c : {&early, &slow, &late}) EXPECT_EQ(TASKPOOL_DelTPThread(c), 0);
}

// Short steps that fall due together are taken by the one thread awake: the other
// threads of the pool are not woken for them. (A step of the awake thread that the
// machine holds up looks long, and a long step rightly brings another thread in: on a
// busy machine a few steps may go to it, never a share of them.)
TEST_F(TaskPoolTest, QuickStepsDueTogetherWakeOneThread) {
    struct Recorder : CTaskPoolThreadBase {
        std::mutex mu;
        std::vector<std::thread::id> ids;
        std::atomic<bool> record{false};
        int RunOnce() override {
            if (record) {
                std::lock_guard g(mu);
                ids.push_back(std::this_thread::get_id());
            }
            return 0;
        }
    } a, b;
    ASSERT_EQ(TASKPOOL_AddTPThread(pool_, &a), 0);
    ASSERT_EQ(TASKPOOL_AddTPThread(pool_, &b), 0);
    std::this_thread::sleep_for(100ms);  // each has stepped once: their steps are known to be short
    a.record = b.record = true;
    std::this_thread::sleep_for(300ms);
    for (Recorder* r : {&a, &b}) EXPECT_EQ(TASKPOOL_DelTPThread(r), 0);
    std::vector<std::thread::id> all = a.ids;
    all.insert(all.end(), b.ids.begin(), b.ids.end());
    ASSERT_GT(a.ids.size(), 5u);
    ASSERT_GT(b.ids.size(), 5u);
    std::map<std::thread::id, size_t> steps;
    for (const std::thread::id& id : all) ++steps[id];
    size_t most = 0;
    for (const auto& [id, n] : steps) most = std::max(most, n);
    EXPECT_GE(most * 10, all.size() * 9) << steps.size() << " threads stepped; the busiest took " << most << " of "
                                         << all.size();
}

// An object that asks for a long pause is stepped early when woken, from another
// thread or from its own step; the pause it asks for is read after each step. (Each
// run of wakes gives more steps than the pause alone could in the time they took,
// however long that was.)
TEST_F(TaskPoolTest, WakeBringsTheNextStepForward) {
    struct Sleeper : CTaskPoolThreadBase {
        std::atomic<size_t> steps{0};
        std::atomic<bool> wakeSelf{false};
        std::atomic<uint32_t> period{kTaskPoolMaxStepMs};
        int RunOnce() override {
            ++steps;
            if (wakeSelf.exchange(false)) {
                EXPECT_EQ(TASKPOOL_WakeTPThread(this), 0);
            }
            return 0;
        }
        uint32_t StepPeriodMs() const override { return period; }
    } obj;
    // Runs `wakes` (each waits for its steps) and checks that they gave more steps
    // than the long pause alone would have given meanwhile.
    auto moreStepsThanThePause = [&](const char* what, const std::function<void()>& wakes) {
        const size_t before = obj.steps;
        const auto start = std::chrono::steady_clock::now();
        wakes();
        const auto took = std::chrono::steady_clock::now() - start;
        const size_t byPause = size_t(took / std::chrono::milliseconds(kTaskPoolMaxStepMs)) + 1;
        EXPECT_GT(obj.steps - before, byPause) << what << ": steps in " << (took / 1ms) << " ms";
    };
    EXPECT_EQ(TASKPOOL_WakeTPThread(&obj), 1);  // not held
    EXPECT_EQ(TASKPOOL_WakeTPThread(nullptr), 1);
    ASSERT_EQ(TASKPOOL_AddTPThread(pool_, &obj), 0);
    ASSERT_TRUE(WaitFor([&] { return obj.steps == 1; }));
    // The next step is a second away: a wake brings it now.
    moreStepsThanThePause("woken from outside", [&] {
        for (int i = 0; i < 8; ++i) {
            const size_t n = obj.steps;
            EXPECT_EQ(TASKPOOL_WakeTPThread(&obj), 0);
            ASSERT_TRUE(WaitFor([&] { return obj.steps > n; }, 30000));
        }
    });
    // Woken from inside its own step: the step after it comes at once too.
    moreStepsThanThePause("woken from its own step", [&] {
        for (int i = 0; i < 4; ++i) {
            const size_t n = obj.steps;
            obj.wakeSelf = true;
            EXPECT_EQ(TASKPOOL_WakeTPThread(&obj), 0);
            ASSERT_TRUE(WaitFor([&] { return obj.steps >= n + 2; }, 30000));
        }
    });
    // A shorter pause asked for during the wait holds from the step after the next.
    moreStepsThanThePause("a shorter pause", [&] {
        const size_t n = obj.steps;
        obj.period = 5;
        EXPECT_EQ(TASKPOOL_WakeTPThread(&obj), 0);
        ASSERT_TRUE(WaitFor([&] { return obj.steps >= n + 10; }, 30000));
    });
    EXPECT_EQ(TASKPOOL_DelTPThread(&obj), 0);
    EXPECT_EQ(TASKPOOL_WakeTPThread(&obj), 1);
}

// Pauses from 100 ms up fall due on a grid of their own length: objects with long
// pauses whose steps ended at different times fall due together and share one
// wake-up; shorter pauses follow the end of the step. A step is never late.
TEST(TaskPoolSchedule, LongPausesFallDueTogetherOnTheirGrid) {
    using Clock = std::chrono::steady_clock;
    const auto at = [](long ms) { return Clock::time_point(std::chrono::milliseconds(ms)); };
    struct Case {
        long endedMs;
        uint32_t periodMs;
        long dueMs;
    };
    const Case cases[] = {
        {0, 10, 10},        {1234, 10, 1244},    {1234, 99, 1333},      // short: after the step
        {1005, 200, 1200},  {1075, 200, 1200},   {1199, 200, 1200},     // one period: the next grid point
        {1200, 200, 1400},  {1000, 200, 1200},   {3050, 1000, 4000},    // never the step's own time
        {3999, 1000, 4000}, {123456, 100, 123500}, {0, 1000, 1000},
    };
    for (const Case& c : cases) {
        const auto due = taskpool::NextDue<Clock>(at(c.endedMs), c.periodMs);
        EXPECT_EQ(due, at(c.dueMs)) << c.endedMs << " + " << c.periodMs;
        EXPECT_GT(due, at(c.endedMs));
        EXPECT_LE(due, at(c.endedMs) + std::chrono::milliseconds(c.periodMs)) << "not late";
    }
    // two watchers added 70 ms apart, whatever their steps take: once both run, each
    // due time of the later one is one of the earlier one's
    for (long first = 0; first < 400; first += 37) {
        std::set<Clock::time_point> dueA;
        auto a = at(first), b = at(first + 70);
        for (int round = 0; round < 8; ++round) {
            a = taskpool::NextDue<Clock>(a + std::chrono::milliseconds(round % 3), 200);
            dueA.insert(a);
        }
        for (int round = 0; round < 5; ++round) {
            b = taskpool::NextDue<Clock>(b + std::chrono::milliseconds(2 * round), 200);
            EXPECT_EQ(dueA.count(b), 1u) << "added at " << first << " ms, round " << round;
        }
    }
}

TEST_F(TaskPoolTest, EveryObjectOfManyGetsItsTurn) {
    std::vector<std::unique_ptr<Counter>> objs;
    for (int i = 0; i < 60; ++i) {
        objs.push_back(std::make_unique<Counter>(i % 7 == 0 ? 3 : 0));
        ASSERT_EQ(TASKPOOL_AddTPThread(pool_, objs.back().get()), 0);
    }
    EXPECT_TRUE(WaitFor([&] {
        for (auto& o : objs)
            if (o->calls_ < 5) return false;
        return true;
    }));
    for (auto& o : objs) {
        EXPECT_FALSE(o->overlapped_);
        EXPECT_EQ(TASKPOOL_DelTPThread(o.get()), 0);
    }
}

TEST(TaskPoolStop, ReleasesHeldObjectsWithoutDeletingThem) {
    TASKPOOL_Initialize();
    const TASKPOOL_HANDLE pool = TASKPOOL_StartTaskPool(1);
    ASSERT_NE(pool, 0u);
    Counter a(20), b;
    ASSERT_EQ(TASKPOOL_AddTPThread(pool, &a), 0);
    ASSERT_EQ(TASKPOOL_AddTPThread(pool, &b), 0);
    ASSERT_TRUE(WaitFor([&] { return a.calls_ > 0; }));
    EXPECT_EQ(TASKPOOL_StopTaskPool(pool), 0);
    EXPECT_EQ(a.inside_.load(), 0);
    EXPECT_EQ(a.m_nHeld.load(), 0u);
    EXPECT_EQ(b.m_nHeld.load(), 0u);
    EXPECT_EQ(TASKPOOL_StopTaskPool(pool), 1);
    EXPECT_EQ(TASKPOOL_AddTPThread(pool, &a), 1);
    EXPECT_EQ(TASKPOOL_DelTPThread(&a), 1);
    TASKPOOL_UnInitialize();
}

}  // namespace
