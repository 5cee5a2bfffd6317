#pragma once
// Seam: the client's message tip (ShowMsgTip, ShowMsgTipById) is built elsewhere at
// the same time. These stand-ins keep the list editors and the export working until it
// is merged: a message box with the text and caption. Tests put a hook in place.
#include <QtCore/QString>

#include <functional>

namespace pending_msg_tip {

// text, caption, style; returns the dialog result
using Hook = std::function<int(const QString&, const QString&, int)>;
void SetHook(Hook hook);

int ShowMsgTip(const QString& text, const QString& caption, int style);
int ShowMsgTipById(int textId, const QString& caption, int style);

}  // namespace pending_msg_tip
