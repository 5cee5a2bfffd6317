// The header of the report list: its items are the list's columns.
#include "port/ui/headerctrl.h"

#include "port/ui/listview.h"

namespace portui {

namespace {
// Null when there is no widget or it is of another kind; the methods below then return their empty
// or failure value.
HeaderView* HeaderOf(const CWnd* w) { return dynamic_cast<HeaderView*>(w->widget()); }
}  // namespace

int CHeaderCtrl::GetItemCount() const {
    auto* h = HeaderOf(this);
    return h ? h->list()->model_.ColumnCount() : 0;
}
// Fills only the fields named in the caller's `mask`. Width and order come from the header view,
// the rest from the list's column.
BOOL CHeaderCtrl::GetItem(int index, HDITEM* item) const {
    auto* h = HeaderOf(this);
    if (!h || !item || index < 0 || index >= h->list()->model_.ColumnCount()) return FALSE;
    const ListColumn& c = h->list()->model_.Column(index);
    if (item->mask & HDI_WIDTH) item->cxy = h->sectionSize(index);
    if (item->mask & HDI_TEXT) item->pszText = c.title;
    // HDF_STRING is added on reading and taken off in SetItem, so the flag itself is not stored
    // with the column.
    if (item->mask & HDI_FORMAT) item->fmt = c.fmt | HDF_STRING;
    if (item->mask & HDI_LPARAM) item->lParam = c.lParam;
    if (item->mask & HDI_IMAGE) item->iImage = c.image;
    if (item->mask & HDI_ORDER) item->iOrder = h->visualIndex(index);
    return TRUE;
}
BOOL CHeaderCtrl::SetItem(int index, const HDITEM* item) {
    auto* h = HeaderOf(this);
    if (!h || !item || index < 0 || index >= h->list()->model_.ColumnCount()) return FALSE;
    ListColumn& c = h->list()->model_.Column(index);
    if (item->mask & HDI_WIDTH) h->resizeSection(index, std::max(item->cxy, 0));
    if (item->mask & HDI_TEXT) c.title = item->pszText;
    if (item->mask & HDI_FORMAT) c.fmt = item->fmt & ~HDF_STRING;
    if (item->mask & HDI_LPARAM) c.lParam = item->lParam;
    if (item->mask & HDI_IMAGE) c.image = item->iImage;
    // Title, format and image are written straight into the column, so the repaint has to be asked
    // for here.
    h->viewport()->update();
    return TRUE;
}
BOOL CHeaderCtrl::GetItemRect(int index, QRect* rect) const {
    auto* h = HeaderOf(this);
    if (!h || !rect || index < 0 || index >= h->count()) return FALSE;
    *rect = QRect(h->sectionViewportPosition(index), 0, h->sectionSize(index), h->height());
    return TRUE;
}
int CHeaderCtrl::HitTest(QPoint p) const {
    auto* h = HeaderOf(this);
    return h ? h->logicalIndexAt(p) : -1;
}
void CHeaderCtrl::SetHeight(int height) {
    auto* h = HeaderOf(this);
    if (!h) return;
    h->fixedHeight = std::max(height, 0);
    h->updateGeometry();
    // The list has to lay itself out again too, as the header takes its height from the list's
    // area.
    h->list()->updateGeometriesPublic();
}
int CHeaderCtrl::GetHeight() const {
    auto* h = HeaderOf(this);
    return h ? h->sizeHint().height() : 0;
}
// Widths run in the order seen on screen, not by column index: with column 2 dragged to the front,
// its width comes first.
std::vector<int> CHeaderCtrl::GetItemWidths() const {
    std::vector<int> widths;
    auto* h = HeaderOf(this);
    if (!h) return widths;
    for (int v = 0; v < h->count(); ++v) widths.push_back(h->sectionSize(h->logicalIndex(v)));
    return widths;
}
// Expects the screen order GetItemWidths gives, so the columns must stand in the same order as
// when the widths were read. A list of another length is refused before any width changes;
// negative widths become 0.
BOOL CHeaderCtrl::SetItemWidths(const std::vector<int>& widths) {
    auto* h = HeaderOf(this);
    if (!h || static_cast<int>(widths.size()) != h->count()) return FALSE;
    for (int v = 0; v < h->count(); ++v) h->resizeSection(h->logicalIndex(v), std::max(widths[static_cast<size_t>(v)], 0));
    return TRUE;
}
CImageList* CHeaderCtrl::SetImageList(CImageList* list) {
    auto* h = HeaderOf(this);
    if (!h) return nullptr;
    // The list is not copied, so it must live as long as the header uses it; the former pointer
    // goes back to the caller.
    CImageList* old = std::exchange(h->images, list);
    h->viewport()->update();
    return old;
}
CImageList* CHeaderCtrl::GetImageList() const {
    auto* h = HeaderOf(this);
    return h ? h->images : nullptr;
}
void CHeaderCtrl::DrawItem(DRAWITEMSTRUCT* dis) {
    // Passes the drawing on to the parent as WM_DRAWITEM, sent rather than posted because `dis`
    // must still be valid while it is handled.
    if (CWnd* list = GetParent()) list->SendMessage(WM_DRAWITEM, dis->CtlID, reinterpret_cast<LPARAM>(dis));
}

}  // namespace portui
