// Callers' callbacks and the threads that run them.
#include "mediasess/caller_cb.h"

#include <functional>

#include "foundation/end_elsewhere.h"

namespace mediasess {
namespace {
// A count and not a flag, so leaving a nested callback does not end the outer one; each thread has
// its own.
thread_local int t_depth = 0;
}  // namespace

CallerScope::CallerScope() { ++t_depth; }
CallerScope::~CallerScope() { --t_depth; }

bool InCallerCallback() { return t_depth > 0; }

void JoinOrHandOver(std::thread& t) {
    if (!t.joinable()) return;
    if (t.get_id() != std::this_thread::get_id()) {
        t.join();
        return;
    }
    // Moving leaves t no longer joinable. std::function needs a copyable callable, hence the
    // shared pointer.
    auto own = std::make_shared<std::thread>(std::move(t));
    foundation::EndElsewhere(std::function<void()>([own] { own->join(); }));
}

}  // namespace mediasess
