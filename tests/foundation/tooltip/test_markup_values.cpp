// Value parsers, style properties, the style sheet, the tokenizer and table attributes
// of the markup drawer.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

#include "foundation/tooltip/html_drawer.h"
#include "foundation/tooltip/system_colours.h"
#include "port/ui/testing/uitest.h"

namespace {

// Calls the drawer's parsers directly, from single values up to whole tags, tables and style
// sheets, mostly without painting. Text is prepared first, then cut into runs and tag bodies; a
// tag body is split into name and attributes, whose values end up in an HtmlStyle. Many helpers
// take a position or a style by reference and advance or change it, so the order of calls inside a
// test matters. Googletest builds a new fixture for each test, which keeps changes to one drawer's
// tables from reaching the next test.
class MarkupValues : public ::testing::Test {
protected:
    void SetUp() override { uitest::App(); }
    CPPHtmlDrawer d;
};

// Results hold red in the low byte, so "#ff9900" becomes 0x0099FF. Plain numbers follow C
// notation: "010" is octal and gives 8. The default 7 comes back for empty text, unknown names and
// a hash form of the wrong length, while "#GG0000" has the right length and gives 0. Names are
// case-sensitive here.
TEST_F(MarkupValues, ColoursFromHashNumbersAndNames) {
    struct Case {
        const char* text;
        uint32_t def;
        uint32_t want;
    } cases[] = {
        {"#FF0000", 7, 0x0000FF}, {"#ff9900", 7, 0x0099FF}, {"#F00", 7, 7},       {"255", 7, 0x0000FF},
        {"0xFF", 7, 0x0000FF},    {"010", 7, 8},            {"#GG0000", 7, 0},    {"", 7, 7},
        {"red", 7, 0x0000FF},     {"Red", 7, 7},            {"darkseagreen", 7, 0x8BBC8F},
        {"lightgray", 7, 7},      {"grey", 7, 7},           {"lightgrey", 7, 0xD3D3D3},
    };
    for (const Case& c : cases) EXPECT_EQ(d.ParseColor(QString::fromLatin1(c.text), c.def), c.want) << c.text;
}

// The html flag changes how a bare number reads: "3" gives 12 with it and 3 without. Percentages
// scale the default, so 150% of 16 is 24. Points go through the screen resolution: 12 * 96 / 72 =
// 16. Huge numbers stop at 1000000.
TEST_F(MarkupValues, LengthsAndFontSizes) {
    QImage image(4, 4, QImage::Format_ARGB32);
    QPainter p(&image);
    d.MeasureMarkup(p, QStringLiteral("x"));  // takes the screen's dots per inch (96 offscreen)
    struct Case {
        const char* text;
        int def;
        bool html;
        int want;
    } cases[] = {
        {"+3", 16, true, 12}, {"3", 16, true, 12},   {"-1", 16, true, 8},    {"8", 16, true, 8},
        {"150%", 16, true, 24}, {"12pt", 16, true, 16}, {"2.5cm", 16, false, 75}, {"1in", 16, false, 96},
        {"3", 16, false, 3},  {"", 16, false, 16},   {"20px", 0, false, 20}, {"99999999999", 0, false, 1000000},
    };
    for (const Case& c : cases) EXPECT_EQ(d.ParseLength(QString::fromLatin1(c.text), c.def, c.html), c.want) << c.text;
    EXPECT_EQ(d.ParseBorderWidth(QStringLiteral("thin"), 0), 0);
    // The keyword works from the width passed in: "thick" turns 4 into 5, while "thin" on 0 above
    // stays at 0.
    EXPECT_EQ(d.ParseBorderWidth(QStringLiteral("thick"), 4), 5);
    EXPECT_EQ(CPPHtmlDrawer::ParseFontWeight(QStringLiteral("bolder")), 900);
    // The leading digits count and the trailing letter is ignored.
    EXPECT_EQ(CPPHtmlDrawer::ParseFontWeight(QStringLiteral("600x")), 600);
    EXPECT_EQ(CPPHtmlDrawer::ParseVertAlign(QStringLiteral("vcenter"), 0), 1);
    EXPECT_EQ(CPPHtmlDrawer::ParseHorzAlign(QStringLiteral("justify"), 2), 2);
}

// One style object passes through all the calls, so each expectation also rests on what earlier
// lists left behind.
TEST_F(MarkupValues, PropertyListsChangeOnlyWhatTheyName) {
    HtmlStyle s;
    d.ApplyStyleProperties(QStringLiteral("background-color: transparent"), s);
    EXPECT_EQ(s.backMode, 1);
    d.ApplyStyleProperties(QStringLiteral("Background-Color:#000000; COLOR: Red"), s);
    EXPECT_EQ(s.backMode, 2);
    // Black is stored as 0, the same as an unset number could be, so the mode checked above is
    // what tells a black background from none.
    EXPECT_EQ(s.backColor, 0u);
    EXPECT_EQ(s.textColor, 0x0000FFu);  // lower-cased first, so the name is found
    d.ApplyStyleProperties(QStringLiteral("border-width: thin"), s);
    EXPECT_EQ(s.borderWidth, 0);
    EXPECT_EQ(s.borderStyle, 0);
    d.ApplyStyleProperties(QStringLiteral("border-style: dashed"), s);
    EXPECT_EQ(s.borderStyle, 2);
    // A style given while the width is 0 raises the width to 1; otherwise the dashed border would
    // have no thickness to draw.
    EXPECT_EQ(s.borderWidth, 1);
    s.strikeout = 1;
    d.ApplyStyleProperties(QStringLiteral("text-decoration: underline"), s);
    // Setting underline adds to the decorations and does not clear the strikeout set before.
    EXPECT_EQ(s.strikeout, 1);
    EXPECT_EQ(s.underline, 1);
    d.ApplyStyleProperties(QStringLiteral("font-size: 150%; font-family: "), s);
    EXPECT_EQ(s.fontFace, QStringLiteral("Verdana"));
    // 150% of a height of 16.
    EXPECT_EQ(s.fontHeight, 24);
    // an empty value takes the next property as its value
    d.ApplyStyleProperties(QStringLiteral("font-family: ; color: blue"), s);
    EXPECT_EQ(s.fontFace, QStringLiteral("color: blue"));
    d.ApplyStyleProperties(QStringLiteral("font-family: \"Courier New\"; margin: 7px; padding 3"), s);
    // The quotes are dropped and the name arrives in lower case, because the list is lower-cased
    // before it is read.
    EXPECT_EQ(s.fontFace, QStringLiteral("courier new"));
    EXPECT_EQ(s.margin, 7);
}

TEST_F(MarkupValues, FontFlagsAndStyleStack) {
    d.ResetStyle();
    // The minus covers just the letter after it: bold goes off and italic comes on.
    d.ApplyFontFlags(QStringLiteral("-bi"));
    EXPECT_EQ(d.CurrentStyle().fontWeight, 400);
    EXPECT_EQ(d.CurrentStyle().italic, 1);
    // Signs can be mixed: bold is set without a sign, underline is cleared, overline is set.
    d.ApplyFontFlags(QStringLiteral("b-u+o"));
    EXPECT_EQ(d.CurrentStyle().fontWeight, 700);
    EXPECT_EQ(d.CurrentStyle().underline, 0);
    EXPECT_EQ(d.CurrentStyle().overline, 1);

    d.ResetStyle();
    d.CurrentStyle().name = QStringLiteral("x");
    EXPECT_FALSE(d.SaveRestoreStyle(true));  // empty stack: only the name goes
    EXPECT_TRUE(d.CurrentStyle().name.isEmpty());
    d.CurrentStyle().name = QStringLiteral("bold");
    // False pushes the current style, true pops. The name stored with the pushed style is what a
    // later closing tag must match.
    d.SaveRestoreStyle(false);
    d.CurrentStyle().fontWeight = 800;
    d.CurrentStyle().name = QStringLiteral("italic");
    EXPECT_FALSE(d.SaveRestoreStyle(true));  // mis-nested closing tag: ignored
    EXPECT_EQ(d.CurrentStyle().fontWeight, 800);
    d.CurrentStyle().name = QStringLiteral("bold");
    EXPECT_TRUE(d.SaveRestoreStyle(true));
    // The weight comes from the saved copy, since 800 was set after the push.
    EXPECT_EQ(d.CurrentStyle().fontWeight, 400);
    EXPECT_EQ(d.StyleDepth(), 0u);
}

TEST_F(MarkupValues, StyleSheetClasses) {
    HtmlStyle s;
    // The starting height is fixed here so that the expected size does not depend on the default
    // of HtmlStyle.
    s.fontHeight = 16;
    d.ApplyStyleClass(QStringLiteral("h6"), s);
    EXPECT_EQ(s.fontHeight, 10);
    EXPECT_EQ(s.textColor, 0x626262u);
    EXPECT_EQ(s.fontWeight, 400);
    HtmlStyle big;
    big.fontHeight = 10;
    // Class names are matched without regard to case.
    d.ApplyStyleClass(QStringLiteral("BIG"), big);
    EXPECT_EQ(big.fontHeight, 13);
    HtmlStyle small;
    small.fontHeight = 10;
    d.ApplyStyleClass(QStringLiteral("small"), small);
    EXPECT_EQ(small.fontHeight, 8);
    HtmlStyle pre;
    d.ApplyStyleClass(QStringLiteral("pre"), pre);
    EXPECT_EQ(pre.fontFace, QStringLiteral("courier"));
    EXPECT_EQ(pre.backMode, 2);
    // Blue stands in the high byte, so this is #FBEDBB in HTML notation.
    EXPECT_EQ(pre.backColor, 0xBBEDFBu);

    // Class names differing only in case are the same class, and the later body wins. A body
    // without its closing brace is dropped. An empty body and an unknown class both read back as
    // empty text.
    d.LoadStyleSheet(QStringLiteral("empty {} .Note {color:red}\r\n.note {color:blue} broken {color:green"));
    EXPECT_TRUE(d.GetStyleClass(QStringLiteral("empty")).isEmpty());
    EXPECT_EQ(d.GetStyleClass(QStringLiteral(".NOTE")), QStringLiteral("color:blue"));
    EXPECT_TRUE(d.GetStyleClass(QStringLiteral("broken")).isEmpty());
    EXPECT_TRUE(d.GetStyleClass(QStringLiteral("body")).isEmpty());  // the sheet was replaced
}

TEST_F(MarkupValues, TextRunsAndTagBodies) {
    struct Step {
        QString run;
        QString tag;
    };
    // Collects the steps until the position reaches the end of the text. Each call must move the
    // position forward, because callers loop on it in this same way.
    auto walk = [](const QString& text) {
        std::vector<Step> steps;
        int pos = 0;
        while (pos < text.size()) {
            const int before = pos;
            QString tag;
            QString run = CPPHtmlDrawer::NextTextRun(text, pos, tag);
            steps.push_back({run, tag});
            EXPECT_GT(pos, before);
        }
        return steps;
    };
    auto a = walk(QStringLiteral("a<<b"));
    ASSERT_EQ(a.size(), 2u);
    // A doubled "<" stands for one literal "<". Only the joined text is compared, so the place
    // where the two runs are divided stays open.
    EXPECT_EQ(a[0].run + a[1].run, QStringLiteral("a<b"));
    auto b = walk(QStringLiteral("x<>y"));
    ASSERT_EQ(b.size(), 2u);
    // "<>" holds no tag name: the text before it ends the first run, and the rest, starting with
    // ">", is read as text.
    EXPECT_EQ(b[0].run, QStringLiteral("x"));
    EXPECT_TRUE(b[0].tag.isEmpty());
    EXPECT_EQ(b[1].run, QStringLiteral(">y"));
    auto c = walk(QStringLiteral("ab<"));
    // A "<" at the very end cannot start a tag and is kept as text.
    EXPECT_EQ(c.back().run.right(1), QStringLiteral("<"));
    auto e = walk(QStringLiteral("a<b c"));
    // The tag is never closed, so the run stops before it and no tag is reported.
    EXPECT_EQ(e[0].run, QStringLiteral("a"));
    EXPECT_TRUE(e[0].tag.isEmpty());

    QString tag = QStringLiteral("font  size = 3 nowrap");
    // The tag is cut down to its name in place and the attributes are returned. Repeated spaces
    // and spaces around "=" do not disturb the reading.
    const QString attrs = CPPHtmlDrawer::SplitTag(tag);
    EXPECT_EQ(tag, QStringLiteral("font"));
    int pos = 0;
    QString name;
    EXPECT_EQ(CPPHtmlDrawer::NextAttribute(attrs, pos, name), QStringLiteral("3"));
    EXPECT_EQ(name, QStringLiteral("size"));
    // An attribute without a value returns empty text, so callers have to look at the name to tell
    // it from nothing found.
    EXPECT_TRUE(CPPHtmlDrawer::NextAttribute(attrs, pos, name).isEmpty());
    EXPECT_EQ(name, QStringLiteral("nowrap"));

    // Three forms of value: bare text ends at the space, quoted text keeps its spaces, and a quote
    // left open runs to the end.
    const QString link = QStringLiteral("href=page.htm msg='a b' x=\"open");
    pos = 0;
    EXPECT_EQ(CPPHtmlDrawer::NextAttribute(link, pos, name), QStringLiteral("page.htm"));
    EXPECT_EQ(CPPHtmlDrawer::NextAttribute(link, pos, name), QStringLiteral("a b"));
    EXPECT_EQ(name, QStringLiteral("msg"));
    EXPECT_EQ(CPPHtmlDrawer::NextAttribute(link, pos, name), QStringLiteral("open"));

    const QString props = QStringLiteral("color: red ;x: \"q;r\"");
    // Index 5 is the colon after "color". Reading skips the space after the colon but keeps the
    // one before the semicolon.
    pos = 5;
    EXPECT_EQ(CPPHtmlDrawer::ReadPropertyValue(props, pos, u':', QStringLiteral(";")), QStringLiteral("red "));
    pos = props.indexOf(u'x') + 1;
    // The semicolon inside the quotes does not end the value.
    EXPECT_EQ(CPPHtmlDrawer::ReadPropertyValue(props, pos, u':', QStringLiteral(";")), QStringLiteral("q;r"));
}

TEST_F(MarkupValues, PreparationAndTagLookup) {
    std::map<QString, QString> entities = {{QStringLiteral("&amp;"), QStringLiteral("&")},
                                           {QStringLiteral("&lt;"), QStringLiteral("<<")}};
    QString text = QStringLiteral("&amp;lt;\r\na\tb");
    CPPHtmlDrawer::PrepareText(text, entities);
    // The result of one replacement can be replaced again: "&amp;lt;" becomes "&lt;" and then
    // "<<", which the tokenizer reads as a literal "<". The line break pair turns into a single
    // <br> and the tab into <t>.
    EXPECT_EQ(text, QStringLiteral("<<<br>a<t>b"));

    QString style;
    bool closing = false;
    EXPECT_EQ(d.LookupTag(QStringLiteral("/em"), style, closing), 2);
    EXPECT_TRUE(closing);
    EXPECT_EQ(style, QStringLiteral("italic"));
    EXPECT_EQ(d.LookupTag(QStringLiteral("B"), style, closing), 0);
    // The failed lookup clears the style left by the call before. Tag names are case-sensitive, so
    // "B" is unknown although "b" is in the table.
    EXPECT_TRUE(style.isEmpty());
    EXPECT_EQ(d.LookupTag(QStringLiteral("middle"), style, closing), 15);
    EXPECT_EQ(style, QStringLiteral("vcenter"));

    int pos = 0;
    EXPECT_TRUE(CPPHtmlDrawer::FindTag(QStringLiteral("a<<table <tablex"), pos, QStringLiteral("table")));
    // The doubled "<" at index 1 is skipped as literal text. The match at 9 is "<tablex", so a
    // name that merely begins with the wanted one is accepted.
    EXPECT_EQ(pos, 9);
}

// Every drawer starts from the same tables; a change made through one drawer stays
// with it, and a system colour's name gives the palette's colour of the moment.
TEST_F(MarkupValues, NameTablesAreSharedUntilADrawerChangesThem) {
    CPPHtmlDrawer other;
    d.SetColorName(QStringLiteral("red"), 0x123456);
    // A colour set by hand takes precedence over the system colour of that name, in this drawer
    // alone.
    d.SetColorName(QStringLiteral("window"), 0x654321);
    d.SetTag(QStringLiteral("mark"), 1, QStringLiteral("bold"));
    d.SetEntity(QStringLiteral("&x;"), QStringLiteral("y"));
    EXPECT_EQ(d.ParseColor(QStringLiteral("red"), 7), 0x123456u);
    EXPECT_EQ(d.ParseColor(QStringLiteral("window"), 7), 0x654321u);
    EXPECT_EQ(other.ParseColor(QStringLiteral("red"), 7), 0x0000FFu);
    QString style;
    bool closing = false;
    EXPECT_EQ(d.LookupTag(QStringLiteral("mark"), style, closing), 1);
    EXPECT_EQ(other.LookupTag(QStringLiteral("mark"), style, closing), 0);
    // A drawer created after the changes also starts from the untouched tables.
    EXPECT_EQ(CPPHtmlDrawer().LookupTag(QStringLiteral("b"), style, closing), 1);

    // The palette belongs to the whole application, so it is put back at the end for the tests
    // that follow.
    QPalette saved = QGuiApplication::palette();
    QPalette p = saved;
    // Two colours in turn show that the value is looked up again and not kept from the first call.
    // The first one packs to 0x030201.
    for (QColor c : {QColor(1, 2, 3), QColor(200, 100, 50)}) {
        p.setColor(QPalette::Base, c);
        QGuiApplication::setPalette(p);
        EXPECT_EQ(other.ParseColor(QStringLiteral("window"), 7), GetSysColour(COLOR_WINDOW));
        EXPECT_EQ(other.ParseColor(QStringLiteral("window"), 7), uint32_t(c.red() | c.green() << 8 | c.blue() << 16));
    }
    QGuiApplication::setPalette(saved);
}

// Attributes take effect in the order written. With "border=3 borderstyle=dashed" the style comes
// second and the width ends at 1. With "borderstyle=double border=0" the zero comes second and
// clears both. On a cell, the last argument being false, "border=3" gives a width of 1.
TEST_F(MarkupValues, TableAttributes) {
    struct Case {
        const char* attrs;
        bool table;
        int width;
        int style;
    } cases[] = {
        {"border=3", true, 3, 1},
        {"border=3 borderstyle=dashed", true, 1, 2},
        {"border=3", false, 1, 1},
        {"borderstyle=double border=0", true, 0, 0},
        {"borderstyle=double", true, 1, 6},
    };
    for (const Case& c : cases) {
        HtmlStyle s;
        d.ParseTableAttributes(QString::fromLatin1(c.attrs), s, c.table);
        EXPECT_EQ(s.borderWidth, c.width) << c.attrs;
        EXPECT_EQ(s.borderStyle, c.style) << c.attrs;
    }
    HtmlStyle cell;
    d.ParseTableAttributes(QStringLiteral("bgcolor=#FF0000"), cell, false);
    EXPECT_EQ(cell.backEffect, 0);
    EXPECT_EQ(cell.backColor, 0x0000FFu);
    d.ParseTableAttributes(QStringLiteral("bgeffect=hgradient bgcolor=red"), cell, false);
    EXPECT_EQ(cell.backEffect, 1);
    EXPECT_EQ(d.ParseBackgroundEffect(QStringLiteral("7"), -1), d.ParseBackgroundEffect(QStringLiteral("noise"), -1));
    HtmlStyle table;
    // Cell padding is stored as the margin and cell spacing as the padding. The spans are returned
    // separately instead of going into the style.
    const auto spans = d.ParseTableAttributes(QStringLiteral("cellpadding=5 cellspacing=2 colspan=3 rowspan=2"), table, true);
    EXPECT_EQ(table.margin, 5);
    EXPECT_EQ(table.padding, 2);
    EXPECT_EQ(spans.columns, 3);
    EXPECT_EQ(spans.rows, 2);
    HtmlStyle untouched;
    untouched.borderWidth = 4;
    untouched.borderStyle = 1;
    d.ParseTableAttributes(QString(), untouched, false);
    // Without attributes a border already present stays, even though a cell's own border attribute
    // gave width 1 above.
    EXPECT_EQ(untouched.borderWidth, 4);
}

TEST_F(MarkupValues, EndSearchesAndGridSize) {
    const QString nested = QStringLiteral("<td>a<table><tr><td>x</td></tr></table>b</td><td>c</td>");
    // The first "</td>" belongs to the inner table and must be passed over; stopping there would
    // cut the outer cell in half.
    EXPECT_EQ(CPPHtmlDrawer::FindCellEnd(nested, 0), nested.indexOf(QStringLiteral("</td><td>c")));
    const QString table = QStringLiteral("<table><table></table></table>tail");
    EXPECT_EQ(CPPHtmlDrawer::FindTableEnd(table, 0), table.indexOf(QStringLiteral("</table>tail")));
    const QString open = QStringLiteral("<tr><td>x");
    // Without a closing tag the end falls right after "<tr>": the text has 9 characters, and 9 - 5
    // = 4.
    EXPECT_EQ(CPPHtmlDrawer::FindRowEnd(open, 0), open.size() - 5);

    // Ends that the text does not hold stay after the tag and inside the text.
    for (const char* text : {"<table", "x<table>", "<tr", "<td", "<td><table>"}) {
        const QString t = QString::fromLatin1(text);
        const int at = static_cast<int>(t.indexOf(u'<'));
        // All three searches run on each text, including those whose tag is of another kind. An
        // end beyond the start lets a caller move on, and one within the size keeps its substrings
        // in range.
        for (int (*find)(const QString&, int) : {&CPPHtmlDrawer::FindTableEnd, &CPPHtmlDrawer::FindRowEnd,
                                                 &CPPHtmlDrawer::FindCellEnd}) {
            const int end = find(t, at);
            EXPECT_GT(end, at) << text;
            EXPECT_LE(end, t.size()) << text;
        }
    }

    const auto grid = d.GetTableGridSize(
        QStringLiteral("<table><tr><td>a</td><td colspan=2>b</td></tr><tr><td>1<td>2</td><td>3</td></tr></table>"));
    // The first row counts 1 + 2 = 3 through its span. The second also has 3, although its first
    // cell is never closed.
    EXPECT_EQ(grid.columns, 3);
    EXPECT_EQ(grid.rows, 2);
    const auto huge = d.GetTableGridSize(QStringLiteral("<table><tr><td colspan=99999999>a</td></tr></table>"));
    EXPECT_EQ(huge.columns, 1);  // no span reaches past the cells present
}

}  // namespace
