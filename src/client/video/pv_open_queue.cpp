#include "pv_open_queue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

#include <algorithm>

CPVOpenQueue& CPVOpenQueue::Instance() {
    // Outlives every player, static ones included: its workers idle until the end.
    static auto* queue = new CPVOpenQueue;
    return *queue;
}

CPVOpenQueue::CPVOpenQueue() {
    for (int i = 0; i < kThreads; ++i) threads_.emplace_back([this] { Run(); });
}

CPVOpenQueue::~CPVOpenQueue() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void CPVOpenQueue::Post(const void* key, std::function<void()> job) {
    {
        std::lock_guard lock(mu_);
        jobs_.push_back({key, std::move(job)});
    }
    wake_.notify_one();
}

void CPVOpenQueue::PostFromGui(const void* key, std::function<std::function<void()>()> prepare) {
    if (!QCoreApplication::instance()) {
        if (auto job = prepare()) Post(key, std::move(job));
        return;
    }
    std::lock_guard lock(mu_);
    steps_.push_back({key, std::move(prepare)});
    SchedulePumpLocked();
}

void CPVOpenQueue::SchedulePumpLocked() {
    if (pumpPosted_ || steps_.empty()) return;
    pumpPosted_ = true;
    // A queued call posted while posted events are being sent waits for the next
    // turn of the loop: the steps are spread over turns.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { Pump(); }, Qt::QueuedConnection);
}

void CPVOpenQueue::Pump() {
    Step step;
    {
        std::lock_guard lock(mu_);
        pumpPosted_ = false;
        if (steps_.empty()) return;
        step = std::move(steps_.front());
        steps_.pop_front();
    }
    if (auto job = step.prepare()) Post(step.key, std::move(job));
    std::lock_guard lock(mu_);
    SchedulePumpLocked();
}

void CPVOpenQueue::Cancel(const void* key) {
    std::unique_lock lock(mu_);
    steps_.erase(std::remove_if(steps_.begin(), steps_.end(), [key](const Step& s) { return s.key == key; }),
                 steps_.end());
    jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [key](const Job& j) { return j.key == key; }),
                jobs_.end());
    done_.wait(lock, [&] { return !Busy(key); });
}

void CPVOpenQueue::Drain() {
    // (GUI steps need the caller's event loop: they are not waited for here.)
    std::unique_lock lock(mu_);
    done_.wait(lock, [&] { return jobs_.empty() && running_.empty(); });
}

size_t CPVOpenQueue::Pending() {
    std::lock_guard lock(mu_);
    return steps_.size() + jobs_.size() + running_.size();
}

bool CPVOpenQueue::Busy(const void* key) const {
    return std::find(running_.begin(), running_.end(), key) != running_.end();
}

void CPVOpenQueue::Run() {
    std::unique_lock lock(mu_);
    for (;;) {
        // The first job whose key has no job running: a key's jobs keep their order.
        auto it = jobs_.end();
        wake_.wait(lock, [&] {
            if (stop_) return true;
            it = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return !Busy(j.key); });
            return it != jobs_.end();
        });
        if (stop_) return;  // at exit: whatever is left is not started
        Job job = std::move(*it);
        jobs_.erase(it);
        running_.push_back(job.key);
        lock.unlock();
        job.run();
        job.run = nullptr;  // the job's captures go before its key is free again
        lock.lock();
        running_.erase(std::find(running_.begin(), running_.end(), job.key));
        done_.notify_all();
        // A job of a key that was busy may be runnable now.
        wake_.notify_all();
    }
}
