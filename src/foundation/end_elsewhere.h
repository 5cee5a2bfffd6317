#pragma once
// Ending an object whose own worker thread may be the caller.
//
// A library object (a session, a query, a play handle) runs callbacks on its own
// thread. When a callback closes the object, destroying it right there would free
// it under the running thread, and joining the thread from itself would deadlock.
// EndElsewhere hands the last reference to one reaper thread per module, which
// destroys it once the caller has returned. Everything handed over is destroyed
// in the order it was given; DrainEndElsewhere waits until that is done.
#include <functional>
#include <memory>
#include <utility>

namespace foundation {

// Runs `finisher` on the reaper thread. `finisher` must not throw.
void EndElsewhere(std::function<void()> finisher);

template <class T>
void EndElsewhere(std::shared_ptr<T> owner) {
    if (!owner) return;
    EndElsewhere(std::function<void()>([o = std::move(owner)]() mutable { o.reset(); }));
}

template <class T, class D>
void EndElsewhere(std::unique_ptr<T, D> owner) {
    if (!owner) return;
    std::shared_ptr<T> shared(std::move(owner));
    EndElsewhere(std::move(shared));
}

// True on the reaper thread itself (a destructor running there must not wait for
// work it would hand over again).
bool IsEndElsewhereThread();

// Waits until everything handed over so far has been destroyed. Called at a
// library's uninitialise and by tests; a call from the reaper thread returns at once.
void DrainEndElsewhere();

}  // namespace foundation
