/*
 * Gives the button objects of a dialog tool tips made from their captions. AddButtonTips creates
 * the tip control first and then registers the buttons with it; RelayEvent afterwards hands the
 * dialog's messages to that control.
 */
#include "foundation/controls/tip_smart.h"

#include <QtWidgets/QWidget>

namespace fdui {

using namespace portui;

CTipSmart::~CTipSmart() = default;

QString CTipSmart::PlainTextMarkup(const QString& text) {
    QString out;
    out.reserve(text.size());
    // Each source character is examined once, so the ampersands that the replacements bring in are
    // not escaped again.
    for (QChar c : text) {
        if (c == QLatin1Char('&')) out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<')) out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>')) out += QStringLiteral("&gt;");
        else out += c;
    }
    return out;
}

void CTipSmart::AddButtonTips(CWnd* dialog) {
    dialog_ = dialog;
    if (!dialog || !dialog->widget()) return;
    tip_.Create(dialog);
    tip_.SetDefaultPlacement(0);
    tip_.SetDefaultBehaviourFlags(1);
    auto* asDialog = dynamic_cast<CDialog*>(dialog);
    // children from the top of the z-order down
    const QObjectList children = dialog->widget()->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* w = qobject_cast<QWidget*>(*it);
        // Children that are windows of their own are skipped, as are objects that are not widgets.
        if (!w || w->isWindow()) continue;
        CWnd* child = CWnd::FromWidget(w);
        auto* button = dynamic_cast<CButton*>(child);
        if (!button) continue;
        if (asDialog && asDialog->IsTemplateWrapper(button)) continue;
        tip_.AddTool(button, PlainTextMarkup(button->GetWindowText()));
    }
}

void CTipSmart::AddTool(CWnd* wnd, const QString& text) { tip_.AddTool(wnd, text); }

LRESULT CTipSmart::RelayEvent(MSG* msg) { return tip_.RelayEvent(msg); }

}  // namespace fdui
