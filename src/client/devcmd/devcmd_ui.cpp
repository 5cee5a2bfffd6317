#include "devcmd_ui.h"

#include <QtGui/QCursor>
#include <QtGui/QTextCursor>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QScrollBar>

#include "client/devtree/virtual_group_mgr.h"
#include "devcmd_text.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"

namespace fddevcmd {

using namespace portui;

QString TxNumber(int id, int n) {
    QString text = Tx(id);
    const qsizetype at = text.indexOf(QStringLiteral("%d"));
    if (at >= 0) text.replace(at, 2, QString::number(n));
    return text;
}

UINT DevNodeDragFormat() {
    static const UINT f = RegisterClipboardFormat(QStringLiteral("V_DEV_NODE_DRAG"));
    return f;
}

void AppendRecordLog(CWnd* edit, const QString& text) {
    if (!edit || text.isEmpty()) return;
    const QString log = AppendLogEntry(edit->GetWindowText(), text, QDateTime::currentDateTime());
    edit->SetWindowText(log);
    QWidget* w = edit->widget();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        p->moveCursor(QTextCursor::End);
        p->ensureCursorVisible();
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        t->moveCursor(QTextCursor::End);
        t->ensureCursorVisible();
    }
}

void DeleteListRows(CListCtrl& list, bool all, std::unordered_set<int>* index) {
    if (all) {
        list.DeleteAllItems();
        if (index) index->clear();
        return;
    }
    std::vector<int> rows = list.GetSelectedRows();
    std::sort(rows.begin(), rows.end());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (index) index->erase(int(list.GetItemData(*it)));
        list.DeleteItem(*it);
    }
}

void ShowRemoveMenu(CListCtrl& list, CWnd* owner) {
    if (list.GetItemCount() == 0) return;
    CMenu menu;
    menu.CreatePopupMenu();
    if (list.GetSelectedCount() > 0) {
        menu.AppendMenu(MF_STRING, kCmdRemoveSelected, Tx(39721));
        menu.AppendMenu(MF_SEPARATOR);
    }
    menu.AppendMenu(MF_STRING, kCmdRemoveAll, Tx(39722));
    const QPoint at = QCursor::pos();
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x(), at.y(), owner);
}

std::vector<FleetHandle> TakeArray(FleetHandle* list, int count) {
    std::vector<FleetHandle> out;
    if (list && count > 0) out.assign(list, list + count);
    if (list) LIBCOMMON_Release(list);
    return out;
}

std::vector<int> TargetVehicleIds(int kind, int id, int allTypes) {
    FleetHandle* list = nullptr;
    int count = 0;
    std::vector<int> vehicles;
    if (kind == 1) {
        COMMONMGRVEHI_GetAllDevMap(&list, count, 17, allTypes, 17);
        for (FleetHandle v : TakeArray(list, count)) vehicles.push_back(COMMONVEHICLE_GetDevInt(v, 1));
    } else if (kind == 2) {
        if (COMMONMGRVEHI_CheckGroupID(id)) COMMONMGRVEHI_GetGroupAllDev(id, &list, count, 17, 0x1111, 17);
        for (FleetHandle v : TakeArray(list, count)) vehicles.push_back(COMMONVEHICLE_GetDevInt(v, 1));
    } else if (kind == 3) {
        vehicles.push_back(id);
    } else if (kind == 4) {
        if (fddevtree::VirtualGroup* g = fddevtree::CVirtualGroupMgr::Instance().FindGroup(id))
            vehicles.assign(g->order.begin(), g->order.end());
    }
    return vehicles;
}

}  // namespace fddevcmd
