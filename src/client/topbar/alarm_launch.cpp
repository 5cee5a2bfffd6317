/*
 * Runs the alarm setup dialog modally and returns once it closes.
 */
#include "alarm_launch.h"

#include "client/alarm/ui/dlg_alarm_setup.h"

namespace fdtopbar {

void RunAlarmSetup(portui::CWnd* parent) {
    CDlgAlarmSetup dlg(parent);
    dlg.DoModal();
}

}  // namespace fdtopbar
