#pragma once
// Seams for windows that other parts of the program build and that the top bar and
// the further-functions popup open: the system settings dialog, the alarm linkage
// dialog, the alarm shield page in its popup container, the device configuration
// frame on its fuel-sensor page, the fence alarm window, the local recordings
// manager of the recording library (RECVIEW_ManageRec) and the time range dialog of
// the platform-link requests. Each is a function slot; while a slot is empty the
// command only writes a log line. The program fills them when those windows exist.
#include <functional>

#include "port/ui/portui.h"

namespace fdshell3 {

struct PendingShellDialogs {
    std::function<void(portui::CWnd* parent)> systemSet;     // CDlgSystemSet, modal
    std::function<void(portui::CWnd* parent)> alarmSetup;    // CDlgAlarmSetup, modal
    std::function<void(portui::CWnd* parent)> alarmShield;   // CDlgPopupContain with page 254, modal
    std::function<void(portui::CWnd* parent)> devConfigFuel; // CDlgDevConfig on page 1, modal
    std::function<void()> fenceAlarm;                        // CCorvanaDlg::ShowFenceAlarm
    // RECVIEW_ManageRec(parent, value): the recording library's management window.
    std::function<int(portui::HWND parent, int* value)> recViewManageRec;
};

PendingShellDialogs& GetPendingShellDialogs();

// Runs a slot, or logs that the window is not part of this build yet.
void RunPendingDialog(const std::function<void(portui::CWnd*)>& slot, portui::CWnd* parent, const char* name);
int PendingRecViewManageRec(portui::HWND parent, int* value);

}  // namespace fdshell3
