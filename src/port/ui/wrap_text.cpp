/*
 * Fits a dialog to its label's wrapped text by measuring the missing height once and applying that
 * one difference throughout.
 */
#include "port/ui/wrap_text.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

namespace portui {

int WrapTextAndGrow(CWnd& dialog, UINT textId) {
    QWidget* box = dialog.widget();
    CWnd* text = dialog.GetDlgItem(textId);
    auto* label = text ? qobject_cast<QLabel*>(text->widget()) : nullptr;
    if (!box || !label) return 0;
    // texts may carry what a device or the server sent: never read as rich text
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    const int grow = label->heightForWidth(label->width()) - label->height();
    if (grow <= 0) return 0;
    const int below = label->y() + label->height();
    for (QObject* child : box->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // `below` is the label's old bottom edge. A label at y 10, 20 high, that needs 50 gives
        // below 30 and grow 30: a button at y 40 moves to 70, one beside the label stays.
        if (w && w != label && !w->isWindow() && w->y() >= below) w->move(w->x(), w->y() + grow);
    }
    label->resize(label->width(), label->height() + grow);
    box->resize(box->width(), box->height() + grow);
    return grow;
}

}  // namespace portui
