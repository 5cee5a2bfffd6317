#pragma once
// The glyphs of the skin (drawn on a 24 x 24 grid and scaled into their box) and the
// vehicle side views of the state bitmaps.
#include <QColor>
#include <QPainter>
#include <QRectF>

#include <string>

namespace skingen {

// The colour a fraction t of the way from a to b.
QColor Mix(QColor a, QColor b, double t);
// A side view of a vehicle kind on the 18 x 16 grid of the state bitmaps.
void Vehicle(QPainter& p, const std::string& kind, QColor body);
// The named glyph in `box`; an unknown name is filled magenta (a mistake in the description).
void DrawGlyph(QPainter& p, const std::string& name, QRectF box, QColor colour);

}  // namespace skingen
