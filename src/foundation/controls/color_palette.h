#pragma once
// The pop-up palette of the colour picker: 19 x 12 cells of 10 pixels (a grey column and
// the 216 colours of the 6 x 6 x 6 cube), a preview of the current colour with its
// digits, and the more-colours button. It holds the mouse capture while open and tells
// its picker about the chosen colour and the cursor to show.
#include <QtCore/QPoint>

#include <memory>

#include "port/ui/portui.h"

namespace fdui {

class CColorPalette : public portui::CWnd {
public:
    static constexpr int kWidth = 191, kHeight = 150;
    static constexpr int kColumns = 19, kRows = 12, kPitch = 10;
    static constexpr portui::UINT kMoreButtonId = 100;

    explicit CColorPalette(portui::HWND owner);
    ~CColorPalette() override;

    // The colour of a cell (index = column + 19 x row).
    static portui::COLORREF CellColour(int index);
    // The cell under a point of the palette's client area; -1 on a grid line or below
    // the grid.
    static int CellAt(QPoint client);

    portui::COLORREF CurrentColour() const;
    portui::COLORREF InitialColour() const;
    int HoveredCell() const;
    bool Moved() const;
    portui::CWnd* MoreButton() const;
    portui::HWND Owner() const { return owner_; }

    portui::LRESULT WindowProc(portui::UINT message, portui::WPARAM wParam, portui::LPARAM lParam) override;
    int OnCreate() override;
    void OnPaint(QPainter& dc) override;
    portui::BOOL OnSetCursor(portui::CWnd* wnd, portui::UINT hitTest, portui::UINT message) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnMouseMove(portui::UINT flags, QPoint p) override;
    void OnLButtonUp(portui::UINT flags, QPoint p) override;
    portui::BOOL OnCommand(portui::WPARAM wParam, portui::LPARAM lParam) override;
    // The palette lost the activation.
    void OnDeactivate();

    // Draws the more-colours button (its own drawing hook).
    void DrawMoreButton(QPainter& dc, portui::UINT itemState, const QRect& rect) const;

private:
    void Finish(QPoint screen, portui::LPARAM lParam);
    void TellOwnerCursor(bool pipette);
    struct Parts;
    std::unique_ptr<Parts> parts_;
    portui::HWND owner_;
};

}  // namespace fdui
