#pragma once
// The shell's message tips: the client's message tip with the program's caption, the
// session's key filter letting Esc and Enter through while it shows. A test may
// replace the runner.
#include <functional>

#include <QtCore/QString>

#include "port/ui/portui.h"

namespace fdapp {

int ShowMsgTip(const QString& text, const QString& caption, int style, portui::CWnd* parent = nullptr);
int ShowMsgTipById(int textId, const QString& caption, int style, portui::CWnd* parent = nullptr);
// Tests: every tip goes here instead of a window (text, style) -> result.
void SetMsgTipRunner(std::function<int(const QString&, int)> runner);

}  // namespace fdapp
