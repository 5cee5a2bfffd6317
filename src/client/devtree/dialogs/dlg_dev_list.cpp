/*
 * Lets the operator choose one vehicle or channel, or tick several vehicles, in a device tree with
 * a search box above it. A small fleet is filled in one call, a large one in slices that end in
 * OnFillDone. While slices are still coming, ticks, a searched vehicle and OK are kept in ticks_,
 * pendingSelect_ and okPending_, and OnFillDone carries them out in that order. The result has to
 * be read before ReleaseTree takes the tree away from the device tree manager.
 */
#include "dlg_dev_list.h"

#include "client/controls/dlg_dev_combobox.h"
#include "dialogs_util.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/editions.h"
#include "foundation/controls/draw_helpers.h"
#include "foundation/controls/resource_table.h"

using namespace portui;
using devtree_dialogs::Q;
using devtree_dialogs::Tx;

namespace {

void RegisterTemplate() {
    static const bool done = [] {
        RegisterDialogTemplate({CDlgDevList::IDD, 200, 300, QString(), DS_POPUP_FRAMELESS, {
            {CDlgDevList::IDC_COMBO, CtlKind::Combo, QString(), 6, 24, 188, 14, 0, true},
            {CDlgDevList::IDC_TREE, CtlKind::Tree, QString(), 6, 42, 188, 230,
             TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_CHECKBOXES},
            {IDOK, CtlKind::DefButton, QString(), 40, 278, 56, 14},
            {IDCANCEL, CtlKind::Button, QString(), 104, 278, 56, 14}}});
        return true;
    }();
    (void)done;
}

}  // namespace

void InitTreeStateImages(CImageList& states, COLORREF background) {
    const QImage strip = fdui::LoadResourceImage(139);
    // Without the strip the list is still created, with a height of 13, but holds no images.
    states.Create(13, strip.isNull() ? 13 : strip.height());
    if (!strip.isNull()) states.Add(strip, background);
}

// Walks depth first and appends to out, so the caller clears the list beforehand. Groups are
// entered whatever their own tick says; vehicles are not entered, so channel items below them are
// never looked at. A vehicle whose id is zero is left out.
void CollectCheckedVehicles(fdui::CDGTreeCtrl& tree, HTREEITEM root, std::list<fleetbase::VehicleId>& out) {
    for (HTREEITEM item = tree.GetChildItem(root); item; item = tree.GetNextSiblingItem(item)) {
        if (fddevtree::CDevCtrlMgr::IsDevItem(&tree, item)) {
            const auto vehicle = FleetHandle(tree.GetItemData(item));
            if (!tree.IsItemChecked(item)) continue;
            if (const fleetbase::VehicleId id = fleetbase::VehicleIdOf(vehicle)) out.push_back(id);
        } else {
            CollectCheckedVehicles(tree, item, out);
        }
    }
}

CDlgDevList::CDlgDevList(CWnd* parent) : fdui::CDlgPopupBase((RegisterTemplate(), UINT(IDD)), parent) {
    // Both search messages carry a vehicle id, and -1 stands for no choice.
    for (UINT m : {WM_DEVCOMBO_SELCHANGE, WM_DEVCOMBO_SELENDOK})
        MapMessage(m, [this](WPARAM w, LPARAM) { return int(w) == -1 ? LRESULT(0) : SelectDevice(fleetbase::VehicleId(int(w))); });
    // Ticks are noted down just during a sliced fill, when items below the ticked one may still be
    // missing.
    MapMessage(WM_TREE_CHECK, [this](WPARAM w, LPARAM l) {
        if (Filling()) ticks_.emplace_back(reinterpret_cast<HTREEITEM>(w), int(l));
        return LRESULT(0);
    });
    MapNotify(IDC_TREE, NM_DBLCLK, [this](NMHDR*) -> LRESULT {
        OnDblClk();
        return 0;
    });
}

// The fill callback holds a weak pointer to this flag, so one that outlives the dialog finds it
// false or expired and does not touch the dialog.
CDlgDevList::~CDlgDevList() { *alive_ = false; }

BOOL CDlgDevList::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    ok_.SubclassDlgItem(IDOK, this);
    cancel_.SubclassDlgItem(IDCANCEL, this);
    if (COMMONVERSION_IsVersions(edition::kFixedTop, edition::kSubDark)) {
        for (auto* b : {&ok_, &cancel_}) {
            b->SetNormalTextColor(0xFFFFFF);
            b->SetHoverTextColor(0xFFFFFF);
        }
    }
    ok_.SetImages(nullptr, nullptr);
    cancel_.SetImages(nullptr, nullptr);
    fdui::LayoutButtonRowV(this, {&ok_, &cancel_});
    SetWindowText(Tx(10015));
    ok_.SetText(Tx(10001));
    cancel_.SetText(Tx(10003));
    tree_.SubclassDlgItem(IDC_TREE, this);
    images_.Create(18, 16);
    COMMONDEVIMG_InitDevStateImgList(images_);
    tree_.SetImageList(&images_, TVSIL_NORMAL);
    // Needs the tree subclassed first, since it takes the tree's background colour.
    InitTreeStateImages(states_, tree_.GetBkColor());
    tree_.SetImageList(&states_, TVSIL_STATE);
    // The template creates the tree with check boxes; a single choice takes them away again.
    if (!m_bMultiSelect) tree_.ModifyStyle(TVS_CHECKBOXES, 0);
    tree_.m_uCheckMsg = WM_TREE_CHECK;
    auto& mgr = fddevtree::CDevCtrlMgr::Instance();
    if (COMMONVERSION_IsVersions(edition::kPwik)) {
        FillGroupsOnly();
    } else if (COMMONMGRVEHI_GetDeviceNum() < m_nSlicedFillFrom) {
        mgr.FillDeviceInfoEx(&tree_, Tx(11003), m_bShowChannels != 0, 0, 0, 1);
    } else {
        std::weak_ptr<bool> alive = alive_;
        // Set before the start, so that a fill finishing within the call is not marked as running
        // afterwards.
        filling_ = true;
        mgr.StartFill(&tree_, Tx(11003), m_bShowChannels != 0, 1, [this, alive] {
            if (const auto a = alive.lock(); a && *a) OnFillDone();
        });
    }
    search_ = std::make_unique<CDlgDevCombobox>(this);
    if (search_->Create(IDD_DLG_DEV_COMBOBOX, this)) {
        // The template's combo box merely marks the place. Its rectangle is in screen coordinates
        // and has to be converted for a child window; the width cannot go below 0.
        if (CWnd* combo = GetDlgItem(IDC_COMBO)) {
            const QRect r = combo->GetWindowRect();
            const QPoint at = ScreenToClient(r.topLeft());
            search_->MoveWindow(at.x(), at.y(), std::max(0, r.width() - 14), r.height());
        }
        search_->ShowWindow(SW_SHOW);
    }
    return TRUE;
}

void CDlgDevList::FillGroupsOnly() {
    tree_.DeleteAllItems();
    const HTREEITEM root = tree_.InsertItem(Tx(11003), 0, 0);
    FleetHandle* groups = nullptr;
    int count = 0;
    COMMONMGRVEHI_GetGroup(&groups, count);
    for (int i = 0; i < count; ++i) {
        const HTREEITEM g = tree_.InsertItem(Q(COMMONGROUP_GetGroupName(groups[i])), 1, 1, root);
        tree_.SetItemData(g, groups[i]);
    }
    // The array comes from COMMONMGRVEHI_GetGroup and is given back here; the items keep the group
    // handles, not the array.
    if (count > 0) LIBCOMMON_Release(groups);
    tree_.Expand(root, TVE_EXPAND);
}

void CDlgDevList::OnFillDone() {
    // Cleared first, because SelectDevice and OnOK would otherwise take the fill as running and
    // postpone their work again.
    filling_ = false;
    if (!GetSafeHwnd() || released_) return;
    // a tick given while the items below were not all in reaches them now, in the
    // order the ticks came (a later tick below an earlier one still wins)
    for (const auto& [item, index] : std::exchange(ticks_, {})) {
        // State index 0 means the item shows no check box, so there is nothing to pass on.
        if (fdui::CCheckTreeOps::GetCheckIndex(tree_, item) == 0) continue;
        fdui::CCheckTreeOps::SetCheckIndex(tree_, item, index);
        fdui::CCheckTreeOps::SetChildrenCheck(tree_, item, index);
        fdui::CCheckTreeOps::UpdateParentsCheck(tree_, item, index);
    }
    if (const fleetbase::VehicleId vehicle = std::exchange(pendingSelect_, fleetbase::VehicleId())) SelectDevice(vehicle);
    // Comes after the pending selection, so that a postponed OK reads the vehicle just selected.
    if (std::exchange(okPending_, false)) OnOK();
}

LRESULT CDlgDevList::SelectDevice(fleetbase::VehicleId vehicle) {
    const HTREEITEM item = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&tree_, vehicle);
    if (!item) {
        // Once the tree is full, a vehicle that is not found is simply ignored.
        if (Filling()) pendingSelect_ = vehicle;  // selected when its item comes
        return 0;
    }
    // Drops an earlier search still waiting for its item, which would otherwise replace this newer
    // choice when the fill ends.
    pendingSelect_ = fleetbase::VehicleId();
    tree_.SelectItem(item);
    tree_.SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
    tree_.EnsureVisible(item);
    tree_.SetFocus();
    return 0;
}

void CDlgDevList::OnDblClk() {
    if (m_bMultiSelect) return;
    const HTREEITEM sel = tree_.GetSelectedItem();
    // A double click on a group does not close the dialog.
    if (sel && (fddevtree::CDevCtrlMgr::IsDevItem(&tree_, sel) || fddevtree::CDevCtrlMgr::IsChnItem(&tree_, sel))) OnOK();
}

void CDlgDevList::CollectChecked() {
    m_lstCheckedDevs.clear();
    CollectCheckedVehicles(tree_, TVI_ROOT, m_lstCheckedDevs);
}

// May be called repeatedly: OnOK, OnCancel and OnDestroy can follow one another, and released_
// lets DelCtrl run once.
void CDlgDevList::ReleaseTree() {
    filling_ = false;
    if (!released_) fddevtree::CDevCtrlMgr::Instance().DelCtrl(&tree_);
    released_ = true;
}

void CDlgDevList::OnOK() {
    if (Filling()) {
        // the result is read from the whole tree: OK takes effect once it is full
        okPending_ = true;
        return;
    }
    if (m_bMultiSelect) {
        CollectChecked();
    } else {
        const HTREEITEM sel = tree_.GetSelectedItem();
        // A channel item holds its channel number, so the vehicle is taken from the parent item;
        // -1 as channel stands for the whole vehicle. With a group or nothing selected, both
        // results keep their earlier values.
        if (sel && fddevtree::CDevCtrlMgr::IsChnItem(&tree_, sel)) {
            m_nChosenId = fleetbase::VehicleIdOf(FleetHandle(tree_.GetItemData(tree_.GetParentItem(sel))));
            m_nChosenChannel = int(tree_.GetItemData(sel));
        } else if (sel && fddevtree::CDevCtrlMgr::IsDevItem(&tree_, sel)) {
            m_nChosenId = fleetbase::VehicleIdOf(FleetHandle(tree_.GetItemData(sel)));
            m_nChosenChannel = -1;
        }
        ReleaseTree();
    }
    EndDialog(IDOK);
}

void CDlgDevList::OnCancel() {
    // Cancelling also withdraws an OK that was waiting for the fill.
    okPending_ = false;
    ReleaseTree();  // a fill still running stops here
    EndDialog(IDCANCEL);
}

void CDlgDevList::OnDestroy() {
    // The manager has to let go of the tree while its window still exists, so this precedes the
    // base class's teardown.
    ReleaseTree();
    if (search_ && search_->GetSafeHwnd()) search_->DestroyWindow();
    search_.reset();
    fdui::CDlgPopupBase::OnDestroy();
}
