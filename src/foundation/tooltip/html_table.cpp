// Tables in markup: table, row and cell attributes, the end searches, the grid size,
// and the measure and draw passes of tables, rows and cells.
#include <QtGui/QPainter>

#include <algorithm>
#include <numeric>

#include "foundation/tooltip/html_drawer.h"
#include "foundation/tooltip/html_util.h"

using htmlutil::Clamp64;

namespace {

// Lays out and paints markup tables by walking the same text in two passes. With measuring_ set,
// cells record their sizes and RenderTable turns them into column widths and row heights kept in
// tables_; the drawing pass reads those back to place frames and content. RenderTable calls
// RenderTableRow, which calls RenderTableCell, which calls RenderTable again for a nested table.
// Both passes must meet the tables in the same order, because tableIndex_ alone ties a table to
// its record. Each level saves the style on entry and restores it on exit.
int Sum(const std::vector<int>& v, size_t from, size_t count) {
    int64_t s = 0;
    for (size_t i = from; i < from + count && i < v.size(); ++i) s += v[i];
    return Clamp64(s);
}

}  // namespace

// The result is the effect code given to FillEffect, and a negative one means that no effect is
// painted. A name gives its place in the list, so "vgradient" is 2; other text is read as a
// number, and empty text keeps the current effect.
int CPPHtmlDrawer::ParseBackgroundEffect(const QString& text, int current) const {
    if (text.isEmpty()) return current;
    static const char16_t* const kNames[] = {u"solid", u"hgradient", u"vgradient", u"hcgradient", u"vcgradient",
                                             u"3hgradient", u"3vgradient", u"noise", u"diagshade", u"hshade",
                                             u"vshade", u"hbump", u"vbump", u"softbump", u"hardbump", u"metal"};
    if (text == u"transparent") return -1;
    // The bound has to equal the number of entries in kNames, and the order of the entries fixes
    // the codes.
    for (int i = 0; i < 16; ++i) {
        if (text == QStringView(kNames[i])) return i;
    }
    return ParseLength(text, current, false);
}

// Style settings are written into s, while the spans are returned, since they belong to one cell
// and must not be inherited. Spans come back as parsed; the callers limit them to the grid. Empty
// text returns before the border rules at the end, so an inherited border then stays as it is.
CPPHtmlDrawer::Spans CPPHtmlDrawer::ParseTableAttributes(const QString& text, HtmlStyle& s, bool isTable) const {
    Spans spans;
    if (text.isEmpty()) return spans;
    int pos = 0;
    QString name;
    while (pos < text.size()) {
        const QString value = NextAttribute(text, pos, name);
        // An empty name ends the loop, even if text remains after it.
        if (name.isEmpty()) break;
        // For tables, margin holds the cell padding and padding holds the cell spacing. Rows and
        // cells skip these attributes and use what they inherit from the table.
        if (isTable && name == u"cellpadding") s.margin = ParseLength(value, s.margin);
        else if (isTable && name == u"cellspacing") s.padding = ParseLength(value, s.padding);
        else if (isTable && name == u"background") s.backImage = value;
        else if (name == u"rowspan") spans.rows = ParseLength(value, spans.rows);
        else if (name == u"colspan") spans.columns = ParseLength(value, spans.columns);
        else if (name == u"border") {
            s.borderWidth = ParseLength(value, s.borderWidth);
            if (s.borderWidth == 0) s.borderStyle = 0;
            else if (s.borderStyle == 0) s.borderStyle = 1;
        } else if (name == u"borderstyle") {
            s.borderStyle = ParseBorderStyle(value, s.borderStyle);
            if (s.borderStyle != 0 && s.borderWidth == 0) s.borderWidth = 1;
        } else if (name == u"bordercolor") s.borderLightColor = s.borderDarkColor = ParseColor(value, s.borderLightColor);
        else if (name == u"bordercolorlight") s.borderLightColor = ParseColor(value, s.borderLightColor);
        else if (name == u"bordercolordark") s.borderDarkColor = ParseColor(value, s.borderDarkColor);
        else if (name == u"bgcolor") {
            s.backColor = ParseColor(value, s.backColor);
            // A colour needs an effect of 0 or more to be painted, so it switches on the solid
            // fill when there is none. An effect chosen earlier is kept.
            if (s.backEffect < 0) s.backEffect = 0;
        } else if (name == u"bgmidcolor") s.backMidColor = ParseColor(value, s.backMidColor);
        else if (name == u"bgendcolor") s.backEndColor = ParseColor(value, s.backEndColor);
        else if (name == u"bgeffect") s.backEffect = ParseBackgroundEffect(value, s.backEffect);
        else if (name == u"align") s.horzAlign = ParseHorzAlign(value, s.horzAlign);
        else if (name == u"valign") s.vertAlign = ParseVertAlign(value, s.vertAlign);
        else if (name == u"width") s.width = ParseLength(value, s.width);
        else if (name == u"height") s.height = ParseLength(value, s.height);
    }
    // Afterwards style and width are either both zero or both set. Styles other than solid get a
    // width of 1, so border=3 with a dashed style is drawn 1 wide.
    if (s.borderStyle == 0 || s.borderWidth == 0) {
        s.borderStyle = s.borderWidth = 0;
    } else if (s.borderStyle != 1) {
        s.borderWidth = 1;
    }
    // Rows and cells have borders of at most 1: border=3 gives 3 on a table but 1 on a cell.
    if (!isTable && s.borderWidth != 0) s.borderWidth = 1;
    return spans;
}

// ---- end searches ------------------------------------------------------------------------
// Each result lies after the tag it starts from and inside the text, so callers always
// move on, whatever the markup holds.

int CPPHtmlDrawer::FindTableEnd(const QString& text, int pos) {
    const int n = text.size();
    // Seven characters are the length of "<table>". The two cursors run through opening and
    // closing tags separately, and depth counts the tables still open.
    int openPos = pos + 7, closePos = pos + 7, depth = 1;
    for (;;) {
        const bool foundOpen = FindTag(text, openPos, QStringLiteral("table"));
        const bool foundClose = FindTag(text, closePos, QStringLiteral("/table"));
        if (!foundOpen && !foundClose) break;
        // The nearer tag is handled first. In "<table><table></table></table>" the inner opening
        // at 7 raises depth to 2, the closing tag at 14 lowers it to 1, and the one at 22 to 0, so
        // 22 is returned.
        if (foundOpen && (!foundClose || openPos < closePos)) {
            ++depth;
            openPos += 7;
        } else {
            --depth;
            closePos += 8;
            if (depth == 0) break;
        }
    }
    // The step back by 8 undoes the skip over "</table>". The inner min keeps the lower bound from
    // passing n, as std::clamp requires.
    return std::clamp(closePos - 8, std::min(pos + 1, n), n);
}

// Works like FindTableEnd for rows, but jumps over nested tables whole, so that their row tags do
// not count towards depth.
int CPPHtmlDrawer::FindRowEnd(const QString& text, int start) {
    const int n = text.size();
    int pos = start + 4, depth = 1;
    while (pos < n) {
        int row = pos, rowClose = pos, table = pos;
        const bool f1 = FindTag(text, row, QStringLiteral("tr"));
        const bool f2 = FindTag(text, rowClose, QStringLiteral("/tr"));
        const bool f3 = FindTag(text, table, QStringLiteral("table"));
        if (!f1 && !f2 && !f3) {
            pos = n;
            break;
        }
        if (f3 && table < row && table < rowClose) {
            // FindTableEnd gives the start of the closing tag; adding 6 moves past its opening
            // bracket, so the search goes on behind the nested table.
            pos = FindTableEnd(text, table) + 6;
        } else if (f1 && row < rowClose) {
            ++depth;
            pos = row + 4;
        } else {
            --depth;
            pos = rowClose + 5;
            if (depth == 0) break;
        }
    }
    return std::clamp(pos - 5, std::min(start + 1, n), n);
}

// No depth is counted here: the first closing cell tag outside a nested table ends the cell.
int CPPHtmlDrawer::FindCellEnd(const QString& text, int start) {
    const int n = text.size();
    int pos = start + 4;
    while (pos < n) {
        int close = pos, table = pos;
        FindTag(text, close, QStringLiteral("/td"));
        const bool f = FindTag(text, table, QStringLiteral("table"));
        // A table that opens before the closing tag is skipped whole, since that closing tag may
        // belong to one of its own cells.
        if (f && table < close) {
            pos = FindTableEnd(text, table) + 6;
            continue;
        }
        pos = close + 5;
        break;
    }
    return std::clamp(pos - 5, std::min(start + 1, n), n);
}

// Works in two steps: it first collects the column spans of each row, then limits them and takes
// the widest row as the column count. The limit needs the cell counts of the whole table, so it
// cannot be applied while collecting.
CPPHtmlDrawer::GridSize CPPHtmlDrawer::GetTableGridSize(const QString& text) const {
    GridSize grid;
    const int n = text.size();
    std::vector<std::vector<int>> rows;  // the column spans of each row's cells
    size_t cellsPresent = 0;
    int pos = 0;
    while (pos < n && static_cast<int>(rows.size()) < kMaxTableRows) {
        int row = pos;
        if (!FindTag(text, row, QStringLiteral("tr"))) break;
        rows.emplace_back();
        pos = row;
        int rowEnd = pos;
        for (;;) {
            // The row end is searched again after each cell. From behind a cell, a row end inside
            // that cell's nested table can no longer be mistaken for this row's own.
            rowEnd = pos;
            FindTag(text, rowEnd, QStringLiteral("/tr"));
            int cell = pos;
            if (!FindTag(text, cell, QStringLiteral("td")) || cell >= rowEnd) break;
            int p = cell;
            QString tag;
            NextTextRun(text, p, tag);
            const QString attrs = SplitTag(tag);
            // The attributes are parsed just for the column span; the style they fill is thrown
            // away.
            HtmlStyle scratch;
            if (rows.back().size() < static_cast<size_t>(kMaxTableColumns))
                rows.back().push_back(ParseTableAttributes(attrs, scratch, true).columns);
            pos = FindCellEnd(text, cell);
        }
        cellsPresent = std::max(cellsPresent, rows.back().size());
        // The row + 1 guarantees progress even when the row end found is not beyond the row's
        // start.
        pos = std::max(rowEnd, row + 1);
    }
    // A span reaches no further than the most cells a row holds.
    const int maxSpan = static_cast<int>(std::max<size_t>(cellsPresent, 1));
    for (const auto& spans : rows) {
        int64_t sum = 0;
        // With at most 3 cells in a row, colspan=1000 counts as 3, and a span of 0 or less counts
        // as 1.
        for (int s : spans) sum += std::clamp(s, 1, maxSpan);
        grid.columns = static_cast<int>(std::min<int64_t>(std::max<int64_t>(grid.columns, sum), kMaxTableColumns));
    }
    grid.rows = static_cast<int>(rows.size());
    return grid;
}

// ---- layout --------------------------------------------------------------------------------

QSize CPPHtmlDrawer::RenderTable(const QString& text, const HtmlRect& rect) {
    const int index = ++tableIndex_;  // nested tables move tableIndex_ on
    if (measuring_) {
        const GridSize grid = GetTableGridSize(text);
        TableLayout layout;
        layout.cells.assign(static_cast<size_t>(grid.rows), std::vector<TableCellLayout>(static_cast<size_t>(grid.columns)));
        layout.columnWidths.assign(static_cast<size_t>(grid.columns), 0);
        layout.rowHeights.assign(static_cast<size_t>(grid.rows), 0);
        layout.columnFixed.assign(static_cast<size_t>(grid.columns), 0);
        // The record is added before the rows are walked, so an outer table comes before the
        // tables nested in it, matching the order in which index is taken.
        tables_.push_back(std::move(layout));
    }
    // A copy is used because nested tables append to tables_ while the rows are handled, which
    // could move the entries and leave a reference dangling. It is stored back at the end.
    TableLayout work;
    if (index < static_cast<int>(tables_.size())) work = tables_[static_cast<size_t>(index)];
    else ++missing_;  // not measured: drawn as an empty table
    const int C = static_cast<int>(work.columnWidths.size());
    const int R = static_cast<int>(work.rowHeights.size());

    style_.name = QStringLiteral("table");
    // The save has to come before the class and attributes are applied, so that the saved copy
    // holds the style from outside the table.
    SaveRestoreStyle(false);
    ApplyStyleClass(QStringLiteral("table"), style_);
    int pos = 0;
    QString tag;
    NextTextRun(text, pos, tag);
    ParseTableAttributes(SplitTag(tag), style_, true);
    SelectStyleFont();

    const int S = style_.padding;
    const int bw = style_.borderWidth;
    QSize result;
    HtmlRect content;
    if (!measuring_) {
        // The space both sides of the frame take together: 3 pixels a side for a double border,
        // otherwise the border width on each side.
        const int B = style_.borderStyle == 6 ? 6 : 2 * bw;
        // Adds the spacing before the first cell, one pixel between neighbours, the frame, and
        // each size with the spacing after it. Widths 40 and 60 with spacing 2 and border 1 give 2
        // + 1 + 2 + 42 + 62 = 109.
        auto total = [&](const std::vector<int>& sizes, int count) {
            int64_t t = int64_t{S} + (count - 1) + B;
            for (int v : sizes) t += int64_t{v} + S;
            return t;
        };
        int64_t width = total(work.columnWidths, C);
        const int64_t height = total(work.rowHeights, R);
        if (width < rect.Width()) {
            int64_t remaining = rect.Width() - width;
            // Columns that hold a cell with a given width keep it; the spare width goes to the
            // others.
            int free = static_cast<int>(std::count(work.columnFixed.begin(), work.columnFixed.end(), 0));
            for (int c = 0; c < C && free > 0; ++c) {
                if (work.columnFixed[static_cast<size_t>(c)] != 0) continue;
                // Dividing what is left by the columns still to come leaves no pixel over: 10
                // spare pixels on three columns give 3, 3 and 4.
                const int64_t share = remaining / free;
                work.columnWidths[static_cast<size_t>(c)] = Clamp64(work.columnWidths[static_cast<size_t>(c)] + share);
                width += share;
                remaining -= share;
                --free;
            }
        }
        int left = rect.left;
        // Still narrower at this point means that no column could grow, so alignment decides where
        // the spare width goes.
        if (width < rect.Width()) {
            if (style_.horzAlign == 1) left += static_cast<int>((rect.Width() - width) / 2);
            else if (style_.horzAlign == 2) left = Clamp64(rect.right - width);
        }
        const HtmlRect table{left, rect.top, Clamp64(left + width), Clamp64(rect.top + height)};
        const QRect box(table.left, table.top, table.Width(), table.Height());
        // An effect takes precedence over the background image, which is drawn just when the
        // effect is negative.
        if (style_.backEffect >= 0) {
            drawManager_.FillEffect(*dc_, style_.backEffect, box, style_.backColor, style_.backMidColor,
                                    style_.backEndColor, 0, 0);
        } else if (!style_.backImage.isEmpty()) {
            DrawBackgroundImage(*dc_, box.x(), box.y(), box.width(), box.height(), style_.backImage);
        }
        if (bw > 0) {
            // The rectangle's right and bottom lie one past the last pixel, while the frame is
            // given the last pixel itself.
            CPPDrawManager::DrawFrame(*dc_, table.left, table.top, table.right - 1, table.bottom - 1,
                                      style_.borderLightColor, style_.borderDarkColor, style_.borderStyle, bw);
        }
        const int shrink = style_.borderStyle == 6 ? 3 : bw;
        // Rows are placed inside the frame, so the shrink on each side must be half of the B
        // counted in the total.
        content = HtmlRect{table.left + shrink, table.top + shrink, table.right - shrink, table.bottom - shrink};
        result = QSize(table.Width(), table.Height());
    }

    if (R > 0 && C > 0) {
        for (int r = 0; r < R; ++r) {
            int row = pos;
            if (!FindTag(text, row, QStringLiteral("tr"))) continue;
            const int rowEnd = FindRowEnd(text, row);
            // The row gets its opening tag but not its closing one. When measuring, content is
            // still a default rectangle, as positions are not known yet.
            RenderTableRow(text.mid(row, rowEnd - row), content, work, r);
            pos = std::min(rowEnd + 5, static_cast<int>(text.size()));
        }
    }

    if (measuring_) {
        // Spans are handled from narrow to wide, so a spanning cell widens its columns just by
        // what they still lack once narrower cells have had their say. Covered cells carry -1 and
        // match no s.
        for (int s = 1; s <= C; ++s) {
            for (int r = 0; r < R; ++r) {
                for (int c = 0; c < C; ++c) {
                    const TableCellLayout& cell = work.cells[static_cast<size_t>(r)][static_cast<size_t>(c)];
                    if (cell.colSpan != s) continue;
                    if (s == 1) {
                        int& w = work.columnWidths[static_cast<size_t>(c)];
                        w = std::max(w, cell.outerWidth);
                        if (cell.fixedWidth) work.columnFixed[static_cast<size_t>(c)] = 1;
                        continue;
                    }
                    if (cell.fixedWidth) {
                        for (int k = c; k < c + s && k < C; ++k) work.columnFixed[static_cast<size_t>(k)] = 1;
                    }
                    const int sum = Sum(work.columnWidths, static_cast<size_t>(c), static_cast<size_t>(s));
                    if (sum < cell.outerWidth) {
                        const int diff = cell.outerWidth - sum;
                        // The shortfall is spread evenly and the last column takes the remainder:
                        // columns of 30 and 40 under a cell of 81 lack 11, so they become 35 and
                        // 46.
                        for (int k = c; k < c + s && k < C; ++k) work.columnWidths[static_cast<size_t>(k)] += diff / s;
                        work.columnWidths[static_cast<size_t>(std::min(c + s, C) - 1)] += diff % s;
                    }
                }
            }
        }
        // Row heights follow the same scheme, except that the remainder goes to the first row: two
        // rows of 20 beside a cell of 45 become 23 and 22.
        for (int s = 1; s <= R; ++s) {
            for (int r = 0; r < R; ++r) {
                for (int c = 0; c < C; ++c) {
                    const TableCellLayout& cell = work.cells[static_cast<size_t>(r)][static_cast<size_t>(c)];
                    if (cell.rowSpan != s) continue;
                    if (s == 1) {
                        int& h = work.rowHeights[static_cast<size_t>(r)];
                        h = std::max(h, cell.outerHeight);
                        continue;
                    }
                    const int sum = Sum(work.rowHeights, static_cast<size_t>(r), static_cast<size_t>(s));
                    if (sum < cell.outerHeight) {
                        const int diff = cell.outerHeight - sum;
                        for (int k = r; k < r + s && k < R; ++k) work.rowHeights[static_cast<size_t>(k)] += diff / s;
                        work.rowHeights[static_cast<size_t>(r)] += diff % s;
                    }
                }
            }
        }
        const int64_t B = style_.borderStyle == 6 ? 6 * int64_t{bw} : 2 * int64_t{bw};
        // The same sum as in the drawing pass. The two must change together, or a table would be
        // drawn in a different size from the one its surroundings made room for.
        int64_t width = int64_t{S} + (C - 1) + B, height = int64_t{S} + (R - 1) + B;
        for (int w : work.columnWidths) width += int64_t{w} + S;
        for (int h : work.rowHeights) height += int64_t{h} + S;
        result = QSize(Clamp64(width), Clamp64(height));
    }

    // Stores the measured sizes for the drawing pass. When drawing, the widths are stored as
    // widened for rect.
    if (index < static_cast<int>(tables_.size())) tables_[static_cast<size_t>(index)] = std::move(work);
    // Restoring the row styles has cleared style_.name, so it is set again; without it the saved
    // table style would stay on the stack.
    style_.name = QStringLiteral("table");
    if (SaveRestoreStyle(true)) SelectStyleFont();
    return result;
}

// Places the cells of row r into the grid, left to right. When measuring it fills in their records
// and marks the cells that spans cover; when drawing it works out each cell's rectangle from the
// finished sizes.
void CPPHtmlDrawer::RenderTableRow(const QString& text, const HtmlRect& content, TableLayout& layout, int r) {
    style_.name = QStringLiteral("tr");
    SaveRestoreStyle(false);
    ApplyStyleClass(QStringLiteral("tr"), style_);
    int pos = 0;
    QString tag;
    NextTextRun(text, pos, tag);
    // The row paints nothing itself: its colours, border and alignment take effect through the
    // cells, which inherit them.
    ParseTableAttributes(SplitTag(tag), style_, false);
    SelectStyleFont();

    const int C = static_cast<int>(layout.columnWidths.size());
    const int R = static_cast<int>(layout.rowHeights.size());
    // The spacing comes down from the table through the style, since a row's own attributes do not
    // change it.
    const int S = style_.padding;
    auto& cells = layout.cells[static_cast<size_t>(r)];
    int c = 0;
    const int n = text.size();
    while (pos < n) {
        // Searching from behind the previous cell keeps the row ends of tables nested in that cell
        // out of the way.
        int rowEnd = pos, cellPos = pos;
        FindTag(text, rowEnd, QStringLiteral("/tr"));
        if (!FindTag(text, cellPos, QStringLiteral("td")) || cellPos >= rowEnd) break;
        while (c < C && cells[static_cast<size_t>(c)].colSpan < 0) ++c;
        if (c >= C) break;  // more cells than the grid holds: the rest are not laid out
        const int cellEnd = FindCellEnd(text, cellPos);
        // The reference stays valid while nested tables are handled, because it points into the
        // caller's working copy and not into tables_.
        TableCellLayout& record = cells[static_cast<size_t>(c)];
        HtmlRect cellRect;
        if (!measuring_) {
            const int colSpan = std::clamp(record.colSpan, 1, C - c);
            const int rowSpan = std::clamp(record.rowSpan, 1, R - r);
            int64_t left = int64_t{content.left} + S, top = int64_t{content.top} + S;
            // Each earlier column takes its width, the spacing and one pixel. With spacing 2 and a
            // first column of 40, the second cell starts 45 to the right of content.left.
            for (int k = 0; k < c; ++k) left += int64_t{layout.columnWidths[static_cast<size_t>(k)]} + S + 1;
            for (int k = 0; k < r; ++k) top += int64_t{layout.rowHeights[static_cast<size_t>(k)]} + S + 1;
            // A spanning cell also covers the gaps between its columns: widths 40 and 60 with
            // spacing 2 give 100 + 3 = 103.
            const int64_t right = left + Sum(layout.columnWidths, static_cast<size_t>(c), static_cast<size_t>(colSpan)) +
                                  int64_t{colSpan - 1} * (S + 1);
            const int64_t bottom = top + Sum(layout.rowHeights, static_cast<size_t>(r), static_cast<size_t>(rowSpan)) +
                                   int64_t{rowSpan - 1} * (S + 1);
            cellRect = HtmlRect{Clamp64(left), Clamp64(top), Clamp64(right), Clamp64(bottom)};
        }
        RenderTableCell(text.mid(cellPos, cellEnd - cellPos), cellRect, record);
        if (measuring_) {
            // Spans reach no further than the cells the grid holds.
            record.colSpan = std::clamp(record.colSpan, 1, C - c);
            // These limits keep the marking loops below inside the grid.
            record.rowSpan = std::clamp(record.rowSpan, 1, R - r);
            // The mark -1 reserves covered places. With colspan=2 in the first column, the second
            // is marked and the next cell goes to the third.
            for (int k = c + 1; k < c + record.colSpan; ++k) {
                cells[static_cast<size_t>(k)].colSpan = cells[static_cast<size_t>(k)].rowSpan = -1;
            }
            // Rows below are measured later and skip the marked place, so under a cell with
            // rowspan=2 the next row's first cell moves one column right. The marks stay in the
            // layout, so drawing picks the same columns.
            for (int k = r + 1; k < r + record.rowSpan; ++k) {
                auto& below = layout.cells[static_cast<size_t>(k)][static_cast<size_t>(c)];
                below.colSpan = below.rowSpan = -1;
            }
        }
        // Moves on by at least one column, whatever span is recorded.
        c += std::max(record.colSpan, 1);
        pos = cellEnd;
    }
    // The cells cleared the name when they restored their own style, so it is set again for the
    // pop to match.
    style_.name = QStringLiteral("tr");
    if (SaveRestoreStyle(true)) SelectStyleFont();
}

// Handles the content as a stack of blocks, where text runs and nested tables follow each other
// downwards. When measuring, the blocks add up to the sizes in record; when drawing, cell is the
// rectangle worked out by the row.
void CPPHtmlDrawer::RenderTableCell(const QString& text, const HtmlRect& cell, TableCellLayout& record) {
    if (measuring_) record.contentWidth = record.contentHeight = 0;
    style_.name = QStringLiteral("td");
    SaveRestoreStyle(false);
    ApplyStyleClass(QStringLiteral("td"), style_);
    int pos = 0;
    QString tag;
    NextTextRun(text, pos, tag);
    // A width or height inherited from the table or row would otherwise count as this cell's own
    // and make it far too large.
    style_.width = style_.height = 0;
    const Spans spans = ParseTableAttributes(SplitTag(tag), style_, false);
    SelectStyleFont();
    HtmlRect content = cell;
    if (measuring_) {
        // The spans are stored raw; the row limits them to the grid as soon as this call returns.
        record.colSpan = spans.columns;
        record.rowSpan = spans.rows;
        record.contentWidth = std::max(style_.width, 0);
        record.contentHeight = 0;
        // Marks the column as fixed, which keeps RenderTable from giving it spare width when
        // drawing.
        record.fixedWidth = style_.width > 0 ? 1 : 0;
        // The content rectangle is as wide as the given width, or has no width when none is given.
        // Its height is zero, since that is what is being measured.
        content = HtmlRect{cell.left, cell.top, Clamp64(int64_t{cell.left} + std::max(style_.width, 0)), cell.top};
    } else {
        const QRect box(cell.left, cell.top, cell.Width(), cell.Height());
        if (style_.backEffect >= 0) {
            drawManager_.FillEffect(*dc_, style_.backEffect, box, style_.backColor, style_.backMidColor,
                                    style_.backEndColor, 0, 0);
        }
        // Light and dark are swapped compared with the table's frame, so the cells' edges are
        // shaded the opposite way.
        CPPDrawManager::DrawFrame(*dc_, cell.left, cell.top, cell.right - 1, cell.bottom - 1, style_.borderDarkColor,
                                  style_.borderLightColor, style_.borderStyle, 1);
        // The same inset that measuring adds on both sides to get the outer size; the two must
        // agree for the content to fit.
        const int shrink = Clamp64(int64_t{style_.borderWidth} + style_.margin);
        content = HtmlRect{cell.left + shrink, cell.top + shrink, cell.right - shrink, cell.bottom - shrink};
        // Uses the height found when measuring: content of 20 in a space of 50 starts 15 lower
        // when centred and 30 lower at the bottom.
        if (style_.vertAlign == 1) content.top += (content.Height() - record.contentHeight) / 2;
        else if (style_.vertAlign == 2) content.top = content.bottom - record.contentHeight;
    }
    const int n = text.size();
    // Widths are combined by maximum and heights by sum. The top moves down in both passes, so
    // each block starts below the one before it.
    auto block = [&](QSize s) {
        if (measuring_) {
            record.contentWidth = std::max(record.contentWidth, s.width());
            record.contentHeight = Clamp64(int64_t{record.contentHeight} + s.height());
        }
        content.top = Clamp64(int64_t{content.top} + s.height());
    };
    while (pos < n) {
        int close = pos, table = pos;
        FindTag(text, close, QStringLiteral("/td"));
        const bool nested = FindTag(text, table, QStringLiteral("table"));
        // The text before a nested table is rendered first as a block of its own, then the table,
        // and the loop goes on with what follows.
        if (nested && table < close) {
            if (table > pos) block(RenderRun(text.mid(pos, table - pos), content));
            const int end = FindTableEnd(text, table);
            block(RenderTable(text.mid(table, end - table), content));
            // FindTableEnd lies beyond the table's start, so pos grows with each nested table and
            // the loop ends.
            pos = end;
            continue;
        }
        if (close > pos) block(RenderRun(text.mid(pos, close - pos), content));
        break;
    }
    if (measuring_) {
        // Border and cell padding count on both sides. Border 1 and padding 3 add 8, so content of
        // 60 in a cell with width=50 gives an outer width of 68; a given size acts as a minimum.
        const int64_t frame = 2 * (int64_t{style_.borderWidth} + style_.margin);
        record.outerWidth = Clamp64(std::max(style_.width, record.contentWidth) + frame);
        record.outerHeight = Clamp64(std::max(style_.height, record.contentHeight) + frame);
    }
    // Nested content may have cleared or changed the name, so it is set again before the restore.
    style_.name = QStringLiteral("td");
    if (SaveRestoreStyle(true)) SelectStyleFont();
}
