#include "port/event.h"

#include <chrono>

namespace port {

void Event::Set() {
    {
        std::lock_guard lock(mu_);
        signalled_ = true;
    }
    // A manual-reset event releases every waiter; an auto-reset one releases one,
    // and the waiter that takes the signal clears it.
    if (manual_)
        cv_.notify_all();
    else
        cv_.notify_one();
}

void Event::Reset() {
    std::lock_guard lock(mu_);
    signalled_ = false;
}

bool Event::Wait(uint32_t ms) {
    std::unique_lock lock(mu_);
    auto ready = [this] { return signalled_; };
    if (ms == kInfinite) {
        cv_.wait(lock, ready);
    } else if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), ready)) {
        return false;
    }
    if (!manual_) signalled_ = false;
    return true;
}

bool Event::IsSet() const {
    std::lock_guard lock(mu_);
    return signalled_;
}

}  // namespace port
