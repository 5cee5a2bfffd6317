/*
 * Keeps a mirror mode per device and channel in a map guarded by one lock; a missing entry reads
 * as 0.
 */
#include "client/video/pending_mirror.h"

#include <map>
#include <mutex>
#include <utility>

namespace {
std::mutex g_lock;
std::map<std::pair<int, int>, int>& Store() {
    static std::map<std::pair<int, int>, int> store;
    return store;
}
}  // namespace

int PendingMirror_Get(int devId, int channel) {
    std::lock_guard g(g_lock);
    auto it = Store().find({devId, channel});
    return it == Store().end() ? 0 : it->second;
}

void PendingMirror_Set(int devId, int channel, int mode) {
    std::lock_guard g(g_lock);
    // Only 1 and 2 are stored; another mode erases the entry, so the map holds no defaults.
    if (mode == 1 || mode == 2) Store()[{devId, channel}] = mode;
    else Store().erase({devId, channel});
}
