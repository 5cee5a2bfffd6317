#pragma once
// The parent's own picture (its background and painting, without its children) under
// a child window, for controls that let their parent show through.
#include <QtGui/QImage>

#include <functional>

#include "port/ui/portui.h"

// A picture of the child's client size; a null image when the child has no parent.
QImage CaptureParentBackground(portui::CWnd* child);

// Paints the window's widget with `paint` instead of its own painting (for controls
// that take over a template's static and draw everything themselves).
void InstallOwnPaint(portui::CWnd* wnd, std::function<void(QPainter&)> paint);
