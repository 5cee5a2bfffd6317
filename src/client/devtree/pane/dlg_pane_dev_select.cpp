// The device pane's selection, check boxes and the queries other windows make.
#include <vector>

#include "client/devtree/dev_ctrl_mgr.h"
#include "dlg_pane_dev.h"
#include "client/devtree/pane_links.h"
#include "client/devtree/virtual_group_mgr.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"

namespace fddevtree {

using namespace portui;

namespace {
constexpr int kMonitorMask = 17;  // every online state
}

// ---------------------------------------------------------------------------
// Queries

FleetHandle CDlgPaneDev::GetSelVehicle(int& channel) const {
    // channel is -1 on every return but the channel row's, so a caller tells a vehicle row from
    // one of its channels by it, and a result of 0 means that neither is selected.
    channel = -1;
    const HTREEITEM item = tree_.GetSelectedItem();
    if (!item) return 0;
    if (CDevCtrlMgr::IsDevItem(&tree_, item)) return static_cast<FleetHandle>(tree_.GetItemData(item));
    if (CDevCtrlMgr::IsChnItem(&tree_, item)) {
        // A channel row carries only its channel number as item data, so the vehicle's handle is
        // taken from the parent row, which must be a device row before its data may be read as a
        // handle.
        const HTREEITEM parent = tree_.GetParentItem(item);
        if (!CDevCtrlMgr::IsDevItem(&tree_, parent)) return 0;
        channel = static_cast<int>(tree_.GetItemData(item));
        return static_cast<FleetHandle>(tree_.GetItemData(parent));
    }
    return 0;
}

FleetHandle CDlgPaneDev::GetSelGroup() const {
    const HTREEITEM item = tree_.GetSelectedItem();
    return CDevCtrlMgr::IsGroupItem(&tree_, item) ? static_cast<FleetHandle>(tree_.GetItemData(item)) : 0;
}

// The meaning of id depends on kind: 0 for the fleet root, the group's nID, the vehicle's identity
// or the virtual group's number. When the answer is false, neither output has been written.
bool CDlgPaneDev::GetSelKind(int& id, int& kind) const {
    const HTREEITEM item = tree_.GetSelectedItem();
    if (!item) return false;
    if (CDevCtrlMgr::IsLastRootItem(&tree_, item)) {
        id = 0;
        kind = kSelFleet;
        return true;
    }
    if (CDevCtrlMgr::IsGroupItem(&tree_, item)) {
        const _tagGPSDEVGroup* g = COMMONGROUP_GetGroupInfo(static_cast<FleetHandle>(tree_.GetItemData(item)));
        if (!g) return false;
        id = g->nID;
        kind = kSelGroup;
        return true;
    }
    // The channel is asked for only because GetSelVehicle needs somewhere to put it; a selected
    // channel row is therefore reported as its vehicle.
    int channel = -1;
    if (const FleetHandle v = GetSelVehicle(channel)) {
        id = COMMONVEHICLE_GetDevInt(v, 1);
        kind = kSelVehicle;
        return true;
    }
    const int number = CVirtualGroupMgr::Instance().FindGroupOfItem(0, item);
    // 0 is a valid virtual group number, and only a negative one means that the row is no virtual
    // group.
    if (number >= 0) {
        id = number;
        kind = kSelVirtual;
        return true;
    }
    return false;
}

// Takes the pair that GetSelKind gives and turns it back into a row. A kind outside the four, or
// an id with no row in the tree, leaves the current selection as it is.
void CDlgPaneDev::SelectByKind(int id, int kind) {
    CDevCtrlMgr& mgr = CDevCtrlMgr::Instance();
    HTREEITEM item = nullptr;
    switch (kind) {
        case kSelFleet: item = CDevCtrlMgr::GetLastRootItem(&tree_); break;
        case kSelGroup: item = mgr.FindGroupItem(&tree_, id); break;
        case kSelVehicle: item = mgr.FindDevItem(&tree_, fleetbase::VehicleId(id)); break;
        case kSelVirtual:
            if (const VirtualGroup* g = CVirtualGroupMgr::Instance().FindGroup(id)) item = g->item;
            break;
        default: return;
    }
    if (item) tree_.SelectItem(item);
}

int CDlgPaneDev::GetItemImage(HTREEITEM item) const {
    int image = 0, selected = 0;
    tree_.GetItemImage(item, image, selected);
    return image;
}

// While ignoreCheck_ is set, OnCheckChanged returns at once, so a check made through here does not
// reach the monitoring list. The earlier value is put back instead of false, so that a call made
// inside an already muted stretch does not unmute the rest of it.
BOOL CDlgPaneDev::SetItemCheck(HTREEITEM item, UINT state, UINT mask, bool propagate) {
    const bool before = ignoreCheck_;
    ignoreCheck_ = true;
    const BOOL r = tree_.SetItemCheck(item, state, mask, propagate);
    ignoreCheck_ = before;
    return r;
}

void CDlgPaneDev::CheckWithoutReport(HTREEITEM item, UINT state) { SetItemCheck(item, state, 0xF000, true); }

bool CDlgPaneDev::HasCheckBoxes() const { return (tree_.GetStyle() & TVS_CHECKBOXES) != 0; }

void CDlgPaneDev::GetAllDevItems(std::map<fleetbase::VehicleId, HTREEITEM>& items, std::vector<std::string>& idnos) const {
    CDevCtrlMgr::Instance().GetAllDevItems(&tree_, items, idnos);
}

void CDlgPaneDev::ShowNameSuffixes(const std::set<fleetbase::DeviceId>& devices) {
    CDevCtrlMgr& mgr = CDevCtrlMgr::Instance();
    programmatic_ = true;
    // With the setting on, only the given devices are handled, and those that lead to no vehicle
    // are skipped. With it off, the set is ignored and names are restored through the whole tree.
    if (COMMONINI_ReadIniInt(85)) {
        for (fleetbase::DeviceId device : devices)
            if (const FleetHandle v = fleetbase::VehicleOfDevice(device)) mgr.ShowNameSuffix(v, &tree_);
    } else {
        mgr.RestoreNames(&tree_);
    }
    programmatic_ = false;
}

void CDlgPaneDev::SelectDevice(fleetbase::VehicleId vehicle) {
    if (selectionLock_) return;
    const HTREEITEM item = CDevCtrlMgr::Instance().FindDevItem(&tree_, vehicle);
    if (!item) return;
    const HTREEITEM sel = tree_.GetSelectedItem();
    // If the vehicle's own row or one of its channels is already selected, nothing moves;
    // otherwise a chosen channel would be lost to its parent row.
    if (item == sel || (sel && item == tree_.GetParentItem(sel))) return;
    tree_.SelectItem(item);
    ShowNamesFromStart();
}

// Unlike SelectDevice, this ignores selectionLock_ and moves the selection even from one of the
// vehicle's channels up to the vehicle, since the row itself has to be brought into view.
void CDlgPaneDev::LocateDevice(fleetbase::VehicleId vehicle) {
    const HTREEITEM item = CDevCtrlMgr::Instance().FindDevItem(&tree_, vehicle);
    if (!item) return;
    tree_.SelectItem(item);
    tree_.SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
    tree_.EnsureVisible(item);
    ShowNamesFromStart();
}

void CDlgPaneDev::ShowNamesFromStart() {
    // A name is read from its start: the tree brings the selected item's name into
    // view sideways as well (not its far end, not the left edge past a deep name).
    if (const HTREEITEM sel = tree_.GetSelectedItem()) tree_.EnsureVisible(sel);
}

// ---------------------------------------------------------------------------
// Selection

void CDlgPaneDev::ApplySelection() {
    int channel = -1;
    const FleetHandle v = GetSelVehicle(channel);
    // A selected group, root or virtual group ends here, so the linked windows stay on the vehicle
    // they had.
    if (!v) return;
    const fleetbase::VehicleId vehicle(COMMONVEHICLE_GetDevInt(v, 1));
    if (const DevPaneLinks* links = Links("following the selection")) {
        links->monitor.LocateVehiRunning(vehicle);
        links->followers.SetTrackVehicle(vehicle);
        // Only the search window is told the channel; it gets -1 when the vehicle row itself is
        // selected.
        links->followers.SetSearchDevice(vehicle, channel);
        links->followers.SetStatusDevice(vehicle);
    }
    // This is set even when there are no links, so it records what was selected, not what was
    // passed on.
    lastSelVehicle_ = vehicle;
}

// ---------------------------------------------------------------------------
// Check changes

void CDlgPaneDev::OnCheckChanged(HTREEITEM item, int image) {
    // The row's kind is tested from here down and the first match handles the change; a row of
    // none of these kinds changes nothing.
    if (ignoreCheck_ || !item) return;
    const bool checked = image == static_cast<int>(fdui::kTreeChecked);
    const DevPaneLinks* links = Links("the monitoring list");
    if (!links) return;
    IMonitorList& monitor = links->monitor;
    if (CDevCtrlMgr::IsDevItem(&tree_, item)) {
        const fleetbase::VehicleId id(COMMONVEHICLE_GetDevInt(static_cast<FleetHandle>(tree_.GetItemData(item)), 1));
        if (checked)
            monitor.AddVehiRunningList({id}, !programmatic_);
        else
            monitor.DelVehiRunning(id);
        return;
    }
    if (CDevCtrlMgr::IsLastRootItem(&tree_, item)) {
        if (checked)
            monitor.AddAllToMonitor(kMonitorMask);
        else
            monitor.ClearVehiRunning();
        return;
    }
    if (CDevCtrlMgr::IsGroupItem(&tree_, item)) {
        // With menuOff_ set, the item data of a group row is an online mark and not a group
        // handle, so this case must return before the group lookup below.
        if (menuOff_) {
            // the group's vehicles by online state: item data 1 the online ones
            FleetHandle* list = nullptr;
            int count = 0;
            const bool onlineOnes = tree_.GetItemData(item) == 1;
            // Item data 1 asks for state 1, and any other value asks for 16. The identities are
            // copied into ids before the list is released, so nothing below touches the list
            // again.
            COMMONMGRVEHI_GetAllDevMap(&list, count, onlineOnes ? 1 : 16, 4369, 273);
            std::vector<fleetbase::VehicleId> ids;
            for (int i = 0; i < count; ++i) ids.emplace_back(COMMONVEHICLE_GetDevInt(list[i], 1));
            if (count > 0) LIBCOMMON_Release(list);
            if (checked) {
                monitor.AddVehiRunningList(ids, false);
            } else {
                for (fleetbase::VehicleId id : ids) monitor.DelVehiRunning(id);
            }
            return;
        }
        const _tagGPSDEVGroup* g = COMMONGROUP_GetGroupInfo(static_cast<FleetHandle>(tree_.GetItemData(item)));
        // A handle that no longer leads to a group is dropped quietly, as there is no nID to pass
        // on.
        if (!g) return;
        if (checked)
            monitor.AddGroupToMonitor(g->nID, kMonitorMask);
        else
            monitor.RemoveGroupFromMonitor(g->nID, kMonitorMask);
        return;
    }
    const int number = CVirtualGroupMgr::Instance().FindGroupOfItem(0, item);
    if (number >= 0) {
        if (checked)
            monitor.AddVirtualGroupToMonitor(number, kMonitorMask);
        else
            monitor.RemoveVirtualGroupFromMonitor(number, kMonitorMask);
    }
}

}  // namespace fddevtree
