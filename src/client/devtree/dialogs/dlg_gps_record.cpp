/*
 * Lists the cached track files and returns the name of one of them. FillFileList puts each name in
 * column 0, and that text is the key that both Choose and DeleteSelected read back, so it must
 * stay the exact file name. A double click and OK both go through Choose, while the button and the
 * Delete key share DeleteSelected.
 */
#include "dlg_gps_record.h"

#include "dialogs_util.h"
#include "client/map/track_cache.h"
#include "fleetbase/fleet/common_fleet.h"

using namespace portui;
using devtree_dialogs::Q;
using devtree_dialogs::Tx;

namespace {

void RegisterTemplate() {
    static const bool done = [] {
        RegisterDialogTemplate({CDlgGPSRecord::IDD, 380, 240, QString(), DS_POPUP_FRAMELESS, {
            {CDlgGPSRecord::IDC_LIST, CtlKind::List, QString(), 6, 24, 368, 190, LVS_REPORT | LVS_SHOWSELALWAYS},
            {CDlgGPSRecord::IDC_DELETE, CtlKind::Button, QString(), 6, 220, 56, 14},
            {IDOK, CtlKind::DefButton, QString(), 256, 220, 56, 14},
            {IDCANCEL, CtlKind::Button, QString(), 318, 220, 56, 14}}});
        return true;
    }();
    (void)done;
}

}  // namespace

CDlgGPSRecord::CDlgGPSRecord(CWnd* parent) : fdui::CDlgPopupBase((RegisterTemplate(), UINT(IDD)), parent) {
    MapCommand(IDC_DELETE, [this] { DeleteSelected(); });
    MapNotify(IDC_LIST, NM_DBLCLK, [this](NMHDR* hdr) -> LRESULT {
        const int row = reinterpret_cast<NMITEMACTIVATE*>(hdr)->iItem;
        // A double click on empty space reports row -1 and is ignored.
        if (row >= 0) Choose(row);
        return 0;
    });
    MapNotify(IDC_LIST, LVN_KEYDOWN, [this](NMHDR* hdr) -> LRESULT {
        if (reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey == VK_DELETE) DeleteSelected();
        return 0;
    });
}

CDlgGPSRecord::~CDlgGPSRecord() = default;

BOOL CDlgGPSRecord::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    SetWindowText(Tx(39550));
    ok_.SubclassDlgItem(IDOK, this);
    cancel_.SubclassDlgItem(IDCANCEL, this);
    delete_.SubclassDlgItem(IDC_DELETE, this);
    const std::pair<fdui::CCxTextButton*, int> buttons[] = {{&ok_, 10001}, {&cancel_, 10003}, {&delete_, 26007}};
    for (const auto& [button, text] : buttons) {
        button->SetImages(nullptr, nullptr);
        button->SetText(Tx(text));
    }
    list_.SubclassDlgItem(IDC_LIST, this);
    list_.SetExtendedStyle(list_.GetExtendedStyle() | LVS_EX_FULLROWSELECT |
                           LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
    list_.InsertColumn(0, Tx(39772), LVCFMT_LEFT, 350);
    list_.InsertColumn(1, Tx(39551), LVCFMT_LEFT, 200);
    // The columns must exist before the fill, which writes the time text into column 1.
    FillFileList();
    CenterWindow();
    return TRUE;
}

void CDlgGPSRecord::FillFileList() {
    const auto files =
        CFileGPS::Instance().ListFiles([](fleetbase::VehicleId vehicle) { return fleetbase::VehicleHandle(vehicle) != 0; });
    for (const auto& f : files) {
        const int row = list_.InsertItem(list_.GetItemCount(), QString::fromStdString(f.name));
        list_.SetItemText(row, 1, Q(f.written));
    }
}

int CDlgGPSRecord::FirstSelected() const { return list_.GetNextItem(-1, LVNI_SELECTED); }

void CDlgGPSRecord::Choose(int row) {
    // OK with nothing selected arrives here as row -1, so the dialog simply stays open.
    if (row < 0 || row >= list_.GetItemCount()) return;
    fileName_ = list_.GetItemText(row, 0).left(kMaxPath);
    EndDialog(IDOK);
}

void CDlgGPSRecord::OnOK() { Choose(FirstSelected()); }

// Deletes the first selected row only, at once and without asking, then selects a neighbour so
// that repeated presses of Delete walk through the list.
void CDlgGPSRecord::DeleteSelected() {
    const int row = FirstSelected();
    if (row < 0) return;
    CFileGPS::Instance().DeleteFile(list_.GetItemText(row, 0).toStdString());
    list_.DeleteItem(row);
    const int count = list_.GetItemCount();
    if (count == 0) return;
    // The row that moved up takes the selection, or the new last row if the end was deleted. Of
    // five rows, deleting row 1 selects row 1 again, and deleting row 4 leaves four rows and
    // selects row 3.
    const int next = row >= count - 1 ? count - 1 : row;
    list_.SetItemState(next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    list_.EnsureVisible(next);
}
