#pragma once
// The vehicle object: the vehicle information record, the devices mounted in the
// vehicle (the vehicle owns them), a status block of its own, the texts the client
// attaches to it, and the rules that choose which device stands for the vehicle's
// position and state.
//
// Locking: the vehicle lock (recursive) guards the device list; the address texts,
// parse state and failure count and the five client texts are guarded by it as
// well, and readers get copies. A vehicle's lock may be taken while the vehicle
// manager's fleet lock is held, never the reverse.
//
// The information record lives in a block that copies of a vehicle share while
// none of them changes it; the first change (a different record, a changed value,
// or a writable pointer asked for) gives the vehicle a block of its own, written
// in place from then on. The shared block stays alive with the vehicle.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "fleetbase/fleet/dev_status.h"
#include "fleetbase/fleet/device.h"
#include "fleetbase/fleet/fleet_object.h"
#include "fleetbase/fleet/gps_records.h"
#include "foundation/mutex_lock.h"

namespace fleetbase::fleet {

class CVehicleBase : public CObject {
public:
    CVehicleBase() = default;
    ~CVehicleBase() override;
    void Dispose() override;  // deletes every device of the list

    // Information record
    // A writable record: the vehicle's own block from then on (see above).
    _tagGPSDevInfo* GetDeviceInfo();
    const _tagGPSDevInfo* GetDeviceInfo() const { return &Info(); }
    // Copies the record and works out the fee state from it.
    void SetDevInfo(const _tagGPSDevInfo& record);
    // SetDevInfo with the record of `source`, sharing its block where it can.
    void CopyDevInfoFrom(const CVehicleBase& source);
    // Rebuilds parts of the record from a device information record of the newer
    // download, then works out the fee state; under the vehicle lock.
    void UpdateDevInfo(const _tagGPSDEVDevInfo& source);
    int32_t GetVehiID() const {
        return hotTrusted_.load(std::memory_order_relaxed) ? hotId_.load(std::memory_order_relaxed) : Info().nID;
    }
    // The icon type of the vehicle's tree item (the record's input count field).
    int GetIconType() const {
        return hotTrusted_.load(std::memory_order_relaxed) ? hotIconType_.load(std::memory_order_relaxed)
                                                           : Info().ucIOInCount;
    }
    int GetChnCount() const { return Info().ucChnCount; }
    int32_t GetDevType() const { return Info().nDevType; }
    int32_t GetGroupID() const { return Info().nGroupID; }
    void SetGroup(int32_t group);
    void SetProtocol(int value);
    void SetVehiFixGPS(int a, int b, int c, int d);

    // Identity string (up to 128 narrow bytes, the manager's key). The text stays
    // readable for the vehicle's life, also after another identity was set.
    void SetVehiIDNO(const char* idno);
    const char* GetVehiIDNO() const { return idnoAt_.load(std::memory_order_acquire); }
    std::string_view IDNOView() const { return FieldText(GetVehiIDNO(), kIdnoMax); }

    // Texts read from the information record (by the library's text rule)
    std::wstring GetVehiName() const;                  // display name
    std::wstring GetChnName(int index) const;          // channel name of an index
    std::wstring GetIOInName(int index) const;         // input IO name of an index
    std::wstring GetTempSensorName(int index) const;   // temperature sensor name of an index
    std::wstring GetInfoText(size_t offset) const;     // a 16-byte field of the name tables
    std::wstring GetDriverName() const { return GetInfoText(devinfo::kDriver); }
    std::wstring GetTelephone() const { return GetInfoText(devinfo::kTelephone); }
    std::wstring GetCombinedText() const;              // text attribute 17
    std::wstring GetText5() const;                     // text attribute 5
    std::wstring GetNameWithDevices() const;           // text attribute 23

    // Devices (all under the vehicle lock)
    void AddDevice(const CDevBase& device);            // appends a copy
    void DelDevice(int32_t deviceId);                  // deletes the first device of that id
    void ClearDevice();                                // deletes every device
    // Replaces the list with the given devices (owned from now on); the devices
    // listed before and not in the new list are deleted.
    void SetUpDateDeviceList(const std::vector<DevicePtr>& devices);
    std::vector<DevicePtr> GetDevList() const;
    // Calls `f` with every device of the list, in order, under the vehicle lock (no
    // copy of the list is made); `f` must not change the list.
    template <class F>
    void ForEachDevice(F&& f) const {
        CAutoLock lock(&lock_);
        for (const DevicePtr& d : List()) f(d);
    }
    DevicePtr GetDevice(std::string_view idno) const;  // exact identity
    // Whether `device` is one of the list (the object itself, not a copy).
    bool HoldsDevice(const CDevBase& device) const;
    DevicePtr GetDeviceByID(int32_t id) const;
    std::vector<DevicePtr> GetDevTTS() const;
    DevicePtr GetMainDevice() const;                   // flagged main, else the first
    const char* GetMainDevIDNO() const;
    DevicePtr GetOtherInTwoDev(FleetHandle device) const;
    int DeviceCount() const;
    // Device tests: any device answering attribute n with non-zero (59: every device asked).
    int AnyDevice(int attribute) const;
    // The first device whose attribute n is non-zero.
    DevicePtr FirstDeviceWith(int attribute) const;
    int IsOnline() const { return AnyDevice(15); }
    void SetOnline(int value);
    int IsExistMoudleChn(int n) const;
    int IsExistMoudleIOIn(int n) const;
    int IsExistMoudleIOOut(int n) const;
    int IsEnableOpenVedio(int& reason) const;

    // Running state and position rules
    int UpdateVehiRunning(const _GPSVehicleState& state, int force);
    const _GPSVehicleState* GetVehiRunning() const;
    _tagGPSTime GetVehiTime() const;
    int IsVehiTimeSet() const;
    std::wstring GetVehiTimeText() const;
    const _GPSVehicleState* GetVehiInitialStatus() const { return status_.Get(); }
    int IsUpdateVehiRunning() const { return status_.IsUpdated(); }
    void SetUpdateVehiRunning(int value) { status_.ClearUpdated(value); }
    int HasDatedState() const { return status_.HasDatedState(); }
    int IsEnableGPS(const _GPSVehicleState& state);
    int GetLostInfo(_tagGPSTime& time, int& seconds) const;
    int IsLost() const { return AnyDevice(17); }
    CDevStatus& Status() { return status_; }
    const CDevStatus& Status() const { return status_; }
    int GetFeeState() const { return status_.GetFeeState(); }
    void GetConstsStatus(int& feeState, int& days) const { status_.GetFee(feeState, days); }

    void SetAlarm(int value) { alarm_ = value; }
    int GetAlarm() const { return alarm_; }

    // Address parsing
    void SetGPSAddress(const std::wstring& text);
    void SetGPSCity(const std::wstring& text);
    std::wstring GetAddressText() const;  // as stored
    std::wstring GetCityText() const;     // as stored
    std::wstring GetGPSAddress() const;   // as shown
    std::wstring GetGPSCity() const;      // as shown
    int GetParseAddressState() const;
    void SetParseAddressState(int value);
    void SetParseAddressSuc(int success);
    int NoParseFailure() const;
    void SetParseAddressGps(int longitude, int latitude);
    int IsParseAddressGpsSame(int longitude, int latitude) const;
    void ParseCurGPS();

    // Client values and texts
    void SetVehiState(int value) { iconState_ = value; }
    int GetVehiState() const { return iconState_; }
    void SetIOStatusAlarm(int value) { ioStatusAlarm_ = value; }
    int GetIOStatusAlarm() const { return ioStatusAlarm_; }
    // A vehicle of two devices follows one of them; the alarm the device beside it
    // reports is the vehicle's all the same while that device is online. Marks (or
    // clears) `device`, one of the list, as reporting an alarm; true when that changed
    // what the vehicle shows.
    bool SetSideAlarm(const CDevBase& device, bool alarm);
    // 1 when a device marked so is still one of the list and online.
    int GetSideAlarm() const;
    enum ClientText { kEleDeclaration, kDriverName, kDriverID, kLicense, kOrgName, kClientTextCount };
    void SetClientText(ClientText which, const std::wstring& text);
    std::wstring GetClientText(ClientText which) const;
    void SetGPSVehicleStateExData(const _tagGPSVehicleStateExDataAlarm& data);
    _tagGPSVehicleStateExDataAlarm GetGPSVehicleStateExData() const;

    // The vehicle lock (recursive).
    CMutexLock& Lock() const { return lock_; }

private:
    static void OnAddressParsed(int result, const wchar_t* address, const wchar_t* city, int userValue, void* user);
    std::wstring Text(size_t offset, size_t width, size_t maxChars) const;
    const _tagGPSDevInfo& Info() const { return *infoAt_.load(std::memory_order_acquire); }
    // A shared record block points to its record: a copy of its own, or (no block
    // of its own) a record read in place in memory it keeps alive.
    using InfoBlock = std::shared_ptr<const _tagGPSDevInfo>;
    static const _tagGPSDevInfo& EmptyInfo();
    // Stores a record (or adopts a block while the vehicle holds none yet).
    void StoreInfo(const _tagGPSDevInfo& record, InfoBlock block);
    void StoreInfoLocked(const _tagGPSDevInfo& record, InfoBlock block);
    // The vehicle's own block, made on first use; under infoMu_.
    _tagGPSDevInfo& OwnInfoLocked();
    // The device list to read, under lock_: head_ for up to two devices.
    std::span<const DevicePtr> List() const {
        if (devices_.size() <= 2) return std::span<const DevicePtr>(head_, devices_.size());
        return std::span<const DevicePtr>(devices_);
    }
    void SyncHeadLocked() {
        head_[0] = devices_.size() > 0 ? devices_[0] : nullptr;
        head_[1] = devices_.size() > 1 ? devices_[1] : nullptr;
    }

    // What a change of the vehicle's tree item reads comes first, near the object's
    // head: the record's address itself (not the block's), the client values, the
    // device list and its lock; then the rest.
    // The record's id and icon type are copied here with every record stored; once
    // a writable record was handed out (its holder may change it at any time) the
    // copies are no longer trusted and the record is read instead.
    std::atomic<int32_t> alarm_{0};
    std::atomic<const _tagGPSDevInfo*> infoAt_{&EmptyInfo()};  // the current record
    std::atomic<int32_t> hotId_{0};
    std::atomic<uint8_t> hotIconType_{0};
    std::atomic<bool> hotTrusted_{true};
    std::atomic<int32_t> iconState_{2};
    std::atomic<int32_t> ioStatusAlarm_{0};
    std::atomic<const CDevBase*> sideAlarm_{nullptr};  // compared with the list, never read through
    std::vector<DevicePtr> devices_;
    // The first two devices of the list again, beside it: most vehicles have one or
    // two, and these are read without reaching the list's own memory. Under lock_,
    // set again after every change of the list.
    DevicePtr head_[2];
    mutable CMutexLock lock_;
    CDevStatus status_;
    InfoBlock sharedInfo_;                             // the shared block (kept once an own one exists)
    std::unique_ptr<_tagGPSDevInfo> ownInfo_;          // the vehicle's own record
    mutable CSmallMutex infoMu_;                       // guards the blocks; taken last
    int32_t parseState_ = 0;
    int32_t parseFailures_ = 0;
    std::atomic<int32_t> parsedLng_{0};
    std::atomic<int32_t> parsedLat_{0};
    // GPS source choice (here, where it fills what the identity's alignment leaves)
    int32_t sourceChosen_ = 0;
    // The identity: in the object up to 15 bytes, else in a copy of its own that
    // Texts keeps (identities are mostly short; a long one is seldom set).
    static constexpr size_t kIdnoMax = 128;
    std::atomic<const char*> idnoAt_{idnoShort_};
    char idnoShort_[16] = {};
    std::string sourceIDNO_;  // at most 259 bytes
    uint32_t invalidStart_ = 0;
    int32_t invalidCount_ = 0;
    // The address texts and the client texts, made when one is first set; under lock_.
    struct Texts {
        std::wstring address;
        std::wstring city;
        std::wstring client[kClientTextCount];
        std::vector<std::unique_ptr<char[]>> idnos;  // every long identity set (readers may hold one)
    };
    std::unique_ptr<Texts> texts_;
    Texts& TextsLocked();
    std::unique_ptr<_tagGPSVehicleStateExDataAlarm> exAlarm_;  // made when first set
};

// The vehicle factory: a new CVehicleBase (the kind is not used).
class CFactoryVehicle {
public:
    static CFactoryVehicle& Instance();
    virtual ~CFactoryVehicle() = default;
    std::shared_ptr<CVehicleBase> CreateObject(int kind) const;
};

}  // namespace fleetbase::fleet
