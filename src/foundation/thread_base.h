#pragma once
// One worker thread with a stop event. The work is either a plain callback with a
// user pointer, or the virtual Run() of a subclass (started with a null callback).
//
// Abandoned threads: a POSIX thread cannot be killed safely, so a Stop() whose
// time-out passes does not kill the worker. It sets the stop event, detaches the
// thread, marks it abandoned, logs it and returns as a successful Stop would. The
// worker keeps running until it returns by itself. Everything the base gives the
// worker (stop event, callback, user pointer, exit code) lives in a state block
// shared between the object and the thread, so the CThreadBase object may be
// stopped, restarted or destroyed while an abandoned worker still runs: that
// worker keeps seeing its own stop event set. What the worker's own code touches
// beyond that is the owner's business: a callback's user data, and the object
// itself for a Run() subclass, must outlive a thread that may be abandoned (use a
// finite time-out only where the work can block, and keep what it uses alive, for
// example in a shared_ptr owned by the user data).
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "port/event.h"

class CThreadBase {
public:
    // Thread routine: gets the user pointer, returns the thread's exit code.
    using ThreadProc = uint32_t (*)(void* user);

    CThreadBase();
    // Does not stop a running thread (owners call Stop first); a thread still
    // held is detached and keeps its state block.
    virtual ~CThreadBase();
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    // 1 when a new thread runs; 0 when a thread is already held (even one that
    // has ended by itself) or the thread cannot be created.
    int Start(ThreadProc callback, void* user);
    // 0 when no thread is held. Otherwise sets the stop event, waits up to `ms`
    // (port::kInfinite: no limit); a thread still running then is abandoned (see
    // above). Releases the thread and returns 1. The stop event stays set until
    // the next Start.
    int Stop(uint32_t ms);

    // For the worker: true once Stop has been asked. A worker always sees the
    // stop event of its own run, even after it was abandoned.
    bool IsStopping() const;
    // For the worker: waits up to `ms` for the stop event; true when it is set.
    bool WaitForStop(uint32_t ms) const;

    // True while a thread is held (from a successful Start until Stop).
    bool HasThread() const { return thread_.joinable(); }
    std::thread::id GetThreadId() const { return thread_.get_id(); }
    // The exit code of the held thread once it has ended by itself; nullopt while
    // it runs or when no thread is held.
    std::optional<uint32_t> GetExitCode() const;

protected:
    // The work of a subclass started with a null callback; returns the exit code.
    virtual int Run();

private:
    struct State;
    static void ThreadMain(std::shared_ptr<State> state);
    State& StateForCaller() const;

    std::shared_ptr<State> state_;
    std::thread thread_;
};
