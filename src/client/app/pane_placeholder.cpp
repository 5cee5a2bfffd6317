#include "pane_placeholder.h"

#include <QtGui/QPainter>

namespace fdapp {

using namespace portui;

CPanePlaceholder::CPanePlaceholder(QString title, QColor background)
    : title_(std::move(title)), background_(background) {
    // the event pane's "login done"
    MapMessage(0x508, [this](WPARAM, LPARAM) {
        ++loginDone_;
        return LRESULT(0);
    });
}

BOOL CPanePlaceholder::CreatePane(CWnd* parent, UINT id, bool visible) {
    if (!Create(parent, QRect(0, 0, 10, 10), id, WS_CHILD | (visible ? WS_VISIBLE : 0))) return FALSE;
    // a hidden pane stays hidden when its parent shows
    if (!visible) ShowWindow(SW_HIDE);
    return TRUE;
}

void CPanePlaceholder::OnPaint(QPainter& dc) {
    const QRect c = GetClientRect();
    dc.fillRect(c, background_);
    dc.setPen(QColor(200, 204, 210));
    dc.drawRect(c.adjusted(0, 0, -1, -1));
    dc.setPen(QColor(120, 126, 134));
    // a plain text, never markup
    dc.drawText(c, Qt::AlignCenter | Qt::TextWordWrap, title_);
}

}  // namespace fdapp
