#pragma once
// CGuiCheckBox: a check box drawn by the program: a flat 13 x 13 box framed in the
// highlight colour, a thick tick in its own colour and the caption in its own colour.
// The checked state flips when the left button is released over the box, after the
// click notification has gone to the parent (owners read `checked` in their click
// handler and see the state before the click).
#include "port/ui/portui.h"

namespace fdui {

class CGuiCheckBox : public portui::CButton {
public:
    static constexpr portui::UINT_PTR kTimerId = 1;
    static constexpr portui::DWORD BS_LEFTTEXT = 0x20;

    CGuiCheckBox();
    ~CGuiCheckBox() override = default;

    int checked = 0;
    portui::COLORREF m_clrFrame;
    portui::COLORREF m_clrTick = portui::RGB(0, 170, 170);
    portui::COLORREF m_clrText = 0;

    void SetCheckState(int state);
    void SetTextColor(portui::COLORREF colour) { m_clrText = colour; }

    void PreSubclassWindow() override;
    int OnCreate() override;
    void DrawItem(portui::DRAWITEMSTRUCT* dis) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnLButtonUp(portui::UINT flags, QPoint p) override;
    void OnLButtonDblClk(portui::UINT flags, QPoint p) override;
    void OnTimer(portui::UINT_PTR id) override;

    // The box inside the item rectangle (exposed for drawing checks).
    static QRect BoxRect(const QRect& item, portui::DWORD style);

private:
    void MakeOwnerDrawn();
    bool pressed_ = false;
};

}  // namespace fdui
