#include "fleetbase/fleet/snapshot.h"

#include <unistd.h>

#include <condition_variable>
#include <memory>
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
        State& st = *state_;
        std::lock_guard g(st.mu);
        st.held.push_back({std::move(snapshot), std::chrono::steady_clock::now() + patience});
        if (!st.thread.joinable()) {
            st.thread = std::thread([&st] { Run(st); });
            st.owner = getpid();
        }
        st.wake.notify_one();
    }
    ~SnapshotReleaser() {
        State* st = state_;
        // A forked child (which exits through here too) has copies of the releasing
        // thread's handle, lock and wake-up but not the thread: none of them may be
        // waited on or destroyed there, so the child leaves them as they are.
        if (st->thread.joinable() && st->owner != getpid()) return;
        {
            std::lock_guard g(st->mu);
            st->stop = true;
            st->wake.notify_one();
        }
        if (st->thread.joinable()) st->thread.join();
        delete st;
        state_ = nullptr;
    }

private:
    struct Held {
        std::shared_ptr<const void> snapshot;
        std::chrono::steady_clock::time_point until;
    };
    struct State {
        std::mutex mu;
        std::condition_variable wake;
        std::vector<Held> held;
        bool stop = false;
        std::thread thread;
        pid_t owner = 0;
    };
    static void Run(State& st) {
        std::unique_lock g(st.mu);
        for (;;) {
            if (st.held.empty()) {
                if (st.stop) return;
                st.wake.wait(g, [&st] { return st.stop || !st.held.empty(); });
                continue;
            }
            // the ones whose readers are done (or whose patience ran out) are freed
            // here, outside the lock
            std::vector<std::shared_ptr<const void>> done;
            const auto now = std::chrono::steady_clock::now();
            for (size_t i = 0; i < st.held.size();) {
                if (st.held[i].snapshot.use_count() <= 1 || now >= st.held[i].until) {
                    done.push_back(std::move(st.held[i].snapshot));
                    st.held[i] = std::move(st.held.back());
                    st.held.pop_back();
                } else {
                    ++i;
                }
            }
            g.unlock();
            done.clear();
            g.lock();
            if (!st.held.empty()) st.wake.wait_for(g, std::chrono::microseconds(500));
        }
    }

    State* state_ = new State;
};

}  // namespace

void ReleaseSnapshotLater(std::shared_ptr<const void> snapshot, std::chrono::milliseconds patience) {
    if (!snapshot) return;
    SnapshotReleaser::Instance().Add(std::move(snapshot), patience);
}

}  // namespace fleetbase::fleet
