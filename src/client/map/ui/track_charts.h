#pragma once
// The speed and fuel charts of the track point list: one bar per point, left to right
// over the announced total, drawn up to the point the playback has reached, on a
// ten-line scale; over the plot a tip shows the time and value of the point under the
// mouse. Each chart keeps only its own values.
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
    void OnMouseMove(portui::UINT flags, QPoint p) override;

    // The plot frame of a client rectangle (its height a multiple of 10).
    struct Frame {
        int left = 0, right = 0, top = 0, bottom = 0;
        int step() const { return (bottom - top) / 10; }
    };
    static Frame FrameOf(const QRect& client);
    // The point whose tip shows at mouse x over the plot; -1 when none.
    int TipIndex(int mouseX) const;
    // What the tip says of point i (empty when none).
    QString TipText(int i) const;
    // The label of grid line k (1..10) and the bar height of point i on a plot height.
    virtual QString Label(int k) const = 0;
    virtual int BarHeight(int i, int plotHeight) const = 0;
    void Paint(QPainter& dc);

protected:
    virtual double ValueOf(const _VehicleTrack_S& point) const = 0;
    virtual int TitleText() const = 0;
    virtual QString Unit() const = 0;
    virtual QString ValueText(int i) const = 0;
    void Recompute();

    std::vector<_tagGPSVehicleGps> gps_;
    QPoint mouse_{-1, -1};
    std::vector<double> values_;
    int total_ = 0;
    int cursor_ = -1;
    double max_ = 1.0;
    int distanceMode_ = 0;
};

// Speed in km/h on a scale of 200.
class CWndTrackSpeed : public CWndTrackChart {
public:
    QString Label(int k) const override;
    int BarHeight(int i, int plotHeight) const override;

protected:
    double ValueOf(const _VehicleTrack_S& point) const override;
    int TitleText() const override { return 20007; }
    QString Unit() const override;
    QString ValueText(int i) const override;
};

// Fuel level (the speed word's upper bits, hundredths of a litre) on a scale of ten
// steps of m litres, m = the largest level / 900 rounded up (16000 while unknown).
class CWndTrackYouliang : public CWndTrackChart {
public:
    QString Label(int k) const override;
    int BarHeight(int i, int plotHeight) const override;
    int FuelMax() const { return fuelMax_; }
    int StepLitres() const;

protected:
    double ValueOf(const _VehicleTrack_S& point) const override;
    int TitleText() const override { return 39665; }
    QString Unit() const override;
    QString ValueText(int i) const override;

private:
    friend class CWndTrackChart;
    int fuelMax_ = 16000;
};
