#pragma once
// Millisecond tick counters on the monotonic clock.
#include <cstdint>

namespace port {

// Milliseconds since an arbitrary start, wrapping at 2^32 like the Windows counter.
uint32_t GetTickCount();
// Milliseconds since an arbitrary start, never wrapping.
uint64_t GetTickCount64();
// Sleeps the calling thread.
void SleepMs(uint32_t ms);

}  // namespace port
