// The markup drawer's passes: measure and draw over the prepared text, runs of text
// and tags, style tags and the content tags that place text, rules, breaks and tabs.
#include "foundation/tooltip/html_drawer.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>

#include <algorithm>

#include "foundation/tooltip/html_util.h"

using htmlutil::MulDiv;

// Takes no shared name tables and sets up no default style sheet, cursor, image shadow or tab
// step, unlike the default constructor below.
CPPHtmlDrawer::CPPHtmlDrawer(std::nullptr_t) {}

CPPHtmlDrawer::CPPHtmlDrawer() : names_(SharedNameTables()), sharedNames_(true) {
    SetDefaultStyleSheet();
    linkCursor_ = Qt::PointingHandCursor;  // the system hand cursor
    SetImageShadow(4, 4, 50, true, 7, 7);
    tabStep_ = 32;
    // 0 means no limit: MeasureMarkup caps the width only when this is not 0.
    m_maxWidth = 0;
}

CPPHtmlDrawer::~CPPHtmlDrawer() = default;

// Runs RenderPass in measuring mode from the origin and leaves the prepared text and the recorded
// lines and tables in members, where the drawing pass finds them. It must therefore come before
// DrawMeasuredMarkup. The painter is kept only as a pointer, so it has to outlive the pass.
QSize CPPHtmlDrawer::MeasureMarkup(QPainter& dc, const QString& markup) {
    dc_ = &dc;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Rounded to the nearest whole number and kept at 1 or more; 96 stands in when there is no
    // primary screen.
    dpi_ = screen ? std::max(1, static_cast<int>(screen->logicalDotsPerInchY() + 0.5)) : 96;
    markup_ = markup;
    PrepareText();
    if (markup_.isEmpty()) return {0, 0};
    measuring_ = true;
    tables_.clear();
    QSize size = RenderPass(HtmlRect{0, 0, m_maxWidth, 0});
    // Markup that takes no room is dropped, so a later DrawMeasuredMarkup returns at once.
    if (size.width() == 0 && size.height() == 0) markup_.clear();
    if (m_maxWidth != 0 && size.width() > m_maxWidth) size.setWidth(m_maxWidth);
    // The extra pixel is added after the cap, so the result can exceed the limit by one: with a
    // limit of 200, a width of 250 is returned as 201.
    return {htmlutil::Clamp64(int64_t{size.width()} + 1), htmlutil::Clamp64(int64_t{size.height()} + 1)};
}

void CPPHtmlDrawer::DrawMeasuredMarkup(QPainter& dc, const QRect& rect) {
    if (markup_.isEmpty()) return;
    measuring_ = false;
    dc_ = &dc;
    // The right and bottom edges are computed from width and height because QRect::right() and
    // bottom() lie one pixel short of left + width and top + height.
    RenderPass(HtmlRect{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()});
}

// Walks the whole markup once, for either mode. Measuring empties the line, hot area and animation
// records; drawing keeps the lines and reads them again. Both modes restart the indices and the
// style from the same state, so line, table and link numbers match between the passes only as long
// as both handle the tags in the same order.
QSize CPPHtmlDrawer::RenderPass(const HtmlRect& rect) {
    if (measuring_) {
        hotAreas_.clear();
        lines_.clear();
        animations_.clear();
    }
    lineIndex_ = 0;
    tableIndex_ = -1;
    linkIndex_ = -1;
    animationIndex_ = -1;
    missing_ = 0;
    styleStack_.clear();
    ResetStyle();
    ApplyStyleClass(QStringLiteral("body"), style_);
    dc_->save();
    // Nothing is drawn outside the measured size (rules of a percentage width may reach
    // past it).
    if (!measuring_) dc_->setClipRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), Qt::IntersectClip);
    SelectStyleFont();

    HtmlRect r = rect;
    int64_t width = 0, height = 0;
    const int n = markup_.size();
    int pos = 0;
    // Blocks are stacked: the widest sets the width and the heights add up, so 120x30 followed by
    // 80x50 gives 120x80. Only drawing needs the moved top, since a run reports its height
    // relative to the top it was given.
    auto add = [&](QSize s) {
        width = std::max<int64_t>(width, s.width());
        height += s.height();
        if (!measuring_) r.top = htmlutil::Clamp64(int64_t{r.top} + s.height());
    };
    while (pos < n) {
        int tablePos = pos;
        const bool found = FindTag(markup_, tablePos, QStringLiteral("table"));
        const int runEnd = found ? tablePos : n;
        if (runEnd > pos) add(RenderRun(markup_.mid(pos, runEnd - pos), r));
        if (!found) break;
        int tableEnd = FindTableEnd(markup_, tablePos);
        // An end that is not past the start makes the rest of the text one table; otherwise pos
        // would stay put and the loop would not finish.
        if (tableEnd <= tablePos) tableEnd = n;  // always move on
        add(RenderTable(markup_.mid(tablePos, tableEnd - tablePos), r));
        pos = tableEnd;
    }
    dc_->restore();
    styleStack_.clear();
    lastPass_ = PassCounts{lineIndex_, tableIndex_ + 1, animationIndex_ + 1, missing_};
    return {htmlutil::Clamp64(width), htmlutil::Clamp64(height)};
}

// Lays out a stretch of text without tables and returns its size. Each turn takes the text up to
// the next tag, places it at pt, then handles the tag: style tags change style_, content tags move
// pt or start a new line.
QSize CPPHtmlDrawer::RenderRun(const QString& runText, const HtmlRect& rect) {
    const QString text = QStringLiteral("<body>") + runText + QStringLiteral("</body>");
    out_ = rect;
    const int firstLine = lineIndex_;
    QPoint pt(rect.left, rect.top);
    pt.setX(BeginLine(rect.left));
    bool lineUsed = false;  // something took room on the current line
    int lineStartIndex = lineIndex_;
    int maxWidth = 0;
    int pos = 0;
    const int n = text.size();
    while (pos < n) {
        QString tag;
        const QString piece = NextTextRun(text, pos, tag);
        const QString attrs = SplitTag(tag);
        if (!piece.isEmpty()) lineUsed |= PlaceText(piece, pt, true) != 0;
        if (tag.isEmpty()) continue;
        QString styleName;
        bool closing = false;
        const int kind = LookupTag(tag, styleName, closing);
        // Set before SaveRestoreStyle, which is not passed the tag's name.
        style_.name = styleName;
        if (kind == 0) continue;
        // A non-empty style name marks a style tag. Opening saves the current style before
        // changing it; closing reselects the font only if a style was really restored.
        if (!styleName.isEmpty()) {
            if (!closing) {
                SaveRestoreStyle(false);
                ApplyStyleTag(kind, styleName, attrs);
                SelectStyleFont();
            } else if (SaveRestoreStyle(true)) {
                SelectStyleFont();
            }
            continue;
        }
        switch (kind) {
            case 6: lineUsed |= PlaceRule(attrs, pt) != 0; break;
            case 7: NewLine(pt, ParseLength(attrs.mid(1), 1), maxWidth); break;
            case 8: {
                int x = pt.x();
                AdvanceTab(x, ParseLength(attrs.mid(1), 1));
                pt.setX(x);
                lineUsed = true;
                break;
            }
            case 17: case 18: case 19: lineUsed |= PlacePicture(kind, attrs, pt) != 0; break;
            case 20: lineUsed |= PlaceString(attrs, pt) != 0; break;
            default: break;
        }
        // A new line starts out unused. Without this reset, a run ending in a break would get one
        // more line at the end.
        if (lineIndex_ != lineStartIndex) {
            lineStartIndex = lineIndex_;
            lineUsed = false;
        }
    }
    if (lineUsed) NewLine(pt, 1, maxWidth);
    int64_t width = maxWidth;
    const int64_t height = int64_t{pt.y()} - rect.top;
    const int lastLine = std::min<int>(lineIndex_, static_cast<int>(lines_.size()) - 1);
    // Percentage rules are resolved here, once the run's widest line is known. At a width of 200,
    // a line with width 1 and share 100 raises the result to 1 + 200 = 201, and later lines take
    // their share of that larger width.
    for (int i = std::max(firstLine, 0); i <= lastLine; ++i) {
        const HtmlLine& l = lines_[static_cast<size_t>(i)];
        if (l.share != 0) width = std::max<int64_t>(width, l.width + int64_t{MulDiv(l.share, htmlutil::Clamp64(width), 100)});
    }
    return {htmlutil::Clamp64(width), htmlutil::Clamp64(height)};
}

void CPPHtmlDrawer::ApplyStyleTag(int kind, const QString& styleName, const QString& attrs) {
    HtmlStyle& s = style_;
    switch (kind) {
        // Doubles the weight up to 900: 400 becomes 800, and a nested tag gives 900. The next
        // three cases toggle, so nesting the same tag turns the effect off again.
        case 1: s.fontWeight = std::min(s.fontWeight * 2, 900); break;
        case 2: s.italic = !s.italic; break;
        case 3: s.underline = !s.underline; break;
        case 4: s.strikeout = !s.strikeout; break;
        case 5: {
            int pos = 0;
            QString name;
            while (pos < attrs.size()) {
                const QString value = NextAttribute(attrs, pos, name);
                if (name.isEmpty()) break;
                if (name == u"face") s.fontFace = ValueOrDefault(value, s.fontFace);
                else if (name == u"size") s.fontHeight = ParseLength(value, s.fontHeight, true);
                else if (name == u"color") s.textColor = ParseColor(value, s.textColor);
                else if (name == u"style") ApplyFontFlags(value);
                else if (name == u"weight") s.fontWeight = ParseFontWeight(value);
                else if (name == u"bkgnd") {
                    if (value.isEmpty() || value == u"transparent") {
                        // PlaceText fills the background only in mode 2, so this turns filling off
                        // while keeping the last colour.
                        s.backMode = 1;
                    } else {
                        s.backMode = 2;
                        s.backColor = ParseColor(value, s.backColor);
                    }
                }
            }
            break;
        }
        // Maps the four consecutive kinds to alignments 0 to 3.
        case 9: case 10: case 11: case 12: s.horzAlign = kind - 9; break;
        case 13: s.vertAlign = 3; break;
        case 14: s.vertAlign = 0; break;
        case 15: s.vertAlign = 1; break;
        case 16: s.vertAlign = 2; break;
        case 21: ApplyStyleClass(styleName, s); break;
        case 22: {
            int pos = 0;
            QString name;
            while (pos < attrs.size()) {
                const QString value = NextAttribute(attrs, pos, name);
                if (name.isEmpty()) break;
                if (name == u"class") ApplyStyleClass(u'.' + value, s);
            }
            break;
        }
        case 23: {
            // A link without href or msg stays kind 2 with an empty target; if both are given, the
            // last one wins.
            s.linkKind = 2;
            s.linkTarget.clear();
            int pos = 0;
            QString name;
            while (pos < attrs.size()) {
                const QString value = NextAttribute(attrs, pos, name);
                if (name.isEmpty()) break;
                if (name == u"href") {
                    s.linkKind = 1;
                    s.linkTarget = value;
                } else if (name == u"msg") {
                    s.linkKind = 2;
                    s.linkTarget = value;
                }
            }
            // Counted in both passes from -1, so the first link is 0 and can be compared with
            // hotLinkIndex_.
            ++linkIndex_;
            ApplyStyleClass(linkIndex_ == hotLinkIndex_ ? QStringLiteral("a:hover") : QStringLiteral("a:link"), s);
            break;
        }
        default: break;
    }
}

// Places one piece on the current line, moves pt right by its width and returns that width, so 0
// tells RenderRun that no room was taken. Measuring draws nothing.
int CPPHtmlDrawer::PlaceText(const QString& input, QPoint& pt, bool transform) {
    QString piece = input;
    if (transform) {
        switch (style_.textTransform) {
            case 1: piece = piece.toUpper(); break;
            case 2: piece = piece.toLower(); break;
            case 3:
                piece = piece.toLower();
                for (int i = 0; i < piece.size(); ++i) {
                    // Only a to z are raised, at the start of the piece or after a space: "hello
                    // wORLD-wide" becomes "Hello World-wide".
                    if ((i == 0 || piece[i - 1] == u' ') && piece[i] >= u'a' && piece[i] <= u'z')
                        piece[i] = QChar(piece[i].unicode() - 32);
                }
                break;
            default: break;
        }
    }
    // Measured after the case change, which can alter the width and even the number of characters.
    const int w = TextWidth(piece);
    const int h = fontHeight_;
    const int y = AlignTextY(pt.y(), h);
    if (measuring_) {
        line_.align = style_.horzAlign;
    } else if (w > 0) {
        const int x = pt.x();
        AddHotArea(x, y, x + w, y + h);
        if (style_.backMode == 2) {
            dc_->fillRect(QRect(x, y, w, h), QColor(style_.backColor & 0xFF, (style_.backColor >> 8) & 0xFF,
                                                    (style_.backColor >> 16) & 0xFF));
        }
        // drawText expects the baseline, hence the ascent. The background is filled first so that
        // it lies behind the glyphs.
        dc_->drawText(x, y + fontAscent_, piece);
        if (style_.overline) {
            CPPDrawManager::DrawStyledLine(*dc_, x, y, x + w, y, style_.textColor, 1, style_.fontWeight >= 700 ? 2 : 1);
        }
    }
    pt.setX(htmlutil::Clamp64(int64_t{pt.x()} + w));
    return w;
}

int CPPHtmlDrawer::PlaceRule(const QString& attrs, QPoint& pt) {
    // Works on a copy, so the rule's settings don't reach the text after it. The order sets the
    // priority: thickness 1, then the "hr" class, then the tag's attributes.
    HtmlStyle rule = style_;
    rule.borderWidth = 1;
    ApplyStyleClass(QStringLiteral("hr"), rule);
    int width = 100;
    bool percent = true;
    int pos = 0;
    QString name;
    while (pos < attrs.size()) {
        const QString value = NextAttribute(attrs, pos, name);
        if (name.isEmpty()) break;
        if (name == u"width") {
            width = ParseLength(value, 100);
            percent = IsPercentValue(value);
        } else if (name == u"size") {
            rule.borderWidth = ParseLength(value, rule.borderWidth);
        } else if (name == u"color") {
            rule.textColor = ParseColor(value, rule.textColor);
        }
    }
    const int thickness = rule.borderWidth;
    if (measuring_) {
        if (percent) {
            // The final width is not known yet, so the percentage is added to the line's share and
            // the rule takes one pixel for now. RenderRun turns the share into pixels.
            line_.share = htmlutil::Clamp64(int64_t{line_.share} + width);
            pt.setX(pt.x() + 1);
        } else {
            pt.setX(htmlutil::Clamp64(int64_t{pt.x()} + width));
        }
        line_.height = std::max(line_.height, htmlutil::Clamp64(int64_t{thickness} + 8));
        line_.align = style_.horzAlign;
        return percent ? 1 : width;
    }
    // A 50 percent rule in an area 300 wide is drawn 150 long.
    const int w = percent ? MulDiv(out_.Width(), width, 100) : width;
    if (thickness > 0) {
        const int y = pt.y() + line_.height / 2;
        CPPDrawManager::DrawStyledLine(*dc_, pt.x(), y, pt.x() + w, y, rule.textColor, 1, thickness);
    }
    pt.setX(htmlutil::Clamp64(int64_t{pt.x()} + w));
    // Returns 1 for a percentage, as when measuring, so both passes treat the line as used.
    return percent ? 1 : width;
}

// Places a text looked up by number. Number 0 or an empty text returns 0 and leaves pt alone, so
// the line doesn't count as used.
int CPPHtmlDrawer::PlaceString(const QString& attrs, QPoint& pt) {
    int number = 0;
    int pos = 0;
    QString name;
    while (pos < attrs.size()) {
        const QString value = NextAttribute(attrs, pos, name);
        if (name.isEmpty()) break;
        if (name == u"idres") number = ParseLength(value, number);
        else if (name == u"iddll") number = ParseLength(value, 0);
    }
    if (number == 0) return 0;
    const QString text = LoadResourceText(number);
    if (text.isEmpty()) return 0;
    // Passing false keeps the text's own case whatever the style's transform; tags inside it are
    // not interpreted but drawn as characters.
    return PlaceText(text, pt, false);
}
