/*
 * Holds what the settings pages have in common: language texts with values filled in, white
 * painting, the save button's place, the range check before a save and the reaction after it.
 * PlaceSaveButton and NeededSize must get the same distances, because the second works out how
 * large a page has to be for its controls to clear a button placed by the first. The free
 * functions at the end choose combo box entries by their stored data, not by row, and build the
 * pages' control rows.
 */
#include "page_base.h"

#include <QtWidgets/QWidget>

#include <QtGui/QPainter>

#include <algorithm>

#include "client/controls/msg_tip.h"
#include "client/settings/lang_text.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/editions.h"

namespace fdsettings {

using namespace portui;

namespace {

// Replaces the "%d" / "%s" markers of `text` in order with `values`.
QString Fill(QString text, const std::vector<QString>& values) {
    // With "%d to %d" and the values 2 and 8, the first round gives "2 to %d" and continues at
    // position 1, and the second gives "2 to 8".
    size_t next = 0;
    int at = 0;
    while (next < values.size()) {
        const int d = text.indexOf(QLatin1String("%d"), at);
        const int s = text.indexOf(QLatin1String("%s"), at);
        // Takes the nearer of the two markers; -1 means that kind is absent and must not win the
        // minimum.
        int pos = d < 0 ? s : (s < 0 ? d : std::min(d, s));
        // Surplus values are dropped, and surplus markers stay in the text.
        if (pos < 0) break;
        text.replace(pos, 2, values[next]);
        // Continuing behind the inserted value keeps a "%d" or "%s" inside it from being taken for
        // a marker.
        at = pos + int(values[next].size());
        ++next;
    }
    return text;
}

}  // namespace

QString Text(int id) { return fdclient::LangText(id); }

QString TextInt(int id, int n) { return Fill(Text(id), {QString::number(n)}); }

QString TextInts(int id, std::initializer_list<int> values) {
    std::vector<QString> v;
    for (int n : values) v.push_back(QString::number(n));
    return Fill(Text(id), v);
}

QString TextStrs(int id, std::initializer_list<QString> values) { return Fill(Text(id), std::vector<QString>(values)); }

CSettingsPage::CSettingsPage(UINT templateId, ISettingsHost& host) : CDialog(templateId, nullptr), host_(host) {}


void CSettingsPage::PlaceSaveButton(int right, int bottom) {
    if (!save_.GetSafeHwnd()) return;
    const QRect page = GetClientRect();
    const QRect button = save_.GetClientRect();
    // QRect::right() is the last pixel inside, hence the + 1. On a page 500 wide, a button 80 wide
    // with a distance of 30 starts at 499 + 1 - 30 - 80 = 390.
    save_.MoveWindow(page.right() + 1 - right - button.width(), page.bottom() + 1 - bottom - button.height(),
                     button.width(), button.height());
}

// Measures the controls where they stand now, so they must be laid out first. Gives an empty size
// when the page has no widget.
QSize CSettingsPage::NeededSize(int right, int bottom) const {
    const QWidget* page = widget();
    if (!page) return {};
    const QWidget* save = save_.widget();
    const QSize button = save ? save->size() : QSize();
    const QRect client = GetClientRect();
    // the save button's rows: from its top to the page's bottom
    const int saveTop = client.height() - bottom - button.height();
    int width = 0, height = 0, besideSave = 0;
    for (const QObject* o : page->children()) {
        const auto* w = qobject_cast<const QWidget*>(o);
        // isHidden, not isVisible: the controls of a page on an unselected tab are not visible,
        // yet they still need their room. The save button is left out because its own space is
        // added below.
        if (!w || w->isWindow() || w->isHidden() || w == save) continue;
        const QRect r = w->geometry();
        width = std::max(width, r.right() + 1);
        height = std::max(height, r.bottom() + 1);
        // Only controls that reach down to the button's rows compete with it for width. With a
        // client height of 300, a distance of 50 and a button 30 high, those are the ones whose
        // bottom is at 220 or lower.
        if (r.bottom() >= saveTop) besideSave = std::max(besideSave, r.right() + 1);
    }
    constexpr int kMargin = 10;
    // A control beside the button that ends at 380 needs 380 + 10 + 80 + 30 = 500 pixels with a
    // button 80 wide and a distance of 30; higher up it needs only 390.
    width = std::max(width + kMargin, besideSave + kMargin + button.width() + right);
    return QSize(width, height + kMargin);
}

void CSettingsPage::OnPaint(QPainter& dc) { dc.fillRect(GetClientRect(), Qt::white); }

BOOL CSettingsPage::OnCtlColor(CTLCOLOR* cc, CWnd* control, UINT kind) {
    // Texts and buttons get the white that OnPaint fills the page with; other kinds keep the base
    // class's colours.
    if (cc && (kind == CTLCOLOR_STATIC || kind == CTLCOLOR_BTN)) {
        cc->transparent = true;
        cc->bkColor = QColor(Qt::white);
        return TRUE;
    }
    return CDialog::OnCtlColor(cc, control, kind);
}

void CSettingsPage::PrepareTextButton(fdui::CCxTextButton& button, UINT id, int caption) {
    // The control is attached only the first time, so a page can call this again to change the
    // look or the caption. A caption of 0 leaves the text alone.
    if (!button.GetSafeHwnd()) button.SubclassDlgItem(id, this);
    button.SetImages(nullptr, nullptr);
    if (COMMONVERSION_IsVersions(edition::kFixedTop) && !COMMONVERSION_IsSubVersions(edition::kSubDark)) {
        button.SetNormalTextColor(RGB(255, 255, 255));
        button.SetHoverTextColor(RGB(255, 255, 255));
    }
    if (caption) button.SetText(Text(caption));
}

// Stops at the first value out of range, so the user gets one tip at a time. Both limits are
// allowed: a range of 2 to 8 accepts 2 and 8. labels runs parallel to values; where it is shorter,
// the tip names the item number instead.
bool CSettingsPage::CheckRanges(const std::vector<PendingInt>& values, const std::vector<int>& labels) {
    for (size_t i = 0; i < values.size(); ++i) {
        int lo = 0, hi = 0;
        // An item without a known range is accepted with whatever value it has.
        if (!COMMONINI_GetIniRange(values[i].item, lo, hi)) continue;
        if (values[i].value >= lo && values[i].value <= hi) continue;
        if (i < labels.size()) RangeTip(labels[i], lo, hi);
        else Tip(Fill(Text(39950), {QString::number(values[i].item), QString::number(lo), QString::number(hi)}));
        return false;
    }
    return true;
}

void CSettingsPage::FinishSave(int answer) {
    if (answer == IDOK || answer == IDYES) {
        // Posted, so the page's own handler can return before the close is dealt with.
        if (CWnd* parent = GetParent()) parent->PostMessage(WM_CLOSE);
        return;
    }
    Tip(10010);
}

void CSettingsPage::RangeTip(int label, int lo, int hi) {
    Tip(Fill(Text(39950), {Text(label), QString::number(lo), QString::number(hi)}));
}

void CSettingsPage::Tip(int textId) { Tip(Text(textId)); }

void CSettingsPage::Tip(const QString& text) { fdclient::ShowMsgTip(text, QString(), 0); }

int SelectedData(CComboBox& combo, int fallback) {
    const int sel = combo.GetCurSel();
    // No selection gives the fallback, so a caller can pass the value it already holds.
    if (sel < 0) return fallback;
    return int(combo.GetItemData(sel));
}

// The first match wins. Without a match the selection stays as it was, and false lets the caller
// choose something else.
bool SelectByData(CComboBox& combo, int value) {
    for (int i = 0; i < combo.GetCount(); ++i)
        if (int(combo.GetItemData(i)) == value) {
            combo.SetCurSel(i);
            return true;
        }
    return false;
}

CComboBox* Combo(CWnd& page, UINT id) { return dynamic_cast<CComboBox*>(page.GetDlgItem(id)); }

void AddPageRows(CDlgRowLayout& rows, std::initializer_list<PageRow> defs) {
    for (const PageRow& def : defs) {
        // The first entry opens the row with the row's own gap, and its second value is not read.
        // Each definition therefore needs at least one entry.
        const int row = rows.AddRow({def.gap, def.entries[0].first});
        for (size_t i = 1; i < def.entries.size(); ++i) rows.AddToRow(row, {def.entries[i].second, def.entries[i].first});
    }
}

}  // namespace fdsettings
