/*
 * Sends each message tip to the installed hook, or to a plain message box when there is none. Tips
 * given by id are turned into text first and take the same way.
 */
#include "client/controls/pending_msg_tip.h"

#include "client/controls/controls_lang_text.h"
#include "port/ui/portui.h"

namespace pending_msg_tip {
namespace {
Hook& TheHook() {
    static Hook hook;
    return hook;
}
}  // namespace

void SetHook(Hook hook) { TheHook() = std::move(hook); }

int ShowMsgTip(const QString& text, const QString& caption, int style) {
    if (TheHook()) return TheHook()(text, caption, style);
    // Style 1 offers OK and Cancel, 3 offers Yes, No and Cancel, and other values a lone OK.
    const portui::UINT type = style == 1 ? portui::MB_OKCANCEL : style == 3 ? portui::MB_YESNOCANCEL : portui::MB_OK;
    return portui::MessageBox(nullptr, text, caption, type);
}

int ShowMsgTipById(int textId, const QString& caption, int style) {
    return ShowMsgTip(client_controls::LangText(textId), caption, style);
}

}  // namespace pending_msg_tip
