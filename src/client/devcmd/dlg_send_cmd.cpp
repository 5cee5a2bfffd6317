/*
 * Sends one text with a target point to the ticked vehicles and shows each one's outcome in its
 * row. SetVehicles, AddVehicle and AddTargets fill list_ and record the vehicles in listed_, so
 * the two have to change together. OnOK checks the input before Dispatch sends row by row and
 * keeps each command handle in pending_. Answers collect in inbox_, and WM_DISPATCH_REPLY brings
 * them to OnReply, which marks the row and gives the handle back. While pending_ holds anything,
 * busy_ blocks another send and closing by OnCancel. The list exists only after OnInitDialog, so
 * that has to run before the window is filled.
 */
#include "dlg_send_cmd.h"

#include <QtCore/QElapsedTimer>

#include <optional>

#include "client/controls/msg_tip.h"
#include "client/devtree/virtual_group_mgr.h"
#include "devcmd_templates.h"
#include "devcmd_text.h"
#include "devcmd_ui.h"
#include "foundation/log_file.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "port/ui/wrap_text.h"
#include "send_msg.h"

namespace fddevcmd {

using namespace portui;

CDlgSendCMD::CDlgSendCMD(CWnd* parent) : fdui::CDlgPopupBase((RegisterDevcmdTemplates(), UINT(IDD)), parent) {
    MapMessage(WM_DISPATCH_REPLY, [this](WPARAM, LPARAM) {
        // a slice at a time: many answers never hold the window's thread for long
        QElapsedTimer slice;
        slice.start();
        // The limit is 8 milliseconds for each handling of the message; an empty inbox ends it
        // sooner.
        while (slice.elapsed() < 8) {
            PLATLINK_MngMsg* msg = inbox_.Take();
            if (!msg) return LRESULT(0);
            OnReply(msg);
        }
        // Time ran out, so the window posts the message to itself and other messages get their
        // turn. If the inbox was just emptied, the next round finds nothing and stops.
        PostCoalesced(m_hWnd, WM_DISPATCH_REPLY, 0, 0);
        return LRESULT(0);
    });
    for (UINT m : {fdui::WM_DROPTARGET_DRAGENTER, fdui::WM_DROPTARGET_DRAGOVER})
        MapMessage(m, [](WPARAM w, LPARAM) {
            const auto* info = reinterpret_cast<const fdui::COleDropInfo*>(w);
            return LRESULT(info && info->m_pDataObject && info->m_pDataObject->IsDataAvailable(DevNodeDragFormat())
                               ? DROPEFFECT_COPY
                               : DROPEFFECT_NONE);
        });
    MapMessage(fdui::WM_DROPTARGET_DROP, [this](WPARAM w, LPARAM) {
        const auto* info = reinterpret_cast<const fdui::COleDropInfo*>(w);
        int32_t node[2] = {0, 0};
        // A drop without both 32-bit halves of the tree node is refused, and the list stays as it
        // was.
        if (!info || !info->GetFixedData(DevNodeDragFormat(), node, sizeof node)) return LRESULT(FALSE);
        AddTargets(CmdTarget::FromTreeNode(node[0], node[1]));
        return LRESULT(TRUE);
    });
    // By the MFC convention, -1 leaves the drop to the plain drop handler above.
    MapMessage(fdui::WM_DROPTARGET_DROPEX, [](WPARAM, LPARAM) { return LRESULT(DWORD(-1)); });
    MapCommand(kCmdRemoveSelected, [this] { DeleteListRows(list_, false, &listed_); });
    MapCommand(kCmdRemoveAll, [this] { DeleteListRows(list_, true, &listed_); });
    MapNotify(IDC_LIST, NM_RCLICK, [this](NMHDR*) {
        ShowRemoveMenu(list_, this);
        return LRESULT(0);
    });
    MapNotify(IDC_LIST, NM_CLICK, [this](NMHDR* h) {
        auto* a = reinterpret_cast<NMITEMACTIVATE*>(h);
        // The list toggles a click on the check box itself, so only clicks right of the first 16
        // pixels of column 0 toggle here; doing both would cancel out. A click below the last row
        // has item -1 and is ignored.
        if (a->iItem >= 0 && a->iSubItem == 0 && a->ptAction.x() > 16) list_.SetCheck(a->iItem, !list_.GetCheck(a->iItem));
        return LRESULT(0);
    });
}

CDlgSendCMD::~CDlgSendCMD() { ReleasePending(); }

BOOL CDlgSendCMD::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    // The notification needs the window handle, which does not exist yet in the constructor.
    inbox_.SetNotify(m_hWnd, WM_DISPATCH_REPLY);
    list_.SubclassDlgItem(IDC_LIST, this);
    list_.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    list_.InsertColumn(kVehicle, Tx(69101), LVCFMT_LEFT, 100);
    // The state column takes what the 100 pixel vehicle column leaves, but at least 100: a client
    // width of 320 gives 220, one of 150 gives 100.
    list_.InsertColumn(kState, Tx(69516), LVCFMT_LEFT, std::max(100, list_.GetClientRect().width() - 100));
    list_.InsertColumn(kKey, QStringLiteral("Relation"), LVCFMT_LEFT, 0);
    list_.InsertColumn(kStatus, QStringLiteral("Status"), LVCFMT_LEFT, 0);
    // The key and status columns have zero width: they hold row data and are not meant to be seen.
    list_.SetKeyColumns(kKey, kStatus);
    SetWindowText(Tx(69507));
    send_.SubclassDlgItem(IDOK, this);
    cancel_.SubclassDlgItem(IDCANCEL, this);
    send_.SetImages(nullptr, nullptr);
    cancel_.SetImages(nullptr, nullptr);
    send_.SetText(Tx(39712));
    cancel_.SetText(Tx(39713));
    SetDlgItemText(1106, Tx(39719));
    SetDlgItemText(1105, Tx(39720));
    drop_.Register(this);
    // This bounds typing only. Whether the text fits the record in bytes is decided in OnOK.
    if (auto* box = static_cast<CEdit*>(GetDlgItem(IDC_TEXT))) box->SetLimitText(255);
    // the note line takes the free room left of the buttons, under the send box
    noteLine_.Create(this, MapDialogRect(QRect(8, 195, 198, 18)), IDC_NOTE);
    return TRUE;
}

QString CDlgSendCMD::note() const { return noteLine_.GetSafeHwnd() ? noteLine_.GetWindowText() : QString(); }

void CDlgSendCMD::SetNote(const QString& text) {
    if (!noteLine_.GetSafeHwnd()) return;
    noteLine_.SetWindowText(text);
    // the whole note shows: it wraps, and the window grows when it needs more lines
    if (!text.isEmpty()) WrapTextAndGrow(*this, IDC_NOTE);
}

// Applies the same two tests as Dispatch, a tick and a known vehicle, so OnOK can refuse before
// anything is sent.
int CDlgSendCMD::SendableRows() const {
    int n = 0;
    for (int row = 0; row < list_.GetItemCount(); ++row)
        if (list_.GetCheck(row) && fleetbase::VehicleHandle(fleetbase::VehicleId(int32_t(list_.GetItemData(row))))) ++n;
    return n;
}

void CDlgSendCMD::SetVehicles(const std::vector<Entry>& entries) {
    list_.DeleteAllItems();
    listed_.clear();
    list_.SetRedraw(FALSE);
    for (const Entry& e : entries) {
        // Names are cut to 31 characters here; AddVehicle passes the name on uncut.
        const int row = list_.InsertItem(list_.GetItemCount(), QString::fromStdWString(e.name.substr(0, 31)));
        if (row < 0) continue;
        list_.SetItemData(row, UINT_PTR(e.vehicleId.value));
        // The id is stored twice: Dispatch and SendableRows read the item data, OnReply finds the
        // row by its key.
        list_.SetItemKey(row, uint32_t(e.vehicleId.value));
        list_.SetCheck(row, TRUE);
        listed_.insert(e.vehicleId);
    }
    list_.SetRedraw(TRUE);
    if (entries.empty()) {
        // the chosen vehicles were all left out: the window says why instead of opening empty
        CLogFileA::GetInstance()->WriteLog(2, "Dispatch window: none of the chosen vehicles has a dispatch terminal online");
        SetNote(Tx(90006));
    } else {
        SetNote(QString());
    }
}

bool CDlgSendCMD::AddVehicle(fleetbase::VehicleId vehicleId) {
    const FleetHandle v = fleetbase::VehicleHandle(vehicleId);
    // The listed_ test keeps a vehicle dropped twice, or reached through two groups, to a single
    // row.
    if (!v || listed_.count(vehicleId) || !COMMONVEHICLE_GetDevInt(v, 44)) return false;
    const int row = list_.InsertItem(list_.GetItemCount(), QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 1)));
    if (row < 0) return false;
    list_.SetItemData(row, UINT_PTR(vehicleId.value));
    list_.SetItemKey(row, uint32_t(vehicleId.value));
    listed_.insert(vehicleId);
    return true;
}

void CDlgSendCMD::AddTargets(const CmdTarget& target) {
    CWaitCursor wait;
    const std::vector<fleetbase::VehicleId> vehicles = TargetVehicles(target, 0x1111);
    list_.SetRedraw(FALSE);
    for (fleetbase::VehicleId v : vehicles) AddVehicle(v);
    list_.SetRedraw(TRUE);
    // The note explains an empty list, so it goes as soon as there are rows, even if this call
    // added none.
    if (list_.GetItemCount() > 0) SetNote(QString());
}

void CDlgSendCMD::SetBusy(bool on) {
    busy_ = on;
    for (CWnd* w : {static_cast<CWnd*>(&send_), static_cast<CWnd*>(&cancel_), static_cast<CWnd*>(&list_)})
        w->EnableWindow(on ? FALSE : TRUE);
}

// Works through the rows in order and returns how many sends were accepted: with three ticked rows
// and one refused at once, it returns 2. Handles from an earlier send are released first, so a
// late answer to one of them matches nothing in OnReply and changes no row.
int CDlgSendCMD::Dispatch(const QString& text) {
    ReleasePending();
    int sent = 0;
    for (int row = 0; row < list_.GetItemCount(); ++row) {
        // Old results are cleared on unticked rows too, so each state shown belongs to this send.
        list_.SetItemText(row, kState, QString());
        if (!list_.GetCheck(row)) continue;
        const fleetbase::VehicleId vehicleId(int32_t(list_.GetItemData(row)));
        const FleetHandle v = fleetbase::VehicleHandle(vehicleId);
        if (!v) continue;
        // With the shared id all vehicles get the same one; otherwise each row gets a new id.
        const std::string id = useDispatchId_ ? dispatchId_ : NewDispatchId();
        const std::optional<DispatchRecord> record = MakeDispatchRecord(id, lng_, lat_, text.toStdWString());
        if (!record) continue;  // the window refused the text before sending
        // each send keeps its own command handle: the reply names the send it answers,
        // so vehicles sent under one shared dispatch id each get their own outcome
        PLATLINK_HANDLE handle = 0;
        const int r = PLATLINK_MCSendDispatchCommand(COMMONVEHICLE_GetMainDevIDNO(v), record->data(), inbox_.Token(),
                                                     &CMngReplyInbox::OnReply, &handle);
        if (r != 0) {
            list_.SetItemText(row, kState, Tx(69515));
            continue;
        }
        list_.SetItemText(row, kState, Tx(69513));
        // An answer cannot overtake this entry: it waits in inbox_ until the window handles
        // WM_DISPATCH_REPLY, after this loop. A send without a handle is not waited for, and its
        // row keeps the sent state.
        if (handle) pending_.emplace(handle, vehicleId);
        ++sent;
    }
    // waits while a reply is due
    SetBusy(!pending_.empty());
    return sent;
}

// Clearing the map makes a second call harmless, which matters because both OnDestroy and the
// destructor call this.
void CDlgSendCMD::ReleasePending() {
    for (const auto& [handle, vehicle] : pending_) PLATLINK_MCReleaseHandle(handle);
    pending_.clear();
}

// Takes over the message and releases it whether or not it matches a pending send. If the row has
// been removed meanwhile, no text changes, but the handle is still released.
void CDlgSendCMD::OnReply(PLATLINK_MngMsg* msg) {
    if (!msg) return;
    if (const auto it = pending_.find(msg->hCmd); msg->hCmd && it != pending_.end()) {
        for (int row = 0; row < list_.GetItemCount(); ++row)
            if (int(list_.GetItemKey(row)) == it->second.value)
                list_.SetItemText(row, kState, Tx(msg->nResult == 0 ? 69514 : 69515));
        // The handle is read from the map entry, so it has to be released before the entry is
        // erased.
        PLATLINK_MCReleaseHandle(it->first);
        pending_.erase(it);
    }
    PLATLINK_MCReleaseMsg(msg);
    // The last outstanding answer unlocks the buttons and the list.
    SetBusy(!pending_.empty());
}

void CDlgSendCMD::OnOK() {
    // A second send now would make Dispatch release the handles still waiting, and their rows
    // would never get a result.
    if (busy_) return;
    const QString text = GetDlgItemText(IDC_TEXT);
    if (text.isEmpty()) return void(fdclient::ShowMsgTipById(39714));
    // An empty list is explained by the note line's reason when there is one, otherwise by the
    // general message.
    if (list_.GetItemCount() == 0) return void(fdclient::ShowMsgTip(note().isEmpty() ? Tx(39715) : note()));
    // nothing is sent, and nothing recorded as sent, while no listed vehicle is ticked
    if (SendableRows() == 0) return void(fdclient::ShowMsgTipById(90007));
    // the text goes whole and as typed, counted in the bytes the record carries, or not at all
    if (const FieldText t = DispatchText(text.toStdWString()); !t.fits())
        return void(fdclient::ShowMsgTip(FieldRefusal(kFieldDispatchText, t.exact, t.needed, t.limit)));
    Dispatch(text);
    SetDlgItemText(IDC_TEXT, QString());
    AppendRecordLog(GetDlgItem(IDC_LOG), text);
}

// Hides the window instead of destroying it, so text, rows and note are emptied for the next use.
// It does nothing while answers are due.
void CDlgSendCMD::OnCancel() {
    if (busy_) return;
    SetDlgItemText(IDC_TEXT, QString());
    list_.DeleteAllItems();
    listed_.clear();
    SetNote(QString());
    ShowWindow(SW_HIDE);
}

void CDlgSendCMD::OnDestroy() {
    ReleasePending();
    // The drop target is revoked before the base class handles the destruction.
    drop_.Revoke();
    fdui::CDlgPopupBase::OnDestroy();
}

}  // namespace fddevcmd
