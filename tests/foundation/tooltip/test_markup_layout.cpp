// The two passes of the markup drawer: what the measure pass records, the draw pass
// reads back in the same order and stays inside the measured size.
#include <gtest/gtest.h>

#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "foundation/tooltip/html_drawer.h"
#include "foundation/tooltip/picture_source.h"
#include "port/ui/testing/uitest.h"

namespace {

struct Measured {
    QSize size;
    CPPHtmlDrawer::PassCounts measure;
    CPPHtmlDrawer::PassCounts draw;
    std::vector<HtmlLine> lines;
    QImage image;
};

// Measures `markup`, draws it into an image larger than the measured size and returns
// both passes' counts and what was drawn.
Measured MeasureAndDraw(CPPHtmlDrawer& d, const QString& markup) {
    Measured m;
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&probe);
        m.size = d.MeasureMarkup(p, markup);
    }
    m.measure = d.LastPass();
    m.lines = d.Lines();
    m.image = QImage(m.size.width() + 40, m.size.height() + 40, QImage::Format_ARGB32_Premultiplied);
    m.image.fill(Qt::white);
    {
        QPainter p(&m.image);
        d.DrawMeasuredMarkup(p, QRect(QPoint(0, 0), m.size));
    }
    m.draw = d.LastPass();
    return m;
}

// True when every pixel outside (0, 0, w, h) is still white.
bool NothingOutside(const QImage& image, int w, int h) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((x >= w || y >= h) && image.pixel(x, y) != qRgb(255, 255, 255)) return false;
    return true;
}

class MarkupLayout : public ::testing::Test {
protected:
    void SetUp() override { uitest::App(); }
    CPPHtmlDrawer d;
};

TEST_F(MarkupLayout, SamplesMeasureAndDrawTheSameRecords) {
    const char* samples[] = {
        "plain text",
        "<b>bold</b> <i>italic</i> <u>under</u> <s>strike</s> <b><b>heavy</b></b>",
        "<font face=Arial size=5 color=#ff0000 style=bi bkgnd=yellow>font</font> after",
        "<span class=cpp-comment>comment</span><h1>head</h1><sub>low</sub><sup>high</sup>",
        "<a href=\"http://example.com\">one</a> and <a msg=7>two</a>",
        "first<br>second<br=3>third</br>fourth",
        "a<t>b<t=2>c\td",
        "<center>centred</center><br><right>right</right><br>left<hr><hr width=40 size=3 color=red>",
        "<h2>title</h2>\n<table border=1 cellpadding=2><tr><td>a</td><td colspan=2>bc</td></tr>"
        "<tr><td rowspan=2>x</td><td>y</td><td>z</td></tr><tr><td>q</td><td>r</td></tr></table>after",
        "<table bgcolor=#eeeeee bgeffect=vgradient border=2 borderstyle=double align=center><tr><td width=50>"
        "<table><tr><td>inner</td></tr></table>"
        "</td><td valign=middle bgcolor=yellow>side</td></tr></table><table><tr><td>second</td></tr></table>",
        "<i><u>iu</i>still</u>end <middle>m</vcenter> <bottom>b</bottom>",
        "&lt;b&gt; &amp;lt; &copy;&euro;&nbsp;&trade;",
        "<table><tr><td colspan=99999999 rowspan=99999999>big spans</td></tr><tr><td>x</td></tr></table>",
        "<table>stray<tr>row text<th>head</th><td>cell</td></tr>",
        "<table><tr><tdp><table><tr><td></td<td>b</t%></t>s%>r>t0%>\x01\x01 t\x010%>",
    };
    for (const char* sample : samples) {
        const Measured m = MeasureAndDraw(d, QString::fromUtf8(sample));
        SCOPED_TRACE(sample);
        EXPECT_GT(m.size.width(), 1);
        EXPECT_GT(m.size.height(), 1);
        EXPECT_EQ(m.draw.lines, m.measure.lines);
        EXPECT_EQ(m.draw.tables, m.measure.tables);
        EXPECT_EQ(m.draw.animations, m.measure.animations);
        EXPECT_EQ(m.draw.missing, 0);
        EXPECT_EQ(d.Lines(), m.lines);  // drawing reads the records, never rewrites them
        EXPECT_TRUE(NothingOutside(m.image, m.size.width(), m.size.height()));
    }
}

TEST_F(MarkupLayout, EmptyAndNothingToLayOut) {
    EXPECT_EQ(MeasureAndDraw(d, QString()).size, QSize(0, 0));
    EXPECT_EQ(MeasureAndDraw(d, QStringLiteral("\r")).size, QSize(0, 0));
    for (const char* text : {"<zz>", "<b></b>", "<B>"}) {
        const Measured m = MeasureAndDraw(d, QString::fromLatin1(text));
        EXPECT_EQ(m.size, QSize(1, 1)) << text;
        EXPECT_TRUE(NothingOutside(m.image, 0, 0)) << text;
    }
}

TEST_F(MarkupLayout, LineBreaksCountLineHeights) {
    const int one = MeasureAndDraw(d, QStringLiteral("ab")).size.height() - 1;
    ASSERT_GT(one, 0);
    EXPECT_EQ(MeasureAndDraw(d, QStringLiteral("ab<br>cd")).size.height() - 1, 2 * one);
    EXPECT_EQ(MeasureAndDraw(d, QStringLiteral("ab</br>cd")).size.height() - 1, 2 * one);
    EXPECT_EQ(MeasureAndDraw(d, QStringLiteral("ab\r\ncd")).size.height() - 1, 2 * one);
    EXPECT_EQ(MeasureAndDraw(d, QStringLiteral("ab<br=3>cd")).size.height() - 1, 4 * one);
    // Counts are held to a small bound.
    EXPECT_EQ(MeasureAndDraw(d, QStringLiteral("ab<br=99999999>cd")).size.height() - 1,
              (CPPHtmlDrawer::kMaxRepeat + 1) * one);
}

TEST_F(MarkupLayout, TabStopsAndRulesWidths) {
    // A link after the tabs shows where x stands: its hot area starts there.
    struct Case {
        const char* markup;
        int x;
    } cases[] = {
        {"<t><a href=http://a>x</a>", 32},
        {"<hr width=10><t><a href=http://a>x</a>", 32},
        {"<hr width=10><t=2><a href=http://a>x</a>", 64},
        {"<hr width=32><t><a href=http://a>x</a>", 64},
        {"<t=0><a href=http://a>x</a>", 32},
    };
    for (const Case& c : cases) {
        MeasureAndDraw(d, QString::fromLatin1(c.markup));
        ASSERT_FALSE(d.HotAreas().empty()) << c.markup;
        EXPECT_EQ(d.HotAreas().front().left, c.x) << c.markup;
    }
    // A percentage rule adds 1 to its line and its share of the run's width.
    EXPECT_EQ(MeasureAndDraw(d, QStringLiteral("<hr width=50><hr>")).size.width(), 102 + 1);
    EXPECT_EQ(MeasureAndDraw(d, QStringLiteral("<hr width=50>")).size.width(), 50 + 1);
}

TEST_F(MarkupLayout, TableSizesFromCells) {
    // cells of 20 and 30 pixels, padding 2, spacing 3, no border
    const Measured two = MeasureAndDraw(
        d, QStringLiteral("<table cellpadding=2 cellspacing=3><tr><td><hr width=20></td><td><hr width=30></td></tr></table>"));
    EXPECT_EQ(two.size.width() - 1, 3 + 1 + (20 + 4 + 3) + (30 + 4 + 3));
    EXPECT_EQ(two.size.height() - 1, 3 + 0 + ((1 + 8) + 4 + 3));

    // colspan 2 over columns of 10 and 10 that it exceeds by 7: widened by 3 and 4
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&probe);
    d.MeasureMarkup(painter, QStringLiteral("<table cellpadding=0 cellspacing=0><tr><td><hr width=10></td><td><hr width=10></td></tr>"
                                     "<tr><td colspan=2><hr width=27></td></tr></table>"));
    ASSERT_EQ(d.TableLayouts().size(), 1u);
    EXPECT_EQ(d.TableLayouts()[0].columnWidths, (std::vector<int>{13, 14}));

    // a double border: 6 x its width when measured; the free column takes what is left
    const Measured dbl = MeasureAndDraw(d, QStringLiteral("<table border=2 borderstyle=double cellpadding=0 cellspacing=0>"
                                                          "<tr><td width=10></td><td><hr width=10></td></tr></table>"));
    // a double border is one pixel wide; the cells inherit it (1 on each side)
    EXPECT_EQ(dbl.size.width() - 1, 0 + 1 + 12 + 12 + 6);
    const auto& layout = d.TableLayouts()[0];
    EXPECT_EQ(layout.columnFixed, (std::vector<int>{1, 0}));

    // a nested table keeps its own layout
    d.MeasureMarkup(painter, QStringLiteral("<table><tr><td><table><tr><td>a</td><td>b</td></tr></table></td></tr></table>"));
    ASSERT_EQ(d.TableLayouts().size(), 2u);
    EXPECT_EQ(d.TableLayouts()[0].columnWidths.size(), 1u);
    EXPECT_EQ(d.TableLayouts()[1].columnWidths.size(), 2u);

    // spans are capped to the grid
    d.MeasureMarkup(painter, QStringLiteral("<table><tr><td colspan=500>a</td></tr><tr><td>b</td><td>c</td></tr></table>"));
    const auto& capped = d.TableLayouts()[0];
    ASSERT_EQ(capped.columnWidths.size(), 2u);
    EXPECT_EQ(capped.cells[0][0].colSpan, 2);
    EXPECT_EQ(capped.cells[0][1].colSpan, -1);
}

TEST_F(MarkupLayout, AnimatedStripsStepTheirFrames) {
    QImage strip(32, 8, QImage::Format_RGB32);
    strip.fill(Qt::red);
    RegisterMarkupPicture(9001, strip);
    const Measured m = MeasureAndDraw(d, QStringLiteral("<ilst handle=9001 cx=8 speed=3 index=1> <ilst handle=9001 cx=8>"));
    EXPECT_EQ(m.measure.animations, 1);
    EXPECT_EQ(m.draw.animations, 1);
    ASSERT_EQ(d.Animations().size(), 1u);
    EXPECT_EQ(d.Animations()[0].frameCount, 4);
    EXPECT_FALSE(d.StepAnimations());
    EXPECT_FALSE(d.StepAnimations());
    EXPECT_TRUE(d.StepAnimations());
    EXPECT_EQ(d.Animations()[0].currentFrame, 2);
    // picture with a shadowed style is placed with the shadow offset
    const Measured bmp = MeasureAndDraw(d, QStringLiteral("<bmp handle=9001 width=50%>"));
    EXPECT_EQ(bmp.size.width() - 1, 16);
    const Measured shadowed = MeasureAndDraw(d, QStringLiteral("<bmp handle=9001 width=50% style=gs>"));
    EXPECT_EQ(shadowed.size.width() - 1, 16 + 4);
    // an index outside the strip and an unknown handle draw nothing
    EXPECT_EQ(MeasureAndDraw(d, QStringLiteral("<ilst handle=9001 cx=8 index=4>")).size, QSize(1, 1));
    EXPECT_EQ(MeasureAndDraw(d, QStringLiteral("<bmp handle=4242>")).size, QSize(1, 1));
    RegisterMarkupPicture(9001, QImage());
}

TEST_F(MarkupLayout, PicturesOnlyFromTheProgramFolders) {
    EXPECT_TRUE(CPPHtmlDrawer::LoadBitmapFile(QStringLiteral("/etc/hostname")).isNull());
    EXPECT_TRUE(ResolveMarkupPicturePath(QStringLiteral("res/../../../../etc/passwd")).isEmpty());
    EXPECT_TRUE(CPPHtmlDrawer::LoadModuleBitmap(1, QStringLiteral("libc.so.6")).isNull());
    EXPECT_TRUE(CPPHtmlDrawer::LoadModuleIcon(1, 16, 16, QStringLiteral("/lib/x86_64-linux-gnu/libm.so.6")).isNull());
    EXPECT_EQ(MeasureAndDraw(d, QStringLiteral("<bmp iddll=1 srcdll=libc.so.6>")).size, QSize(1, 1));
}

}  // namespace
