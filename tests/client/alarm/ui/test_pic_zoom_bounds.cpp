// The large picture view the main window opens for a picture: its wheel zoom stays
// within its bounds however many notches the operator turns, and the drawn picture's
// size follows the zoom.
#include <QtGui/QImage>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <climits>
#include <cstdlib>

#include "client/alarm/ui/pic_zoom_ctrl.h"
#include "client/controls/msg_tip.h"
#include "client/record/media/dlg_picture_view.h"
#include "pane_main_fixture.h"

using namespace portui;

namespace {

class PictureZoom : public fdpanetest::PaneMainFixture {};

// A wheel turn of `delta` (120 a notch) over the picture, as the mouse gives it.
void Wheel(CPicZoomCtrl& pic, int delta) {
    const QPointF at(pic.GetClientRect().center());
    QWheelEvent e(at, pic.widget()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(pic.widget(), &e);
}

TEST_F(PictureZoom, WheelZoomStaysWithinItsBounds) {
    LogIn();
    QImage img(320, 200, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    const std::string path = dir.path().string() + "/picture.png";
    ASSERT_TRUE(img.save(QString::fromStdString(path)));
    ASSERT_TRUE(main->ShowPicture(path));
    fdrecord::CDlgPictureView* view = nullptr;
    for (const DialogEntry& d : LiveDialogs())
        if (auto* v = dynamic_cast<fdrecord::CDlgPictureView*>(CWnd::FromHandle(d.dialog))) view = v;
    ASSERT_NE(view, nullptr) << "no picture view opened";
    CPicZoomCtrl& pic = view->Picture();
    ASSERT_TRUE(uitest::RunUntil([&] { return !pic.Picture().isNull(); }, 10000)) << "the picture did not show";
    const double fitted = pic.Zoom();

    struct Case {
        int notches;  // a signed turn (a delta of 60 is half a notch)
        double low, high;  // the zoom after it
    } cases[] = {
        {1, fitted * 1.2 - 1e-9, fitted * 1.2 + 1e-9},
        {-1, fitted - 1e-9, fitted + 1e-9},
        {200, CPicZoomCtrl::kMaxZoom / 1.2, CPicZoomCtrl::kMaxZoom},  // ~110 notches overflowed the drawn width
        {1000, CPicZoomCtrl::kMaxZoom / 1.2, CPicZoomCtrl::kMaxZoom},
        {-2000, CPicZoomCtrl::kMinZoom, CPicZoomCtrl::kMinZoom * 1.2},
        {-5, CPicZoomCtrl::kMinZoom, CPicZoomCtrl::kMinZoom * 1.2},
        {3, CPicZoomCtrl::kMinZoom * 1.2 * 1.2, CPicZoomCtrl::kMinZoom * 1.2 * 1.2 * 1.2 * 1.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notches);
        // turned a notch at a time, as a wheel sends it
        for (int i = 0; i < std::abs(c.notches); ++i) Wheel(pic, c.notches > 0 ? 120 : -120);
        EXPECT_GE(pic.Zoom(), c.low);
        EXPECT_LE(pic.Zoom(), c.high);
        const QRect r = pic.PictureRect();
        EXPECT_EQ(r.width(), int(320 * pic.Zoom()));
        EXPECT_EQ(r.height(), int(200 * pic.Zoom()));
        EXPECT_GT(r.width(), 0);
    }
    // half a notch changes nothing; a turn of several notches at once zooms as many
    const double before = pic.Zoom();
    Wheel(pic, 60);
    EXPECT_DOUBLE_EQ(pic.Zoom(), before);
    Wheel(pic, 240);
    EXPECT_NEAR(pic.Zoom(), before * 1.44, 1e-9);
    Wheel(pic, 120 * 250);
    EXPECT_LE(pic.Zoom(), CPicZoomCtrl::kMaxZoom);
    EXPECT_LT(pic.PictureRect().width(), INT_MAX / 2);
}

// A picture far taller than wide (a strip) fitted into the view: it is drawn, and
// the wheel zooms it like any other.
TEST_F(PictureZoom, AStripPictureIsFittedVisibleAndZooms) {
    LogIn();
    QImage img(3, 4000, QImage::Format_RGB32);
    img.fill(Qt::darkRed);
    const std::string path = dir.path().string() + "/strip.png";
    ASSERT_TRUE(img.save(QString::fromStdString(path)));
    ASSERT_TRUE(main->ShowPicture(path));
    fdrecord::CDlgPictureView* view = nullptr;
    for (const DialogEntry& d : LiveDialogs())
        if (auto* v = dynamic_cast<fdrecord::CDlgPictureView*>(CWnd::FromHandle(d.dialog))) view = v;
    ASSERT_NE(view, nullptr) << "no picture view opened";
    CPicZoomCtrl& pic = view->Picture();
    ASSERT_TRUE(uitest::RunUntil([&] { return !pic.Picture().isNull(); }, 10000)) << "the picture did not show";
    ASSERT_LT(pic.GetClientRect().height(), 4000);
    EXPECT_GT(pic.Zoom(), 0.0);
    EXPECT_GT(pic.PictureRect().width(), 0) << "the fitted strip is drawn nowhere";
    EXPECT_GT(pic.PictureRect().height(), 0);
    EXPECT_LE(pic.PictureRect().height(), pic.GetClientRect().height()) << "the fitted strip is cut";
    const double fitted = pic.Zoom();
    for (int i = 0; i < 3; ++i) Wheel(pic, 120);
    EXPECT_NEAR(pic.Zoom(), fitted * 1.2 * 1.2 * 1.2, 1e-9) << "the wheel does not zoom the strip";
}

// A modal window coming up while the operator drags the picture (a message tip the
// program shows) takes the mouse and the button's release: the next press on the
// picture starts a drag of its own, holding the mouse again.
TEST_F(PictureZoom, APressAfterAModalWindowCutADragShortDragsAgain) {
    LogIn();
    fdclient::SetMsgTipHookForTesting(nullptr);  // the program's own tip window shows
    QImage img(2400, 1800, QImage::Format_RGB32);
    img.fill(Qt::darkBlue);
    const std::string path = dir.path().string() + "/large.png";
    ASSERT_TRUE(img.save(QString::fromStdString(path)));
    ASSERT_TRUE(main->ShowPicture(path));
    fdrecord::CDlgPictureView* view = nullptr;
    for (const DialogEntry& d : LiveDialogs())
        if (auto* v = dynamic_cast<fdrecord::CDlgPictureView*>(CWnd::FromHandle(d.dialog))) view = v;
    ASSERT_NE(view, nullptr) << "no picture view opened";
    CPicZoomCtrl& pic = view->Picture();
    ASSERT_TRUE(uitest::RunUntil([&] { return !pic.Picture().isNull(); }, 10000)) << "the picture did not show";
    const QPoint at = pic.GetClientRect().center();
    uitest::MouseDown(pic, at);
    ASSERT_EQ(CWnd::GetCapture(), &pic) << "a press does not drag";
    uitest::ScriptNextModal(uitest::EndWith(IDOK));
    fdclient::ShowMsgTip(QStringLiteral("a tip over the drag"));
    EXPECT_NE(CWnd::GetCapture(), &pic);
    uitest::MouseDown(pic, at + QPoint(5, 5));
    EXPECT_EQ(CWnd::GetCapture(), &pic) << "the press after the tip starts no drag";
    uitest::MouseUp(pic, at + QPoint(5, 5));
    EXPECT_NE(CWnd::GetCapture(), &pic);
}

// A fine wheel or a touchpad turns in parts of a notch: eight turns of an eighth zoom
// the picture as one notch does, and turning back undoes it the same way.
TEST_F(PictureZoom, PartsOfANotchAddUpToANotch) {
    LogIn();
    QImage img(320, 200, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    const std::string path = dir.path().string() + "/picture.png";
    ASSERT_TRUE(img.save(QString::fromStdString(path)));
    ASSERT_TRUE(main->ShowPicture(path));
    fdrecord::CDlgPictureView* view = nullptr;
    for (const DialogEntry& d : LiveDialogs())
        if (auto* v = dynamic_cast<fdrecord::CDlgPictureView*>(CWnd::FromHandle(d.dialog))) view = v;
    ASSERT_NE(view, nullptr) << "no picture view opened";
    CPicZoomCtrl& pic = view->Picture();
    ASSERT_TRUE(uitest::RunUntil([&] { return !pic.Picture().isNull(); }, 10000)) << "the picture did not show";
    const double fitted = pic.Zoom();
    for (int i = 0; i < 7; ++i) Wheel(pic, 15);
    EXPECT_DOUBLE_EQ(pic.Zoom(), fitted) << "seven eighths of a notch zoomed";
    Wheel(pic, 15);
    EXPECT_NEAR(pic.Zoom(), fitted * 1.2, 1e-9) << "eight eighths of a notch did not zoom";
    for (int i = 0; i < 8; ++i) Wheel(pic, -15);
    EXPECT_NEAR(pic.Zoom(), fitted, 1e-9);
}

}  // namespace
