#include "client/shell/sub_vehi.h"

#include <cstring>

#include "foundation/log_file.h"

void CSubVehi::SetNotify(port::HWND window, port::UINT message) {
    notifyWnd_ = window;
    notifyMsg_ = message;
}

int CSubVehi::SetDevices(const char*, int) { return 0; }

bool CSubVehi::Post(port::WPARAM wParam, port::LPARAM lParam) {
    return port::PostMessage(notifyWnd_, notifyMsg_, wParam, lParam);
}

CSubVehiAlarm::~CSubVehiAlarm() { Close(); }

CSubVehiAlarm& CSubVehiAlarm::Instance() {
    static CSubVehiAlarm instance;
    return instance;
}

int CSubVehiAlarm::Open() {
    if (channel_) return 0;
    PLATLINK_VAOpenVehiAlarm(&channel_);
    PLATLINK_VASetAlarmInfoCB(channel_, this, &CSubVehiAlarm::AlarmCB);
    PLATLINK_VAStartVAChan(channel_);
    return 0;
}

int CSubVehiAlarm::Close() {
    if (!channel_) return 0;
    PLATLINK_VAStopVAChan(channel_);
    PLATLINK_VACloseVehiAlarm(channel_);
    channel_ = 0;
    std::lock_guard g(lock_);
    pending_.clear();
    messagePending_ = false;
    return 0;
}

int CSubVehiAlarm::SetDevices(const char* devices, int count) {
    return PLATLINK_VASetAlarmDevice(channel_, devices, count);
}

void CSubVehiAlarm::AlarmCB(const void* record, int length, void* user) {
    if (user) static_cast<CSubVehiAlarm*>(user)->OnAlarmInfo(record, length);
}

void CSubVehiAlarm::OnAlarmInfo(const void* record, int length) {
    SubAlarmRecord rec = ClassifyAlarmRecord(record, length);
    if (rec.kind == 0) return;
    const int kind = rec.kind;
    std::unique_lock g(lock_);
    if (pending_.size() >= kMaxPending) {
        pending_.pop_front();
        if (++counters_.dropped % 1000 == 1)
            fdlog::WriteModuleLog(2, "CSubVehiAlarm queue full, %llu records dropped",
                                  static_cast<unsigned long long>(counters_.dropped));
    }
    pending_.push_back(std::move(rec));
    if (messagePending_) {
        ++counters_.coalesced;
        return;
    }
    messagePending_ = true;
    // Posting under the lock keeps the pending flag and the message in step; the
    // post only queues, it never waits for the window.
    if (Post(port::WPARAM(kind), 0)) {
        ++counters_.posted;
        return;
    }
    // No window to take them: nothing stays queued.
    counters_.lost += pending_.size();
    pending_.clear();
    messagePending_ = false;
}

std::vector<SubAlarmRecord> CSubVehiAlarm::TakePending() {
    std::lock_guard g(lock_);
    std::vector<SubAlarmRecord> out(std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()));
    pending_.clear();
    messagePending_ = false;
    return out;
}

CSubVehiAlarm::Counters CSubVehiAlarm::counters() const {
    std::lock_guard g(lock_);
    return counters_;
}
