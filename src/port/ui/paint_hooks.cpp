// Paint hooks of statics, combo boxes and sliders: owner-drawn faces and items
// (DrawItem), colours chosen by the parent (WM_CTLCOLOR*) and custom draw of sliders
// (NM_CUSTOMDRAW by part: channel, thumb).
#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QStyleOptionSlider>
#include <QtWidgets/QStyledItemDelegate>

#include "port/ui/wnd_internal.h"

namespace portui {
namespace {

// Applies the parent's colours to this paint: the background is filled now (before
// the control paints over it), the text colour goes into the palette, set only when it
// differs (a palette change repaints).
void ApplyColours(QWidget* w, const CTLCOLOR& cc, QPalette::ColorRole textRole, QPalette::ColorRole backRole,
                  bool fillNow) {
    QPalette pal = w->palette();
    if (cc.textColor.isValid()) pal.setColor(textRole, cc.textColor);
    bool fill = cc.bkColor.isValid() && !cc.transparent;
    if (fill) pal.setColor(backRole, cc.bkColor);
    if (pal != w->palette()) w->setPalette(pal);
    // The painter ends with this block, before the control or PaintSlider opens its own on the
    // same widget; only one may be active at a time. Callers outside a paint event must pass
    // fillNow as false.
    if (fill && fillNow) {
        QPainter p(w);
        p.fillRect(w->rect(), cc.bkColor);
    }
}

UINT ItemState(const QWidget* w) {
    UINT state = 0;
    if (!w->isEnabled()) state |= ODS_DISABLED;
    if (w->hasFocus()) state |= ODS_FOCUS;
    return state;
}

// Items of an owner-drawn combo box's list are drawn by the control.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    // The combo box is also the QObject parent, so it owns the delegate and combo_ stays valid as
    // long as the delegate is used.
    OwnerDrawDelegate(QComboBox* combo) : QStyledItemDelegate(combo), combo_(combo) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        CWnd* o = CWnd::FromWidget(combo_);
        // The style is read on each call, so the delegate can sit on every combo box and fall back
        // to Qt's drawing for those that are not owner-drawn.
        if (!o || (o->GetStyle() & CBS_OWNERDRAWFIXED) != CBS_OWNERDRAWFIXED)
            return QStyledItemDelegate::paint(p, option, index);
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_COMBOBOX;
        dis.CtlID = o->GetDlgCtrlID();
        dis.itemID = static_cast<UINT>(index.row());
        dis.hwndItem = o->m_hWnd;
        dis.dc = p;
        dis.rcItem = option.rect;
        dis.itemData = static_cast<UINT_PTR>(index.data(Qt::UserRole).toULongLong());
        if (option.state & QStyle::State_Selected) dis.itemState |= ODS_SELECTED;
        if (!(option.state & QStyle::State_Enabled)) dis.itemState |= ODS_DISABLED;
        // The view goes on using this painter for other items, so a pen, font or clip set in
        // DrawItem must not carry over.
        p->save();
        o->DrawItem(&dis);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize base = QStyledItemDelegate::sizeHint(option, index);
        CWnd* o = CWnd::FromWidget(combo_);
        if (!o || (o->GetStyle() & CBS_OWNERDRAWFIXED) != CBS_OWNERDRAWFIXED) return base;
        // The struct starts with Qt's own size, so a MeasureItem that sets one field keeps the
        // other: a base of 120 by 18 with itemHeight set to 24 gives 120 by 24.
        MEASUREITEMSTRUCT mis;
        mis.CtlType = ODT_COMBOBOX;
        mis.CtlID = o->GetDlgCtrlID();
        mis.itemID = static_cast<UINT>(index.row());
        mis.itemWidth = static_cast<UINT>(base.width());
        mis.itemHeight = static_cast<UINT>(base.height());
        o->MeasureItem(&mis);
        return QSize(static_cast<int>(mis.itemWidth), static_cast<int>(mis.itemHeight));
    }

private:
    QComboBox* combo_;
};

QStyleOptionSlider SliderOption(const QSlider* s) {
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.subControls = QStyle::SC_None;
    opt.activeSubControls = QStyle::SC_None;
    opt.orientation = s->orientation();
    opt.maximum = s->maximum();
    opt.minimum = s->minimum();
    opt.tickPosition = s->tickPosition();
    opt.tickInterval = s->tickInterval();
    // Must run before direction is overwritten below. A horizontal slider in a right-to-left
    // layout without inverted appearance gives false != true, so it is upside down; a vertical one
    // is upside down unless inverted, which puts its minimum at the bottom.
    opt.upsideDown = s->orientation() == Qt::Horizontal ? (s->invertedAppearance() != (opt.direction == Qt::RightToLeft))
                                                        : !s->invertedAppearance();
    // The layout direction is already folded into upsideDown, so the style must not mirror the
    // slider a second time.
    opt.direction = Qt::LeftToRight;
    opt.sliderPosition = s->sliderPosition();
    opt.sliderValue = s->value();
    opt.singleStep = s->singleStep();
    opt.pageStep = s->pageStep();
    if (s->orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
    return opt;
}

// Custom draw of a slider: the parent is asked before painting; it may draw all of it,
// or be asked again per part and draw the parts it wants.
bool PaintSlider(CWnd* o, QSlider* s) {
    // A true result ends the paint event in the hook; false lets QSlider paint, by which time this
    // painter has been closed by the return.
    QPainter painter(s);
    NMCUSTOMDRAW cd;
    cd.hdr.code = NM_CUSTOMDRAW;
    cd.dwDrawStage = CDDS_PREPAINT;
    cd.dc = &painter;
    cd.rc = s->rect();
    // Kept so that after each notification the handle can be looked up again: a handler may
    // destroy or detach the control, and when the handle no longer maps to o the rest of the
    // painting is dropped.
    HWND h = o->m_hWnd;
    LRESULT r = NotifyParentEx(o, &cd.hdr);
    if (CWnd::FromHandle(h) != o) return true;
    // The default answer is compared whole, while the others are tested as bits and can be
    // combined, such as item notifications together with a post-paint one.
    if (r == CDRF_DODEFAULT) return false;  // Qt paints it as usual
    if (r & CDRF_SKIPDEFAULT) return true;
    QStyleOptionSlider opt = SliderOption(s);
    struct Part {
        UINT_PTR spec;
        QStyle::SubControl sc;
    };
    // Drawn from back to front, so the thumb ends up over the channel and the tick marks.
    for (Part part : {Part{TBCD_CHANNEL, QStyle::SC_SliderGroove}, Part{TBCD_TICS, QStyle::SC_SliderTickmarks},
                      Part{TBCD_THUMB, QStyle::SC_SliderHandle}}) {
        if (part.spec == TBCD_TICS && s->tickPosition() == QSlider::NoTicks) continue;
        // Stays the default when the parent did not ask for item notifications, so the style then
        // draws each part.
        LRESULT pr = CDRF_DODEFAULT;
        if (r & CDRF_NOTIFYITEMDRAW) {
            NMCUSTOMDRAW item;
            item.hdr.code = NM_CUSTOMDRAW;
            item.dwDrawStage = CDDS_ITEMPREPAINT;
            item.dc = &painter;
            item.dwItemSpec = part.spec;
            item.rc = s->style()->subControlRect(QStyle::CC_Slider, &opt, part.sc, s);
            if (part.spec == TBCD_THUMB && s->isSliderDown()) item.uItemState |= CDIS_SELECTED;
            if (!s->isEnabled()) item.uItemState |= CDIS_DISABLED;
            painter.save();
            pr = NotifyParentEx(o, &item.hdr);
            painter.restore();
            if (CWnd::FromHandle(h) != o) return true;
        }
        // The parent drew this part itself. Skipping the channel but not the thumb, for example,
        // puts the style's thumb over the parent's channel.
        if (pr & CDRF_SKIPDEFAULT) continue;
        // A copy with a single sub-control makes the style draw just this part and leaves opt
        // unchanged for the next rectangle query.
        QStyleOptionSlider partOpt = opt;
        partOpt.subControls = part.sc;
        s->style()->drawComplexControl(QStyle::CC_Slider, &partOpt, &painter, s);
    }
    if (r & CDRF_NOTIFYPOSTPAINT) {
        NMCUSTOMDRAW post;
        post.hdr.code = NM_CUSTOMDRAW;
        post.dwDrawStage = CDDS_POSTPAINT;
        post.dc = &painter;
        post.rc = s->rect();
        NotifyParentEx(o, &post.hdr);
    }
    return true;
}

// The style draws the frame and arrow first, then DrawItem fills the edit field over them. With
// nothing selected the index -1 becomes the largest UINT as itemID, and itemData is not filled in.
// ODS_COMBOBOXEDIT lets the control tell this face from an item of the list.
bool PaintOwnerDrawnCombo(CWnd* o, QComboBox* cb) {
    QPainter painter(cb);
    QStyleOptionComboBox opt;
    opt.initFrom(cb);
    opt.editable = cb->isEditable();
    opt.frame = cb->hasFrame();
    opt.subControls = QStyle::SC_All;
    cb->style()->drawComplexControl(QStyle::CC_ComboBox, &opt, &painter, cb);
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_COMBOBOX;
    dis.CtlID = o->GetDlgCtrlID();
    dis.itemID = static_cast<UINT>(cb->currentIndex());
    dis.itemState = ItemState(cb) | ODS_COMBOBOXEDIT;
    dis.hwndItem = o->m_hWnd;
    dis.dc = &painter;
    dis.rcItem = cb->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, cb);
    if (cb->currentIndex() >= 0) dis.itemData = static_cast<UINT_PTR>(cb->currentData(Qt::UserRole).toULongLong());
    o->DrawItem(&dis);
    return true;
}

// One stateless filter shared by all hooked widgets. Returning true from a paint event keeps the
// widget from painting itself; returning false lets Qt paint with the palette just set.
class PaintHook : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint && event->type() != QEvent::Show) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        // the drop-down list of a combo box asks for list colours when it shows
        if (event->type() == QEvent::Show) {
            // Only a combo box's list view carries this property, so a Show event of another
            // hooked widget finds no combo box and changes nothing.
            auto* cb = w ? qobject_cast<QComboBox*>(w->property("portui_combo").value<QObject*>()) : nullptr;
            CWnd* o = cb ? CWnd::FromWidget(cb) : nullptr;
            CTLCOLOR cc;
            if (o && AskCtlColor(o, CTLCOLOR_LISTBOX, &cc)) ApplyColours(w, cc, QPalette::Text, QPalette::Base, false);
            return false;
        }
        CWnd* o = CWnd::FromWidget(w);
        if (!o) return false;
        HWND h = o->m_hWnd;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // The low five bits hold the kind of static as one number, not as separate flags, so
            // they are masked and compared whole.
            if ((o->GetStyle() & 0x1F) == SS_OWNERDRAW) {
                QPainter painter(label);
                DRAWITEMSTRUCT dis;
                dis.CtlType = ODT_STATIC;
                dis.CtlID = o->GetDlgCtrlID();
                dis.itemID = 0;
                dis.itemState = ItemState(label);
                dis.hwndItem = o->m_hWnd;
                dis.dc = &painter;
                dis.rcItem = label->rect();
                o->DrawItem(&dis);
                return true;
            }
            CTLCOLOR cc;
            if (AskCtlColor(o, CTLCOLOR_STATIC, &cc) && CWnd::FromHandle(h) == o)
                ApplyColours(label, cc, QPalette::WindowText, QPalette::Window, true);
            return false;
        }
        if (auto* cb = qobject_cast<QComboBox*>(w)) {
            CTLCOLOR cc;
            if (AskCtlColor(o, CTLCOLOR_EDIT, &cc) && CWnd::FromHandle(h) == o)
                ApplyColours(cb, cc, QPalette::ButtonText, QPalette::Button, false);
            if (CWnd::FromHandle(h) != o) return true;
            // Comes after the colours are applied, so the face drawn here already uses the
            // parent's palette.
            if ((o->GetStyle() & CBS_OWNERDRAWFIXED) == CBS_OWNERDRAWFIXED) return PaintOwnerDrawnCombo(o, cb);
            return false;
        }
        if (auto* s = qobject_cast<QSlider*>(w)) {
            CTLCOLOR cc;
            if (AskCtlColor(o, CTLCOLOR_STATIC, &cc) && CWnd::FromHandle(h) == o)
                ApplyColours(s, cc, QPalette::WindowText, QPalette::Window, true);
            if (CWnd::FromHandle(h) != o) return true;
            return PaintSlider(o, s);
        }
        return false;
    }
};

// Created on first use and never deleted, so it stays valid for every widget that has it installed
// as a filter.
PaintHook& Hook() {
    static PaintHook* hook = new PaintHook;
    return *hook;
}

}  // namespace

// Hands back the same pointer, null included, so a call can wrap the expression that creates a
// widget.
QWidget* InstallPaintHook(QWidget* w) {
    if (!w) return w;
    w->installEventFilter(&Hook());
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        cb->setItemDelegate(new OwnerDrawDelegate(cb));
        // Links the list view back to its combo box, whose window is the one asked for colours.
        // The property and filter belong to the current view, so a view set later would have
        // neither.
        cb->view()->setProperty("portui_combo", QVariant::fromValue<QObject*>(cb));
        cb->view()->installEventFilter(&Hook());
    }
    return w;
}

}  // namespace portui
