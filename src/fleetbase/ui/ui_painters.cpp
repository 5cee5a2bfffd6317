// The pane painters and colour exports: every pane paints its background from the
// skin's colour table through these, so the panes share one look.
#include <QtGui/QPainter>

#include "fleetbase/common_settings.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/ui/ui_manager.h"
#include "fleetbase/editions.h"
#include "foundation/controls/draw_helpers.h"
#include "foundation/controls/global_font.h"
#include "port/ui/portui.h"

using fleetbase::ui::CUIManager;
using fleetbase::ui::COLORREF;
namespace ui = fleetbase::ui;

namespace {

// Counts the separator line, which takes the last of these rows.
constexpr int kPaneViewBand = 25;     // title band of the video page
// Counts the line at the top, so the gradient below it gets 31 rows.
constexpr int kMyMapInfoBand = 32;
// A y of the painter itself, not an offset from the top of the rectangle being painted.
constexpr int kPaneCamLineY = 21;
// Layout item asked about before the title band is drawn; a nonzero answer leaves the band out.
constexpr int kLayoutPaneViewTitle = 18;

// Looks the colour up at each paint, so a newly loaded palette shows on the next repaint.
COLORREF C(ui::Color c) { return CUIManager::Instance().Get(c); }

// The edges of a rectangle as the painters name them (right and bottom outside).
struct Edges {
    int left, top, right, bottom;
    // Computed from width and height because QRect::right() and bottom() name the last pixel
    // inside: for a width of 100 at x 0 this right is 100, while QRect's is 99.
    explicit Edges(const QRect& r) : left(r.x()), top(r.y()), right(r.x() + r.width()), bottom(r.y() + r.height()) {}
};

// Inverse of Edges: the right and bottom given here are not part of the result, so edges 1 to 32
// make 31 rows.
QRect FromEdges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// The client rectangle of a window; empty for a null window.
QRect Client(portui::CWnd* wnd) {
    // The empty result lets the fill helpers skip a window that is missing or has no handle yet.
    if (!wnd || !wnd->GetSafeHwnd()) return {};
    return wnd->GetClientRect();
}

void Fill(QPainter& dc, const QRect& r, COLORREF c) {
    if (!r.isEmpty()) fdui::FillRectColor(dc, r, c);
}

void Gradient(QPainter& dc, const QRect& r, COLORREF top, COLORREF bottom) { fdui::GradientFillV(&dc, r, top, bottom); }

// A one-pixel line from (x1, y1) towards (x2, y2), the end point left out.
void Line(QPainter& dc, int x1, int y1, int x2, int y2, COLORREF c) {
    // Two equal points end up in this branch and draw nothing, so the vertical branch below can
    // take unequal y values for granted.
    if (y1 == y2) {
        if (x2 > x1) Fill(dc, QRect(x1, y1, x2 - x1, 1), c);
        else if (x2 < x1) Fill(dc, QRect(x2 + 1, y1, x1 - x2, 1), c);
    } else if (x1 == x2) {
        if (y2 > y1) Fill(dc, QRect(x1, y1, 1, y2 - y1), c);
        else Fill(dc, QRect(x1, y2 + 1, 1, y1 - y2), c);
    } else {
        // not used by the painters; a plain line for completeness
        const QPen old = dc.pen();
        dc.setPen(QPen(portui::ToQColor(c), 1));
        dc.drawLine(x1, y1, x2, y2);
        dc.setPen(old);
    }
}

// A one-pixel frame just inside the rectangle.
void Frame(QPainter& dc, const QRect& r, COLORREF c) {
    // Needed because a zero-width rectangle with some height would otherwise still get its two
    // vertical lines.
    if (r.isEmpty()) return;
    // For a 100 by 50 rectangle at the origin the lines lie on rows 0 and 49 and columns 0 and 99.
    const Edges e(r);
    Line(dc, e.left, e.top, e.right, e.top, c);
    Line(dc, e.left, e.bottom - 1, e.right, e.bottom - 1, c);
    Line(dc, e.left, e.top, e.left, e.bottom, c);
    Line(dc, e.right - 1, e.top, e.right - 1, e.bottom, c);
}

}  // namespace

// ---------------------------------------------------------------------------
// Styles and colours

void COMMONUI_Initialize(const std::wstring& styleFolder) { CUIManager::Instance().Initialize(styleFolder); }

FleetUiColor COMMONUI_GetUIColor(int number) { return CUIManager::Instance().GetUIColor(number); }

int COMMONUI_GetVideoInterval() { return CUIManager::Instance().GetVideoInterval(); }

// Relies on the four kPVViewWnd members being consecutive, as PVIndex is added to the first: both
// flags set gives kPVViewWnd2, only the second gives kPVViewWnd3.
FleetUiColor COMMONUI_GetPPViewWndRGB(int first, int second) {
    return C(static_cast<ui::Color>(ui::kPVViewWnd0 + CUIManager::PVIndex(first, second)));
}

// ---------------------------------------------------------------------------
// Painters

void COMMONUI_DrawDlgTAVO(QPainter& dc, QRect rect) { Gradient(dc, rect, C(ui::kTAVODlg), C(ui::kTAVODlg)); }

void COMMONUI_DrawDlgTopTag(QPainter& dc, portui::CWnd* wnd) {
    const QRect client = Client(wnd);
    // Painted first, since the gradient would cover the lines. For a null window all edges are 0,
    // so the lines have no length.
    Gradient(dc, client, C(ui::kDlgTopTag0), C(ui::kDlgTopTag1));
    const Edges e(client);
    Line(dc, e.left, e.bottom - 1, e.right, e.bottom - 1, C(ui::kDlgTopTag2));
    // the second line lies on the bottom edge, outside the client area: only a
    // painter larger than the window shows it
    Line(dc, e.left, e.bottom, e.right, e.bottom, C(ui::kDlgTopTag3));
}

void COMMONUI_DrawDlgPaneNav(QPainter& dc, portui::CWnd* wnd) { Fill(dc, Client(wnd), C(ui::kDlgPaneNav)); }

void COMMONUI_DrawDlgPaneDev(QPainter& dc, portui::CWnd* wnd) {
    const QRect client = Client(wnd);
    Fill(dc, client, C(ui::kDlgPaneDev1));
    // The frame lies inside the client area, so it has to follow the fill.
    Frame(dc, client, C(ui::kDlgPaneDev0));
}

void COMMONUI_DrawPaneChannelGroup(QPainter& dc, portui::CWnd* wnd) {
    Fill(dc, Client(wnd), C(ui::kPaneChannelGroup));
}

// Paints only the top 32 rows of the rectangle; whatever lies below is left as it was.
void COMMONUI_DrawDlgPaneMyMapInfo(QPainter& dc, QRect rect) {
    const Edges e(rect);
    Line(dc, e.left, e.top, e.right, e.top, C(ui::kDlgPaneMyMapInfo0));
    Gradient(dc, FromEdges(e.left, e.top + 1, e.right, e.top + kMyMapInfoBand), C(ui::kDlgPaneMyMapInfo1),
             C(ui::kDlgPaneMyMapInfo2));
}

void COMMONUI_DrawDlgPaneCam(QPainter& dc, QRect rect) {
    Fill(dc, rect, C(ui::kDlgPaneCam0));
    const Edges e(rect);
    Line(dc, e.left, kPaneCamLineY, e.right, kPaneCamLineY, C(ui::kDlgPaneCam1));
}

void COMMONUI_DrawDlgBottom(QPainter& dc, QRect rect) {
    Gradient(dc, rect, C(ui::kDlgBottom0), C(ui::kDlgBottom1));
    const Edges e(rect);
    // Lies on the first row of the gradient, so it must be drawn after it.
    Line(dc, e.left, e.top, e.right, e.top, C(ui::kDlgBottom2));
}

void COMMONUI_DrawDlgPaneEvent(QPainter& dc, portui::CWnd* wnd) { Fill(dc, Client(wnd), C(ui::kDlgPaneEvent)); }

void COMMONUI_DrawDlgPaneView(QPainter& dc, QRect rect, int hide, const QString& title) {
    Fill(dc, rect, C(ui::kDlgPaneView0));
    // The plain background is already painted here, so leaving early gives a page without title
    // band.
    if (hide != 0 || COMMONLAYOUT_IsShowLayoutWnd(kLayoutPaneViewTitle) != 0) return;
    const Edges e(rect);
    const QRect band = FromEdges(e.left, e.top, e.right, e.top + kPaneViewBand);
    Gradient(dc, band, C(ui::kDlgPaneView1), C(ui::kDlgPaneView2));
    // An empty title still gets the band and its separator; only the text is left out.
    if (!title.isEmpty()) {
        const Qt::BGMode oldMode = dc.backgroundMode();
        const QFont oldFont = dc.font();
        dc.setBackgroundMode(Qt::TransparentMode);
        dc.setFont(fdui::CGlobalFont::GetNormalFont()->qfont());
        // the text colour stays as set for whatever the caller draws next
        if (COMMONVERSION_IsVersions(edition::kFixedTop) && COMMONVERSION_IsSubVersions(edition::kSubDark)) dc.setPen(QColor(255, 255, 255));
        dc.drawText(band, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, title);
        // Font and background mode go back to the caller's values; the pen is the one setting left
        // changed, and only when both edition tests above hold.
        dc.setFont(oldFont);
        dc.setBackgroundMode(oldMode);
    }
    Line(dc, e.left, e.top + kPaneViewBand - 1, e.right, e.top + kPaneViewBand - 1, C(ui::kDlgPaneView3));
}

void COMMONUI_DrawPVFramWnd(QPainter& dc, portui::CWnd* wnd) { Fill(dc, Client(wnd), C(ui::kPVFramWnd)); }

void COMMONUI_DrawPVTitleWnd(QPainter& dc, portui::CWnd* wnd, int first, int second) {
    // Same flag rule as the view window, applied to the four consecutive kPVTitleWnd members.
    Fill(dc, Client(wnd), C(static_cast<ui::Color>(ui::kPVTitleWnd0 + CUIManager::PVIndex(first, second))));
}

void COMMONUI_DrawPVViewWnd(QPainter& dc, portui::CWnd* wnd, int first, int second) {
    Fill(dc, Client(wnd), COMMONUI_GetPPViewWndRGB(first, second));
}

void COMMONUI_DrawPaneTrackBackControl(QPainter& dc, QRect rect) {
    Fill(dc, rect, C(ui::kTAVODlg));
    const Edges e(rect);
    // Inset by 1 at the sides and 5 at top and bottom, so the base fill stays visible as a border:
    // 200 by 60 leaves a gradient of 198 by 50.
    Gradient(dc, FromEdges(e.left + 1, e.top + 5, e.right - 1, e.bottom - 5), C(ui::kPaneTrackBackControl0),
             C(ui::kPaneTrackBackControl1));
}

// A nonzero flag picks the Bottom colours instead of the Title colour.
void COMMONUI_DrawPaneTrackBackControlTitle(QPainter& dc, QRect rect, int flag) {
    if (flag)
        Gradient(dc, rect, C(ui::kPaneTrackBackControlBottom0), C(ui::kPaneTrackBackControlBottom1));
    else
        Gradient(dc, rect, C(ui::kPaneTrackBackControlTitle0), C(ui::kPaneTrackBackControlTitle0));
}

void COMMONUI_DrawDlgRecSearch(QPainter& dc, portui::CWnd* wnd) { Fill(dc, Client(wnd), C(ui::kRecSearch)); }

void COMMONUI_DrawDlgResSearch(QPainter& dc, QRect rect) {
    Fill(dc, rect, C(ui::kResSearch0));
    const Edges e(rect);
    Gradient(dc, FromEdges(e.left, e.top, e.right, e.top + 25), C(ui::kResSearch1), C(ui::kResSearch2));
    const COLORREF line = C(ui::kResSearch3);
    // Lies on row 25, just below the gradient's rows 0-24, unlike the video page, where the
    // separator is the band's own last row.
    Line(dc, e.left, e.top + 25, e.right, e.top + 25, line);
    Line(dc, e.left, e.top, e.right, e.top, line);
    // Set one pixel in from the left edge, over the full height.
    Line(dc, e.left + 1, e.top, e.left + 1, e.bottom, line);
}

void COMMONUI_DrawDlgRecPlaybackControlBK(QPainter& dc, portui::CWnd* wnd) {
    Fill(dc, Client(wnd), C(ui::kPlaybackBK));
}

void COMMONUI_DrawDlgRecSearchInfoBK(QPainter& dc, portui::CWnd* wnd) {
    const QRect client = Client(wnd);
    Fill(dc, client, C(ui::kRecInfoBK));
    // This grey is fixed in code, so neither the palette nor the ini file changes it.
    Frame(dc, client, ui::Rgb(210, 210, 210));
}

// Shares its colour with the search info background, but has no frame.
void COMMONUI_DrawWndRecordInfoBK(QPainter& dc, portui::CWnd* wnd) { Fill(dc, Client(wnd), C(ui::kRecInfoBK)); }
