/*
 * Hands out one process-wide set of slots, created on first use, and runs a given slot or logs its
 * name when empty.
 */
#include "pending_shell_dialogs.h"

#include "topbar_texts.h"

namespace fdtopbar {

PendingShellDialogs& GetPendingShellDialogs() {
    static PendingShellDialogs d;
    return d;
}

void RunPendingDialog(const std::function<void(portui::CWnd*)>& slot, portui::CWnd* parent, const char* name) {
    if (slot) {
        slot(parent);
        return;
    }
    Log(2, QString::fromUtf8(name) + QStringLiteral(" is not available in this build"));
}

}  // namespace fdtopbar
