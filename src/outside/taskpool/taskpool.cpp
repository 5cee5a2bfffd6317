// The thread pool: each pool keeps its objects with their next due time; a free
// thread takes the first due object that no other thread is running.
#include "outside/taskpool/taskpool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "outside/taskpool/step_grid.h"
#include "port/handle_table.h"

namespace {

using Clock = std::chrono::steady_clock;

// A step that took longer than this last time hands the lead on before it runs again.
constexpr auto kSlowStep = std::chrono::milliseconds(2);

struct Entry {
    CTaskPoolThreadBase* obj = nullptr;
    Clock::time_point due;
    bool running = false;
    std::thread::id runner;
    bool stepped = false;        // lastStep is known
    bool woken = false;          // woken while its step ran: due again at once
    Clock::duration lastStep{};  // how long its last step took
};

Clock::time_point NextDue(Clock::time_point now, uint32_t periodMs) { return taskpool::NextDue<Clock>(now, periodMs); }

class Pool {
public:
    explicit Pool(int threads) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
    }
    ~Pool() { Stop(); }

    int Add(CTaskPoolThreadBase* obj, uint32_t self) {
        std::lock_guard g(mu_);
        if (stopping_) return 1;
        uint32_t expected = 0;
        if (!obj->m_nHeld.compare_exchange_strong(expected, 1)) return 1;
        obj->m_nPool.store(self);
        entries_.push_back(Entry{obj, Clock::now(), false, {}});
        WakeFor(entries_.back().due);
        return 0;
    }

    int Wake(CTaskPoolThreadBase* obj) {
        std::lock_guard g(mu_);
        auto it = Find(obj);
        if (it == entries_.end()) return 1;
        if (it->running) {
            it->woken = true;  // the step after the running one is due at once
            return 0;
        }
        const auto now = Clock::now();
        if (it->due <= now) return 0;  // already due: a thread is on its way
        it->due = now;
        WakeFor(now);
        return 0;
    }

    int Del(CTaskPoolThreadBase* obj) {
        std::unique_lock g(mu_);
        auto it = Find(obj);
        if (it == entries_.end()) return 1;
        // Own call: the running step is the last; the thread drops the entry after it.
        if (it->running && it->runner == std::this_thread::get_id()) {
            it->obj = nullptr;
            Release(obj);
            return 0;
        }
        done_.wait(g, [&] {
            auto i = Find(obj);
            return i == entries_.end() || !i->running;
        });
        it = Find(obj);
        if (it == entries_.end()) return 0;
        entries_.erase(it);
        Release(obj);
        return 0;
    }

    void Stop() {
        {
            std::lock_guard g(mu_);
            if (stopping_) return;
            stopping_ = true;
            leader_.notify_all();
            followers_.notify_all();
        }
        for (auto& t : threads_) {
            if (t.get_id() == std::this_thread::get_id()) t.detach();
            else if (t.joinable()) t.join();
        }
        std::lock_guard g(mu_);
        for (auto& e : entries_)
            if (e.obj) Release(e.obj);
        entries_.clear();
        done_.notify_all();
    }

private:
    // An entry fell due at `due`: the leader waits for a later time, so it must look
    // again; with no leader, a follower takes the lead. (Under mu_.)
    void WakeFor(Clock::time_point due) {
        if (hasLeader_) {
            if (due < leaderWake_) leader_.notify_one();
        } else {
            followers_.notify_one();
        }
    }

    static void Release(CTaskPoolThreadBase* obj) {
        obj->m_nPool.store(0);
        obj->m_nHeld.store(0);
    }

    std::list<Entry>::iterator Find(CTaskPoolThreadBase* obj) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->obj == obj) return it;
        return entries_.end();
    }

    // Leader and followers: of the idle threads only the leader waits for the next
    // due time; the others sleep until they are needed (an object added, or one due
    // while the leader steps another).
    void Work() {
        std::unique_lock g(mu_);
        while (!stopping_) {
            if (hasLeader_) {
                followers_.wait(g);
                continue;
            }
            hasLeader_ = true;
            const auto now = Clock::now();
            auto pick = entries_.end();
            auto earliest = now + std::chrono::milliseconds(kTaskPoolMaxStepMs);
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (it->running || !it->obj) continue;
                if (pick == entries_.end() && it->due <= now) {
                    pick = it;
                    continue;
                }
                if (it->due < earliest) earliest = it->due;
            }
            if (pick == entries_.end()) {
                leaderWake_ = earliest;
                leader_.wait_until(g, earliest);
                hasLeader_ = false;
                continue;
            }
            // Steps are short: this thread leads again once its step is done and takes
            // whatever fell due meanwhile, so objects due together cost one wake-up,
            // not one thread each. Only an object whose last step was slow (or that
            // has not stepped yet) hands the lead on first, so that the others are
            // not kept waiting behind it.
            hasLeader_ = false;
            const bool mayBeSlow = !pick->stepped || pick->lastStep > kSlowStep;
            if (mayBeSlow && earliest < now + std::chrono::milliseconds(kTaskPoolMaxStepMs)) followers_.notify_one();
            // Move the picked entry to the back so that every object gets its turn.
            entries_.splice(entries_.end(), entries_, pick);
            pick = std::prev(entries_.end());
            pick->running = true;
            pick->runner = std::this_thread::get_id();
            CTaskPoolThreadBase* obj = pick->obj;
            g.unlock();
            const auto started = Clock::now();
            obj->RunOnce();
            const auto ended = Clock::now();
            g.lock();
            pick->lastStep = ended - started;
            pick->stepped = true;
            pick->running = false;
            pick->runner = {};
            if (!pick->obj) {
                entries_.erase(pick);  // taken back during its own call (it may be gone)
            } else {
                // Still held: a removal from another thread waits for this step, so the
                // object lives. Its period is read after the step, which may change it.
                const uint32_t period = std::clamp<uint32_t>(obj->StepPeriodMs(), 1, kTaskPoolMaxStepMs);
                pick->due = pick->woken ? ended : NextDue(ended, period);
                pick->woken = false;
                // A leader that chose its wake-up while this step ran must see the new due time.
                if (hasLeader_ && pick->due < leaderWake_) leader_.notify_one();
            }
            // Only a Del waits for a step to end.
            done_.notify_all();
        }
    }

    std::mutex mu_;
    std::condition_variable leader_;     // the leader's timed wait
    std::condition_variable followers_;  // idle threads that are not the leader
    bool hasLeader_ = false;
    Clock::time_point leaderWake_;
    std::condition_variable done_;
    std::list<Entry> entries_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

port::HandleTable<Pool>& Pools() {
    static port::HandleTable<Pool> table;
    return table;
}

std::mutex g_listLock;
std::vector<uint32_t> g_handles;

}  // namespace

TASKPOOL_API int TASKPOOL_Initialize() { return 0; }

TASKPOOL_API int TASKPOOL_UnInitialize() {
    std::vector<uint32_t> handles;
    {
        std::lock_guard g(g_listLock);
        handles.swap(g_handles);
    }
    for (uint32_t h : handles)
        if (auto pool = Pools().Remove(h)) pool->Stop();
    return 0;
}

TASKPOOL_API TASKPOOL_HANDLE TASKPOOL_StartTaskPool(int nThreadNum) {
    if (nThreadNum < 1) nThreadNum = 1;
    if (nThreadNum > 64) nThreadNum = 64;
    std::shared_ptr<Pool> pool;
    try {
        pool = std::make_shared<Pool>(nThreadNum);
    } catch (...) {
        return 0;
    }
    const uint32_t h = Pools().Add(pool);
    if (h == 0) return 0;
    std::lock_guard g(g_listLock);
    g_handles.push_back(h);
    return h;
}

TASKPOOL_API int TASKPOOL_StopTaskPool(TASKPOOL_HANDLE hPool) {
    auto pool = Pools().Remove(hPool);
    if (!pool) return 1;
    {
        std::lock_guard g(g_listLock);
        std::erase(g_handles, hPool);
    }
    pool->Stop();
    return 0;
}

TASKPOOL_API int TASKPOOL_AddTPThread(TASKPOOL_HANDLE hPool, CTaskPoolThreadBase* pObj) {
    if (!pObj) return 1;
    auto pool = Pools().Get(hPool);
    if (!pool) return 1;
    return pool->Add(pObj, hPool);
}

TASKPOOL_API int TASKPOOL_WakeTPThread(CTaskPoolThreadBase* pObj) {
    if (!pObj || !pObj->m_nHeld.load()) return 1;
    auto pool = Pools().Get(pObj->m_nPool.load());
    if (!pool) return 1;
    return pool->Wake(pObj);
}

TASKPOOL_API int TASKPOOL_DelTPThread(CTaskPoolThreadBase* pObj) {
    if (!pObj || !pObj->m_nHeld.load()) return 1;
    auto pool = Pools().Get(pObj->m_nPool.load());
    if (!pool) return 1;
    return pool->Del(pObj);
}
