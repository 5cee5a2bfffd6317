#include "dlg_row_layout.h"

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
    if (row < 0 || row >= GetRowCount() || !dialog) return;
    for (Entry& e : rows_[static_cast<size_t>(row)]) {
        e.show = show;
        if (CWnd* ctl = e.id == -1 ? nullptr : dialog->GetDlgItem(static_cast<UINT>(e.id))) ctl->ShowWindow(show);
    }
}

void CDlgRowLayout::Relayout() {
    if (!dialog) return;
    int x = left;
    int y = top;
    for (const auto& row : rows_) {
        const int gap = row.empty() ? 0 : row.front().spacing;
        int height = 0;
        for (const Entry& e : row) {
            CWnd* ctl = e.id == -1 ? nullptr : dialog->GetDlgItem(static_cast<UINT>(e.id));
            if (ctl) {
                if (e.show == 0) continue;  // hidden controls stay where they are
                if (height != 0) x += e.spacing;
                const QRect client = ctl->GetClientRect();
                height = std::max(height, client.height());
                ctl->MoveWindow(x, y + gap, client.width(), client.height(), TRUE);
                x += client.width();
            } else if (e.id == -1) {
                height += 1;
            }
        }
        x = left;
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
        case 1: edge = 0; x = (w - total) / 2; break;
        case 2: x = w - total - edge; break;
        default: return;  // not a valid alignment
    }
    if (w <= total + edge) return;
    for (CWnd* c : controls) {
        if (!c) continue;
        const QRect r = c->GetClientRect();
        c->MoveWindow(x, client.bottom() + 1 - bottomMargin - r.height(), r.width(), r.height(), TRUE);
        x += r.width() + spacing;
    }
}
