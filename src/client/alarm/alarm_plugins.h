#pragma once
// The alarm plug-in host as the dispatcher and the linkage see it. The default
// answers come from CAlarmPluginMgr; tests put their own answers in its place.
#include <string>

#include "alarm_record.h"
#include "client/plugin/alarm/shared/alarm_plugin_api.h"

class IAlarmPlugins {
public:
    virtual ~IAlarmPlugins() = default;
    // The reaction kind of the plug-in that claims the alarm, 0 when none does.
    virtual int GetAlarmHandle(const _tagGPSVehicleAlarm& alarm) = 0;
    virtual int AlarmProcess(int kind, const _tagGPSVehicleAlarm& alarm) = 0;
    // Fills the query (vehicle id and type set by the caller) from the claiming plug-in.
    virtual void GetDevAction(const _tagGPSVehicleAlarm& alarm, _tagAlarmActionParam& query) = 0;
    virtual int AlarmPicUpload(const _tagGPSVehicleAlarm& alarm) = 0;
};

// The program's plug-in host behind the interface above.
IAlarmPlugins& HostAlarmPlugins();

// The alarm text a live preview of the alarm shows in its title: the type text of the
// claiming plug-in cut before its last blank (the time it ends with goes), empty when
// it holds no blank.
std::wstring PreviewAlarmText(const std::wstring& typeText);
std::wstring PreviewAlarmText(const _tagGPSVehicleAlarm& alarm);
