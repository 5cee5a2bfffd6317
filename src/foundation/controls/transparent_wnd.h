#pragma once
// CTransparentWnd: a mix-in of controls whose background shows the parent window's
// pixels. The parent's pixels under the control are taken once, on the first drawing,
// and kept (a control that moves keeps its first background until it is destroyed).
#include <QtGui/QImage>

#include "port/ui/portui.h"

class QPainter;

namespace fdui {

class CTransparentWnd {
public:
    CTransparentWnd() = default;
    virtual ~CTransparentWnd();
    CTransparentWnd(const CTransparentWnd&) = delete;
    CTransparentWnd& operator=(const CTransparentWnd&) = delete;

    // Puts the parent's pixels into the control's drawing `dc`: where the drawing made
    // so far is white it stays white, everywhere else the parent's background shows.
    // A drawing that cannot be read back (a window surface) holds only the control's
    // background at this point; there the parent's pixels are copied in whole.
    void DrawTransparent(portui::CWnd* control, QPainter& dc);

    bool HasBackgroundCache() const { return !cache_.isNull(); }
    const QImage& BackgroundCache() const { return cache_; }

protected:
    // The deriving control's destructor drops the cache.
    void ReleaseBackgroundCache() { cache_ = QImage(); }

private:
    QImage cache_;
};

// The parent's own pixels (its background and painting, without its child windows)
// under the control's client area; a null image without a parent.
QImage GrabParentBackground(portui::CWnd* control);

}  // namespace fdui
