/*
 * Sorts a set of vehicles into nine categories, one per tab button, and shows them in three
 * owner-data lists that share one place. SelectTab sets current_ and has FillCurrentList rebuild
 * rows_ for it; the cell texts are made later, on first use, by RowTexts. Display, sorting and row
 * clicks go through that cache. current_ and rows_ must change together, because the texts of a
 * row are composed for the current category.
 */
#include "dlg_dev_costs_total.h"

#include <QtGui/QCursor>
#include <QtWidgets/QApplication>

#include <algorithm>

#include "client/controls/client_helpers.h"
#include "client/controls/fit_texts.h"
#include "client/controls/list_excel_export.h"
#include "costs_category.h"
#include "dialogs_util.h"
#include "dev_pane_commands.h"
#include "client/settings/skin_path.h"
#include "fleetbase/fleet/texts/common_texts.h"

using namespace portui;
using devtree_dialogs::Tx;

namespace {

// Indexed by category, in step with kButtons: entry i is the caption of the button that calls
// SelectTab(i).
constexpr int kCaptions[9] = {19993, 19994, 19992, 19985, 63008, 39068, 39814, 39067, 10084};

void RegisterTemplate() {
    static const bool done = [] {
        DlgTemplate t{CDlgDevCostsTotal::IDD, 640, 360, QString(), DS_POPUP_FRAMELESS, {}};
        for (int i = 0; i < 9; ++i)
            t.items.push_back({CDlgDevCostsTotal::kButtons[i], CtlKind::Button, QString(), 1, 20 + 18 * i, 70, 16});
        t.items.push_back({CDlgDevCostsTotal::IDC_EXPORT, CtlKind::Button, QString(), 1, 330, 70, 16});
        // The three lists get the same rectangle, as FillCurrentList shows one of them at a time.
        for (UINT id : CDlgDevCostsTotal::kLists)
            t.items.push_back({id, CtlKind::List, QString(), 74, 20, 560, 330,
                               LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA | LVS_SINGLESEL});
        RegisterDialogTemplate(std::move(t));
        return true;
    }();
    (void)done;
}

struct Column {
    QString title;
    int width;
    int format;
};

std::vector<Column> ColumnsOf(int list) {
    const int C = LVCFMT_CENTER, L = LVCFMT_LEFT;
    switch (list) {
    case 0:
        return {{Tx(39649), 50, C}, {Tx(20034), 100, C}, {Tx(10129), 150, C}, {Tx(20010), 130, C}, {Tx(27109), 300, C},
                {Tx(20007), 110, C}, {Tx(26018), 160, C}, {Tx(20013), 360, C}, {Tx(20000), 180, C}};
    case 1: return {{Tx(39649), 50, C}, {Tx(20034), 100, L}, {Tx(10129), 150, L}, {Tx(20013), 180, L}};
    // Serves list 2. SetupList appends two more columns after these, so their positions depend on
    // how many are returned here.
    default:
        return {{Tx(39649), 50, C}, {Tx(20034), 100, L}, {Tx(10129), 150, L}, {Tx(19994) + Tx(20001), 130, L},
                {Tx(20037), 130, L}, {Tx(20038), 120, L}};
    }
}

}  // namespace

CDlgDevCostsTotal::CDlgDevCostsTotal(CWnd* parent) : fdui::CDlgPopupBase((RegisterTemplate(), UINT(IDD)), parent) {
    for (int i = 0; i < 9; ++i) MapCommand(kButtons[i], [this, i] { SelectTab(i, false); });
    MapCommand(IDC_EXPORT, [this] { ExportList(); });
    for (int l = 0; l < 3; ++l) {
        MapNotify(kLists[l], LVN_GETDISPINFO, [this, l](NMHDR* hdr) { return OnGetDispInfo(l, hdr); });
        MapNotify(kLists[l], NM_CLICK, [this](NMHDR* hdr) -> LRESULT {
            ClickRow(reinterpret_cast<NMITEMACTIVATE*>(hdr)->iItem);
            return 0;
        });
        MapNotify(kLists[l], LVN_KEYDOWN, [this](NMHDR* hdr) -> LRESULT {
            const UINT vk = reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey;
            // Space and Enter put the window away, as OnOK does.
            if (vk == VK_SPACE || vk == VK_RETURN) ShowWindow(SW_HIDE);
            return 0;
        });
    }
    // One handler serves all three lists: SortRows applies the message to the list of the current
    // tab. The first parameter is the column, the second is non-zero for ascending.
    MapMessage(WM_SORT_ROWS, [this](WPARAM w, LPARAM l) {
        SortRows(int(w), l != 0);
        return LRESULT(0);
    });
}

CDlgDevCostsTotal::~CDlgDevCostsTotal() = default;

BOOL CDlgDevCostsTotal::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    // Counts the whole set of vehicles, not the rows of a tab, so the set has to be filled before
    // the window is created for this number to be right.
    SetWindowText(Tx(20013) + u' ' + Tx(10026) + QStringLiteral(" (%1)").arg(vehicles_.size()));
    const std::string skin = fdclient::GetSkinPath();
    const std::string normal = skin + "playback_tab.jpg", over = skin + "playback_tab_over.jpg";
    for (int i = 0; i < 9; ++i) {
        buttons_[i].SubclassDlgItem(kButtons[i], this);
        buttons_[i].SetImages(normal.c_str(), over.c_str());
        buttons_[i].SetText(Tx(kCaptions[i]));
        buttons_[i].SetNormalTextColor(0x808080);
        buttons_[i].SetHoverTextColor(0x050505);
    }
    export_.SubclassDlgItem(IDC_EXPORT, this);
    export_.SetImages(normal.c_str(), over.c_str());
    export_.SetText(Tx(35016));
    export_.SetNormalTextColor(0x050505);
    export_.SetHoverTextColor(0x808080);
    for (int l = 0; l < 3; ++l) SetupList(l);
    // Forced, because the category asked for is already the current one and SelectTab would
    // otherwise return with the lists still unfilled. It follows SetupList, since filling needs
    // the attached lists.
    SelectTab(current_, true);
    LayoutControls();
    return TRUE;
}

void CDlgDevCostsTotal::SetupList(int l) {
    fdui::CXListCtrl& list = lists_[l];
    list.SubclassDlgItem(kLists[l], this);
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
    const auto columns = ColumnsOf(l);
    int c = 0;
    for (const auto& col : columns) list.InsertColumnEx(c++, col.title, col.format, col.width);
    // Two columns of width 0 carry keys instead of visible texts. For list 0, with nine visible
    // columns, they are 9 and 10.
    list.InsertColumnEx(c, QStringLiteral("Relation"), LVCFMT_LEFT, 0);
    list.InsertColumnEx(c + 1, QStringLiteral("Status"), LVCFMT_LEFT, 0);
    list.SetKeyColumns(c + 1, c);  // the status word, then the row's id
    // A COLORREF keeps red in its low byte: 0x0000FF is red and 0x800000 a dark blue.
    const std::pair<const char*, COLORREF> colours[] = {
        {"ACC_Off", 0x10988D}, {"ACC_On", 0x800000},           {"HaveSpeed", 0x009900}, {"NoSpeed", 0x808080},
        {"Valid_Fail", 0xEB23ED}, {"Warn_Except_Gps", 0x0000FF}, {"IO_Name", 0xFFC91E}};
    for (const auto& [word, colour] : colours) list.SetStatusColor(QString::fromLatin1(word), colour);
    // Sort requests come to this dialog, because rows_ is kept here and not in the list.
    list.m_hOwnerDataWnd = GetSafeHwnd();
    list.m_uOwnerDataMsg = WM_SORT_ROWS;
    // Each list starts hidden; FillCurrentList shows the one the tab needs.
    list.ShowWindow(SW_HIDE);
}

void CDlgDevCostsTotal::UpdateTitle(const QString& name) {
    SetWindowText(Tx(20013) + u' ' + Tx(10026) + QStringLiteral(" - %1(%2)").arg(name).arg(vehicles_.size()));
}

int CDlgDevCostsTotal::CurrentList() const {
    // Several categories can share a list. A category outside 0 to 8 gives -1, which the callers
    // treat as no list to work on.
    return current_ >= 0 && current_ < 9 ? devtree_dialogs::CostListOf(current_) : -1;
}

void CDlgDevCostsTotal::SelectTab(int category, bool force) {
    if (category == current_ && !force) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (int i = 0; i < 9; ++i)
        if (buttons_[i].GetSafeHwnd()) buttons_[i].SetChecked(i == category);
    // Must be set before the fill, which takes both the list and the category test from current_.
    current_ = category;
    const int rows = FillCurrentList();
    if (export_.GetSafeHwnd()) {
        export_.SetText(QStringLiteral("%1(%2)").arg(Tx(35016)).arg(rows));
        LayoutControls();  // the count may need a wider column
    }
    QApplication::restoreOverrideCursor();
}

int CDlgDevCostsTotal::FillCurrentList() {
    // The old rows and the counts of all three lists are cleared first, so a list left behind by a
    // tab change does not go on asking for rows that are gone.
    rows_.clear();
    for (auto& list : lists_)
        if (list.GetSafeHwnd()) list.SetItemCountEx(0, 0);
    const int l = CurrentList();
    if (l < 0) {
        if (export_.GetSafeHwnd()) export_.EnableWindow(FALSE);
        return 0;
    }
    for (int i = 0; i < 3; ++i)
        if (lists_[i].GetSafeHwnd()) lists_[i].ShowWindow(i == l ? SW_SHOW : SW_HIDE);
    int number = 0;
    // Numbers run from 1 over the matching vehicles without gaps: if the second of three does not
    // match, the others get 1 and 2. The number is stored in the row and so moves with it when
    // sorted.
    for (const auto& [idno, vehicle] : vehicles_)
        if (devtree_dialogs::InCostCategory(current_, vehicle)) rows_.push_back(Row{vehicle, ++number, {}, false});
    if (lists_[l].GetSafeHwnd()) {
        lists_[l].SetItemCountEx(int(rows_.size()), 0);
        lists_[l].ReSort();
        lists_[l].Invalidate();
    }
    if (export_.GetSafeHwnd()) export_.EnableWindow(!rows_.empty());
    return int(rows_.size());
}

// Makes the texts of a row on first use and keeps them, so a long list costs only the rows that
// are drawn or sorted. Each text is cut to 255 characters. A row out of range gives a shared empty
// list, which ClickRow uses as its test. The reference holds until rows_ is changed.
const QStringList& CDlgDevCostsTotal::RowTexts(int row) const {
    static const QStringList none;
    if (row < 0 || size_t(row) >= rows_.size()) return none;
    const Row& r = rows_[size_t(row)];
    if (!r.made) {
        r.texts = devtree_dialogs::CostRowTexts(current_, r.vehicle, r.number);
        for (QString& t : r.texts) t.truncate(255);
        r.made = true;
    }
    return r.texts;
}

LRESULT CDlgDevCostsTotal::OnGetDispInfo(int list, NMHDR* hdr) {
    auto* info = reinterpret_cast<NMLVDISPINFO*>(hdr);
    // rows_ belongs to the current list, so a request from another one must not be answered from
    // it.
    if (list != CurrentList() || !(info->item.mask & LVIF_TEXT)) return 0;
    const QStringList& texts = RowTexts(info->item.iItem);
    info->item.pszText = info->item.iSubItem < texts.size() ? texts[info->item.iSubItem] : QString();
    return 0;
}

void CDlgDevCostsTotal::SortRows(int column, bool ascending) {
    const int l = CurrentList();
    if (l < 0) return;
    // The result lists old row indexes in their new order: 2, 0, 1 puts the third row first.
    // Comparing needs the column's text of the rows, so sorting a fresh tab makes the texts not
    // yet drawn.
    const std::vector<int> order = lists_[l].SortOwnerRows(column, ascending, int(rows_.size()), [this, column](int row) {
        const QStringList& t = RowTexts(row);
        return column < t.size() ? t[column] : QString();
    });
    // An order that does not cover every row would lose some in the move below, so the rows then
    // stay as they are.
    if (order.size() != rows_.size()) return;
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    // Rows are moved together with their finished texts, which are not made again after a sort.
    for (int i : order) sorted.push_back(std::move(rows_[size_t(i)]));
    rows_ = std::move(sorted);
    lists_[l].Invalidate();
}

void CDlgDevCostsTotal::ClickRow(int row) {
    const QStringList& t = RowTexts(row);
    // Also catches a click beside the rows. Past this point the row number is known to be in
    // range, which the direct access to rows_ below depends on.
    if (t.isEmpty()) return;
    const int id = t.last().toInt();
    // the lost-device list keys its rows by the main device; the tree wants the vehicle
    fleetbase::VehicleId vehicle(id);
    if (CurrentList() == 2) vehicle = fleetbase::VehicleIdOf(rows_[size_t(row)].vehicle);
    devtree_dialogs::SelectInDevicePane(vehicle);
}

void CDlgDevCostsTotal::ExportList() {
    const int l = CurrentList();
    if (l < 0) return;
    // The sheet is named after the tab's caption.
    const QString sheet = current_ >= 0 && current_ < 9 ? buttons_[current_].GetCaption() : Tx(35017);
    CListExcelExport exporter;
    exporter.ExportList(&lists_[l], sheet);
}

void CDlgDevCostsTotal::LayoutControls() {
    // A size event may come before OnInitDialog has attached the controls; the first button stands
    // for all of them.
    if (!buttons_[0].GetSafeHwnd()) return;
    const QRect c = GetClientRect();
    // the buttons' column is as wide as its widest caption (never narrower than it was)
    int bw = buttons_[0].GetWindowRect().width();
    // Starts from the present width and can only grow: at 70, with captions needing 64 and 92, the
    // column becomes 92, and the next call starts from there. SelectTab calls this again when the
    // row count in the export caption changes.
    for (auto& b : buttons_) bw = std::max(bw, fdclient::TextNeedWidth(b));
    if (export_.GetSafeHwnd()) bw = std::max(bw, fdclient::TextNeedWidth(export_));
    int y = c.top() + 28;
    for (auto& b : buttons_) {
        const QRect r = b.GetWindowRect();
        b.MoveWindow(c.left() + 1, y, bw, r.height());
        y += r.height();
    }
    const QRect er = export_.GetWindowRect();
    export_.MoveWindow(c.left() + 1, c.bottom() - 12 - er.height(), bw, er.height());
    // Both corners belong to a QRect: in a client area 640 wide with buttons of 70, the lists
    // reach from x 71 to 638, which is 568 wide.
    const QRect lr(QPoint(c.left() + bw + 1, c.top() + 28), QPoint(c.right() - 1, c.bottom() - 10));
    for (auto& list : lists_) list.MoveWindow(lr);
    // Done after the lists have their new size; the columns are the last visible ones of lists 1
    // and 2.
    fdclient::FitListColumnWidth(&lists_[1], 3);
    fdclient::FitListColumnWidth(&lists_[2], 5);
}

void CDlgDevCostsTotal::OnSizeEx(UINT, int, int) { LayoutControls(); }
// OK and Cancel hide the window instead of ending it, so the tab and its rows are still there when
// it is shown again.
void CDlgDevCostsTotal::OnOK() { ShowWindow(SW_HIDE); }
void CDlgDevCostsTotal::OnCancel() { ShowWindow(SW_HIDE); }
