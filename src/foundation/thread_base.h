#pragma once
// One worker thread with a stop event, the one thread base of every library. The
// work is a plain callback with a user pointer, a function object, or the virtual
// Run() of a subclass (started with a null callback).
//
// Stopping from the worker itself (a callback that closes its own object) cannot
// wait for the thread: Stop then sets the stop event, lets the thread go and
// returns; the thread ends by itself. An object that may be closed that way keeps
// itself alive for its run with StartKeepingAlive, which hands the worker's last
// reference to the reaper (foundation/end_elsewhere.h) so that the object is never
// destroyed on its own thread.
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
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "foundation/end_elsewhere.h"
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
    // The same with a function object as the work.
    int StartFunction(std::function<void()> body);
    // Tests: the next `count` starts of any thread fail as if the system had no
    // thread to give.
    static void FailStartsForTesting(int count);
    // The same, and `owner` is kept alive until `body` has returned; the worker's
    // reference is then given to the reaper, never dropped on the worker itself.
    template <class T>
    int StartKeepingAlive(std::shared_ptr<T> owner, std::function<void()> body) {
        return StartFunction([owner = std::move(owner), body = std::move(body)]() mutable {
            body();
            foundation::EndElsewhere(std::move(owner));
        });
    }
    // 0 when no thread is held. Otherwise sets the stop event, waits up to `ms`
    // (port::kInfinite: no limit); a thread still running then is abandoned (see
    // above). Releases the thread and returns 1. The stop event stays set until
    // the next Start. Called by the worker itself: sets the stop event, releases
    // the thread without waiting and returns 1.
    int Stop(uint32_t ms = port::kInfinite);
    // Sets the stop event without waiting (the thread stays held).
    void SetStop();

    // For the worker: true once Stop has been asked. A worker always sees the
    // stop event of its own run, even after it was abandoned.
    bool IsStopping() const;
    // For the worker: waits up to `ms` for the stop event; true when it is set.
    bool WaitForStop(uint32_t ms) const;

    // True while a thread is held (from a successful Start until Stop).
    bool HasThread() const { return thread_.joinable(); }
    // True on the held thread itself.
    bool IsOwnThread() const { return thread_.joinable() && thread_.get_id() == std::this_thread::get_id(); }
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
    int Launch(std::shared_ptr<State> state);
    State& StateForCaller() const;

    std::shared_ptr<State> state_;
    std::thread thread_;
};
