// The group box: caption measuring, the empty caption, disabled colours.
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "client/controls/xgroup_box.h"
#include "port/ui/testing/uitest.h"

namespace {

using namespace portui;
using namespace uitest;

// Each test gets a dialog of its own, with control 300 taken over by box_. Members are destroyed
// in reverse order, so box_ goes before the dialog that holds its window.
class GroupBox : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        RegisterDialogTemplate({4711, 200, 120, QString(), WS_POPUP, {
            {300, CtlKind::GroupBox, QStringLiteral("Options"), 5, 5, 150, 80}}});
        dlg_ = std::make_unique<CDialog>(4711, nullptr);
        ASSERT_TRUE(dlg_->Create(4711, nullptr));
        ASSERT_TRUE(box_.SubclassDlgItem(300, dlg_.get()));
        dlg_->widget()->show();
    }
    // The brightest red value inside the caption's text.
    int CaptionBrightness(const QImage& img) {
        int most = 0;
        // The scan covers only the measured caption, from x = 11, so callers render first; while
        // the size is still (0, 0) the inner loop never runs and the result is 0.
        const QSize cap = box_.GetCaptionSize();
        for (int y = 0; y <= cap.height(); ++y)
            for (int x = 11; x < 11 + cap.width(); ++x) most = std::max(most, img.pixelColor(x, y).red());
        return most;
    }
    int CountColour(const QImage& img, const QColor& c, int maxY) {
        // Only exact matches count, each comparison adding 0 or 1, so blended edge pixels are left
        // out.
        int n = 0;
        for (int y = 0; y < std::min(maxY, img.height()); ++y)
            for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == c;
        return n;
    }
    std::unique_ptr<CDialog> dlg_;
    CXGroupBox box_;
};

TEST_F(GroupBox, CaptionInItsColourAndBorderFromTheChainedSetters) {
    EXPECT_FALSE(box_.IsThemed());  // no visual styles here
    box_.SetBackgroundColor(RGB(0, 0, 90)).SetTextColor(RGB(255, 255, 255)).SetBorderStyle(0).SetBorderColor(
        RGB(128, 128, 128));
    const QImage img = Render(box_);
    EXPECT_GT(box_.GetCaptionSize().width(), 0);
    // The background has no red and the border only 128, so a red above 240 has to come from the
    // white caption.
    EXPECT_GT(CaptionBrightness(img), 240);
    EXPECT_GT(CountColour(img, QColor(128, 128, 128), img.height()), 100);
}

TEST_F(GroupBox, DisabledDrawsGreyTextWhateverWasSet) {
    box_.SetBackgroundColor(RGB(0, 0, 90)).SetTextColor(RGB(255, 255, 255));
    box_.EnableWindow(FALSE);
    const QImage img = Render(box_);
    const QColor grey = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    // The lower limit shows that a caption was drawn over the red-free background; the upper one,
    // that the white set above gave way to the palette's grey.
    EXPECT_GT(CaptionBrightness(img), 20);
    EXPECT_LE(CaptionBrightness(img), grey.red() + 10);
}

TEST_F(GroupBox, OnlyItsOwnSetTextMeasuresTheCaptionAgain) {
    (void)Render(box_);
    const int first = box_.GetCaptionSize().width();
    // The qualified call goes past the box's own SetWindowText, so the size kept from the first
    // drawing survives the new text.
    box_.CStatic::SetWindowText(QStringLiteral("A much longer caption text"));
    (void)Render(box_);
    EXPECT_EQ(box_.GetCaptionSize().width(), first);
    box_.SetWindowText(QStringLiteral("A much longer caption text"));
    (void)Render(box_);
    EXPECT_GT(box_.GetCaptionSize().width(), first);
    // an empty caption stays unmeasured: the band is one pixel high
    box_.SetWindowText(QString());
    (void)Render(box_);
    EXPECT_EQ(box_.GetCaptionSize(), QSize(0, 0));
}

}  // namespace
