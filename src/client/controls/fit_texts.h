#pragma once
// Dialogs laid out from templates keep their texts whole: a label, button, check box
// or radio button narrower than its text grows to the text's width, the controls to
// its right on the same row move along, a group box around them grows with them, and
// the dialog grows to hold everything. The template's sizes stay as minimums. Call
// after the texts are set (and again after they change). Header-only: the settings
// dialogs below this folder use it too.
#include <QtGui/QFontMetrics>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <vector>

#include "foundation/controls/cx_button.h"
#include "foundation/controls/global_font.h"
#include "foundation/controls/wnd_popo_title.h"
#include "port/ui/portui.h"

namespace fdclient {

namespace fit_detail {

inline int Widest(const QFontMetrics& fm, const QString& text) {
    int w = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

inline QString Plain(QString t) {
    t.remove(QLatin1Char('&'));
    return t;
}

}  // namespace fit_detail

inline int TextNeedWidth(portui::CWnd& control) {
    QWidget* w = control.widget();
    if (!w) return 0;
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->wordWrap() || !l->pixmap().isNull() || l->text().trimmed().isEmpty()) return 0;
        const QMargins m = l->contentsMargins();
        return fit_detail::Widest(QFontMetrics(l->font()), l->text()) + m.left() + m.right() + 2 * l->margin() + 2;
    }
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b) return 0;
    if (auto* cx = dynamic_cast<fdui::CCxButton*>(&control)) {
        // picture buttons draw their caption centred in the skin's font
        QString caption = cx->GetCaption().trimmed();
        if (caption.isEmpty()) caption = fit_detail::Plain(b->text()).trimmed();  // text buttons draw their window text
        if (caption.isEmpty()) return 0;
        const portui::CFont* f = fdui::CGlobalFont::GetBoldFont();
        return QFontMetrics(f && f->IsValid() ? f->qfont() : b->font()).horizontalAdvance(caption) + 12;
    }
    const QString text = fit_detail::Plain(b->text());
    if (text.trimmed().isEmpty()) return 0;
    const QFontMetrics fm(b->font());
    const QStyle* s = b->style();
    if (qobject_cast<QCheckBox*>(b))
        return s->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
               s->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b) + fit_detail::Widest(fm, text) + 2;
    if (qobject_cast<QRadioButton*>(b))
        return s->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, b) +
               s->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, b) + fit_detail::Widest(fm, text) + 2;
    return fit_detail::Widest(fm, text) + 2 * s->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) + 4;
}

inline void FitTextsInRows(portui::CWnd& dialog) {
    QWidget* dlg = dialog.widget();
    if (!dlg) return;
    struct Item {
        portui::CWnd* wnd;
        QWidget* w;
        QRect before;
    };
    std::vector<Item> items;
    for (QObject* o : dlg->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || w->isHidden()) continue;
        portui::CWnd* wnd = portui::CWnd::FromWidget(w);
        if (!wnd || dynamic_cast<fdui::CWndPopoTitle*>(wnd)) continue;
        items.push_back({wnd, w, w->geometry()});
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.w->x() < b.w->x(); });
    bool grew = false;
    for (Item& it : items) {
        if (qobject_cast<QGroupBox*>(it.w)) continue;
        const int need = TextNeedWidth(*it.wnd);
        const QRect r = it.w->geometry();
        if (need <= r.width()) continue;
        const int delta = need - r.width();
        it.w->setGeometry(r.x(), r.y(), need, r.height());
        grew = true;
        // the controls after it on its row move along
        for (Item& other : items) {
            if (other.w == it.w || qobject_cast<QGroupBox*>(other.w)) continue;
            const QRect o = other.w->geometry();
            const bool sameRow = o.top() < r.bottom() && o.bottom() > r.top();
            if (sameRow && o.left() >= r.right()) other.w->move(o.x() + delta, o.y());
        }
    }
    if (!grew) return;
    // a group box holds what it held
    for (Item& g : items) {
        if (!qobject_cast<QGroupBox*>(g.w)) continue;
        int right = g.w->geometry().right();
        for (const Item& it : items)
            if (it.w != g.w && g.before.contains(it.before)) right = std::max(right, it.w->geometry().right() + 8);
        QRect r = g.w->geometry();
        r.setRight(right);
        g.w->setGeometry(r);
    }
    int right = 0;
    for (const Item& it : items) right = std::max(right, it.w->geometry().right());
    const QRect c = dialog.GetClientRect();
    const int margin = 10;
    if (right + margin > c.width()) {
        const int delta = right + margin - c.width();
        // buttons along the right edge (OK, Cancel) stay along it
        for (Item& it : items) {
            const QRect b = it.before;
            if (qobject_cast<QPushButton*>(it.w) && b.right() >= c.width() - 4 * margin && it.w->geometry() == b)
                it.w->move(b.x() + delta, b.y());
        }
        const QRect g = dlg->geometry();
        dialog.MoveWindow(g.x(), g.y(), g.width() + delta, g.height());
    }
}

}  // namespace fdclient
