#pragma once
// The top bar's arithmetic: where the row of tab buttons starts, the title area
// beside it, and the logo's rectangle inside that area.
#include <QtCore/QRect>

namespace fdtopbar {

// x of the first of `n` buttons of width `w` with spacing `s` in a bar from `left` to
// `right`, by TOP_DIRECTION (0 left, 2 right, other centred) and TOP_APART_FRAME.
int RowStartX(int direction, int apart, int left, int right, int n, int w, int s);

// The logo rectangle inside `area` for a picture of pw x ph: shrunk to fit keeping
// its ratio, never enlarged, centred vertically, at the area's right edge when
// `atRight`, else at its left edge. Empty for an empty picture.
QRect FitLogoRect(const QRect& area, int pw, int ph, bool atRight);

}  // namespace fdtopbar
