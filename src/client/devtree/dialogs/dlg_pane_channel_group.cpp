/*
 * Shows the groups of the channel group store as a tree and turns clicks, menu commands and drags
 * into calls on the store or the linked video area. The constructor routes messages and command
 * ids to members, which work on the tree selection, tell a group from a channel by whether the
 * item has a parent, and find the group in the store by its item text. The video area can be null,
 * so commands fetch it through VideoArea() when they run. OnInitDialog attaches the tree control;
 * sizing and refilling test its window handle because they may be called earlier.
 */
#include "dlg_pane_channel_group.h"

#include <QtGui/QPainter>

#include <cstdlib>
#include <cstring>

#include "client/controls/msg_tip.h"
#include "dlg_pane_channel_group_add.h"
#include "channel_groups.h"
#include "dialogs_util.h"
#include "dev_pane_commands.h"
#include "client/menus/menu_manager.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/mgr_channel_group.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/editions.h"

using namespace portui;
using devtree_dialogs::Tx;

namespace {

void RegisterTemplate() {
    // The initialiser of a local static runs once, so later panes reuse the template registered by
    // the first.
    static const bool done = [] {
        RegisterDialogTemplate({CDlgPaneChannelGroup::IDD, 150, 300, QString(), WS_CHILD, {
            {1252, CtlKind::Static, QString(), 4, 4, 142, 10},
            {1253, CtlKind::Static, QString(), 4, 15, 142, 10},
            {CDlgPaneChannelGroup::IDC_TREE, CtlKind::Tree, QString(), 0, 28, 150, 272,
             TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS}}});
        return true;
    }();
    (void)done;
}

}  // namespace

bool IsChannelGroupPolled(CDlgPanePreview* area, const std::wstring& name) {
    return area && area->IsGroupPolling(name);
}

// The polled state is read once, before the question is shown, and decides both the question's
// text and whether polling is stopped. When it is true area is not null, because
// IsChannelGroupPolled returns false for a null area.
bool ConfirmAndDeleteGroup(CDlgPanePreview* area, const std::wstring& name) {
    const bool polled = IsChannelGroupPolled(area, name);
    const QString text = devtree_dialogs::FormatText(polled ? 66014 : 66015, {QString::fromStdWString(name)});
    if (fdclient::ShowMsgTip(text, QString(), 1) != IDOK) return false;
    if (polled) area->StopGroupPolling(name);
    // A failed save is reported, yet the result is still true, so callers remove the tree item in
    // that case too.
    if (CMgrChannelGroup::Instance().DelGroup(name) == CMgrChannelGroup::kNotSaved) fdclient::ShowMsgTipById(40064);
    return true;
}

// The comma expression registers the template before the base class constructor receives its id.
CDlgPaneChannelGroup::CDlgPaneChannelGroup(CWnd* parent) : CDialog((RegisterTemplate(), UINT(IDD)), parent) {
    MapMessage(WM_TREE_BEGINDRAG, [this](WPARAM w, LPARAM l) {
        return OnBeginDrag(reinterpret_cast<HTREEITEM>(w), reinterpret_cast<fdui::CDGTreeDragRequest*>(l));
    });
    MapMessage(WM_TREE_RCLICK, [this](WPARAM, LPARAM) {
        ShowMenu(GetCursorPos());
        return LRESULT(0);
    });
    MapCommand(ID_GROUP_CONFIG, [this] { OpenEditor(); });
    MapCommand(ID_GROUP_DELETE, [this] { DeleteSelectedGroup(); });
    MapCommand(ID_GROUP_POLLING, [this] { TogglePolling(); });
    MapNotify(IDC_TREE, NM_DBLCLK, [this](NMHDR*) -> LRESULT {
        OpenSelected();
        return 1;
    });
}

CDlgPaneChannelGroup::~CDlgPaneChannelGroup() = default;

BOOL CDlgPaneChannelGroup::CreatePane(CWnd* parent, UINT id, bool visible) {
    if (!Create(parent)) return FALSE;
    SetDlgCtrlID(id);
    ShowWindow(visible ? SW_SHOW : SW_HIDE);
    return TRUE;
}

BOOL CDlgPaneChannelGroup::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(1252, Tx(66004));
    SetDlgItemText(1253, Tx(66019));
    tree_.SubclassDlgItem(IDC_TREE, this);
    tree_.SetBkColor(COMMONUI_GetUIColor(1));
    images_.Create(18, 16);
    COMMONDEVIMG_InitDevStateImgList(images_);
    tree_.SetImageList(&images_, TVSIL_NORMAL);
    // These two numbers must match the messages mapped in the constructor, or drags and right
    // clicks of the tree reach no handler.
    tree_.m_uBeginDragMsg = WM_TREE_BEGINDRAG;
    tree_.m_uRClickMsg = WM_TREE_RCLICK;
    return TRUE;
}

void CDlgPaneChannelGroup::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (COMMONVERSION_IsVersions(edition::kFramed)) SetWindowRoundRgn(this, 6, 6);
    // Leaves 41 pixels for the captions above the tree: a page of 200 x 300 gives a tree of 199 x
    // 258 at (1, 41), ending one pixel above the bottom edge. The lower bound of 0 keeps a very
    // small page from asking for a negative size.
    if (tree_.GetSafeHwnd()) tree_.MoveWindow(1, 41, std::max(0, cx - 1), std::max(0, cy - 42));
}

void CDlgPaneChannelGroup::OnPaint(QPainter& dc) { COMMONUI_DrawPaneChannelGroup(dc, this); }

BOOL CDlgPaneChannelGroup::OnCtlColor(CTLCOLOR* cc, CWnd* control, UINT kind) {
    // The captions get a transparent background so that what OnPaint drew stays visible behind
    // their text.
    if (kind == CTLCOLOR_STATIC && cc) {
        cc->transparent = true;
        if (COMMONVERSION_IsVersions(edition::kFixedTop)) cc->textColor = QColor(255, 255, 255);
        return TRUE;
    }
    return CDialog::OnCtlColor(cc, control, kind);
}

void CDlgPaneChannelGroup::ReloadGroups() {
    CMgrChannelGroup& store = CMgrChannelGroup::Instance();
    store.Clear();  // loading appends
    store.Load();
    RefillTree();
}

void CDlgPaneChannelGroup::RefillTree() {
    if (tree_.GetSafeHwnd()) devtree_dialogs::FillGroupTree(tree_);
}

void CDlgPaneChannelGroup::GetGroupNames(QStringList& names) const {
    for (HTREEITEM g = tree_.GetRootItem(); g; g = tree_.GetNextSiblingItem(g)) names << tree_.GetItemText(g);
}

// Groups are the root items of the tree; a null item counts as no group.
bool CDlgPaneChannelGroup::IsGroupItem(HTREEITEM item) const { return item && !tree_.GetParentItem(item); }

std::wstring CDlgPaneChannelGroup::GroupName(HTREEITEM item) const { return tree_.GetItemText(item).toStdWString(); }

// Item data is the pair index plus one, and 0 means that none was set. Data 3 gives index 2
// directly; data 0 gives -1, and counting the siblings before the third child gives 2 as well.
devtree_dialogs::ChannelPair CDlgPaneChannelGroup::GetChannelAt(HTREEITEM group, HTREEITEM channel) const {
    // the item's own pair index when the store keeps one, else its position
    int index = int(tree_.GetItemData(channel)) - 1;
    if (index < 0) {
        index = 0;
        for (HTREEITEM c = tree_.GetChildItem(group); c && c != channel; c = tree_.GetNextSiblingItem(c)) ++index;
    }
    return devtree_dialogs::GroupChannelAt(GroupName(group), index);
}

void CDlgPaneChannelGroup::ShowMenu(QPoint screen) {
    CMenu menu;
    menu.CreatePopupMenu();
    int pos = 0;
    menu.InsertMenu(UINT(pos++), MF_BYPOSITION | MF_STRING, ID_GROUP_CONFIG, Tx(66005));
    const HTREEITEM sel = tree_.GetSelectedItem();
    if (IsGroupItem(sel)) {
        menu.InsertMenu(UINT(pos++), MF_BYPOSITION | MF_STRING, ID_GROUP_DELETE, Tx(66012));
        CMenuManager::Instance().AddSeparator(menu, pos);
        // The caption is picked by the same test TogglePolling makes, so it fits the action as
        // long as the state does not change while the menu is open.
        menu.InsertMenu(UINT(pos++), MF_BYPOSITION | MF_STRING, ID_GROUP_POLLING,
                        Tx(IsChannelGroupPolled(VideoArea(), GroupName(sel)) ? 16010 : 16009));
    }
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x(), screen.y(), this);
}

void CDlgPaneChannelGroup::TogglePolling() {
    const HTREEITEM sel = tree_.GetSelectedItem();
    if (!IsGroupItem(sel)) return;
    const std::wstring name = GroupName(sel);
    CDlgPanePreview* area = VideoArea();
    // A true result implies a non-null area, so the stop call needs no test of its own. In the
    // other branch a missing area and a start that returns 0 end in the same message.
    if (IsChannelGroupPolled(area, name)) {
        area->StopGroupPolling(name);
    } else if (!area || area->StartGroupPolling(name) == 0) {
        fdclient::ShowMsgTipById(66020);
    }
}

void CDlgPaneChannelGroup::DeleteSelectedGroup() {
    const HTREEITEM sel = tree_.GetSelectedItem();
    if (!sel) {
        fdclient::ShowMsgTipById(66011);
        return;
    }
    // A selected channel is ignored here without a message; single channels are removed in the
    // editor.
    if (!IsGroupItem(sel)) return;
    if (ConfirmAndDeleteGroup(VideoArea(), GroupName(sel))) tree_.DeleteItem(sel);
}

// The editor writes to the store directly, so the tree is rebuilt from the store after a change
// and the video area rechecks its polled groups. VideoArea() is asked again after DoModal because
// the link may change while the modal loop runs.
void CDlgPaneChannelGroup::OpenEditor() {
    CDlgPaneChannelGroupAdd editor(this, VideoArea());
    editor.DoModal();
    if (!editor.IsChanged()) return;
    RefillTree();
    if (CDlgPanePreview* area = VideoArea()) area->CheckPollGroups();
}

// A channel item opens that one channel, a group item opens its pairs together, and a group
// without channels opens nothing.
void CDlgPaneChannelGroup::OpenSelected() {
    if (!fdclient::CheckPrivilegeTip(621)) return;
    const HTREEITEM sel = tree_.GetSelectedItem();
    if (!sel) return;
    if (!IsGroupItem(sel)) {
        const auto [dev, chn] = GetChannelAt(tree_.GetParentItem(sel), sel);
        devtree_dialogs::PreviewChannel(VideoArea(), dev, chn, 0);
        return;
    }
    const auto pairs = devtree_dialogs::GroupChannels(GroupName(sel));
    if (pairs.empty()) return;
    devtree_dialogs::OpenOnCurrentPage(VideoArea(), pairs);
}

LRESULT CDlgPaneChannelGroup::OnBeginDrag(HTREEITEM item, fdui::CDGTreeDragRequest* request) {
    if (!fdclient::CheckPrivilegeTip(621) || !item || !request) return -1;
    if (IsGroupItem(item)) {
        const std::vector<char> bytes = devtree_dialogs::GroupDragBytes(GroupName(item));
        // The block is allocated with malloc and handed out through the request together with its
        // size and format. It is not freed here, because it has to outlive this call.
        request->data = std::malloc(bytes.size());
        if (!request->data) return -1;
        std::memcpy(request->data, bytes.data(), bytes.size());
        request->size = uint32_t(bytes.size());
        request->format = devtree_dialogs::ChnGroupDragFormat();
    } else {
        const auto [dev, chn] = GetChannelAt(tree_.GetParentItem(item), item);
        const int32_t pair[2] = {dev.value, chn};  // the drag data: vehicle id, channel
        request->data = std::malloc(sizeof pair);
        if (!request->data) return -1;
        std::memcpy(request->data, pair, sizeof pair);
        request->size = sizeof pair;
        request->format = devtree_dialogs::DevChnDragFormat();
    }
    // Invalidate alone would leave the repaint to a later paint message; UpdateWindow has it done
    // before the drag goes on.
    tree_.Invalidate();
    tree_.UpdateWindow();
    return 0;
}
