#pragma once
// Where the GUI thread is while it stalls: a watcher thread sees the GUI thread's
// heartbeat stop for longer than a threshold and asks that thread, by a signal, for
// its call stack, which it prints (up to a few samples per stall, a few stalls per
// run). The heartbeat is the caller's: Beat() from a timer on the GUI thread.
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace fde2e {

class StallSampler {
public:
    static constexpr int kMaxFrames = 48;

    explicit StallSampler(int thresholdMs) : thresholdMs_(thresholdMs) {}
    ~StallSampler() { Stop(); }
    StallSampler(const StallSampler&) = delete;
    StallSampler& operator=(const StallSampler&) = delete;

    // Called on the GUI thread: that thread is the one sampled.
    void Start() {
        Stop();
        gui_ = pthread_self();
        struct sigaction sa {};
        sa.sa_handler = &OnSignal;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(Signal(), &sa, nullptr);
        void* warm[2];
        backtrace(warm, 2);  // loads the unwinder outside the handler
        Beat();
        stop_ = false;
        watcher_ = std::thread([this] { Watch(); });
    }
    void Stop() {
        {
            std::lock_guard lock(mu_);
            stop_ = true;
        }
        wake_.notify_all();
        if (watcher_.joinable()) watcher_.join();
    }
    void Beat() { last_.store(Now(), std::memory_order_relaxed); }
    // No samples while the caller does something slow on purpose (a screenshot).
    void Pause(bool on) {
        paused_.store(on, std::memory_order_relaxed);
        Beat();
    }

private:
    static int Signal() { return SIGRTMIN + 5; }
    static long long Now() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    static void OnSignal(int) {
        Sample& s = Current();
        s.frames = backtrace(s.stack, kMaxFrames);
        s.ready.store(true, std::memory_order_release);
    }
    struct Sample {
        void* stack[kMaxFrames];
        int frames = 0;
        std::atomic<bool> ready{false};
    };
    static Sample& Current() {
        static Sample sample;
        return sample;
    }

    void Watch() {
        int stalls = 0;
        long long reportedFor = -1;  // the heartbeat of the stall being sampled
        int samples = 0;
        std::unique_lock lock(mu_);
        while (!wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stop_; })) {
            const long long beat = last_.load(std::memory_order_relaxed);
            const long long stalled = Now() - beat;
            if (paused_.load(std::memory_order_relaxed) || stalled < thresholdMs_ || stalls >= 8) continue;
            if (beat != reportedFor) {
                reportedFor = beat;
                samples = 0;
                ++stalls;
            }
            if (samples >= 3) continue;
            ++samples;
            Sample& s = Current();
            s.ready.store(false, std::memory_order_relaxed);
            if (pthread_kill(gui_, Signal()) != 0) continue;
            for (int i = 0; i < 50 && !s.ready.load(std::memory_order_acquire); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!s.ready.load(std::memory_order_acquire)) continue;
            std::printf("GUI thread stalled for %lld ms so far; its stack:\n", stalled);
            std::fflush(stdout);
            backtrace_symbols_fd(s.stack, s.frames, STDOUT_FILENO);
        }
    }

    const int thresholdMs_;
    pthread_t gui_{};
    std::atomic<long long> last_{0};
    std::atomic<bool> paused_{false};
    std::mutex mu_;
    std::condition_variable wake_;
    bool stop_ = true;
    std::thread watcher_;
};

}  // namespace fde2e
