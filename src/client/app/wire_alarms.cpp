#include "client/app/corvana_dlg.h"
#include "client/app/wiring.h"

namespace fdapp {

void WireAlarms(CCorvanaDlg&) {}

void UnwireAlarms() {}

}  // namespace fdapp
