/*
 * Shows the alarm setup dialog modally and drops its result.
 */
#include "client/shell3/alarm_launch.h"

#include "client/alarm2/dlg_alarm_setup.h"

namespace fdshell3 {

void RunAlarmSetup(portui::CWnd* parent) {
    CDlgAlarmSetup dlg(parent);
    dlg.DoModal();
}

}  // namespace fdshell3
