// A window just shown draws itself whole in its first picture: the repaints Qt posts
// for the widgets a show makes visible are folded into it, also when the show comes
// from inside another window's paint or a modal dialog's, and when a window shown and
// gone in the same turn left repaints behind.
#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

#include "port/ui/testing/uitest.h"
#include "sample_test.h"

using namespace portui;
using namespace uitest;

namespace {

struct ShowRepaints : sample::SampleTest {};

// A popup window with a few controls, made hidden.
class Panel : public CWnd {
public:
    void Make() {
        ASSERT_TRUE(Create(nullptr, QRect(40, 40, 240, 120), 0, WS_POPUP));
        for (int i = 0; i < 3; ++i) {
            auto label = std::make_unique<CStatic>();
            ASSERT_TRUE(label->Create(this, QRect(10, 10 + 30 * i, 100, 20), 100 + i, WS_CHILD | WS_VISIBLE));
            label->SetWindowText(QStringLiteral("Label %1").arg(i));
            labels_.push_back(std::move(label));
        }
        auto slider = std::make_unique<CSliderCtrl>();
        ASSERT_TRUE(slider->Create(this, QRect(130, 10, 100, 24), 200, WS_CHILD | WS_VISIBLE));
        slider_ = std::move(slider);
    }
    void OnPaint(QPainter& dc) override {
        dc.fillRect(GetClientRect(), QColor(30, 90, 160));
        dc.fillRect(QRect(120, 60, 100, 40), QColor(200, 40, 40));
    }

private:
    std::vector<std::unique_ptr<CStatic>> labels_;
    std::unique_ptr<CSliderCtrl> slider_;
};

// What the screen shows of a window (its backing store, not a new rendering).
QImage OnScreen(QWidget* w) {
    QWindow* handle = w->windowHandle();
    if (!handle || !w->screen()) return {};
    return w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage Rendered(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace

TEST_F(ShowRepaints, AShownWindowsFirstPictureIsWhole) {
    Panel panel;
    panel.Make();
    QWidget* w = panel.widget();
    ASSERT_FALSE(w->isVisible());
    EXPECT_FALSE(panel.ShowWindow(SW_SHOW));
    ASSERT_TRUE(RunUntil([&] { return !OnScreen(w).isNull(); }));
    RunPosted();
    const QImage first = OnScreen(w);
    EXPECT_EQ(first, Rendered(w));
    w->repaint();
    EXPECT_EQ(OnScreen(w), first);
    panel.DestroyWindow();
}

// Another window shown from a window's paint, and a window shown and destroyed in the
// same turn (its posted repaints go with it).
TEST_F(ShowRepaints, AShowFromInsideAPaintFoldsOnlyWhatIsLeft) {
    Panel shown;
    shown.Make();
    struct Host : CWnd {
        Panel* other = nullptr;
        int paints = 0;
        void OnPaint(QPainter& dc) override {
            dc.fillRect(GetClientRect(), Qt::white);
            if (paints++ == 0) {
                Panel gone;
                gone.Make();
                gone.ShowWindow(SW_SHOW);
                gone.DestroyWindow();
                other->ShowWindow(SW_SHOW);
            }
        }
    } host;
    host.other = &shown;
    ASSERT_TRUE(host.Create(nullptr, QRect(300, 40, 100, 100), 0, WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(RunUntil([&] { return host.paints > 0 && shown.widget()->isVisible(); }));
    RunPosted();
    const QImage first = OnScreen(shown.widget());
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first, Rendered(shown.widget()));
    shown.DestroyWindow();
    host.DestroyWindow();
}

// A modal dialog opened from a modal dialog's script: each shows whole.
TEST_F(ShowRepaints, NestedModalDialogsShowWhole) {
    QImage outerFirst, innerFirst, outerRendered, innerRendered;
    sample::CDlgSample outer;
    ScriptNextModal([&](CDialog& d) {
        RunPosted();
        outerFirst = OnScreen(d.widget());
        outerRendered = Rendered(d.widget());
        sample::CDlgSample inner(&d);
        ScriptNextModal([&](CDialog& i) {
            RunPosted();
            innerFirst = OnScreen(i.widget());
            innerRendered = Rendered(i.widget());
            i.EndDialog(IDOK);
        });
        EXPECT_EQ(inner.DoModal(), IDOK);
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(outer.DoModal(), IDCANCEL);
    ASSERT_FALSE(outerFirst.isNull());
    ASSERT_FALSE(innerFirst.isNull());
    EXPECT_EQ(outerFirst, outerRendered);
    EXPECT_EQ(innerFirst, innerRendered);
}
