#include "video_settings.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "fleetbase/common_settings.h"
#include "foundation/log_file.h"
#include "pv_open_queue.h"

namespace fdvideo {
namespace {

struct State {
    std::mutex mu;
    std::map<int, int> pending;  // item -> value still to be written
    bool queued = false;         // a write job is queued and not started
};

State& Shared() {
    static auto* state = new State;  // used by the exit handler: never destroyed
    return *state;
}

const void* QueueKey() { return &Shared(); }

// Writes the values waiting now; a value changed meanwhile stays for the next write.
void WriteWaiting() {
    State& s = Shared();
    std::map<int, int> batch;
    {
        std::lock_guard lock(s.mu);
        s.queued = false;
        batch = s.pending;
    }
    for (const auto& [item, value] : batch) {
        if (!COMMONINI_WriteIniInt(item, value))
            fdlog::WriteModuleLog(1, "video settings: item %d could not be written", item);
        std::lock_guard lock(s.mu);
        // written (or refused: kept no longer, the log tells) unless changed meanwhile
        if (auto it = s.pending.find(item); it != s.pending.end() && it->second == value) s.pending.erase(it);
    }
}

}  // namespace

void DeferredSettings::Write(int item, int value) {
    State& s = Shared();
    static const bool exitHandler = [] { return std::atexit([] { DeferredSettings::Flush(); }) == 0; }();
    (void)exitHandler;
    {
        std::lock_guard lock(s.mu);
        s.pending[item] = value;
        if (s.queued) return;
        s.queued = true;
    }
    CPVOpenQueue::Instance().Post(QueueKey(), [] { WriteWaiting(); });
}

int DeferredSettings::Read(int item) {
    State& s = Shared();
    {
        std::lock_guard lock(s.mu);
        if (auto it = s.pending.find(item); it != s.pending.end()) return it->second;
    }
    return COMMONINI_ReadIniInt(item);
}

void DeferredSettings::Flush() {
    CPVOpenQueue::Instance().Cancel(QueueKey());
    WriteWaiting();
}

int DeferredSettings::Pending() {
    State& s = Shared();
    std::lock_guard lock(s.mu);
    return int(s.pending.size());
}

}  // namespace fdvideo
