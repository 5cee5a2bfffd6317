/*
 * Tracks which channels record as a set of keys under one mutex. A channel may be stored under
 * either main flag, so lookups and removal try both.
 */
#include "client/shell4/pending_video_record.h"

bool CPendingVideoRecord::IsRecording(int vehiId, int channel) {
    std::lock_guard lock(mu_);
    return keys_.count({vehiId, channel, 1}) || keys_.count({vehiId, channel, 0});
}

void CPendingVideoRecord::StartRecord(int vehiId, int channel, int mainStream, int /*recordType*/) {
    std::lock_guard lock(mu_);
    // A channel has at most one key, which lets Count return the number of recording channels. A
    // second start changes nothing, even when it asks for the other stream.
    if (keys_.count({vehiId, channel, 1}) || keys_.count({vehiId, channel, 0})) return;
    keys_.insert({vehiId, channel, mainStream ? 1 : 0});
}

void CPendingVideoRecord::StopRecord(int vehiId, int channel) {
    std::lock_guard lock(mu_);
    keys_.erase({vehiId, channel, 0});
    keys_.erase({vehiId, channel, 1});
}

int CPendingVideoRecord::Count() {
    std::lock_guard lock(mu_);
    return int(keys_.size());
}

void CPendingVideoRecord::Clear() {
    std::lock_guard lock(mu_);
    keys_.clear();
}

namespace {
IShellVideoRecord* g_recorder = nullptr;
}

CPendingVideoRecord& PendingVideoRecord() {
    static CPendingVideoRecord recorder;
    return recorder;
}

IShellVideoRecord& Shell4VideoRecord() { return g_recorder ? *g_recorder : PendingVideoRecord(); }
void SetShell4VideoRecord(IShellVideoRecord* recorder) { g_recorder = recorder; }
