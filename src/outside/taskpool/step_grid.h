#pragma once
// When an object of the pool is due again after a step: periods from kGridFromMs up
// fall due on a grid of their own length, so that objects with long periods
// (watchers, purges) share one wake-up instead of one each.
#include <chrono>
#include <cstdint>

namespace taskpool {

inline constexpr uint32_t kGridFromMs = 100;

// The due time of the next step of an object whose step ended at `now`: `now` plus the
// period below kGridFromMs; from there up, the grid point at or before now + period
// (later than now, at most one period away).
template <typename Clock>
typename Clock::time_point NextDue(typename Clock::time_point now, uint32_t periodMs) {
    const auto period = std::chrono::milliseconds(periodMs);
    const auto due = now + period;
    if (periodMs < kGridFromMs) return due;
    return due - due.time_since_epoch() % std::chrono::duration_cast<typename Clock::duration>(period);
}

}  // namespace taskpool
