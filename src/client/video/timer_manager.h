#pragma once
// Timed entries that expire after a given time (the alarm linkage ends its timed
// recordings with them) and two idle callbacks: A after setting 32 seconds and B
// after setting 81 seconds without operator input. A worker thread visits the
// entries once a second. Times are 64-bit steady milliseconds.
//
//   auto& tm = CTimerManager::Instance();
//   tm.SetExpiryCallback(OnExpired, user);   // (user, key, &total) under the lock
//   tm.Start();
//   tm.Add(L"7-0-1", 30000);                  // new: expires in 30 s
//   tm.Add(L"7-0-1", 30000);                  // again: moved on, total grows
//   tm.Restart(L"7-0-1");                     // expires at the next pass
//
// The operator's input is noted with NoteInput; Start (on the GUI thread) installs
// a filter that does that for every key press, mouse press, move and wheel turn.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class CTimerManager {
public:
    using ExpiryCallback = void (*)(void* user, const std::wstring& key, int64_t* total);
    using PeriodicCallback = void (*)(void* user);

    static CTimerManager& Instance();
    CTimerManager();
    ~CTimerManager();
    CTimerManager(const CTimerManager&) = delete;
    CTimerManager& operator=(const CTimerManager&) = delete;

    int Add(const std::wstring& key, int64_t milliseconds);
    int Restart(const std::wstring& key);
    bool Exists(const std::wstring& key);
    // The entry's value text "<expiry>-<total>" (empty when missing).
    std::wstring Value(const std::wstring& key);

    void Start();
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

    void SetExpiryCallback(ExpiryCallback cb, void* user);
    void SetCallback2(PeriodicCallback cb, void* user);
    void SetCallback3(PeriodicCallback cb, void* user);

    // The operator's last input (any thread).
    void NoteInput();
    void InstallInputFilter();

    // Steady milliseconds (tests may move the clock).
    int64_t Now() const;
    void SetClockOffset(int64_t ms) { m_offset = ms; }
    // Pass interval (1000 ms; tests shorten it).
    void SetPassInterval(int ms) { m_passMs = ms; }
    // One pass (the worker's body), for tests.
    void RunPass();

private:
    void Loop();

    std::mutex m_lock;
    std::map<std::wstring, std::wstring> m_entries;
    ExpiryCallback m_expiry = nullptr;
    void* m_expiryUser = nullptr;
    std::atomic<PeriodicCallback> m_cbA{nullptr}, m_cbB{nullptr};
    std::atomic<void*> m_userA{nullptr}, m_userB{nullptr};
    std::atomic<int64_t> m_lastInput;
    int64_t m_lastA = 0, m_lastB = 0;
    std::atomic<int64_t> m_offset{0};
    std::atomic<int> m_passMs{1000};

    std::thread m_thread;
    std::mutex m_stopLock;
    std::condition_variable m_stopCv;
    bool m_stop = false;
};
