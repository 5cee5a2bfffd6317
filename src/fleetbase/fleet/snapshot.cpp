#include "fleetbase/fleet/snapshot.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace fleetbase::fleet {

namespace {

class SnapshotReleaser {
public:
    static SnapshotReleaser& Instance() {
        // made on first use, after the object table the snapshots' objects live in: it
        // goes (and finishes its snapshots) before that table does
        static SnapshotReleaser releaser;
        return releaser;
    }
    void Add(std::shared_ptr<const void> snapshot, std::chrono::milliseconds patience) {
        std::lock_guard g(mu_);
        held_.push_back({std::move(snapshot), std::chrono::steady_clock::now() + patience});
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        wake_.notify_one();
    }
    ~SnapshotReleaser() {
        {
            std::lock_guard g(mu_);
            stop_ = true;
            wake_.notify_one();
        }
        if (thread_.joinable()) thread_.join();
    }

private:
    struct Held {
        std::shared_ptr<const void> snapshot;
        std::chrono::steady_clock::time_point until;
    };
    void Run() {
        std::unique_lock g(mu_);
        for (;;) {
            if (held_.empty()) {
                if (stop_) return;
                wake_.wait(g, [this] { return stop_ || !held_.empty(); });
                continue;
            }
            // the ones whose readers are done (or whose patience ran out) are freed
            // here, outside the lock
            std::vector<std::shared_ptr<const void>> done;
            const auto now = std::chrono::steady_clock::now();
            for (size_t i = 0; i < held_.size();) {
                if (held_[i].snapshot.use_count() <= 1 || now >= held_[i].until) {
                    done.push_back(std::move(held_[i].snapshot));
                    held_[i] = std::move(held_.back());
                    held_.pop_back();
                } else {
                    ++i;
                }
            }
            g.unlock();
            done.clear();
            g.lock();
            if (!held_.empty()) wake_.wait_for(g, std::chrono::microseconds(500));
        }
    }

    std::mutex mu_;
    std::condition_variable wake_;
    std::vector<Held> held_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

void ReleaseSnapshotLater(std::shared_ptr<const void> snapshot, std::chrono::milliseconds patience) {
    if (!snapshot) return;
    SnapshotReleaser::Instance().Add(std::move(snapshot), patience);
}

}  // namespace fleetbase::fleet
