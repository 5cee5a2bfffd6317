#pragma once
// Worker threads for the set-up of video windows' decoders: opening a play handle,
// its stream and its drawing surface costs milliseconds (a display connection, a
// decoding thread, buffers) that would otherwise add up on the GUI thread when a
// page of windows opens at once. Jobs carry the object they set up as their key; a
// key's jobs run in the order they were posted.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CPVOpenQueue {
public:
    static constexpr int kThreads = 2;

    static CPVOpenQueue& Instance();

    CPVOpenQueue();
    ~CPVOpenQueue();
    CPVOpenQueue(const CPVOpenQueue&) = delete;
    CPVOpenQueue& operator=(const CPVOpenQueue&) = delete;

    // Runs the job on a worker, after every job of the same key posted before it.
    void Post(const void* key, std::function<void()> job);
    // GUI thread: runs `prepare` on the GUI thread in a later turn of its event loop,
    // one such step a turn (a native window made per turn, not a page of them at
    // once), then posts the job it returns (if any) to a worker. Without an
    // application object the step runs at once.
    void PostFromGui(const void* key, std::function<std::function<void()>()> prepare);
    // Drops the key's steps and jobs not started yet and waits for the one running, if any.
    // Never called from a job.
    void Cancel(const void* key);
    // Waits until no job is queued or running (tests).
    void Drain();
    // Jobs queued or running.
    size_t Pending();

private:
    struct Job {
        const void* key;
        std::function<void()> run;
    };
    struct Step {
        const void* key;
        std::function<std::function<void()>()> prepare;
    };
    void Run();
    bool Busy(const void* key) const;
    void SchedulePumpLocked();
    void Pump();

    std::mutex mu_;
    std::condition_variable wake_;  // work posted, or stop
    std::condition_variable done_;  // a job ended
    std::deque<Job> jobs_;
    std::vector<const void*> running_;
    std::deque<Step> steps_;  // GUI steps waiting for their turn
    bool pumpPosted_ = false;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};
