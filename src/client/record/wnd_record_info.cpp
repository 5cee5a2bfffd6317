/*
 * Draws one day of recordings as a row of coloured bars per channel and turns mouse positions back
 * into times and rows. Segments are stored per row with their begin and end seconds. GridOf
 * derives the geometry from the client area and the row count, and drawing, hit testing and
 * segment rectangles all go through it, so they agree. Changes to segments, size or row count mark
 * the merged bars as outdated, and the next paint rebuilds them. A left click starts a cursor line
 * that follows the mouse until a right click ends it.
 */
#include "wnd_record_info.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/editions.h"

using namespace portui;

namespace fdrecord {

namespace {
// Red is in the lowest byte and blue in the third: 0x01760F is red 0x0F, green 0x76, blue 0x01.
QColor Colour(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
constexpr int64_t kDay = 86400;
}  // namespace

// Right and bottom are one past the last pixel. A 1000 by 320 pane at the origin with 4 rows gives
// left 1, top 1, bottom 320 - 20 - 16 = 284, right 1000 - 39 = 961 and a row height of 267 / 4 =
// 66.
CWndRecordInfo::Grid CWndRecordInfo::GridOf(const QRect& c, int rows) {
    Grid g;
    const int cl = c.left(), ct = c.top(), cr = c.left() + c.width(), cb = c.top() + c.height();
    g.left = cl + 1;
    g.top = ct + 1;
    g.bottom = cb - c.height() / 16 - 16;
    const int span = std::max(0, cr - g.left);
    // The width is cut to a multiple of 48 so that the hour and two-hour marks fall on whole
    // pixels: 960 gives 40 per hour.
    g.right = cr - span % 48;
    if (g.right < g.left) g.right = g.left;
    // a collapsed pane gives a row height of 0, never a division by it
    g.rowHeight = rows > 0 ? std::max(0, (g.bottom - g.top - 16) / rows) : 0;
    return g;
}

CWndRecordInfo::CWndRecordInfo() = default;
CWndRecordInfo::~CWndRecordInfo() = default;

int CWndRecordInfo::OnCreate() { return CWnd::OnCreate(); }

void CWndRecordInfo::SetDevice(fleetbase::VehicleId vehicle) {
    vehicle_ = vehicle;
    // An unknown vehicle keeps the previous row count. The segments stay in either case; Clear is
    // what removes them.
    if (const FleetHandle v = fleetbase::VehicleHandle(vehicle)) SetRowCount(COMMONVEHICLE_GetDevInt(v, 2));
    if (GetSafeHwnd()) Invalidate();
}

void CWndRecordInfo::SetRowCount(int rows) {
    // The upper bound matters because RebuildBars uses rows_ to index segs_ without a further
    // check.
    rows_ = std::clamp(rows, 0, kMaxRows);
    Recompute();
}

void CWndRecordInfo::Clear() {
    for (auto& row : segs_) row.clear();
    barsDirty_ = true;
    if (GetSafeHwnd()) Invalidate();
}

void CWndRecordInfo::AddSegments(const std::vector<int>& channels, int begin, int end, int type) {
    // Empty and reversed spans are dropped here; AddSegment does not test for them itself.
    if (begin >= end) return;
    for (int c : channels) AddSegment(c, begin, end, type);
}

void CWndRecordInfo::AddSegment(int row, int begin, int end, int type) {
    // The limit is kMaxRows, not rows_: a segment of a row not shown now is kept and appears once
    // the row count grows.
    if (row < 0 || row >= kMaxRows) return;
    Segment s;
    s.rect = SegmentRect(row, begin, end);
    s.type = type;
    s.begin = begin;
    s.end = end;
    segs_[size_t(row)].push_back(s);
    barsDirty_ = true;
    if (GetSafeHwnd()) Invalidate(FALSE);
}

int CWndRecordInfo::TimeFromX(int x) const {
    const Grid g = GridOf(GetClientRect(), rows_);
    if (g.width() <= 0) return 0;
    // The 1 is the grid's left edge in a client area starting at 0. With a width of 960, x = 481
    // gives 480 * 86400 / 960 = 43200, which is 12:00. The result is not clamped: x = 0 gives -90.
    return int((int64_t(x) - 1) * kDay / g.width());
}

int CWndRecordInfo::RowFromY(int y) const {
    const Grid g = GridOf(GetClientRect(), rows_);
    if (g.rowHeight <= 0) return 0;
    // Division rounds toward zero, so a point just above the grid also gives row 0, and one below
    // the last row can give rows_ or more. Callers have to check the range.
    return (y - g.top) / g.rowHeight;
}

QRect CWndRecordInfo::SegmentRect(int row, int begin, int end) const {
    const Grid g = GridOf(GetClientRect(), rows_);
    const int64_t w = g.width();
    // With a width of 960, 06:00 to 06:30 (21600 to 23400) gives offsets 240 and 260, so the
    // rectangle covers pixels 241 to 260.
    const int x1 = g.left + int(w * std::clamp<int64_t>(begin, 0, kDay) / kDay);
    int x2 = g.left + int(w * std::clamp<int64_t>(end, 0, kDay) / kDay);
    // A recording too short for a pixel is still drawn one pixel wide.
    if (x2 == x1) x2 = x1 + 1;
    const int top = g.top + row * g.rowHeight, bottom = g.top + (row + 1) * g.rowHeight;
    return QRect(QPoint(x1, top), QPoint(x2 - 1, bottom - 1));
}

void CWndRecordInfo::Recompute() {
    // The rectangles are worked out from the stored seconds each time, so repeated resizing adds
    // up no rounding errors.
    for (int r = 0; r < kMaxRows; ++r)
        for (Segment& s : segs_[size_t(r)]) s.rect = SegmentRect(r, s.begin, s.end);
    barsDirty_ = true;
    if (GetSafeHwnd()) Invalidate();
}

void CWndRecordInfo::RebuildBars() {
    alarmBars_.clear();
    normalBars_.clear();
    std::vector<std::pair<int, int>> spans;
    for (int r = 0; r < rows_; ++r) {
        const auto& row = segs_[size_t(r)];
        if (row.empty()) continue;
        // All segments of a row share the same top and bottom, so the first one stands for them
        // all.
        const int top = row.front().rect.top(), bottom = row.front().rect.bottom();
        for (int alarm = 0; alarm < 2; ++alarm) {
            spans.clear();
            for (const Segment& s : row)
                if ((s.type == 1) == (alarm == 1)) spans.emplace_back(s.rect.left(), s.rect.right());
            std::sort(spans.begin(), spans.end());
            std::vector<QRect>& out = alarm ? alarmBars_ : normalBars_;
            // Merges sorted spans that overlap or touch. The edges are inclusive, hence the + 1:
            // 10-20, 21-30 and 40-50 become 10-30 and 40-50. Taking the maximum keeps a long span
            // from being shortened by one that lies inside it.
            for (size_t i = 0; i < spans.size();) {
                int left = spans[i].first, right = spans[i].second;
                for (++i; i < spans.size() && spans[i].first <= right + 1; ++i) right = std::max(right, spans[i].second);
                out.emplace_back(QPoint(left, top), QPoint(right, bottom));
            }
        }
    }
    barsDirty_ = false;
}

void CWndRecordInfo::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    Recompute();
}

QString CWndRecordInfo::ChannelName(int row) const {
    const FleetHandle d = fleetbase::VehicleHandle(vehicle_);
    return d ? QString::fromStdWString(COMMONVEHICLE_GetDevStr(d, 3, row)) : QString();
}

void CWndRecordInfo::OnPaint(QPainter& dc) {
    const QRect c = GetClientRect();
    if (rows_ == 0 || c.isEmpty()) return;
    // one picture per paint, copied at the end
    QImage img(c.size(), QImage::Format_RGB32);
    {
        // The inner block ends this painter before the image is copied. A new QImage has undefined
        // pixels, so the background goes in before Paint, and the font has to be handed over
        // because the image's painter does not take it from the window's.
        QPainter m(&img);
        m.setFont(dc.font());
        COMMONUI_DrawWndRecordInfoBK(m, this);
        Paint(m);
    }
    dc.drawImage(c.topLeft(), img);
}

void CWndRecordInfo::Paint(QPainter& dc) {
    if (rows_ == 0) return;
    const QRect c = GetClientRect();
    const Grid g = GridOf(c, rows_);
    const bool e18 = COMMONVERSION_IsVersions(edition::kFixedTop) != 0;
    const QRect grid(QPoint(g.left, g.top), QPoint(g.right - 1, g.bottom - 1));
    if (g.width() > 0 && g.bottom > g.top) dc.fillRect(grid, e18 ? QColor(0xF5, 0xF5, 0xF5) : QColor(0xF2, 0xF2, 0xF2));
    // bars: every row shown (channels 12 to 15 too)
    // two batches, one per colour, normal over alarm where they meet
    if (barsDirty_) RebuildBars();
    dc.save();
    dc.setPen(Qt::NoPen);
    dc.setBrush(QColor(0xFF, 0, 0));
    dc.drawRects(alarmBars_.data(), int(alarmBars_.size()));
    dc.setBrush(Colour(0x01760F));
    dc.drawRects(normalBars_.data(), int(normalBars_.size()));
    // Brings back the earlier brush; with the bar brush still set, drawRect below would fill the
    // whole grid and cover the bars.
    dc.restore();
    if (g.width() <= 0 || g.bottom <= g.top) return;
    dc.setPen(e18 ? Colour(0xCFCED0) : QColor(Qt::black));
    dc.drawRect(QRect(QPoint(g.left, g.top), QPoint(g.right - 1, g.bottom - 1)));
    for (int k = 1; k <= rows_; ++k) dc.drawLine(g.left, g.top + k * g.rowHeight, g.right - 1, g.top + k * g.rowHeight);
    stripTop_ = g.top + rows_ * g.rowHeight;
    const int w = g.width();
    // Short marks stand at every hour, then taller ones two pixels wide at every second hour.
    for (int k = 1; k <= 23; ++k) {
        const int x = g.left + k * w / 24;
        dc.drawLine(x, g.bottom - 5, x, g.bottom - 1);
    }
    for (int k = 1; k <= 11; ++k) {
        const int x = g.left + k * w / 12;
        dc.drawLine(x, g.bottom - 16, x, g.bottom - 1);
        dc.drawLine(x + 1, g.bottom - 16, x + 1, g.bottom - 1);
    }
    dc.setPen(e18 ? Colour(0x888888) : QColor(Qt::black));
    for (int h = 0; h <= 24; h += 2) {
        // Each label is 40 pixels wide and centred on its mark, but the first and last are moved
        // inside the grid. With a width of 960, 06:00 starts at 1 + 240 - 20 = 221 and is centred
        // on 241.
        const int x = h == 0 ? g.left : h == 24 ? g.right - 40 : g.left + (h / 2) * w / 12 - 20;
        dc.drawText(QRect(x, g.bottom, 40, 28), Qt::AlignCenter | Qt::TextSingleLine, QString::asprintf("%02d:00", h));
    }
    if (fleetbase::VehicleHandle(vehicle_)) {
        dc.setPen(Qt::black);
        for (int k = 0; k < rows_; ++k) {
            // The text box is 28 pixels high and centred on the row: a row height of 66 puts the
            // first box at 20 to 47.
            const int y = g.top + k * g.rowHeight + g.rowHeight / 2 + 14;
            dc.drawText(QRect(QPoint(0, y - 28), QPoint(std::max(0, g.right - 100) - 1, y - 1)),
                        Qt::AlignCenter | Qt::TextSingleLine, ChannelName(k));
        }
    }
    // The right edge is included, and there the time reads 24:00:00. While tracking outside these
    // limits, the last line position and text are kept.
    if (tracking_ && cursor_.x() >= g.left && cursor_.x() <= g.right) {
        line_ = cursor_;
        dc.setPen(Qt::black);
        dc.drawLine(cursor_.x(), g.top, cursor_.x(), g.bottom - 1);
        const int s = TimeFromX(cursor_.x()), r = RowFromY(cursor_.y());
        const QString t = QString::asprintf("%02d:%02d:%02d", s / 3600, (s % 3600) / 60, s % 60);
        // The test on y is needed because RowFromY also answers 0 just above the grid.
        if (r >= 0 && r < rows_ && cursor_.y() > 1) cursorText_ = ChannelName(r) + " " + t;
        else cursorText_ = t;
        const QFontMetrics fm(dc.font());
        const int tw = fm.horizontalAdvance(cursorText_), th = fm.height();
        // The text changes to the left of the line when it would reach past the grid's right edge.
        if (cursor_.x() + tw < g.right) textRect_ = QRect(cursor_.x() + 2, cursor_.y() - th, tw, th);
        else textRect_ = QRect(cursor_.x() - 2 - tw, cursor_.y() - th, tw, th);
        dc.drawText(textRect_, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cursorText_);
    } else if (!tracking_) {
        line_ = QPoint(0, 0);
    }
}

void CWndRecordInfo::OnLButtonDown(UINT, QPoint p) {
    // A further left click while tracking is ignored, since the line already follows the mouse.
    if (tracking_) return;
    tracking_ = 1;
    cursor_ = p;
    Invalidate(FALSE);
}

void CWndRecordInfo::OnMouseMove(UINT, QPoint p) {
    if (!tracking_) return;
    cursor_ = p;
    Invalidate();
}

void CWndRecordInfo::OnRButtonDown(UINT, QPoint) {
    tracking_ = 0;
    Invalidate();
}

void CWndRecordInfo::OnLButtonDblClk(UINT, QPoint p) {
    // The parent gets the second of the day and the row, both unclamped, so it has to expect
    // values outside the day or the rows shown.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_RECINFO_DBLCLK, WPARAM(TimeFromX(p.x())), LPARAM(RowFromY(p.y())));
}

}  // namespace fdrecord
