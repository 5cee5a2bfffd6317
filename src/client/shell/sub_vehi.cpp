/*
 * Carries alarm records from the platform client's thread to a window, and device lists from a
 * caller to the platform client. Open starts the channel; AlarmCB passes records to OnAlarmInfo,
 * which queues them under lock_ and posts one message for the window to answer with TakePending.
 * Lists given to SetDevicesLater go to a worker thread under devLock_, a separate mutex, so a slow
 * hand-over does not hold up alarms. The callback reads the notify window without a lock, so
 * SetNotify belongs before Open.
 */
#include "sub_vehi.h"

#include <algorithm>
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

CSubVehiAlarm::~CSubVehiAlarm() {
    Close();
    {
        std::lock_guard g(devLock_);
        devStop_ = true;
    }
    devCv_.notify_all();
    // Joined before the members go: destroying a std::thread that is still joinable terminates the
    // program.
    if (devThread_.joinable()) devThread_.join();
}

CSubVehiAlarm& CSubVehiAlarm::Instance() {
    static CSubVehiAlarm instance;
    return instance;
}

int CSubVehiAlarm::Open() {
    if (channel_) return 0;
    PLATLINK_HANDLE channel = 0;
    PLATLINK_VAOpenVehiAlarm(&channel);
    {
        std::lock_guard d(devLock_);  // the device-list worker reads it
        channel_ = channel;
    }
    // Set before the start, so the first record already finds its receiver.
    PLATLINK_VASetAlarmInfoCB(channel_, this, &CSubVehiAlarm::AlarmCB);
    PLATLINK_VAStartVAChan(channel_);
    return 0;
}

int CSubVehiAlarm::Close() {
    PLATLINK_HANDLE channel = 0;
    {
        // a list not yet handed over is dropped; one being handed over ends first
        std::unique_lock d(devLock_);
        devPending_ = false;
        devPacked_ = {};
        devCv_.wait(d, [this] { return !devBusy_; });
        channel = channel_;
        channel_ = 0;
    }
    // Dropping the waiting list may have made WaitDevices' condition true, so its callers are
    // woken too; devHandedOver_ does not count that list.
    devCv_.notify_all();
    if (!channel) return 0;
    PLATLINK_VAStopVAChan(channel);
    PLATLINK_VACloseVehiAlarm(channel);
    std::lock_guard g(lock_);
    pending_.clear();
    messagePending_ = false;
    return 0;
}

int CSubVehiAlarm::SetDevices(const char* devices, int count) {
    return PLATLINK_VASetAlarmDevice(channel_, devices, count);
}

void CSubVehiAlarm::SetDevicesLater(std::vector<char> packed, int count) {
    {
        std::lock_guard d(devLock_);
        devPacked_ = std::move(packed);
        // A buffer too short for its count turns into an empty list: 3 identities need 96 bytes,
        // so 95 bytes give count 0, as does a negative count.
        devCount_ = devPacked_.size() >= size_t(std::max(count, 0)) * 32 ? std::max(count, 0) : 0;
        devPending_ = true;
        if (!devThread_.joinable()) devThread_ = std::thread([this] { DevicesLoop(); });
    }
    devCv_.notify_all();
}

void CSubVehiAlarm::DevicesLoop() {
    std::unique_lock d(devLock_);
    for (;;) {
        devCv_.wait(d, [this] { return devStop_ || devPending_; });
        if (devStop_) return;
        std::vector<char> packed = std::move(devPacked_);
        devPacked_ = {};
        const int count = devCount_;
        const PLATLINK_HANDLE channel = channel_;
        devPending_ = false;
        // Set before unlocking: Close waits for this flag, so the channel copied above stays open
        // during the call although devLock_ is free.
        devBusy_ = true;
        d.unlock();
        PLATLINK_VASetAlarmDevice(channel, count > 0 ? packed.data() : nullptr, count);
        packed = {};  // freed here, not by the caller
        d.lock();
        devBusy_ = false;
        ++devHandedOver_;
        devCv_.notify_all();
    }
}

void CSubVehiAlarm::WaitDevices() {
    std::unique_lock d(devLock_);
    devCv_.wait(d, [this] { return !devPending_ && !devBusy_; });
}

uint64_t CSubVehiAlarm::devicesHandedOver() const {
    std::lock_guard d(devLock_);
    return devHandedOver_;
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
        // Logs drops 1, 1001, 2001 and so on, so a window that has stalled does not flood the log.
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

// Emptying the queue and clearing messagePending_ under one lock makes the next record post a new
// message. A window that gets the message but skips this call gets no further one, and the queue
// fills up to kMaxPending.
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
