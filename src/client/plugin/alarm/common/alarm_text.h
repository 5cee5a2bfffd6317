#pragma once
// The type text, end flag and description of an alarm of the common types.
#include <string>

#include "client/plugin/alarm/shared/alarm_plugin_api.h"
#include "client/plugin/alarm/shared/alarm_view.h"
#include "client/plugin/alarm/shared/fleet_services.h"

namespace alertplug::common {

// Full texts for an alarm of a vehicle whose main device is `device`. 1 when the
// code has a family or is passed over silently, 0 when the fallback text was used.
int FormatAlarmText(FleetHandle device, char16_t* description, int descriptionChars, _tagAlarmTypeText* typeText,
                    const AlarmView& alarm);

// Short texts for alarms of vehicles without a full description. 0 for a type
// without a rule of its own, else 1.
int FormatAlarmTextShort(const AlarmView& alarm, _tagAlarmTypeText* typeText, char16_t* description,
                         int descriptionChars);

// Shared pieces.
std::wstring GetAreaAlarmTypeText(int code);
std::wstring FormatAreaSpeedText(const AlarmView& alarm);
std::wstring FormatPositionText(const AlarmView& alarm);
std::wstring FormatDuration(int seconds);
std::wstring FormatChannelList(FleetHandle device, uint32_t mask);

// The export: chooses the full or the short texts.
int FormatAlarmString(const void* alarm, fleetbase::DeviceId device, _tagAlarmTypeText* typeText,
                      char16_t* description, int descriptionChars);

}  // namespace alertplug::common
