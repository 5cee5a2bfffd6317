// The device pane's right-click menu and its commands, the drag data of its items,
// live video by double click, the hover tip over locally recorded channels and the
// messages other windows send it (clear alarm, inter-platform replies, renames).
#include <QtGui/QCursor>
#include <QtWidgets/QToolTip>

#include <memory>

#include "client/controls/msg_tip.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "dlg_pane_dev.h"
#include "client/devtree/pane_links.h"
#include "client/devtree/virtual_group_mgr.h"
#include "client/devtree/dialogs/dev_pane_launch.h"
#include "client/messages/jt809_business.h"
#include "client/shell/event_info.h"
#include "client/video/vehicle_ids.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/video_record.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "foundation/language.h"
#include "foundation/log_file.h"
#include "platlink/platlink.h"
#include "port/codepage.h"

namespace fddevtree {

using namespace portui;
using devtree_dialogs::DevPaneSel;
using devtree_dialogs::LaunchTarget;

namespace {

// 17 is 1 | 16: the bit for online vehicles and the one for offline vehicles, which SelectOnline
// and CancelOnline pass singly.
constexpr int kMonitorMask = 17;  // every online state
constexpr UINT kFirstMenuId = devtree_dialogs::CDevPaneCommands::kFirstMenuId;
constexpr UINT kLastMenuId = devtree_dialogs::CDevPaneCommands::kLastMenuId;

std::wstring Text(int id) { return CLanguage::GetInstance()->GetString(id); }

// Only the first "%d" is replaced, as plain text; a translation without it comes back unchanged.
// The text is never used as a printf format, so a stray percent sign in a translation does no
// harm.
QString FormatNumber(int textId, int n) {
    QString text = QString::fromStdWString(Text(textId));
    const qsizetype at = text.indexOf(QStringLiteral("%d"));
    if (at >= 0) text.replace(at, 2, QString::number(n));
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up: the messages of the menu, the commands and the other windows

void CDlgPaneDev::InitCommands() {
    // wParam is the tree item, lParam the request to fill in. Only a result of 0 repaints the
    // tree; any other result goes back to the sender with nothing redrawn.
    MapMessage(WM_DEV_DRAGDATA, [this](WPARAM w, LPARAM l) -> LRESULT {
        const DevPaneSel sel = SelOf(reinterpret_cast<HTREEITEM>(w));
        const LRESULT r = commands_.FillDragData(sel, reinterpret_cast<fdui::CDGTreeDragRequest*>(l));
        if (r == 0) tree_.Invalidate(FALSE);  // the dragged item draws as such
        return r;
    });
    MapMessage(WM_DEV_CONTEXTMENU, [this](WPARAM, LPARAM) -> LRESULT {
        ShowContextMenu(QCursor::pos());
        return 0;
    });
    MapCommandRange(kFirstMenuId, kLastMenuId, [this](UINT id) { OnMenuCommand(id); });
    // The second device's submenu uses the same ids shifted by a fixed offset. The id is passed on
    // unshifted, so the device is still told by the id when commands_ gets it.
    MapCommandRange(kFirstMenuId + devtree_dialogs::CDevPaneCommands::kSecondDeviceOffset,
                    kLastMenuId + devtree_dialogs::CDevPaneCommands::kSecondDeviceOffset,
                    [this](UINT id) { OnMenuCommand(id); });
    // The handler's result goes back to the tree as the notification's result, which decides
    // whether the tree expands the item by itself.
    MapNotify(IDC_DEV_TREE, NM_DBLCLK, [this](NMHDR*) -> LRESULT { return OnTreeDblClk(); });
    // Acts on the item selected now, through SendCtrl, and not on the item a menu was opened for.
    MapMessage(WM_DEV_CLEARALARM, [this](WPARAM, LPARAM) -> LRESULT {
        SendCtrl(18, 0);
        return 0;
    });
    MapMessage(WM_DEV_MNGREPLY, [this](WPARAM, LPARAM l) -> LRESULT {
        OnManagementReply(reinterpret_cast<PLATLINK_MngMsg*>(l));
        return 0;
    });
    MapMessage(WM_DEV_RENAMED, [this](WPARAM, LPARAM l) -> LRESULT {
        OnVehicleRenamed(static_cast<FleetHandle>(l));
        return 0;
    });
    commands_.SetPaneHandler(&paneLauncher_);
}

// ---------------------------------------------------------------------------
// Targets

DevPaneSel CDlgPaneDev::SelOf(HTREEITEM item) const {
    // An item that passes none of the tests below, or whose data no longer resolves, leaves this
    // default, whose kind callers compare with kNone.
    DevPaneSel sel;
    if (!item) return sel;
    if (CDevCtrlMgr::IsLastRootItem(&tree_, item)) {
        sel.kind = DevPaneSel::kFleet;
        return sel;
    }
    if (CDevCtrlMgr::IsDevItem(&tree_, item)) {
        sel.kind = DevPaneSel::kVehicle;
        // A vehicle item carries the fleet handle as its data. The id is kept beside it because a
        // handle lasts only as long as the loaded fleet, while the id finds the vehicle again
        // after a reload.
        sel.vehicle = static_cast<FleetHandle>(tree_.GetItemData(item));
        sel.id = fleetbase::VehicleIdOf(sel.vehicle);
        return sel;
    }
    if (CDevCtrlMgr::IsChnItem(&tree_, item)) {
        // A channel item holds just its zero-based index, so the vehicle comes from the parent:
        // the third channel of a vehicle gives the parent's vehicle and channel 2.
        const HTREEITEM parent = tree_.GetParentItem(item);
        if (!CDevCtrlMgr::IsDevItem(&tree_, parent)) return sel;
        sel.kind = DevPaneSel::kChannel;
        sel.vehicle = static_cast<FleetHandle>(tree_.GetItemData(parent));
        sel.id = fleetbase::VehicleIdOf(sel.vehicle);
        sel.channel = static_cast<int>(tree_.GetItemData(item));
        return sel;
    }
    if (CDevCtrlMgr::IsGroupItem(&tree_, item)) {
        // A group whose record is not found leaves the selection empty, so no group command can
        // run on it.
        if (const _tagGPSDEVGroup* g = COMMONGROUP_GetGroupInfo(static_cast<FleetHandle>(tree_.GetItemData(item)))) {
            sel.kind = DevPaneSel::kGroup;
            sel.id = devtree_dialogs::GroupId(g->nID);
        }
        return sel;
    }
    // Virtual groups are known by their tree item in the manager, not by the item's data; numbers
    // start at 0 and a negative one means no match.
    const int number = CVirtualGroupMgr::Instance().FindGroupOfItem(0, item);
    if (number >= 0) {
        sel.kind = DevPaneSel::kVirtualGroup;
        sel.id = devtree_dialogs::VirtualGroupNo(number);
    }
    return sel;
}

std::string CDlgPaneDev::LocalRecordFile(fleetbase::VehicleId vehicle, int channel) const {
    return commands_.Queries().LocalRecordFile(vehicle, channel);
}

// ---------------------------------------------------------------------------
// Menu and commands

int CDlgPaneDev::ShowContextMenu(QPoint screen) {
    CMenu menu;
    const int items = BuildContextMenu(menu);
    // The pane is the menu's owner, so the chosen id comes back through the command ranges mapped
    // in InitCommands. An empty menu is not shown.
    if (items > 0) menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x(), screen.y(), this);
    return items;
}

int CDlgPaneDev::BuildContextMenu(CMenu& menu) {
    // Cleared before the early return, so that a command arriving later finds no item instead of
    // the one an earlier menu was opened for.
    menuItem_ = DevPaneSel{};
    if (menuOff_ || !tree_.GetSelectedItem()) return 0;
    commands_.SetMenuOff(menuOff_);
    const DevPaneSel sel = SelOf(tree_.GetSelectedItem());
    const int items = commands_.BuildMenu(menu, sel);
    // Commands work on this copy, not on the selection, which may have moved on while the menu was
    // open.
    menuItem_ = sel;
    menuItem_.vehicle = 0;  // found again by its id when a command is chosen
    return items;
}

// Turns the remembered ids into a selection valid at this moment. The fleet may have been replaced
// since the menu was built, so each kind that can vanish is looked up again, and one that has gone
// gives an empty selection. Only the whole fleet needs no check.
DevPaneSel CDlgPaneDev::MenuItemNow() const {
    DevPaneSel sel = menuItem_;
    const devtree_dialogs::IDevPaneQueries& q = commands_.Queries();
    switch (sel.kind) {
    case DevPaneSel::kFleet: return sel;
    case DevPaneSel::kGroup: return q.GroupKnown(devtree_dialogs::IdAs<devtree_dialogs::GroupId>(sel.id)) ? sel : DevPaneSel{};
    case DevPaneSel::kVirtualGroup:
        return q.VirtualGroupExists(devtree_dialogs::IdAs<devtree_dialogs::VirtualGroupNo>(sel.id)) ? sel : DevPaneSel{};
    case DevPaneSel::kVehicle:
    case DevPaneSel::kChannel: {
        const FleetHandle vehicle = fleetbase::VehicleHandle(devtree_dialogs::IdAs<fleetbase::VehicleId>(sel.id));
        if (!vehicle) return DevPaneSel{};
        // The new fleet may give the vehicle fewer channels: a menu opened on channel 4 is void
        // once the vehicle has 4 channels, since the valid ones are then 0 to 3.
        if (sel.kind == DevPaneSel::kChannel &&
            (sel.channel < 0 || sel.channel >= COMMONVEHICLE_GetDevInt(vehicle, 2)))
            return DevPaneSel{};
        sel.vehicle = vehicle;
        return sel;
    }
    default: return DevPaneSel{};
    }
}

// Searches the tree breadth first for the item with the menu's kind and id; where several items
// match, the first one on the highest level is returned. Null when the item has gone or is not in
// the tree.
HTREEITEM CDlgPaneDev::ItemOfMenu() const {
    const DevPaneSel want = MenuItemNow();
    if (want.kind == DevPaneSel::kNone) return HTREEITEM{};
    std::vector<HTREEITEM> todo;
    for (HTREEITEM i = tree_.GetRootItem(); i; i = tree_.GetNextSiblingItem(i)) todo.push_back(i);
    // The list grows while it is walked, so it must be read by index: push_back may move the
    // elements and would invalidate iterators or references.
    for (size_t at = 0; at < todo.size(); ++at) {
        const DevPaneSel sel = SelOf(todo[at]);
        // All channels of a vehicle carry the vehicle's id, so the channel number decides between
        // them; for the other kinds it has no meaning and is not compared.
        if (sel.kind == want.kind && sel.id == want.id && (want.kind != DevPaneSel::kChannel || sel.channel == want.channel))
            return todo[at];
        for (HTREEITEM c = tree_.GetChildItem(todo[at]); c; c = tree_.GetNextSiblingItem(c)) todo.push_back(c);
    }
    return HTREEITEM{};
}

void CDlgPaneDev::OnMenuCommand(UINT id) {
    const DevPaneSel sel = MenuItemNow();
    // Said openly instead of falling back on the current selection, which could send the command
    // to a different vehicle.
    if (sel.kind == DevPaneSel::kNone) {
        CLogFileA::GetInstance()->WriteLog(2, "device pane: command %u has no item (its menu's item has gone)", id);
        fdclient::ShowMsgTipById(90041);
        return;
    }
    commands_.OnCommand(id, sel);
}

void CDlgPaneDev::SendCtrl(int code, int extra) {
    const DevPaneSel sel = SelOf(tree_.GetSelectedItem());
    // A selected channel passes too, since SelOf fills in its vehicle; groups and the fleet root
    // do not.
    if (!sel.vehicle) return;
    commands_.SendCtrl(code, extra, sel, 0);  // the main device, whichever submenu was used last
}

// Sends without touching the tree or its selection. False means the id is not in the fleet; true
// says only that the command was handed on, not that the device obeyed.
bool CDlgPaneDev::SendCtrlTo(fleetbase::VehicleId vehicle, int code, int extra) {
    const FleetHandle v = fleetbase::VehicleHandle(vehicle);
    if (!v) return false;
    DevPaneSel sel;
    sel.kind = DevPaneSel::kVehicle;
    sel.id = vehicle;
    sel.vehicle = v;
    commands_.SendCtrl(code, extra, sel, 0);
    return true;
}

// Runs the launches that concern this pane and its neighbours, chosen by name. True means the
// launch is dealt with here, even when there was nothing to do, for instance because the vehicle
// has gone; false leaves it to the caller. The target carries ids, so the handle is looked up
// afresh.
bool CDlgPaneDev::OnPaneLaunch(const std::string& name, const LaunchTarget& t) {
    const FleetHandle vehicle = fleetbase::VehicleHandle(t.vehicle);
    CVideoRecord& recorder = CVideoRecord::Instance();
    const int stream = COMMONINI_ReadIniInt(17);
    // Gives 0 for a vehicle that has gone, so the loops over its channels end at once without a
    // check of their own.
    auto channels = [&] { return vehicle ? COMMONVEHICLE_GetDevInt(vehicle, 2) : 0; };
    auto startRecord = [&](int channel) {
        // The limit is tested for each channel, since every recording started raises the count;
        // the tip names the limit.
        if (recorder.Count() >= CVideoRecord::kMaxRecords) {
            fdclient::ShowMsgTip(FormatNumber(39704, CVideoRecord::kMaxRecords));
            return false;
        }
        recorder.StartRecord(t.vehicle, channel, stream, 0);
        return true;
    };
    if (name == "PreviewSelected") {
        // the item the menu was opened for, wherever the selection is now
        if (t.channel >= 0) {
            PreviewChannel(t.vehicle, t.channel, t.value);
        } else if (vehicle) {
            DevPaneSel sel;
            sel.kind = DevPaneSel::kVehicle;
            sel.id = t.vehicle;
            sel.vehicle = vehicle;
            PreviewItem(sel, t.value);
        }
    } else if (name == "ClosePreviewAll") {
        CDlgPanePreview* preview = Preview();
        if (!preview || !vehicle) return true;
        // The value picks the stream to close: 0 closes only stream 0, 1 only stream 1, and
        // another value such as 2 passes both tests and closes both.
        if (t.value != 0) preview->ClosePreviewAll(t.vehicle, t.channel, 1, false);
        if (t.value != 1) preview->ClosePreviewAll(t.vehicle, t.channel, 0, false);
    } else if (name == "RecordStart") {
        if (vehicle) startRecord(t.channel);
    } else if (name == "RecordAll") {
        // Stops at the first refusal: the remaining channels would be refused as well, each with
        // its own tip.
        for (int c = 0; c < channels(); ++c)
            if (!startRecord(c)) break;
    } else if (name == "RecordStop") {
        if (!vehicle) return true;
        recorder.StopRecord(t.vehicle, t.channel);
        UpdateDeviceAll(vehicle, COMMONVEHICLE_GetDevInt(vehicle, 8), 0);
    } else if (name == "RecordStopAll") {
        for (int c = 0; c < channels(); ++c) recorder.StopRecord(t.vehicle, c);
    } else if (name == "CheckAll") {
        // the item the menu was opened for, wherever the selection is now
        if (const HTREEITEM item = ItemOfMenu()) tree_.SetItemCheck(item, UINT(t.value), 0xF000, true);
    } else if (name == "SelectOnline" || name == "CancelOnline") {
        const bool add = name == "SelectOnline";
        const bool online = t.value == 1;  // 1: the online vehicles, 16: the offline ones
        const DevPaneLinks* links = Links("the monitoring list");
        if (!links) return true;
        // Asked before the list is touched, with the same target and state, so the operator gets a
        // tip instead of a command without visible effect.
        if (!AnyVehicleInState(t, online)) {
            // nothing to add or take away: the operator is told, nothing changes
            fdclient::ShowMsgTipById(online ? 90047 : 90048);
            return true;
        }
        IMonitorList& monitor = links->monitor;
        // The target's id is read in both forms, but only the one that fits t.kind is used in the
        // switch.
        const int group = devtree_dialogs::IdAs<devtree_dialogs::GroupId>(t.id).value;
        const int number = devtree_dialogs::IdAs<devtree_dialogs::VirtualGroupNo>(t.id).value;
        switch (t.kind) {
            case kSelFleet:  // the whole fleet's list takes an online flag, not a mask
                // For offline vehicles the value 16 becomes the flag 0 here, whereas the group
                // calls below get 16 itself.
                add ? monitor.AddAllToMonitor(online ? 1 : 0) : monitor.RemoveAllFromMonitor(online ? 1 : 0);
                break;
            case kSelGroup:
                add ? monitor.AddGroupToMonitor(group, t.value) : monitor.RemoveGroupFromMonitor(group, t.value);
                break;
            case kSelVirtual:
                add ? monitor.AddVirtualGroupToMonitor(number, t.value)
                    : monitor.RemoveVirtualGroupFromMonitor(number, t.value);
                break;
            default: break;
        }
    } else if (name == "Attention") {
        if (!vehicle) return true;
        CVirtualGroupMgr& groups = CVirtualGroupMgr::Instance();
        // The command is a toggle: a member of group 1 is taken out and a vehicle not in it is put
        // in, so running it twice restores the membership.
        if (groups.FindMember(1, vehicle))
            groups.RemoveMember(&tree_, 1, vehicle);
        else
            groups.AddMember(&tree_, 1, vehicle);
    } else if (name == "MonitorAdd") {
        const DevPaneLinks* links = Links("the monitoring list");
        if (!links) return true;
        // The three kinds exclude each other; a channel or a virtual group adds nothing and still
        // counts as handled.
        if (t.kind == kSelVehicle) links->monitor.AddVehiRunning(t.vehicle);
        if (t.kind == kSelGroup)
            links->monitor.AddGroupToMonitor(devtree_dialogs::IdAs<devtree_dialogs::GroupId>(t.id).value, kMonitorMask);
        if (t.kind == kSelFleet) links->monitor.AddAllToMonitor(kMonitorMask);
    } else if (name == "MonitorRemove") {
        // Tests the id, not the handle, so a vehicle that has already left the fleet can still be
        // taken off the list.
        if (const DevPaneLinks* links = t.vehicle ? Links("the monitoring list") : nullptr)
            links->monitor.DelVehiRunning(t.vehicle);
    } else if (name == "ConfirmAlarm") {
        if (!vehicle) return true;
        UpdateDeviceAll(vehicle, 1, 0);
        if (const DevPaneLinks* links = Links("the confirmed alarm"))
            links->shell.AddVehicleEvent(t.vehicle, t.channel);
    } else if (name == "StartPicturePreview" || name == "StopPicturePreview") {
        CDlgPanePreview* preview = Preview();
        // Unlike the branches above, this one returns false without a preview pane, so the caller
        // may try elsewhere.
        if (!preview) return false;
        if (name == "StartPicturePreview")
            preview->StartPicturePreview(t.vehicle);
        else
            preview->StopPicturePreview(t.vehicle);
    } else if (name == "TalkbackStart" || name == "TalkbackStop" || name == "MonitorStart" || name == "MonitorStop") {
        // the tool pane's talk panel; a push-to-talk device has its own window
        const FleetHandle main = vehicle ? COMMONVEHICLE_GetDevInfo(vehicle, 9, 0) : 0;
        const bool pushToTalk = main && COMMONDEV_GetDevInt(main, 62) != 0;
        // calls go to a device: the vehicle's id is no device id
        const fleetbase::DeviceId callee = fdvideo::CallDeviceIdOf(t.vehicle);
        if (name == "TalkbackStart" && pushToTalk) return false;  // the main window's push-to-talk window
        const DevPaneLinks* links = Links("the device call");
        if (!links) return true;
        if (name == "TalkbackStart") {
            // No call is started when the vehicle yields no device id.
            if (callee) links->video.StartDeviceCall(callee, 2, 98);
        } else if (name == "TalkbackStop") {
            if (!pushToTalk) links->video.StopDeviceCall(callee);
        } else if (name == "MonitorStart") {
            // A negative channel means the vehicle as a whole and is sent as 98, the value the
            // talkback call uses too: channel 2 goes out as 2, channel -1 as 98.
            if (callee) links->video.StartDeviceCall(callee, 3, t.channel < 0 ? 98 : t.channel);
        } else {
            links->video.StopDeviceCall(callee);
        }
    } else {
        return false;  // a window of another area: the main window's launcher
    }
    return true;
}

// ---------------------------------------------------------------------------
// Live video

void CDlgPaneDev::PreviewSelected(int stream) { PreviewItem(SelOf(tree_.GetSelectedItem()), stream); }

// Plays a channel or all channels of a vehicle; other kinds do nothing. The selection lock is held
// throughout, and there is no early return, so it is released on every path. Keep it that way when
// adding a case.
void CDlgPaneDev::PreviewItem(const DevPaneSel& sel, int stream) {
    selectionLock_ = true;
    const fleetbase::VehicleId id = devtree_dialogs::IdAs<fleetbase::VehicleId>(sel.id);
    if (sel.kind == DevPaneSel::kChannel) {
        PreviewChannel(id, sel.channel, stream);
    } else if (sel.kind == DevPaneSel::kVehicle && sel.vehicle && fdclient::CheckPrivilegeTip(621)) {
        const FleetHandle v = sel.vehicle;
        // A vehicle with any one of these three values set is not played as a whole; all must be
        // 0. The number of channels is passed along with the request.
        if (!COMMONVEHICLE_GetDevInt(v, 38) && !COMMONVEHICLE_GetDevInt(v, 54) && !COMMONVEHICLE_GetDevInt(v, 56))
            if (CDlgPanePreview* preview = Preview()) preview->RequestVehicle(id, COMMONVEHICLE_GetDevInt(v, 2), stream);
    }
    selectionLock_ = false;
}

// Tells whether the target holds at least one vehicle in the wanted state, so SelectOnline and
// CancelOnline can warn beforehand. The masks 1 and 0x10 are the values 1 and 16 those commands
// carry.
bool CDlgPaneDev::AnyVehicleInState(const LaunchTarget& t, bool online) const {
    FleetHandle* list = nullptr;
    int count = 0;
    const int mask = online ? 1 : 0x10;
    switch (t.kind) {
    case kSelFleet: COMMONMGRVEHI_GetAllDevMap(&list, count, mask, 0x1111, 0x11); break;
    case kSelGroup: {
        const int group = devtree_dialogs::IdAs<devtree_dialogs::GroupId>(t.id).value;
        // An unknown group leaves the count at 0 and so ends as "no vehicle".
        if (group > 0 && COMMONMGRVEHI_CheckGroupID(group)) COMMONMGRVEHI_GetGroupAllDev(group, &list, count, mask, 0x1111, 0x11);
        break;
    }
    case kSelVirtual: {
        const VirtualGroup* g = CVirtualGroupMgr::Instance().FindGroup(
            devtree_dialogs::IdAs<devtree_dialogs::VirtualGroupNo>(t.id).value);
        if (!g) return false;
        // The members are kept as ids; one that is no longer in the fleet has no handle and is
        // skipped. These returns may leave early because no list was allocated on this path.
        for (const fleetbase::VehicleId member : g->order) {
            const FleetHandle v = fleetbase::VehicleHandle(member);
            // The value is reduced to a bool before the comparison, so any nonzero number counts
            // as online.
            if (v && (COMMONVEHICLE_GetDevInt(v, 17) != 0) == online) return true;
        }
        return false;
    }
    default: return false;
    }
    // The query hands over a list that belongs to the caller; it is given back here, and only when
    // there were entries.
    if (count > 0) LIBCOMMON_Release(list);
    return count > 0;
}

void CDlgPaneDev::PreviewChannel(fleetbase::VehicleId vehicle, int channel, int stream) {
    // PreviewItem calls this with the lock already set. Restoring the old value, rather than
    // clearing it, keeps the lock in place until PreviewItem is through.
    const bool before = selectionLock_;
    selectionLock_ = true;
    devtree_dialogs::PreviewChannel(Preview(), vehicle, channel, stream);
    selectionLock_ = before;
}

LRESULT CDlgPaneDev::OnTreeDblClk() {
    const DevPaneSel sel = SelOf(tree_.GetSelectedItem());
    // In this edition and layout a double click plays no video: it posts the vehicle's handle to
    // the settings window, if there is one, and ignores items that are not vehicles.
    if (COMMONVERSION_IsVersions(edition::kFixedTop) && COMMONLAYOUT_GetCurLayoutType() == 6) {
        if (const DevPaneLinks* links = sel.kind == DevPaneSel::kVehicle ? Links("the system settings") : nullptr)
            if (CWnd* setup = links->shell.SystemSetup()) setup->PostMessage(0x3401, 0, LPARAM(sel.vehicle));
        return 0;
    }
    PreviewSelected(COMMONINI_ReadIniInt(17));
    // the tree expands or collapses the item only when the operator asked for it
    return COMMONINI_ReadIniInt(94) ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Hover tip

BOOL CDlgPaneDev::PreTranslateMessage(MSG* msg) {
    // Returning before the base class keeps Escape and Enter from acting as the dialog's Cancel
    // and OK, which would close the pane.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) return FALSE;
    // Moves with a mouse button held belong to a drag and show no tip. lParam holds the position
    // within the tree, msg->pt the one on the screen; hit testing needs the first and the tip the
    // second. The message then goes on as usual.
    if (msg->message == WM_MOUSEMOVE && msg->hwnd == tree_.GetSafeHwnd() && !(msg->wParam & (MK_LBUTTON | MK_RBUTTON)))
        OnTreeHover(QPoint(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)), msg->pt);
    return CDialog::PreTranslateMessage(msg);
}

// Empty unless the point is on a channel's item and a local recording is found for that channel;
// OnTreeHover takes empty as "hide the tip".
QString CDlgPaneDev::HoverTipText(QPoint client) const {
    UINT flags = 0;
    const HTREEITEM item = tree_.HitTest(client, &flags);
    // A hit test can also name an item for the blank space beside it, so the flags must confirm
    // that the point is on the item itself.
    if (!item || !(flags & TVHT_ONITEM) || !CDevCtrlMgr::IsChnItem(&tree_, item)) return {};
    const DevPaneSel sel = SelOf(item);
    if (sel.kind != DevPaneSel::kChannel) return {};
    return QString::fromStdString(LocalRecordFile(devtree_dialogs::IdAs<fleetbase::VehicleId>(sel.id), sel.channel));
}

void CDlgPaneDev::OnTreeHover(QPoint client, QPoint screen) {
    const QString text = HoverTipText(client);
    // Mouse moves come in quick succession: comparing with the last text avoids showing the same
    // tip over and over, or hiding one that is already hidden.
    if (text == hoverTip_) return;
    hoverTip_ = text;
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // a 5 x 5 area at the cursor: the tip goes when the mouse leaves it
    QToolTip::showText(screen, text, tree_.widget(), QRect(client - QPoint(2, 2), QSize(5, 5)));
}

// ---------------------------------------------------------------------------
// Messages of other windows

void CDlgPaneDev::OnManagementReply(PLATLINK_MngMsg* msg) {
    // The message belongs to this method from here on and is released once, whether or not the
    // reply is wanted.
    if (!msg) return;
    // only the reply of the request still waited for (the platform gives a request up
    // after a few seconds and says so with a result); an earlier one's is dropped
    const std::shared_ptr<fdtopbar::CJT809Business> business = business_.lock();
    // The weak pointer gives null once the request's window has gone. The test for a nonzero
    // handle matters as well: without it, an empty handle in the message would match a window that
    // waits for nothing.
    const bool current = business && msg->hCmd && msg->hCmd == business->handle();
    // Copied out because the message is released before the result is shown.
    const int result = msg->nResult;
    PLATLINK_MCReleaseMsg(msg);
    if (!current) return;
    // The request is finished, so its handle is given up before the tip appears.
    business->ReleaseHandle();
    if (result != 0)
        fdclient::ShowMsgTip(QString::fromStdWString(IDIRErrorString(result)));
    else
        fdclient::ShowMsgTipById(82509);
}

void CDlgPaneDev::OnVehicleRenamed(FleetHandle vehicle) {
    if (!vehicle) return;
    // The new name is read from the fleet, which must hold it before the message is sent. A
    // vehicle without an item in the tree is passed over.
    if (const HTREEITEM item = CDevCtrlMgr::Instance().FindDevItem(&tree_, fleetbase::VehicleIdOf(vehicle)))
        tree_.SetItemText(item, QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 1)));
}

// Turns the device's answer to a call into an entry of the event list. The reply names a device,
// so the vehicle is looked up first; for an unknown device only its identity is shown as a tip.
void CDlgPaneDev::OnVehicleCallReply(const fleetbase::DeviceIdno& device, int result) {
    const FleetHandle vehicle = fleetbase::VehicleOfDevice(device);
    if (!vehicle) {
        fdclient::ShowMsgTip(QString::fromStdString(device.text));
        return;
    }
    _tagEventInfo* e = GetEventPool().Alloc();
    e->type = 104;
    e->flag = result != 0 ? 1 : 0;
    // For a vehicle named "Bus 12" with the identity "B012" and result 0 this gives "[", text
    // 83036, "]Bus 12(B012):" and text 69514; with another result the error's text stands at the
    // end. A missing identity leaves the parentheses empty.
    e->text = L"[" + Text(83036) + L"]" + COMMONVEHICLE_GetDevStr(vehicle, 1) + L"(" +
              port::AnsiToWide(COMMONVEHICLE_GetVehicleIDNOForChar(vehicle) ? COMMONVEHICLE_GetVehicleIDNOForChar(vehicle)
                                                                             : "") +
              L"):" + (result != 0 ? IDIRErrorString(result) : Text(69514));
    e->time = EventTimeNow();
    // The event comes from a pool: it goes to the monitoring list when there is one and must
    // otherwise go back to the pool, or it would be lost.
    if (const DevPaneLinks* links = Links("the vehicle call's reply"))
        links->monitor.AddEvent(e);
    else
        GetEventPool().Free(e);
}

}  // namespace fddevtree
