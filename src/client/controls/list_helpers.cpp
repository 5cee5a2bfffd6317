// List-control helpers of the client (kept apart so that list users link nothing more).
#include "client_helpers.h"

namespace fdclient {

void FitListColumnWidth(portui::CListCtrl* list, int column) {
    if (!list || column < 0) return;
    int before = 0;
    for (int i = 0; i < column; ++i) before += list->GetColumnWidth(i);
    const int room = list->GetClientRect().width() - before;
    if (list->GetColumnWidth(column) < room) list->SetColumnWidth(column, int(uint16_t(room)));
}

int GetListCurSel(const portui::CListCtrl* list) {
    if (!list) return -1;
    return list->GetNextItem(-1, portui::LVNI_SELECTED);
}

}  // namespace fdclient
