#pragma once
// The JT/T 808 operation windows of the outside window library. When that library
// cannot make its windows (as on this system), the operator is told so.
#include "client/alarm/alarm_record.h"
#include "port/ui/portui.h"

// Opens the window of `type` for an alarm; false (after a message tip) when the
// window cannot be made.
bool OpenJt808Window(int type, const _tagGPSVehicleAlarm& alarm, portui::CWnd* parent);
