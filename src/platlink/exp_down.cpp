// Exports of the configuration downloads and the directory queries.
#include <cstring>
#include <memory>
#include <new>

#include "platlink/data_chan.h"
#include "platlink/dir_login.h"
#include "platlink/dir_recv.h"
#include "platlink/down_config.h"
#include "platlink/down_records.h"
#include "platlink/feature.h"
#include "platlink/platlink.h"

namespace platlink {

// One table serves both the downloads and the directory queries, so a handle value is unique
// across the two kinds. As a function-local static it is built on first use, which keeps it
// independent of the initialization order of other globals, and the language makes that first use
// thread-safe.
port::HandleTable<CFeature>& Features() {
    static port::HandleTable<CFeature> table;
    return table;
}

// Takes the object out of the table before shutting it down, so a lookup made during Shutdown no
// longer finds the handle. The local `object` keeps hold of the feature until Shutdown has
// returned. An unknown handle gives 1, and so does closing the same handle a second time.
int CloseFeature(uint32_t handle) {
    auto object = Features().Remove(handle);
    if (!object) return 1;
    object->Shutdown();
    return 0;
}

namespace {

template <typename T, typename... Args>
int Open(PLATLINK_HANDLE* handle, Args&&... args) {
    // A null `handle` is the one case that gives 1, and it is tested first so that no object is
    // created that nobody could close.
    if (!handle) return 1;
    // The nothrow form turns a failed allocation of the object into a null pointer. The caller
    // then gets handle 0 together with return value 0, so the handle, not the return value, tells
    // whether the open produced an object.
    std::shared_ptr<T> object(new (std::nothrow) T(std::forward<Args>(args)...));
    *handle = object ? AddFeature(std::move(object)) : 0;
    return 0;
}

// For downloads whose class is built without arguments. Whatever such a request needs is handed
// over later through the set exports, between open and start.
template <typename T>
int OpenDown(PLATLINK_HANDLE* handle) {
    return Open<T>(handle);
}

// Query objects go into the same table as the downloads, which is why CloseFeature can end either
// kind without knowing which one it has.
template <typename T, typename... Args>
int OpenQuery(PLATLINK_HANDLE* handle, Args&&... args) {
    return Open<T>(handle, std::forward<Args>(args)...);
}

// The server version is read once, here, and decides the class for the whole life of the handle.
// The login data has to be in place before this open, because a version that becomes known later
// does not change an object already created.
int OpenDevDown(PLATLINK_HANDLE* handle) {
    if (CIDirLogin::Instance().GetSvrVersion() == 2) return Open<CIDownConfigDevJT808>(handle);
    return Open<CIDownConfigDevEx>(handle);
}

// The id goes in at construction, so another user needs another handle. The cast keeps the bit
// pattern: a userId of -1 arrives as 4294967295.
int OpenSubUsers(PLATLINK_HANDLE* handle, int userId) { return Open<CIDownSubUserInfo>(handle, uint32_t(userId)); }

// Looks the handle up as the common base class, so it works for each kind of download. A result of
// 0 says only that the handle named a download; `cb` is passed on without a check, null included.
int RegDownRecord(PLATLINK_HANDLE handle, void* user, FUNDownDataCB cb) {
    auto o = GetFeature<CIDownConfig>(handle);
    if (!o) return 1;
    o->SetRecordCB(user, cb);
    return 0;
}

// The raw callback has its own setter beside the record callback, with another function type, so
// registering one here does not go through the other's slot.
int RegDownRaw(PLATLINK_HANDLE handle, void* user, FUNDownRawCB cb) {
    auto o = GetFeature<CIDownConfig>(handle);
    if (!o) return 1;
    o->SetRawCB(user, cb);
    return 0;
}

// Passes on the result of Start as it is. A 1 for an unknown handle can therefore not be told
// apart from a 1 that Start itself might return.
int StartDown(PLATLINK_HANDLE handle) {
    auto o = GetFeature<CIDownConfig>(handle);
    return o ? o->Start() : 1;
}

// Only looks the handle up and does not remove it from the table. After a stop the handle still
// resolves, and a separate close is needed to give it up.
int StopDown(PLATLINK_HANDLE handle) {
    auto o = GetFeature<CIDownConfig>(handle);
    return o ? o->Stop() : 1;
}

// Creates, registers and starts a set request; the handle goes out through `out`.
int OneShot(std::shared_ptr<CIDownConfig> object, void* user, FUNDownDataCB cb, PLATLINK_HANDLE* out) {
    // Cleared before anything else, so that a request without an object leaves handle 0 behind
    // instead of an old value. `out` may be null; the request is then started all the same, but no
    // handle is given back.
    if (out) *out = 0;
    if (!object) return 0;
    // The callback is set before Start so that it is in place when the reply comes in.
    object->SetRecordCB(user, cb);
    // The pointer is copied into the table, not moved, because Start is called through it on the
    // next line. Start's result is dropped: the return value is 0 either way, and `*out` stays 0
    // until Start has returned.
    PLATLINK_HANDLE h = AddFeature(object);
    object->Start();
    if (out) *out = h;
    return 0;
}

}  // namespace
}  // namespace platlink

using namespace platlink;

PLATLINK_API int PLATLINK_DOWNOpenAppInfo(PLATLINK_HANDLE* pHandle) {
    return OpenDown<CIDownAppInfo>(pHandle);
}

// Opens without knowing any device. The devices come through PLATLINK_DEVSetStatusDevice, which
// has to be called before the start, since the start export for this download takes nothing but
// the handle.
PLATLINK_API int PLATLINK_DEVOpenDevStatusDown(PLATLINK_HANDLE* pHandle) {
    return OpenDown<CIDownConfigDevStatus>(pHandle);
}

PLATLINK_API int PLATLINK_DEVOpenArmShieldDown(PLATLINK_HANDLE* pHandle) {
    return OpenDown<CIDownConfigArmShield>(pHandle);
}

PLATLINK_API int PLATLINK_DEVOpenMapTabDown(PLATLINK_HANDLE* pHandle) {
    return OpenDown<CIDownConfigMapTab>(pHandle);
}

// Which parts are wanted is set apart from the open, as a mask through
// PLATLINK_DEVSetUserInfoConfigDown.
PLATLINK_API int PLATLINK_DEVOpenUserInfoDown(PLATLINK_HANDLE* pHandle) {
    return OpenDown<CIDownConfigUserConfig>(pHandle);
}

PLATLINK_API int PLATLINK_USROpenDevOliResistance(PLATLINK_HANDLE* pHandle) {
    return OpenDown<CIDownDevOliResistance>(pHandle);
}

PLATLINK_API int PLATLINK_USROpenDevSnapshotPlan(PLATLINK_HANDLE* pHandle) {
    return OpenDown<CIDownDevSnapshotPlan>(pHandle);
}

PLATLINK_API int PLATLINK_USROpenDevFence(PLATLINK_HANDLE* pHandle) {
    return OpenDown<CIDownDevFence>(pHandle);
}

PLATLINK_API int PLATLINK_USROpenVehiDirveStatus(PLATLINK_HANDLE* pHandle) {
    return OpenDown<CIDownVehiDriveStatus>(pHandle);
}

// The bytes to send are not known yet here; PLATLINK_SetUserTransData supplies them before
// PLATLINK_StartUserTransparent.
PLATLINK_API int PLATLINK_OpenUserTransparent(PLATLINK_HANDLE* pHandle) {
    return OpenDown<CIDownConfigDataTransparent>(pHandle);
}

// Unlike the status download, this one gets its devices in the start call itself, so there is no
// set step between open and start.
PLATLINK_API int PLATLINK_DEVOpenGetDevIP(PLATLINK_HANDLE* pHandle) {
    return OpenDown<CIDownDevIP>(pHandle);
}

PLATLINK_API int PLATLINK_OFLOpenGetFileInfo(PLATLINK_HANDLE* pHandle) {
    return OpenDown<CIDownOflFileInfo>(pHandle);
}

PLATLINK_API int PLATLINK_OFLOpenGetDevOflTask(PLATLINK_HANDLE* pHandle) {
    return OpenDown<CIDownDevOflTask>(pHandle);
}

// Two classes can stand behind this handle, depending on the server version. Code that looks the
// handle up by class has to allow for both, as PLATLINK_DEVSetCharEx does.
PLATLINK_API int PLATLINK_DEVOpenDevDownEx(PLATLINK_HANDLE* pHandle) {
    return OpenDevDown(pHandle);
}

PLATLINK_API int PLATLINK_USROpenDownUsrList(PLATLINK_HANDLE* pHandle, int nUserID, int nReserved) {
    (void)nReserved;
    return OpenSubUsers(pHandle, nUserID);
}

PLATLINK_API int PLATLINK_DEVSetCharEx(PLATLINK_HANDLE hHandle, int nFlag) {
    auto o = GetFeature<CIDownConfigDevEx>(hHandle);
    if (o) o->SetExtended(nFlag != 0);
    // The condition groups as (o || lookup) ? 0 : 1. A CIDownConfigDevJT808 handle is accepted
    // with 0 although the flag is not applied to it, so a caller need not know which class the
    // open chose. Any other handle gives 1.
    return o || GetFeature<CIDownConfigDevJT808>(hHandle) ? 0 : 1;
}

// Pointer and count go to SetDevices unchecked. Only a handle of the status download is accepted
// here; the device IP download has a SetDevices of its own, reached through its start export.
PLATLINK_API int PLATLINK_DEVSetStatusDevice(PLATLINK_HANDLE hHandle, const char* szDevIDNOs, int nCount) {
    auto o = GetFeature<CIDownConfigDevStatus>(hHandle);
    if (!o) return 1;
    o->SetDevices(szDevIDNOs, nCount);
    return 0;
}

PLATLINK_API int PLATLINK_DEVSetUserInfoConfigDown(PLATLINK_HANDLE hHandle, unsigned int uMask) {
    auto o = GetFeature<CIDownConfigUserConfig>(hHandle);
    if (!o) return 1;
    o->SetMask(uMask);
    return 0;
}

// Accepts only handles from PLATLINK_OpenUserTransparent. The length is a signed int and is passed
// on as it came, so zero and negative values reach SetData.
PLATLINK_API int PLATLINK_SetUserTransData(PLATLINK_HANDLE hHandle, const void* pData, int nLen) {
    auto o = GetFeature<CIDownConfigDataTransparent>(hHandle);
    if (!o) return 1;
    o->SetData(pData, nLen);
    return 0;
}

PLATLINK_API int PLATLINK_OFLSetGetFileInfo(PLATLINK_HANDLE hHandle, unsigned int u1, unsigned int u2, unsigned int u3, unsigned int u4, unsigned int u5) {
    auto o = GetFeature<CIDownOflFileInfo>(hHandle);
    if (!o) return 1;
    // Gathers the five arguments in call order, so v[0] is u1 and v[4] is u5. The array lives on
    // the stack and is gone when this export returns, so SetValues must not keep the pointer.
    const uint32_t v[5] = {u1, u2, u3, u4, u5};
    o->SetValues(v);
    return 0;
}

// Fills the same object as PLATLINK_OFLSetGetFileInfo but through another setter. Both belong
// between PLATLINK_OFLOpenGetFileInfo and PLATLINK_OFLStartGetOflFileInfo.
PLATLINK_API int PLATLINK_OFLSetQueryInfo(PLATLINK_HANDLE hHandle, const char* szNameFilter, const PLATLINK_QueryTime* pBegin, const PLATLINK_QueryTime* pEnd) {
    auto o = GetFeature<CIDownOflFileInfo>(hHandle);
    if (!o) return 1;
    o->SetQuery(szNameFilter, pBegin, pEnd);
    return 0;
}

// Names the one device and value for a handle from PLATLINK_OFLOpenGetDevOflTask; a handle of the
// file info download is refused with 1, although both belong to the same group of exports.
PLATLINK_API int PLATLINK_OFLSetGetDevTaskInfo(PLATLINK_HANDLE hHandle, const char* szDevIDNO, unsigned int uValue) {
    auto o = GetFeature<CIDownDevOflTask>(hHandle);
    if (!o) return 1;
    o->SetTask(szDevIDNO, uValue);
    return 0;
}

// This and the following record callback exports share RegDownRecord and do not test which
// download the handle belongs to. A fence handle passed here is accepted as well, so a mix-up of
// names does not show in the return value.
PLATLINK_API int PLATLINK_DOWNRegAppInfoCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB) {
    return RegDownRecord(hHandle, pUsr, pfnCB);
}

PLATLINK_API int PLATLINK_DEVRegDevDownCBEx(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB) {
    return RegDownRecord(hHandle, pUsr, pfnCB);
}

PLATLINK_API int PLATLINK_DEVRegDevStatusCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB) {
    return RegDownRecord(hHandle, pUsr, pfnCB);
}

PLATLINK_API int PLATLINK_DEVRegArmShieldDownCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB) {
    return RegDownRecord(hHandle, pUsr, pfnCB);
}

PLATLINK_API int PLATLINK_DEVRegMapTabDownCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB) {
    return RegDownRecord(hHandle, pUsr, pfnCB);
}

PLATLINK_API int PLATLINK_USRSetDownUsrListCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB) {
    return RegDownRecord(hHandle, pUsr, pfnCB);
}

PLATLINK_API int PLATLINK_USRSetDevOliResistanceCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB) {
    return RegDownRecord(hHandle, pUsr, pfnCB);
}

PLATLINK_API int PLATLINK_USRSetDevSnapshotPlanCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB) {
    return RegDownRecord(hHandle, pUsr, pfnCB);
}

PLATLINK_API int PLATLINK_USRSetDevFence(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB) {
    return RegDownRecord(hHandle, pUsr, pfnCB);
}

PLATLINK_API int PLATLINK_USRSetVehiDirveStatus(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB) {
    return RegDownRecord(hHandle, pUsr, pfnCB);
}

PLATLINK_API int PLATLINK_DEVSetGetDevIPCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB) {
    return RegDownRecord(hHandle, pUsr, pfnCB);
}

PLATLINK_API int PLATLINK_OFLSetGetFileInfoCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB) {
    return RegDownRecord(hHandle, pUsr, pfnCB);
}

PLATLINK_API int PLATLINK_OFLSetGetDevTaskCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownDataCB pfnCB) {
    return RegDownRecord(hHandle, pUsr, pfnCB);
}

// Sets the message callback, which is separate from the record and the raw one. The lookup uses
// the base class, so despite its name this export takes handles of the other downloads too, and no
// other export here sets it for them.
PLATLINK_API int PLATLINK_DEVRegUserInfoDownCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownMsgCB pfnCB) {
    auto o = GetFeature<CIDownConfig>(hHandle);
    if (!o) return 1;
    o->SetMsgCB(pUsr, pfnCB);
    return 0;
}

PLATLINK_API int PLATLINK_DEVRegDevDownDataCBEx(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownRawCB pfnCB) {
    return RegDownRaw(hHandle, pUsr, pfnCB);
}

// Gives the caller a reply body that it then owns. Null comes back for an unknown handle, so the
// result has to be tested before use. The pointer is not a handle: it goes back through
// PLATLINK_FreeHeldData, not through a close export.
PLATLINK_API void* PLATLINK_DEVHoldDevDownData(PLATLINK_HANDLE hHandle) {
    auto o = GetFeature<CIDownConfig>(hHandle);
    return o ? o->HoldReply() : nullptr;
}

// The cast has to name exactly the type that HoldReply created, because a void pointer carries no
// type for delete to find the destructor. Null is accepted and does nothing. Each pointer may be
// passed once, and memory from any other source must not be passed at all.
PLATLINK_API void PLATLINK_FreeHeldData(void* pHeld) { delete static_cast<ReplyBody*>(pHeld); }

PLATLINK_API int PLATLINK_DEVRegDevStatusCBEx(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownRawCB pfnCB) {
    return RegDownRaw(hHandle, pUsr, pfnCB);
}

PLATLINK_API int PLATLINK_RegUserTransparentCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDownRawCB pfnCB) {
    return RegDownRaw(hHandle, pUsr, pfnCB);
}

// The start exports that take only a handle lead to the same virtual-looking call, Start on the
// base class. What is requested depends on the object behind the handle, not on the name of the
// export used.
PLATLINK_API int PLATLINK_DOWNStartAppInfo(PLATLINK_HANDLE hHandle) {
    return StartDown(hHandle);
}

PLATLINK_API int PLATLINK_DEVStartDevStatusDown(PLATLINK_HANDLE hHandle) {
    return StartDown(hHandle);
}

PLATLINK_API int PLATLINK_DEVStartArmShieldDown(PLATLINK_HANDLE hHandle) {
    return StartDown(hHandle);
}

PLATLINK_API int PLATLINK_DEVStartMapTabDown(PLATLINK_HANDLE hHandle) {
    return StartDown(hHandle);
}

PLATLINK_API int PLATLINK_DEVStartUserInfoDown(PLATLINK_HANDLE hHandle) {
    return StartDown(hHandle);
}

PLATLINK_API int PLATLINK_USRStartDownUsrList(PLATLINK_HANDLE hHandle) {
    return StartDown(hHandle);
}

PLATLINK_API int PLATLINK_USRStartDevOliResistance(PLATLINK_HANDLE hHandle) {
    return StartDown(hHandle);
}

PLATLINK_API int PLATLINK_USRStartDevSnapshotPlan(PLATLINK_HANDLE hHandle) {
    return StartDown(hHandle);
}

PLATLINK_API int PLATLINK_USRStartDevFence(PLATLINK_HANDLE hHandle) {
    return StartDown(hHandle);
}

PLATLINK_API int PLATLINK_USRStartVehiDirveStatus(PLATLINK_HANDLE hHandle) {
    return StartDown(hHandle);
}

PLATLINK_API int PLATLINK_StartUserTransparent(PLATLINK_HANDLE hHandle) {
    return StartDown(hHandle);
}

PLATLINK_API int PLATLINK_OFLStartGetOflFileInfo(PLATLINK_HANDLE hHandle) {
    return StartDown(hHandle);
}

PLATLINK_API int PLATLINK_OFLStartGetDevTask(PLATLINK_HANDLE hHandle) {
    return StartDown(hHandle);
}

// The two reserved values are accepted for the sake of the signature and have no effect. Options
// for this download go through PLATLINK_DEVSetCharEx before the start.
PLATLINK_API int PLATLINK_DEVStartDevDownEx(PLATLINK_HANDLE hHandle, int nReserved1, int nReserved2) {
    (void)nReserved1, (void)nReserved2;
    return StartDown(hHandle);
}

PLATLINK_API int PLATLINK_DEVStartGetDevIP(PLATLINK_HANDLE hHandle, const char* szDevIDNOs, int nCount) {
    auto o = GetFeature<CIDownDevIP>(hHandle);
    if (!o) return 1;
    // The devices are set before Start so that the request can use them. Because this happens at
    // each call, a restart of the same handle names its devices again, and the result is that of
    // Start, not a fixed 0.
    o->SetDevices(szDevIDNOs, nCount);
    return o->Start();
}

// Like the other stop exports of the downloads, this leaves the object registered, so its close
// export still has to follow.
PLATLINK_API int PLATLINK_DOWNStopAppInfo(PLATLINK_HANDLE hHandle) {
    return StopDown(hHandle);
}

PLATLINK_API int PLATLINK_DEVStopDevDownEx(PLATLINK_HANDLE hHandle) {
    return StopDown(hHandle);
}

PLATLINK_API int PLATLINK_DEVStopDevStatusDown(PLATLINK_HANDLE hHandle) {
    return StopDown(hHandle);
}

PLATLINK_API int PLATLINK_DEVStopArmShieldDown(PLATLINK_HANDLE hHandle) {
    return StopDown(hHandle);
}

PLATLINK_API int PLATLINK_DEVStopMapTabDown(PLATLINK_HANDLE hHandle) {
    return StopDown(hHandle);
}

PLATLINK_API int PLATLINK_DEVStopUserInfoDown(PLATLINK_HANDLE hHandle) {
    return StopDown(hHandle);
}

PLATLINK_API int PLATLINK_DEVStopGetDevIPt(PLATLINK_HANDLE hHandle) {
    return StopDown(hHandle);
}

PLATLINK_API int PLATLINK_USRStopDownUsrList(PLATLINK_HANDLE hHandle) {
    return StopDown(hHandle);
}

PLATLINK_API int PLATLINK_USRStopDevOliResistance(PLATLINK_HANDLE hHandle) {
    return StopDown(hHandle);
}

PLATLINK_API int PLATLINK_USRStopDevSnapshotPlan(PLATLINK_HANDLE hHandle) {
    return StopDown(hHandle);
}

PLATLINK_API int PLATLINK_USRStopDevFence(PLATLINK_HANDLE hHandle) {
    return StopDown(hHandle);
}

PLATLINK_API int PLATLINK_USRStopVehiDirveStatus(PLATLINK_HANDLE hHandle) {
    return StopDown(hHandle);
}

PLATLINK_API int PLATLINK_StopUserTransparent(PLATLINK_HANDLE hHandle) {
    return StopDown(hHandle);
}

PLATLINK_API int PLATLINK_OFLStopGetFileInfo(PLATLINK_HANDLE hHandle) {
    return StopDown(hHandle);
}

PLATLINK_API int PLATLINK_OFLStopGetDevTask(PLATLINK_HANDLE hHandle) {
    return StopDown(hHandle);
}

// The close exports all end in CloseFeature, which does not look at the class. Any of them would
// close any handle of the table, a query included, so a wrong handle value here ends some other
// running feature.
PLATLINK_API int PLATLINK_DOWNCloseAppInfo(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_DEVCloseDevDownEx(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_DEVCloseDevStatusDown(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_DEVCloseGetDevIP(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_DEVCloseArmShieldDown(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_DEVCloseMapTabDown(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_DEVCloseUserInfoDown(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_USRCloseDownUsrList(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_USRCloseDevOliResistance(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_USRCloseDevSnapshotPlan(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_USRCloseDevFence(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_USRCloseVehiDirveStatus(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_CloseUserTransparent(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_OFLCloseGetFileInfo(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_OFLCloseGetDevTask(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_CMDAddMapLine(const void* pLine, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle) {
    // A null pLine becomes a null object, for which OneShot starts nothing, sets the handle to 0
    // and still returns 0. The caller has to look at the handle to learn whether the request went
    // out.
    return OneShot(pLine ? std::make_shared<CIDownConfigAddMapLine>(pLine) : nullptr, pUsr, pfnCB, pHandle);
}

PLATLINK_API int PLATLINK_MCSetDevOliResistance(const void* pRecords, int nCount, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle) {
    // The element size is fixed here and not given by the caller. As pRecords is untyped, its
    // records have to be laid out at kOilResistanceSize, 1064 bytes apiece, with nCount counting
    // records and not bytes.
    return OneShot(std::make_shared<CIDownSetNull>(6, 54, BodyCountRecords(pRecords, nCount, kOilResistanceSize)), pUsr, pfnCB, pHandle);
}

PLATLINK_API int PLATLINK_MCSetDevSnapshotPlan(const void* pRecords, int nCount, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle) {
    return OneShot(std::make_shared<CIDownSetNull>(6, 58, BodyCountRecords(pRecords, nCount, kSnapshotPlanSize)), pUsr, pfnCB, pHandle);
}

PLATLINK_API int PLATLINK_MCSetDevFence(const void* pFence, const void* pPoints, int nCount, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle) {
    // A fence comes in two pieces, so it has its own body builder: one fence record and a separate
    // array of points, with nCount belonging to the points.
    return OneShot(std::make_shared<CIDownSetNull>(6, 62, BodyFence(pFence, pPoints, nCount)), pUsr, pfnCB, pHandle);
}

PLATLINK_API int PLATLINK_MCDelDevFence(const unsigned int* pIDs, int nCount, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle) {
    // The size of 4 matches one unsigned int id, so the same count-and-records builder serves
    // plain id lists and large records.
    return OneShot(std::make_shared<CIDownSetNull>(6, 66, BodyCountRecords(pIDs, nCount, 4)), pUsr, pfnCB, pHandle);
}

PLATLINK_API int PLATLINK_MCSetDevOflTask(const void* pTask, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle) {
    // The body has its full 100 bytes, all zero, before anything is copied. A null pTask is
    // therefore not refused, as a null line is in PLATLINK_CMDAddMapLine: the request goes out
    // with the zero body. Otherwise exactly kOflTaskSize bytes are read from pTask, however long
    // the caller's buffer is.
    std::vector<uint8_t> body(kOflTaskSize, 0);
    if (pTask) std::memcpy(body.data(), pTask, kOflTaskSize);
    return OneShot(std::make_shared<CIDownSetBody>(6, 76, std::move(body)), pUsr, pfnCB, pHandle);
}

PLATLINK_API int PLATLINK_MCCopyDevOflTask(const void* pEntries, unsigned int uValue, int nCount, const char* szText, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle) {
    return OneShot(std::make_shared<CIDownSetBody>(6, 78, BodyCopyDevOflTask(pEntries, uValue, nCount, szText)), pUsr, pfnCB, pHandle);
}

PLATLINK_API int PLATLINK_MCSetMulDevOflTask(const char* szDevIDNOs, int nCount, unsigned int uA, unsigned int uB, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle) {
    return OneShot(std::make_shared<CIDownSetBody>(6, 86, BodyMulDevOflTask(szDevIDNOs, nCount, uA, uB)), pUsr, pfnCB, pHandle);
}

PLATLINK_API int PLATLINK_MCDelDevOflTask(const void* pEntries, int nCount, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle) {
    // Deletes by entries of kIdnoSize, 32 bytes each, not by numeric ids as
    // PLATLINK_MCDelDevDloadTask does, so the two arrays cannot be exchanged.
    return OneShot(std::make_shared<CIDownSetBody>(6, 80, BodyCountRecords(pEntries, nCount, kIdnoSize)), pUsr, pfnCB, pHandle);
}

PLATLINK_API int PLATLINK_MCAddDevDloadTask(const void* pRecords, int nCount, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle) {
    return OneShot(std::make_shared<CIDownSetBody>(6, 82, BodyCountRecords(pRecords, nCount, kDloadTaskSize)), pUsr, pfnCB, pHandle);
}

PLATLINK_API int PLATLINK_MCDelDevDloadTask(const unsigned int* pIDs, int nCount, void* pUsr, FUNDownDataCB pfnCB, PLATLINK_HANDLE* pHandle) {
    return OneShot(std::make_shared<CIDownSetBody>(6, 84, BodyCountRecords(pIDs, nCount, 4)), pUsr, pfnCB, pHandle);
}

// Counterpart of the set exports above, which create, start and register in one call. OneShot does
// not take its handle out of the table again, so a caller that received one gives it back here.
PLATLINK_API int PLATLINK_CMDReleaseHandle(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

// The two page values are fixed when the query is opened, while devices, types and times come with
// the start. Negative values wrap to large unsigned ones through the casts.
PLATLINK_API int PLATLINK_OpenAlarmQuery(PLATLINK_HANDLE* pHandle, int nPage1, int nPage2) {
    return OpenQuery<CIDirAlarmQuery>(pHandle, uint32_t(nPage1), uint32_t(nPage2));
}

// Same class as the Ex form with both page values 0, so the remaining user log exports serve
// handles from either open.
PLATLINK_API int PLATLINK_OpenUsrLogQuery(PLATLINK_HANDLE* pHandle) {
    return OpenQuery<CIDirUsrLog>(pHandle, 0u, 0u);
}

PLATLINK_API int PLATLINK_OpenUsrLogQueryEx(PLATLINK_HANDLE* pHandle, int nPage1, int nPage2) {
    return OpenQuery<CIDirUsrLog>(pHandle, uint32_t(nPage1), uint32_t(nPage2));
}

PLATLINK_API int PLATLINK_OpenQueryCustom(PLATLINK_HANDLE* pHandle) {
    return OpenQuery<CIDirCustomQuery>(pHandle);
}

PLATLINK_API int PLATLINK_OpenDloadTaskQuery(PLATLINK_HANDLE* pHandle, int nPage1, int nPage2) {
    return OpenQuery<CDirDloadTaskQuery>(pHandle, uint32_t(nPage1), uint32_t(nPage2));
}

PLATLINK_API int PLATLINK_VTOpenVehiTrack(PLATLINK_HANDLE* pHandle) {
    return OpenQuery<CIVehiTrack>(pHandle);
}

PLATLINK_API int PLATLINK_VTOpenVehiTrackInFence(PLATLINK_HANDLE* pHandle) {
    return OpenQuery<CIVehiTrackInFence>(pHandle);
}

PLATLINK_API int PLATLINK_TPOpenTransPortData(PLATLINK_HANDLE* pHandle, int nPage1, int nPage2) {
    return OpenQuery<CTransPortDataQuery>(pHandle, uint32_t(nPage1), uint32_t(nPage2));
}

// Resolves the common query base, so it accepts handles of the other queries as well, as the other
// callback setters for queries do. Download handles have their own message callback with another
// function type and are set elsewhere. Register before the start, so that the callback is in place
// for the first message.
PLATLINK_API int PLATLINK_SetAlarmQueryMsgCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirMsgCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetMsgCB(pUsr, pfnCB);
    return 0;
}

PLATLINK_API int PLATLINK_SetUsrLogMsgCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirMsgCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetMsgCB(pUsr, pfnCB);
    return 0;
}

PLATLINK_API int PLATLINK_SetCustomMsgCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirMsgCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetMsgCB(pUsr, pfnCB);
    return 0;
}

PLATLINK_API int PLATLINK_SetDloadTaskQueryMsgCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirMsgCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetMsgCB(pUsr, pfnCB);
    return 0;
}

PLATLINK_API int PLATLINK_VTSetVTrackMsgCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirMsgCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetMsgCB(pUsr, pfnCB);
    return 0;
}

PLATLINK_API int PLATLINK_VTSetVTrackInFenceMsgCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirMsgCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetMsgCB(pUsr, pfnCB);
    return 0;
}

PLATLINK_API int PLATLINK_TPSetTransPortMsgCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirMsgCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetMsgCB(pUsr, pfnCB);
    return 0;
}

PLATLINK_API int PLATLINK_SetAlarmQueryDataCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirDataCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetDataCB(pUsr, pfnCB);
    return 0;
}

PLATLINK_API int PLATLINK_SetUsrLogDataCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirDataCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetDataCB(pUsr, pfnCB);
    return 0;
}

PLATLINK_API int PLATLINK_SetDloadTaskQueryDataCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirDataCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetDataCB(pUsr, pfnCB);
    return 0;
}

PLATLINK_API int PLATLINK_VTSetVTrackDataCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirDataCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetDataCB(pUsr, pfnCB);
    return 0;
}

PLATLINK_API int PLATLINK_VTSetVTrackInFenceDataCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirDataCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetDataCB(pUsr, pfnCB);
    return 0;
}

PLATLINK_API int PLATLINK_TPSetTransPortDataCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirDataCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetDataCB(pUsr, pfnCB);
    return 0;
}

// The custom query's data callback has its own type and its own setter. Using one of the ordinary
// data setters on a custom query handle would also return 0, but it fills a different callback.
PLATLINK_API int PLATLINK_SetCustomDataCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirCustomDataCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetCustomDataCB(pUsr, pfnCB);
    return 0;
}

PLATLINK_API int PLATLINK_SetAlarmQueryCountCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirCountCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetCountCB(pUsr, pfnCB);
    return 0;
}

PLATLINK_API int PLATLINK_SetUsrLogCountCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirCountCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetCountCB(pUsr, pfnCB);
    return 0;
}

PLATLINK_API int PLATLINK_SetCustomCountCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirCountCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetCountCB(pUsr, pfnCB);
    return 0;
}

PLATLINK_API int PLATLINK_SetDloadTaskQueryCountCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirCountCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetCountCB(pUsr, pfnCB);
    return 0;
}

// The fence track query has no count export under its own name. Since the lookup is by the base
// class, its handles are accepted here too.
PLATLINK_API int PLATLINK_VTSetVTrackCountCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirCountCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetCountCB(pUsr, pfnCB);
    return 0;
}

PLATLINK_API int PLATLINK_TPSetTransPortDataCountCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirCountCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetCountCB(pUsr, pfnCB);
    return 0;
}

// Sets a second, separate count callback; it does not replace the one from
// PLATLINK_VTSetVTrackCountCB, although both share one function type and can easily be confused.
PLATLINK_API int PLATLINK_VTSetVTrackDevCountCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNDirCountCB pfnCB) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    o->SetDevCountCB(pUsr, pfnCB);
    return 0;
}

// Start parameters differ from query to query, so the lookup here names the exact class, unlike
// the callback setters. A handle of another query gives 1.
PLATLINK_API int PLATLINK_StartAlarmQuery(PLATLINK_HANDLE hHandle, const char* szDevIDNOs, int nDevCount, const unsigned int* pTypes, int nTypeCount, const PLATLINK_QueryTime* pBegin, const PLATLINK_QueryTime* pEnd) {
    auto o = GetFeature<CIDirAlarmQuery>(hHandle);
    return o ? o->Start(szDevIDNOs, nDevCount, pTypes, nTypeCount, pBegin, pEnd, false) : 1;
}

PLATLINK_API int PLATLINK_StartAlarmQueryEx(PLATLINK_HANDLE hHandle, const char* szDevIDNOs, int nDevCount, const unsigned int* pPairs, int nPairCount, const PLATLINK_QueryTime* pBegin, const PLATLINK_QueryTime* pEnd) {
    auto o = GetFeature<CIDirAlarmQuery>(hHandle);
    // Both alarm starts reach the same Start, and only the last argument tells it how to read the
    // array. The pointer type is the same in both, so the compiler does not notice pairs passed to
    // the plain form.
    return o ? o->Start(szDevIDNOs, nDevCount, pPairs, nPairCount, pBegin, pEnd, true) : 1;
}

PLATLINK_API int PLATLINK_StartUsrLogQuery(PLATLINK_HANDLE hHandle, const unsigned int* pTypes, int nTypeCount, const PLATLINK_QueryTime* pBegin, const PLATLINK_QueryTime* pEnd) {
    auto o = GetFeature<CIDirUsrLog>(hHandle);
    return o ? o->Start(pTypes, nTypeCount, pBegin, pEnd) : 1;
}

PLATLINK_API int PLATLINK_StartCustomQuery(PLATLINK_HANDLE hHandle, const unsigned int* pIDs, int nIDCount, unsigned int uValue, const char* szQuery, const char* szCode) {
    auto o = GetFeature<CIDirCustomQuery>(hHandle);
    return o ? o->Start(pIDs, nIDCount, uValue, szQuery, szCode) : 1;
}

PLATLINK_API int PLATLINK_StartDloadTaskQuery(PLATLINK_HANDLE hHandle, const char* szDevIDNOs, int nDevCount, unsigned int uValue, const char* szText, const PLATLINK_QueryTime* pBegin, const PLATLINK_QueryTime* pEnd) {
    auto o = GetFeature<CDirDloadTaskQuery>(hHandle);
    return o ? o->Start(szDevIDNOs, nDevCount, uValue, szText, pBegin, pEnd) : 1;
}

PLATLINK_API int PLATLINK_VTStartVehiTrack(PLATLINK_HANDLE hHandle, const char* szDevIDNO, const PLATLINK_QueryTime* pBegin, const PLATLINK_QueryTime* pEnd, unsigned int uA, unsigned int uB, unsigned int uC) {
    auto o = GetFeature<CIVehiTrack>(hHandle);
    return o ? o->Start(szDevIDNO, pBegin, pEnd, uA, uB, uC) : 1;
}

// nReserved is dropped here and does not reach Start. This query is given a list of ids, where
// PLATLINK_VTStartVehiTrack takes a single device string, so the two starts need handles from
// their own open exports.
PLATLINK_API int PLATLINK_VTStartVehiTrackInFence(PLATLINK_HANDLE hHandle, const unsigned int* pIDs, int nIDCount, const PLATLINK_QueryTime* pBegin, const PLATLINK_QueryTime* pEnd, unsigned int uA, unsigned int uB, const char* szText1, const char* szText2, int nReserved) {
    (void)nReserved;
    auto o = GetFeature<CIVehiTrackInFence>(hHandle);
    return o ? o->Start(pIDs, nIDCount, pBegin, pEnd, uA, uB, szText1, szText2) : 1;
}

PLATLINK_API int PLATLINK_TPStartTransPort(PLATLINK_HANDLE hHandle, const char* szDevIDNOs, int nDevCount, unsigned int uValue, const PLATLINK_QueryTime* pBegin, const PLATLINK_QueryTime* pEnd) {
    auto o = GetFeature<CTransPortDataQuery>(hHandle);
    return o ? o->Start(szDevIDNOs, nDevCount, uValue, pBegin, pEnd) : 1;
}

PLATLINK_API int PLATLINK_StopAlarmQuery(PLATLINK_HANDLE hHandle) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    // The condition groups as (o && StopWorker) ? 0 : 1, so 1 stands for an unknown handle as well
    // as for a StopWorker that returned false. The handle stays registered in both cases.
    return o && o->StopWorker() ? 0 : 1;
}

PLATLINK_API int PLATLINK_StopCustomQuery(PLATLINK_HANDLE hHandle) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    return o && o->StopWorker() ? 0 : 1;
}

PLATLINK_API int PLATLINK_StopDloadTaskQuery(PLATLINK_HANDLE hHandle) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    return o && o->StopWorker() ? 0 : 1;
}

PLATLINK_API int PLATLINK_TPStopTransPort(PLATLINK_HANDLE hHandle) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    return o && o->StopWorker() ? 0 : 1;
}

PLATLINK_API int PLATLINK_StopUsrLogQuery(PLATLINK_HANDLE hHandle) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    return o->StopWorker() ? 1 : 0;
}

PLATLINK_API int PLATLINK_VTStopVehiTrack(PLATLINK_HANDLE hHandle) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    return o->StopWorker() ? 1 : 0;
}

PLATLINK_API int PLATLINK_VTStopVehiTrackInFence(PLATLINK_HANDLE hHandle) {
    auto o = GetFeature<CIDirRecv>(hHandle);
    if (!o) return 1;
    return o->StopWorker() ? 1 : 0;
}

// Closing makes no separate StopWorker call; whatever has to end is left to Shutdown inside
// CloseFeature. After it the handle is no longer valid for the setters, the start or the stop.
PLATLINK_API int PLATLINK_CloseAlarmQuery(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_CloseUsrLogQuery(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_CloseCustomQuery(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_CloseDloadTaskQuery(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_VTCloseVehiTrack(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_VTCloseVehiTrackInFence(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}

PLATLINK_API int PLATLINK_TPCloseTransPort(PLATLINK_HANDLE hHandle) {
    return CloseFeature(hHandle);
}
