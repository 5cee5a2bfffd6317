/*
 * Edits channel groups and keeps three places in step: the store, the group tree and, when one was
 * passed, the video area. Buttons, menu entries and the Insert and Delete keys end in AddGroup,
 * AddToGroup or RemoveFromGroup, which work on the current selections. A channel item in the group
 * tree carries its pair index in the store plus one, so adding sets this number and removing
 * renumbers the items behind. The device tree is filled by the shared tree manager, which must be
 * told to drop it in OnDestroy. After DoModal the caller learns from changed_ whether to refresh
 * its own view.
 */
#include "dlg_pane_channel_group_add.h"

#include "client/controls/msg_tip.h"
#include "dlg_pane_channel_add.h"
#include "dlg_pane_channel_group.h"
#include "dialogs_util.h"
#include "channel_groups.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/mgr_channel_group.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"

using namespace portui;
using devtree_dialogs::Q;
using devtree_dialogs::Tx;

namespace {

void RegisterTemplate() {
    static const bool done = [] {
        RegisterDialogTemplate({CDlgPaneChannelGroupAdd::IDD, 420, 300, QString(), DS_POPUP_FRAMELESS, {
            {1225, CtlKind::Static, QString(), 8, 24, 170, 10},
            {CDlgPaneChannelGroupAdd::IDC_DEVICES, CtlKind::Tree, QString(), 8, 36, 176, 230,
             TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS},
            {CDlgPaneChannelGroupAdd::IDC_ADD, CtlKind::Button, QString(), 190, 110, 40, 14},
            {CDlgPaneChannelGroupAdd::IDC_REMOVE, CtlKind::Button, QString(), 190, 130, 40, 14},
            {1267, CtlKind::Static, QString(), 236, 24, 170, 10},
            {CDlgPaneChannelGroupAdd::IDC_GROUPS, CtlKind::Tree, QString(), 236, 36, 176, 230,
             TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS},
            {CDlgPaneChannelGroupAdd::IDC_NEW_GROUP, CtlKind::Button, QString(), 356, 272, 56, 14},
            {1278, CtlKind::Static, QString(), 8, 274, 340, 10}}});
        return true;
    }();
    (void)done;
}

// Set by an add the groups' file could not take, during one press of the add button
// (the window thread's only).
bool addsNotSaved = false;

}  // namespace

CDlgPaneChannelGroupAdd::CDlgPaneChannelGroupAdd(CWnd* parent, CDlgPanePreview* area)
    : fdui::CDlgPopupBase((RegisterTemplate(), UINT(IDD)), parent), area_(area) {
    MapCommand(IDC_ADD, [this] { AddToGroup(); });
    MapCommand(IDC_REMOVE, [this] { RemoveFromGroup(); });
    MapCommand(IDC_NEW_GROUP, [this] { AddGroup(); });
    MapCommand(ID_ADD_GROUP, [this] { AddGroup(); });
    // Both delete commands run the same method, since RemoveFromGroup decides from the selected
    // item whether a channel or a group goes.
    MapCommand(ID_DEL_GROUP, [this] { RemoveFromGroup(); });
    MapCommand(ID_DEL_CHANNEL, [this] { RemoveFromGroup(); });
    MapNotify(IDC_GROUPS, NM_RCLICK, [this](NMHDR*) -> LRESULT {
        ShowMenu(GetCursorPos());
        return 1;
    });
    MapNotify(IDC_GROUPS, TVN_KEYDOWN, [this](NMHDR* hdr) -> LRESULT {
        const UINT vk = reinterpret_cast<NMTVKEYDOWN*>(hdr)->wVKey;
        const HTREEITEM sel = groups_.GetSelectedItem();
        // The command is posted, not called, so the item is deleted after the tree has finished
        // with its key notification. Delete needs a selected item, while Insert works without one.
        if (vk == VK_DELETE && sel) PostMessage(WM_COMMAND, groups_.GetParentItem(sel) ? ID_DEL_CHANNEL : ID_DEL_GROUP);
        else if (vk == VK_INSERT) PostMessage(WM_COMMAND, ID_ADD_GROUP);
        return 0;
    });
}

CDlgPaneChannelGroupAdd::~CDlgPaneChannelGroupAdd() = default;

BOOL CDlgPaneChannelGroupAdd::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    passKeys_ = std::make_unique<fdclient::CPassKeysHold>(true, true);
    SetWindowText(Tx(66005));
    SetDlgItemText(1225, Tx(66006));
    SetDlgItemText(1267, Tx(66007));
    SetDlgItemText(1278, Tx(66017));
    add_.SubclassDlgItem(IDC_ADD, this);
    remove_.SubclassDlgItem(IDC_REMOVE, this);
    newGroup_.SubclassDlgItem(IDC_NEW_GROUP, this);
    for (auto* b : {&add_, &remove_, &newGroup_}) b->SetImages(nullptr, nullptr);
    add_.SetText(QStringLiteral(">>"));
    remove_.SetText(QStringLiteral("<<"));
    newGroup_.SetText(Tx(66002));
    devices_.SubclassDlgItem(IDC_DEVICES, this);
    groups_.SubclassDlgItem(IDC_GROUPS, this);
    deviceImages_.Create(18, 16);
    groupImages_.Create(18, 16);
    COMMONDEVIMG_InitDevStateImgList(deviceImages_);
    COMMONDEVIMG_InitDevStateImgList(groupImages_);
    devices_.SetImageList(&deviceImages_, TVSIL_NORMAL);
    groups_.SetImageList(&groupImages_, TVSIL_NORMAL);
    fddevtree::CDevCtrlMgr& mgr = fddevtree::CDevCtrlMgr::Instance();
    // The manager receives the address of a member tree, so this call needs its counterpart
    // DelCtrl before the dialog object goes away.
    mgr.AddTreeCtrl(&devices_, Tx(11003), 1, 1, this, 0);
    mgr.FillDeviceInfoEx(&devices_, Tx(11003), 1, 1, 0, 1);
    devtree_dialogs::FillGroupTree(groups_);
    HTREEITEM last = nullptr;
    // The walk ends on the last root item, so the last group starts out selected and the add
    // button has a target at once. Without groups nothing is selected.
    for (HTREEITEM g = groups_.GetRootItem(); g; g = groups_.GetNextSiblingItem(g)) last = g;
    if (last) groups_.SelectItem(last);
    return TRUE;
}

void CDlgPaneChannelGroupAdd::OnDestroy() {
    passKeys_.reset();
    // Taken off the manager before the base class handles the destruction, so the manager no
    // longer refers to a tree whose window is going.
    fddevtree::CDevCtrlMgr::Instance().DelCtrl(&devices_);
    fdui::CDlgPopupBase::OnDestroy();
}

// A channel is mapped to its group and a group to itself, so adding works with either kind
// selected.
HTREEITEM CDlgPaneChannelGroupAdd::GroupItem(HTREEITEM item) const {
    if (!item) return nullptr;
    const HTREEITEM parent = groups_.GetParentItem(item);
    return parent ? parent : item;
}

std::wstring CDlgPaneChannelGroupAdd::GetSelectedGroupName() const {
    const HTREEITEM g = GroupItem(groups_.GetSelectedItem());
    return g ? groups_.GetItemText(g).toStdWString() : std::wstring();
}

void CDlgPaneChannelGroupAdd::AddGroup() {
    CDlgPaneChannelAdd dlg(this);
    if (dlg.DoModal() != IDOK) return;
    // The small dialog has stored the group by the time it returns IDOK, so just the tree item is
    // missing. Selecting it makes the next added channel go into the new group.
    const HTREEITEM item = groups_.InsertItem(dlg.GetName(), TVI_ROOT, TVI_LAST);
    groups_.SelectItem(item);
    changed_ = 1;
}

// The store decides first: kUnchanged leaves the tree and the video area alone and returns false,
// while kNotSaved goes on like a success. The vehicle argument is a fleet handle; the store and
// the video area take the id read from that vehicle instead.
bool CDlgPaneChannelGroupAdd::AddPair(HTREEITEM groupItem, uint32_t vehicle, int channel) {
    const std::wstring group = groups_.GetItemText(groupItem).toStdWString();
    const fleetbase::VehicleId id(COMMONVEHICLE_GetDevInt(vehicle, 1));
    const int added = CMgrChannelGroup::Instance().AddChannel(group, id, channel);
    if (added == CMgrChannelGroup::kUnchanged) return false;
    // kept in memory all the same (the next edit writes the file again); the press
    // that added it says so once
    if (added == CMgrChannelGroup::kNotSaved) addsNotSaved = true;
    const auto pairs = devtree_dialogs::GroupChannels(group);
    const HTREEITEM item = groups_.InsertItem(
        Q(COMMONVEHICLE_GetDevStr(vehicle, 1)) + QStringLiteral(" - ") + Q(COMMONVEHICLE_GetDevStr(vehicle, 3, channel)), 5, 5,
        groupItem, TVI_LAST);
    // The list was read after the add, so its size is the position of the new last pair plus one:
    // with three pairs the item gets 3, which stands for index 2.
    groups_.SetItemData(item, UINT_PTR(pairs.size()));  // the pair's index + 1
    if (area_) area_->AddGroupChannel(id, channel, group);
    return true;
}

void CDlgPaneChannelGroupAdd::AddToGroup() {
    if (!groups_.GetRootItem()) {
        fdclient::ShowMsgTipById(66008);
        return;
    }
    // The first condition that is not met shows its own message and ends the press: no group in
    // the tree, no group selected, then neither a vehicle nor a channel chosen on the left.
    const HTREEITEM groupItem = GroupItem(groups_.GetSelectedItem());
    if (!groupItem) {
        fdclient::ShowMsgTipById(66011);
        return;
    }
    const HTREEITEM sel = devices_.GetSelectedItem();
    const bool isVehicle = sel && fddevtree::CDevCtrlMgr::IsDevItem(&devices_, sel);
    const bool isChannel = sel && !isVehicle && fddevtree::CDevCtrlMgr::IsChnItem(&devices_, sel);
    if (!isVehicle && !isChannel) {
        fdclient::ShowMsgTipById(66009);
        return;
    }
    bool added = false;
    // Cleared for each press, so a vehicle whose channels could not be saved leads to one message
    // at the end, not one per channel.
    addsNotSaved = false;
    if (isVehicle) {
        const auto vehicle = uint32_t(devices_.GetItemData(sel));
        const int count = COMMONVEHICLE_GetDevInt(vehicle, 2);
        // AddPair must stay left of the ||, or the loop would stop adding after the first success.
        // With three channels of which channel 0 is unchanged, the calls return false, true, true
        // and added ends true.
        for (int c = 0; c < count; ++c) added = AddPair(groupItem, vehicle, c) || added;
    } else {
        // For a channel the vehicle handle is in the data of the parent item, and its own data is
        // the channel number.
        const auto vehicle = uint32_t(devices_.GetItemData(devices_.GetParentItem(sel)));
        added = AddPair(groupItem, vehicle, int(devices_.GetItemData(sel)));
        // repeated presses add the following channels one by one
        if (const HTREEITEM next = devices_.GetNextSiblingItem(sel)) devices_.SelectItem(next);
    }
    if (added) groups_.Expand(groupItem, TVE_EXPAND);
    changed_ = 1;
    if (addsNotSaved) fdclient::ShowMsgTipById(40064);
}

void CDlgPaneChannelGroupAdd::RemoveFromGroup() {
    if (!groups_.GetRootItem()) {
        fdclient::ShowMsgTipById(66010);
        return;
    }
    const HTREEITEM sel = groups_.GetSelectedItem();
    if (!sel) {
        fdclient::ShowMsgTipById(66011);
        return;
    }
    const HTREEITEM groupItem = groups_.GetParentItem(sel);
    if (groupItem) {
        const std::wstring group = groups_.GetItemText(groupItem).toStdWString();
        // Data 0 becomes -1 and means that the item has no stored index; its position among its
        // siblings is used then.
        int index = int(groups_.GetItemData(sel)) - 1;
        if (index < 0) {
            index = 0;
            for (HTREEITEM c = groups_.GetChildItem(groupItem); c && c != sel; c = groups_.GetNextSiblingItem(c)) ++index;
        }
        // The video area is told before the store drops the pair, while the index still refers to
        // the same channel on both sides.
        if (area_) area_->RemoveGroupChannel(index, group);
        if (CMgrChannelGroup::Instance().DelChannelAt(group, index) == CMgrChannelGroup::kNotSaved)
            fdclient::ShowMsgTipById(40064);
        // the items after it now stand for the pair before theirs
        for (HTREEITEM c = groups_.GetNextSiblingItem(sel); c; c = groups_.GetNextSiblingItem(c))
            if (groups_.GetItemData(c) > 1) groups_.SetItemData(c, groups_.GetItemData(c) - 1);
        // Deleted last, because the renumbering starts from its next sibling. If the items hold 1,
        // 2, 3, 4 and the second is removed, the two behind it now hold 2 and 3, matching indexes
        // 1 and 2 in the store.
        groups_.DeleteItem(sel);
    } else if (ConfirmAndDeleteGroup(area_, groups_.GetItemText(sel).toStdWString())) {
        // The store entry and the polling were already dealt with by ConfirmAndDeleteGroup, which
        // leaves the tree item to its caller.
        groups_.DeleteItem(sel);
    }
    changed_ = 1;
}

void CDlgPaneChannelGroupAdd::ShowMenu(QPoint screen) {
    CMenu menu;
    menu.CreatePopupMenu();
    if (groups_.GetRootItem()) {
        const HTREEITEM hit = groups_.HitTest(groups_.ScreenToClient(screen));
        // The menu commands act on the selection, so the item under the cursor is selected first.
        // A click beside the items clears the selection, and the delete entry then answers with
        // the message for no selection.
        groups_.SelectItem(hit);
        if (hit && groups_.GetParentItem(hit)) {
            menu.AppendMenu(MF_STRING, ID_DEL_CHANNEL, Tx(66013));
            menu.AppendMenu(MF_STRING, ID_ADD_GROUP, Tx(66002));
        } else {
            menu.AppendMenu(MF_STRING, ID_ADD_GROUP, Tx(66002));
            menu.AppendMenu(MF_STRING, ID_DEL_GROUP, Tx(66012));
        }
    } else {
        menu.AppendMenu(MF_STRING, ID_ADD_GROUP, Tx(66002));
    }
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x(), screen.y(), this);
}
