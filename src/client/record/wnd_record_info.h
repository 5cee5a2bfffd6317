#pragma once
// The recording time line: one day as a 24-hour axis with a row per channel of the
// searched device; every recording found that day is a bar in its channel's row,
// green for normal and red for alarm recordings. While the left button is held a
// cursor line follows the mouse with the time (and channel) under it; a double click
// tells the parent the second of the day and the row hit.
#include <QtCore/QRect>
#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <vector>

#include "fleetbase/fleet/fleet_ids.h"
#include "port/ui/portui.h"

namespace fdrecord {

inline constexpr portui::UINT WM_RECINFO_DBLCLK = 0x3401;

class CWndRecordInfo : public portui::CWnd {
public:
    static constexpr int kMaxRows = 16;  // a device has up to 16 channels
    static constexpr portui::UINT kId = 300;

    struct Segment {
        QRect rect;
        int32_t type = 0;  // 1 alarm, any other normal
        int32_t begin = 0, end = 0;
    };
    // The grid of a client rectangle and the row height of a row count.
    struct Grid {
        int left = 0, top = 0, right = 0, bottom = 0;
        int width() const { return right - left; }
        int rowHeight = 0;
    };
    static Grid GridOf(const QRect& client, int rows);

    CWndRecordInfo();
    ~CWndRecordInfo() override;

    // The vehicle whose recordings are drawn: its channels give the rows.
    void SetDevice(fleetbase::VehicleId vehicle);
    void SetRowCount(int rows);
    void Clear();
    void AddSegments(const std::vector<int>& channels, int begin, int end, int type);
    void AddSegment(int row, int begin, int end, int type);

    int rowCount() const { return rows_; }
    fleetbase::VehicleId vehicle() const { return vehicle_; }
    const std::vector<Segment>& segments(int row) const { return segs_[size_t(row)]; }
    bool tracking() const { return tracking_ != 0; }
    const QString& cursorText() const { return cursorText_; }
    QRect textRect() const { return textRect_; }

    // Coordinates on the current grid (0 for a collapsed grid).
    int TimeFromX(int x) const;
    int RowFromY(int y) const;
    QRect SegmentRect(int row, int begin, int end) const;

    int OnCreate() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnMouseMove(portui::UINT flags, QPoint p) override;
    void OnRButtonDown(portui::UINT flags, QPoint p) override;
    void OnLButtonDblClk(portui::UINT flags, QPoint p) override;

    // The painting itself (tests and benchmarks paint into an image).
    void Paint(QPainter& dc);

private:
    QString ChannelName(int row) const;
    void Recompute();
    // The bars to draw: per colour, the rows' overlapping or touching bars merged into
    // one rectangle (a day of many short files is a few hundred rectangles at most).
    void RebuildBars();

    int rows_ = 4;
    fleetbase::VehicleId vehicle_;
    int tracking_ = 0;
    QPoint line_, cursor_;
    QRect textRect_;
    QString cursorText_;
    std::array<std::vector<Segment>, kMaxRows> segs_;
    std::vector<QRect> alarmBars_, normalBars_;
    bool barsDirty_ = true;
    int stripTop_ = 0;
};

}  // namespace fdrecord
