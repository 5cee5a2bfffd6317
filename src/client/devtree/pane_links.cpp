/*
 * Holds the one process-wide hook set, built on first call.
 */
#include "pane_links.h"

namespace fddevtree {

CDevPaneLinks& DevPaneLinks() {
    static CDevPaneLinks links;
    return links;
}

}  // namespace fddevtree
