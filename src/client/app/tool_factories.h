#pragma once
// Makes the tool windows built so far known to the main window's launchers: device
// information, the alarm picture viewer, vehicles in a fence, device fence bindings,
// the area upload and the administrative regions; and the view manager, a modal tool.
// The record popups are modal to `popupParent` (the main window; 0: no owner) and
// open with `session` (outlives the registration).
#include "port/winmsg.h"

class IJt808Session;

namespace fdapp {

void RegisterToolWindows(port::HWND popupParent, const IJt808Session& session);

}  // namespace fdapp
