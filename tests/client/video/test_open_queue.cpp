// The set-up queue of video windows: a key's jobs in order, cancelling drops what has
// not started and waits for what runs, GUI steps one per turn of the loop.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "client/video/pv_open_queue.h"
#include "port/ui/testing/uitest.h"

namespace {

using namespace std::chrono_literals;

// A job that holds its worker until released.
struct Gate {
    std::promise<void> entered, release;
    std::shared_future<void> go{release.get_future().share()};
    std::function<void()> Job(std::atomic<int>* ran = nullptr) {
        return [this, ran] {
            entered.set_value();
            go.wait();
            if (ran) ++*ran;
        };
    }
};

TEST(OpenQueue, JobsOfOneKeyRunInOrderAndOtherKeysDoNotWait) {
    CPVOpenQueue q;
    int a = 0, b = 0;
    Gate gate;
    std::mutex mu;
    std::vector<int> order;
    q.Post(&a, gate.Job());
    for (int i = 1; i <= 5; ++i)
        q.Post(&a, [&, i] {
            std::lock_guard lock(mu);
            order.push_back(i);
        });
    gate.entered.get_future().wait();
    // key a is held by its first job: a job of key b runs on the other worker meanwhile
    std::promise<void> bRan;
    q.Post(&b, [&] { bRan.set_value(); });
    EXPECT_EQ(bRan.get_future().wait_for(10s), std::future_status::ready);
    {
        std::lock_guard lock(mu);
        EXPECT_TRUE(order.empty());
    }
    gate.release.set_value();
    q.Drain();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(q.Pending(), 0u);
}

TEST(OpenQueue, CancelDropsWhatWaitsAndWaitsForWhatRuns) {
    CPVOpenQueue q;
    int a = 0, b = 0;
    std::atomic<int> ran{0}, dropped{0}, other{0};
    Gate gate;
    q.Post(&a, gate.Job(&ran));
    q.Post(&a, [&] { ++dropped; });
    q.Post(&b, [&] { ++other; });
    gate.entered.get_future().wait();
    auto cancelled = std::async(std::launch::async, [&] { q.Cancel(&a); });
    EXPECT_EQ(cancelled.wait_for(100ms), std::future_status::timeout) << "the running job is waited for";
    gate.release.set_value();
    cancelled.get();
    EXPECT_EQ(ran.load(), 1) << "the running job of the key ended before Cancel returned";
    q.Drain();
    EXPECT_EQ(other.load(), 1) << "another key's job is not cancelled";
    EXPECT_EQ(dropped.load(), 0);
}

TEST(OpenQueue, GuiStepsRunOnePerTurnOnTheGuiThreadAndCanBeCancelled) {
    uitest::App();
    CPVOpenQueue q;
    const auto gui = std::this_thread::get_id();
    int keys[4] = {};
    std::vector<int> steps;
    std::atomic<int> jobs{0};
    for (int i = 0; i < 4; ++i)
        q.PostFromGui(&keys[i], [&, i]() -> std::function<void()> {
            EXPECT_EQ(std::this_thread::get_id(), gui);
            steps.push_back(i);
            return [&] { ++jobs; };
        });
    q.Cancel(&keys[2]);
    EXPECT_TRUE(steps.empty()) << "nothing runs in the caller's own turn";
    // one step for each turn of the loop
    QCoreApplication::processEvents();
    EXPECT_EQ(steps.size(), 1u);
    ASSERT_TRUE(uitest::RunUntil([&] { return steps.size() == 3 && jobs == 3; }, 10000));
    EXPECT_EQ(steps, (std::vector<int>{0, 1, 3}));
    q.Drain();
    EXPECT_EQ(q.Pending(), 0u);
}

}  // namespace
