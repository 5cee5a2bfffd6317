#include "client/app/corvana_dlg.h"
#include "client/app/wiring.h"

namespace fdapp {

void WireVideo(CCorvanaDlg&) {}

void UnwireVideo() {}

}  // namespace fdapp
