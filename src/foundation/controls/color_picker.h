#pragma once
// CColorPicker: a push button that shows the current colour as a swatch. A press opens a
// small palette of 228 colours under it; moving the mouse over the palette previews a
// colour, moving it anywhere else on the screen picks up the colour of the pixel under
// the mouse (a pipette), and releasing the button commits the colour. A small button of
// the palette opens the full colour dialog instead. The owner learns about a change by a
// button-click command (WM_COMMAND with the button's id, code 0).
#include <QtCore/QPoint>
#include <QtGui/QCursor>

#include <functional>
#include <memory>
#include <optional>

#include "port/ui/portui.h"

namespace fdui {

class CColorPalette;

class CColorPicker : public portui::CButton {
public:
    // Messages between the palette and the button.
    static constexpr portui::UINT WM_PALETTE_INIT = portui::WM_USER + 1;   // to the palette: wParam colour
    static constexpr portui::UINT WM_PALETTE_MORE = portui::WM_USER + 2;   // to the button: full dialog

    CColorPicker();
    ~CColorPicker() override;

    // The edit or static window that mirrors the colour as six hexadecimal digits
    // (red first); 0 for none. Set by the owner.
    portui::HWND m_hTextWnd = 0;

    portui::COLORREF GetColor() const { return colour_; }
    // Stores the colour without telling anyone and without repainting.
    void SetColor(portui::COLORREF colour) { colour_ = colour; }
    // Stores the colour, posts the click command to the parent, writes the digits into
    // the text window and repaints.
    void SetColorAndNotify(portui::COLORREF colour);

    // Opens the palette under the button (or brings the open one back); false when its
    // window cannot be made.
    portui::BOOL OpenPalette();
    void ClosePalette();
    bool IsPaletteOpen() const { return paletteOpen_; }
    // The open palette (null when closed); one palette at a time in the process.
    static CColorPalette* Palette();

    bool HasPipette() const { return pipette_.has_value(); }
    const QCursor* Pipette() const { return pipette_ ? &*pipette_ : nullptr; }
    // True while the pipette was the last cursor the button chose.
    bool ShowingPipette() const { return showingPipette_; }
    // The pipette's picture: 16 x 16 in the top-left corner of a cursor of `size`.
    static QImage PipetteImage(int size);

    // The colour of a screen pixel (the screen grab of one pixel); tests replace it.
    using PixelReader = std::function<std::optional<portui::COLORREF>(QPoint screen)>;
    static void SetPixelReader(PixelReader reader);
    static std::optional<portui::COLORREF> ReadScreenPixel(QPoint screen);

    // The palette calls this right before posting its chosen colour as WM_LBUTTONUP.
    void NotePaletteCommit() { commitPending_ = true; }

    portui::LRESULT WindowProc(portui::UINT message, portui::WPARAM wParam, portui::LPARAM lParam) override;
    void PreSubclassWindow() override;
    int OnCreate() override;
    void OnDestroy() override;
    void DrawItem(portui::DRAWITEMSTRUCT* dis) override;
    portui::BOOL OnSetCursor(portui::CWnd* wnd, portui::UINT hitTest, portui::UINT message) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;

private:
    void MakePipette();
    void Commit(portui::COLORREF colour);
    void RunFullDialog();

    portui::COLORREF colour_ = portui::RGB(255, 0, 0);
    bool paletteOpen_ = false;
    bool commitPending_ = false;
    bool showingPipette_ = false;
    std::optional<QCursor> pipette_;
};

}  // namespace fdui
