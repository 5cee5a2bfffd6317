#pragma once
// Painting of the list and tree views inside their owners' custom-draw stages.
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "port/ui/ctlnotify.h"

namespace portui {

// Sends the pre-paint stage with a painter on `viewport` (in the view's client
// coordinates), paints the default picture unless the owner skips it, then sends the
// post-paint stage when asked. `nmcd` is the first member of the view's custom-draw
// record, so `notify(&nmcd.hdr)` reaches the owner with the whole record.
// `itemStages` is set, before the default paint runs, to whether the owner wants the
// per-item stages (the view's row painting reads it).
template <class Notify, class PaintDefault>
void PaintWithCustomDraw(QWidget* viewport, QRect whole, NMCUSTOMDRAW& nmcd, bool& itemStages, Notify notify,
                         PaintDefault paintDefault) {
    nmcd.hdr.code = NM_CUSTOMDRAW;
    nmcd.dwDrawStage = CDDS_PREPAINT;
    LRESULT r;
    {
        QPainter p(viewport);
        p.translate(-viewport->pos());
        nmcd.dc = &p;
        nmcd.rc = whole;
        r = notify(&nmcd.hdr);
    }
    nmcd.dc = nullptr;
    itemStages = (r & CDRF_NOTIFYITEMDRAW) != 0;
    if (!(r & CDRF_SKIPDEFAULT)) paintDefault();
    if (r & CDRF_NOTIFYPOSTPAINT) {
        QPainter p(viewport);
        p.translate(-viewport->pos());
        nmcd.dc = &p;
        nmcd.dwDrawStage = CDDS_POSTPAINT;
        notify(&nmcd.hdr);
        nmcd.dc = nullptr;
    }
}

}  // namespace portui
