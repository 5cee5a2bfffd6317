#pragma once
// Device objects: one device of the fleet (a recorder or another terminal) with a
// copy of its vehicle-device relation record, its status block and the values the
// client attaches at run time. CDevMDVR serves type 1 and every type other than 3,
// CDevDvs type 3; they differ in how they read the per-device record.
//
// A device has no lock of its own for its record values; its texts (address,
// city, network address) and its channel and IO sets are guarded by a small
// internal mutex so that the geocoder's thread and a reload can write them while
// other threads read (readers get copies).
//
// The relation record and the sets read from it live in a block that copies of a
// device share while none of them changes it: a copy costs a reference, not a
// record. The first change to a shared block (a different record, a changed value,
// or a writable pointer asked for) gives the device a block of its own, from then
// on written in place. The shared block a device held stays alive with the device,
// so a text pointer handed out earlier never dangles.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fleetbase/fleet/dev_status.h"
#include "fleetbase/fleet/fleet_object.h"
#include "fleetbase/fleet/gps_records.h"
#include "fleetbase/fleet/small_mutex.h"

namespace fleetbase::fleet {

// The channel, input and output sets of a relation record (each sorted, unique),
// kept in one vector: channels, then inputs from `inputsAt`, outputs from
// `outputsAt`. Never changed once made: record blocks whose lists read the same
// share one.
struct NumberSets {
    std::vector<int32_t> values;
    uint32_t inputsAt = 0;
    uint32_t outputsAt = 0;
};

// A relation record with its sets. The record is the block's own (DeviceRecord) or
// read in place from memory the block keeps alive (OutsideRecord).
struct RecordView {
    const _tagGPSVehiDevRelation& Relation() const { return *at_; }
    // Reads the three sets from the lists of `record`.
    void ReadSets(const _tagGPSVehiDevRelation& record);

    std::shared_ptr<const NumberSets> sets;  // null: all three empty

protected:
    RecordView() = default;
    RecordView(const RecordView&) = default;
    const _tagGPSVehiDevRelation* at_ = nullptr;
};

struct DeviceRecord : RecordView {
    DeviceRecord() { at_ = &relation; }
    explicit DeviceRecord(const _tagGPSVehiDevRelation& record) : relation(record) {
        at_ = &relation;
        ReadSets(relation);
    }
    // A copy always holds its own bytes.
    explicit DeviceRecord(const RecordView& other) : RecordView(other), relation(other.Relation()) { at_ = &relation; }
    DeviceRecord(const DeviceRecord& other) : DeviceRecord(static_cast<const RecordView&>(other)) {}
    DeviceRecord& operator=(const DeviceRecord&) = delete;

    _tagGPSVehiDevRelation relation{};
};

struct OutsideRecord : RecordView {
    // `record` must stay unchanged while `keep` lives.
    OutsideRecord(const _tagGPSVehiDevRelation& record, std::shared_ptr<const void> keep) : keep_(std::move(keep)) {
        at_ = &record;
        ReadSets(record);
    }
    OutsideRecord(const OutsideRecord&) = delete;
    OutsideRecord& operator=(const OutsideRecord&) = delete;

private:
    std::shared_ptr<const void> keep_;
};

class CDevBase : public CObject {
public:
    CDevBase() = default;
    ~CDevBase() override;

    // Identity and relation values
    virtual std::wstring GetVehiName() const;         // text 1, from the vehicle
    std::wstring GetIDNO() const;                     // text 2 (legacy code page)
    const char* GetIDNOForChar() const { return Rel().szDevIDNO; }
    int32_t GetDevID() const { return Hot().id; }
    int GetChnCount() const;
    virtual std::wstring GetChnName(int index) const;  // text 3, from the vehicle
    std::wstring GetSIM() const;                       // text 4
    int32_t GetDevType() const { return Hot().type; }
    int32_t GetValue252() const { return Hot().value252; }
    virtual std::wstring GetIOInName(int index) const;  // text 5, from the vehicle
    int GetIOInCount() const;
    // Class-specific readers of the per-device record (empty in the base).
    virtual std::wstring GetIOName(int index) const;          // text 16
    virtual std::wstring GetTempSensorName(int index) const;  // text 6
    virtual std::wstring GetRecordText(int n) const;          // texts 7 to 11
    std::wstring GetText12() const;
    virtual std::wstring GetDriverName() const { return {}; }
    virtual std::wstring GetTelephone() const { return {}; }
    const char* GetSimForChar() const { return Rel().szSIM; }
    const char* GetVehicleForChar() const { return Rel().szVehiIDNO; }

    // Running state
    int UpdateVehiRunning(const _GPSVehicleState& state, int force) { return status_.Update(state, force); }
    const _GPSVehicleState* GetVehiRunning() const { return status_.Get(); }
    int IsUpdateVehiRunning() const { return status_.IsUpdated(); }
    void SetUpdateVehiRunning(int value) { status_.ClearUpdated(value); }
    int HasDatedState() const { return status_.HasDatedState(); }
    const _GPSVehicleState* GetVehiInitialStatus() const { return status_.Get(); }
    CDevStatus& Status() { return status_; }

    void SetVehiFixGPS(int a, int b, int c, int d);
    int IsOnline() const { return Hot().online; }
    void SetOnline(int value);
    int IsDiskAlarm(std::wstring& /*text*/) const { return 0; }
    int IsLost() const;
    int GetLostInfo(_tagGPSTime& time, int& seconds) const;
    int GetFeeState() const { return status_.GetFeeState(); }
    void GetConstsStatus(int& feeState, int& days) const { status_.GetFee(feeState, days); }
    int IsArrears() const { return status_.IsArrears(); }
    void SetAlarm(int value) { alarm_ = value; }
    int GetAlarm() const { return alarm_; }
    int GetProtocol() const { return static_cast<int8_t>(Hot().protocol); }
    int GetFactoryType() const { return static_cast<int8_t>(Hot().factoryType); }
    void SetFactoryType(int value);
    void SetProtocol(int value);
    void SetDiskType(int value);
    int IsMainDev() const { return Hot().mainDev != 0 ? 1 : 0; }

    // Address texts
    void SetGPSAddress(const std::wstring& text);
    void SetGPSCity(const std::wstring& text);
    std::wstring GetAddressText() const;  // as stored
    virtual std::wstring GetGPSAddress() const;  // as shown
    std::wstring GetGPSCity() const;             // as shown
    int GetParseAddressState() const;
    void SetParseAddressState(int value);
    void SetParseAddressSuc(int success);
    int NoParseFailure() const;
    void SetParseAddressGps(int longitude, int latitude);
    int IsParseAddressGpsSame(int longitude, int latitude) const;
    // Asks the address service for the current position's address.
    void ParseCurGPS();

    // Network address: an IPv4 address in network order, kept as dotted text.
    void SetIPPort(uint32_t address, int port);
    std::wstring GetIPText() const;
    int GetPort() const;

    // PTZ state masks
    void SetPTZStatus(int command, int channel);
    int GetPTZStatus(int mask, int channel) const;

    void SetFlowStatus(int value);
    int GetFlowStatus() const;
    // 1 when video may be opened; else 0 with the reason (1 no video, 2 traffic).
    int IsEnableOpenVedio(int& reason) const;
    // n when n is in the channel set, -1 otherwise.
    int GetRealChn(int channel) const;
    int IsExistMoudleChn(int n) const;
    int IsExistMoudleIOIn(int n) const;
    int IsExistMoudleIOOut(int n) const;

    // Stores the record and reads the channel and IO sets from it.
    void SetDevRelationInfo(const _tagGPSVehiDevRelation& relation);
    // A writable record: the device's own block from then on (see above).
    _tagGPSVehiDevRelation* GetDevRelationInfo();
    const _tagGPSVehiDevRelation* GetDevRelationInfo() const { return &Rel(); }
    // Takes the record of `source` as SetDevRelationInfo(source's record) would,
    // sharing its block where it can.
    void CopyRelationFrom(const CDevBase& source);
    void SetDevVehicleHandle(FleetHandle vehicle) { vehicle_ = vehicle; }
    FleetHandle GetDevVehicleHandle() const { return vehicle_; }
    // Texts of a device of the simple kind, 1 to 6.
    std::wstring GetPanelText(int n) const;

    // The numbered attribute switches.
    int GetDevInt(int n) const;
    std::wstring GetDevStr(int n, int index) const;

    // A text of the per-device record as wide text (limit in UTF-8 mode).
    std::wstring PerDevText(size_t offset, size_t width, size_t maxChars) const;

protected:
    // The current record (for reading).
    const _tagGPSVehiDevRelation& Rel() const { return *relAt_.load(std::memory_order_acquire); }
    bool HasAbility(int bit) const { return (Hot().ability >> bit) & 1u; }

    // The record's fields that the attribute switches read most, as one value.
    struct HotRelation {
        int32_t id = 0;
        uint32_t ability = 0;
        int32_t type = 0;
        int32_t value252 = 0;
        uint8_t mainDev = 0;
        uint8_t protocol = 0;
        int8_t value258 = 0;
        uint8_t diskType = 0;
        uint8_t factoryType = 0;
        int32_t online = 0;
    };
    HotRelation Hot() const;

private:
    static void OnAddressParsed(int result, const wchar_t* address, const wchar_t* city, int userValue, void* user);
    int AbilityAttr(int n) const;
    // Installs a block: adopted while the device holds none yet, else copied into
    // the device's own block.
    void InstallRecord(std::shared_ptr<const RecordView> block);
    // The device's own block, made on first use; under mu_.
    DeviceRecord& OwnRecordLocked();
    // Copies the record's HotRelation fields; under mu_ after every change.
    void RefreshHotLocked();
    static const DeviceRecord& EmptyRecord();
    // The texts and values that few devices ever get (those of the address lookup,
    // network address, PTZ and traffic), in a block made when one is first set (not
    // for a zero value) and kept until the device goes: the texts under mu_, the
    // values read without it.
    struct Rare {
        std::wstring address;
        std::wstring city;
        std::wstring ip;
        std::atomic<int32_t> parseState{0};
        std::atomic<int32_t> parseFailures{0};  // changed under mu_
        std::atomic<int32_t> parsedLng{0};
        std::atomic<int32_t> parsedLat{0};
        std::atomic<uint32_t> ptzA{0};
        std::atomic<uint32_t> ptzB{0};
        std::atomic<int32_t> port{0};
        std::atomic<int32_t> flowStatus{0};
    };
    const Rare* RareIfAny() const { return rare_.load(std::memory_order_acquire); }
    Rare* RareIfAny() { return rare_.load(std::memory_order_acquire); }
    Rare& RareLocked();  // under mu_
    Rare& MakeRare();    // takes mu_ when the block is still to be made
    static std::wstring Text(const Rare* rare, std::wstring Rare::*which);
    int RareValue(std::atomic<int32_t> Rare::*field) const;  // 0 while there is no block
    void SetRareValue(std::atomic<int32_t> Rare::*field, int value);

    // What a change of the device's tree item reads comes first, near the object's
    // head: the record's address itself (not the block's), the alarm value and the
    // running state; then the rest.
    std::atomic<int32_t> alarm_{0};
    std::atomic<const _tagGPSVehiDevRelation*> relAt_{&EmptyRecord().relation};  // the current block's record
    // Copies of the HotRelation fields, refreshed with every change the device makes
    // to its record, so that a look at a device does not reach into its 960 bytes.
    // Once a writable record was handed out (its holder may change it at any time)
    // they are no longer trusted and the record is read instead.
    std::atomic<uint64_t> hotIdAbility_{0};   // id, abilities
    std::atomic<uint64_t> hotTypeValue_{0};   // type, value 252
    std::atomic<uint64_t> hotFlags_{0};       // the eight bytes from offset 256
    std::atomic<int32_t> hotOnline_{0};
    std::atomic<bool> hotTrusted_{true};
    CDevStatus status_;
    std::atomic<const RecordView*> rec_{&EmptyRecord()};  // the current block
    std::shared_ptr<const RecordView> shared_;            // the shared block (kept once an own one exists)
    std::unique_ptr<DeviceRecord> own_;                     // the device's own block
    std::atomic<Rare*> rare_{nullptr};  // owned
    FleetHandle vehicle_ = 0;
    mutable CSmallMutex mu_;  // guards the texts, the sets of the own block and the record blocks
};

class CDevMDVR : public CDevBase {
public:
    std::wstring GetIOName(int index) const override;
    std::wstring GetTempSensorName(int index) const override;
    std::wstring GetRecordText(int n) const override;
    std::wstring GetDriverName() const override;
    std::wstring GetTelephone() const override;
};

class CDevDvs : public CDevBase {
public:
    std::wstring GetIOName(int index) const override;
    std::wstring GetTempSensorName(int index) const override;
    std::wstring GetDriverName() const override;
    std::wstring GetTelephone() const override;
    std::wstring GetGPSAddress() const override;
};

using DevicePtr = std::shared_ptr<CDevBase>;

// Parses a list of decimal numbers separated by "," into a sorted set; every
// piece counts, an empty one as 0 (an empty list gives {0}).
std::vector<int32_t> ParseNumberList(std::string_view list);

// The device factory: a CDevDvs for type 3, a CDevMDVR for any other type.
class CFactoryDevice {
public:
    static CFactoryDevice& Instance();
    virtual ~CFactoryDevice() = default;
    std::shared_ptr<CDevBase> CreateObject(int type) const;
    // A new device of the same type with the source's relation, online flag and
    // running state (forced).
    std::shared_ptr<CDevBase> CopyDevice(const CDevBase& source) const;
};

}  // namespace fleetbase::fleet
