#pragma once
// Manual- and auto-reset events with the semantics of the Windows kernel events the
// code was designed around, built on a mutex and a condition variable.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace port {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

class Event {
public:
    explicit Event(bool manualReset, bool initialState = false)
        : manual_(manualReset), signalled_(initialState) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Waits up to `ms` milliseconds (kInfinite: no limit, 0: poll). True when the
    // event was signalled; an auto-reset event is cleared by the wait that sees it.
    bool Wait(uint32_t ms = kInfinite);
    bool IsSet() const;

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    const bool manual_;
    bool signalled_;
};

}  // namespace port
