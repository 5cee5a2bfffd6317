#include "client/controls/pending_msg_tip.h"

#include "foundation/language.h"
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
    const portui::UINT type = style == 1 ? portui::MB_OKCANCEL : style == 3 ? portui::MB_YESNOCANCEL : portui::MB_OK;
    return portui::MessageBox(nullptr, text, caption, type);
}

int ShowMsgTipById(int textId, const QString& caption, int style) {
    return ShowMsgTip(Text(textId), caption, style);
}

QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

}  // namespace pending_msg_tip
