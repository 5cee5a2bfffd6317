/*
 * Finds vehicles by five texts and hands the chosen one to an owner. Search reads the edits,
 * queries the vehicle manager, drops repeated identities and puts the result into rows_, from
 * which the owner-data list draws its cells through CellText. A click goes through ChooseRow to
 * the owner's TakeSearchChoice. For a device search box, BoxSearchList holds the window and is its
 * owner at once, so the choice ends up in the box.
 */
#include "dlg_db_search.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstring>

#include "client/controls/dlg_dev_combobox.h"
#include "dialogs_util.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"

using namespace portui;
using devtree_dialogs::Q;
using devtree_dialogs::Tx;

namespace {

// edit, label, label text, most characters
struct Field {
    UINT edit, label;
    int text, chars;
};
// The order here is the order on screen: the first three pairs fill the upper row, the other two
// the lower. The edit ids must stay the same set as kEdits, which Reset and EnableInputs go
// through.
constexpr Field kFields[5] = {
    {1004, 1567, 84302, 32}, {1003, 1566, 84303, 32}, {1002, 1565, 84301, 32}, {1001, 1564, 84300, 32},
    {1000, 1563, 61018, 15}};

void RegisterTemplate() {
    static const bool done = [] {
        DlgTemplate t{IDD_DLG_DB_SEARCH, 400, 250, QString(), DS_POPUP_FRAMELESS, {}};
        for (int i = 0; i < 5; ++i) {
            // Three pairs to a row: index 4 lands at x 136, y 42. These places are provisional, as
            // LayOut moves the controls into a grid.
            const int x = 6 + (i % 3) * 130, y = 26 + (i / 3) * 16;
            t.items.push_back({kFields[i].label, CtlKind::Static, QString(), x, y + 2, 44, 10});
            t.items.push_back({kFields[i].edit, CtlKind::Edit, QString(), x + 46, y, 78, 12});
        }
        t.items.push_back({CDlgDBSearch::IDC_SEARCH, CtlKind::DefButton, QString(), 318, 42, 76, 14});
        t.items.push_back({CDlgDBSearch::IDC_RESULTS, CtlKind::List, QString(), 6, 62, 388, 182,
                           LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA | LVS_SINGLESEL});
        RegisterDialogTemplate(std::move(t));
        return true;
    }();
    (void)done;
}

}  // namespace

CDlgDBSearch::CDlgDBSearch(IDBSearchOwner& owner, CWnd* parent)
    : fdui::CDlgPopupBase((RegisterTemplate(), IDD_DLG_DB_SEARCH), parent), owner_(owner) {
    MapCommand(IDC_SEARCH, [this] { Search(); });
    MapNotify(IDC_RESULTS, LVN_GETDISPINFO, [this](NMHDR* hdr) { return rows_.OnGetDispInfo(hdr); });
    MapNotify(IDC_RESULTS, NM_CLICK, [this](NMHDR* hdr) -> LRESULT {
        ChooseRow(reinterpret_cast<NMITEMACTIVATE*>(hdr)->iItem);
        return 0;
    });
    // A double click only closes the window; it makes no choice itself and relies on the click
    // before it having done so through ChooseRow. A double click beside the rows is ignored.
    MapNotify(IDC_RESULTS, NM_DBLCLK, [this](NMHDR* hdr) -> LRESULT {
        if (reinterpret_cast<NMITEMACTIVATE*>(hdr)->iItem >= 0) OnOK();
        return 0;
    });
    MapMessage(devtree_dialogs::CVehicleRows::WM_SORT_ROWS, [this](WPARAM w, LPARAM l) {
        rows_.Sort(int(w), l != 0);
        return LRESULT(0);
    });
}

CDlgDBSearch::~CDlgDBSearch() = default;

BOOL CDlgDBSearch::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    SetWindowText(Tx(1000));
    for (const Field& f : kFields) {
        SetDlgItemText(f.label, Tx(f.text));
        if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(f.edit))) edit->SetLimitText(f.chars);
    }
    search_.SubclassDlgItem(IDC_SEARCH, this);
    search_.SetImages(nullptr, nullptr);
    search_.SetText(Tx(35007));
    if (COMMONVERSION_IsVersions(edition::kFixedTop) && COMMONVERSION_IsSubVersions(edition::kSubDark)) {
        search_.SetNormalTextColor(0xFFFFFF);
        search_.SetHoverTextColor(0xFFFFFF);
    }
    list_.SubclassDlgItem(IDC_RESULTS, this);
    list_.SetExtendedStyle(list_.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const std::pair<int, int> columns[kColumns] = {{1000, 70}, {39783, 80}, {21006, 90}, {39789, 100}, {39785, 110}, {84209, 80}};
    for (int c = 0; c < kColumns; ++c) {
        list_.InsertColumnEx(c, Tx(columns[c].first), LVCFMT_CENTER, columns[c].second);
        // a header is read whole
        const int given = list_.GetColumnWidth(c);
        list_.SetColumnWidth(c, LVSCW_AUTOSIZE_USEHEADER);
        // Fitting to the heading may also shrink a column, so the given width is put back when it
        // was larger: with 70 given, a heading needing 40 ends at 70 and one needing 95 stays at
        // 95.
        if (list_.GetColumnWidth(c) < given) list_.SetColumnWidth(c, given);
    }
    rows_.Attach(&list_, this, &CDlgDBSearch::CellText);
    // Comes last because it measures the label texts and takes the present sizes of the button and
    // the list as their minimum.
    LayOut();
    return TRUE;
}

void CDlgDBSearch::LayOut() {
    QWidget* w = widget();
    // The grid is built once; a further call finds the layout in place and returns.
    if (!w || w->layout()) return;
    // three label and edit pairs a row, the search button at the end of the last row,
    // the results below; every label as wide as its text
    auto* grid = new QGridLayout(w);
    grid->setContentsMargins(10, GetTitleHeight() + 8, 10, 10);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    for (int i = 0; i < 5; ++i) {
        CWnd* label = GetDlgItem(kFields[i].label);
        CWnd* edit = GetDlgItem(kFields[i].edit);
        if (!label || !label->widget() || !edit || !edit->widget()) continue;
        // Each pair takes two grid columns: field 4 gets row 1, its label in column 2 and its edit
        // in column 3. That leaves column 5 of row 1 free for the search button.
        const int row = i / 3, column = (i % 3) * 2;
        label->widget()->setMinimumWidth(label->widget()->fontMetrics().horizontalAdvance(label->GetWindowText()) + 4);
        edit->widget()->setMinimumWidth(edit->widget()->width());
        grid->addWidget(label->widget(), row, column, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(edit->widget(), row, column + 1);
    }
    if (QWidget* b = search_.widget()) {
        b->setFixedSize(b->size());
        grid->addWidget(b, 1, 5, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (QWidget* l = list_.widget()) {
        l->setMinimumSize(l->size());
        grid->addWidget(l, 2, 0, 1, 6);
    }
    // Extra height goes to the results and extra width to the edit columns, while the labels keep
    // the width of their texts.
    grid->setRowStretch(2, 1);
    for (int c : {1, 3, 5}) grid->setColumnStretch(c, 1);
    grid->activate();
    const QSize need = grid->sizeHint();
    w->setMinimumSize(need);
    // The window grows where it is too small but is not shrunk: at 400 by 300 with 460 by 280
    // needed, it becomes 460 by 300.
    if (w->width() < need.width() || w->height() < need.height())
        w->resize(std::max(w->width(), need.width()), std::max(w->height(), need.height()));
}

void CDlgDBSearch::OnSizeEx(UINT, int, int) {
    // Centred again after a size change only when it runs modeless with a parent, as it does over
    // a search box.
    if (GetParent() && GetSafeHwnd() && !IsRunningModal()) CenterWindow();
}

void CDlgDBSearch::Reset() {
    // Before the window is created there are no edits or rows to empty.
    if (!GetSafeHwnd()) return;
    for (UINT id : kEdits) SetDlgItemText(id, QString());
    rows_.SetRows({});
}

// Columns 2 and 3 look up the same group number in two ways. Without a match, column 2 shows text
// 11003 and column 3 stays empty.
QString CDlgDBSearch::CellText(FleetHandle v, int column) {
    switch (column) {
    case 0: return Q(COMMONVEHICLE_GetDevStr(v, 1));
    case 1: return Q(COMMONVEHICLE_GetDevStr(v, 2));
    case 2: {
        const FleetHandle g = COMMONMGRVEHI_FindDvsGroupByID(COMMONVEHICLE_GetDevInt(v, 6));
        return g ? Q(COMMONGROUP_GetGroupName(g)) : Tx(11003);
    }
    case 3: {
        const FleetHandle g = COMMONMGRVEHI_FindCompanyGroupByID(COMMONVEHICLE_GetDevInt(v, 6));
        return g ? Q(COMMONGROUP_GetGroupName(g)) : QString();
    }
    case 4: return Q(COMMONVEHICLE_GetDevStr(v, 4));
    case 5: return Q(COMMONVEHICLE_GetDevStr(v, 8));
    default: return {};
    }
}

void CDlgDBSearch::EnableInputs(bool enable) {
    for (UINT id : kEdits)
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable);
    search_.EnableWindow(enable);
}

// The inputs are locked for the length of the query, and no return lies between the two
// EnableInputs calls, so they come back even when nothing matches. The old rows go first, so the
// list does not show earlier matches meanwhile. The texts are passed in lower case.
void CDlgDBSearch::Search() {
    EnableInputs(false);
    auto text = [this](UINT id) { return GetDlgItemText(id).toLower().toStdWString(); };
    rows_.SetRows({});
    FleetHandle* found = nullptr;
    int count = 0;
    COMMONMGRVEHI_SearchDevice(text(1000), text(1001), text(1002), text(1004), text(1003), &found, count);
    std::vector<std::pair<std::string, FleetHandle>> keyed;
    keyed.reserve(size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
        if (!found[i]) continue;
        const char* idno = COMMONVEHICLE_GetVehicleIDNOForChar(found[i]);
        // The key is a copy of the identity; a null one counts as empty, so all vehicles without
        // an identity share one key and end up as a single row.
        keyed.emplace_back(idno ? idno : "", found[i]);
    }
    // Only the array is given back here; the handles copied from it live on in keyed and then in
    // rows_.
    if (count > 0) LIBCOMMON_Release(found);
    // byte-wise by identity; of vehicles with the same identity the first is kept
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // unique joins neighbours only, so it needs the sort above, and the stable sort keeps the
    // search order within a key. Matches B, A, B become A, B, B and then A with the first B. Byte
    // order puts "B10" before "B2".
    keyed.erase(std::unique(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                keyed.end());
    std::vector<FleetHandle> rows;
    rows.reserve(keyed.size());
    for (const auto& k : keyed) rows.push_back(k.second);
    rows_.SetRows(std::move(rows));
    EnableInputs(true);
}

void CDlgDBSearch::ChooseRow(int row) {
    const FleetHandle v = rows_.At(row);
    if (!v) return;
    const QString name = Q(COMMONVEHICLE_GetDevStr(v, 1)), idno = Q(COMMONVEHICLE_GetDevStr(v, 2));
    // For a V7 server the text is like "Truck(1234)", otherwise just "1234". Both parts are filled
    // in by one arg call, so a "%2" inside the name stays as it is. The id travels separately and
    // need not be read back from the text.
    const QString text = COMMONSVRVER_IsSvrVerV7() ? QStringLiteral("%1(%2)").arg(name, idno) : idno;
    owner_.TakeSearchChoice(text, fleetbase::VehicleIdOf(v));
}

namespace {

// The window as the box's search list, handing its choice to the box.
class BoxSearchList final : public IVehicleSearchList, public IDBSearchOwner {
public:
    // The window gets a reference to this object while it is still being constructed; that works
    // because the window's constructor merely stores it.
    explicit BoxSearchList(CDlgDevCombobox& box) : box_(box), window_(*this, &box) {}
    // Creation is kept out of the constructor so that a failure can be returned; MakeDevSearchList
    // then drops the object and gives null.
    bool Make() {
        if (!window_.Create(IDD_DLG_DB_SEARCH, &box_)) return false;
        window_.ShowWindow(portui::SW_HIDE);
        return true;
    }
    portui::CDialog& Window() override { return window_; }
    void Reset() override { window_.Reset(); }
    void TakeSearchChoice(const QString& text, fleetbase::VehicleId vehicle) override {
        // One click is enough here: the window hides at once and stays available for the next
        // search.
        window_.ShowWindow(portui::SW_HIDE);
        box_.SetText(text);
        box_.SetCurDevID(vehicle);
    }

private:
    CDlgDevCombobox& box_;
    CDlgDBSearch window_;
};

}  // namespace

// The caller owns the list. It keeps a reference to the box, so the box must outlive it.
std::unique_ptr<IVehicleSearchList> MakeDevSearchList(CDlgDevCombobox& box) {
    auto list = std::make_unique<BoxSearchList>(box);
    if (!list->Make()) return nullptr;
    return list;
}
