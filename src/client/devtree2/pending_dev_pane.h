#pragma once
// Seam for the operations of the device pane and its view manager that the device
// tree's dialogs call (the pane itself is built beside them). The program plugs the
// pane in; without it each call does nothing and answers "not found".
#include <functional>

namespace devtree2 {

struct DevPaneHooks {
    // CDlgPaneDev::SelectDevice: selects the vehicle's item in the device tree.
    std::function<void(int vehicleId)> selectDevice;
    // CDlgPaneDev::PreviewChannel (vehicle id, channel, stream).
    std::function<void(int vehicleId, int channel, int stream)> previewChannel;
};
DevPaneHooks& DevPane();

}  // namespace devtree2

#include "port/ui/portui.h"

namespace devtree2 {

// The device view manager's fill of a tree (root text 11003, groups, vehicles with
// the vehicle handle as data and, when asked, channel items with the channel index):
// the program plugs the manager in; the default fills the vehicles under the root
// without groups. Release is called before the tree goes away.
struct DevTreeHooks {
    std::function<void(portui::CTreeCtrl& tree, bool channels, portui::CWnd* owner)> fill;
    // Registers a filled tree for the manager's later refills (the picker's tree is not).
    std::function<void(portui::CTreeCtrl& tree, bool channels, portui::CWnd* owner)> registerTree;
    std::function<void(portui::CTreeCtrl& tree)> release;
    std::function<bool(portui::CTreeCtrl& tree, portui::HTREEITEM item)> isDevItem;
    std::function<bool(portui::CTreeCtrl& tree, portui::HTREEITEM item)> isChnItem;
    std::function<portui::HTREEITEM(portui::CTreeCtrl& tree, int vehicleId)> findDevItem;
};
DevTreeHooks& DevTree();

}  // namespace devtree2
