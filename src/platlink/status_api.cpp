// Exports of the status channels.
#include <memory>
#include <new>

#include "platlink/platlink.h"
#include "platlink/status_chan.h"
#include "port/handle_table.h"

using namespace platlink;

namespace {

// Each channel type has its own table, made on first use, so a handle is only looked up among
// objects of the type it was opened for.
template <typename T>
port::HandleTable<T>& Table() {
    static auto* table = new port::HandleTable<T>;  // lives to the end of the process
    return *table;
}

// The handle is set to 0 before anything can fail, so past the null check a failed open leaves 0
// there.
template <typename T>
int Open(PLATLINK_HANDLE* pHandle) {
    if (!pHandle) return 1;
    *pHandle = 0;
    std::shared_ptr<T> obj;
    try {
        // The run and status channels take a shared pointer to themselves when they start, which
        // needs an object created under shared ownership.
        obj = std::make_shared<T>();
    } catch (const std::bad_alloc&) {
        return 1;
    }
    *pHandle = Table<T>().Add(std::move(obj));
    return *pHandle ? 0 : 1;
}

// The handle leaves the table first: from then on calls with it, a second close included, return
// 1.
template <typename T>
int Close(PLATLINK_HANDLE h) {
    auto obj = Table<T>().Remove(h);
    if (!obj) return 1;
    // A running channel keeps itself alive: stop it here, or it would go on calling
    // its callback with a user pointer its owner is about to free.
    if constexpr (requires { obj->Stop(); }) obj->Stop();
    return 0;
}

// `obj` holds a reference for the length of the call, so a close on another thread cannot destroy
// the object while `fn` runs.
template <typename T, typename Fn>
int With(PLATLINK_HANDLE h, Fn fn) {
    auto obj = Table<T>().Get(h);
    if (!obj) return 1;
    return fn(*obj);
}

}  // namespace

// A new channel is idle: set its callback and devices, then start it.
PLATLINK_API int PLATLINK_VAOpenVehiAlarm(PLATLINK_HANDLE* pHandle) { return Open<CIVAVehiAlarm>(pHandle); }
PLATLINK_API int PLATLINK_VACloseVehiAlarm(PLATLINK_HANDLE hHandle) { return Close<CIVAVehiAlarm>(hHandle); }
// szDevIDNOs is one block of nCount fixed-width entries of kIdnoSize bytes, not a separated list.
// A null block or a count below 1 clears the subscription.
PLATLINK_API int PLATLINK_VASetAlarmDevice(PLATLINK_HANDLE hHandle, const char* szDevIDNOs, int nCount) {
    return With<CIVAVehiAlarm>(hHandle, [&](CIVAVehiAlarm& a) { return a.SetDevices(szDevIDNOs, nCount); });
}
PLATLINK_API int PLATLINK_VASetAlarmInfoCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNVehiAlarmCB pfnCB) {
    return With<CIVAVehiAlarm>(hHandle, [&](CIVAVehiAlarm& a) {
        a.SetCallback(pUsr, pfnCB);
        return 0;
    });
}
PLATLINK_API int PLATLINK_VAStartVAChan(PLATLINK_HANDLE hHandle) {
    return With<CIVAVehiAlarm>(hHandle, [](CIVAVehiAlarm& a) { return a.Start(); });
}
PLATLINK_API int PLATLINK_VAStopVAChan(PLATLINK_HANDLE hHandle) {
    return With<CIVAVehiAlarm>(hHandle, [](CIVAVehiAlarm& a) { return a.Stop(); });
}

PLATLINK_API int PLATLINK_VROpenVehiRun(PLATLINK_HANDLE* pHandle) { return Open<CIVRVehiRun>(pHandle); }
PLATLINK_API int PLATLINK_VRCloseVehiRun(PLATLINK_HANDLE hHandle) { return Close<CIVRVehiRun>(hHandle); }
// Shares its function type with the StateEx callback below; the length of the arriving record
// decides which of the two is called.
PLATLINK_API int PLATLINK_VRSetRunningCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNVehiRunCB pfnCB) {
    return With<CIVRVehiRun>(hHandle, [&](CIVRVehiRun& r) {
        r.SetRunningCB(pUsr, pfnCB);
        return 0;
    });
}
PLATLINK_API int PLATLINK_VRSetStateExDataCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNVehiRunCB pfnCB) {
    return With<CIVRVehiRun>(hHandle, [&](CIVRVehiRun& r) {
        r.SetStateExCB(pUsr, pfnCB);
        return 0;
    });
}
// nDevID is the key for removing the device later; an id already present is refused with 1.
PLATLINK_API int PLATLINK_VRAddDevice(PLATLINK_HANDLE hHandle, int nDevID, const char* szDevIDNO) {
    return With<CIVRVehiRun>(hHandle, [&](CIVRVehiRun& r) { return r.AddDevice(nDevID, szDevIDNO); });
}
PLATLINK_API int PLATLINK_VRDelDevice(PLATLINK_HANDLE hHandle, int nDevID) {
    return With<CIVRVehiRun>(hHandle, [&](CIVRVehiRun& r) { return r.DelDevice(nDevID); });
}
// Device changes made before the start are kept and sent once the channel runs.
PLATLINK_API int PLATLINK_VRStartVRChan(PLATLINK_HANDLE hHandle) {
    return With<CIVRVehiRun>(hHandle, [](CIVRVehiRun& r) { return r.Start(); });
}
PLATLINK_API int PLATLINK_VRStopVRChan(PLATLINK_HANDLE hHandle) {
    return With<CIVRVehiRun>(hHandle, [](CIVRVehiRun& r) { return r.Stop(); });
}

PLATLINK_API int PLATLINK_VSOpenVehiStatus(PLATLINK_HANDLE* pHandle) { return Open<CIVSVehiStatus>(pHandle); }
PLATLINK_API int PLATLINK_VSCloseVehiStatus(PLATLINK_HANDLE hHandle) { return Close<CIVSVehiStatus>(hHandle); }
// A poll under way may already have copied the old callback and can still call it after this
// returns.
PLATLINK_API int PLATLINK_VSSetStatusCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNVehiStatusCB pfnCB) {
    return With<CIVSVehiStatus>(hHandle, [&](CIVSVehiStatus& s) {
        s.SetCallback(pUsr, pfnCB);
        return 0;
    });
}
// Returns 0 for an empty list too; the channel then runs on without polling.
PLATLINK_API int PLATLINK_VSSetStatusDevice(PLATLINK_HANDLE hHandle, const char* szDevIDNOs, int nCount) {
    return With<CIVSVehiStatus>(hHandle, [&](CIVSVehiStatus& s) {
        s.SetDevices(szDevIDNOs, nCount);
        return 0;
    });
}
PLATLINK_API int PLATLINK_VSStartVSChan(PLATLINK_HANDLE hHandle) {
    return With<CIVSVehiStatus>(hHandle, [](CIVSVehiStatus& s) { return s.Start(); });
}
// Waits until a running poll has ended, except when called from the channel's own callback.
PLATLINK_API int PLATLINK_VSStopVSChan(PLATLINK_HANDLE hHandle) {
    return With<CIVSVehiStatus>(hHandle, [](CIVSVehiStatus& s) { return s.Stop(); });
}
