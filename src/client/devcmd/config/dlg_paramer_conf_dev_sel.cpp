/*
 * Lets the operator check vehicles in a fleet tree and turns the checks into main-device ids when
 * OK is pressed. OnInitDialog hands the tree to the device manager, which fills it, and OnDestroy
 * withdraws it again. OnOK walks the tree through Collect, then either tells the parent that a
 * target list was served or saves into the check file and opens the multi-device dialog on the
 * result. For that second path the plug-in and the paths have to be set before OK.
 */
#include "dlg_paramer_conf_dev_sel.h"
#include "dlg_paramer_conf.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "client/devtree/dev_ctrl_mgr.h"
#include "dlg_paramer_mut_conf.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/controls/resource_table.h"
#include "foundation/language.h"
#include "port/codepage.h"

namespace fdcfg {

using namespace portui;

namespace {

QString Tx(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

void RegisterTemplate() {
    // A function-local static is initialised once, so the first dialog built registers the
    // template and later ones skip it.
    static const bool done = [] {
        using K = CtlKind;
        RegisterDialogTemplate({CDlgPrarmerConfDevSel::IDD, 200, 260, QString(), DS_POPUP_FRAMELESS, {
            {CDlgPrarmerConfDevSel::IDC_TREE, K::Tree, QString(), 6, 22, 188, 210},
            {IDOK, K::DefButton, QString(), 84, 238, 52, 14},
            {IDCANCEL, K::Button, QString(), 142, 238, 52, 14}}});
        return true;
    }();
    (void)done;
}

}  // namespace

CDlgPrarmerConfDevSel::CDlgPrarmerConfDevSel(CWnd* parent)
    : fdui::CDlgPopupBase((RegisterTemplate(), UINT(IDD)), parent) {}

CDlgPrarmerConfDevSel::~CDlgPrarmerConfDevSel() {
    // The file goes first, because rmdir removes only an empty folder.
    if (!checkPath_.empty()) ::unlink(port::WideToUtf8(checkPath_).c_str());
    if (!tempFolder_.empty()) ::rmdir(tempFolder_.c_str());
}

bool CDlgPrarmerConfDevSel::SetPaths(const std::wstring& source, const std::wstring& changed) {
    if (source.empty() || changed.empty()) return false;
    changedPath_ = changed;
    tempFolder_ = MakeConfigTempFolder();
    return !tempFolder_.empty() && MakeConfigTempFile(tempFolder_, "check", checkPath_);
}

BOOL CDlgPrarmerConfDevSel::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    SetWindowText(Tx(11001));
    SetDlgItemText(IDOK, Tx(10001));
    SetDlgItemText(IDCANCEL, Tx(10003));
    tree_.SubclassDlgItem(IDC_TREE, this);
    const QImage strip = fdui::LoadResourceImage(139);
    if (!strip.isNull()) {
        checks_.Create(13, strip.height());
        checks_.Add(strip, RGB(255, 255, 255));
        tree_.SetImageList(&checks_, TVSIL_STATE);
    }
    auto& mgr = fddevtree::CDevCtrlMgr::Instance();
    mgr.AddTreeCtrl(&tree_, Tx(11003), 0, 1, this);
    registered_ = true;
    mgr.FillDeviceInfoEx(&tree_, Tx(11003), 0, 1, 0, 1);
    return TRUE;
}

void CDlgPrarmerConfDevSel::Collect(HTREEITEM item) {
    for (HTREEITEM c = tree_.GetChildItem(item); c; c = tree_.GetNextSiblingItem(c)) {
        if (!fddevtree::CDevCtrlMgr::IsDevItem(&tree_, c)) {
            Collect(c);
            continue;
        }
        if (fdui::CCheckTreeOps::GetCheckIndex(tree_, c) != int(fdui::kTreeChecked)) continue;
        // Counted before the device lookup and the duplicate test, so OnOK notifies the parent
        // even when nothing new was added: two checked vehicles whose devices are already listed
        // give 2 here and no new id.
        ++checked_;
        const FleetHandle vehicle = FleetHandle(tree_.GetItemData(c));
        const FleetHandle dev = vehicle ? COMMONVEHICLE_GetDevInfo(vehicle, 1) : 0;
        if (!dev) continue;
        const fleetbase::DeviceId id(COMMONDEV_GetDevInt(dev, 1));
        std::vector<fleetbase::DeviceId>& into = target_ ? *target_ : devices_;
        if (std::find(into.begin(), into.end(), id) == into.end()) into.push_back(id);
    }
}

void CDlgPrarmerConfDevSel::OnOK() {
    // Cleared on each press, since OK can return below with the dialog still open and be pressed
    // again.
    devices_.clear();
    checked_ = 0;
    if (HTREEITEM root = fddevtree::CDevCtrlMgr::GetLastRootItem(&tree_)) Collect(root);
    if (target_) {
        if (checked_ > 0)
            if (CWnd* parent = GetParent()) parent->SendMessage(WM_DEVICES_ADDED, 0, LPARAM(target_));
        EndDialog(IDOK);
        return;
    }
    if (devices_.empty() || !plugin_) return;
    if (!plugin_->SaveLocalCfgFile(&checkPath_, 1) || !plugin_->ActivePage()) return;
    // A copy, because the save dialog adds and removes ids through the pointer it gets; this local
    // outlives its DoModal.
    std::vector<fleetbase::DeviceId> ids = devices_;
    EndDialog(IDOK);
    CDlgParamerMutConf save(GetParent());
    save.SetPlugin(plugin_);
    save.SetDevices(&ids);
    save.SetPaths(checkPath_, changedPath_);
    save.DoModal();
}

void CDlgPrarmerConfDevSel::OnCancel() {
    if (!checkPath_.empty()) ::unlink(port::WideToUtf8(checkPath_).c_str());
    checkPath_.clear();
    fdui::CDlgPopupBase::OnCancel();
}

void CDlgPrarmerConfDevSel::OnDestroy() {
    // The manager is a singleton that was given the tree's address, so the tree is withdrawn
    // before its window goes.
    if (registered_) fddevtree::CDevCtrlMgr::Instance().DelCtrl(&tree_);
    registered_ = false;
    fdui::CDlgPopupBase::OnDestroy();
}

}  // namespace fdcfg
