#pragma once
// The makers of the main window's own tool windows in the session's tool table:
// device information, the alarm picture viewer, device fence bindings, the area upload
// and the push-to-talk window; and the modal view manager and record popups. The
// record popups are modal to `popupParent` (the main window; 0: no owner) and open
// with `session` (outlives the table).
#include "port/winmsg.h"
#include "tool_windows.h"

class IJt808Session;

namespace fdapp {

void AddMainToolWindows(ToolTable& table, port::HWND popupParent, const IJt808Session& session);

}  // namespace fdapp
