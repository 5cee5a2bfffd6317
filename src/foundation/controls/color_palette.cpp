/*
 * Draws a pop-up grid of colours and turns mouse movement, over it or elsewhere on the screen,
 * into a current colour that its picker finally receives. The picker posts the starting colour and
 * then the press; moves update the shared PaletteState, painting reads it, and a release or a lost
 * activation goes through Finish, which posts the colour back. Messages that make the picker
 * destroy the palette are posted, not sent, so the palette's own handler returns first.
 */
#include "foundation/controls/color_palette.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "foundation/controls/color_picker.h"
#include "foundation/tooltip/system_colours.h"

namespace fdui {

using namespace portui;

namespace {

// The palette's state lives for the process (one palette at a time); the hovered cell
// is kept from one opening to the next.
struct PaletteState {
    COLORREF initial = 0;
    // Screen coordinates of the press, compared with later screen positions to tell a real move
    // from a message at the same spot.
    QPoint down{-1, -1};
    bool moved = false;
    COLORREF current = 0;
    HWND owner = 0;
    // Cell index, or -1 when the mouse is on a grid line, below the grid or outside the window.
    int hovered = -1;
};
PaletteState& State() {
    static PaletteState state;
    return state;
}

// The window has a one-pixel border around its client area.
constexpr int kBorder = 1;
constexpr COLORREF kLightGrey = RGB(192, 192, 192);

QColor C(COLORREF c) { return ToQColor(c); }

// The more-colours button: owner-drawn, drawn by the palette.
class MoreColoursButton : public CButton {
public:
    explicit MoreColoursButton(CColorPalette* palette) : palette_(palette) {}
    void DrawItem(DRAWITEMSTRUCT* dis) override {
        if (dis && dis->dc) palette_->DrawMoreButton(*dis->dc, dis->itemState, dis->rcItem);
    }

private:
    CColorPalette* palette_;
};

// Deactivation of the palette window.
class ActivationWatch : public QObject {
public:
    // The watcher is a child of the widget and is deleted with it. It keeps a handle, so the
    // palette is looked up anew for each deactivation.
    ActivationWatch(QWidget* w, HWND palette) : QObject(w), palette_(palette) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::WindowDeactivate)
            if (auto* p = dynamic_cast<CColorPalette*>(CWnd::FromHandle(palette_))) p->OnDeactivate();
        return false;
    }

private:
    HWND palette_;
};

}  // namespace

struct CColorPalette::Parts {
    std::unique_ptr<MoreColoursButton> more;
    CFont font;
};

CColorPalette::CColorPalette(HWND owner) : parts_(std::make_unique<Parts>()), owner_(owner) {}

CColorPalette::~CColorPalette() {
    // The body runs before the members are destroyed, so the window goes while the button and font
    // in parts_ still exist.
    if (GetSafeHwnd()) DestroyWindow();
}

COLORREF CColorPalette::CellColour(int index) {
    if (index < 0 || index >= kColumns * kRows) return 0;
    const int col = index % kColumns, row = index / kColumns;
    if (col == 0) {
        // Greys fall in steps of 23 from 255 in row 0 to 48 in row 9; the last two rows are set to
        // 23 and 0, where the formula would give 25 and 2.
        const int g = row <= 9 ? 255 - 23 * row : row == 10 ? 23 : 0;
        return RGB(g, g, g);
    }
    const int half = row / 6;        // top six rows, then the bottom six
    const int blue = 51 * (row % 6);  // down each column
    const int green = 51 * ((col - 1) % 6);
    // Six columns share one red level, and the lower half adds three levels. Cell 141 is column 8,
    // row 7: red 51 * (1 + 3) = 204, green 51, blue 51.
    const int red = 51 * ((col - 1) / 6 + 3 * half);
    return RGB(red, green, blue);
}

int CColorPalette::CellAt(QPoint client) {
    // offsets from the window's corner, its border included
    const int dx = client.x() + kBorder, dy = client.y() + kBorder;
    if (dx < 0 || dy < 0 || dx >= kColumns * kPitch || dy >= kRows * kPitch) return -1;
    // Offset 0 is the border and other multiples of the pitch are grid lines. Client point (25,
    // 13) gives offsets 26 and 14, hence column 2, row 1 and cell 2 + 19 = 21.
    if (dx % kPitch == 0 || dy % kPitch == 0) return -1;
    return dx / kPitch + kColumns * (dy / kPitch);
}

COLORREF CColorPalette::CurrentColour() const { return State().current; }
COLORREF CColorPalette::InitialColour() const { return State().initial; }
int CColorPalette::HoveredCell() const { return State().hovered; }
bool CColorPalette::Moved() const { return State().moved; }
CWnd* CColorPalette::MoreButton() const { return parts_->more.get(); }

int CColorPalette::OnCreate() {
    PaletteState& s = State();
    s.owner = owner_;
    s.current = GetSysColour(COLOR_BTNFACE);
    LOGFONT lf;
    lf.lfHeight = -12;
    lf.lfWeight = 400;
    lf.lfCharSet = 134;
    lf.lfFaceName = QStringLiteral("宋体");
    parts_->font.CreateFontIndirect(lf);
    parts_->more = std::make_unique<MoreColoursButton>(this);
    // Child positions count from the window's corner, whereas OnPaint shifts its coordinates by
    // the border, so the border is added here.
    parts_->more->Create(this, QRect(167 + kBorder, 126 + kBorder, 16, 16), kMoreButtonId,
                         WS_CHILD | WS_VISIBLE | BS_OWNERDRAW);
    parts_->more->SetOwnerDraw(true);
    if (widget()) widget()->installEventFilter(new ActivationWatch(widget(), m_hWnd));
    return CWnd::OnCreate();
}

LRESULT CColorPalette::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == CColorPicker::WM_PALETTE_INIT) {
        // The picker posts this ahead of the press, so both colours are set before the press is
        // handled.
        State().current = State().initial = static_cast<COLORREF>(wParam);
        Invalidate();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CColorPalette::OnPaint(QPainter& dc) {
    const PaletteState& s = State();
    dc.save();
    // border and white background of the window class
    dc.fillRect(QRect(0, 0, kWidth, kHeight), Qt::black);
    dc.fillRect(QRect(kBorder, kBorder, kWidth - 2 * kBorder, kHeight - 2 * kBorder), Qt::white);
    // Set before the translation, so in window coordinates. It keeps the grey band, which is
    // filled down to client row 149, off the bottom border.
    dc.setClipRect(QRect(kBorder, kBorder, kWidth - 2 * kBorder, kHeight - 2 * kBorder));
    dc.translate(kBorder, kBorder);
    dc.setRenderHint(QPainter::Antialiasing, false);
    dc.setPen(QPen(Qt::black, 1));
    for (int x = 9; x <= 179; x += 10) dc.drawLine(x, 0, x, 119);
    for (int y = 9; y <= 119; y += 10) dc.drawLine(0, y, 189, y);
    dc.fillRect(QRect(0, 120, 191, 30), C(kLightGrey));
    dc.setBrush(Qt::white);
    dc.drawRect(QRect(4, 124, 36, 19));  // (4, 124) to (41, 144), outline included
    for (int i = 0; i < kColumns * kRows; ++i) {
        const int col = i % kColumns, row = i / kColumns;
        dc.fillRect(QRect(col * kPitch, row * kPitch, 9, 9), C(CellColour(i)));
    }
    if (s.hovered >= 0) {
        const int col = s.hovered % kColumns, row = s.hovered / kColumns;
        QPen focus(Qt::black, 1, Qt::DotLine);
        dc.setPen(focus);
        dc.setBrush(Qt::NoBrush);
        // The one-pixel pen makes the outline ten pixels wide, so its right and bottom edges lie
        // just past the cell. Cell 21 is outlined from (20, 10) to (29, 19).
        dc.drawRect(QRect(col * kPitch, row * kPitch, 9, 9));
    }
    dc.fillRect(QRect(5, 125, 35, 18), C(s.current));
    dc.setFont(parts_->font.qfont());
    dc.setPen(Qt::black);
    const QString digits = QString::asprintf("#%02X%02X%02X", GetRValue(s.current), GetGValue(s.current),
                                             GetBValue(s.current));
    dc.drawText(QRect(80, 127, 100, 16), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, digits);
    dc.restore();
}

void CColorPalette::DrawMoreButton(QPainter& dc, UINT itemState, const QRect& r) const {
    dc.save();
    dc.fillRect(r, C(kLightGrey));
    // Selection or focus alone keeps the raised look.
    const bool pressed = (itemState & (ODS_SELECTED | ODS_FOCUS)) == (ODS_SELECTED | ODS_FOCUS);
    const QColor light = Qt::white, dark = Qt::black;
    const QColor topLeft = pressed ? dark : light, bottomRight = pressed ? light : dark;
    dc.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
    dc.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
    dc.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    dc.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    const int shift = pressed ? 1 : 0;
    const QColor fills[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(255, 255, 0)};
    const QColor frame = C(GetSysColour(COLOR_3DDKSHADOW));
    for (int k = 0; k < 3; ++k) {
        // The squares start at 3, 5 and 7, so later ones overlap earlier ones; a pressed button
        // moves them by one pixel.
        const QRect sq(r.left() + 3 + 2 * k + shift, r.top() + 3 + 2 * k + shift, 5, 5);
        dc.fillRect(sq.adjusted(-1, -1, 1, 1), frame);
        dc.fillRect(sq, fills[k]);
    }
    dc.restore();
}

BOOL CColorPalette::OnSetCursor(CWnd*, UINT, UINT) { return TRUE; }  // the picker chooses it

BOOL CColorPalette::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kMoreButtonId) {
        // Posted because the picker destroys this palette when it handles the message, and this
        // handler must return first.
        port::PostMessage(owner_, CColorPicker::WM_PALETTE_MORE, 0, 0);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CColorPalette::TellOwnerCursor(bool pipette) {
    // The last argument acts as a hit-test code: the picker answers 1, HTCLIENT, with the arrow
    // and 0 with the pipette.
    if (CWnd* owner = CWnd::FromHandle(owner_)) owner->SendMessage(WM_SETCURSOR, 0, pipette ? 0 : 1);
}

void CColorPalette::OnLButtonDown(UINT, QPoint p) {
    PaletteState& s = State();
    // The picker posts its press with screen coordinates, so the point is stored without
    // conversion.
    s.down = p;
    s.moved = false;
    Invalidate();
}

void CColorPalette::OnMouseMove(UINT, QPoint p) {
    PaletteState& s = State();
    const QPoint screen = ClientToScreen(p);
    if (screen == s.down) {
        TellOwnerCursor(true);
        return;
    }
    s.moved = true;
    const QPoint client = p - QPoint(kBorder, kBorder);
    const QRect window(QPoint(0, 0), QSize(kWidth, kHeight));
    int cell = -1;
    if (!window.contains(p)) {
        std::optional<COLORREF> pixel = CColorPicker::ReadScreenPixel(screen);
        // An unreadable pixel leaves the last colour and the hovered cell as they were.
        if (!pixel) {
            TellOwnerCursor(true);
            return;
        }
        s.current = *pixel;
        Invalidate();
        HWND self = m_hWnd;
        TellOwnerCursor(true);
        // The sent message runs picker code, which may close the palette; the handle lookup
        // decides whether members may still be used.
        if (CWnd::FromHandle(self) != this) return;
    } else if (client.y() + kBorder < kRows * kPitch) {
        cell = CellAt(client);
    } else {
        // The band below the grid offers no colour, so a release there gives back the one the
        // palette opened with.
        s.current = s.initial;
        CWnd* more = parts_->more.get();
        if (more && more->GetSafeHwnd() && more->GetWindowRect().contains(screen)) {
            ReleaseCapture();  // the button can be clicked now
        } else {
            HWND self = m_hWnd;
            TellOwnerCursor(false);
            if (CWnd::FromHandle(self) != this) return;
        }
    }
    if (cell != s.hovered) {
        // the cell under the mouse shows its own colour, the pixel the pipette reads
        if (cell >= 0) s.current = CellColour(cell);
        s.hovered = cell;
    }
    Invalidate();
}

void CColorPalette::Finish(QPoint screen, LPARAM lParam) {
    PaletteState& s = State();
    // Without any move, a release counts at the press point alone; elsewhere it is ignored and the
    // palette stays open.
    if (!s.moved && screen != s.down) return;
    // The note comes first, so the picker reads the posted WM_LBUTTONUP as a colour in wParam and
    // not as an ordinary release.
    if (auto* picker = dynamic_cast<CColorPicker*>(CWnd::FromHandle(owner_))) picker->NotePaletteCommit();
    port::PostMessage(owner_, WM_LBUTTONUP, static_cast<WPARAM>(s.current), lParam);
}

void CColorPalette::OnLButtonUp(UINT, QPoint p) { Finish(ClientToScreen(p), MAKELPARAM(p.x(), p.y())); }

void CColorPalette::OnDeactivate() {
    if (!GetSafeHwnd()) return;
    // A deactivation brings no mouse position, so the cursor's place serves as the release point.
    const QPoint cursor = portui::GetCursorPos();
    const QPoint client = ScreenToClient(cursor);
    Finish(cursor, MAKELPARAM(client.x(), client.y()));
}

}  // namespace fdui
