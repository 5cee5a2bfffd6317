#pragma once
// The alarm linkage settings (modal), opened from the settings menu and the
// further-functions popup.
#include "port/ui/portui.h"

namespace fdtopbar {

void RunAlarmSetup(portui::CWnd* parent);

}  // namespace fdtopbar
