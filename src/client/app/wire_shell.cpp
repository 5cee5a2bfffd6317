#include "client/app/corvana_dlg.h"
#include "client/app/wiring.h"

namespace fdapp {

void WireShell(CCorvanaDlg&) {}

void UnwireShell() {}

}  // namespace fdapp
