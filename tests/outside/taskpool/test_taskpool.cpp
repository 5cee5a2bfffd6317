// The thread pool: objects are stepped again and again, one call at a time, and
// taking an object back waits for its running call.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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
// threads of the pool are not woken for them.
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
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::unique(all.begin(), all.end()) - all.begin(), 1) << "threads that stepped";
}

// An object that asks for a long pause is stepped early when woken, from another
// thread or from its own step; the pause it asks for is read after each step.
TEST_F(TaskPoolTest, WakeBringsTheNextStepForward) {
    struct Sleeper : CTaskPoolThreadBase {
        std::mutex mu;
        std::vector<std::chrono::steady_clock::time_point> steps;
        std::atomic<bool> wakeSelf{false};
        std::atomic<uint32_t> period{kTaskPoolMaxStepMs};
        int RunOnce() override {
            {
                std::lock_guard g(mu);
                steps.push_back(std::chrono::steady_clock::now());
            }
            if (wakeSelf.exchange(false)) {
                EXPECT_EQ(TASKPOOL_WakeTPThread(this), 0);
            }
            return 0;
        }
        uint32_t StepPeriodMs() const override { return period; }
        size_t count() {
            std::lock_guard g(mu);
            return steps.size();
        }
        std::chrono::steady_clock::time_point at(size_t i) {
            std::lock_guard g(mu);
            return steps.at(i);
        }
    } obj;
    EXPECT_EQ(TASKPOOL_WakeTPThread(&obj), 1);  // not held
    EXPECT_EQ(TASKPOOL_WakeTPThread(nullptr), 1);
    ASSERT_EQ(TASKPOOL_AddTPThread(pool_, &obj), 0);
    ASSERT_TRUE(WaitFor([&] { return obj.count() == 1; }));
    // The next step is a second away: a wake brings it now.
    const auto woken = std::chrono::steady_clock::now();
    EXPECT_EQ(TASKPOOL_WakeTPThread(&obj), 0);
    ASSERT_TRUE(WaitFor([&] { return obj.count() == 2; }, 2000));
    EXPECT_LT(obj.at(1) - woken, 500ms);
    // Woken from inside its own step: the step after it comes at once too.
    obj.wakeSelf = true;
    EXPECT_EQ(TASKPOOL_WakeTPThread(&obj), 0);
    ASSERT_TRUE(WaitFor([&] { return obj.count() == 4; }, 2000));
    EXPECT_LT(obj.at(3) - obj.at(2), 500ms);
    // A shorter pause asked for during the wait holds from the step after the next.
    obj.period = 5;
    EXPECT_EQ(TASKPOOL_WakeTPThread(&obj), 0);
    EXPECT_TRUE(WaitFor([&] { return obj.count() >= 10; }, 2000));
    EXPECT_EQ(TASKPOOL_DelTPThread(&obj), 0);
    EXPECT_EQ(TASKPOOL_WakeTPThread(&obj), 1);
}

// Objects with long pauses, added at different times, fall due together: one wake-up
// steps them all.
TEST_F(TaskPoolTest, LongPausesShareWakeUps) {
    struct Watcher : CTaskPoolThreadBase {
        std::mutex mu;
        std::vector<std::chrono::steady_clock::time_point> steps;
        int RunOnce() override {
            std::lock_guard g(mu);
            steps.push_back(std::chrono::steady_clock::now());
            return 0;
        }
        uint32_t StepPeriodMs() const override { return 200; }
    } a, b;
    ASSERT_EQ(TASKPOOL_AddTPThread(pool_, &a), 0);
    std::this_thread::sleep_for(70ms);
    ASSERT_EQ(TASKPOOL_AddTPThread(pool_, &b), 0);
    std::this_thread::sleep_for(1000ms);
    for (Watcher* w : {&a, &b}) EXPECT_EQ(TASKPOOL_DelTPThread(w), 0);
    // After its first step (at once when added) each steps on the same 200 ms grid.
    ASSERT_GE(a.steps.size(), 4u);
    ASSERT_GE(b.steps.size(), 4u);
    for (size_t i = 1; i + 1 < b.steps.size(); ++i) {
        const auto nearest = std::min_element(a.steps.begin(), a.steps.end(), [&](auto x, auto y) {
            return std::chrono::abs(x - b.steps[i]) < std::chrono::abs(y - b.steps[i]);
        });
        EXPECT_LT(std::chrono::abs(*nearest - b.steps[i]), 30ms) << i;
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
