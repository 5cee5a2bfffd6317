#pragma once
// A horizontal slider drawn entirely from skin pictures: a background, a channel and a
// thumb that changes while dragged. It tells its parent of moves while dragging and of
// the release (two configurable messages, wParam and lParam 0; the parent reads the
// position) and can print its position as a time under the thumb.
#include <QtCore/QRect>

#include <array>
#include <memory>
#include <string>

#include "port/ui/portui.h"

namespace fdui {
class CImgBase;
}

namespace fdclient {

class CWndSlider : public portui::CWnd {
public:
    static constexpr portui::UINT_PTR kTimerDrag = 1;
    enum Picture { kBackground = 1, kThumb = 2, kThumbDragging = 3, kSpare = 4, kChannel = 5 };

    CWndSlider();
    ~CWndSlider() override;

    // Picture number 1..5 from a file; false when it could not be loaded.
    bool LoadImage(int picture, const std::string& path);
    // True when picture 1..5 holds a loaded picture.
    bool HasPicture(int picture) const;
    // Ignored while dragging.
    void SetPos(int pos);
    int GetPos() const { return m_nPos; }
    bool dragging() const { return m_bDragging != 0; }
    QRect thumbRect() const { return m_rcThumb; }
    QRect channelRect() const { return m_rcChannel; }
    double pixelsPerUnit() const { return m_dPixelsPerUnit; }

    // Set by the owner after construction.
    portui::COLORREF m_clrBack = 0x2C2C2C;
    int m_nMarginLeft = 0, m_nMarginRight = 0;
    int m_nChannelHeight = 4;
    int m_nThumbWidth = 7;
    int m_nRange = 8;
    int m_bShowTime = 0;
    portui::UINT m_uReleaseMsg = 0;
    portui::UINT m_uMovingMsg = 0;

    void OnPaint(QPainter& dc) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnLButtonUp(portui::UINT flags, QPoint p) override;
    void OnMouseMove(portui::UINT flags, QPoint p) override;
    void OnTimer(portui::UINT_PTR id) override;
    // A window that takes the mouse (a modal dialog coming up) ends a drag where it is,
    // and a press still waiting for the drag timer starts none.
    void OnCancelMode() override;

    // The layout the paint uses, for a client rectangle (also fills the rectangles).
    void Measure(const QRect& client);

private:
    void PosFromX(int x);
    void Notify(portui::UINT msg);

    std::array<std::unique_ptr<fdui::CImgBase>, 5> m_images;
    double m_dPixelsPerUnit = 0.0;
    QRect m_rcThumb, m_rcChannel;
    int m_nPos = 5;
    int m_bDragging = 0;
};

}  // namespace fdclient
