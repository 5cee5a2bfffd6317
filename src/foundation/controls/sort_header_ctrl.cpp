/*
 * Keeps a list header's colours, sort column and recorded titles, and paints the whole header from
 * them. The colour and sort setters store their values and invalidate; OnPaint then lets
 * PaintHeader draw into an off-screen image and copies that to the window. PaintHeader takes item
 * positions from the header control but titles from AddColumn, matched by index. Serialize carries
 * the column widths to and from a stream.
 */
#include "foundation/controls/sort_header_ctrl.h"

#include <QtCore/QDataStream>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPolygon>
#include <QtWidgets/QWidget>

#include "foundation/controls/draw_helpers.h"
#include "foundation/controls/global_font.h"

namespace fdui {

using namespace portui;

CSortHeaderCtrl::CSortHeaderCtrl()
    : arrow_(RGB(74, 76, 78)),
      frame_(RGB(166, 166, 166)),
      normalTop_(RGB(255, 255, 255)),
      normalBottom_(RGB(255, 255, 255)),
      sortTop_(RGB(171, 173, 178)),
      sortBottom_(RGB(230, 233, 239)) {}

CSortHeaderCtrl::~CSortHeaderCtrl() = default;

void CSortHeaderCtrl::SetSortArrow(int column, bool ascending) {
    sortColumn_ = column;
    ascending_ = ascending ? 1 : 0;
    HDITEM item;
    item.mask = HDI_FORMAT;
    if (GetItem(column, &item)) {
        item.fmt |= HDF_OWNERDRAW;
        SetItem(column, &item);
    }
    Invalidate();
}

void CSortHeaderCtrl::SetColors(const COLORREF& top, const COLORREF& bottom) {
    normalTop_ = top;
    normalBottom_ = bottom;
    Invalidate();
}

void CSortHeaderCtrl::SetSortColors(const COLORREF& top, const COLORREF& bottom) {
    sortTop_ = top;
    sortBottom_ = bottom;
    Invalidate();
}

// alignCodes_ starts as "1", so the code of column n sits at index n + 1: a left and then a right
// column give "102". A format outside the three cases gets the centre code.
void CSortHeaderCtrl::AddColumn(const QString& title, int format) {
    titles_.push_back(title);
    QChar code = u'1';
    switch (format) {
        case LVCFMT_LEFT: code = u'0'; break;
        case LVCFMT_CENTER: code = u'1'; break;
        case LVCFMT_RIGHT: code = u'2'; break;
        default: break;
    }
    alignCodes_.append(code);
}

void CSortHeaderCtrl::Serialize(QDataStream& ar, bool storing) {
    ar.setByteOrder(QDataStream::LittleEndian);
    // Without a window the count is -1, so storing writes nothing and loading applies nothing.
    const int count = widget() ? GetItemCount() : -1;
    if (storing) {
        if (count < 0) return;
        ar << static_cast<qint32>(count);
        for (int w : GetItemWidths()) ar << static_cast<qint32>(w);
        return;
    }
    qint32 stored = 0;
    ar >> stored;
    // When the counts differ, the widths that follow stay unread in the stream.
    if (ar.status() != QDataStream::Ok || stored != count || count < 0) return;
    std::vector<int> widths;
    for (int i = 0; i < count; ++i) {
        qint32 w = 0;
        ar >> w;
        if (ar.status() != QDataStream::Ok) return;  // a short archive changes nothing
        widths.push_back(std::max<qint32>(w, 0));
    }
    SetItemWidths(widths);
}

void CSortHeaderCtrl::ApplyHeightFactor() {
    if (!widget()) return;
    SetHeight(0);
    int natural = widget()->sizeHint().height();
    // The cast drops the fraction: a factor of 1.5 on a natural height of 25 gives 37.
    SetHeight(static_cast<int>(m_fHeightFactor * static_cast<float>(natural)));
}

void CSortHeaderCtrl::OnPaint(QPainter& dc) {
    QRect client = GetClientRect();
    if (client.isEmpty()) return;
    QImage memory(client.size(), QImage::Format_ARGB32_Premultiplied);
    memory.fill(Qt::white);
    {
        // The inner scope ends this painter before the image is read for the copy.
        QPainter mem(&memory);
        PaintHeader(mem);
    }
    dc.drawImage(0, 0, memory);
}

void CSortHeaderCtrl::PaintHeader(QPainter& dc) {
    const QRect client = GetClientRect();
    const int count = GetItemCount();
    const QFont& font = CGlobalFont::GetNormalFont()->qfont();
    dc.setFont(font);
    const int fontHeight = QFontMetrics(font).height();
    int lastRight = 0;
    for (int i = 0; i < count; ++i) {
        QRect r;
        if (!GetItemRect(i, &r)) continue;
        lastRight = std::max(lastRight, r.right() + 1);
        if (i == sortColumn_) {
            GradientFillV(&dc, r, sortTop_, sortBottom_);
            const int top = r.top();
            const int right = r.right() + 1;
            // Ascending points up, descending down. With the item's top at 0 and its exclusive
            // right edge at 100, ascending gives the corners (90, 11), (96, 11) and (93, 6).
            const int base = ascending_ ? top + 11 : top + 6;
            const int apex = ascending_ ? top + 6 : top + 11;
            QPolygon tri;
            tri << QPoint(right - 10, base) << QPoint(right - 4, base) << QPoint(right - 7, apex);
            dc.setPen(Qt::NoPen);
            dc.setBrush(ToQColor(arrow_));
            dc.drawPolygon(tri);
            dc.setBrush(Qt::NoBrush);
        } else {
            GradientFillV(&dc, r, normalTop_, normalBottom_);
        }
        QRect frame = r;
        if (i == 0) frame.adjust(-1, 0, 1, 0);
        else if (i != count - 1) frame.adjust(0, 0, 2, 0);
        // Pushes the horizontal edges just outside the item, so that only vertical separators show
        // within it: rows 0 to 23 get lines at -1 and 24.
        frame.adjust(0, -1, 0, 1);
        dc.setPen(ToQColor(frame_));
        dc.drawRect(frame.adjusted(0, 0, -1, -1));
        if (i < static_cast<int>(titles_.size())) {
            QRect text = r.adjusted(6, 0, 0, 0).translated(1, (r.height() - fontHeight) / 4);
            dc.setPen(ToQColor(m_clrText));
            dc.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, titles_[static_cast<size_t>(i)]);
        }
    }
    // lastRight is exclusive; with no items it is 0 and this strip covers the whole header.
    if (lastRight < client.right() + 1)
        GradientFillV(&dc, QRect(lastRight, client.top(), client.right() + 1 - lastRight, client.height()),
                      RGB(225, 225, 225), RGB(255, 255, 255));
}

}  // namespace fdui
