// Fonts and line layout of the markup drawer.
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

#include <algorithm>

#include "foundation/tooltip/html_drawer.h"
#include "foundation/tooltip/html_util.h"

namespace {

// Font heights are held to this many pixels so a hostile size cannot make huge glyphs.
constexpr int kMaxFontPixels = 512;

}  // namespace

// Must run after a style change and before text is measured or placed, because TextWidth, NewLine
// and AlignTextY use the font and metrics it leaves in the members.
void CPPHtmlDrawer::SelectStyleFont() {
    const int height = std::clamp(style_.fontHeight, 1, kMaxFontPixels);
    const int weight = std::clamp(style_.fontWeight, 1, 1000);
    const QString key = style_.fontFace + u'|' + QString::number(height) + u'|' + QString::number(weight) + u'|' +
                        QString::number(style_.italic ? 1 : 0) + QString::number(style_.underline ? 1 : 0) +
                        QString::number(style_.strikeout ? 1 : 0);
    auto it = fontCache_.find(key);
    if (it == fontCache_.end()) {
        // Emptying the cache is harmless to the current font, which is held as a copy in font_.
        if (fontCache_.size() > 256) fontCache_.clear();
        FontEntry entry;
        QFont font(style_.fontFace);
        // The height is the cell height (ascent plus descent), as the windows' fonts take it.
        font.setPixelSize(height);
        const QFontMetrics probe(font);
        // Shrinks a font whose cell is taller than asked, in proportion: for height 16 and a probe
        // of 20, 16 * 16 / 20 gives 12 pixels.
        if (probe.height() > height) font.setPixelSize(std::max(1, height * height / probe.height()));
        font.setWeight(static_cast<QFont::Weight>(weight));
        font.setItalic(style_.italic != 0);
        font.setUnderline(style_.underline != 0);
        font.setStrikeOut(style_.strikeout != 0);
        const QFontMetrics metrics(font);
        entry.font = font;
        entry.ascent = metrics.ascent();
        entry.descent = metrics.descent();
        it = fontCache_.emplace(key, entry).first;
    }
    font_ = it->second.font;
    metrics_ = std::make_unique<QFontMetrics>(font_);
    fontAscent_ = it->second.ascent;
    fontDescent_ = it->second.descent;
    fontHeight_ = fontAscent_ + fontDescent_;
    if (dc_) {
        dc_->setFont(font_);
        // The colour is not part of the cache key, so the pen is set on each call. Red is the low
        // byte.
        dc_->setPen(QColor(style_.textColor & 0xFF, (style_.textColor >> 8) & 0xFF, (style_.textColor >> 16) & 0xFF));
    }
}

int CPPHtmlDrawer::TextWidth(const QString& text) const {
    return metrics_ ? metrics_->horizontalAdvance(text) : QFontMetrics(font_).horizontalAdvance(text);
}

// Measuring, it adds a provisional record that NewLine completes; drawing, it reads the finished
// record and returns the x where the line starts.
int CPPHtmlDrawer::BeginLine(int x) {
    if (measuring_) {
        line_ = HtmlLine{};
        line_.align = style_.horzAlign;
        lines_.push_back(line_);
        return x;
    }
    if (lineIndex_ >= 0 && lineIndex_ < static_cast<int>(lines_.size())) {
        line_ = lines_[static_cast<size_t>(lineIndex_)];
    } else {
        line_ = HtmlLine{};  // not measured: drawn as an empty left-aligned line
        ++missing_;
    }
    const int W = out_.Width();
    // A percentage share is resolved here, against the width actually drawn into.
    if (line_.share != 0) line_.width += htmlutil::MulDiv(W, line_.share, 100);
    if (line_.align == 1) return out_.left + (W - line_.width) / 2;
    if (line_.align == 2) return out_.left + W - line_.width;
    return x;
}

void CPPHtmlDrawer::NewLine(QPoint& pt, int count, int& maxWidth) {
    count = std::clamp(count, 1, kMaxRepeat);
    if (measuring_) {
        // An empty line still takes the height of the current font.
        if (line_.height == 0) line_.height = fontHeight_;
        maxWidth = std::max(maxWidth, pt.x() - out_.left);
        line_.width = pt.x() - out_.left;
        // Until now height held just the part above the baseline, so ascent 12 and descent 3 give
        // 15. The draw pass reads this sum.
        line_.height += line_.descent;
        if (lineIndex_ >= 0 && lineIndex_ < static_cast<int>(lines_.size())) lines_[lineIndex_] = line_;
    }
    ++lineIndex_;
    // Must come before BeginLine, which replaces line_ and with it the height of the line just
    // ended.
    pt.setY(htmlutil::Clamp64(pt.y() + static_cast<int64_t>(count) * line_.height));
    pt.setX(BeginLine(out_.left));
}

int CPPHtmlDrawer::AlignTextY(int y, int runHeight) {
    if (measuring_) {
        line_.descent = std::max(line_.descent, runHeight - fontAscent_);
        line_.height = std::max(line_.height, fontAscent_);
        return y;
    }
    const int H = line_.height;
    switch (style_.vertAlign) {
        case 1: return y + (H - fontHeight_) / 2;
        case 2: return y + H - fontAscent_;
        // Puts runs on a common baseline. With ascents 12 and 20 and a largest descent of 5, the
        // line is 25 high; the small run starts at y + 8, the large one at y, and both baselines
        // lie at y + 20.
        case 3: return y + H - fontAscent_ - line_.descent;
        default: return y;
    }
}

int CPPHtmlDrawer::AlignImageY(int y, int h) {
    if (measuring_) {
        line_.height = std::max(line_.height, h);
        return y;
    }
    const int H = line_.height;
    switch (style_.vertAlign) {
        case 1: return y + (H - h) / 2;
        case 2: return y + H - h;
        case 3: return y + H - line_.descent - h;
        default: return y;
    }
}

void CPPHtmlDrawer::AdvanceTab(int& x, int count) {
    count = std::clamp(count, 1, kMaxRepeat);
    const int offset = x - out_.left;
    // Between stops, reaching the next stop uses up one tab: with step 32, offset 40 goes to 64.
    // Negative offsets divide towards zero, so -10 goes to 0.
    if (offset % tabStep_ != 0) {
        const int stops = offset >= 0 ? offset / tabStep_ + 1 : offset / tabStep_;
        x = out_.left + stops * tabStep_;
        --count;
    }
    x += count * tabStep_;
}
