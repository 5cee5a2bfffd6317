// Ending an object from its own worker thread: the object outlives the callback
// that closed it, is destroyed on the reaper thread, and never on the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/end_elsewhere.h"

namespace {

// A worker that, from its own thread, gives up the last reference to itself.
class SelfClosing {
public:
    explicit SelfClosing(std::atomic<int>* destroyed_on_worker) : flag_(destroyed_on_worker) {}
    ~SelfClosing() {
        if (std::this_thread::get_id() == worker_id_) flag_->fetch_add(1);
        if (worker_.joinable()) worker_.join();  // never the worker itself: it runs elsewhere
    }
    void Start(std::shared_ptr<SelfClosing> self) {
        worker_ = std::thread([this, self]() mutable {
            worker_id_ = std::this_thread::get_id();
            foundation::EndElsewhere(std::move(self));
            // still using the object after the hand-over: must be alive
            touched_ = 1;
        });
    }

private:
    std::atomic<int>* flag_;
    std::thread worker_;
    std::thread::id worker_id_;
    volatile int touched_ = 0;
};

TEST(EndElsewhere, ObjectClosedFromItsOwnThreadIsDestroyedOnTheReaper) {
    std::atomic<int> on_worker{0};
    std::weak_ptr<SelfClosing> watch;
    {
        auto obj = std::make_shared<SelfClosing>(&on_worker);
        watch = obj;
        obj->Start(obj);
    }
    // the worker holds the last reference until it hands it over
    for (int i = 0; i < 500 && !watch.expired(); ++i) {
        foundation::DrainEndElsewhere();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(on_worker.load(), 0);
}

TEST(EndElsewhere, RunsInOrderAndDrainWaits) {
    std::vector<int> order;
    std::mutex mu;
    for (int i = 0; i < 100; ++i)
        foundation::EndElsewhere(std::function<void()>([&, i] {
            std::lock_guard g(mu);
            order.push_back(i);
        }));
    foundation::DrainEndElsewhere();
    std::lock_guard g(mu);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(EndElsewhere, ReaperKnowsItself) {
    EXPECT_FALSE(foundation::IsEndElsewhereThread());
    std::atomic<bool> inside{false};
    foundation::EndElsewhere(std::function<void()>([&] {
        inside = foundation::IsEndElsewhereThread();
        foundation::DrainEndElsewhere();  // returns at once on the reaper
    }));
    foundation::DrainEndElsewhere();
    EXPECT_TRUE(inside.load());
}

}  // namespace
