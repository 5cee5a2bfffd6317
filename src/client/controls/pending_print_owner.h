#pragma once
// Stand-in for the snapshot viewer's page drawing (CDlgSnapshot::OnPrintPage) until the
// viewer lands: the print window asks its owner through this interface.
#include <QtCore/QRect>

class QPainter;

namespace fdclient::pending {

class CPrintPageOwner {
public:
    virtual ~CPrintPageOwner() = default;
    // One page: its number, the printer's painter, the page rectangle {0, 0, width,
    // height} in printer pixels, and printer dots per inch over screen dots per inch.
    virtual void OnPrintPage(int page, QPainter& dc, const QRect& pageRect, double factorX, double factorY) = 0;
};

}  // namespace fdclient::pending
