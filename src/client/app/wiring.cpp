#include "wiring.h"

namespace fdapp {

void WireAll(CCorvanaDlg& frame) {
    WireDeviceTree(frame);
    WireVideo(frame);
    WireMaps(frame);
    WireAlarms(frame);
    WireShell(frame);
}

void UnwireAll() {
    UnwireShell();
    UnwireAlarms();
    UnwireMaps();
    UnwireVideo();
    UnwireDeviceTree();
}

}  // namespace fdapp
