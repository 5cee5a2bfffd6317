/*
 * Overlays a picture with an 11 x 9 grid and turns a mouse drag into a block of cells. The mouse
 * handlers record points and flags and ask for a repaint; DrawOverlay then picks what to show from
 * those flags. It also stores the cell size and the origin that IsInGrid and the drawing helpers
 * use, so hit tests follow the last paint made with the grid enabled. The selected rows and
 * columns are worked out in DrawSelection, during painting.
 */
#include "st_picture_ex.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>

#include <cstring>

namespace {

// The motion-detection grid lines: a 2-pixel pen of colour 0xCD5A6A (0x00BBGGRR), as
// the device configuration's motion area draws them.
void DrawMotionGrid(QPainter& dc, int left, int top, int right, int bottom) {
    const int w = (right - left) / 11, h = (bottom - top) / 9;
    dc.save();
    dc.setPen(QPen(portui::ToQColor(0xCD5A6A), 2, Qt::SolidLine));
    // Drops the division remainder and the outer column, so the rows end on the last vertical
    // line: for a width of 360, w is 32, the remainder 8 and xEnd is left + 320.
    const int xEnd = right - ((right - left) % 11) - w;
    for (int k = 1; k <= 8; ++k) dc.drawLine(left + w, top + k * h, xEnd, top + k * h);
    for (int k = 1; k <= 10; ++k) dc.drawLine(left + k * w, top + h, left + k * w, top + 8 * h);
    dc.restore();
}

}  // namespace

namespace fdclient {

CStPictureEx::CStPictureEx() = default;
CStPictureEx::~CStPictureEx() = default;

void CStPictureEx::SetMotionParam(const int32_t values[11]) {
    std::memset(m_Motion, 0, sizeof(m_Motion));
    // Null leaves the area empty; nothing is repainted here.
    if (values) std::memcpy(m_Motion, values, sizeof(m_Motion));
}

void CStPictureEx::ShowSelection() {
    m_bShowArea = 1;
    if (GetSafeHwnd()) {
        Invalidate(portui::FALSE);
        UpdateWindow();
    }
}

bool CStPictureEx::IsInGrid(QPoint p) const {
    const int l = m_nLeft + m_nCellWidth, t = m_nTop + m_nCellHeight;
    const int r = m_nLeft + 10 * m_nCellWidth, b = m_nTop + 8 * m_nCellHeight;
    return p.x() >= l && p.x() <= r && p.y() >= t && p.y() <= b;
}

void CStPictureEx::DrawOverlay(QPainter& dc, int l, int t, int r, int b) {
    if (!m_bGridEnabled) return;
    DrawMotionGrid(dc, l, t, r, b);
    m_nCellHeight = (b - t) / 9;
    m_nCellWidth = (r - l) / 11;
    m_nLeft = l;
    m_nTop = t;
    m_nRight = r;
    m_nBottom = b;
    if (!m_bShowArea) return;
    if (!m_bMoving) {
        if (!m_bDragDone) DrawMask(dc, m_Motion);
        else DrawSelection(dc, m_ptSelStart, m_ptSelEnd);
        return;
    }
    if (IsInGrid(m_ptDragStart) || IsInGrid(m_ptMouse)) DrawDragFrame(dc, m_ptDragStart, m_ptMouse);
}

// Draws the bounding block of the device's area: rows run from the first to the last non-zero
// entry of 1 to 7, and the columns come from the first such entry alone. Bit 10 is the leftmost
// column, so bits 6 and 7 set in rows 2 to 4 fill columns 3 and 4.
void CStPictureEx::DrawMask(QPainter& dc, const int32_t* motion) {
    int firstRow = 0, lastRow = 0;
    int32_t mask = 0;
    for (int r = 1; r <= 7; ++r) {
        if (motion[r] == 0) continue;
        if (!firstRow) {
            firstRow = r;
            mask = motion[r];
        }
        lastRow = r;
    }
    if (mask <= 0 || m_nCellWidth <= 0 || m_nCellHeight <= 0) return;
    int f = -1, h = -1;
    for (int bit = 0; bit <= 10; ++bit) {
        if (mask & (1 << bit)) {
            if (f < 0) f = bit;
            h = bit;
        }
    }
    if (f < 0) return;
    // QRect takes its bottom-right corner as inclusive, hence the - 1.
    const QRect area(QPoint(m_nLeft + (10 - h) * m_nCellWidth, m_nTop + firstRow * m_nCellHeight),
                     QPoint(m_nLeft + (11 - f) * m_nCellWidth - 1, m_nTop + (lastRow + 1) * m_nCellHeight - 1));
    dc.fillRect(area, portui::ToQColor(0x00FF00));
}

void CStPictureEx::DrawSelection(QPainter& dc, QPoint p1, QPoint p2) {
    const int cw = m_nCellWidth, ch = m_nCellHeight;
    if (cw <= 0 || ch <= 0) return;
    int x1 = std::min(p1.x(), p2.x()), x2 = std::max(p1.x(), p2.x());
    int y1 = std::min(p1.y(), p2.y()), y2 = std::max(p1.y(), p2.y());
    if (x1 == x2) x2 = x1 + 1;
    if (y1 == y2) y2 = y1 + 1;
    // Rounds up and steps back one, so a point on a grid line belongs to the cell before it: with
    // size 32 and origin 0, 64 gives cell 1 and 65 gives cell 2.
    auto cell = [](int size, int origin, int coord) { return (size - origin + coord - 1) / size - 1; };
    int firstCol = cell(cw, m_nLeft, x1), lastCol = cell(cw, m_nLeft, x2);
    int firstRow = cell(ch, m_nTop, y1), lastRow = cell(ch, m_nTop, y2);
    firstCol = std::clamp(firstCol, 1, 9);
    lastCol = std::clamp(lastCol, 1, 9);
    firstRow = std::clamp(firstRow, 1, 7);
    lastRow = std::clamp(lastRow, 1, 7);
    m_nFirstRow = firstRow;
    m_nFirstCol = firstCol;
    m_nLastRow = lastRow;
    m_nLastCol = lastCol;
    const QRect area(QPoint(m_nLeft + firstCol * cw, m_nTop + firstRow * ch),
                     QPoint(m_nLeft + (lastCol + 1) * cw - 1, m_nTop + (lastRow + 1) * ch - 1));
    dc.fillRect(area, portui::ToQColor(0xFF0000));
}

void CStPictureEx::DrawDragFrame(QPainter& dc, QPoint from, QPoint to) {
    dc.save();
    dc.setPen(QPen(portui::ToQColor(0x00FF00), 1, Qt::DashDotDotLine));
    dc.setBrush(Qt::NoBrush);
    dc.drawRect(QRect(from, to).normalized());
    dc.restore();
}

void CStPictureEx::OnLButtonDown(portui::UINT flags, QPoint p) {
    m_ptDragStart = p;
    m_bDragging = 1;
    CStPicture::OnLButtonDown(flags, p);
}

void CStPictureEx::OnMouseMove(portui::UINT flags, QPoint p) {
    if (m_bDragging) {
        m_ptMouse = p;
        m_bMoving = 1;
        Invalidate(portui::TRUE);
    }
    CStPicture::OnMouseMove(flags, p);
}

void CStPictureEx::OnLButtonUp(portui::UINT flags, QPoint p) {
    // One end inside the grid is enough, because DrawSelection clamps the other to the nearest
    // usable cell.
    if (IsInGrid(m_ptDragStart) || IsInGrid(p)) {
        m_ptSelStart = m_ptDragStart;
        m_ptSelEnd = p;
        m_bDragging = 0;
        m_bDragDone = 1;
        m_bMoving = 0;
        Invalidate(portui::TRUE);
    }
    CStPicture::OnLButtonUp(flags, p);
}

}  // namespace fdclient
