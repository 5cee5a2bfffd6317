#include "client/app/corvana_dlg.h"
#include "client/app/wiring.h"

namespace fdapp {

void WireMaps(CCorvanaDlg&) {}

void UnwireMaps() {}

}  // namespace fdapp
