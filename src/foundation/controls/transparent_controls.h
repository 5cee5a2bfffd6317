#pragma once
// Two controls without a background of their own, for panes painted with skin
// pictures: CmySliderControl, a track bar whose channel area shows the parent's
// background, and CTransparentStatic, a static text drawn over whatever the parent
// painted.
#include "foundation/controls/transparent_wnd.h"
#include "port/ui/portui.h"

class QPainter;

namespace fdui {

class CmySliderControl : public portui::CSliderCtrl, public CTransparentWnd {
public:
    CmySliderControl() = default;
    ~CmySliderControl() override;

    // Custom draw of the control's own parts (reflected NM_CUSTOMDRAW).
    portui::BOOL OnChildNotify(portui::UINT message, portui::WPARAM wParam, portui::LPARAM lParam,
                               portui::LRESULT* result) override;
};

class CTransparentStatic : public portui::CStatic, public CTransparentWnd {
public:
    // Static styles whose bits give the text-drawing flags.
    static constexpr portui::DWORD SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_WORDWRAP_BIT = 0x10;

    CTransparentStatic() = default;
    ~CTransparentStatic() override;

    portui::COLORREF m_clrText = 0;
    void SetTextColor(portui::COLORREF colour) { m_clrText = colour; }

    // Draws the window text over the parent's pixels (the paint handler).
    void OnPaint(QPainter& dc) override;
    void PreSubclassWindow() override;
    int OnCreate() override;

private:
    void TakePainting();
};

}  // namespace fdui
