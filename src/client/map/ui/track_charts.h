#pragma once
// The speed and fuel charts of the track point list: a line of the values of the
// received points over the point index, the x axis scaled to the announced total,
// and a cursor at the point being played. Each chart keeps only its own values.
#include <vector>

#include "client/map/track_point.h"
#include "port/ui/portui.h"

class CWndTrackChart : public portui::CWnd {
public:
    void SetTotal(int total);
    void AddPoint(const _VehicleTrack_S& point);
    void AddPoints(const std::vector<_VehicleTrack_S*>& points);
    void SetCursor(int index);
    // Prepares the chart for a playback (redraw from the start, range recomputed).
    void Prepare(int distanceMode);
    void Clear();
    void RedrawFromStart();
    int Total() const { return total_; }
    int Cursor() const { return cursor_; }
    const std::vector<double>& Values() const { return values_; }
    double RangeMax() const { return max_; }

    void OnPaint(QPainter& dc) override;

protected:
    virtual double ValueOf(const _VehicleTrack_S& point) const = 0;
    virtual int TitleText() const = 0;
    void Recompute();

    std::vector<double> values_;
    int total_ = 0;
    int cursor_ = -1;
    double max_ = 1.0;
    int distanceMode_ = 0;
};

// Speed in km/h.
class CWndTrackSpeed : public CWndTrackChart {
protected:
    double ValueOf(const _VehicleTrack_S& point) const override;
    int TitleText() const override { return 20007; }
};

// Fuel level (the speed word's upper bits, hundredths of a unit).
class CWndTrackYouliang : public CWndTrackChart {
protected:
    double ValueOf(const _VehicleTrack_S& point) const override;
    int TitleText() const override { return 39665; }
};
