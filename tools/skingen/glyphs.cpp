/*
 * Paints the skin's vector pictures through QPainter: named glyphs on a 24 x 24 grid and small
 * side views of vehicles. DrawGlyph looks a name up in the table built by Glyphs(), sets up a
 * Glyph that maps the grid onto the target box, and runs the drawing function on it. Drawing
 * functions share one pen and brush state, which Stroke and Fill switch, so the order of calls
 * inside them matters. Glyph gives the painter back as it was; Vehicle does not, and expects its
 * caller to have set the scale.
 */
#include "glyphs.h"

#include <QPainterPath>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <vector>

namespace skingen {

// Blends each channel, alpha included, linearly: t = 0 gives a and t = 1 gives b. t is not
// clamped, so callers keep it within 0..1. Black mixed with white at 0.62 gives a grey of about
// 158.
QColor Mix(QColor a, QColor b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                            static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

namespace {

// ---------------------------------------------------------------------------
// Glyphs, designed on a 24 x 24 grid and scaled into their box.

class Glyph {
public:
    // Saves the painter, then maps (0,0)..(24,24) onto the box. Both axes scale on their own, so a
    // box that isn't square stretches the glyph.
    Glyph(QPainter& p, QRectF box, QColor colour) : p_(p), colour_(colour) {
        p_.save();
        p_.translate(box.topLeft());
        p_.scale(box.width() / 24.0, box.height() / 24.0);
        p_.setRenderHint(QPainter::Antialiasing);
        // Each drawing function starts in outline mode with this width. The pen scales with the
        // grid: 1.9 pixels in a 24-pixel box, 3.8 in a 48-pixel one.
        Stroke(1.9);
    }
    // Undoes the save() of the constructor, which brings back the caller's transform, pen, brush
    // and composition mode.
    ~Glyph() { p_.restore(); }
    // A copy would call restore() a second time for a single save().
    Glyph(const Glyph&) = delete;
    Glyph& operator=(const Glyph&) = delete;

    // Switches to outlines until Fill() is called. Clearing the brush keeps ellipses and
    // rectangles drawn afterwards hollow.
    void Stroke(double w) {
        QPen pen(colour_, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p_.setPen(pen);
        p_.setBrush(Qt::NoBrush);
    }
    // Switches to solid shapes until Stroke() is called. With no pen set, Line() and open Poly()
    // calls draw nothing, so code that goes on with lines must call Stroke() first.
    void Fill() {
        p_.setPen(Qt::NoPen);
        p_.setBrush(colour_);
    }
    QPainter& P() { return p_; }
    QColor C() const { return colour_; }

    void Line(double x1, double y1, double x2, double y2) { p_.drawLine(QPointF(x1, y1), QPointF(x2, y2)); }
    // A filled polygon leaves the glyph in fill mode. An unfilled one uses the current pen and
    // isn't closed, so closed outlines repeat their first point at the end.
    void Poly(std::initializer_list<QPointF> pts, bool fill) {
        QPolygonF poly(pts);
        if (fill) {
            Fill();
            p_.drawPolygon(poly);
        } else {
            p_.drawPolyline(poly);
        }
    }

private:
    QPainter& p_;
    QColor colour_;
};

void Triangle(Glyph& g, double angleDeg, double size = 7.5) {
    // A filled triangle pointing at the angle (0 = right), centred on the grid.
    double a = angleDeg * std::numbers::pi / 180.0;
    // Grid y grows downwards, so the sine is subtracted to make angles run counterclockwise, with
    // 90 pointing up.
    auto pt = [&](double r, double t) { return QPointF(12 + r * std::cos(t), 12 - r * std::sin(t)); };
    // The back corners lie 2.2 radians, about 126 degrees, to either side of the tip. For 90
    // degrees and size 7.5 the tip is (12, 4.5) and the base runs from about (5.9, 16.4) to (18.1,
    // 16.4).
    g.Poly({pt(size, a), pt(size, a + 2.2), pt(size, a - 2.2)}, true);
}

// A diagonal direction: a right-angled triangle whose square corner points at the
// corner of the box (sx, sy = -1 left/up, +1 right/down). A rotated triangle reads as
// pointing the wrong way at the pad's small sizes; this shape does not.
void CornerTriangle(Glyph& g, double sx, double sy) {
    // For sx = sy = -1 the square corner is (7, 7), and the two legs of length 11 end at (18, 7)
    // and (7, 18).
    const QPointF corner(12 + sx * 5, 12 + sy * 5);
    g.Poly({corner, corner - QPointF(sx * 11, 0), corner - QPointF(0, sy * 11)}, true);
}

void Magnifier(Glyph& g) {
    // Needs outline mode on entry. The zoom glyphs centre their plus and minus on this lens, so
    // its centre can't move alone.
    g.P().drawEllipse(QPointF(10, 10), 6, 6);
    g.Stroke(2.6);
    g.Line(14.5, 14.5, 20, 20);
    // Back to the normal width, so that signs drawn into the lens don't get the thick pen of the
    // handle.
    g.Stroke(1.9);
}

void Gear(Glyph& g, double cx, double cy, double r) {
    QPainterPath path;
    const int teeth = 8;
    // Sixteen steps of 22.5 degrees alternate between the tooth radius r and the valley radius
    // 0.74 r. Each step is a straight edge about 20.6 degrees wide, which leaves narrow, steep
    // flanks between them. For r = 9 the valleys lie at 6.66.
    for (int i = 0; i < teeth * 2; ++i) {
        double a0 = i * std::numbers::pi / teeth;
        double rr = (i % 2 == 0) ? r : r * 0.74;
        QPointF p0(cx + rr * std::cos(a0 - 0.18), cy + rr * std::sin(a0 - 0.18));
        QPointF p1(cx + rr * std::cos(a0 + 0.18), cy + rr * std::sin(a0 + 0.18));
        if (i == 0) path.moveTo(p0); else path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    path.addEllipse(QPointF(cx, cy), r * 0.34, r * 0.34);
    // The inner ellipse is part of the same path, so odd-even filling leaves it empty as the hole
    // of the wheel.
    path.setFillRule(Qt::OddEvenFill);
    g.Fill();
    g.P().drawPath(path);
    g.Stroke(1.9);
}

void Speaker(Glyph& g) {
    g.Poly({{4, 9.5}, {8, 9.5}, {12.5, 5.5}, {12.5, 18.5}, {8, 14.5}, {4, 14.5}}, true);
    // The filled polygon removed the pen. Without this call the waves and the cross that callers
    // add would not show up as lines.
    g.Stroke(1.9);
}

void Sun(Glyph& g, double cx, double cy, double r) {
    g.P().drawEllipse(QPointF(cx, cy), r, r);
    for (int i = 0; i < 8; ++i) {
        double a = i * std::numbers::pi / 4;
        // Rays start 2.2 outside the disc and are 2 long, so the picture reaches r + 4.2 from its
        // centre. With r = 4 at (12, 12) that is 3.8 to 20.2, which leaves room for the pen inside
        // the grid.
        g.Line(cx + (r + 2.2) * std::cos(a), cy + (r + 2.2) * std::sin(a), cx + (r + 4.2) * std::cos(a),
               cy + (r + 4.2) * std::sin(a));
    }
}

void Camera(Glyph& g) {
    g.P().drawRoundedRect(QRectF(3, 7, 13, 10), 2, 2);
    // Left open on the side at x = 16, where the edge of the body already closes the shape.
    g.Poly({{16, 10.5}, {21, 7.5}, {21, 16.5}, {16, 13.5}}, false);
}

void PhotoCamera(Glyph& g) {
    g.P().drawRoundedRect(QRectF(3, 7, 18, 12), 2, 2);
    g.Line(8, 7, 9.5, 4.5);
    g.Line(9.5, 4.5, 14.5, 4.5);
    g.Line(14.5, 4.5, 16, 7);
    g.P().drawEllipse(QPointF(12, 13), 3.6, 3.6);
}

// Cells are given as fractions of the frame, 0..1 on both axes. With no list, an even cols x rows
// grid is made; with a list, cols and rows merely select the gap.
void GridCells(Glyph& g, int cols, int rows, std::vector<QRectF> cells = {}) {
    const double x0 = 3.5, y0 = 4.5, w = 17, h = 15;
    if (cells.empty()) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                cells.emplace_back(c / double(cols), r / double(rows), 1.0 / cols, 1.0 / rows);
    }
    const int n = std::max(cols, rows);
    // Dense grids need narrow gaps: with 10 rows a cell is 1.5 high, so a gap of 1.5 would leave
    // nothing, while 0.55 leaves 0.95.
    const double gap = n >= 8 ? 0.55 : n >= 4 ? 1.0 : 1.5;
    g.Fill();
    for (const QRectF& c : cells) {
        // Half the gap is taken off each side, so neighbours end up one full gap apart.
        QRectF r(x0 + c.x() * w + gap / 2, y0 + c.y() * h + gap / 2, c.width() * w - gap, c.height() * h - gap);
        g.P().drawRect(r);
    }
    g.Stroke(1.9);
}


using GlyphFn = std::function<void(Glyph&)>;

const std::map<std::string, GlyphFn>& Glyphs() {
    // Built once, on the first call, and shared by all later ones. C++ makes this initialisation
    // of a static local thread-safe. The keys are the glyph names that descriptions use.
    static const std::map<std::string, GlyphFn> table = [] {
        std::map<std::string, GlyphFn> t;
        // Direction pad.
        t["arrow_up"] = [](Glyph& g) { Triangle(g, 90); };
        t["arrow_down"] = [](Glyph& g) { Triangle(g, 270); };
        t["arrow_left"] = [](Glyph& g) { Triangle(g, 180); };
        t["arrow_right"] = [](Glyph& g) { Triangle(g, 0); };
        t["arrow_left_up"] = [](Glyph& g) { CornerTriangle(g, -1, -1); };
        t["arrow_left_down"] = [](Glyph& g) { CornerTriangle(g, -1, 1); };
        t["arrow_right_up"] = [](Glyph& g) { CornerTriangle(g, 1, -1); };
        t["arrow_right_down"] = [](Glyph& g) { CornerTriangle(g, 1, 1); };
        // Chevrons are open lines in the starting pen, unlike the filled arrows above.
        t["chevron_down"] = [](Glyph& g) { g.Poly({{6, 9}, {12, 15}, {18, 9}}, false); };
        t["chevron_up"] = [](Glyph& g) { g.Poly({{6, 15}, {12, 9}, {18, 15}}, false); };
        t["chevron_right"] = [](Glyph& g) { g.Poly({{9, 6}, {15, 12}, {9, 18}}, false); };
        t["folder"] = [](Glyph& g) {
            g.Poly({{3, 7}, {3, 19}, {21, 19}, {21, 9}, {11, 9}, {9, 6}, {3, 6}, {3, 7}}, false);
        };
        t["chevron_left"] = [](Glyph& g) { g.Poly({{15, 6}, {9, 12}, {15, 18}}, false); };
        t["plus"] = [](Glyph& g) { g.Line(12, 5, 12, 19); g.Line(5, 12, 19, 12); };
        t["minus"] = [](Glyph& g) { g.Line(5, 12, 19, 12); };
        t["zoom_add"] = [](Glyph& g) { Magnifier(g); g.Line(7, 10, 13, 10); g.Line(10, 7, 10, 13); };
        t["zoom_minus"] = [](Glyph& g) { Magnifier(g); g.Line(7, 10, 13, 10); };
        t["search"] = [](Glyph& g) { Magnifier(g); };
        auto focus = [](Glyph& g) {
            // Each row is a corner followed by the direction into the frame. {20, 4, -1, 1} draws
            // from (20, 4) to (16, 4) and to (20, 8).
            for (auto [x, y, dx, dy] : {std::array{4, 4, 1, 1}, {20, 4, -1, 1}, {4, 20, 1, -1}, {20, 20, -1, -1}}) {
                g.Line(x, y, x + 4 * dx, y);
                g.Line(x, y, x, y + 4 * dy);
            }
        };
        // The helper is captured by copy because the local variable is gone once the table is
        // built, while the stored function lives on.
        t["focus_add"] = [focus](Glyph& g) { focus(g); g.Line(9, 12, 15, 12); g.Line(12, 9, 12, 15); };
        t["focus_minus"] = [focus](Glyph& g) { focus(g); g.Line(9, 12, 15, 12); };
        t["light"] = [](Glyph& g) {
            g.P().drawEllipse(QPointF(12, 9.5), 5.5, 5.5);
            g.Line(9.5, 15, 9.5, 17.5);
            g.Line(14.5, 15, 14.5, 17.5);
            g.Line(9.5, 17.5, 14.5, 17.5);
            g.Line(10.5, 20.5, 13.5, 20.5);
        };
        t["light_add"] = [](Glyph& g) { Sun(g, 9.5, 12, 3); g.Line(18, 8.5, 18, 15.5); g.Line(14.5, 12, 21.5, 12); };
        t["light_minus"] = [](Glyph& g) { Sun(g, 9.5, 12, 3); g.Line(14.5, 12, 21.5, 12); };
        t["wiper"] = [](Glyph& g) {
            QPainterPath arc;
            // arcMoveTo puts the path at the start of the arc; without it arcTo would first draw a
            // line from the origin. Angles are degrees counterclockwise from 3 o'clock, so 20 plus
            // a sweep of 140 spans the top up to 160.
            arc.arcMoveTo(QRectF(3, 5, 18, 18), 20);
            arc.arcTo(QRectF(3, 5, 18, 18), 20, 140);
            g.P().drawPath(arc);
            g.Stroke(2.2);
            g.Line(12, 20, 17, 8.5);
            // The hub comes last because Fill() drops the pen that the arc and the arm need.
            g.Fill();
            g.P().drawEllipse(QPointF(12, 20), 1.8, 1.8);
        };
        t["cruise"] = [](Glyph& g) {
            QPainterPath arc;
            arc.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 60);
            // Sweeping 300 degrees from 60 leaves a gap at the upper right between 0 and 60
            // degrees. The arrow head below sits at the start of the arc, near (15.75, 5.5), and
            // has to follow if the arc changes.
            arc.arcTo(QRectF(4.5, 4.5, 15, 15), 60, 300);
            g.P().drawPath(arc);
            g.Poly({{15.8, 2.8}, {16.2, 6.8}, {12.4, 6.9}}, false);
            g.Fill();
            g.P().drawEllipse(QPointF(12, 12), 2, 2);
        };
        t["preset"] = [](Glyph& g) {
            QPainterPath pin;
            pin.moveTo(12, 21);
            pin.cubicTo(7, 15, 5.5, 12.5, 5.5, 9.5);
            // The curve before ends at (5.5, 9.5), which is also the arc's point at 180 degrees,
            // so no joining line appears. The negative sweep runs clockwise over the top to (18.5,
            // 9.5), where the next curve starts.
            pin.arcTo(QRectF(5.5, 3, 13, 13), 180, -180);
            pin.cubicTo(18.5, 12.5, 17, 15, 12, 21);
            g.P().drawPath(pin);
            g.Fill();
            g.P().drawEllipse(QPointF(12, 9.5), 2.2, 2.2);
        };
        // Copies the function stored under the other name, so an alias must come after its source.
        // Before it, the copy would be an empty function, and calling that throws.
        t["gps"] = t["preset"];
        // Window buttons.
        t["close"] = [](Glyph& g) { g.Line(6.5, 6.5, 17.5, 17.5); g.Line(17.5, 6.5, 6.5, 17.5); };
        t["min"] = [](Glyph& g) { g.Line(6, 16, 18, 16); };
        t["max"] = [](Glyph& g) { g.P().drawRect(QRectF(6, 6, 12, 12)); };
        t["restore"] = [](Glyph& g) {
            g.P().drawRect(QRectF(5, 9, 10, 10));
            // Just the visible part of the rear window is drawn, open where the front window
            // covers it.
            g.Poly({{9, 9}, {9, 5}, {19, 5}, {19, 15}, {15, 15}}, false);
        };
        t["reboot"] = [](Glyph& g) {
            QPainterPath arc;
            arc.arcMoveTo(QRectF(5, 5, 14, 14), 120);
            // From 120 degrees the sweep of 320 ends at 80, which leaves a gap of 40 degrees at
            // the top beside the arrow head.
            arc.arcTo(QRectF(5, 5, 14, 14), 120, 320);
            g.P().drawPath(arc);
            g.Poly({{6.5, 3.8}, {8.4, 7.6}, {4.3, 8.4}}, false);
        };
        t["power"] = [](Glyph& g) {
            QPainterPath arc;
            arc.arcMoveTo(QRectF(5, 5.5, 14, 14), 60);
            arc.arcTo(QRectF(5, 5.5, 14, 14), 60, 300);
            g.P().drawPath(arc);
            g.Line(12, 3.5, 12, 11);
        };
        // Top bar tabs.
        t["map"] = [](Glyph& g) {
            g.Poly({{3, 6}, {9, 4}, {15, 6}, {21, 4}, {21, 18}, {15, 20}, {9, 18}, {3, 20}, {3, 6}}, false);
            // The folds join corners of the outline at x = 9 and x = 15, so they must move
            // together with it.
            g.Line(9, 4, 9, 18);
            g.Line(15, 6, 15, 20);
        };
        t["video"] = [](Glyph& g) { Camera(g); };
        t["record"] = [](Glyph& g) {
            g.P().drawRoundedRect(QRectF(3, 5, 18, 14), 2.5, 2.5);
            g.Fill();
            g.P().drawEllipse(QPointF(12, 12), 3.6, 3.6);
        };
        t["track"] = [](Glyph& g) {
            QPainterPath path;
            path.moveTo(5, 19);
            path.cubicTo(5, 12, 12, 15, 13, 10);
            path.cubicTo(14, 6, 18, 6, 19, 5);
            g.P().drawPath(path);
            // Fill() has to wait until the route is drawn; in fill mode the open curve would
            // become a solid area. The dots then cover both ends of the path.
            g.Fill();
            g.P().drawEllipse(QPointF(5, 19), 2.3, 2.3);
            g.P().drawEllipse(QPointF(19, 5), 2.3, 2.3);
        };
        t["other"] = [](Glyph& g) {
            g.P().drawRoundedRect(QRectF(4, 4, 6.5, 6.5), 1.5, 1.5);
            g.P().drawRoundedRect(QRectF(13.5, 4, 6.5, 6.5), 1.5, 1.5);
            g.P().drawRoundedRect(QRectF(4, 13.5, 6.5, 6.5), 1.5, 1.5);
            g.P().drawRoundedRect(QRectF(13.5, 13.5, 6.5, 6.5), 1.5, 1.5);
        };
        t["system"] = [](Glyph& g) { Gear(g, 12, 12, 9); };
        t["gear"] = t["system"];
        t["bus"] = [](Glyph& g) {
            g.P().drawRoundedRect(QRectF(5, 3, 14, 15), 3, 3);
            g.Line(5, 11, 19, 11);
            g.Line(8, 18, 8, 21);
            g.Line(16, 18, 16, 21);
            g.Fill();
            g.P().drawEllipse(QPointF(8.5, 14.5), 1.2, 1.2);
            g.P().drawEllipse(QPointF(15.5, 14.5), 1.2, 1.2);
        };
        t["login"] = [](Glyph& g) {
            g.P().drawEllipse(QPointF(12, 8.5), 4, 4);
            QPainterPath body;
            body.moveTo(4.5, 20.5);
            body.cubicTo(5, 15, 8.5, 14, 12, 14);
            body.cubicTo(15.5, 14, 19, 15, 19.5, 20.5);
            g.P().drawPath(body);
        };
        t["user"] = t["login"];
        // Video grid layouts.
        t["grid1"] = [](Glyph& g) { GridCells(g, 1, 1); };
        t["grid2"] = [](Glyph& g) { GridCells(g, 2, 1); };
        t["grid4"] = [](Glyph& g) { GridCells(g, 2, 2); };
        t["grid6"] = [](Glyph& g) {
            const double s = 1.0 / 3;
            // One cell of two thirds by two thirds and five small ones fill the frame exactly: 4/9
            // + 5/9. The 3 x 3 passed here selects the wide gap of 1.5.
            GridCells(g, 3, 3, {{0, 0, 2 * s, 2 * s}, {2 * s, 0, s, s}, {2 * s, s, s, s}, {0, 2 * s, s, s},
                                {s, 2 * s, s, s}, {2 * s, 2 * s, s, s}});
        };
        t["grid8"] = [](Glyph& g) {
            const double s = 0.25;
            // The large cell takes 9/16 of the frame and the seven small ones 1/16 each. The 4 x 4
            // selects a gap of 1.0.
            GridCells(g, 4, 4, {{0, 0, 3 * s, 3 * s}, {3 * s, 0, s, s}, {3 * s, s, s, s}, {3 * s, 2 * s, s, s},
                                {0, 3 * s, s, s}, {s, 3 * s, s, s}, {2 * s, 3 * s, s, s}, {3 * s, 3 * s, s, s}});
        };
        t["grid9"] = [](Glyph& g) { GridCells(g, 3, 3); };
        t["grid16"] = [](Glyph& g) { GridCells(g, 4, 4); };
        t["grid36"] = [](Glyph& g) { GridCells(g, 6, 6); };
        t["grid64"] = [](Glyph& g) { GridCells(g, 8, 8); };
        t["grid100"] = [](Glyph& g) { GridCells(g, 10, 10); };
        t["mode"] = [](Glyph& g) {
            // The same frame as in GridCells, so this button lines up with the grid buttons.
            g.P().drawRect(QRectF(3.5, 4.5, 17, 15));
            g.Line(3.5, 10, 20.5, 10);
            g.Line(12, 10, 12, 19.5);
        };
        t["size"] = [](Glyph& g) {
            g.P().drawRect(QRectF(3.5, 5.5, 17, 13));
            g.Poly({{7, 12}, {7, 9}, {10, 9}}, false);
            g.Poly({{17, 12}, {17, 15}, {14, 15}}, false);
        };
        t["drop"] = [](Glyph& g) {
            g.P().drawRect(QRectF(3.5, 4.5, 17, 15));
            g.Line(9, 9, 15, 15);
            g.Line(15, 9, 9, 15);
        };
        t["page_up"] = [](Glyph& g) { g.Poly({{6, 11}, {12, 5}, {18, 11}}, false); g.Poly({{6, 18}, {12, 12}, {18, 18}}, false); };
        t["page_down"] = [](Glyph& g) { g.Poly({{6, 6}, {12, 12}, {18, 6}}, false); g.Poly({{6, 13}, {12, 19}, {18, 13}}, false); };
        t["sound_open"] = [](Glyph& g) {
            Speaker(g);
            QPainterPath w;
            w.arcMoveTo(QRectF(10, 7, 8, 10), -50);
            w.arcTo(QRectF(10, 7, 8, 10), -50, 100);
            // The second arcMoveTo starts a new subpath, which keeps the two sound waves
            // unconnected. Both arcs are symmetric about 3 o'clock: -50 to 50 and -55 to 55.
            w.arcMoveTo(QRectF(10, 3.5, 12, 17), -55);
            w.arcTo(QRectF(10, 3.5, 12, 17), -55, 110);
            g.P().drawPath(w);
        };
        t["sound_close"] = [](Glyph& g) { Speaker(g); g.Line(15.5, 9.5, 20.5, 14.5); g.Line(20.5, 9.5, 15.5, 14.5); };
        t["play"] = [](Glyph& g) { g.Poly({{8, 5}, {19, 12}, {8, 19}}, true); };
        t["start"] = t["play"];
        // The bars span 7 to 10.6 and 13.4 to 17, which is symmetric about the centre at 12.
        t["pause"] = [](Glyph& g) { g.Fill(); g.P().drawRect(QRectF(7, 5.5, 3.6, 13)); g.P().drawRect(QRectF(13.4, 5.5, 3.6, 13)); };
        t["stop"] = [](Glyph& g) { g.Fill(); g.P().drawRoundedRect(QRectF(6.5, 6.5, 11, 11), 1.5, 1.5); };
        t["capture"] = [](Glyph& g) { PhotoCamera(g); };
        t["fullscreen"] = [](Glyph& g) {
            g.Poly({{4, 9}, {4, 4}, {9, 4}}, false);
            g.Poly({{15, 4}, {20, 4}, {20, 9}}, false);
            g.Poly({{4, 15}, {4, 20}, {9, 20}}, false);
            g.Poly({{15, 20}, {20, 20}, {20, 15}}, false);
        };
        t["exit_fullscreen"] = [](Glyph& g) {
            // The same four corner pieces as in "fullscreen", but with their bends moved inwards,
            // here from (4, 4) to (9, 9).
            g.Poly({{4, 9}, {9, 9}, {9, 4}}, false);
            g.Poly({{15, 4}, {15, 9}, {20, 9}}, false);
            g.Poly({{4, 15}, {9, 15}, {9, 20}}, false);
            g.Poly({{15, 20}, {15, 15}, {20, 15}}, false);
        };
        t["iframe"] = [](Glyph& g) {
            g.P().drawRoundedRect(QRectF(3.5, 5, 17, 14), 2, 2);
            g.Line(12, 8.5, 12, 15.5);
            g.Line(10, 8.5, 14, 8.5);
            g.Line(10, 15.5, 14, 15.5);
        };
        t["del"] = [](Glyph& g) {
            g.Line(4.5, 7, 19.5, 7);
            g.Poly({{9.5, 7}, {10, 4.5}, {14, 4.5}, {14.5, 7}}, false);
            g.Poly({{6.5, 7}, {7.5, 20}, {16.5, 20}, {17.5, 7}}, false);
            g.Line(10.5, 10.5, 10.5, 16.5);
            g.Line(13.5, 10.5, 13.5, 16.5);
        };
        t["export"] = [](Glyph& g) {
            g.Poly({{9, 8}, {5, 8}, {5, 20}, {19, 20}, {19, 8}, {15, 8}}, false);
            g.Line(12, 3.5, 12, 14);
            g.Poly({{8.5, 7}, {12, 3.5}, {15.5, 7}}, false);
        };
        t["save"] = [](Glyph& g) {
            g.Poly({{4.5, 4.5}, {16.5, 4.5}, {19.5, 7.5}, {19.5, 19.5}, {4.5, 19.5}, {4.5, 4.5}}, false);
            g.P().drawRect(QRectF(8, 4.5, 7, 4.5));
            g.P().drawRect(QRectF(7.5, 13, 9, 6.5));
        };
        // Alarm and further functions.
        auto bell = [](Glyph& g) {
            QPainterPath b;
            b.moveTo(5, 17);
            b.cubicTo(7, 15, 6.5, 12, 6.5, 10);
            b.cubicTo(6.5, 6.5, 9, 4.5, 12, 4.5);
            b.cubicTo(15, 4.5, 17.5, 6.5, 17.5, 10);
            b.cubicTo(17.5, 12, 17, 15, 19, 17);
            b.closeSubpath();
            g.P().drawPath(b);
            g.Line(10, 20, 14, 20);
        };
        t["bell"] = bell;
        t["alarm"] = bell;
        // The slash shows because the bell draws with the pen throughout and leaves it set.
        t["bell_off"] = [bell](Glyph& g) { bell(g); g.Line(4, 4, 20, 20); };
        t["web"] = [](Glyph& g) {
            g.P().drawEllipse(QPointF(12, 12), 8.5, 8.5);
            g.P().drawEllipse(QPointF(12, 12), 3.8, 8.5);
            g.Line(3.5, 12, 20.5, 12);
            g.Line(5, 7.5, 19, 7.5);
            g.Line(5, 16.5, 19, 16.5);
        };
        t["device"] = [](Glyph& g) {
            g.P().drawRoundedRect(QRectF(3, 7, 18, 10), 1.5, 1.5);
            g.Line(6, 12, 12, 12);
            g.Fill();
            g.P().drawEllipse(QPointF(17, 12), 1.4, 1.4);
        };
        t["drive"] = [](Glyph& g) {
            g.P().drawEllipse(QPointF(12, 12), 8.5, 8.5);
            g.P().drawEllipse(QPointF(12, 12), 2.2, 2.2);
            g.Line(3.8, 10.5, 9.9, 11.5);
            g.Line(20.2, 10.5, 14.1, 11.5);
            g.Line(12, 14.2, 12, 20.5);
        };
        t["report"] = [](Glyph& g) {
            g.Poly({{5.5, 3.5}, {14.5, 3.5}, {18.5, 7.5}, {18.5, 20.5}, {5.5, 20.5}, {5.5, 3.5}}, false);
            g.Line(8.5, 10, 15.5, 10);
            g.Line(8.5, 13.5, 15.5, 13.5);
            g.Line(8.5, 17, 13, 17);
        };
        t["speak"] = [](Glyph& g) {
            g.P().drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
            QPainterPath a;
            a.arcMoveTo(QRectF(6, 5, 12, 12), 180);
            // Half a turn from 180 degrees passes through the bottom at (12, 17), which is where
            // the stand begins.
            a.arcTo(QRectF(6, 5, 12, 12), 180, 180);
            g.P().drawPath(a);
            g.Line(12, 17, 12, 20.5);
            g.Line(8.5, 20.5, 15.5, 20.5);
        };
        t["phone"] = [](Glyph& g) {
            g.P().drawRoundedRect(QRectF(7, 2.5, 10, 19), 2, 2);
            g.Line(10.5, 18.5, 13.5, 18.5);
        };
        t["tablet"] = [](Glyph& g) {
            g.P().drawRoundedRect(QRectF(5, 2.5, 14, 19), 2, 2);
            g.Fill();
            g.P().drawEllipse(QPointF(12, 18.6), 1.1, 1.1);
        };
        t["info"] = [](Glyph& g) {
            g.Fill();
            g.P().drawEllipse(QPointF(12, 12), 10, 10);
            // Clear mode makes the covered pixels transparent, so the dot and the bar become holes
            // through the disc and through whatever was painted beneath it. The target needs an
            // alpha channel for this. The mode is set back afterwards so that later drawing paints
            // normally.
            g.P().setCompositionMode(QPainter::CompositionMode_Clear);
            g.P().drawEllipse(QPointF(12, 7.3), 1.5, 1.5);
            g.P().drawRoundedRect(QRectF(10.6, 10, 2.8, 8), 1, 1);
            g.P().setCompositionMode(QPainter::CompositionMode_SourceOver);
        };
        t["voip"] = [](Glyph& g) {
            QPainterPath a;
            a.arcMoveTo(QRectF(4, 4, 16, 16), 180);
            // The negative sweep takes the arc over the top, from the left ear piece to the right
            // one.
            a.arcTo(QRectF(4, 4, 16, 16), 180, -180);
            g.P().drawPath(a);
            g.Fill();
            g.P().drawRoundedRect(QRectF(3, 11, 4.5, 7), 1.5, 1.5);
            g.P().drawRoundedRect(QRectF(16.5, 11, 4.5, 7), 1.5, 1.5);
        };
        // Colour adjustments.
        t["bri"] = [](Glyph& g) { Sun(g, 12, 12, 4); };
        t["con"] = [](Glyph& g) {
            g.P().drawEllipse(QPointF(12, 12), 8, 8);
            g.Fill();
            QPainterPath half;
            half.moveTo(12, 4);
            // The arc starts at (12, 4), where the path already stands, and runs clockwise down
            // the right side. Closing the path adds the straight edge along x = 12.
            half.arcTo(QRectF(4, 4, 16, 16), 90, -180);
            half.closeSubpath();
            g.P().drawPath(half);
        };
        t["exp"] = [](Glyph& g) {
            g.P().drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
            g.Line(3.5, 20.5, 20.5, 3.5);
            g.Line(6.5, 8.5, 10.5, 8.5);
            g.Line(8.5, 6.5, 8.5, 10.5);
            g.Line(13.5, 15.5, 17.5, 15.5);
        };
        t["hue"] = [](Glyph& g) {
            for (int i = 0; i < 6; ++i) {
                QColor c = QColor::fromHsv(i * 60, 150, 235);
                // The wheel sets pen and brush itself because Fill() would use the glyph's single
                // colour.
                g.P().setPen(Qt::NoPen);
                g.P().setBrush(c);
                // drawPie counts in sixteenths of a degree, so 960 is 60 degrees. Six slices make
                // the full circle, each in the hue of its starting angle.
                g.P().drawPie(QRectF(3.5, 3.5, 17, 17), i * 960, 960);
            }
            // Just the hub in the middle takes the glyph's own colour.
            g.Fill();
            g.P().drawEllipse(QPointF(12, 12), 3.2, 3.2);
        };
        t["sat"] = [](Glyph& g) {
            QPainterPath d;
            d.moveTo(12, 3);
            d.cubicTo(16, 8.5, 18.5, 11.5, 18.5, 14.5);
            // Continues from the arc's point at 0 degrees, (18.5, 14.5), clockwise through the
            // bottom to (5.5, 14.5), where the last curve leads back to the tip.
            d.arcTo(QRectF(5.5, 8, 13, 13), 0, -180);
            d.cubicTo(5.5, 11.5, 8, 8.5, 12, 3);
            g.P().drawPath(d);
            g.Fill();
            QPainterPath f;
            f.moveTo(5.6, 14.5);
            // The positive sweep from 180 also passes through the bottom, so this fills the lower
            // half of the drop and leaves the upper part as an outline.
            f.arcTo(QRectF(5.5, 8, 13, 13), 180, 180);
            f.closeSubpath();
            g.P().drawPath(f);
        };
        // Tree.
        t["root"] = [](Glyph& g) {
            g.P().drawEllipse(QPointF(12, 12), 8.5, 8.5);
            g.P().drawEllipse(QPointF(12, 12), 3.6, 8.5);
            g.Line(3.5, 12, 20.5, 12);
        };
        t["group"] = [](Glyph& g) {
            g.Fill();
            QPainterPath f;
            f.moveTo(2.5, 6);
            f.lineTo(9, 6);
            f.lineTo(11, 8);
            f.lineTo(21.5, 8);
            f.lineTo(21.5, 19);
            f.lineTo(2.5, 19);
            f.closeSubpath();
            g.P().drawPath(f);
        };
        // Fill() comes first, so the body is solid too, unlike the outlined "video" camera.
        t["channel"] = [](Glyph& g) { g.Fill(); g.P().drawRoundedRect(QRectF(2.5, 7, 13.5, 11), 2, 2);
                                     g.Poly({{16.5, 10.5}, {22, 7}, {22, 18}, {16.5, 14.5}}, true); };
        return t;
    }();
    return table;
}

}  // namespace

// Draws in the painter's current coordinates, so the caller must have scaled them to the grid. Pen
// and brush are left changed. A kind that matches no branch gets the car shape without any error.
void Vehicle(QPainter& p, const std::string& kind, QColor body) {
    // Side views on the 18 x 16 grid of the state bitmaps.
    QColor glass = Mix(body, QColor(255, 255, 255), 0.62);
    QColor wheel = Mix(body, QColor(0, 0, 0), 0.55);
    p.setPen(Qt::NoPen);
    // Draws a dark tyre with a light hub at each x. It leaves the brush in the glass colour, so
    // body parts drawn afterwards have to set the brush again.
    auto wheels = [&](std::initializer_list<double> xs, double y = 12.5, double r = 2.1) {
        for (double x : xs) {
            p.setBrush(wheel);
            p.drawEllipse(QPointF(x, y), r, r);
            p.setBrush(glass);
            p.drawEllipse(QPointF(x, y), r * 0.4, r * 0.4);
        }
    };
    p.setBrush(body);
    if (kind == "bus" || kind == "coach") {
        p.drawRoundedRect(QRectF(1, 3, 16, 9.5), 2, 2);
        p.setBrush(glass);
        int windows = kind == "bus" ? 4 : 5;
        // The windows share a strip of 13 units. A bus gets four of 2.35 and a coach five of 1.7,
        // each followed by a 0.9 post, and in both cases the last window ends at 14.3.
        double ww = 13.0 / windows;
        for (int i = 0; i < windows; ++i) p.drawRect(QRectF(2.2 + i * ww, 4.6, ww - 0.9, 3.2));
        wheels({4.8, 13.2});
    } else if (kind == "truck" || kind == "tanker") {
        if (kind == "truck") {
            p.drawRect(QRectF(1, 3, 10.5, 8.8));
        } else {
            // The corner radius is half the height of 6.8, which makes both ends of the tank
            // round. The rectangle below squares off its lower part down to 11.8, level with the
            // cab and with the box of the truck.
            p.drawRoundedRect(QRectF(1, 4.5, 10.5, 6.8), 3.4, 3.4);
            p.drawRect(QRectF(1, 9, 10.5, 2.8));
        }
        p.drawRoundedRect(QRectF(12.2, 5.5, 5, 6.3), 1.4, 1.4);
        p.setBrush(glass);
        p.drawRect(QRectF(14.3, 6.6, 2.2, 2.2));
        wheels({4, 14.6});
    } else if (kind == "van") {
        QPainterPath path;
        path.moveTo(1, 11.8);
        path.lineTo(1, 4.2);
        path.quadTo(1, 3, 2.2, 3);
        path.lineTo(12, 3);
        path.lineTo(16.8, 7.6);
        path.lineTo(17, 11.8);
        path.closeSubpath();
        p.drawPath(path);
        p.setBrush(glass);
        p.drawPolygon(QPolygonF({QPointF(11.5, 4.4), QPointF(15, 7.6), QPointF(11.5, 7.6)}));
        p.drawRect(QRectF(3, 4.4, 7, 3.2));
        wheels({4.5, 13.4});
    } else if (kind == "bike") {
        // The bike is made of lines, so the body colour moves from the brush to the pen. Its
        // wheels are plain rings and don't use the helper.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(body, 1.6));
        p.drawEllipse(QPointF(4, 11.2), 3, 3);
        p.drawEllipse(QPointF(14, 11.2), 3, 3);
        p.drawPolyline(QPolygonF({QPointF(4, 11.2), QPointF(8, 6.8), QPointF(12.5, 6.8), QPointF(14, 11.2)}));
        p.drawLine(QPointF(12, 4.2), QPointF(13.4, 7.2));
        // Back to solid painting for the last part, which would otherwise get an outline 1.6 wide.
        p.setPen(Qt::NoPen);
        p.setBrush(body);
        p.drawRoundedRect(QRectF(6.2, 5, 5, 2.6), 1.2, 1.2);
    } else if (kind == "trailer") {
        p.drawRect(QRectF(1, 3, 12, 8.8));
        // Attached to the front edge of the box, which ends at x = 13.
        p.drawRect(QRectF(13, 9.5, 4, 1.6));
        wheels({4.2, 8.6});
    } else {  // car, taxi, pickup
        QPainterPath path;
        path.moveTo(1, 11.5);
        path.lineTo(1, 8.2);
        path.quadTo(1.4, 7, 3, 6.8);
        // Both shapes share the rear and the front end. They differ between (3, 6.8) and the curve
        // that ends at (17, 8.6), so each branch must stop where that curve can take over.
        if (kind == "pickup") {
            path.lineTo(9, 6.8);
            path.lineTo(9, 3.8);
            path.lineTo(13, 3.8);
            path.lineTo(15.5, 6.8);
        } else {
            path.lineTo(4.6, 6.6);
            path.lineTo(6.6, 3.8);
            path.lineTo(12, 3.8);
            path.lineTo(14.4, 6.6);
        }
        path.quadTo(17, 7, 17, 8.6);
        path.lineTo(17, 11.5);
        path.closeSubpath();
        p.drawPath(path);
        p.setBrush(glass);
        if (kind == "pickup") {
            p.drawRect(QRectF(10, 4.8, 2.6, 2));
        } else {
            // The two panes end at x = 9 and start again at x = 10, so the body colour between
            // them reads as a door post.
            p.drawPolygon(QPolygonF({QPointF(6.1, 6.6), QPointF(7.3, 4.9), QPointF(9, 4.9), QPointF(9, 6.6)}));
            p.drawPolygon(QPolygonF({QPointF(10, 6.6), QPointF(10, 4.9), QPointF(11.6, 4.9), QPointF(12.9, 6.6)}));
        }
        if (kind == "taxi") {
            // The brush still has the glass colour from the windows. The sign ends at y = 3.4,
            // leaving a slit of 0.4 above the roof at 3.8.
            p.setBrush(body);
            p.drawRect(QRectF(8, 1.6, 2.6, 1.8));
        }
        wheels({4.6, 13.4});
    }
}

// The box is in the painter's current coordinates. The painter's state is the same after the call
// as before it.
void DrawGlyph(QPainter& p, const std::string& name, QRectF box, QColor colour) {
    // A picture without a glyph is valid and draws nothing, unlike a name the table doesn't know.
    if (name.empty() || name == "-") return;
    // The description reader accepts any word as a glyph name, so a misspelt one is first noticed
    // here.
    auto it = Glyphs().find(name);
    if (it == Glyphs().end()) {
        // An unknown glyph is a mistake in the description: mark it loudly.
        p.fillRect(box, QColor(255, 0, 255));
        return;
    }
    // Must exist before the drawing function runs, since it sets up the grid and the pen. Its
    // destructor restores the painter when the function returns.
    Glyph g(p, box, colour);
    it->second(g);
}

}  // namespace skingen
