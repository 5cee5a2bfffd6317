#pragma once
// Windows the top bar and the further-functions popup open that this program does
// not build yet: the system settings dialog, the device configuration frame on its
// fuel-sensor page and the main window's fence alarm window. Each is a function
// slot; while a slot is empty the command only writes a log line.
#include <functional>

#include "port/ui/portui.h"

namespace fdtopbar {

struct PendingShellDialogs {
    std::function<void(portui::CWnd* parent)> systemSet;     // CDlgSystemSet, modal
    std::function<void(portui::CWnd* parent)> devConfigFuel; // CDlgDevConfig on page 1, modal
    std::function<void()> fenceAlarm;                        // CCorvanaDlg::ShowFenceAlarm
};

PendingShellDialogs& GetPendingShellDialogs();

// Runs a slot, or logs that the window is not part of this build yet.
void RunPendingDialog(const std::function<void(portui::CWnd*)>& slot, portui::CWnd* parent, const char* name);

}  // namespace fdtopbar
