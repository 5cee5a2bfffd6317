#pragma once
// Status channels after login: the alarm subscription, the running-state
// subscription (both over the subscription library) and the vehicle-status poller.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/thread_base.h"
#include "platlink/platlink.h"
#include "sublink/sublink.h"

namespace platlink {

inline constexpr size_t kVehicleStateSize = 104;
inline constexpr size_t kVehicleStateExSize = 552;
inline constexpr size_t kVehicleAlarmMinSize = 748;
inline constexpr size_t kIdnoSize = 32;
inline constexpr char kNotifyEventIdno[] = "@@NOTIFY_EVENT@@";

// Periods of the status channels in milliseconds; tests shorten them.
struct StatusTimings {
    uint32_t devicePushMs = 1000;   // running-state set to the subscription
    uint32_t pollPeriodMs = 300000; // vehicle-status poll
    uint32_t pollWaitMs = 2000;     // between checks (and retries) of the poller
    uint32_t pollConnectMs = 10000;
    uint32_t pollSendMs = 30000;
    uint32_t pollRecvMs = 30000;
    uint32_t stopStepMs = 100;
};
StatusTimings& GetStatusTimings();

// One subscription of the subscription library, pointed at the session server of
// the login; every pushed body goes to OnData.
class CSubscribeBase {
public:
    explicit CSubscribeBase(int kind);
    virtual ~CSubscribeBase();
    CSubscribeBase(const CSubscribeBase&) = delete;
    CSubscribeBase& operator=(const CSubscribeBase&) = delete;

    virtual void OnData(const void* body, const void* body2, int length, int reserved) = 0;
    SUBLINK_HANDLE subscription() const { return subs_; }

protected:
    // Closes the subscription: no OnData runs once it returns. Derived classes call
    // it first in their destructors.
    void CloseSubscription();

private:
    static void DataCB(const void* pData, const void* pData2, int nLen, int nReserved, void* pUsr);
    SUBLINK_HANDLE subs_ = 0;
};

class CIVAVehiAlarm : public CSubscribeBase {
public:
    CIVAVehiAlarm();
    ~CIVAVehiAlarm() override;
    void SetCallback(void* user, FUNVehiAlarmCB cb);
    int SetDevices(const char* idnos, int count);
    int Start();
    int Stop();
    void OnData(const void* body, const void* body2, int length, int reserved) override;

private:
    std::mutex cbLock_;
    FUNVehiAlarmCB cb_ = nullptr;
    void* user_ = nullptr;
};

class CIVRVehiRun : public CSubscribeBase, public std::enable_shared_from_this<CIVRVehiRun> {
public:
    CIVRVehiRun();
    ~CIVRVehiRun() override;
    void SetRunningCB(void* user, FUNVehiRunCB cb);
    void SetStateExCB(void* user, FUNVehiRunCB cb);
    int AddDevice(int id, const char* idno);
    int DelDevice(int id);
    int Start();
    int Stop();
    void OnData(const void* body, const void* body2, int length, int reserved) override;

private:
    void PushLoop();

    std::mutex cbLock_;
    FUNVehiRunCB runCb_ = nullptr;
    void* runUser_ = nullptr;
    FUNVehiRunCB exCb_ = nullptr;
    void* exUser_ = nullptr;
    std::mutex lock_;
    std::map<int, _tagSubsDevInfo> devices_;
    bool changed_ = true;
    std::mutex runLock_;
    CThreadBase thread_;
};

// Owned by a shared_ptr (the handle table's): the poll worker keeps it alive for
// its run, so the status callback may stop or close its own channel.
class CIVSVehiStatus : public std::enable_shared_from_this<CIVSVehiStatus> {
public:
    CIVSVehiStatus() = default;
    ~CIVSVehiStatus();
    void SetCallback(void* user, FUNVehiStatusCB cb);
    void SetDevices(const char* idnos, int count);
    int Start();
    int Stop();

private:
    void PollLoop();
    bool Poll();

    std::mutex sockLock_;
    int sock_ = -1;
    std::mutex lock_;
    std::vector<std::array<char, kIdnoSize>> idnos_;
    FUNVehiStatusCB cb_ = nullptr;
    void* user_ = nullptr;
    std::mutex runLock_;
    CThreadBase thread_;
    std::atomic<bool> finished_{true};
};

}  // namespace platlink
