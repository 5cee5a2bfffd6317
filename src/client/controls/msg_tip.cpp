/*
 * Brings the message tips together in ShowMsgTip, which returns the hook's answer when one is set
 * and otherwise runs a modal CDlgMsgTip. The variants by text id and by privilege end there too,
 * so the hook covers them as well.
 */
#include "msg_tip.h"

#include <memory>

#include "dlg_msg_tip.h"
#include "pass_keys.h"
#include "client/settings/lang_text.h"
#include "fleetbase/common_settings.h"

namespace fdclient {

namespace {
std::function<int(const QString&, const QString&, int)>& TipHook() {
    static std::function<int(const QString&, const QString&, int)> hook;
    return hook;
}
}  // namespace

void SetMsgTipHookForTesting(std::function<int(const QString&, const QString&, int)> hook) {
    TipHook() = std::move(hook);
}

int ShowMsgTip(const QString& text, const QString& caption, int style) {
    if (TipHook()) return TipHook()(text, caption, style);
    auto tip = std::make_unique<CDlgMsgTip>(style, nullptr);
    tip->SetMsg(text, caption);
    // the tip answers Esc and Enter itself while it shows
    const CPassKeysHold keys(true, true);
    return static_cast<int>(tip->DoModal());
}

int ShowMsgTipById(int textId, const QString& caption, int style) {
    return ShowMsgTip(LangText(textId), caption, style);
}

int CheckPrivilegeTip(int privilege) {
    const int held = COMMONPRIVILEGE_IsPrivilege(privilege);
    // Only a result of exactly 0 shows the tip; other values go back to the caller silently.
    if (held == 0) ShowMsgTipById(35104, {}, 0);
    return held;
}

}  // namespace fdclient
