/*
 * Shows the fleet tree in a child window and reports its selection to an owner. OnInitDialog fills
 * the tree and registers it with the device view manager, and OnDestroy takes it out again. A
 * selection change first passes OnSelChanging, where the owner may refuse it, then OnSelChanged,
 * which updates current_ and tells the owner. The two search box messages carry a vehicle id and
 * both end in SelectDevice.
 */
#include "dlg_dev_tree.h"

#include "dlg_dev_list.h"
#include "dialogs_util.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"

using namespace portui;

namespace {

void RegisterTemplate() {
    static const bool done = [] {
        RegisterDialogTemplate({CDlgDevTree::IDD, 150, 300, QString(), WS_CHILD, {
            {CDlgDevTree::IDC_TREE, CtlKind::Tree, QString(), 0, 0, 150, 300,
             TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_CHECKBOXES}}});
        return true;
    }();
    (void)done;
}

}  // namespace

CDlgDevTree::CDlgDevTree(CWnd* parent) : CDialog((RegisterTemplate(), UINT(IDD)), parent) {
    MapNotify(IDC_TREE, TVN_SELCHANGING, [this](NMHDR* hdr) { return OnSelChanging(hdr); });
    MapNotify(IDC_TREE, TVN_SELCHANGED, [this](NMHDR* hdr) { return OnSelChanged(hdr); });
    for (UINT m : {WM_DEVCOMBO_SELCHANGE, WM_DEVCOMBO_SELENDOK})
        MapMessage(m, [this](WPARAM w, LPARAM) { return SelectDevice(fleetbase::VehicleId(int(w))); });
}

CDlgDevTree::~CDlgDevTree() = default;

BOOL CDlgDevTree::OnInitDialog() {
    CDialog::OnInitDialog();
    tree_.SubclassDlgItem(IDC_TREE, this);
    images_.Create(18, 16);
    COMMONDEVIMG_InitDevStateImgList(images_);
    tree_.SetImageList(&images_, TVSIL_NORMAL);
    InitTreeStateImages(states_, tree_.GetBkColor());
    tree_.SetImageList(&states_, TVSIL_STATE);
    // The template always creates the tree with check boxes, so they are removed here. m_bCheckBox
    // is read only during this call and must be set before the window is created.
    if (!m_bCheckBox) tree_.ModifyStyle(TVS_CHECKBOXES, 0);
    fddevtree::CDevCtrlMgr& mgr = fddevtree::CDevCtrlMgr::Instance();
    mgr.FillDeviceInfoEx(&tree_, devtree_dialogs::Tx(11003), 0, 0, 0, 1);
    mgr.AddTreeCtrl(&tree_, devtree_dialogs::Tx(11003), 0, 0, this, 0);
    if (m_bCheckBox && m_bCheckAll)
        if (const HTREEITEM root = tree_.GetRootItem()) tree_.SetItemCheck(root, INDEXTOSTATEIMAGEMASK(3));
    return TRUE;
}

void CDlgDevTree::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (tree_.GetSafeHwnd()) tree_.MoveWindow(0, 0, cx, cy);
}

void CDlgDevTree::OnDestroy() {
    // no later refill may reach a destroyed control
    fddevtree::CDevCtrlMgr::Instance().DelCtrl(&tree_);
    CDialog::OnDestroy();
}

LRESULT CDlgDevTree::OnSelChanging(NMHDR*) {
    // current_ still names the vehicle being left at this point; returning 1 blocks the change.
    // With no vehicle or no owner the selection moves freely.
    if (current_ && owner_ && !owner_->CanLeaveDevice(current_)) return 1;
    return 0;
}

LRESULT CDlgDevTree::OnSelChanged(NMHDR* hdr) {
    const HTREEITEM item = reinterpret_cast<NMTREEVIEW*>(hdr)->itemNew.hItem;
    const auto vehicle = item ? FleetHandle(tree_.GetItemData(item)) : 0;
    // Groups and other non-vehicle items reset current_ to none, and the owner is told of that
    // too.
    if (item && fddevtree::CDevCtrlMgr::IsDevItem(&tree_, item) && vehicle)
        current_ = fleetbase::VehicleIdOf(vehicle);
    else
        current_ = fleetbase::VehicleId();
    if (owner_) owner_->OnSelectDevice(current_);
    return 0;
}

LRESULT CDlgDevTree::SelectDevice(fleetbase::VehicleId vehicle) {
    const HTREEITEM item = vehicle.value != -1 ? fddevtree::CDevCtrlMgr::Instance().FindDevItem(&tree_, vehicle) : nullptr;
    if (!item) return 0;
    const HTREEITEM sel = tree_.GetSelectedItem();
    // When the vehicle or one of its direct children is already selected, the selection stays, so
    // a chosen channel is not replaced by its vehicle.
    if (item == sel || (sel && item == tree_.GetParentItem(sel))) return 0;
    tree_.SelectItem(item);
    tree_.SetFocus();
    return 0;
}

void CDlgDevTree::GetCheckedDevices(std::list<fleetbase::VehicleId>& out) { CollectCheckedVehicles(tree_, TVI_ROOT, out); }
