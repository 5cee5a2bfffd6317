#pragma once
// Seam: the message-tip helpers ShowMsgTip / ShowMsgTipById of the client helpers
// (built at the same time elsewhere). Until they land, these run CDlgMsgTip
// modally, the way the helpers do. A test may replace the runner.
#include <functional>

#include <QtCore/QString>

#include "port/ui/portui.h"

namespace fdapp {

int ShowMsgTip(const QString& text, const QString& caption, int style, portui::CWnd* parent = nullptr);
int ShowMsgTipById(int textId, const QString& caption, int style, portui::CWnd* parent = nullptr);
// Tests: every tip goes here instead of a window (text, style) -> result.
void SetMsgTipRunner(std::function<int(const QString&, int)> runner);

}  // namespace fdapp
