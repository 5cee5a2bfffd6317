#pragma once
// Window-notifying subscriptions of the platform client. CSubVehiAlarm wraps the
// vehicle alarm subscription: every record that arrives on the library's thread is
// copied, classified and queued; the notify window gets one message (kind of the
// first queued record in wParam) whenever the queue turns non-empty, and takes the
// whole queue with TakePending on its own thread. The queue is bounded: when it is
// full the oldest record is dropped; drops and coalesced records are counted and
// logged.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platlink/platlink.h"
#include "port/winmsg.h"

class CSubVehi {
public:
    virtual ~CSubVehi() = default;
    virtual void SetNotify(port::HWND window, port::UINT message);
    virtual int Open() { return 0; }
    virtual int Close() { return 0; }
    virtual int SetDevices(const char* devices, int count);
    virtual bool Post(port::WPARAM wParam, port::LPARAM lParam);

protected:
    port::HWND notifyWnd_ = 0;
    port::UINT notifyMsg_ = 0;
    PLATLINK_HANDLE channel_ = 0;
};

// Message and record kinds of the alarm feed.
inline constexpr port::UINT kMsgSubVehiAlarm = 0x1410;
enum SubAlarmKind : int {
    kSubKindDevInfo = 0x1407,     // type 131: 724-byte device information
    kSubKindAlarm = 0x1402,       // any other type: the 748-byte alarm record
    kSubKindLongAlarm = 0x1411,   // type 132: the first 1180 bytes
    kSubKindEventAlarm = 0x1412,  // type 113 sub-types 15-18 and 20, type 116: 748 bytes
};
inline constexpr size_t kAlarmRecordSize = 748;
inline constexpr size_t kDevInfoBlock = 672;
inline constexpr size_t kDevInfoRecordSize = 724;
inline constexpr size_t kLongAlarmSize = 1180;

struct SubAlarmRecord {
    int kind = 0;
    std::vector<uint8_t> bytes;
};

// Classifies one subscription record: the kind and the bytes to hand on, or
// kind 0 when the record is dropped (null, shorter than its kind needs).
SubAlarmRecord ClassifyAlarmRecord(const void* record, int length);

class CSubVehiAlarm : public CSubVehi {
public:
    static constexpr size_t kMaxPending = 4096;

    CSubVehiAlarm() = default;
    ~CSubVehiAlarm() override;
    static CSubVehiAlarm& Instance();

    int Open() override;
    // Drops a device list not yet handed over and waits for one being handed over.
    int Close() override;
    int SetDevices(const char* devices, int count) override;
    // SetDevices on the feed's own worker, so a fleet-sized list never holds up the
    // caller: `packed` holds `count` identities of 32 bytes each. A list still
    // waiting when the next one comes is replaced by it (the latest wins).
    void SetDevicesLater(std::vector<char> packed, int count);
    // Returns once every list given to SetDevicesLater has been handed over.
    void WaitDevices();
    // Lists handed over to the subscription by the worker.
    uint64_t devicesHandedOver() const;

    // The record callback's body (library thread).
    void OnAlarmInfo(const void* record, int length);
    // The notify window's side: every queued record, oldest first.
    std::vector<SubAlarmRecord> TakePending();

    struct Counters {
        uint64_t posted = 0;     // messages posted
        uint64_t coalesced = 0;  // records queued behind a pending message
        uint64_t dropped = 0;    // records dropped because the queue was full
        uint64_t lost = 0;       // records freed because the post failed
    };
    Counters counters() const;

private:
    static void AlarmCB(const void* record, int length, void* user);
    void DevicesLoop();

    // the device-list worker: started with the first list, ended by the destructor
    mutable std::mutex devLock_;
    std::condition_variable devCv_;
    std::thread devThread_;
    std::vector<char> devPacked_;
    int devCount_ = 0;
    bool devPending_ = false;
    bool devBusy_ = false;
    bool devStop_ = false;
    uint64_t devHandedOver_ = 0;

    mutable std::mutex lock_;
    std::deque<SubAlarmRecord> pending_;
    bool messagePending_ = false;
    Counters counters_;
};
