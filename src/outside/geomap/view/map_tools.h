#pragma once
// The map's interactions, one small class each: pan (and pick), rectangle, area
// search, zoom box, polygon, line, point, circle and measure. A tool sees the
// mouse in widget pixels and reports through its widget.
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtGui/QPolygonF>

#include <memory>

class QPainter;
class QMouseEvent;

namespace geomapview {

class MapWidget;

class MapTool {
public:
    explicit MapTool(MapWidget* map);
    virtual ~MapTool() = default;
    virtual void Press(QMouseEvent* e) = 0;
    virtual void Move(QMouseEvent* e) = 0;
    virtual void Release(QMouseEvent* e) = 0;
    virtual void DoubleClick(QMouseEvent*) {}
    virtual void Paint(QPainter&) {}
    virtual void Cancel() {}
    virtual Qt::CursorShape cursor() const { return Qt::CrossCursor; }
    // Drawing tools give way to the pan tool after one shape.
    virtual bool oneShot() const { return true; }

protected:
    QPointer<MapWidget> map_;
};

// Tool of a toolbar button (1 point, 2 rectangle, 3 polygon, 4 area search, 9
// line, 10 circle, 11 pan, 14 zoom box, 15 measure); null for other buttons.
std::unique_ptr<MapTool> MakeTool(int button, MapWidget* map);

}  // namespace geomapview
