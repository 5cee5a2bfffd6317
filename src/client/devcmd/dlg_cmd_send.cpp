/*
 * Sends a text to a list of devices and shows each device's answer in its row and in a log.
 * SetSendType creates the sender and needs the window to exist; AddDevices then fills the list
 * from a target, and Send checks the text and passes it on with the listed ids. Answers come back
 * as WM_SEND_REPLY, which DrainReplies takes from the sender and OnReply shows. The list, the set
 * `listed_` and the row index `rowOf_` describe the same rows and must change together. While
 * `pending_` is set, sending and closing are blocked.
 */
#include "dlg_cmd_send.h"

#include <QtCore/QElapsedTimer>

#include "client/controls/msg_tip.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/virtual_group_mgr.h"
#include "devcmd_templates.h"
#include "devcmd_ui.h"
#include "dlg_preset_text.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "foundation/controls/check_tree_ctrl.h"
#include "port/tick.h"

namespace fddevcmd {

using namespace portui;

namespace {

// A vehicle that is missing from the tree, or a pane without a tree, counts as not ticked.
bool VehicleTickedInTree(FleetHandle vehicle) {
    fddevtree::CDevCtrlMgr& mgr = fddevtree::CDevCtrlMgr::Instance();
    CTreeCtrl* tree = mgr.GetPaneTree();
    const HTREEITEM item = tree ? mgr.FindDevItem(tree, fleetbase::VehicleIdOf(vehicle)) : nullptr;
    return item && fdui::CCheckTreeOps::GetCheckIndex(*tree, item) == int(fdui::kTreeChecked);
}

}  // namespace

CDlgCmdSend::CDlgCmdSend(CWnd* parent) : fdui::CDlgPopupBase((RegisterDevcmdTemplates(), UINT(IDD)), parent) {
    MapMessage(WM_SEND_REPLY, [this](WPARAM, LPARAM) {
        DrainReplies();
        return LRESULT(0);
    });
    MapMessage(WM_ENTER_SEND, [this](WPARAM, LPARAM) {
        OnOK();
        return LRESULT(0);
    });
    for (UINT m : {fdui::WM_DROPTARGET_DRAGENTER, fdui::WM_DROPTARGET_DRAGOVER})
        MapMessage(m, [this](WPARAM w, LPARAM) { return OnDragOver(w); });
    MapMessage(fdui::WM_DROPTARGET_DROP, [this](WPARAM w, LPARAM) { return OnDrop(w); });
    // In MFC's drop protocol -1 from the extended drop means "not handled", which leaves the work
    // to the plain drop and thus to OnDrop.
    MapMessage(fdui::WM_DROPTARGET_DROPEX, [](WPARAM, LPARAM) { return LRESULT(DWORD(-1)); });
    MapCommand(IDC_PRESET, [this] { ShowPresetMenu(); });
    MapCommand(kCmdRemoveSelected, [this] {
        DeleteListRows(list_, false, &listed_);
        RowsChanged();
    });
    MapCommand(kCmdRemoveAll, [this] {
        DeleteListRows(list_, true, &listed_);
        RowsChanged();
    });
    // A preset's menu command is its slot number added to kFirstPreset, so the slot comes back by
    // subtraction: kFirstPreset + 3 sends slot 3. ShowPresetMenu must number its entries the same
    // way.
    MapCommandRange(kFirstPreset, kFirstPreset + kPresetSlots - 1, [this](UINT id) { SendPreset(int(id - kFirstPreset)); });
    MapCommand(kPresetEditor, [this] { RunPresetEditor(); });
    MapNotify(IDC_LIST, NM_RCLICK, [this](NMHDR*) {
        ShowRemoveMenu(list_, this);
        return LRESULT(0);
    });
    MapNotify(IDC_LIST, LVN_KEYDOWN, [this](NMHDR* h) {
        // The Delete key goes through the same command as the menu entry. It is posted, so the
        // rows vanish after the list has finished handling the key.
        if (reinterpret_cast<NMLVKEYDOWN*>(h)->wVKey == VK_DELETE) PostMessage(WM_COMMAND, kCmdRemoveSelected, 0);
        return LRESULT(0);
    });
}

CDlgCmdSend::~CDlgCmdSend() = default;

BOOL CDlgCmdSend::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    list_.SubclassDlgItem(IDC_LIST, this);
    images_.Create(18, 16);
    COMMONDEVIMG_InitDevStateImgList(images_);
    list_.SetImageList(&images_, LVSIL_SMALL);
    list_.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    // The device control manager holds a pointer to this list from here on; `listRegistered_`
    // makes OnDestroy take it back.
    fddevtree::CDevCtrlMgr::Instance().AddListCtrl(&list_, this);
    listRegistered_ = true;
    send_.SubclassDlgItem(IDOK, this);
    cancel_.SubclassDlgItem(IDCANCEL, this);
    preset_.SubclassDlgItem(IDC_PRESET, this);
    for (auto* b : {&send_, &cancel_}) b->SetImages(nullptr, nullptr);
    send_.SetText(Tx(39712));
    cancel_.SetText(Tx(39713));
    SetDlgItemText(1106, Tx(39719));
    SetDlgItemText(1105, Tx(39720));
    list_.InsertColumn(kDevice, Tx(39718), LVCFMT_LEFT, 150);
    list_.InsertColumn(kAnswer, Tx(69516), LVCFMT_LEFT, 90);
    if (auto* box = static_cast<CEdit*>(GetDlgItem(IDC_TEXT))) {
        box->SetLimitText(maxLength_);
        box->SetFocus();
    }
    // FALSE tells the dialog code that the focus is already set, here to the text box, and must
    // not move to the first control.
    return FALSE;
}

// Call this after the window exists, since it uses the window handle and the controls. When no
// sender can be made for `kind`, `kind_` keeps its value but the sender is gone, and Send then
// transmits nothing.
void CDlgCmdSend::SetSendType(int kind) {
    sender_ = CreateSendMsg(kind);
    if (!sender_) return;
    sender_->SetNotify(m_hWnd, WM_SEND_REPLY);
    kind_ = kind;
    if (kind == 1) {
        // A level above 0 raises the limit to 1024 characters, in the box and in `maxLength_`,
        // because Send also checks texts that never passed through the box.
        if (ServerTextOptions().level > 0) {
            maxLength_ = 1024;
            if (auto* box = static_cast<CEdit*>(GetDlgItem(IDC_TEXT))) box->SetLimitText(maxLength_);
        }
        preset_.SetImages(nullptr, nullptr);
        preset_.SetText(QStringLiteral("\u25BE"));
        const QRect s = send_.GetWindowRect();
        // QRect::right() is the last pixel inside the rectangle, so + 1 puts the preset button
        // directly against the send button.
        const QPoint at = ScreenToClient(QPoint(s.right() + 1, s.top()));
        preset_.MoveWindow(at.x(), at.y(), 16, s.height());
        preset_.ShowWindow(SW_SHOW);
        SetWindowText(Tx(16076));
        drop_.Register(this);
    } else {
        preset_.ShowWindow(SW_HIDE);
        SetWindowText(Tx(16124));
    }
}

// The ids come from the item data in row order, so they follow whatever the list shows at this
// moment.
std::vector<fleetbase::DeviceId> CDlgCmdSend::ListedDevices() const {
    std::vector<fleetbase::DeviceId> ids;
    const int n = list_.GetItemCount();
    ids.reserve(size_t(n));
    for (int i = 0; i < n; ++i) ids.emplace_back(int32_t(list_.GetItemData(i)));
    return ids;
}

// Returns true only when a row was added. A device is left out when it has no vehicle, is already
// listed, fails a property test or, with `checkTree`, belongs to a vehicle that is not ticked.
bool CDlgCmdSend::AddDevice(fleetbase::DeviceId deviceId, bool checkTree) {
    const FleetHandle vehicle = fleetbase::VehicleOfDevice(deviceId);
    if (!vehicle || !COMMONVEHICLE_GetDevInt(vehicle, 44) || listed_.count(deviceId)) return false;
    const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByID(deviceId.value);
    if (!device) return false;
    if (checkTree && !VehicleTickedInTree(vehicle)) return false;
    if (!COMMONDEV_GetDevInt(device, 15)) return false;
    QString text = QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 1));
    if (COMMONSVRVER_IsSvrVerV7()) text += QStringLiteral("(") + QString::fromStdWString(COMMONDEV_GetDevStr(device, 2)) + QStringLiteral(")");
    const int row = list_.InsertItem(list_.GetItemCount(), text, COMMONDEVIMG_GetDevIcon(vehicle));
    if (row < 0) return false;
    // The device id in the item data is what ListedDevices, RowOf and the deletion of rows go by;
    // the row's text is for display.
    list_.SetItemData(row, UINT_PTR(deviceId.value));
    listed_.insert(deviceId);
    // A new row goes to the end and shifts no other, so a valid index needs just this entry. A
    // dirty one is left alone, as RowOf rebuilds it completely.
    if (!rowIndexDirty_) rowOf_[deviceId] = row;
    return true;
}

void CDlgCmdSend::AddVehicles(const std::vector<FleetHandle>& vehicles) {
    // Only the vehicles ticked in the device tree are listed: the tick is looked up
    // first, once per vehicle, in the tree's own index (a fleet of online vehicles
    // holds few ticked ones, and the checks below cost more).
    fddevtree::CDevCtrlMgr& mgr = fddevtree::CDevCtrlMgr::Instance();
    CTreeCtrl* tree = mgr.GetPaneTree();
    const fddevtree::DevRootData* root = tree ? mgr.GetRootData(tree) : nullptr;
    // Without a tree or its data no tick can be read, so nothing is listed.
    if (!root) return;
    // Redrawing is off while rows are added, so a large fleet is not painted row by row. No return
    // may come between this and the switch back on.
    list_.SetRedraw(FALSE);
    for (FleetHandle v : vehicles) {
        if (!v) continue;
        const auto item = root->vehicles.find(COMMONVEHICLE_GetDevInt(v, 1));
        if (item == root->vehicles.end() ||
            fdui::CCheckTreeOps::GetCheckIndex(*tree, item->second) != int(fdui::kTreeChecked))
            continue;
        if (!COMMONVEHICLE_GetDevInt(v, 17)) continue;
        FleetHandle* devices = nullptr;
        int count = 0;
        COMMONVEHICLE_GetDevList(v, &devices, count);
        // The tick was tested above for the vehicle, so AddDevice is told not to look it up again
        // for each device.
        for (FleetHandle d : TakeArray(devices, count)) AddDevice(fleetbase::DeviceIdOf(d), false);
    }
    list_.SetRedraw(TRUE);
}

// Replaces the list rather than adding to it: rows, identity set and row index are emptied first,
// even when the target then yields no device.
void CDlgCmdSend::AddDevices(const CmdTarget& target) {
    CWaitCursor wait;
    if (sender_) sender_->ForgetSends();  // a late answer is not for the new rows
    list_.DeleteAllItems();
    listed_.clear();
    rowOf_.clear();
    rowIndexDirty_ = false;
    FleetHandle* list = nullptr;
    int count = 0;
    switch (target.kind()) {
    case CmdTarget::Kind::kFleet:
        COMMONMGRVEHI_GetAllDevMap(&list, count, 1, 0x1111, 17);
        AddVehicles(TakeArray(list, count));
        break;
    case CmdTarget::Kind::kGroup:
        if (!COMMONMGRVEHI_CheckGroupID(target.group())) break;
        COMMONMGRVEHI_GetGroupAllDev(target.group(), &list, count, 1, 0x1111, 17);
        AddVehicles(TakeArray(list, count));
        break;
    // A device named directly is listed without regard to its tick, whereas a single vehicle goes
    // through AddVehicles and is listed only when ticked.
    case CmdTarget::Kind::kDevice: AddDevice(target.device(), false); break;
    case CmdTarget::Kind::kVehicle:
        if (const FleetHandle v = fleetbase::VehicleHandle(target.vehicle())) AddVehicles({v});
        break;
    case CmdTarget::Kind::kVirtualGroup:
        if (fddevtree::VirtualGroup* g = fddevtree::CVirtualGroupMgr::Instance().FindGroup(target.group())) {
            std::vector<FleetHandle> vehicles;
            for (const auto& [vehicleId, item] : g->members)
                if (const FleetHandle v = fleetbase::VehicleHandle(vehicleId)) vehicles.push_back(v);
            AddVehicles(vehicles);
        }
        break;
    case CmdTarget::Kind::kNone: break;
    }
}

void CDlgCmdSend::AppendLog(const QString& text) { AppendRecordLog(GetDlgItem(IDC_LOG), text); }

// The tests run from cheap to costly and the first that fails gives the message: empty, too many
// characters, no device, then the size in bytes. `clearBox` is true for typed text and false for a
// preset, which leaves a draft in the box alone.
void CDlgCmdSend::Send(const QString& text, bool clearBox) {
    CWnd* box = GetDlgItem(IDC_TEXT);
    if (text.isEmpty()) {
        fdclient::ShowMsgTipById(39714);
    } else if (text.size() > maxLength_) {
        fdclient::ShowMsgTip(TxNumber(39716, maxLength_));
    } else if (list_.GetItemCount() == 0) {
        fdclient::ShowMsgTipById(39715);
    } else if (sender_) {
        // The sender must hold the text before its size is asked. Characters and bytes differ: 100
        // characters of three UTF-8 bytes each pass a limit of 255 characters but take 300 bytes,
        // too many for a call that carries 255.
        sender_->SetText(text.toStdWString());
        // the text goes whole and as typed or not at all: its size as the call carries it
        if (const CSendMsg::TextSize size = sender_->SizeOfText(); !size.fits()) {
            fdclient::ShowMsgTip(FieldRefusal(kFieldText, size.exact, size.needed, size.limit));
            if (box) box->SetFocus();
            return;
        }
        // Old answers are wiped before the send, so what a row shows afterwards belongs to this
        // text.
        for (int row = 0; row < list_.GetItemCount(); ++row) list_.SetItemText(row, kAnswer, QString());
        const int sent = sender_->Send(ListedDevices());
        // a command the platform client did not take gets no reply: its row says so now
        for (fleetbase::DeviceId id : sender_->refused())
            if (const int row = RowOf(id); row >= 0) list_.SetItemText(row, kAnswer, Tx(69515));
        if (clearBox && box) box->SetWindowText(QString());
        AppendLog(text);
        // a transparent send waits for its reply; a refused one has none to wait for
        if (kind_ == 4096 && sent > 0) SetPending(true);
    }
    if (box) box->SetFocus();
}

// Disabling the send button also stops the Enter key, which asks for the button's state in
// PreTranslateMessage.
void CDlgCmdSend::SetPending(bool on) {
    pending_ = on;
    send_.EnableWindow(on ? FALSE : TRUE);
    cancel_.EnableWindow(on ? FALSE : TRUE);
}

void CDlgCmdSend::DrainReplies() {
    // a slice at a time: many answers never hold the window's thread for long
    QElapsedTimer slice;
    slice.start();
    // Each round takes one reply for up to 8 milliseconds. An empty queue returns at once; running
    // out of time falls through to the post below, which continues after other messages had their
    // turn.
    while (sender_ && slice.elapsed() < 8) {
        uint32_t sendNo = 0;
        PLATLINK_MngMsg* msg = sender_->TakeReply(&sendNo);
        if (!msg) return;
        OnReply(msg, sendNo);
    }
    if (sender_) PostCoalesced(m_hWnd, WM_SEND_REPLY, 0, 0);
}

// The index is rebuilt in one pass at the first lookup after it became dirty, so removing many
// rows costs one rebuild. -1 means the device is not listed.
int CDlgCmdSend::RowOf(fleetbase::DeviceId deviceId) {
    if (rowIndexDirty_) {
        rowOf_.clear();
        for (int row = 0; row < list_.GetItemCount(); ++row) rowOf_[fleetbase::DeviceId(int32_t(list_.GetItemData(row)))] = row;
        rowIndexDirty_ = false;
    }
    const auto it = rowOf_.find(deviceId);
    return it == rowOf_.end() ? -1 : it->second;
}

void CDlgCmdSend::OnReply(PLATLINK_MngMsg* msg, uint32_t sendNo) {
    // the device's answer to the last send in its row (read before the sender releases
    // the reply); an answer to an earlier send only adds its own log line
    if (msg && kind_ == 1 && sender_ && sendNo == sender_->lastSend()) {
        // The reply carries a pointer to the device's number as text, not the number itself. It
        // may be null or empty, and then no row is touched.
        const char* idno = reinterpret_cast<const char*>(msg->nValue[0]);
        const FleetHandle device = idno && *idno ? COMMONMGRDEV_FindDvsDeviceByIDNO(idno) : 0;
        const int row = device ? RowOf(fleetbase::DeviceIdOf(device)) : -1;
        if (row >= 0) list_.SetItemText(row, kAnswer, Tx(msg->nResult == 0 ? 69514 : 69515));
    }
    // FormatReply takes over the release of the reply, so `msg` must not be used after this line.
    // Without a sender the reply is released here and the line stays empty, which adds nothing to
    // the log.
    const std::wstring line = sender_ ? sender_->FormatReply(msg) : (msg ? (PLATLINK_MCReleaseMsg(msg), L"") : L"");
    AppendLog(QString::fromStdWString(line));
    // a transparent send waits for its own reply only
    if (!sender_ || !sender_->handle()) SetPending(false);
}

void CDlgCmdSend::OnOK() {
    if (pending_) return;
    // The base handler is not called, so the window stays open for the next text.
    Send(GetDlgItemText(IDC_TEXT), true);
}

// Closing only hides the window. Texts, rows and indexes are emptied and open sends forgotten, so
// the next showing starts blank while the sender stays in place.
void CDlgCmdSend::OnCancel() {
    if (pending_) return;
    SetDlgItemText(IDC_LOG, QString());
    SetDlgItemText(IDC_TEXT, QString());
    if (sender_) sender_->ForgetSends();
    list_.DeleteAllItems();
    listed_.clear();
    rowOf_.clear();
    rowIndexDirty_ = false;
    ShowWindow(SW_HIDE);
}

BOOL CDlgCmdSend::PreTranslateMessage(MSG* msg) {
    // Both the key press and its character are swallowed, so Enter neither breaks the line in the
    // box nor reaches the default button.
    if ((msg->message == WM_KEYDOWN || msg->message == WM_CHAR) && msg->wParam == VK_RETURN) {
        if (msg->message == WM_KEYDOWN) {
            const uint32_t now = port::GetTickCount();
            // A held key repeats, so a send is accepted at most once every 500 milliseconds: after
            // one at tick 1000, repeats up to 1499 are dropped and 1500 goes through. 0 stands for
            // no Enter so far.
            if ((lastEnter_ == 0 || now - lastEnter_ >= 500) && send_.IsWindowEnabled()) {
                lastEnter_ = now;
                PostMessage(WM_ENTER_SEND, 0, 0);
            }
        }
        return TRUE;
    }
    return fdui::CDlgPopupBase::PreTranslateMessage(msg);
}

void CDlgCmdSend::ShowPresetMenu() {
    CMenu menu;
    menu.CreatePopupMenu();
    bool any = false;
    // The slots are read anew at each opening, so changes made in the preset editor appear without
    // any refresh.
    for (const PresetSlot& s : ReadPresetSlots()) {
        menu.AppendMenu(MF_STRING, kFirstPreset + UINT(s.slot), s.text);
        any = true;
    }
    if (any) menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, kPresetEditor, Tx(37023));
    const QRect r = preset_.GetWindowRect();
    menu.TrackPopupMenu(TPM_LEFTALIGN, r.left(), r.bottom() + 1, this);
}

void CDlgCmdSend::SendPreset(int slot) {
    if (pending_) return;
    // The text is read from the settings at the moment of sending and passes the same checks as
    // typed text.
    Send(QString::fromStdWString(COMMONINI_ReadIniStrEx(kPresetIni, slot)), false);
}

void CDlgCmdSend::RunPresetEditor() {
    CDlgSetQelText dlg(this);
    dlg.DoModal();
}

LRESULT CDlgCmdSend::OnDragOver(WPARAM w) {
    const auto* info = reinterpret_cast<const fdui::COleDropInfo*>(w);
    // Only the presence of the format is tested while dragging; the node itself is read at the
    // drop.
    return info && info->m_pDataObject && info->m_pDataObject->IsDataAvailable(DevNodeDragFormat()) ? DROPEFFECT_COPY
                                                                                                      : DROPEFFECT_NONE;
}

LRESULT CDlgCmdSend::OnDrop(WPARAM w) {
    const auto* info = reinterpret_cast<const fdui::COleDropInfo*>(w);
    int32_t node[2] = {0, 0};
    // The data must fill both integers, kind and id. A drop is refused unless the window sends
    // texts (kind 1), and an accepted one replaces the listed devices.
    if (!info || kind_ != 1 || !info->GetFixedData(DevNodeDragFormat(), node, sizeof node)) return FALSE;
    AddDevices(CmdTarget::FromTreeNode(node[0], node[1]));
    return TRUE;
}

// Everything outside that points at this window is undone before the base class finishes: the
// manager's list entry, the drop registration and the sender, which notifies this window's handle.
void CDlgCmdSend::OnDestroy() {
    if (listRegistered_) fddevtree::CDevCtrlMgr::Instance().DelCtrlView(&list_);
    listRegistered_ = false;
    // the list's view may be deleted after this object: it keeps no pointer to our images
    if (list_.GetSafeHwnd()) list_.SetImageList(nullptr, LVSIL_SMALL);
    drop_.Revoke();
    sender_.reset();
    fdui::CDlgPopupBase::OnDestroy();
}

}  // namespace fddevcmd
