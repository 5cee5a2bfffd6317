/*
 * Reads the steady clock in milliseconds and puts threads to sleep.
 */
#include "port/tick.h"

#include <chrono>
#include <thread>

namespace port {

uint64_t GetTickCount64() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Keeps the low 32 bits, so the unsigned difference of two readings stays right across one wrap.
uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace port
