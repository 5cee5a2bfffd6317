#pragma once
// Callers' callbacks: every call into a caller's function runs inside a CallerScope,
// with no lock of this library held. A handle closed from inside one is ended on
// another thread (the thread running the callback may be the handle's own).
#include <memory>
#include <thread>

namespace mediasess {

class CallerScope {
public:
    CallerScope();
    ~CallerScope();
    CallerScope(const CallerScope&) = delete;
    CallerScope& operator=(const CallerScope&) = delete;
};

// True while the running thread is inside a caller's callback of this library.
bool InCallerCallback();

// Joins `t` unless it is the running thread; then another thread joins it once it
// has ended (a stop made from the thread's own callback).
void JoinOrHandOver(std::thread& t);

}  // namespace mediasess
