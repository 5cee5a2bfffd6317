#pragma once
// The common plug-in's alarm types: start and end codes with their names, which
// of them a vehicle supports and under which names, the handle kind of an alarm,
// and the action exports on top of the action store.
#include <array>
#include <bitset>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arm_action.h"
#include "client/plugin/alarm/shared/alarm_plugin_api.h"
#include "client/plugin/alarm/shared/fleet_services.h"

namespace alertplug::common {

inline constexpr int kMaxRegisteredCode = 361;

class CAlarmTypeRegistry {
public:
    static CAlarmTypeRegistry& Instance();

    CAlarmTypeRegistry() = default;
    ~CAlarmTypeRegistry();

    int Build();
    void Clear();
    void AddType(int start, int end, const std::wstring& name);
    bool IsRegistered(int code) const;
    // The start code of a registered start or end code; -1 when not registered.
    int StartCode(int code) const;

    void ResetSupport() { supported_.reset(); }
    // Marks the supported types of a vehicle; names only when asked (link info).
    void EvaluateVehicle(FleetHandle vehicle, bool withNames = false);
    void MarkSupported(int code, const std::wstring& name);
    void AddInputNames(FleetHandle device);
    bool IsSupported(int code, bool testFlag) const;

    int EnumLinkInfo(PA_AlarmLinkInfoCB callback, FleetHandle vehicle, void* user);
    int EnumTypes(void* user, PA_AlarmShieldCB callback) const;
    int FindTypeInfo(int code, _tagAlarmTypeInfo* out) const;
    int GetHandleKind(const void* record);

    // Action exports.
    int GetDevAction(_tagAlarmActionParam* param);
    int SetDevAction(int count, const _tagAlarmActionParam* params);
    int GetDefultAction(_tagAlarmActionParam* param);
    int SetDefultAction(const _tagAlarmActionParam* param);
    int UpdateAction(const _tagAlarmActionParam* param);
    int ReloadAlarmAction();

    CArmAction* Store() { return store_.get(); }
    const std::map<int, std::wstring>& VehicleNames() const { return vehicleNames_; }

private:
    void MarkCode(int code);
    void Mark(int code, int textId);
    void MarkName(int code, const std::wstring& name);

    std::unique_ptr<CArmAction> store_;
    std::bitset<kMaxRegisteredCode + 1> registered_;
    std::bitset<kMaxRegisteredCode + 1> supported_;  // flag bit0 of each code
    std::map<int, std::wstring> vehicleNames_;
    std::vector<std::unique_ptr<_tagAlarmTypeInfo>> infos_;
    std::array<int16_t, kMaxRegisteredCode + 1> infoIndex_{};  // index into infos_ + 1; 0 none
    bool withNames_ = false;
    bool edition13_ = false;
};

}  // namespace alertplug::common
