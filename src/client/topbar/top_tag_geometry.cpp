/*
 * Integer arithmetic for placing the tab row and the logo, with no state kept between calls.
 */
#include "top_tag_geometry.h"

namespace fdtopbar {

int RowStartX(int direction, int apart, int left, int right, int n, int w, int s) {
    const int row = (n - 1) * s + n * w;
    if (direction == 0) return left + apart;
    if (direction == 2) return right - row - apart;
    return (right - row - left) / 2;
}

QRect FitLogoRect(const QRect& area, int pw, int ph, bool atRight) {
    if (pw <= 0 || ph <= 0) return QRect();
    const int aw = area.width(), ah = area.height();
    int w = pw, h = ph, top = area.top();
    bool fitWidth = false;
    if (ah < ph) {
        // Width at full area height: a 200x100 picture in a 120x50 area gives 100 and fits. In an
        // area 80 wide it does not, so the width rules and the height becomes 40.
        const int e = pw * ah / ph;
        if (aw >= e) {
            w = e;
            h = ah;
        } else {
            fitWidth = true;
        }
    } else if (aw < pw) {
        fitWidth = true;
    } else {
        top = area.top() + (ah - ph) / 2;
    }
    if (fitWidth) {
        w = aw;
        h = ph * aw / pw;
        top = area.top() + (ah - h) / 2;
    }
    const int left = atRight ? area.left() + aw - w : area.left();
    return QRect(left, top, w, h);
}

}  // namespace fdtopbar
