#pragma once
// A trackbar that paints its channel and thumb itself (custom draw) and shows a
// second value, the progress, as the filled part of the channel: the playback panes
// show the playing position with the thumb and how far the data has come with the
// filled part.
#include <QtGui/QImage>

#include "port/ui/portui.h"

class CProSliderCtrl : public portui::CSliderCtrl {
public:
    using COLORREF = portui::COLORREF;

    CProSliderCtrl();
    ~CProSliderCtrl() override;

    void SetProgressRange(int16_t low, int16_t high);
    int SetProgressPos(int pos);
    COLORREF SetBkColor(COLORREF c);
    COLORREF SetProgressColor(COLORREF c);
    COLORREF SetChannelColor(COLORREF c);
    COLORREF SetThumbColor(COLORREF c);
    void SetCurrentThumbColor(COLORREF c);

    COLORREF GetBkColor() const { return bkColor_; }
    COLORREF GetCurrentThumbColor() const { return thumbColor_; }
    int GetProgressPos() const { return progressPos_; }
    // The thumb's rectangle in client coordinates (TBM_GETTHUMBRECT).
    QRect GetThumbRect() const;

    // The filled part of the channel for a channel rectangle (before the channel's own
    // widening): from 9 along the channel by width (or height) x position / high.
    static QRect ProgressRect(const QRect& channel, int pos, int high);

    // Public as the callers use it: when set, the control draws the thumb itself.
    int m_bOwnThumb = 0;

    portui::BOOL OnChildNotify(portui::UINT message, portui::WPARAM wParam, portui::LPARAM lParam,
                               portui::LRESULT* result) override;
    void OnMouseMove(portui::UINT flags, QPoint p) override;
    void OnTimer(portui::UINT_PTR id) override;

private:
    portui::LRESULT OnCustomDraw(portui::NMCUSTOMDRAW* cd);
    void DrawChannel(QPainter& dc, const QRect& channel);
    void DrawThumb(QPainter& dc, const QRect& thumb, portui::UINT state);
    void Redraw();

    COLORREF bkColor_ = portui::RGB(230, 230, 229);
    COLORREF progressColor_ = portui::RGB(48, 48, 49);
    COLORREF channelColor_ = portui::RGB(111, 111, 111);
    int progressLow_ = 0, progressHigh_ = 0;
    int progressPos_ = 0;
    COLORREF hoverColor_ = portui::RGB(48, 48, 49);
    COLORREF normalColor_ = portui::RGB(48, 48, 49);
    COLORREF pressedColor_ = portui::RGB(48, 48, 49);
    COLORREF thumbColor_ = portui::RGB(48, 48, 49);
    QImage background_;  // the parent's picture under the control, taken once
};
