#pragma once
// The motion-area picture: a picture static with a 11 x 9 grid over it on which the
// operator drags a rectangle of cells (columns 1 to 9, rows 1 to 7 are usable). It
// shows the device's area (green) until the operator makes a selection (blue); the
// owning dialog reads the selected cells after the paint that follows the drag.
#include <cstdint>

#include "foundation/controls/st_picture.h"

namespace fdclient {

using fdui::CStPicture;

class CStPictureEx : public CStPicture {
public:
    CStPictureEx();
    ~CStPictureEx() override;

    void SetMotionParam(const int32_t values[11]);
    // Shows the area and paints at once.
    void ShowSelection();
    void DrawOverlay(QPainter& dc, int left, int top, int right, int bottom) override;
    bool IsInGrid(QPoint p) const;

    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnMouseMove(portui::UINT flags, QPoint p) override;
    void OnLButtonUp(portui::UINT flags, QPoint p) override;

    // Members the owning dialog reads and sets directly.
    int m_bGridEnabled = 0;
    int m_nCellHeight = 0, m_nCellWidth = 0;
    int m_nLeft = 0, m_nTop = 0, m_nRight = 0, m_nBottom = 0;
    int m_bDragging = 0;
    QPoint m_ptSelStart, m_ptSelEnd;
    QPoint m_ptDragStart;
    int m_nFirstRow = 0, m_nFirstCol = 0, m_nLastRow = 0, m_nLastCol = 0;
    int32_t m_Motion[11] = {};
    int m_bShowArea = 0;
    int m_bDragDone = 0;
    QPoint m_ptMouse;
    int m_bMoving = 0;

private:
    void DrawMask(QPainter& dc, const int32_t* motion);
    void DrawSelection(QPainter& dc, QPoint p1, QPoint p2);
    void DrawDragFrame(QPainter& dc, QPoint from, QPoint to);
};

}  // namespace fdclient
