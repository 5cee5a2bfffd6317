/*
 * Wraps the client's message tip: Esc and Enter are passed on while the call runs, and an empty
 * caption becomes text 10115.
 */
#include "app_msg_tip.h"

#include "app_texts.h"
#include "client/controls/msg_tip.h"
#include "client_app.h"

namespace fdapp {

void SetMsgTipRunner(std::function<int(const QString&, int)> runner) {
    if (!runner) {
        fdclient::SetMsgTipHookForTesting({});
        return;
    }
    // The hook also gets the caption, which is dropped here as the runner takes only text and
    // style.
    fdclient::SetMsgTipHookForTesting(
        [runner = std::move(runner)](const QString& text, const QString&, int style) { return runner(text, style); });
}

int ShowMsgTip(const QString& text, const QString& caption, int style, portui::CWnd*) {
    // the tip answers Esc and Enter itself while it shows
    CTavoClientApp::SetPassKeys(true, true);
    const int r = fdclient::ShowMsgTip(text, caption.isEmpty() ? AppText(10115) : caption, style);
    CTavoClientApp::SetPassKeys(false, false);
    return r;
}

int ShowMsgTipById(int textId, const QString& caption, int style, portui::CWnd* parent) {
    return ShowMsgTip(AppText(textId), caption, style, parent);
}

}  // namespace fdapp
