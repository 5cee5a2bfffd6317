#include "map_templates.h"

#include "port/ui/portui.h"

using namespace portui;

void RegisterMapTemplates() {
    static bool done = false;
    if (done) return;
    done = true;
    // map pane: the host of the map window fills it
    RegisterDialogTemplate({198, 300, 200, QString(), WS_CHILD | WS_CLIPCHILDREN,
                            {{1038, CtlKind::Static, QString(), 0, 0, 300, 200}}});
    RegisterTrackTemplates();
    // map container
    RegisterDialogTemplate({310, 300, 200, QString(), WS_CHILD | WS_CLIPCHILDREN, {}});
}
