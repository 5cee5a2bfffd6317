#pragma once
// A horizontal slider drawn from two pictures: the channel picture right of the
// position and the active-channel picture left of it. Either can be drawn through a
// transparent colour over what lies under the control. Dragging and the keyboard move
// the position; the parent hears of it by posted messages (wParam the control id,
// lParam the position).
#include <QtGui/QImage>

#include <string>

#include "port/ui/portui.h"

inline constexpr portui::UINT WM_SLIDER_TRACKING = 10449;
inline constexpr portui::UINT WM_SLIDER_CHANGED = 10450;

class CBitmapSlider : public portui::CStatic {
public:
    using COLORREF = portui::COLORREF;
    static constexpr COLORREF kPixelColour = 0xFF000000;  // take the colour of pixel (x, y)

    CBitmapSlider();
    ~CBitmapSlider() override;

    // Pictures by resource number (0 for no active channel); false when one cannot be
    // loaded. The control takes the channel picture's size.
    bool SetBitmapChannel(int channelId, int activeId, bool transparent, COLORREF clrTrans = kPixelColour,
                          int xPixel = 0, int yPixel = 0);
    // The same with pictures already decoded (null channel: none).
    bool SetBitmapChannel(const QImage& channel, const QImage& active, bool transparent,
                          COLORREF clrTrans = kPixelColour, int xPixel = 0, int yPixel = 0);
    void SetRangeMin(int minimum, int maximum, bool redraw = false);
    void SetRangeMax(int maximum, bool redraw = false);
    void SetPos(int pos);
    int GetPos() const { return pos_; }
    int GetRangeMin() const { return min_; }
    int GetRangeMax() const { return max_; }
    int SetPageSize(int size);
    void EnableSlider(bool enable) { enabled_ = enable; Invalidate(portui::FALSE); }
    void DrawFocusRect(bool draw) { drawFocusRect_ = draw; }

    int PosToX(int pos) const;
    int XToPos(int x) const;

    // The owner sets the left and right margins directly.
    int m_nMarginLeft = 0, m_nMarginRight = 0, m_nMarginTop = 0, m_nMarginBottom = 0;

    int OnCreate() override;
    void PreSubclassWindow() override;
    void OnDestroy() override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnMouseMove(portui::UINT flags, QPoint p) override;
    void OnLButtonUp(portui::UINT flags, QPoint p) override;
    void OnKeyDown(portui::UINT vk, portui::UINT repeat, portui::UINT flags) override;
    // A window that takes the mouse (a modal dialog coming up) ends a drag where it is.
    void OnCancelMode() override;
    void OnSetFocus(portui::CWnd* old) override;
    void OnKillFocus(portui::CWnd* next) override;

    // The program folder whose resource table names the pictures (tests point it at
    // the build's program folder; empty: this program's).
    static void SetAppDirForTesting(const std::string& dir);

    // Pixels of the transparent colour made see-through (the mask of the picture).
    static QImage BuildMask(const QImage& bitmap, COLORREF colour, int x, int y);

private:
    void Setup();
    void Paint(QPainter& dc);
    void Notify(portui::UINT message);

    int max_ = 100, min_ = 0, pos_ = 0, page_ = 20;
    int width_ = 0, height_ = 0;
    bool hasFocus_ = false, dragging_ = false, enabled_ = true, drawFocusRect_ = true;
    int dragOffset_ = 0;
    bool channelPresent_ = false, activePresent_ = false, transparent_ = false;
    QImage channel_, active_;
};
