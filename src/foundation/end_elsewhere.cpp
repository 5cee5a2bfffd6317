#include "foundation/end_elsewhere.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace foundation {
namespace {

// The reaper is started on first use and lives until the module unloads. Its
// state is never destroyed (a static reference to a leaked block) so a hand-over
// during static destruction still finds it; the thread is detached and ends when
// the process does.
class Reaper {
public:
    static Reaper& Get() {
        static Reaper* reaper = new Reaper();
        return *reaper;
    }

    void Add(std::function<void()> f) {
        std::unique_lock g(mu_);
        queue_.push_back(std::move(f));
        ++added_;
        if (!started_) {
            started_ = true;
            std::thread([this] { Loop(); }).detach();
        }
        cv_.notify_all();
    }

    void Drain() {
        if (IsReaperThread()) return;
        std::unique_lock g(mu_);
        const uint64_t target = added_;
        done_cv_.wait(g, [&] { return finished_ >= target; });
    }

    bool IsReaperThread() const {
        std::lock_guard g(mu_);
        return started_ && thread_id_ == std::this_thread::get_id();
    }

private:
    void Loop() {
        std::unique_lock g(mu_);
        thread_id_ = std::this_thread::get_id();
        for (;;) {
            cv_.wait(g, [&] { return !queue_.empty(); });
            std::function<void()> f = std::move(queue_.front());
            queue_.pop_front();
            g.unlock();
            f();
            f = nullptr;  // the captured owner dies here, outside the lock
            g.lock();
            ++finished_;
            done_cv_.notify_all();
        }
    }

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::condition_variable done_cv_;
    std::deque<std::function<void()>> queue_;
    uint64_t added_ = 0;
    uint64_t finished_ = 0;
    bool started_ = false;
    std::thread::id thread_id_;
};

}  // namespace

void EndElsewhere(std::function<void()> finisher) {
    if (finisher) Reaper::Get().Add(std::move(finisher));
}

bool IsEndElsewhereThread() { return Reaper::Get().IsReaperThread(); }

void DrainEndElsewhere() { Reaper::Get().Drain(); }

}  // namespace foundation
