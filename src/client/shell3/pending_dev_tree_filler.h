#pragma once
// Seam for the device tree filler (CDevCtrlMgr) that another part of the program
// builds: a dialog registers its tree to be filled and kept up to date under a root
// text, and unregisters it when it goes. Until the filler is there, a plain fill
// puts the fleet's vehicles under the root with their channels below them (channel
// items carry the same image and selected image, 5), which is what the dialogs here
// rely on.
#include <QtCore/QString>

#include <functional>

#include "port/ui/portui.h"

namespace fdshell3 {

struct PendingDevTreeFiller {
    std::function<void(portui::CTreeCtrl* tree, portui::CWnd* owner, const QString& rootText)> registerTree;
    std::function<void(portui::CTreeCtrl* tree)> unregisterTree;
};

PendingDevTreeFiller& GetPendingDevTreeFiller();
void RegisterDevTree(portui::CTreeCtrl* tree, portui::CWnd* owner, const QString& rootText);
void UnregisterDevTree(portui::CTreeCtrl* tree);

}  // namespace fdshell3
