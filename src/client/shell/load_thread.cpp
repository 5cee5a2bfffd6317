/*
 * Downloads the login data over one platform-link handle per kind and passes it to the settings,
 * map and fleet modules. A typical Start method closes the old handle, registers a static callback
 * with `this` as its user pointer and starts the link; the callback takes in the records and posts
 * a completion or failure code to the notify window. Fleet records become objects listed in owned_
 * and found through maps by id and identity. The status step works on those maps, then hands
 * vehicles and devices to the managers. Stopping therefore ends the status step before the fleet
 * step.
 */
#include "load_thread.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "fleet_batch.h"
#include "svr_config.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/end_elsewhere.h"
#include "foundation/log_file.h"
#include "port/codepage.h"
#include "port/page_warmer.h"
#include "port/tick.h"

namespace {

constexpr int kSettingWebPort = 14;
constexpr int kEditionNoExtraPrivilege = 0;
constexpr int kEditionNoGroups = 15;
constexpr int kEditionShieldPage = 18;
constexpr port::UINT kMsgShieldPageRefresh = 0x3410;
// Distance between two records of a status reply. A whole _GPSVehicleState is copied from each
// record's start, so the struct must not grow beyond this, or the last copy would read past the
// reply.
constexpr size_t kStateSize = 104;
constexpr size_t kDriveStatusSize = 1088;

// Copies the bytes because a field inside a record need not be aligned for an int32_t.
int32_t I32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Ends at the first zero byte or after `max` bytes, so a field filled to its last byte needs no
// terminator. The view points into the record and must not outlive it.
std::string_view FieldView(const uint8_t* p, size_t max) {
    return std::string_view(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), max));
}

std::string Field(const uint8_t* p, size_t max) { return std::string(FieldView(p, max)); }

// The limit counts wide characters after the conversion, not bytes: 640 bytes of ASCII text become
// 640 characters and are cut to 260.
std::wstring Utf8Field(const uint8_t* p, size_t max) {
    std::wstring w = port::Utf8ToWide(Field(p, max));
    if (w.size() > 260) w.resize(260);
    return w;
}

// Unsigned subtraction stays right when the tick counter wraps once: from 0xFFFFFFF0 to 0x10 gives
// 32.
uint32_t Elapsed(uint32_t since) { return port::GetTickCount() - since; }

// The device record of a server whose vehicles are their own devices.
_tagGPSVehiDevRelation RelationFromVehicle(const _tagGPSDevInfo& v) {
    _tagGPSVehiDevRelation r;
    r.nID = v.nID;
    std::memcpy(r.szVehiIDNO, v.szIDNO, sizeof r.szVehiIDNO);
    std::memcpy(r.szDevIDNO, v.szIDNO, sizeof r.szDevIDNO);
    std::memcpy(r.szSIM, v.szSIM, sizeof r.szSIM);
    std::string chans;
    // Three channels give "1,2,3", none gives an empty list. A turn adds a comma and up to three
    // digits, four characters at most; the test makes sure they fit with a byte to spare, so a
    // long list ends at a whole number.
    for (int c = 1; c <= v.ucChnCount && chans.size() + 4 < sizeof r.szChnList; ++c) {
        if (c > 1) chans.push_back(',');
        chans += std::to_string(c);
    }
    std::memcpy(r.szChnList, chans.data(), chans.size());
    r.uiAbility = v.uiAbility;
    r.nDevType = v.nDevType;
    r.nValue252 = v.nValue88;
    r.ucMainDev = 1;
    r.ucProtocol = v.ucProtocol;
    r.cValue258 = v.cValue201;
    r.ucDiskType = v.ucDiskType;
    r.ucFactoryType = v.ucFactoryType;
    r.ucValue261 = v.ucValue204;
    r.ucFixGPS1 = v.ucFixGPS1;
    r.ucFixGPS2 = v.ucFixGPS2;
    r.nOnline = v.nOnline;
    r.nFixGPS3 = v.nFixGPS3;
    r.nFixGPS4 = v.nFixGPS4;
    return r;
}

}  // namespace

CLoadThread::CLoadThread(ILoaderLinks* links) : links_(links) {}

CLoadThread::~CLoadThread() {
    // From here on a Post that reads the window finds zero and sends nothing, so callbacks still
    // running while the links are stopped no longer reach the owner.
    notifyWnd_ = 0;
    StopDeviceLoad();
    auto stopDown = [](PLATLINK_HANDLE& h, int (*stop)(PLATLINK_HANDLE), int (*close)(PLATLINK_HANDLE)) {
        if (!h) return;
        stop(h);
        close(h);
        h = 0;
    };
    stopDown(hAppInfo_, PLATLINK_DOWNStopAppInfo, PLATLINK_DOWNCloseAppInfo);
    stopDown(hUserInfo_, PLATLINK_DEVStopUserInfoDown, PLATLINK_DEVCloseUserInfoDown);
    stopDown(hShield_, PLATLINK_DEVStopArmShieldDown, PLATLINK_DEVCloseArmShieldDown);
    stopDown(hMapTab_, PLATLINK_DEVStopMapTabDown, PLATLINK_DEVCloseMapTabDown);
    stopDown(hDrive_, PLATLINK_USRStopVehiDirveStatus, PLATLINK_USRCloseVehiDirveStatus);
    stopDown(hCustom_, PLATLINK_StopCustomQuery, PLATLINK_CloseCustomQuery);
    stopDown(hLine_, PLATLINK_StopCustomQuery, PLATLINK_CloseCustomQuery);
}

void CLoadThread::SetNotify(port::HWND window, port::UINT message) {
    // The message is stored before the window because Post reads the window first: a Post that
    // sees the new window then also finds its message.
    notifyMsg_ = message;
    notifyWnd_ = window;
}


void CLoadThread::Post(int code, intptr_t value) {
    // Loaded once, so that the test and the call use the same window even if another thread clears
    // it in between.
    const port::HWND wnd = notifyWnd_.load();
    if (wnd) port::PostMessage(wnd, notifyMsg_.load(), port::WPARAM(code), value);
}

// Returns a copy made under the lock, so the caller can walk the rows while OnCustomRow adds more.
std::vector<std::array<uint8_t, kCustomRowSize>> CLoadThread::CustomRows() const {
    std::lock_guard g(rowsLock_);
    return rows_;
}

_tagGPSAppInfo CLoadThread::AppInfo() const {
    std::lock_guard g(appLock_);
    return appInfo_;
}

std::set<int32_t> CLoadThread::Shields() const {
    std::lock_guard g(shieldLock_);
    return shields_;
}

// ---------------------------------------------------------------- application information

void CLoadThread::StartAppInfoLoad() {
    if (hAppInfo_) {
        PLATLINK_DOWNStopAppInfo(hAppInfo_);
        PLATLINK_DOWNCloseAppInfo(hAppInfo_);
        hAppInfo_ = 0;
    }
    Post(kLoadStepStarted);
    PLATLINK_DOWNOpenAppInfo(&hAppInfo_);
    PLATLINK_DOWNRegAppInfoCB(hAppInfo_, this, &CLoadThread::OnAppInfo);
    PLATLINK_DOWNStartAppInfo(hAppInfo_);
}

// Type 1 brings the record, 3 ends the step and 2 reports failure. The settings are applied at the
// end from a copy, so appLock_ is not held during the calls into other modules.
void CLoadThread::OnAppInfo(int type, void* record, void* user) {
    auto* self = static_cast<CLoadThread*>(user);
    if (type == 1 && record) {
        std::lock_guard g(self->appLock_);
        std::memcpy(&self->appInfo_, record, sizeof self->appInfo_);
    } else if (type == 2) {
        self->Post(kLoadFailed);
    } else if (type == 3) {
        const _tagGPSAppInfo info = self->AppInfo();
        COMMONAPP_SetAppInfo(info);
        // cMapTextLevel is read as a threshold twice: level 2 gives 0 here but 1 for MapLoadPos
        // below, and level 3 gives 1 for both.
        COMMONMYMAP_SetFormatUtf8(info.cMapTextLevel >= 3 ? 1 : 0);
        const std::wstring dirSvr = COMMONAPP_GetDirSvrIP();
        if (self->links_) self->links_->MapServer(dirSvr, info.nWebPort);
        COMMONINI_WriteIniInt(kSettingWebPort, info.nWebPort);
        fdlog::WriteModuleLog(2, "StartAppInfoLoad %s,%d", port::WideToUtf8(dirSvr).c_str(), int(info.nWebPort));
        if (self->links_) self->links_->MapLoadPos(info.cMapTextLevel > 1 ? 1 : 0);
        // The version travels as the message value, which CLoadSequence compares with its own
        // client version.
        self->Post(kLoadAppInfo, info.nClientVersion);
    }
}

// ---------------------------------------------------------------- user information

void CLoadThread::StartUserInfoLoad() {
    if (hUserInfo_) {
        PLATLINK_DEVStopUserInfoDown(hUserInfo_);
        PLATLINK_DEVCloseUserInfoDown(hUserInfo_);
        hUserInfo_ = 0;
    }
    Post(kLoadStepStarted);
    PLATLINK_DEVOpenUserInfoDown(&hUserInfo_);
    PLATLINK_DEVRegUserInfoDownCB(hUserInfo_, this, &CLoadThread::OnUserInfo);
    PLATLINK_DEVSetUserInfoConfigDown(hUserInfo_, kUserInfoParts);
    PLATLINK_DEVStartUserInfoDown(hUserInfo_);
}

// Each part comes in a call of its own with msg 1, and `part` decides which layout its bytes are
// read as. An unlisted part is dropped without failing the step.
void CLoadThread::OnUserInfo(int msg, int part, void* data, void* user) {
    auto* self = static_cast<CLoadThread*>(user);
    const uint32_t start = port::GetTickCount();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (msg == 1 && p) {
        switch (part) {
        case 0:
            CSvrConfig::Instance().SetConfig(p);
            break;
        case 1: {
            _tagUserPrivilege priv;
            std::memcpy(&priv, p, sizeof priv);
            // Forces a terminator into the last byte, so the text ends inside the array even if
            // the reply filled it completely.
            priv.szPrivilege[sizeof priv.szPrivilege - 1] = 0;
            if (!COMMONVERSION_IsVersions(kEditionNoExtraPrivilege)) {
                const size_t len = strnlen(priv.szPrivilege, sizeof priv.szPrivilege);
                // Five bytes are copied, the terminator included, so the last lands at index len +
                // 4 and has to stay below the array size. A text with less room is left unchanged.
                if (len + 4 < sizeof priv.szPrivilege) std::memcpy(priv.szPrivilege + len, "662,", 5);
            }
            COMMONPRIVILEGE_SetUserPrivilege(priv);
            break;
        }
        case 2: {
            _tagUserMapConfig cfg;
            std::memcpy(&cfg, p, sizeof cfg);
            COMMONMAPCFG_SetUserMapConfig(1, &cfg);
            break;
        }
        case 4:
            self->accountKind_ = I32(p);
            break;
        case 5: {
            _tagClientFunction fn;
            std::memcpy(&fn, p, sizeof fn);
            COMMONLAYOUT_SetClientFunction(&fn);
            break;
        }
        default:
            break;
        }
    } else if (msg == 2) {
        self->Post(kLoadFailed);
    } else if (msg == 3) {
        // If no map configuration counts as loaded by the end of the step, a null one is set. This
        // comes before the code is posted, so the matter is settled when the owner starts the next
        // step.
        if (!COMMONMAPCFG_IsLoadUserMapConfigFinish()) COMMONMAPCFG_SetUserMapConfig(0, nullptr);
        fdlog::WriteModuleLog(2, "StartUserInfo End");
        self->Post(kLoadUserInfo);
    }
    fdlog::WriteModuleLog(2, "CLoadThread::DoDownConfig time :%d", int(Elapsed(start)));
}

// ---------------------------------------------------------------- fleet

void CLoadThread::CloseFleet() {
    // Raised before the stop, so the loops over a batch leave at their next record instead of
    // working through the rest of a large fleet.
    fleetCancel_ = true;
    if (hFleet_) {
        PLATLINK_DEVStopDevDownEx(hFleet_);
        PLATLINK_DEVCloseDevDownEx(hFleet_);
        hFleet_ = 0;
    }
}

void CLoadThread::CloseStatus() {
    statusCancel_ = true;
    // The join has to come before hStatus_ is read: the set-up worker stores that handle itself,
    // and an earlier look could miss it and leave a download running on objects about to be
    // deleted.
    if (handOver_.joinable()) handOver_.join();  // the status set-up or the hand-over without devices
    if (hStatus_) {
        PLATLINK_DEVStopDevStatusDown(hStatus_);
        PLATLINK_DEVCloseDevStatusDown(hStatus_);
        hStatus_ = 0;
    }
}

void CLoadThread::DeleteLoaded() {
    // Deleting a large fleet takes a while: it happens on the reaper thread.
    auto owned = std::make_shared<std::vector<FleetHandle>>(std::move(owned_));
    // std::function takes only copyable callables, so the moved containers sit behind shared
    // pointers that the lambda can hold until the deletion is done.
    auto maps = std::make_shared<std::tuple<decltype(devices_), decltype(deviceIdnos_), decltype(groups_),
                                            decltype(vehicles_)>>(std::move(devices_), std::move(deviceIdnos_),
                                                                  std::move(groups_), std::move(vehicles_));
    // A moved-from container is valid but its content is not specified, so each is emptied
    // explicitly before the next load fills it.
    owned_.clear();
    devices_.clear();
    deviceIdnos_.clear();
    groups_.clear();
    vehicles_.clear();
    statusIdnos_.clear();
    statusDevices_.clear();
    // After a hand-over owned_ can be empty although the maps were full. No object is left to
    // delete then, and the moved maps are freed here on return.
    if (owned->empty()) return;
    foundation::EndElsewhere(std::function<void()>([owned, maps]() mutable {
        for (FleetHandle h : *owned) COMMONFACTORYDEV_DeleteObject(h);
        maps.reset();
    }));
}

void CLoadThread::StopDeviceLoad() {
    // The status step works on the loaded objects: it ends with them.
    CloseStatus();
    CloseFleet();
    arena_.reset();  // the download's thread has ended
    DeleteLoaded();
}

void CLoadThread::StartDeviceLoad() {
    StopDeviceLoad();
    // Lowered only after the old download has been stopped; earlier, its callbacks would take the
    // flag as leave to go on.
    fleetCancel_ = false;
    Post(kLoadStepStarted);
    PLATLINK_DEVOpenDevDownEx(&hFleet_);
    // Reads the downloaded application info, so that step has to finish before this one starts.
    if (AppInfo().cUtf8 > 0) PLATLINK_DEVSetCharEx(hFleet_, 1);
    // The two callbacks take different shapes of reply: OnFleetBatch gets a body with many
    // records, OnFleetRecord one record per call. Both finish by preparing the status request and
    // posting kLoadFleet.
    if (COMMONSVRVER_IsSvrVerV7()) PLATLINK_DEVRegDevDownDataCBEx(hFleet_, this, &CLoadThread::OnFleetBatch);
    else PLATLINK_DEVRegDevDownCBEx(hFleet_, this, &CLoadThread::OnFleetRecord);
    PLATLINK_DEVStartDevDownEx(hFleet_, 0, 0);
}

// Called on the download's thread: the links' answer is a read of the edition the
// program settled at its start, safe from any thread.
bool CLoadThread::SkipsGroups() const {
    return links_ ? links_->FleetWithoutGroups() : COMMONVERSION_IsVersions(kEditionNoGroups) != 0;
}

void CLoadThread::AddGroup(const uint8_t* record) {
    if (SkipsGroups()) return;
    const FleetHandle g = COMMONFACTORYGROUP_CreateObject();
    if (!g) return;
    _tagGPSDEVGroup rec;
    std::memcpy(&rec, record, sizeof rec);
    COMMONGROUP_SetGroupInfo(g, &rec);
    // If a group id comes twice, the map keeps the later object while owned_ keeps both, so the
    // replaced one is still deleted in the end.
    owned_.push_back(g);
    groups_[rec.nID] = g;
}

FleetHandle CLoadThread::MakeVehicle(const uint8_t* record) {
    const FleetHandle v = COMMONFACTORYVEHI_CreateObject(I32(record + 84));
    if (!v) return 0;
    // Handed over where it lies (a record of the kept reply is then read in place).
    if (reinterpret_cast<uintptr_t>(record) % alignof(_tagGPSDevInfo) == 0) {
        COMMONVEHICLE_SetDevInfo(v, reinterpret_cast<const _tagGPSDevInfo*>(record));
    } else {
        // A misaligned record must not be read through a struct pointer, so an aligned copy is
        // passed instead.
        _tagGPSDevInfo rec;
        std::memcpy(&rec, record, sizeof rec);
        COMMONVEHICLE_SetDevInfo(v, &rec);
    }
    COMMONVEHICLE_SetVehiIDNO(v, Field(record + 4, 32).c_str());
    return v;
}

FleetHandle CLoadThread::AddVehicle(const uint8_t* record) {
    const FleetHandle v = MakeVehicle(record);
    if (!v) return 0;
    owned_.push_back(v);
    const std::string_view idno = FieldView(record + 4, 32);
    // A repeated identity points the entry at the newer vehicle. The older one stays in owned_
    // even after HandOver, which gives away only what the maps hold, and so DeleteLoaded still
    // frees it.
    if (auto it = vehicles_.find(idno); it != vehicles_.end()) it->second = v;
    else vehicles_.emplace(idno, v);
    return v;
}

FleetHandle CLoadThread::MakeDevice(const uint8_t* record, FleetHandle vehicle) {
    const FleetHandle d = COMMONFACTORYDEV_CreateObject(I32(record + 248));
    if (!d) return 0;
    if (reinterpret_cast<uintptr_t>(record) % alignof(_tagGPSVehiDevRelation) == 0) {
        COMMONDEV_SetDevRelationInfo(d, reinterpret_cast<const _tagGPSVehiDevRelation*>(record));
    } else {
        _tagGPSVehiDevRelation rel;
        std::memcpy(&rel, record, sizeof rel);
        COMMONDEV_SetDevRelationInfo(d, &rel);
    }
    COMMONDEV_SetDevVehicleHandle(d, vehicle);
    // The handle can be zero, since OnFleetRecord passes on whatever AddVehicle returned; the
    // device is then made without a vehicle.
    if (vehicle) COMMONVEHICLE_AddDevice(vehicle, d);
    return d;
}

void CLoadThread::AddDevice(const uint8_t* record, FleetHandle vehicle, bool lookUpVehicle) {
    if (lookUpVehicle) {
        auto it = vehicles_.find(FieldView(record + 4, 32));
        // A relation names its vehicle by the identity at byte 4; one whose vehicle was not loaded
        // is dropped.
        if (it == vehicles_.end()) return;
        vehicle = it->second;
    }
    const FleetHandle d = MakeDevice(record, vehicle);
    if (!d) return;
    owned_.push_back(d);
    // The id map gives the status request its order, while the identity map below finds the device
    // for a status record that is out of that order.
    devices_[I32(record)] = d;
    const std::string_view idno = FieldView(record + 36, 32);
    if (auto it = deviceIdnos_.find(idno); it != deviceIdnos_.end()) it->second = d;
    else deviceIdnos_.emplace(idno, d);
}

void CLoadThread::OnFleetBatch(int type, void* body, int length, void* user) {
    auto* self = static_cast<CLoadThread*>(user);
    if (type == 5) {
        // The records stay in the reply, which the loaded objects keep.
        std::shared_ptr<const void> keep;
        if (void* held = PLATLINK_DEVHoldDevDownData(self->hFleet_))
            keep.reset(held, [](const void* p) { PLATLINK_FreeHeldData(const_cast<void*>(p)); });
        // A negative length becomes zero; cast directly to size_t it would turn into a huge one.
        self->AddFleetBatch(body, length > 0 ? size_t(length) : 0, std::move(keep));
    } else if (type == 2) {
        self->arena_.reset();
        self->Post(kLoadFailed);
    } else if (type == 3) {
        self->arena_.reset();
        // A cancelled load ends without a code, so the owner does not start the next step on a
        // fleet that was cut short.
        if (self->fleetCancel_) return;
        self->PrepareStatusRequest();
        self->Post(kLoadFleet);
    }
}

void CLoadThread::AddFleetBatch(const void* body, size_t length, std::shared_ptr<const void> keep) {
    const uint32_t start = port::GetTickCount();
    if (!arena_) arena_ = std::make_unique<fleetbase::fleet::CBulkArena>();
    // The reply is handed to the arena before the first object is made, because objects may refer
    // to records lying inside it. Later batches join the same arena until the download ends.
    arena_->Keep(std::move(keep), body, length);
    const fleetbase::fleet::CBulkArena::Scope scope(*arena_);
    const FleetBatch b = CutFleetBatch(body, length);
    for (size_t i = 0; i < b.groupCount && !fleetCancel_; ++i) AddGroup(b.groups + i * kBatchGroupSize);
    fdlog::WriteModuleLog(2, "CLoadThread::DoDownDevCB nGPSDEVGroup time\xEF\xBC\x9A%d", int(Elapsed(start)));
    AddBatch(b);
    fdlog::WriteModuleLog(2, "CLoadThread::DoDownDevCB nGPSVehiDevRelation_S time\xEF\xBC\x9A%d", int(Elapsed(start)));
}

void CLoadThread::AddBatch(const FleetBatch& b) {
    const uint32_t start = port::GetTickCount();
    // One pass in record order: objects made on several threads took longer, as the
    // threads then wait for each other in the object table and the allocator.
    owned_.reserve(owned_.size() + b.vehicleCount + b.relationCount);
    deviceIdnos_.reserve(deviceIdnos_.size() + b.relationCount);
    // Vehicles go before relations, because AddDevice looks each relation's vehicle up in the map
    // filled here.
    for (size_t i = 0; i < b.vehicleCount && !fleetCancel_; ++i) AddVehicle(b.vehicles + i * kBatchVehicleSize);
    fdlog::WriteModuleLog(2, "CLoadThread::DoDownDevCB nGPSDevInfo_S time\xEF\xBC\x9A%d", int(Elapsed(start)));
    for (size_t i = 0; i < b.relationCount && !fleetCancel_; ++i) AddDevice(b.relations + i * kBatchRelationSize, 0, true);
}

// Type 0 is a vehicle that is also its own device, 1 a group, 4 a device relation, 2 a failure and
// 3 the end. After a cancel even the end is ignored, so no code is posted.
void CLoadThread::OnFleetRecord(int type, void* record, void* user) {
    auto* self = static_cast<CLoadThread*>(user);
    const uint8_t* p = static_cast<const uint8_t*>(record);
    if (self->fleetCancel_) return;
    if ((type == 0 || type == 1 || type == 4) && p && !self->arena_)
        self->arena_ = std::make_unique<fleetbase::fleet::CBulkArena>();
    std::optional<fleetbase::fleet::CBulkArena::Scope> scope;
    if (self->arena_) scope.emplace(*self->arena_);
    if (type == 0 && p) {
        const FleetHandle v = self->AddVehicle(p);
        _tagGPSDevInfo rec;
        std::memcpy(&rec, p, sizeof rec);
        // The vehicle is rewritten as a relation so that AddDevice serves both kinds of server.
        // The handle is already known, so no lookup is asked for.
        const _tagGPSVehiDevRelation rel = RelationFromVehicle(rec);
        self->AddDevice(reinterpret_cast<const uint8_t*>(&rel), v, false);
    } else if (type == 1 && p) {
        self->AddGroup(p);
    } else if (type == 4 && p) {
        self->AddDevice(p, 0, true);
    } else if (type == 2) {
        // The scope refers to the arena and must end before it; left to the end of the function,
        // it would outlive the arena reset on the next line.
        scope.reset();
        self->arena_.reset();
        self->Post(kLoadFailed);
    } else if (type == 3) {
        scope.reset();
        self->arena_.reset();
        self->PrepareStatusRequest();
        self->Post(kLoadFleet);
        fdlog::WriteModuleLog(2, "StartDeviceLoad End");
    }
}

// ---------------------------------------------------------------- alarm shields

void CLoadThread::StartArmShieldLoad() {
    if (hShield_) {
        PLATLINK_DEVStopArmShieldDown(hShield_);
        PLATLINK_DEVCloseArmShieldDown(hShield_);
        hShield_ = 0;
    }
    Post(kLoadStepStarted);
    PLATLINK_DEVOpenArmShieldDown(&hShield_);
    PLATLINK_DEVRegArmShieldDownCB(hShield_, this, &CLoadThread::OnShield);
    PLATLINK_DEVStartArmShieldDown(hShield_);
}

void CLoadThread::OnShield(int type, void* record, void* user) {
    auto* self = static_cast<CLoadThread*>(user);
    if (type == 1) {
        if (!record) return;
        std::lock_guard g(self->shieldLock_);
        // The set drops repeated types, so the list handed over at the end holds each one once, in
        // ascending order.
        self->shields_.insert(I32(static_cast<const uint8_t*>(record)));
    } else if (type == 2) {
        self->Post(kLoadFailed);
    } else if (type == 3) {
        const std::set<int32_t> set = self->Shields();
        if (!set.empty()) {
            const std::vector<int> types(set.begin(), set.end());
            COMMONSHIELD_SetListAlarmShield(types.data(), int(types.size()));
        }
        // The refresh goes out after the new list is set, so the page does not reload too early. A
        // zero window means there is no page to tell.
        if (COMMONVERSION_IsVersions(kEditionShieldPage) && self->links_)
            if (const port::HWND page = self->links_->ShieldPage()) port::PostMessage(page, kMsgShieldPageRefresh, 0, 0);
        self->Post(kLoadShields);
    }
}

// ---------------------------------------------------------------- map table

void CLoadThread::StartMapTabLoad() {
    if (hMapTab_) {
        PLATLINK_DEVStopMapTabDown(hMapTab_);
        PLATLINK_DEVCloseMapTabDown(hMapTab_);
        hMapTab_ = 0;
    }
    Post(kLoadStepStarted);
    PLATLINK_DEVOpenMapTabDown(&hMapTab_);
    PLATLINK_DEVRegMapTabDownCB(hMapTab_, this, &CLoadThread::OnMapTab);
    PLATLINK_DEVStartMapTabDown(hMapTab_);
}

void CLoadThread::OnMapTab(int type, void* record, void* user) {
    auto* self = static_cast<CLoadThread*>(user);
    // Type 4 is a marker and 5 a line; markers of class 1 go in as points. A record type with a
    // null pointer matches no later branch and is ignored.
    if (type == 4 && record) {
        const auto* m = static_cast<const _tagGPSMapMarker*>(record);
        if (m->nClass == 1) COMMONMYMAP_AddMapPoint(m);
        else COMMONMYMAP_AddMapMarker(m);
    } else if (type == 5 && record) {
        COMMONMYMAP_AddMapLine(static_cast<const _tagGPSMapLine*>(record));
    } else if (type == 2) {
        self->Post(kLoadFailed);
    } else if (type == 3) {
        self->Post(kLoadMapTab);
    }
}

// ---------------------------------------------------------------- driving status

void CLoadThread::StartDriveStatusLoad() {
    // A running download is left alone here, not restarted, and no step code is posted, so the
    // login does not wait for it.
    if (hDrive_) return;
    PLATLINK_USROpenVehiDirveStatus(&hDrive_);
    PLATLINK_USRSetVehiDirveStatus(hDrive_, this, &CLoadThread::OnDriveStatus);
    PLATLINK_USRStartVehiDirveStatus(hDrive_);
}

void CLoadThread::OnDriveStatus(int type, void* record, void*) {
    if (type != 1 || !record) return;
    const uint8_t* p = static_cast<const uint8_t*>(record);
    const std::string idno = Field(p, 32);
    // Looks in the vehicle manager and not in vehicles_, so this callback touches no member of the
    // loader. A record for a vehicle the manager does not know is dropped.
    const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByIDNO(idno.c_str());
    if (!v) return;
    // The fields lie end to end: 32 + 64 = 96, 96 + 32 = 128, 128 + 64 = 192, 192 + 256 = 448, and
    // the last takes the remaining 640 bytes. Changing one length moves every offset after it.
    COMMONVEHICLE_SetDriverNameEx(v, Utf8Field(p + 32, 64));
    COMMONVEHICLE_SetDriverID(v, Utf8Field(p + 96, 32));
    COMMONVEHICLE_SetLicense(v, Utf8Field(p + 128, 64));
    COMMONVEHICLE_SetOrgName(v, Utf8Field(p + 192, 256));
    COMMONVEHICLE_SetEleDeclaration(v, Utf8Field(p + 448, kDriveStatusSize - 448));
}

// ---------------------------------------------------------------- device status and hand-over

void CLoadThread::PrepareStatusRequest() {
    // On the fleet step's worker: the identity list of the status request, in
    // device-map order, so that starting the status step costs the owner nothing.
    statusIdnos_.assign(devices_.size(), {});
    statusDevices_.clear();
    statusDevices_.reserve(devices_.size());
    size_t i = 0;
    for (const auto& [id, dev] : devices_) {
        // Entry i here and entry i of statusDevices_ belong to the same device, which ApplyStatus
        // relies on. At most 31 bytes go into the zeroed field, so a terminator remains, and a
        // device without an identity keeps its place with an empty field.
        auto& field = statusIdnos_[i++];
        if (const char* idno = COMMONDEV_GetIDNOForChar(dev)) std::memcpy(field.data(), idno, strnlen(idno, 31));
        statusDevices_.push_back(dev);
    }
}

bool CLoadThread::StartStatusLoad() {
    // Besides closing the old handle this joins the old worker, which is required: assigning to a
    // std::thread that is still joinable ends the program.
    CloseStatus();
    statusCancel_ = false;
    statusStartTick_ = port::GetTickCount();
    if (devices_.empty()) {
        fdlog::WriteModuleLog(2, "CLoadThread::StartStatusLoad false");
        // Still hand over what was loaded (groups, vehicles without devices), so
        // the fleet tree shows them; on a worker thread.
        Post(kLoadStepStarted);
        handOver_ = std::thread([this] { OnStatus(3, nullptr, 0, this); });  // nothing to ask: the hand-over alone
        return true;
    }
    // The list is normally ready from the fleet step. A different size shows that it does not
    // match the loaded devices, and it is built again.
    if (statusDevices_.size() != devices_.size()) PrepareStatusRequest();
    Post(kLoadStepStarted);
    // The platform client copies the identity list when it is handed over, which
    // takes a while for a large fleet: the download is set up on a worker.
    handOver_ = std::thread([this] {
        PLATLINK_HANDLE h = 0;
        PLATLINK_DEVOpenDevStatusDown(&h);
        PLATLINK_DEVRegDevStatusCBEx(h, this, &CLoadThread::OnStatus);
        // The first field exists because an empty fleet has returned above. The call gets its
        // address and a count, so the vector is passed as one block.
        PLATLINK_DEVSetStatusDevice(h, statusIdnos_[0].data(), int(statusIdnos_.size()));
        hStatus_ = h;
        // A cancel during the set-up skips the start; the handle is already stored, so CloseStatus
        // can still close it after its join.
        if (!statusCancel_) PLATLINK_DEVStartDevStatusDown(h);
        fdlog::WriteModuleLog(2, "CLoadThread::StartStatusLoad time:%d", int(Elapsed(statusStartTick_)));
    });
    return true;
}

namespace {

// A position converted for the map.
struct MapPosition {
    int32_t longitude = 0, latitude = 0;
};

// The map positions of records [0, count): for a large fleet the conversion is most
// of the work of applying the states, and it depends on the position alone, so it
// runs on several threads; `cancel` stops it early.
std::vector<MapPosition> ConvertPositions(const uint8_t* body, size_t count, const std::atomic<bool>& cancel) {
    std::vector<MapPosition> out(count);
    // Each call writes only its own range of `out`, and the ranges do not overlap, so no lock is
    // needed. After a cancel the positions not reached stay 0,0; ApplyStatus tests the same flag
    // before it uses one.
    auto convert = [&](size_t from, size_t to) {
        for (size_t i = from; i < to && !cancel; ++i) {
            _GPSVehicleState state;
            std::memcpy(&state, body + i * kStateSize, sizeof state);
            COMMONGPSCONVERT_GPSConvert(0, &state.Gps);
            out[i] = {state.Gps.nLongitude, state.Gps.nLatitude};
        }
    };
    constexpr size_t kPerThread = 16384;
    // One thread per started 16384 records, at most four: 40000 records give three if the machine
    // has as many cores, 16000 give one. hardware_concurrency may return 0, which the clamp lifts
    // to 1.
    const size_t threads = std::min<size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u),
                                            (count + kPerThread - 1) / kPerThread);
    std::vector<std::thread> helpers;
    // Rounded up, so the last range may be shorter: 40000 records on three threads give shares of
    // 13334, 13334 and 13332. An empty reply gives zero threads, and the test avoids dividing by
    // that.
    const size_t share = threads ? (count + threads - 1) / threads : count;
    for (size_t t = 1; t < threads; ++t) {
        try {
            // The range is captured by value because t changes with the loop. convert and the
            // vector behind it are used by reference, which holds only because every helper is
            // joined before the return.
            helpers.emplace_back([&convert, from = t * share, to = std::min(count, (t + 1) * share)] {
                fdport::LowerThisThreadPriority();  // the window's thread first
                convert(from, to);
            });
        } catch (const std::system_error&) {
            convert(t * share, std::min(count, (t + 1) * share));  // no thread to be had: here
        }
    }
    // The calling thread does the first share itself, which is why the loop above starts at 1.
    convert(0, std::min(count, share));
    for (std::thread& h : helpers) h.join();
    return out;
}

}  // namespace

void CLoadThread::ApplyStatus(const uint8_t* body, size_t length) {
    // A partial record at the end is ignored: 250 bytes hold two records. The cap at the number of
    // requested devices keeps i inside the two status lists.
    const size_t count = std::min(length / kStateSize, statusDevices_.size());
    const std::vector<MapPosition> positions = ConvertPositions(body, count, statusCancel_);
    // the records go in one after the other, in the reply's order
    for (size_t i = 0; i < count && !statusCancel_; ++i) {
        const uint8_t* rec = body + i * kStateSize;
        FleetHandle dev = 0;
        // The reply is in request order; a record for another identity (a short or
        // reordered reply) is placed by its identity instead.
        if (std::memcmp(rec, statusIdnos_[i].data(), 32) == 0 ||
            (strnlen(reinterpret_cast<const char*>(rec), 32) < 32 &&
             std::strcmp(reinterpret_cast<const char*>(rec), statusIdnos_[i].data()) == 0)) {
            // The identities matched either over all 32 bytes or, where the bytes behind the
            // terminator differ, as text. strcmp is reached only once a terminator has been found
            // inside the field.
            dev = statusDevices_[i];
        } else {
            auto it = deviceIdnos_.find(FieldView(rec, 32));
            if (it != deviceIdnos_.end()) dev = it->second;
        }
        if (!dev) continue;
        _GPSVehicleState state;
        std::memcpy(&state, rec, sizeof state);
        // The state was copied afresh from the reply and still holds the unconverted position, so
        // the converted one replaces it before the vehicle is updated.
        state.Gps.nLongitude = positions[i].longitude;
        state.Gps.nLatitude = positions[i].latitude;
        COMMONVEHICLE_UpdateVehiRunning(COMMONDEV_GetDevVehicleHandle(dev), &state, 1);
    }
}

void CLoadThread::HandOver() {
    std::vector<FleetHandle> vehicles, groups, devices;
    vehicles.reserve(vehicles_.size());
    for (const auto& [idno, v] : vehicles_) vehicles.push_back(v);
    groups.reserve(groups_.size());
    for (const auto& [id, g] : groups_) groups.push_back(g);
    devices.reserve(devices_.size());
    for (const auto& [id, d] : devices_) devices.push_back(d);
    // The managers take the loaded vehicles and devices as they are (a copy of a
    // large fleet costs seconds); the groups are copied and stay ours.
    COMMONMGRVEHI_AdoptVehiInfo(vehicles.data(), int(vehicles.size()), groups.data(), int(groups.size()));
    COMMONMGRDEV_AdoptDevInfo(devices.data(), int(devices.size()));
    std::vector<FleetHandle> given(vehicles);
    given.insert(given.end(), devices.begin(), devices.end());
    // binary_search needs sorted input. Removing the given handles from owned_ keeps DeleteLoaded
    // from freeing objects that the managers now hold.
    std::sort(given.begin(), given.end());
    std::erase_if(owned_, [&](FleetHandle h) { return std::binary_search(given.begin(), given.end(), h); });
}

void CLoadThread::OnStatus(int type, void* body, int length, void* user) {
    auto* self = static_cast<CLoadThread*>(user);
    if (self->statusCancel_) return;
    if (type == 1 && body && length > 0) {
        self->ApplyStatus(static_cast<const uint8_t*>(body), size_t(length));
        fdlog::WriteModuleLog(2, "CLoadThread::DoDownStatusEx data time:%d", int(Elapsed(self->statusStartTick_)));
    } else if (type == 2) {
        self->Post(kLoadFailed);
    } else if (type == 3) {
        self->HandOver();
        // Asked again because the load may have been cancelled during the hand-over. The objects
        // have changed hands by then; only the completion code is held back.
        if (self->statusCancel_) return;
        fdlog::WriteModuleLog(2, "CLoadThread::DoDownStatusEx suc time:%d", int(Elapsed(self->statusStartTick_)));
        self->Post(kLoadStatus);
    }
}

// ---------------------------------------------------------------- queries

void CLoadThread::StartLineQuery() {
    if (hLine_) {
        PLATLINK_StopCustomQuery(hLine_);
        PLATLINK_CloseCustomQuery(hLine_);
        hLine_ = 0;
    }
    Post(kLoadStepStarted);
    PLATLINK_OpenQueryCustom(&hLine_);
    // The line query has a handle of its own, so StopCustomQuery does not end it. Its count and
    // rows go to the ignoring callbacks; only its end or failure is reported.
    PLATLINK_SetCustomMsgCB(hLine_, this, &CLoadThread::OnLineMsg);
    PLATLINK_SetCustomCountCB(hLine_, this, &CLoadThread::OnIgnoredCount);
    PLATLINK_SetCustomDataCB(hLine_, this, &CLoadThread::OnIgnoredRow);
    PLATLINK_StartCustomQuery(hLine_, nullptr, 0, 2, "0,0", "@1");
}

// Query messages use 1 for failure and 3 for the end, unlike OnShield, where 1 is a record and 2
// the failure.
void CLoadThread::OnLineMsg(int msg, int, void* user) {
    auto* self = static_cast<CLoadThread*>(user);
    if (msg == 1) self->Post(kLoadFailed);
    else if (msg == 3) self->Post(kLoadLineQuery);
}

bool CLoadThread::StartCustomQuery(int last, int first, int second, const std::wstring& third,
                                   const std::wstring& fourth, const int* ids, int idCount) {
    StopCustomQuery();
    // The parameters travel as one comma-separated line, where a comma inside a text would shift
    // the fields after it. The refusal also posts kLoadFailed, so an owner that waits for a code
    // gets one.
    if (third.find(L',') != std::wstring::npos || fourth.find(L',') != std::wstring::npos) {
        fdlog::WriteModuleLog(2, "CLoadThread::StartCustomQuery refused: a comma in a text");
        Post(kLoadFailed);
        return false;
    }
    Post(kLoadStepStarted);
    PLATLINK_OpenQueryCustom(&hCustom_);
    PLATLINK_SetCustomMsgCB(hCustom_, this, &CLoadThread::OnCustomMsg);
    PLATLINK_SetCustomCountCB(hCustom_, this, &CLoadThread::OnIgnoredCount);
    PLATLINK_SetCustomDataCB(hCustom_, this, &CLoadThread::OnCustomRow);
    // `last` goes to the end of the line: first 1, second 2, texts "a" and "b" and last 9 give
    // "1,2,a,b,9".
    const std::string text = std::to_string(first) + "," + std::to_string(second) + "," + port::WideToAnsi(third) +
                             "," + port::WideToAnsi(fourth) + "," + std::to_string(last);
    std::vector<unsigned int> list;
    // Null ids or a count of zero or less leave the list empty, which is passed on as a null
    // pointer with length 0.
    for (int i = 0; ids && i < idCount; ++i) list.push_back(unsigned(ids[i]));
    PLATLINK_StartCustomQuery(hCustom_, list.empty() ? nullptr : list.data(), int(list.size()), 1, text.c_str(), "@1");
    return true;
}

void CLoadThread::StopCustomQuery() {
    if (!hCustom_) return;
    PLATLINK_StopCustomQuery(hCustom_);
    PLATLINK_CloseCustomQuery(hCustom_);
    hCustom_ = 0;
}

void CLoadThread::OnCustomMsg(int msg, int, void* user) {
    auto* self = static_cast<CLoadThread*>(user);
    if (msg == 1) self->Post(kLoadFailed);
    else if (msg == 3) self->Post(kLoadCustomQuery);
}

void CLoadThread::OnCustomRow(void* data, int length, void* user) {
    auto* self = static_cast<CLoadThread*>(user);
    if (!data || length <= 0) return;
    // Rows have one fixed size: a shorter one is filled up with zeros, a longer one cut. The row
    // is built before the lock is taken, which then covers only the insertion.
    std::array<uint8_t, kCustomRowSize> row{};
    std::memcpy(row.data(), data, std::min(size_t(length), kCustomRowSize));
    std::lock_guard g(self->rowsLock_);
    self->rows_.push_back(row);
}
