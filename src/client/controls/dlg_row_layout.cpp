/*
 * Places dialog controls that already exist, either in stacked rows or in one row along the bottom
 * edge. For the stacked form the caller sets the dialog and origin, adds rows, and calls Relayout
 * after each change of visibility, since ShowRow itself moves nothing. Relayout runs over the rows
 * twice: first to find the width of the label column, then to place the controls.
 */
#include "dlg_row_layout.h"

#include <algorithm>

#include "fit_texts.h"

using namespace portui;

void CDlgRowLayout::Clear() {
    dialog = nullptr;
    left = 0;
    top = 0;
    rows_.clear();
}

int CDlgRowLayout::AddRow(const Entry& entry) {
    rows_.push_back({entry});
    return static_cast<int>(rows_.size()) - 1;
}

void CDlgRowLayout::AddToRow(int row, const Entry& entry) {
    if (row < 0 || row >= GetRowCount()) return;
    rows_[static_cast<size_t>(row)].push_back(entry);
}

void CDlgRowLayout::ShowRow(int row, int show) {
    if (row == -1) {
        for (int i = 0; i < GetRowCount(); ++i) ShowRow(i, show);
        return;
    }
    // Without a dialog the show command is not recorded either, so the dialog must be set first.
    if (row < 0 || row >= GetRowCount() || !dialog) return;
    for (Entry& e : rows_[static_cast<size_t>(row)]) {
        e.show = show;
        if (CWnd* ctl = e.id == -1 ? nullptr : dialog->GetDlgItem(static_cast<UINT>(e.id))) ctl->ShowWindow(show);
    }
}

void CDlgRowLayout::Relayout() {
    if (!dialog) return;
    auto control = [this](const Entry& e) {
        return e.id == -1 ? nullptr : dialog->GetDlgItem(static_cast<UINT>(e.id));
    };
    // the widths the controls were given, and what their texts need
    auto width = [this](const Entry& e, CWnd* ctl) {
        // The width is stored only when an id is first seen. Later layouts start from that value
        // and not from an already widened control, so a control can shrink again when its text
        // gets shorter.
        auto [it, added] = widths_.emplace(e.id, 0);
        if (added) it->second = ctl->GetClientRect().width();
        return std::max(it->second, fdclient::TextNeedWidth(*ctl));
    };
    // the leading labels' column: as wide as the widest of them needs
    int labels = 0, given = 0;
    for (const auto& row : rows_) {
        if (row.empty() || row.front().show == 0) continue;
        if (CWnd* ctl = control(row.front())) {
            labels = std::max(labels, width(row.front(), ctl));
            given = std::max(given, widths_[row.front().id]);
        }
    }
    // Labels given 60 and 50, the widest needing 80, make labels 80, given 60 and grow 20. Rows
    // that start with a placeholder have no label to widen, so their second entry is shifted by
    // these 20 instead.
    const int grow = std::max(0, labels - given);
    int x = left;
    int y = top;
    extent_ = QSize();
    for (const auto& row : rows_) {
        const int gap = row.empty() ? 0 : row.front().spacing;
        int height = 0;
        bool indented = false;  // the row starts with a placeholder: its second column moves too
        for (size_t i = 0; i < row.size(); ++i) {
            const Entry& e = row[i];
            CWnd* ctl = control(e);
            if (ctl) {
                if (e.show == 0) continue;  // hidden controls stay where they are
                // The height is still 0 at the first control shown, which therefore starts at the
                // left edge without its spacing.
                if (height != 0) x += e.spacing + (indented && i == 1 ? grow : 0);
                const QRect client = ctl->GetClientRect();
                const int w = i == 0 ? std::max(labels, width(e, ctl)) : width(e, ctl);
                height = std::max(height, client.height());
                ctl->MoveWindow(x, y + gap, w, client.height(), TRUE);
                x += w;
                extent_ = extent_.expandedTo(QSize(x, y + gap + client.height()));
            } else if (e.id == -1) {
                // A height of 1 makes the next control apply its spacing, yet a row with just this
                // placeholder stays at 1 and takes no room below.
                height += 1;
                indented = i == 0;
            }
        }
        x = left;
        // A row with all its controls hidden has height 0, so its gap is dropped as well.
        if (height > 1) y += height + gap;
    }
}

void ArrangeCtrlsInRow(CWnd* parent, int alignment, int bottomMargin, int spacing, int edge,
                       const std::vector<CWnd*>& controls) {
    if (!parent || controls.empty()) return;
    const QRect client = parent->GetClientRect();
    const int w = client.width();
    int total = 0;
    for (CWnd* c : controls) total += c ? c->GetClientRect().width() : 0;
    total += (static_cast<int>(controls.size()) - 1) * spacing;
    int x = 0;
    switch (alignment) {
        case 0: x = edge; break;
        // Centring ignores the edge distance, so it is cleared for the fit test below.
        case 1: edge = 0; x = (w - total) / 2; break;
        case 2: x = w - total - edge; break;
        default: return;  // not a valid alignment
    }
    // Two buttons of 80 with spacing 10 total 170; right aligned in 400 with edge 20 they start at
    // 210 and end at 380. A row that would fit exactly is left alone too.
    if (w <= total + edge) return;
    for (CWnd* c : controls) {
        if (!c) continue;
        const QRect r = c->GetClientRect();
        // QRect's bottom is the last row inside the rectangle, hence the + 1.
        c->MoveWindow(x, client.bottom() + 1 - bottomMargin - r.height(), r.width(), r.height(), TRUE);
        x += r.width() + spacing;
    }
}
