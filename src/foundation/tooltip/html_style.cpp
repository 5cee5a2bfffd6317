// Styles of the markup drawer: defaults, the style stack, value parsers, property
// lists and the style sheet of named classes.
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

#include "foundation/tooltip/html_drawer.h"
#include "foundation/tooltip/system_colours.h"
#include "foundation/tooltip/html_util.h"

using htmlutil::LeadingInt;
using htmlutil::MulDiv;

// Keeps the drawer's current style and a stack of saved copies, and turns property text into the
// numbers and colours an HtmlStyle holds. A style sheet is cut into class names and raw property
// text. That text is parsed when a class is applied, so relative values resolve against the style
// they are applied to. Most value parsers take the present setting as a default, which serves both
// as the base for percentages and as the result for words they do not know.
void CPPHtmlDrawer::ResetStyle() { style_ = HtmlStyle{}; }

// A save pushes a copy that includes style_.name, and a restore pops just when the top entry has
// the same name. The caller therefore sets style_.name before both calls. A closing "tr" that
// finds "table" on top leaves the stack alone and returns false, so a stray end tag cannot undo an
// outer element.
bool CPPHtmlDrawer::SaveRestoreStyle(bool restore) {
    if (!restore) {
        styleStack_.push_back(style_);
        return true;
    }
    bool popped = false;
    if (!styleStack_.empty() && styleStack_.back().name == style_.name) {
        style_ = styleStack_.back();
        styleStack_.pop_back();
        popped = true;
    }
    // The name is cleared on a failed restore too, so code that restores an outer element
    // afterwards has to set its name again first.
    style_.name.clear();
    return popped;
}

// Empty text counts as the initial value, not as "keep the present one"; an unknown word gives
// def. The words are compared in lower case, which ApplyStyleProperties provides by lowering the
// whole text.
int CPPHtmlDrawer::ParseFontStyle(const QString& t, int def) {
    if (t.isEmpty() || t == u"normal") return 0;
    if (t == u"italic" || t == u"oblique") return 1;
    return def;
}

// There is no default here: text that is not one of the four words is read as a number, so "600"
// gives 600.
int CPPHtmlDrawer::ParseFontWeight(const QString& t) {
    if (t.isEmpty() || t == u"normal") return 400;
    if (t == u"bold") return 700;
    if (t == u"bolder") return 900;
    if (t == u"lighter") return 100;
    return LeadingInt(t, false);
}

// RenderTable acts on these codes: 1 centres a table in its rectangle and 2 moves it to the right
// edge.
int CPPHtmlDrawer::ParseHorzAlign(const QString& t, int def) {
    if (t.isEmpty() || t == u"left") return 0;
    if (t == u"center") return 1;
    if (t == u"right") return 2;
    return def;
}

// RenderTableCell shifts its content for 1 and 2; 0 and 3 both leave it at the top of the cell.
int CPPHtmlDrawer::ParseVertAlign(const QString& t, int def) {
    if (t.isEmpty() || t == u"baseline") return 3;
    if (t == u"middle" || t == u"vcenter") return 1;
    if (t == u"top") return 0;
    if (t == u"bottom") return 2;
    return def;
}

int CPPHtmlDrawer::ParseTextTransform(const QString& t, int def) {
    if (t.isEmpty() || t == u"none") return 0;
    if (t == u"uppercase") return 1;
    if (t == u"lowercase") return 2;
    if (t == u"capitalize") return 3;
    return def;
}

// The codes are passed on to the frame drawing, and table layout tests for 6, whose frame takes
// three pixels on each side.
int CPPHtmlDrawer::ParseBorderStyle(const QString& t, int def) {
    if (t.isEmpty() || t == u"none") return 0;
    if (t == u"solid") return 1;
    if (t == u"dotted") return 3;
    if (t == u"dashed") return 2;
    if (t == u"double") return 6;
    return def;
}

// The plain colour names are searched first, so they win over a system colour of the same name.
// System colours are asked for at each lookup and not stored as values.
HtmlColor CPPHtmlDrawer::LookupColorName(const QString& name, HtmlColor def) const {
    if (const auto it = names_->colorNames.find(name); it != names_->colorNames.end()) return it->second;
    if (const auto it = names_->systemColours.find(name); it != names_->systemColours.end())
        return GetSysColour(it->second);
    return def;
}

// Colours are held with blue in the high byte and red in the low one. A value that starts with a
// digit is taken as such a number directly, without swapping channels.
HtmlColor CPPHtmlDrawer::ParseColor(const QString& t, HtmlColor def) const {
    if (t.isEmpty()) return def;
    if (t[0] == u'#') {
        if (t.size() != 7) return def;
        // The pairs are reversed before conversion: "#ff9900" becomes "0099ff" and so 0x0099FF.
        const QString bgr = t.mid(5, 2) + t.mid(3, 2) + t.mid(1, 2);
        uint32_t v = 0;
        for (QChar c : bgr) {
            const int d = (c >= u'0' && c <= u'9') ? c.unicode() - u'0'
                          : (c >= u'a' && c <= u'f') ? c.unicode() - u'a' + 10
                          : (c >= u'A' && c <= u'F') ? c.unicode() - u'A' + 10 : -1;
            if (d < 0) break;
            v = v * 16 + static_cast<uint32_t>(d);
        }
        return v;
    }
    if (t[0] >= u'0' && t[0] <= u'9') return htmlutil::AutoBaseNumber(t);
    return LookupColorName(t, def);
}

// The keywords scale the present width: with def 4, thin gives 3 and thick gives 5.
int CPPHtmlDrawer::ParseBorderWidth(const QString& t, int def) const {
    if (t.isEmpty()) return def;
    if (t == u"thin") return MulDiv(75, def, 100);
    if (t == u"medium") return def;
    if (t == u"thick") return MulDiv(125, def, 100);
    return ParseLength(t, def, false);
}

// A percentage is taken of def, so "65%" with def 20 gives 13. Other units are converted to pixels
// through dpi_ or the font height, and a number without a known unit is used as it stands.
int CPPHtmlDrawer::ParseLength(const QString& text, int def, bool htmlSizes) const {
    if (text.isEmpty()) return def;
    if (text.back() == u'%') return MulDiv(def, LeadingInt(text, true), 100);
    QString t = text;
    // The sign is dropped, not applied: "+3px" and "-3px" both give 3.
    if (t[0] == u'+' || t[0] == u'-') t.remove(0, 1);
    const int n = LeadingInt(t, false);
    const QString unit = t.size() >= 2 ? t.right(2) : QString();
    // The 64-bit type makes the products below 64-bit, so a huge number is clamped and does not
    // overflow.
    const int64_t dpi = dpi_;
    if (unit == u"px") return n;
    // Both units mean the full height of the drawer's current font, not the fontHeight of the
    // style being filled in.
    if (unit == u"ex" || unit == u"em") {
        int h = fontHeight_;
        if (h <= 0) h = QFontMetrics(font_).height();
        return htmlutil::Clamp64(static_cast<int64_t>(n) * h);
    }
    if (unit == u"in") return htmlutil::Clamp64(n * dpi);
    if (unit == u"cm") return htmlutil::Clamp64(static_cast<int64_t>(n * dpi / 2.54));
    if (unit == u"mm") return htmlutil::Clamp64(static_cast<int64_t>(n * dpi / 25.4));
    // Integer division truncates: 10pt at 96 dpi is 960 / 72, which gives 13.
    if (unit == u"pt") return htmlutil::Clamp64(n * dpi / 72);
    if (unit == u"pc") return htmlutil::Clamp64(n * dpi / 6);
    const uint32_t m = htmlutil::AutoBaseNumber(t);
    // Bare sizes 1 to 7 are steps of the HTML font scale, so "3" gives 12 while "8" stays 8.
    // Callers that want plain pixels pass false.
    if (htmlSizes && m >= 1 && m <= 7) {
        static constexpr int kSizes[] = {8, 10, 12, 14, 18, 24, 36};
        return kSizes[m - 1];
    }
    return static_cast<int>(std::min<uint32_t>(m, static_cast<uint32_t>(htmlutil::kMaxNumber)));
}

// Words add to the flags already set, and "none" clears the three of them at that point. The order
// matters: "none underline" leaves just the underline, while "underline none" leaves nothing.
void CPPHtmlDrawer::ParseTextDecoration(const QString& text, HtmlStyle& style) {
    const QString t = text.isEmpty() ? QStringLiteral("none") : text;
    int pos = 0;
    while (SkipToName(t, pos)) {
        const int start = pos;
        ScanToAny(t, pos, QStringLiteral(" ,"));
        const QString word = t.mid(start, pos - start);
        if (word == u"none") style.underline = style.strikeout = style.overline = 0;
        else if (word == u"underline") style.underline = 1;
        else if (word == u"line-through") style.strikeout = 1;
        else if (word == u"overline") style.overline = 1;
    }
}

// A sign holds for the next flag letter and then falls back to on, so "-bi" turns bold off and
// italic on. Other characters are skipped without using up the sign.
void CPPHtmlDrawer::ApplyFontFlags(const QString& text) {
    bool on = true;
    for (QChar c : text) {
        switch (c.unicode()) {
            case u'+': on = true; break;
            case u'-': on = false; break;
            case u'b': style_.fontWeight = on ? 700 : 400; on = true; break;
            case u'i': style_.italic = on; on = true; break;
            case u'u': style_.underline = on; on = true; break;
            case u's': style_.strikeout = on; on = true; break;
            case u'o': style_.overline = on; on = true; break;
            default: break;
        }
    }
}

// Properties are applied in text order, so a later one wins and may build on an earlier one.
// Unknown names are skipped along with their value.
void CPPHtmlDrawer::ApplyStyleProperties(const QString& text, HtmlStyle& s) {
    if (text.isEmpty()) return;
    // Lowering the whole text lets names and keywords match in any case; font family names are
    // lowered with it.
    const QString t = text.toLower();
    int pos = 0;
    while (pos < t.size()) {
        if (!SkipToName(t, pos)) break;
        const int start = pos;
        if (ScanToAny(t, pos, QStringLiteral(" :")).isNull()) break;
        const QString name = t.mid(start, pos - start);
        const QString value = ReadPropertyValue(t, pos, u':', QStringLiteral(";"));
        // The percentage base is the height already in the style, so a nested 65% shrinks again:
        // 20, then 13, then 8.
        if (name == u"font-size") s.fontHeight = ParseLength(value, s.fontHeight, true);
        else if (name == u"font-family") { if (!value.isEmpty()) s.fontFace = value; }
        else if (name == u"font-style") s.italic = ParseFontStyle(value, s.italic);
        else if (name == u"font-weight") s.fontWeight = ParseFontWeight(value);
        else if (name == u"text-align") s.horzAlign = ParseHorzAlign(value, s.horzAlign);
        else if (name == u"text-transform") s.textTransform = ParseTextTransform(value, s.textTransform);
        else if (name == u"color") s.textColor = ParseColor(value, s.textColor);
        else if (name == u"background-color") {
            if (value.isEmpty() || value == u"transparent") {
                s.backMode = 1;
            } else {
                // The mode changes even if the colour cannot be read; the old backColor is then
                // what shows.
                s.backMode = 2;
                s.backColor = ParseColor(value, s.backColor);
            }
        } else if (name == u"text-decoration") ParseTextDecoration(value, s);
        else if (name == u"vertical-align") s.vertAlign = ParseVertAlign(value, s.vertAlign);
        else if (name == u"border-color") s.borderLightColor = s.borderDarkColor = ParseColor(value, s.borderLightColor);
        else if (name == u"border-width" || name == u"size") {
            s.borderWidth = ParseBorderWidth(value, s.borderWidth);
            // Width and style are kept in step: no width means no border, and a width without a
            // style becomes solid. The border-style branch does the reverse and supplies a width
            // of 1.
            if (s.borderWidth == 0) s.borderStyle = 0;
            else if (s.borderStyle == 0) s.borderStyle = 1;
        } else if (name == u"border-style") {
            s.borderStyle = ParseBorderStyle(value, s.borderStyle);
            if (s.borderStyle != 0 && s.borderWidth == 0) s.borderWidth = 1;
        } else if (name == u"margin") s.margin = ParseLength(value, s.margin, false);
        else if (name == u"padding") s.padding = ParseLength(value, s.padding, false);
    }
}

// ---- style sheet ---------------------------------------------------------------------

void CPPHtmlDrawer::SetDefaultStyleSheet() {
    // parsed once; each drawer starts from a copy of the classes
    static const std::map<QString, QString> parsed = [] {
        // The builder must call LoadDefaultStyleSheet and not this method, which would enter the
        // initialisation of the same static again.
        CPPHtmlDrawer builder(nullptr);
        builder.LoadDefaultStyleSheet();
        return builder.styleClasses_;
    }();
    // The assignment replaces the whole map, so classes set on this drawer earlier are dropped.
    styleClasses_ = parsed;
}

// The rules are joined into sheet text and go through LoadStyleSheet, so defaults and custom
// sheets are read by the same parser. Percentages stay as text until a class is applied.
void CPPHtmlDrawer::LoadDefaultStyleSheet() {
    static const char* const kRules[][2] = {
        {"body", "font-size: 10pt; color:black; font-family:Verdana"},
        {"p", "font-size: 10pt; color:black; font-family:Verdana; font-weight:bold"},
        {"h1", "font-size: 14pt; color:black; font-family:Verdana; font-weight:bold"},
        {"h2", "font-size: 13pt; color:#ff9900; font-family:Verdana; font-weight:bold"},
        {"h3", "font-size: 12pt; color:#ff9900; font-family:Arial; font-weight:bold"},
        {"h4", "font-size: 10pt; color:black; font-family:Verdana; font-weight:bold"},
        {"h5", "font-size: 9pt; color:#ff9900; font-family:Verdana; font-weight:bold"},
        {"h6", "font-size: 65%; color:#626262; font-family:Verdana; font-weight:normal"},
        {"pre", "font-size: 9pt; font-family:\"Courier\"; background-color:#fbedbb"},
        {"code", "color:#990000; font-family:Arial"},
        {"a:link", "text-decoration:none; color:blue"},
        {"a:hover", "text-decoration:underline; color:blue"},
        {"sub", "font-size:65%; vertical-align:bottom"},
        {"sup", "font-size:65%; vertical-align:top"},
        {"big", "font-size:125%"},
        {"small", "font-size:75%"},
        {".cpp-comment", "color:green; font-style:italic"},
    };
    QString sheet;
    for (const auto& rule : kRules) {
        sheet += QString::fromLatin1(rule[0]) + QStringLiteral(" {") + QString::fromLatin1(rule[1]) + QStringLiteral("}\r\n");
    }
    LoadStyleSheet(sheet);
}

// Replaces the present classes. A rule that lacks a brace ends the reading, and the rules before
// it stay. Of two rules with the same name the later one wins.
void CPPHtmlDrawer::LoadStyleSheet(const QString& sheet) {
    styleClasses_.clear();
    int pos = 0;
    while (pos < sheet.size()) {
        if (!SkipToName(sheet, pos)) break;
        const int start = pos;
        // A name ends at a space or brace, so "a:link" keeps its colon and "h1 h2 {" is stored as
        // "h1".
        if (ScanToAny(sheet, pos, QStringLiteral(" {")).isNull()) break;
        const QString name = sheet.mid(start, pos - start);
        const int open = sheet.indexOf(u'{', pos);
        if (open < 0) break;
        // The first closing brace ends the rule, as braces do not nest. For "p {color:red}" open
        // is 2 and close is 12, which leaves the nine characters between them.
        const int close = sheet.indexOf(u'}', open);
        if (close < 0) break;
        const QString properties = sheet.mid(open + 1, close - open - 1);
        if (!properties.isEmpty()) SetStyleClass(name, properties);
        pos = close + 1;
    }
}

// Keys are stored in lower case and both lookups lower their argument, so class names match in any
// case. The properties are kept unparsed.
void CPPHtmlDrawer::SetStyleClass(const QString& name, const QString& properties) {
    styleClasses_[name.toLower()] = properties;
}

// An unknown class gives an empty string, the same as a class that was set with empty properties.
QString CPPHtmlDrawer::GetStyleClass(const QString& name) const {
    const auto it = styleClasses_.find(name.toLower());
    return it == styleClasses_.end() ? QString() : it->second;
}

// An unknown class leaves the style as it was, so callers can apply a tag's class without checking
// that it exists.
void CPPHtmlDrawer::ApplyStyleClass(const QString& name, HtmlStyle& style) {
    const auto it = styleClasses_.find(name.toLower());
    if (it != styleClasses_.end()) ApplyStyleProperties(it->second, style);
}
