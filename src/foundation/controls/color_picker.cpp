/*
 * Shows a colour on a button and runs the exchange with the palette that changes it. A press opens
 * the palette and posts it the starting colour and then the press point; the palette answers with
 * a posted WM_LBUTTONUP carrying the colour, or with WM_PALETTE_MORE for the full dialog. Both
 * routes close the palette first and may then reach SetColorAndNotify. The palette object is
 * shared by the process, while paletteOpen_ tells whether this picker has it open; commitPending_
 * separates the palette's answer from an ordinary mouse release.
 */
#include "foundation/controls/color_picker.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include "foundation/controls/color_palette.h"
#include "foundation/tooltip/system_colours.h"

namespace fdui {

using namespace portui;

namespace {

// The pipette: AND and XOR masks of 16 rows, the left 8 pixels in the first byte.
constexpr uint8_t kAnd[16][2] = {{0xFF, 0xF1}, {0xFF, 0xE0}, {0xFF, 0xC0}, {0xFF, 0x00}, {0xFF, 0x81}, {0xFF, 0x03},
                                 {0xFE, 0x07}, {0xFC, 0x17}, {0xF8, 0x3F}, {0xF0, 0x7F}, {0xE0, 0xFF}, {0xC1, 0xFF},
                                 {0x83, 0xFF}, {0x87, 0xFF}, {0x0F, 0xFF}, {0x3F, 0xFF}};
constexpr uint8_t kXor[16][2] = {{0x00, 0x00}, {0x00, 0x0C}, {0x00, 0x08}, {0x00, 0x10}, {0x00, 0x00}, {0x00, 0x40},
                                 {0x00, 0xE0}, {0x01, 0xC0}, {0x03, 0x80}, {0x07, 0x00}, {0x0E, 0x00}, {0x1C, 0x00},
                                 {0x38, 0x00}, {0x30, 0x00}, {0x40, 0x00}, {0x00, 0x00}};

// Sole owner of the palette. Callers hold a reference to the pointer itself, so it can become null
// under them when another call closes the palette.
std::unique_ptr<CColorPalette>& OpenPaletteObject() {
    static std::unique_ptr<CColorPalette> palette;
    return palette;
}

// While this function is empty, ReadScreenPixel reads the real screen.
CColorPicker::PixelReader& Reader() {
    static CColorPicker::PixelReader reader;
    return reader;
}

QString Digits(COLORREF c) {
    return QString::asprintf("%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace

CColorPicker::CColorPicker() = default;

void CColorPicker::MakePipette() {
    // made with the window (cursors need the application); the system's cursors are 32
    // pixels, the pipette needs 16 to 99
    constexpr int kCursorSize = 32;
    if (pipette_ || kCursorSize < 16 || kCursorSize > 99) return;
    // The hot spot is the lower-left pixel of the 16 x 16 picture.
    pipette_ = CreateCursorFromImage(PipetteImage(kCursorSize), QPoint(0, 15));
}

CColorPicker::~CColorPicker() {
    // The shared palette may belong to another picker, so the flag is checked first.
    if (paletteOpen_) ClosePalette();
}

QImage CColorPicker::PipetteImage(int size) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The leftmost pixel is the highest bit: x = 9 reads bit 6 of the second byte.
            const int bit = 7 - (x % 8);
            const bool andBit = (kAnd[y][x / 8] >> bit) & 1;
            const bool xorBit = (kXor[y][x / 8] >> bit) & 1;
            // AND set without XOR leaves the screen as it is; with AND clear, XOR set gives white
            // and XOR clear gives black.
            if (andBit && !xorBit) continue;  // transparent
            // screen-inverting pixels (both set) are drawn black
            img.setPixel(x, y, (!andBit && xorBit) ? 0xFFFFFFFF : 0xFF000000);
        }
    return img;
}

void CColorPicker::SetPixelReader(PixelReader reader) { Reader() = std::move(reader); }

std::optional<COLORREF> CColorPicker::ReadScreenPixel(QPoint screen) {
    if (Reader()) return Reader()(screen);
    QScreen* s = QGuiApplication::screenAt(screen);
    if (!s) return std::nullopt;
    const QRect g = s->geometry();
    // The grab counts from the screen's own corner, so a point at x = 2000 on a screen that starts
    // at 1920 is read at 80.
    QImage px = s->grabWindow(0, screen.x() - g.x(), screen.y() - g.y(), 1, 1).toImage();
    if (px.isNull()) return std::nullopt;
    return FromQColor(px.pixelColor(0, 0));
}

CColorPalette* CColorPicker::Palette() { return OpenPaletteObject().get(); }

void CColorPicker::PreSubclassWindow() {
    CButton::PreSubclassWindow();
    SetOwnerDraw(true);
    MakePipette();
}

int CColorPicker::OnCreate() {
    SetOwnerDraw(true);
    MakePipette();
    return CButton::OnCreate();
}

void CColorPicker::OnDestroy() {
    if (paletteOpen_) ClosePalette();
    CButton::OnDestroy();
}

void CColorPicker::SetColorAndNotify(COLORREF colour) {
    colour_ = colour;
    // Posted, so the parent reacts after the new colour is stored.
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), static_cast<LPARAM>(m_hWnd));
    if (CWnd* text = m_hTextWnd ? CWnd::FromHandle(m_hTextWnd) : nullptr) text->SetWindowText(Digits(colour));
    Invalidate();
}

// ---- face ------------------------------------------------------------------------

void CColorPicker::DrawItem(DRAWITEMSTRUCT* dis) {
    if (!dis || !dis->dc) return;
    QPainter& dc = *dis->dc;
    const QRect client = GetClientRect();
    const QColor white = Qt::white, black = Qt::black;
    const QColor dark = ToQColor(GetSysColour(COLOR_3DDKSHADOW));
    const QColor face = ToQColor(GetSysColour(COLOR_BTNFACE));
    dc.save();
    dc.setRenderHint(QPainter::Antialiasing, false);
    const int L0 = client.left(), T0 = client.top(), R0 = L0 + client.width(), B0 = T0 + client.height();
    if (!paletteOpen_) {
        // 3D frame: white top and left, dark shadow bottom and right; a face-coloured
        // frame inside it
        dc.fillRect(QRect(L0, T0, R0 - L0 - 1, 1), white);
        dc.fillRect(QRect(L0, T0, 1, B0 - T0 - 1), white);
        dc.fillRect(QRect(R0 - 1, T0, 1, B0 - T0), dark);
        dc.fillRect(QRect(L0, B0 - 1, R0 - L0, 1), dark);
        dc.setPen(QPen(face, 1));
        dc.setBrush(Qt::NoBrush);
        dc.drawRect(QRect(L0 + 1, T0 + 1, R0 - L0 - 3, B0 - T0 - 3));
    }
    const QRect swatch(L0 + 3, T0 + 3, R0 - L0 - 6, B0 - T0 - 6);
    dc.fillRect(swatch, ToQColor(colour_));
    const int L = swatch.left() - 1, T = swatch.top() - 1;
    // For a 40 x 20 button the swatch covers x 3 to 36 and y 3 to 16, and the outline one pixel
    // outside it has L = 2, T = 2, R = 37 and B = 17.
    const int R = swatch.left() + swatch.width(), B = swatch.top() + swatch.height();
    auto line = [&](const QColor& c, QPoint a, QPoint b) {
        dc.setPen(QPen(c, 1));
        dc.drawLine(a, b);
    };
    line(dark, QPoint(R - 1, T), QPoint(L, T));
    line(dark, QPoint(L, T), QPoint(L, B));
    // The bottom edge turns up before the corner and runs round a notch, which in that example
    // covers x 32 to 37 and y 14 to 17.
    line(white, QPoint(L, B), QPoint(R - 6, B));
    line(white, QPoint(R - 6, B), QPoint(R - 6, B - 4));
    line(white, QPoint(R - 6, B - 4), QPoint(R, B - 4));
    line(white, QPoint(R, T), QPoint(R, B - 3));
    // the notch with a small downward arrow
    dc.fillRect(QRect(QPoint(R - 5, B - 3), QPoint(R, B)), face);
    // Rows of five, three and one pixels form the arrow.
    line(black, QPoint(R - 4, B - 2), QPoint(R, B - 2));
    line(black, QPoint(R - 3, B - 1), QPoint(R - 1, B - 1));
    line(black, QPoint(R - 2, B), QPoint(R - 2, B));
    dc.restore();
}

// ---- cursor and mouse ------------------------------------------------------------

BOOL CColorPicker::OnSetCursor(CWnd*, UINT hitTest, UINT) {
    // The palette sends hit-test 0 to ask for the pipette and HTCLIENT for the arrow; ordinary
    // messages over the button's client area also give the arrow.
    const bool pipette = paletteOpen_ && pipette_ && hitTest != static_cast<UINT>(HTCLIENT);
    showingPipette_ = pipette;
    const QCursor cursor = pipette ? *pipette_ : QCursor(Qt::ArrowCursor);
    CWnd* capture = CWnd::GetCapture();
    // An open palette normally holds the capture, so the cursor has to be set on its widget.
    if (capture && capture->widget()) capture->widget()->setCursor(cursor);
    else portui::SetCursor(cursor);
    return TRUE;
}

void CColorPicker::OnLButtonDown(UINT, QPoint p) {
    // the press is the picker's own: it opens the palette, which takes the mouse
    SetFocus();
    const QPoint screen = ClientToScreen(p);
    if (OpenPalette()) {
        // This follows the WM_PALETTE_INIT posted by OpenPalette, so the colour is set first. The
        // point stays in screen coordinates, which the palette compares with later mouse
        // positions.
        if (CColorPalette* palette = Palette())
            palette->PostMessage(WM_LBUTTONDOWN, static_cast<WPARAM>(colour_), MAKELPARAM(screen.x(), screen.y()));
    }
    Invalidate();
}

BOOL CColorPicker::OpenPalette() {
    auto& palette = OpenPaletteObject();
    if (!paletteOpen_) {
        // one palette at a time: another picker's palette closes first
        if (palette) {
            // Closing through the owning picker also clears that picker's paletteOpen_. It resets
            // the same pointer, so the check below finds a palette only if no such owner closed
            // it.
            if (auto* other = dynamic_cast<CColorPicker*>(CWnd::FromHandle(palette->Owner())); other && other != this)
                other->ClosePalette();
            if (palette) {
                palette->DestroyWindow();
                palette.reset();
            }
        }
        const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
        const QRect wr = GetWindowRect();
        int x = wr.left();
        int y = wr.top() + wr.height() - 1;
        // On a 1920-pixel screen x is held between 0 and 1920 - 191 = 1729.
        if (x > screenW - CColorPalette::kWidth) x = screenW - CColorPalette::kWidth;
        else if (x < 0) x = 0;
        // On a 1080-pixel screen a button with top 1000 and height 24 gives y = 1023, beyond 930,
        // so the palette moves up by its height to 873.
        if (y > screenH - CColorPalette::kHeight) y = y - CColorPalette::kHeight;
        palette = std::make_unique<CColorPalette>(m_hWnd);
        if (!palette->CreateEx(WS_EX_TOPMOST, this, QRect(x, y, CColorPalette::kWidth, CColorPalette::kHeight), 0,
                               WS_POPUP | WS_VISIBLE | WS_BORDER)) {
            // paletteOpen_ is set at the end, so after a failure the picker still counts as
            // closed.
            palette.reset();
            return FALSE;
        }
        palette->SetWindowText(QStringLiteral("Palatte"));
    }
    // A palette that is already open comes straight here and is given the colour, shown and
    // captured again.
    palette->PostMessage(WM_PALETTE_INIT, static_cast<WPARAM>(colour_), 0);
    palette->ShowWindow(SW_SHOW);
    palette->SetCapture();
    paletteOpen_ = true;
    return TRUE;
}

void CColorPicker::ClosePalette() {
    auto& palette = OpenPaletteObject();
    if (palette) {
        // The capture is given up while the window still exists.
        if (CWnd::GetCapture() == palette.get()) CWnd::ReleaseCapture();
        palette->DestroyWindow();
        palette.reset();
    }
    paletteOpen_ = false;
    // Cleared after the window is gone, so a commit noted on the way down cannot turn a later
    // release into a colour.
    commitPending_ = false;
    Invalidate();
}

void CColorPicker::Commit(COLORREF colour) {
    ClosePalette();
    // Choosing the present colour closes the palette without telling the parent.
    if (colour == colour_) {
        Invalidate();
        return;
    }
    SetColorAndNotify(colour);
}

void CColorPicker::RunFullDialog() {
    ClosePalette();
    HWND self = m_hWnd;
    CColorDialog dlg(0, CC_FULLOPEN, this);
    const INT_PTR result = dlg.DoModal();
    // The picker may be destroyed while the modal dialog runs its message loop; the handle lookup
    // shows this before a member is touched.
    if (CWnd::FromHandle(self) != this) return;
    // Unlike Commit, this notifies the parent even if the colour is the same.
    if (result == IDOK) SetColorAndNotify(dlg.GetColor());
}

LRESULT CColorPicker::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PALETTE_MORE) {
        RunFullDialog();
        return 0;
    }
    if (message == WM_LBUTTONUP) {
        // Checked before paletteOpen_, because the palette is still open when its answer arrives;
        // the colour would otherwise be forwarded to it as a release.
        if (commitPending_) {
            commitPending_ = false;
            Commit(static_cast<COLORREF>(wParam));
            return 0;
        }
        if (paletteOpen_) {
            // the release came here instead of to the palette that holds the mouse
            if (CColorPalette* palette = Palette()) {
                // The signed macros keep points left of or above the button negative. The palette
                // converts the point back to screen coordinates in OnLButtonUp.
                const QPoint screen = ClientToScreen(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
                const QPoint client = palette->ScreenToClient(screen);
                palette->SendMessage(WM_LBUTTONUP, wParam, MAKELPARAM(client.x(), client.y()));
            }
            return 0;
        }
    }
    return CButton::WindowProc(message, wParam, lParam);
}

}  // namespace fdui
