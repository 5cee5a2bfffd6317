/*
 * Paints a list header by itself and turns the second press of a double click into an ordinary
 * press. OnPaint reads the items from the base header, sorts them into display order, and passes
 * each visible one to DrawItem when it is owner-drawn, or else to DrawItemParts. It then adds the
 * separators and a raised edge around the whole row. Painting uses colours kept as members, which
 * the constructor reads first through OnSysColorChange.
 */
#include "x_header_ctrl.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>

#include <algorithm>

#include "mem_dc_ex.h"
#include "xlist_messages.h"
#include "foundation/tooltip/system_colours.h"

using namespace portui;

CXHeaderCtrl::CXHeaderCtrl() : textColour_(GetSysColour(COLOR_BTNTEXT)) { OnSysColorChange(); }

void CXHeaderCtrl::OnSysColorChange() {
    highlight_ = GetSysColour(COLOR_BTNHIGHLIGHT);
    shadow_ = GetSysColour(COLOR_BTNSHADOW);
    face_ = GetSysColour(COLOR_BTNFACE);
    buttonText_ = GetSysColour(COLOR_BTNTEXT);
}

// The size is taken only from a list that holds at least one image. A null or empty list still
// goes to the base class, but the earlier size stays.
CImageList* CXHeaderCtrl::SetImageList(CImageList* list) {
    if (list && list->GetImageCount() > 0) {
        imageWidth_ = list->GetImageSize().width();
        imageHeight_ = list->GetImageSize().height();
    }
    return CHeaderCtrl::SetImageList(list);
}

// Qt delivers the second press of a quick pair as a double-click event, so without this the second
// click would not count as a press.
void CXHeaderCtrl::OnLButtonDblClk(UINT, QPoint p) {
    // answered as a press with the same point: the header's own press handling runs
    QWidget* w = widget();
    if (!w) return;
    // A scroll area takes its mouse input on the viewport, so the point is mapped into the
    // viewport's coordinates first.
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    QWidget* target = area ? area->viewport() : w;
    QPoint local = target->mapFrom(w, p);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(target->mapToGlobal(local)), Qt::LeftButton,
                      Qt::LeftButton, QApplication::keyboardModifiers());
    // sendEvent returns only after the event has been handled, so an event on the stack is enough.
    QApplication::sendEvent(target, &press);
}

void CXHeaderCtrl::OnPaint(QPainter& paint) {
    const QRect client = GetClientRect();
    // A painter without clipping stands for a repaint of the whole client area.
    const QRect clip = paint.hasClipping() ? paint.clipBoundingRect().toAlignedRect() & client : client;
    if (clip.isEmpty()) return;
    CMemDCEx mem(&paint);
    QPainter& dc = *mem;
    dc.fillRect(clip, ToQColor(face_));
    if (widget()) dc.setFont(widget()->font());
    const int count = GetItemCount();
    // display order
    std::vector<std::pair<int, int>> order;
    for (int i = 0; i < count; ++i) {
        HDITEM item;
        item.mask = HDI_ORDER;
        GetItem(i, &item);
        order.emplace_back(item.iOrder, i);
    }
    // Pairs compare by order first and by item index second. Orders 2, 0, 1 for items 0, 1, 2 give
    // a visiting sequence of 1, 2, 0.
    std::sort(order.begin(), order.end());
    int total = 0;
    for (size_t v = 0; v < order.size(); ++v) {
        const int index = order[v].second;
        HDITEM item;
        item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_IMAGE | HDI_LPARAM;
        GetItem(index, &item);
        item.pszText.truncate(159);
        QRect r;
        GetItemRect(index, &r);
        // Summed before the skip below; a negative width counts as 0. The outer edge after the
        // loop depends on this sum.
        total += std::max(item.cxy, 0);
        if (r.width() <= 0) continue;
        if (item.fmt & HDF_OWNERDRAW) {
            DRAWITEMSTRUCT dis;
            dis.CtlType = ODT_HEADER;
            dis.CtlID = GetDlgCtrlID();
            dis.itemID = static_cast<UINT>(index);
            dis.itemState = 0;
            dis.hwndItem = GetSafeHwnd();
            dis.dc = &dc;
            dis.rcItem = r;
            dis.itemData = static_cast<UINT_PTR>(item.lParam);
            // Save and restore keep pen, brush or font changes made for one item from reaching the
            // next.
            dc.save();
            DrawItem(&dis);
            dc.restore();
        } else {
            dc.save();
            // QRect::right() is the last pixel inside, so 1 is added to get the exclusive edge. An
            // item at 0 with width 100 and spacing 6 gets its parts between 6 and 94.
            DrawItemParts(dc, r.left() + spacing_, r.top(), r.right() + 1 - spacing_, r.bottom() + 1, item);
            dc.restore();
        }
        // The dark line takes the item's last pixel column and the light line the first column of
        // its neighbour. The last item in display order gets none.
        if (v + 1 < order.size()) {
            const int right = r.right() + 1;
            dc.setPen(ToQColor(shadow_));
            dc.drawLine(right - 1, r.top() + 2, right - 1, r.bottom() + 1 - 2);
            dc.setPen(ToQColor(highlight_));
            dc.drawLine(right, r.top() + 2, right, r.bottom() + 1 - 2);
        }
    }
    if (total > 0) {
        QRect frame = client;
        // The edge stops where the items end: items totalling 300 in a client 500 wide give an
        // edge 300 wide.
        frame.setWidth(std::min(total, client.width()));
        dc.setPen(ToQColor(highlight_));
        dc.drawLine(frame.topLeft(), frame.topRight());
        dc.drawLine(frame.topLeft(), frame.bottomLeft());
        dc.setPen(ToQColor(shadow_));
        dc.drawLine(frame.bottomLeft(), frame.bottomRight());
        dc.drawLine(frame.topRight(), frame.bottomRight());
    }
}

// `left` moves right as parts are drawn, so the text gets whatever room remains. The result is 0
// when no text was drawn.
int CXHeaderCtrl::DrawItemParts(QPainter& dc, int left, int top, int right, int bottom, const HDITEM& item) {
    const int height = bottom - top;
    if (item.iImage != 0 && right > left) {
        int used = 0;
        if (CImageList* images = GetImageList()) {
            const QSize s = images->GetImageSize();
            if (item.iImage >= 0 && item.iImage < images->GetImageCount()) {
                // A column too narrow for the image crops it on the right instead of scaling it.
                const int w = std::min(s.width(), right - left);
                QImage image = images->GetImage(item.iImage).copy(0, 0, w, s.height());
                dc.drawImage(QPoint(left, top + (height - s.height()) / 2), image);
            }
            // The room is reserved even for an index outside the list, so the text starts at the
            // same place as beside a drawn image.
            used = std::min(s.width(), right - left);
        } else {
            const QRect box(left, top + (height - 13) / 2, 13, 13);
            dc.fillRect(box, ToQColor(GetSysColour(COLOR_WINDOW)));
            dc.setPen(ToQColor(xlist::kBoxFrame));
            dc.setBrush(Qt::NoBrush);
            dc.drawRect(box.adjusted(0, 0, -1, -1));
            if (item.iImage == 2) xlist::DrawTick(dc, box.topLeft());
            used = 13;
        }
        left += used + spacing_;
    }
    // (the window layer's header items carry no bitmap: the bitmap part is never drawn)
    const int width = right - left;
    if ((item.fmt & HDF_STRING) && !item.pszText.isEmpty() && width > 0) {
        const QFontMetrics fm = dc.fontMetrics();
        const int justify = item.fmt & HDF_JUSTIFYMASK;
        const Qt::Alignment align = (justify == HDF_CENTER ? Qt::AlignHCenter
                                     : justify == HDF_RIGHT ? Qt::AlignRight
                                                            : Qt::AlignLeft) | Qt::AlignVCenter;
        dc.setPen(ToQColor(textColour_));
        dc.drawText(QRect(left, top, width, height), static_cast<int>(align),
                    fm.elidedText(item.pszText, Qt::ElideRight, width));
        // Measured on the full text and capped at the room, so a shortened text reports the whole
        // width.
        return std::min(fm.horizontalAdvance(item.pszText), width);
    }
    return 0;
}
