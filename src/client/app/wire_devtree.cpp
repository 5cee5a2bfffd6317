#include "client/app/corvana_dlg.h"
#include "client/app/wiring.h"

namespace fdapp {

void WireDeviceTree(CCorvanaDlg&) {}

void UnwireDeviceTree() {}

}  // namespace fdapp
