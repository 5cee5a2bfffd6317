/*
 * Shows the platform's device fence bindings in a list and lets the user reload, add, edit or
 * delete them. A download delivers records through a callback into a vector guarded by a lock, and
 * its end is posted to the window as a message, which then fills the list from that vector. Rows
 * refer back to the vector by index, so edit and delete look the record up again under the lock.
 * Deletion is asynchronous too, and its reply releases the request and starts a fresh download on
 * success.
 */
#include "dlg_dev_fence.h"

#include <cstring>

#include "client/controls/msg_tip.h"
#include "fences_common.h"
#include "fleetbase/common_map.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "fleetbase/fleet/texts/common_texts.h"

using namespace portui;
using fenceui::Text;

namespace {

constexpr UINT kList = 1480, kStatus = 1252, kHeading = 1253;
constexpr UINT kCmdReload = 33015, kCmdAdd = 33021, kCmdEdit = 33020, kCmdDelete = 33019, kCmdReload2 = 1089;

// Runs inside the constructor's initializer, through a comma expression, so the template is
// registered before the base class is given its id.
bool RegisterTemplate() {
    RegisterDialogTemplate({IDD_DLG_DEV_FENCE, 520, 280, QString(), DS_POPUP_FRAMELESS, {
        {kHeading, CtlKind::Static, QString(), 8, 24, 300, 12},
        {kList, CtlKind::List, QString(), 8, 40, 504, 214, LVS_SHOWSELALWAYS},
        {kStatus, CtlKind::Static, QString(), 8, 262, 300, 12},
        {kCmdReload2, CtlKind::Button, QString(), 400, 260, 52, 14, 0, true}}});
    return true;
}

QString ModeText(int mode) {
    const int id = DevFenceModeTextId(mode);
    return id ? Text(id) : QString();
}

}  // namespace

// Types 2 and 3 are posted on, and other types are dropped. Because the user value is a window
// handle and not an object pointer, a late reply does not reach into a destroyed dialog.
void DevFenceMngCallback(int type, void*, void* user) {
    if (type == 2 || type == 3)
        port::PostMessage(port::HWND(reinterpret_cast<uintptr_t>(user)), WM_DEVFENCE_MNG_REPLY, port::WPARAM(type), 0);
}

CDlgDevFence::CDlgDevFence(CWnd* parent) : CDlgPopupBase((RegisterTemplate(), IDD_DLG_DEV_FENCE), parent) {
    // wParam: the download that ended (a reply of one replaced by a reload is dropped),
    // or 0 for a refill from the records kept
    MapMessage(WM_DEVFENCE_DOWN_FAILED, [this](WPARAM w, LPARAM) {
        // The records received before the failure stay in the vector, but the list is not filled
        // from them.
        if (w != download_) return LRESULT(0);
        SetDlgItemText(kStatus, Text(60002));
        StopDownload();
        return LRESULT(0);
    });
    MapMessage(WM_DEVFENCE_DOWN_DONE, [this](WPARAM w, LPARAM) {
        if (w != 0 && w != download_) return LRESULT(0);
        // A refill with wParam 0 leaves a running download alone; a finished one is closed before
        // its records are shown.
        if (w != 0) StopDownload();
        FillList();
        return LRESULT(0);
    });
    MapMessage(WM_DEVFENCE_MNG_REPLY, [this](WPARAM w, LPARAM) {
        // The request handle is released on failure as well as success, and zeroing it is what
        // lets DeleteBinding accept the next deletion.
        if (deleting_) PLATLINK_CMDReleaseHandle(deleting_);
        deleting_ = 0;
        list_.EnableWindow(TRUE);
        if (w == 2) {
            fdclient::ShowMsgTipById(69515);
        } else {
            fdclient::ShowMsgTipById(39012);
            // The deleted record is still in the local vector, so the list is downloaded again
            // instead of removing one row.
            Reload();
        }
        return LRESULT(0);
    });
    MapCommand(kCmdReload, [this] { Reload(); });
    MapCommand(kCmdReload2, [this] { Reload(); });
    MapCommand(kCmdAdd, [this] { AddBinding(); });
    MapCommand(kCmdEdit, [this] { EditBinding(list_.GetNextItem(-1, LVNI_SELECTED)); });
    MapCommand(kCmdDelete, [this] { DeleteBinding(list_.GetNextItem(-1, LVNI_SELECTED)); });
    MapNotify(kList, NM_RCLICK, [this](NMHDR*) { ShowListMenu(); return LRESULT(0); });
    MapNotify(kList, NM_DBLCLK, [this](NMHDR*) { EditBinding(list_.GetNextItem(-1, LVNI_SELECTED)); return LRESULT(0); });
}

CDlgDevFence::~CDlgDevFence() { StopDownload(); }

BOOL CDlgDevFence::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    list_.SubclassDlgItem(kList, this);
    list_.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    const struct { QString title; int width; } cols[] = {
        {Text(39649), 100}, {Text(20034), 130}, {Text(70200), 130}, {Text(70201), 110}, {Text(30035), 90},
        {Text(31112) + "(km/h)", 90}, {Text(31111) + "(km/h)", 90}, {Text(70210), 90}, {Text(70211) + "(s)", 90},
        {Text(70213), 130}, {QStringLiteral("Relation"), 0}, {QStringLiteral("Status"), 0}};
    int c = 0;
    for (const auto& col : cols) list_.InsertColumn(c++, col.title, LVCFMT_LEFT, col.width);
    // Column 9 takes the width the others leave, but at least 130. The others add up to 920, so a
    // client width of 1100 gives it 180, while 1000 would leave 80 and gives 130.
    int used = 0;
    for (int i = 0; i < list_.GetColumnCount(); ++i)
        if (i != 9) used += list_.GetColumnWidth(i);
    list_.SetColumnWidth(9, std::max(130, list_.GetClientRect().width() - used));
    SetDlgItemText(kHeading, Text(70216));
    SetWindowText(Text(70217));
    Reload();
    return TRUE;
}

// The exchange takes the handle and clears it in one step, so repeated calls from Reload,
// OnDestroy and the destructor close a download once.
void CDlgDevFence::StopDownload() {
    const PLATLINK_HANDLE h = download_.exchange(0);
    if (!h) return;
    PLATLINK_USRStopDevFence(h);
    PLATLINK_USRCloseDevFence(h);
}

// Type 1 carries one record, which is copied into the vector under the lock; type 2 reports
// failure and type 3 the end. The list is not touched here: the posted message carries the
// download handle so that the handler can tell an outdated reply.
void CDlgDevFence::OnRecord(int type, void* record, void* user) {
    auto* self = static_cast<CDlgDevFence*>(user);
    if (type == 1 && record) {
        _tagDevFence r;
        std::memcpy(static_cast<void*>(&r), record, sizeof r);
        std::lock_guard g(self->lock_);
        self->records_.push_back(r);
    } else if (type == 2 || type == 3) {
        port::PostMessage(self->GetSafeHwnd(), type == 2 ? WM_DEVFENCE_DOWN_FAILED : WM_DEVFENCE_DOWN_DONE,
                          self->download_.load(), 0);
    }
}

// The old download is stopped before the vector is cleared, as it could otherwise go on adding its
// records to the new set.
void CDlgDevFence::Reload() {
    list_.DeleteAllItems();
    StopDownload();
    {
        std::lock_guard g(lock_);
        records_.clear();
    }
    SetDlgItemText(kStatus, Text(39803));
    PLATLINK_HANDLE h = 0;
    if (PLATLINK_USROpenDevFence(&h) != 0 || !h) {
        SetDlgItemText(kStatus, Text(60002));
        return;
    }
    // The handle must be stored before the start, because OnRecord reads it to label its messages.
    download_ = h;
    PLATLINK_USRSetDevFence(download_, this, &CDlgDevFence::OnRecord);
    PLATLINK_USRStartDevFence(download_);
}

// Returns a copy, so callers can walk the records without holding the lock while the download
// appends.
std::vector<_tagDevFence> CDlgDevFence::Records() const {
    std::lock_guard g(lock_);
    return records_;
}

void CDlgDevFence::FillList() {
    SetDlgItemText(kStatus, Text(60003));
    list_.DeleteAllItems();
    const auto records = Records();
    for (size_t i = 0; i < records.size(); ++i) {
        const _tagDevFence& r = records[i];
        // a binding names its device (the save sends device identities)
        const fleetbase::DeviceIdno device(std::string_view(r.szDevIDNO, strnlen(r.szDevIDNO, sizeof r.szDevIDNO)));
        // Records whose device belongs to no known vehicle get no row, so row numbers and record
        // indexes can differ. If only index 4 is skipped, record 5 shows the number 6 but sits in
        // row 4.
        const FleetHandle v = fleetbase::VehicleOfDevice(device);
        if (!v) continue;
        const int row = list_.InsertItem(list_.GetItemCount(), QString::number(int(i) + 1));
        list_.SetItemText(row, 1, QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 1)));
        list_.SetItemText(row, 2, QString::fromStdWString(COMMONMYMAP_GetMarkerName(r.nFenceID)));
        list_.SetItemText(row, 3, ModeText(r.nAreaMode));
        list_.SetItemText(row, 4, ModeText(r.nSpeedMode));
        // Without a speed mode the limits have no effect to show, so both cells stay blank.
        if (r.nSpeedMode != 0) {
            list_.SetItemText(row, 5, QString::number(r.nMaxSpeed));
            list_.SetItemText(row, 6, QString::number(r.nMinSpeed));
        }
        list_.SetItemText(row, 7, ModeText(r.nParkMode));
        if (r.nAreaMode != 0) list_.SetItemText(row, 8, QString::number(r.nParkDelay));
        list_.SetItemText(row, 9, QString::fromStdString(DaySecondsText(r.nBeginSecond) + " - " +
                                                         DaySecondsText(r.nEndSecond)));
        // The record index is kept with the row, since the row position cannot be used to find the
        // record.
        list_.SetItemData(row, i);
    }
}

void CDlgDevFence::ShowListMenu() {
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, kCmdReload, Text(39818));
    menu.AppendMenu(MF_STRING, kCmdAdd, Text(10034));
    if (list_.GetNextItem(-1, LVNI_SELECTED) >= 0) {
        menu.AppendMenu(MF_STRING, kCmdEdit, Text(10035));
        menu.AppendMenu(MF_STRING, kCmdDelete, Text(10036));
    }
    const QPoint p = GetCursorPos();
    menu.TrackPopupMenu(TPM_LEFTALIGN, p.x(), p.y(), this);
}

void CDlgDevFence::AddBinding() {
    CDlgDevFenceInfo dlg(this);
    dlg.SetRecord(_tagDevFence{});
    // One save can create bindings for several devices, so the list is downloaded again rather
    // than extended by one record.
    if (dlg.DoModal() == IDOK) Reload();
}

// The dialog edits a copy, so the lock is not held while it is open. A row of -1, meaning no
// selection, is ignored.
void CDlgDevFence::EditBinding(int row) {
    if (row < 0 || row >= list_.GetItemCount()) return;
    const size_t index = list_.GetItemData(row);
    _tagDevFence copy;
    {
        std::lock_guard g(lock_);
        if (index >= records_.size()) return;
        copy = records_[index];
    }
    CDlgDevFenceInfo dlg(this);
    dlg.SetRecord(copy);
    if (dlg.DoModal() != IDOK) return;
    {
        std::lock_guard g(lock_);
        // The index is checked again because a reload may have shortened the vector while the
        // dialog was open.
        if (index < records_.size()) records_[index] = dlg.GetRecord();
    }
    list_.DeleteAllItems();
    // With wParam 0 this refills the list from the local records, without a new download.
    PostMessage(WM_DEVFENCE_DOWN_DONE);
}

void CDlgDevFence::DeleteBinding(int row) {
    // One deletion runs at a time: a nonzero handle means its reply is still awaited, and the list
    // stays disabled until then.
    if (row < 0 || row >= list_.GetItemCount() || deleting_) return;
    const size_t index = list_.GetItemData(row);
    unsigned int id;
    {
        std::lock_guard g(lock_);
        if (index >= records_.size()) return;
        id = unsigned(records_[index].nID);
    }
    list_.EnableWindow(FALSE);
    PLATLINK_MCDelDevFence(&id, 1, reinterpret_cast<void*>(uintptr_t(GetSafeHwnd())), &DevFenceMngCallback,
                           &deleting_);
}

// Closing just hides the window, so its records and any running download are kept.
void CDlgDevFence::OnCancel() { ShowWindow(SW_HIDE); }

// The download holds a pointer to this object, so it is stopped before the window goes away.
void CDlgDevFence::OnDestroy() {
    StopDownload();
    if (deleting_) PLATLINK_CMDReleaseHandle(deleting_);
    deleting_ = 0;
    CDlgPopupBase::OnDestroy();
}
