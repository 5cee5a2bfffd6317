// Hyperlinks of the markup: hot areas, hover notifications, activation and the link
// schemes that may open.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "foundation/tooltip/html_drawer.h"
#include "port/ui/testing/uitest.h"

namespace {

// Runs markup through a measure pass and a draw pass on an off-screen image, then aims hover and
// click calls at the hot areas the drawer recorded. Callbacks set up beforehand append link
// targets, hover indices and cursor shapes to three vectors, and the tests compare those with the
// expected sequences. The order matters: without a layout there are no areas to aim at. The URL
// opener is static, so it is shared beyond the one drawer and has to be cleared after a test.
class MarkupLinks : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::App();
        CPPHtmlDrawer::SetUrlOpener([this](const std::string& target) {
            opened.push_back(target);
            return true;
        });
        d.SetHoverNotify([this](int index) { hovers.push_back(index); });
        d.SetCursorSetter([this](Qt::CursorShape shape) { cursors.push_back(shape); });
    }
    // The static opener outlives the fixture and holds its this pointer, so leaving it set would
    // let a later click write into a destroyed vector.
    void TearDown() override { CPPHtmlDrawer::SetUrlOpener(nullptr); }

    void Layout(const QString& markup) {
        QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        const QSize size = d.MeasureMarkup(p, markup);
        d.DrawMeasuredMarkup(p, QRect(QPoint(0, 0), size));
    }
    // The index counts areas, not links. A bad index, negative ones included, throws from at()
    // instead of reading outside the list.
    QPoint CentreOf(int area) const {
        const HtmlHotArea& a = d.HotAreas().at(static_cast<size_t>(area));
        return {(a.left + a.right) / 2, (a.top + a.bottom) / 2};
    }

    CPPHtmlDrawer d;
    std::vector<std::string> opened;
    std::vector<int> hovers;
    std::vector<Qt::CursorShape> cursors;
};

TEST_F(MarkupLinks, LinksAreCountedInOrderWithTheirKinds) {
    Layout(QStringLiteral("<a href=\"https://example.com/a\">one <b>two</b></a> plain <a msg=hello>three</a>"));
    ASSERT_EQ(d.HotAreas().size(), 3u);  // "one ", "two" and "three"
    // Areas follow pieces of text while linkIndex follows links: the bold part splits the first
    // link, so three areas carry just the indices 0 and 1.
    EXPECT_EQ(d.HotAreas()[0].linkIndex, 0);
    EXPECT_EQ(d.HotAreas()[0].linkKind, 1);
    EXPECT_EQ(d.HotAreas().back().linkIndex, 1);
    EXPECT_EQ(d.HotAreas().back().linkKind, 2);
    EXPECT_EQ(d.HotAreas().back().target, QStringLiteral("hello"));
    // edges count as inside
    const HtmlHotArea& a = d.HotAreas()[0];
    EXPECT_EQ(d.HitTestLink(QPoint(a.right, a.bottom)), 0);
    EXPECT_EQ(d.HitTestLink(QPoint(a.left - 1, a.top)), -1);
}

TEST_F(MarkupLinks, HoverNotifiesOnlyOnChanges) {
    Layout(QStringLiteral("<a href=http://example.com>one <b>two</b></a> gap <a msg=m>three</a>"));
    const size_t last = d.HotAreas().size() - 1;
    EXPECT_TRUE(d.TrackLinkHover(CentreOf(0)));
    EXPECT_TRUE(d.TrackLinkHover(CentreOf(1)));  // another piece of the same link
    EXPECT_EQ(hovers, (std::vector<int>{0}));
    EXPECT_FALSE(d.TrackLinkHover(QPoint(-50, -50)));
    EXPECT_FALSE(d.TrackLinkHover(QPoint(-60, -50)));
    EXPECT_TRUE(d.TrackLinkHover(CentreOf(static_cast<int>(last))));
    // Leaving a link reports -2, and the second move outside adds nothing. Five calls therefore
    // give three notifications: 0, -2, 1.
    EXPECT_EQ(hovers, (std::vector<int>{0, -2, 1}));
    EXPECT_EQ(cursors.size(), 3u);
    EXPECT_EQ(cursors.front(), Qt::PointingHandCursor);
    EXPECT_EQ(d.HotLinkIndex(), 1);
    // the next pass gives the hovered link the hover class (underlined)
    Layout(QStringLiteral("<a href=http://example.com>one</a><a msg=m>two</a>"));
    EXPECT_EQ(d.HotLinkIndex(), 1);
}

// A link without a target still gets a hot area and becomes the hot link, but tracking returns
// false and the cursor stays as it was.
TEST_F(MarkupLinks, EmptyTargetsChangeTheHotLinkButNothingElse) {
    Layout(QStringLiteral("<a>bare</a>"));
    ASSERT_EQ(d.HotAreas().size(), 1u);
    EXPECT_FALSE(d.TrackLinkHover(CentreOf(0)));
    EXPECT_EQ(d.HotLinkIndex(), 0);
    EXPECT_TRUE(cursors.empty());
    d.ClickAt(CentreOf(0));
    EXPECT_TRUE(opened.empty());
}

TEST_F(MarkupLinks, ClicksOpenOnlyAllowedSchemes) {
    struct Case {
        const char* target;
        bool opens;
    } cases[] = {
        {"http://example.com/page?q=1", true},
        {"https://example.com", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"mailto:ops@example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com", false},
        {"/usr/bin/xterm", false},
        {"--help", false},
        {"http://", false},
        {"mailto:", false},
        {" http://example.com", false},
        {"http://exa\nmple.com", false},
        {"smb://host/share", false},
    };
    for (const Case& c : cases) {
        // Cleared per case, so the count below belongs to this target alone.
        opened.clear();
        const QString target = QString::fromLatin1(c.target);
        EXPECT_EQ(CPPHtmlDrawer::IsOpenableUrl(target), c.opens) << c.target;
        // A result above 32 means success, the convention of ShellExecute.
        EXPECT_EQ(d.OpenUrl(target, 5) > 32, c.opens) << c.target;
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.target;
        if (c.opens && !opened.empty()) {
            EXPECT_EQ(opened[0], c.target);  // one argument, as written
        }
    }
    // The last case of the table opens nothing, so the vector is still empty when these clicks
    // start.
    Layout(QStringLiteral("<a href='https://example.com/x y'>go</a> <a msg='https://example.com'>msg</a>"));
    d.ClickAt(CentreOf(0));
    d.ClickAt(CentreOf(static_cast<int>(d.HotAreas().size()) - 1));  // message links send nothing
    EXPECT_TRUE(opened.empty());  // a space does not make a valid address
    Layout(QStringLiteral("<a href='https://example.com/x'>go</a>"));
    d.ClickAt(CentreOf(0));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/x"}));
}

}  // namespace
