#include "track_charts.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

#include "foundation/language.h"

using namespace portui;

void CWndTrackChart::SetTotal(int total) {
    total_ = std::max(0, total);
    if (GetSafeHwnd()) Invalidate();
}

void CWndTrackChart::AddPoint(const _VehicleTrack_S& point) {
    const double v = ValueOf(point);
    values_.push_back(v);
    if (v > max_) max_ = v;
    if (GetSafeHwnd() && IsWindowVisible()) Invalidate();
}

void CWndTrackChart::AddPoints(const std::vector<_VehicleTrack_S*>& points) {
    values_.clear();
    values_.reserve(points.size());
    for (const _VehicleTrack_S* p : points) values_.push_back(ValueOf(*p));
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
    if (GetSafeHwnd()) Invalidate();
}

void CWndTrackChart::Prepare(int distanceMode) {
    distanceMode_ = distanceMode;
    cursor_ = -1;
    Recompute();
}

void CWndTrackChart::RedrawFromStart() {
    cursor_ = -1;
    if (GetSafeHwnd()) Invalidate();
}

void CWndTrackChart::Clear() {
    values_.clear();
    total_ = 0;
    cursor_ = -1;
    max_ = 1.0;
    if (GetSafeHwnd()) Invalidate();
}

void CWndTrackChart::OnPaint(QPainter& dc) {
    const QRect rc = GetClientRect();
    dc.fillRect(rc, QColor(255, 255, 255));
    const QRect plot = rc.adjusted(48, 20, -12, -24);
    if (plot.width() < 10 || plot.height() < 10) return;
    dc.setPen(QColor(200, 200, 200));
    for (int i = 0; i <= 4; ++i) {
        const int y = plot.bottom() - plot.height() * i / 4;
        dc.drawLine(plot.left(), y, plot.right(), y);
        dc.drawText(QRect(0, y - 8, plot.left() - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
                    QString::number(max_ * i / 4, 'f', 0));
    }
    dc.setPen(QColor(60, 60, 60));
    dc.drawRect(plot);
    dc.drawText(QRect(plot.left(), 2, plot.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                QString::fromStdWString(CLanguage::GetInstance()->GetString(TitleText())));
    const int n = std::max(total_, int(values_.size()));
    if (n < 1 || values_.empty()) return;
    // One vertex per pixel column at most: the column's highest value.
    const int cols = plot.width();
    QPainterPath path;
    bool started = false;
    for (int c = 0; c < cols; ++c) {
        const size_t from = size_t(int64_t(c) * n / cols), to = size_t(int64_t(c + 1) * n / cols);
        if (from >= values_.size()) break;
        double v = values_[from];
        for (size_t i = from + 1; i < to && i < values_.size(); ++i) v = std::max(v, values_[i]);
        const QPointF pt(plot.left() + c, plot.bottom() - v / max_ * plot.height());
        if (!started) path.moveTo(pt);
        else path.lineTo(pt);
        started = true;
    }
    dc.setPen(QPen(QColor(30, 110, 200), 1.5));
    dc.drawPath(path);
    if (cursor_ >= 0) {
        const int x = plot.left() + int(int64_t(cursor_) * cols / n);
        dc.setPen(QPen(QColor(220, 40, 40), 1));
        dc.drawLine(x, plot.top(), x, plot.bottom());
    }
}

double CWndTrackSpeed::ValueOf(const _VehicleTrack_S& point) const { return point.Gps.Speed() / 10.0; }

double CWndTrackYouliang::ValueOf(const _VehicleTrack_S& point) const { return point.Gps.Oil() / 100.0; }
