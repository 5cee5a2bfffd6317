#pragma once
// Stand-in for the timer manager of the live video folder (CTimerManager), which is
// being built at the same time: timed entries by key that expire after a number of
// milliseconds, reported by a worker thread. Only what the timed alarm recordings
// use: Add, Restart, Exists and the expiry callback. The main window points
// Shell4Timers() at the real manager once it exists.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class IShellTimers {
public:
    virtual ~IShellTimers() = default;
    // 1 when a new entry was made; an existing key moves its expiry.
    virtual int Add(const std::wstring& key, int ms) = 0;
    // Makes the entry expire now; 1 when it exists.
    virtual int Restart(const std::wstring& key) = 0;
    virtual bool Exists(const std::wstring& key) = 0;
};

class CPendingTimerManager : public IShellTimers {
public:
    using Expiry = std::function<void(const std::wstring& key, int totalMs)>;
    CPendingTimerManager() = default;
    ~CPendingTimerManager() override { Stop(); }

    void SetExpiryCallback(Expiry cb);
    void Start();
    void Stop();
    // The worker's pass interval (1000 ms; tests shorten it).
    void SetPassInterval(std::chrono::milliseconds ms) { pass_ = ms; }

    int Add(const std::wstring& key, int ms) override;
    int Restart(const std::wstring& key) override;
    bool Exists(const std::wstring& key) override;

    // One pass: reports and removes every expired entry (the worker calls it).
    void Pass();

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Clock::time_point expiry;
        int totalMs = 0;
    };
    std::mutex mu_;
    std::condition_variable cv_;
    std::map<std::wstring, Entry> entries_;
    Expiry expiry_;
    std::thread thread_;
    bool stop_ = false;
    std::chrono::milliseconds pass_{1000};
};

// The timers the linkage uses (the stand-in above until the main window sets another).
IShellTimers& Shell4Timers();
void SetShell4Timers(IShellTimers* timers);
CPendingTimerManager& PendingTimerManager();
