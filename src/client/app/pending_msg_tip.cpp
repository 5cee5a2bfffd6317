/*
 * Shows a modal message tip and returns its result; a runner, when set, takes the call first, and
 * the lookup by text id ends in the same function, so it is diverted too.
 */
#include "client/app/pending_msg_tip.h"

#include "client/app/app_texts.h"
#include "client/app/dlg_msg_tip.h"
#include "client/app/tavo_client_app.h"

namespace fdapp {

namespace {
std::function<int(const QString&, int)>& Runner() {
    static std::function<int(const QString&, int)> r;
    return r;
}
}  // namespace

void SetMsgTipRunner(std::function<int(const QString&, int)> runner) { Runner() = std::move(runner); }

int ShowMsgTip(const QString& text, const QString& caption, int style, portui::CWnd* parent) {
    // The runner gets neither caption nor parent, and the key switches stay untouched on this
    // path.
    if (Runner()) return Runner()(text, style);
    CDlgMsgTip tip(style, parent);
    tip.SetMsg(text, caption.isEmpty() ? AppText(10115) : caption);
    // the tip answers Esc and Enter itself while it shows
    CTavoClientApp::SetPassKeys(true, true);
    const int r = static_cast<int>(tip.DoModal());
    CTavoClientApp::SetPassKeys(false, false);
    return r;
}

int ShowMsgTipById(int textId, const QString& caption, int style, portui::CWnd* parent) {
    return ShowMsgTip(AppText(textId), caption, style, parent);
}

}  // namespace fdapp
