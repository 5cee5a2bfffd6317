// The map widget's tool bar, its tools and the operator's mouse and keys.
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QToolButton>

#include "outside/geomap/view/map_tools.h"
#include "outside/geomap/view/map_widget.h"
#include "outside/geomap/view/popup_panel.h"
#include "port/ui/portui.h"

namespace geomapview {
namespace {

// Indexed by button number, so slot 0 stays empty; the size of 19 matches buttons_.
const char* const kButtonTips[19] = {"",
                                     "Draw a point",
                                     "Draw a rectangle",
                                     "Draw a polygon",
                                     "Search vehicles in an area",
                                     "Full screen",
                                     "Map type",
                                     "Save this view",
                                     "Choose the map",
                                     "Draw a line",
                                     "Draw a circle",
                                     "Pan",
                                     "Zoom in",
                                     "Zoom out",
                                     "Zoom to a box",
                                     "Measure a distance",
                                     "Whole view",
                                     "Vehicle names",
                                     "Group close vehicles"};

QIcon ButtonIcon(int button) {
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 60, 90), 1.6));
    p.setBrush(Qt::NoBrush);
    switch (button) {
    case 1: p.setBrush(QColor(200, 0, 0)); p.drawEllipse(QPointF(10, 8), 4, 4); p.drawLine(10, 12, 10, 18); break;
    case 2: p.drawRect(3, 5, 14, 10); break;
    case 3: p.drawPolygon(QPolygonF({QPointF(3, 15), QPointF(6, 4), QPointF(16, 6), QPointF(17, 16)})); break;
    case 4: p.drawRect(2, 2, 11, 11); p.drawEllipse(QPointF(12, 12), 4, 4); p.drawLine(15, 15, 19, 19); break;
    case 5: p.drawRect(3, 3, 14, 14); p.drawLine(6, 6, 14, 14); p.drawLine(14, 6, 6, 14); break;
    case 6: for (int y : {5, 10, 15}) p.drawLine(4, y, 16, y); break;
    case 7: p.drawRect(4, 3, 12, 14); p.drawRect(7, 3, 6, 5); break;
    case 8: p.drawEllipse(QPointF(10, 10), 7, 7); p.drawLine(3, 10, 17, 10); p.drawEllipse(QPointF(10, 10), 3, 7); break;
    case 9: p.drawPolyline(QPolygonF({QPointF(2, 16), QPointF(8, 6), QPointF(12, 12), QPointF(18, 3)})); break;
    case 10: p.drawEllipse(QPointF(10, 10), 7, 7); p.drawPoint(10, 10); break;
    case 11: p.drawLine(10, 2, 10, 18); p.drawLine(2, 10, 18, 10); break;
    case 12: p.drawEllipse(QPointF(9, 9), 6, 6); p.drawLine(6, 9, 12, 9); p.drawLine(9, 6, 9, 12); p.drawLine(13, 13, 18, 18); break;
    case 13: p.drawEllipse(QPointF(9, 9), 6, 6); p.drawLine(6, 9, 12, 9); p.drawLine(13, 13, 18, 18); break;
    case 14: p.setPen(QPen(QColor(40, 60, 90), 1.4, Qt::DashLine)); p.drawRect(3, 3, 14, 14); break;
    case 15: p.drawLine(2, 14, 18, 14); for (int x = 2; x <= 18; x += 4) p.drawLine(x, 14, x, 10); break;
    case 16: p.drawPolygon(QPolygonF({QPointF(3, 10), QPointF(10, 3), QPointF(17, 10)})); p.drawRect(5, 10, 10, 7); break;
    case 17: p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, "Ab"); break;
    case 18: p.setBrush(QColor(60, 110, 200)); p.drawEllipse(QPointF(10, 10), 7, 7); break;
    default: break;
    }
    return QIcon(pm);
}

}  // namespace

// ---- toolbar and tools --------------------------------------------------------------------

void MapWidget::BuildToolbar() {
    for (int b = 1; b <= 18; ++b) {
        auto* button = new QToolButton(this);
        button->setIcon(ButtonIcon(b));
        button->setToolTip(kButtonTips[b]);
        button->setAutoRaise(false);
        button->setFixedSize(26, 26);
        // The tools and the on/off buttons stay pressed. The others (6, 7, 8, 12, 13 and 16) act
        // once per click and have no state to show.
        const bool checkable = b == 1 || b == 2 || b == 3 || b == 4 || b == 9 || b == 10 || b == 11 || b == 14 ||
                               b == 15 || b == 17 || b == 18 || b == 5;
        button->setCheckable(checkable);
        // Qt flips a checkable button before it emits clicked, so PressButton finds the look
        // already changed. SetTool and the toggles therefore set the checked state themselves: a
        // click on the active Pan button unchecks it, and SetTool checks it again.
        connect(button, &QToolButton::clicked, this, [this, b] { PressButton(b); });
        buttons_[static_cast<size_t>(b)] = button;
        // Navigation is there from the start; the callers show the rest.
        button->setVisible(b == 11 || b == 12 || b == 13 || b == 14 || b == 15 || b == 16);
    }
    buttons_[17]->setChecked(labels_);
    buttons_[18]->setChecked(clustering_);
    LayoutToolbar();
}

// Places the shown buttons in one row and leaves no room for hidden ones. The six shown by
// BuildToolbar sit at x = 6, 34, 62, 90, 118 and 146; showing button 1 then puts it at 174. Must
// run after a change of visibility.
void MapWidget::LayoutToolbar() {
    static const int kOrder[18] = {11, 12, 13, 14, 16, 15, 1, 2, 3, 10, 9, 4, 17, 18, 7, 8, 6, 5};
    int x = 6;
    for (int b : kOrder) {
        QToolButton* button = buttons_[static_cast<size_t>(b)];
        // isHidden tells what setVisible asked for. isVisible would be false for every button
        // while the window itself is not shown yet, and nothing would be placed.
        if (button->isHidden()) continue;
        button->move(x, 6);
        button->raise();
        x += 28;
    }
}

void MapWidget::ShowButton(int button, bool show) {
    if (button < 1 || button > 18) return;
    buttons_[static_cast<size_t>(button)]->setVisible(show);
    LayoutToolbar();
}

void MapWidget::SetButtonState(int button, int state) {
    if (button < 1 || button > 18) return;
    QToolButton* b = buttons_[static_cast<size_t>(button)];
    // setChecked has no effect on a button that is not checkable. Only the look changes here: no
    // tool starts, and labels_ and clustering_ keep their values.
    b->setCheckable(true);
    b->setChecked(state != 0);
}

bool MapWidget::IsButtonShown(int button) const {
    return button >= 1 && button <= 18 && !buttons_[static_cast<size_t>(button)]->isHidden();
}

// Ends the old tool and starts the one of `button`, or Pan when MakeTool has none for it. The
// assignment destroys the old tool, even when the call comes from that tool through Report or
// ToolDone, so a one-shot tool must not touch its own members after either returns.
void MapWidget::SetTool(int button) {
    if (tool_) tool_->Cancel();
    tool_ = MakeTool(button, this);
    if (!tool_) {
        tool_ = MakeTool(11, this);
        button = 11;
    }
    toolButton_ = button;
    for (int b : {1, 2, 3, 4, 9, 10, 11, 14, 15}) buttons_[static_cast<size_t>(b)]->setChecked(b == button);
    setCursor(tool_->cursor());
    update();
}

void MapWidget::ToolDone() {
    if (tool_ && tool_->oneShot()) SetTool(11);
}

void MapWidget::SetClustering(bool on) {
    clustering_ = on;
    buttons_[18]->setChecked(on);
    update();
}

void MapWidget::PressButton(int button) {
    // Runs before the switch can reject a bad number, hence the clamp: 0 would pick the null slot
    // and 19 lies past the array. The point is the button's lower left corner, where the menu of
    // button 8 opens.
    const QPoint below = buttons_[static_cast<size_t>(std::clamp(button, 1, 18))]->mapToGlobal(QPoint(0, 26));
    switch (button) {
    case 1: case 2: case 3: case 4: case 9: case 10: case 11: case 14: case 15: SetTool(button); break;
    case 5: Report(5, "", "", ""); break;
    case 6: Report(6, "", "", ""); break;
    case 7: {
        // The centre goes out in the map's datum, longitude first, not in the datum used for
        // drawing.
        const auto c = MapLonLatAt(QPointF(width() / 2.0, height() / 2.0));
        Report(7, FormatDegrees(c.first), FormatDegrees(c.second), QString::number(view_.zoom));
        break;
    }
    case 8: ShowMapTypeMenu(below); break;
    case 12: ZoomAt(view_.zoom + 1, QPointF(width() / 2.0, height() / 2.0)); break;
    case 13: ZoomAt(view_.zoom - 1, QPointF(width() / 2.0, height() / 2.0)); break;
    // Sets view_ directly, since SetCentre would take 105, 30 as a position in the map's datum.
    // The popup is hidden because the jump moves the map from under it.
    case 16: view_.zoom = 3; view_.CentreOn(105, 30); view_.ClampY(); HidePopup(); update(); break;
    case 17: labels_ = !labels_; buttons_[17]->setChecked(labels_); update(); break;
    case 18: SetClustering(!clustering_); break;
    default: break;
    }
}

// The callback may delete the widget, so the QPointer is tested before ToolDone touches members.
// Buttons 5, 6 and 7 report here too: pressing one while a one-shot tool is active returns to Pan.
void MapWidget::Report(int code, const QString& t1, const QString& t2, const QString& t3) {
    QPointer<MapWidget> self(this);
    if (report_) report_(code, t1, t2, t3);
    if (self) ToolDone();
}

// ---- input -------------------------------------------------------------------------------------

void MapWidget::mousePressEvent(QMouseEvent* e) {
    setFocus();
    // A right click picks with every tool but the drawing ones that use it.
    if (tool_) tool_->Press(e);
    e->accept();
}
void MapWidget::mouseMoveEvent(QMouseEvent* e) {
    if (tool_) tool_->Move(e);
    e->accept();
}
void MapWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (tool_) {
        // A right release picks what is under the cursor, except with Pan, polygon and line, which
        // get it themselves. The press before it went to the tool in either case, so a tool can
        // see a right press without its release.
        if (e->button() == Qt::RightButton && toolButton_ != 11 && toolButton_ != 3 && toolButton_ != 9) {
            Pick(e->position().toPoint(), Qt::RightButton, e->globalPosition().toPoint());
        } else {
            tool_->Release(e);
        }
    }
    e->accept();
}
void MapWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    if (tool_) tool_->DoubleClick(e);
    e->accept();
}

void MapWidget::wheelEvent(QWheelEvent* e) {
    // One wheel notch is 120 units; finer devices send less, so the remainder is kept. Three
    // events of 50 add up to 150: one zoom step, 30 left over. Division truncates towards zero, so
    // -150 gives -1 and leaves -30.
    wheelAccum_ += e->angleDelta().y();
    const int steps = wheelAccum_ / 120;
    wheelAccum_ -= steps * 120;
    if (steps) ZoomAt(view_.zoom + steps, e->position());
    e->accept();
}

void MapWidget::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Plus: case Qt::Key_Equal: ZoomAt(view_.zoom + 1, QPointF(width() / 2.0, height() / 2.0)); break;
    case Qt::Key_Minus: ZoomAt(view_.zoom - 1, QPointF(width() / 2.0, height() / 2.0)); break;
    case Qt::Key_Left: PanPixels(QPointF(100, 0)); break;
    case Qt::Key_Right: PanPixels(QPointF(-100, 0)); break;
    case Qt::Key_Up: PanPixels(QPointF(0, 100)); break;
    case Qt::Key_Down: PanPixels(QPointF(0, -100)); break;
    case Qt::Key_Escape: SetTool(11); HidePopup(); break;
    // The base class ignores the event so that it can reach the parent; returning here skips the
    // accept below.
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

}  // namespace geomapview
