#pragma once
// Run-time placement of existing dialog controls. CDlgRowLayout stacks a settings
// page's controls in rows, so that hiding one row's controls moves the rows below it
// up without a gap; a control narrower than its text (label, button, check box) grows
// to it, and when a row's leading label grows, every row's second column moves right
// with it, so the columns stay aligned. ArrangeCtrlsInRow puts buttons side by side
// along a window's bottom edge, keeping their sizes.
#include <QtCore/QSize>

#include <map>
#include <vector>

#include "port/ui/portui.h"

class CDlgRowLayout {
public:
    struct Entry {
        int spacing = 0;   // first entry: gap above the row; any entry: gap before its control
        int id = -1;       // dialog control id; -1 marks a placeholder without a control
        int show = portui::SW_SHOW;  // the show command last given to the row; 0 = hidden
    };

    CDlgRowLayout() { Clear(); }
    ~CDlgRowLayout() = default;

    void Clear();
    void RemoveAllRows() { rows_.clear(); }
    // Appends a row holding a copy of the entry; returns its index.
    int AddRow(const Entry& entry);
    // Appends a copy of the entry to the row; nothing for an index out of range.
    void AddToRow(int row, const Entry& entry);
    // -1: every row. Records the show command and shows or hides the row's controls.
    void ShowRow(int row, int show);
    void Relayout();
    // The right and bottom edges of the shown controls after the last Relayout: the
    // size the dialog needs for them (without a margin).
    QSize Extent() const { return extent_; }

    int GetRowCount() const { return static_cast<int>(rows_.size()); }
    const std::vector<Entry>& GetRow(int row) const { return rows_.at(static_cast<size_t>(row)); }

    portui::CWnd* dialog = nullptr;
    int left = 0;
    int top = 0;

private:
    std::vector<std::vector<Entry>> rows_;
    std::map<int, int> widths_;  // each control's width before the first layout
    QSize extent_;
};

// Buttons side by side along the parent's bottom edge: alignment 0 left (from the edge
// distance), 1 centred (the edge distance is not used), 2 right (ending the edge
// distance before the right edge). Nothing moves when the row does not fit.
void ArrangeCtrlsInRow(portui::CWnd* parent, int alignment, int bottomMargin, int spacing, int edge,
                       const std::vector<portui::CWnd*>& controls);
