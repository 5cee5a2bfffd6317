// A video window's title in any width: the channel's title centred while it clears the
// window number, else both side by side, shortened with an ellipsis, never overlapping
// and never wider than the title.
#include <gtest/gtest.h>

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>

#include "client/video/pv_title_wnd.h"
#include "port/ui/testing/uitest.h"

namespace {

TEST(VideoTitleLayout, FitsEveryWidthWithoutOverlap) {
    uitest::App();
    const QFontMetrics fm(QGuiApplication::font());
    const QString number = QStringLiteral("12");
    const QString title = QStringLiteral("Vehicle 77777 - CH1 - 128 KB/S");
    const int full = fm.horizontalAdvance(title);
    struct Case {
        int width;
        bool centred;
    };
    const Case cases[] = {
        {full * 3, true},        // a single window: centred as it always was
        {full + 80, true},       // just room enough
        {full, false},           // side by side, the title shortened
        {full / 2, false},       // a window of a 16-window page in a narrow area
        {40, false},             // hardly anything left
        {0, false},              // a hidden window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const QRect rc(0, 0, c.width, 20);
        const auto b = CPVTitleWnd::LayoutTitle(fm, rc, number, title);
        EXPECT_EQ(b.centerFlags == Qt::AlignCenter, c.centred);
        if (c.centred) {
            EXPECT_EQ(b.centerText, title);
            EXPECT_EQ(b.leftText, number);
        }
        // each text fits its box, the boxes stay inside the title and apart
        EXPECT_LE(fm.horizontalAdvance(b.leftText), std::max(0, b.left.width()));
        if (!c.centred) {
            EXPECT_LE(fm.horizontalAdvance(b.centerText), b.center.width());
            EXPECT_GE(b.center.left(), b.left.right());
            EXPECT_LE(b.center.right(), rc.right());
            if (b.centerText != title && !b.centerText.isEmpty()) {
                EXPECT_TRUE(b.centerText.endsWith(QChar(0x2026)));
            }
        } else {
            const int start = rc.left() + (rc.width() - full) / 2;
            EXPECT_GT(start, b.left.right());
        }
    }
    // without a window number the title may use the whole width
    const auto alone = CPVTitleWnd::LayoutTitle(fm, QRect(0, 0, full + 20, 20), QString(), title);
    EXPECT_EQ(alone.centerText, title);
}

}  // namespace
