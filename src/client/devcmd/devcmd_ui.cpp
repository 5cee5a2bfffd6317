/*
 * Fills the numbers and field names into language texts, edits and empties target lists, turns a
 * command target into vehicle ids, and stretches dialog controls to captions that outgrow their
 * template. The functions keep no state between calls apart from one registered drag format. The
 * text functions build on each other: FieldRefusal takes its wording from TxNumbers and then adds
 * the field name. The layout functions measure what a caption needs with TextNeedWidth, so they
 * have to run after the texts are set. Arrays handed out by the common library go through
 * TakeArray, which copies and releases them.
 */
#include "devcmd_ui.h"

#include <QtGui/QCursor>
#include <QtGui/QTextCursor>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QScrollBar>

#include <algorithm>

#include "client/controls/fit_texts.h"
#include "client/devtree/virtual_group_mgr.h"
#include "devcmd_text.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"

namespace fddevcmd {

using namespace portui;

// A text without "%d" comes back unchanged, so a translation that drops the number still shows.
QString TxNumber(int id, int n) {
    QString text = Tx(id);
    const qsizetype at = text.indexOf(QStringLiteral("%d"));
    if (at >= 0) text.replace(at, 2, QString::number(n));
    return text;
}

// An empty result means the field may go. Exactness is tested before size, so a text failing both
// is refused for its character. The numbers go in before the name replaces "%s", which keeps the
// search for "%d" out of the field name.
QString FieldRefusal(int fieldName, bool exact, size_t needed, size_t limit) {
    if (!exact) return Tx(kTextNotExact).replace(QStringLiteral("%s"), Tx(fieldName));
    if (needed <= limit) return {};
    if (fieldName == kFieldText) return TxNumbers(kTextTooLong, {(long long)needed, (long long)limit});
    return TxNumbers(kFieldTooLong, {(long long)needed, (long long)limit}).replace(QStringLiteral("%s"), Tx(fieldName));
}

// The search resumes behind each inserted number. "%d of %d" with {300, 255} becomes "300 of %d",
// `from` moves to 3, and the second round gives "300 of 255". Numbers beyond the last "%d" are
// dropped.
QString TxNumbers(int id, std::initializer_list<long long> numbers) {
    QString text = Tx(id);
    qsizetype from = 0;
    for (long long n : numbers) {
        const qsizetype at = text.indexOf(QStringLiteral("%d"), from);
        if (at < 0) break;
        const QString number = QString::number(n);
        text.replace(at, 2, number);
        from = at + number.size();
    }
    return text;
}

// The static keeps the registered id, so the drag source and the drop target that call this
// compare the same value.
UINT DevNodeDragFormat() {
    static const UINT f = RegisterClipboardFormat(QStringLiteral("V_DEV_NODE_DRAG"));
    return f;
}

void AppendRecordLog(CWnd* edit, const QString& text) {
    if (!edit || text.isEmpty()) return;
    // The edit's whole text is read, extended and written back, because the log rules may empty it
    // first. Replacing the text loses the scroll position, hence the move to the end below.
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

void DeleteListRows(CListCtrl& list, bool all, const std::function<void(UINT_PTR)>& unlisted) {
    // `unlisted` is not called on this path. A caller with an index must clear it itself, as the
    // template overload does.
    if (all) {
        list.DeleteAllItems();
        return;
    }
    std::vector<int> rows = list.GetSelectedRows();
    // Rows go from the highest index down, since deleting a row shifts those below it up. With
    // rows 1 and 3 selected, removing 3 first leaves 1 valid; the other way round, 3 would name a
    // different row.
    std::sort(rows.begin(), rows.end());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        // The item data is read while the row still exists, as the deletion takes it away.
        if (unlisted) unlisted(list.GetItemData(*it));
        list.DeleteItem(*it);
    }
}

void ShowRemoveMenu(CListCtrl& list, CWnd* owner) {
    if (list.GetItemCount() == 0) return;
    CMenu menu;
    menu.CreatePopupMenu();
    // "Remove selected" is offered just when there is a selection; "remove all" needs no more than
    // a row in the list.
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
    // The array is released even when its count is 0, and the caller must not touch `list`
    // afterwards.
    if (list) LIBCOMMON_Release(list);
    return out;
}

// `allTypes` narrows the whole fleet only; a group is asked for with the fixed mask 0x1111. A
// group id that fails its check leaves `list` null, which TakeArray turns into an empty vector.
std::vector<fleetbase::VehicleId> TargetVehicles(const CmdTarget& target, int allTypes) {
    FleetHandle* list = nullptr;
    int count = 0;
    std::vector<fleetbase::VehicleId> vehicles;
    switch (target.kind()) {
    case CmdTarget::Kind::kFleet:
        COMMONMGRVEHI_GetAllDevMap(&list, count, 17, allTypes, 17);
        for (FleetHandle v : TakeArray(list, count)) vehicles.push_back(fleetbase::VehicleIdOf(v));
        break;
    case CmdTarget::Kind::kGroup:
        if (COMMONMGRVEHI_CheckGroupID(target.group())) COMMONMGRVEHI_GetGroupAllDev(target.group(), &list, count, 17, 0x1111, 17);
        for (FleetHandle v : TakeArray(list, count)) vehicles.push_back(fleetbase::VehicleIdOf(v));
        break;
    case CmdTarget::Kind::kVehicle: vehicles.push_back(target.vehicle()); break;
    case CmdTarget::Kind::kDevice:
        if (const FleetHandle v = fleetbase::VehicleOfDevice(target.device())) vehicles.push_back(fleetbase::VehicleIdOf(v));
        break;
    case CmdTarget::Kind::kVirtualGroup:
        if (fddevtree::VirtualGroup* g = fddevtree::CVirtualGroupMgr::Instance().FindGroup(target.group()))
            vehicles.assign(g->order.begin(), g->order.end());
        break;
    case CmdTarget::Kind::kNone: break;
    }
    // Ids that test as unset are dropped here for every kind of target, so callers can use each id
    // they get.
    std::erase_if(vehicles, [](fleetbase::VehicleId v) { return !v; });
    return vehicles;
}

// Works in three steps: grow the controls, widen the window if the row does not fit, then place
// the buttons from the right.
void FitBottomRow(portui::CWnd& dialog, portui::UINT note, const std::vector<portui::UINT>& buttons, int edge) {
    QWidget* dlg = dialog.widget();
    if (!dlg) return;
    auto shown = [&dialog](portui::UINT id) -> portui::CWnd* {
        portui::CWnd* c = id ? dialog.GetDlgItem(id) : nullptr;
        return c && c->widget() && !c->widget()->isHidden() ? c : nullptr;
    };
    std::vector<portui::CWnd*> row;
    for (portui::UINT id : buttons)
        if (portui::CWnd* c = shown(id)) row.push_back(c);
    if (row.empty()) return;
    const int width = dialog.GetClientRect().width();
    // (picture buttons take their picture's size when made: the template's gaps are gone)
    const int gap = 8;
    // `total` is the row's width with its inner gaps: buttons of 80 and 100 pixels give 8 + 80 +
    // 100 = 188.
    int total = gap * int(row.size() - 1);
    for (portui::CWnd* c : row) {
        QWidget* w = c->widget();
        w->resize(std::max(w->width(), fdclient::TextNeedWidth(*c)), w->height());
        total += w->width();
    }
    int noteRight = 0;
    if (portui::CWnd* n = shown(note)) {
        QWidget* w = n->widget();
        w->resize(std::max(w->width(), fdclient::TextNeedWidth(*n)), w->height());
        noteRight = w->x() + w->width() + gap;
    }
    // The row may start no further left than the note's end or the first button's present place.
    // With noteRight 138, that button at 60, a total of 188 and an edge of 10, the need is 336; a
    // client width of 300 then grows by 36.
    const int need = std::max(noteRight, row.front()->widget()->x()) + total + edge;
    int now = width;
    if (need > width) {
        const int delta = need - width;
        // what spanned the window (a frame, a list) keeps spanning it
        for (QObject* o : dlg->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w->isWindow() || !portui::CWnd::FromWidget(w)) continue;
            // A control counts as spanning when both its sides lie within edge + gap of the
            // window's, 18 pixels by default.
            if (w->x() <= edge + gap && w->x() + w->width() >= width - edge - gap)
                w->resize(w->width() + delta, w->height());
        }
        const QRect g = dlg->geometry();
        dialog.MoveWindow(g.x(), g.y(), g.width() + delta, g.height());
        // The width is read again so that the buttons line up with the size the window really has
        // now.
        now = dialog.GetClientRect().width();
    }
    int x = now - edge;
    for (auto it = row.rbegin(); it != row.rend(); ++it) {
        QWidget* w = (*it)->widget();
        x -= w->width();
        w->move(x, w->y());
        x -= gap;
    }
}

void FitBrowseButton(portui::CWnd& dialog, portui::UINT edit, portui::UINT button) {
    portui::CWnd* b = dialog.GetDlgItem(button);
    portui::CWnd* e = dialog.GetDlgItem(edit);
    if (!b || !b->widget()) return;
    QWidget* bw = b->widget();
    // The button's right side stays put: one of 60 pixels at x 300 that needs 75 moves to 285, and
    // the edit gives up those 15 pixels but is never set below 20.
    const int delta = fdclient::TextNeedWidth(*b) - bw->width();
    if (delta <= 0) return;
    bw->setGeometry(bw->x() - delta, bw->y(), bw->width() + delta, bw->height());
    if (e && e->widget()) {
        QWidget* ew = e->widget();
        ew->resize(std::max(20, ew->width() - delta), ew->height());
    }
}

void FitLabel(portui::CWnd& dialog, portui::UINT label, const std::vector<portui::UINT>& after) {
    portui::CWnd* l = dialog.GetDlgItem(label);
    if (!l || !l->widget()) return;
    QWidget* lw = l->widget();
    // A label that already fits leaves the row untouched, so a second call with the same text
    // moves nothing further.
    const int delta = fdclient::TextNeedWidth(*l) - lw->width();
    if (delta <= 0) return;
    lw->resize(lw->width() + delta, lw->height());
    for (portui::UINT id : after)
        if (portui::CWnd* c = dialog.GetDlgItem(id); c && c->widget())
            c->widget()->move(c->widget()->x() + delta, c->widget()->y());
}

void FitColumnToHeader(portui::CListCtrl& list, int column) {
    const int given = list.GetColumnWidth(column);
    if (given <= 0) return;
    list.SetColumnWidth(column, portui::LVSCW_AUTOSIZE_USEHEADER);
    // Fitting to the heading can also narrow a column; the given width is then put back, so this
    // can only widen.
    if (list.GetColumnWidth(column) < given) list.SetColumnWidth(column, given);
}

}  // namespace fddevcmd
