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
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "fleetbase/fleet/dev_status.h"
#include "fleetbase/fleet/fleet_object.h"
#include "fleetbase/fleet/gps_records.h"

namespace fleetbase::fleet {

class CDevBase : public CObject {
public:
    CDevBase() = default;

    // Identity and relation values
    virtual std::wstring GetVehiName() const;         // text 1, from the vehicle
    std::wstring GetIDNO() const;                     // text 2 (legacy code page)
    const char* GetIDNOForChar() const { return relation_.szDevIDNO; }
    int32_t GetDevID() const { return relation_.nID; }
    int GetChnCount() const;
    virtual std::wstring GetChnName(int index) const;  // text 3, from the vehicle
    std::wstring GetSIM() const;                       // text 4
    int32_t GetDevType() const { return relation_.nDevType; }
    int32_t GetValue252() const { return relation_.nValue252; }
    virtual std::wstring GetIOInName(int index) const;  // text 5, from the vehicle
    int GetIOInCount() const;
    // Class-specific readers of the per-device record (empty in the base).
    virtual std::wstring GetIOName(int index) const;          // text 16
    virtual std::wstring GetTempSensorName(int index) const;  // text 6
    virtual std::wstring GetRecordText(int n) const;          // texts 7 to 11
    std::wstring GetText12() const;
    virtual std::wstring GetDriverName() const { return {}; }
    virtual std::wstring GetTelephone() const { return {}; }
    const char* GetSimForChar() const { return relation_.szSIM; }
    const char* GetVehicleForChar() const { return relation_.szVehiIDNO; }

    // Running state
    int UpdateVehiRunning(const _GPSVehicleState& state, int force) { return status_.Update(state, force); }
    const _GPSVehicleState* GetVehiRunning() const { return status_.Get(); }
    int IsUpdateVehiRunning() const { return status_.IsUpdated(); }
    void SetUpdateVehiRunning(int value) { status_.ClearUpdated(value); }
    int HasDatedState() const { return status_.HasDatedState(); }
    const _GPSVehicleState* GetVehiInitialStatus() const { return status_.Get(); }
    CDevStatus& Status() { return status_; }

    void SetVehiFixGPS(int a, int b, int c, int d);
    int IsOnline() const { return relation_.nOnline; }
    void SetOnline(int value) { relation_.nOnline = value; }
    int IsDiskAlarm(std::wstring& /*text*/) const { return 0; }
    int IsLost() const;
    int GetLostInfo(_tagGPSTime& time, int& seconds) const;
    int GetFeeState() const { return status_.GetFeeState(); }
    void GetConstsStatus(int& feeState, int& days) const { status_.GetFee(feeState, days); }
    int IsArrears() const { return status_.IsArrears(); }
    void SetAlarm(int value) { alarm_ = value; }
    int GetAlarm() const { return alarm_; }
    int GetProtocol() const { return static_cast<int8_t>(relation_.ucProtocol); }
    int GetFactoryType() const { return static_cast<int8_t>(relation_.ucFactoryType); }
    void SetFactoryType(int value) { relation_.ucFactoryType = static_cast<uint8_t>(value); }
    void SetProtocol(int value) { relation_.ucProtocol = static_cast<uint8_t>(value); }
    void SetDiskType(int value) { relation_.ucDiskType = static_cast<uint8_t>(value); }
    int IsMainDev() const { return relation_.ucMainDev != 0 ? 1 : 0; }

    // Address texts
    void SetGPSAddress(const std::wstring& text);
    void SetGPSCity(const std::wstring& text);
    std::wstring GetAddressText() const;  // as stored
    virtual std::wstring GetGPSAddress() const;  // as shown
    std::wstring GetGPSCity() const;             // as shown
    int GetParseAddressState() const { return parseState_; }
    void SetParseAddressState(int value) { parseState_ = value; }
    void SetParseAddressSuc(int success);
    int NoParseFailure() const { return parseFailures_ < 1 ? 1 : 0; }
    void SetParseAddressGps(int longitude, int latitude);
    int IsParseAddressGpsSame(int longitude, int latitude) const;
    // Asks the address service for the current position's address.
    void ParseCurGPS();

    // Network address: an IPv4 address in network order, kept as dotted text.
    void SetIPPort(uint32_t address, int port);
    std::wstring GetIPText() const;
    int GetPort() const { return port_; }

    // PTZ state masks
    void SetPTZStatus(int command, int channel);
    int GetPTZStatus(int mask, int channel) const;

    void SetFlowStatus(int value) { flowStatus_ = value; }
    int GetFlowStatus() const { return flowStatus_; }
    // 1 when video may be opened; else 0 with the reason (1 no video, 2 traffic).
    int IsEnableOpenVedio(int& reason) const;
    // n when n is in the channel set, -1 otherwise.
    int GetRealChn(int channel) const;
    int IsExistMoudleChn(int n) const;
    int IsExistMoudleIOIn(int n) const;
    int IsExistMoudleIOOut(int n) const;

    void SetDevRelationInfo(const _tagGPSVehiDevRelation& relation);
    _tagGPSVehiDevRelation* GetDevRelationInfo() { return &relation_; }
    const _tagGPSVehiDevRelation* GetDevRelationInfo() const { return &relation_; }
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
    bool HasAbility(int bit) const { return (relation_.uiAbility >> bit) & 1u; }

private:
    static void OnAddressParsed(int result, const wchar_t* address, const wchar_t* city, int userValue, void* user);
    int AbilityAttr(int n) const;

    std::atomic<int32_t> alarm_{0};
    std::wstring address_;
    std::wstring city_;
    std::atomic<int32_t> parseState_{0};
    std::atomic<int32_t> parseFailures_{0};
    std::atomic<int32_t> parsedLng_{0};
    std::atomic<int32_t> parsedLat_{0};
    std::atomic<uint32_t> ptzA_{0};
    std::atomic<uint32_t> ptzB_{0};
    CDevStatus status_;
    std::wstring ipText_;
    int32_t port_ = 0;
    _tagGPSVehiDevRelation relation_{};
    std::vector<int32_t> chnSet_;    // sorted, unique
    std::vector<int32_t> ioInSet_;
    std::vector<int32_t> ioOutSet_;
    std::atomic<int32_t> flowStatus_{0};
    FleetHandle vehicle_ = 0;
    mutable std::mutex mu_;  // guards the texts and the three sets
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
