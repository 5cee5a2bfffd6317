/*
 * Draws the speed and fuel charts of a track, one vertical bar per point. The base class keeps two
 * parallel vectors, the value and the GPS record of each point, and paints the axis, grid, title
 * and mouse tip, while the derived classes supply labels, bar heights, units and value texts.
 * Points arrive singly or as a whole list, and the playback cursor decides how many bars show.
 * State changes only invalidate the window; the drawing happens in OnPaint.
 */
#include "track_charts.h"

#include <QtGui/QPainter>
#include <QtCore/QRegularExpression>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/helpers.h"
#include "foundation/language.h"

using namespace portui;

// Paint and TipIndex use the smaller of this total and the number of points held. AddPoint does
// not raise it, so with a total of 0 no bar shows, however many points have been added.
void CWndTrackChart::SetTotal(int total) {
    total_ = std::max(0, total);
    if (GetSafeHwnd()) Invalidate();
}

// The fuel scale is not touched here; Recompute sets it.
void CWndTrackChart::AddPoint(const _VehicleTrack_S& point) {
    const double v = ValueOf(point);
    values_.push_back(v);
    gps_.push_back(point.Gps);
    if (v > max_) max_ = v;
    if (GetSafeHwnd() && IsWindowVisible()) Invalidate();
}

// Replaces the points held instead of appending to them. The total is raised when needed but never
// lowered: 40 points under a total of 100 leave it at 100.
void CWndTrackChart::AddPoints(const std::vector<_VehicleTrack_S*>& points) {
    values_.clear();
    gps_.clear();
    values_.reserve(points.size());
    for (const _VehicleTrack_S* p : points) {
        values_.push_back(ValueOf(*p));
        gps_.push_back(p->Gps);
    }
    total_ = std::max(total_, int(values_.size()));
    Recompute();
}

void CWndTrackChart::SetCursor(int index) {
    cursor_ = index;
    if (GetSafeHwnd() && IsWindowVisible()) Invalidate();
}

void CWndTrackChart::Recompute() {
    max_ = 1.0;
    for (double v : values_) max_ = std::max(max_, v);
    // the fuel scale follows the largest level once the track has two points or more
    if (auto* fuel = dynamic_cast<CWndTrackYouliang*>(this); fuel && gps_.size() >= 2) {
        int m = 0;
        // The bits of uiSpeed from 14 upwards hold the fuel level in hundredths of the displayed
        // unit.
        for (const auto& g : gps_) m = std::max(m, int(g.uiSpeed >> 14));
        fuel->fuelMax_ = m;
    }
    if (GetSafeHwnd()) Invalidate();
}

void CWndTrackChart::Prepare(int distanceMode) {
    distanceMode_ = distanceMode;
    // With -1 Paint still shows bar 0, the state before playback moves.
    cursor_ = -1;
    Recompute();
}

void CWndTrackChart::RedrawFromStart() {
    cursor_ = -1;
    if (GetSafeHwnd()) Invalidate();
}

void CWndTrackChart::Clear() {
    values_.clear();
    gps_.clear();
    if (auto* fuel = dynamic_cast<CWndTrackYouliang*>(this)) fuel->fuelMax_ = 0;
    total_ = 0;
    cursor_ = -1;
    max_ = 1.0;
    if (GetSafeHwnd()) Invalidate();
}

CWndTrackChart::Frame CWndTrackChart::FrameOf(const QRect& rc) {
    Frame f;
    f.left = rc.left() + 20;
    f.right = rc.left() + rc.width() - 10;
    f.bottom = rc.top() + rc.height() - 5;
    // The remainder goes into the top margin so that the plot height divides by ten. For a height
    // of 128, 103 % 10 = 3 puts the top at 23 and the bottom at 123, which leaves 100 pixels for
    // ten rows.
    f.top = std::max(0, rc.height() - 25) % 10 + rc.top() + 20;
    return f;
}

int CWndTrackChart::TipIndex(int mouseX) const {
    const Frame f = FrameOf(GetClientRect());
    const int n = std::min(total_, int(values_.size()));
    if (n <= 0 || f.right <= f.left || mouseX <= f.left || mouseX >= f.right) return -1;
    // the bar nearest to the mouse (bar i stands at left + i * width / n)
    const double pos = double(mouseX - f.left) * n / (f.right - f.left);
    // With 100 points over 400 pixels, a mouse 30 pixels in gives 7.5, which rounds to bar 8. The
    // clamp is needed at the right edge, where rounding would reach n.
    const int i = std::clamp(int(pos + 0.5), 0, n - 1);
    return i;
}

QString CWndTrackChart::TipText(int i) const {
    // This check also protects ValueText, which indexes gps_ without one.
    if (i < 0 || size_t(i) >= gps_.size()) return {};
    const std::string time = FormatSystemTime(Vonvert2SystemTime(gps_[size_t(i)].Time));
    return QString::fromStdString(time) + " " + ValueText(i);
}

void CWndTrackChart::OnMouseMove(UINT flags, QPoint p) {
    mouse_ = p;
    if (GetSafeHwnd()) Invalidate(FALSE);
    CWnd::OnMouseMove(flags, p);
}

void CWndTrackChart::OnPaint(QPainter& dc) {
    const QRect rc = GetClientRect();
    if (rc.isEmpty()) return;
    // Drawing off screen and copying once avoids flicker. The new image is uninitialised, so Paint
    // must fill the whole background first, and the inner block ends its painter before the image
    // is used.
    QImage mem(rc.size(), QImage::Format_RGB32);
    {
        QPainter m(&mem);
        m.setFont(dc.font());
        Paint(m);
    }
    dc.drawImage(rc.topLeft(), mem);
}

void CWndTrackChart::Paint(QPainter& dc) {
    const QRect rc = GetClientRect();
    dc.fillRect(rc, QColor(0xF2, 0xF2, 0xF2));
    const Frame f = FrameOf(rc);
    if (f.bottom <= f.top || f.right <= f.left) return;
    const int step = f.step();
    dc.setPen(Qt::black);
    dc.drawLine(f.left, f.top, f.left, f.bottom);
    const QFontMetrics fm(dc.font());
    // Line k = 1 is the topmost labelled one and k = 10 lies on the bottom edge.
    for (int k = 1; k <= 10; ++k) {
        const int y = f.top + k * step;
        dc.setPen(QColor(0x7B, 0x7B, 0x7B));
        dc.drawLine(f.left, y, f.right, y);
        dc.setPen(Qt::black);
        const QString label = Label(k);
        const int w = fm.horizontalAdvance(label);
        dc.drawText(QRect(f.left - w, y - fm.height() / 2, w, fm.height()), Qt::AlignRight | Qt::AlignVCenter, label);
    }
    const int n = std::min(total_, int(values_.size()));
    dc.setPen(QColor(0, 0x80, 0));
    // Bars appear only up to the playback cursor, though their spacing already covers all n
    // points.
    for (int i = 0; i < n && i <= std::max(cursor_, 0); ++i) {
        const int h = BarHeight(i, f.bottom - f.top);
        if (h == 0) continue;
        // The product is taken in 64 bits because a long track times the width could overflow an
        // int. With 50 points over 400 pixels, bar 10 stands 80 pixels in.
        const int x = f.left + int(int64_t(i) * (f.right - f.left) / n);
        dc.drawLine(x, f.bottom, x, f.bottom - h);
    }
    dc.setPen(Qt::black);
    const QString title = QString::fromStdWString(CLanguage::GetInstance()->GetString(TitleText())) + "(" + Unit() + ")";
    const int tw = fm.horizontalAdvance(title);
    dc.drawText(QRect(f.left, f.top - fm.height(), tw, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (dynamic_cast<CWndTrackSpeed*>(this))
        dc.drawText(QRect(rc.width() / 2, f.top - fm.height(), rc.width() / 2, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    QString::fromStdWString(CLanguage::GetInstance()->GetString(63024)));
    // the tip of the point under the mouse
    if (mouse_.x() > f.left && mouse_.x() < f.right && mouse_.y() > f.top) {
        const QString tip = TipText(TipIndex(mouse_.x()));
        if (!tip.isEmpty()) {
            const int w = fm.horizontalAdvance(tip);
            // Near the right edge the tip is placed to the left of the mouse so that it is not cut
            // off.
            const int x = mouse_.x() + w < rc.left() + rc.width() ? mouse_.x() : mouse_.x() - w;
            dc.drawText(QRect(x, mouse_.y() - fm.height(), w, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, tip);
        }
    }
}

double CWndTrackSpeed::ValueOf(const _VehicleTrack_S& point) const { return point.Gps.Speed() / 10.0; }

double CWndTrackYouliang::ValueOf(const _VehicleTrack_S& point) const { return point.Gps.Oil() / 100.0; }

namespace {
QString Word(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }
int SpeedKmh(const _tagGPSVehicleGps& g) {
    // the leading number of the speed text
    return QString::fromStdWString(FormatSpeed2String(g)).section(QRegularExpression("[^0-9]"), 0, 0).toInt();
}
}  // namespace

// Fixed scale: k = 1 reads 180 and k = 10 reads 0, so the full plot height stands for 200, as
// BarHeight assumes.
QString CWndTrackSpeed::Label(int k) const { return QString::number(200 - 20 * k); }

int CWndTrackSpeed::BarHeight(int i, int plotHeight) const {
    if (i < 0 || size_t(i) >= gps_.size()) return 0;
    // A speed of 60 on a 100-pixel plot gives 30 pixels.
    return SpeedKmh(gps_[size_t(i)]) * plotHeight / 200;
}

QString CWndTrackSpeed::Unit() const {
    switch (COMMONINI_ReadIniInt(31)) {
        case 0: return Word(39033);
        case 1: return Word(39034);
        case 2: return Word(39055);
        default: return {};
    }
}

QString CWndTrackSpeed::ValueText(int i) const { return QString::fromStdWString(FormatSpeed2String(gps_[size_t(i)])); }

// Value of one grid row, rounded up so that nine rows hold the largest level. The default 16000
// (160.00) gives 17 remainder 700, so 18; the top label is then 162.
int CWndTrackYouliang::StepLitres() const {
    const int M = fuelMax_ ? fuelMax_ : 16000;
    return M / 900 + (M % 900 ? 1 : 0);
}

QString CWndTrackYouliang::Label(int k) const { return QString::number((10 - k) * StepLitres()); }

int CWndTrackYouliang::BarHeight(int i, int plotHeight) const {
    if (i < 0 || size_t(i) >= gps_.size()) return 0;
    const int64_t F = int64_t(gps_[size_t(i)].uiSpeed >> 14);
    // Ten rows of StepLitres, in hundredths, make the factor 1000. With a step of 18 and a plot of
    // 100 pixels, a level of 9000 gives 900000 / 18000 = 50 pixels.
    return int(int64_t(plotHeight) * F / (int64_t(StepLitres()) * 1000));
}

QString CWndTrackYouliang::Unit() const { return Word(39664); }

QString CWndTrackYouliang::ValueText(int i) const {
    const uint32_t F = gps_[size_t(i)].uiSpeed >> 14;
    // The padding keeps the zero in the fraction: 4205 reads 42.05.
    return QString::asprintf("%u.%02u", F / 100, F % 100) + Word(39664);
}
