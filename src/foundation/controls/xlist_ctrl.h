#pragma once
// The report list of the dialogs and panes: every row drawn by the list itself
// (alternating bands, a light-blue selected row, the text colour of the whole row
// chosen by its status-column text, an optional check box in the first column), the
// gradient header with a sort arrow, a tip with the full text of the cell under the
// mouse, and sorting by a header click.
//
// Sorting never touches the rows' item data: the rows are ordered by keys built once
// per sort (see list_sort_keys.h) and moved as a permutation. Owner-data lists sort
// their own records: a header click posts the owner-data message (wParam the column,
// lParam 1 ascending / 0 descending); the owner orders its records, for instance with
// SortOwnerRows, which also records the column and sets the arrow.
//
// The key column holds a record's 32-bit key (a handle-table id) in decimal.
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "foundation/controls/list_sort_keys.h"
#include "foundation/controls/sort_header_ctrl.h"
#include "port/ui/portui.h"

namespace fdui {

class CXListCtrl : public portui::CListCtrl {
public:
    CXListCtrl();
    ~CXListCtrl() override;

    // Public fields set directly by owners.
    int m_bHideHScroll = 0;
    int m_nRowHeight = 20;            // > 0: rows are 18 pixels high
    portui::HWND m_hOwnerDataWnd = 0;  // owner-data lists: who sorts, and with which message
    portui::UINT m_uOwnerDataMsg = 0;

    void SetRowColors(COLORREF even, COLORREF odd);
    void SetSelectedRowColor(COLORREF color);
    void SetHeaderColors(COLORREF top, COLORREF bottom) { header_.SetColors(top, bottom); }
    void SetHeaderSortColors(COLORREF top, COLORREF bottom) { header_.SetSortColors(top, bottom); }
    void SetHeaderTextColor(COLORREF color);
    CSortHeaderCtrl& GetSortHeader() { return header_; }
    // Header height factor (the header's public field), applied at once when attached.
    void SetHeaderHeightFactor(float factor);

    void SetKeyColumns(int keyColumn, int statusColumn);
    int InsertColumnEx(int column, const QString& title, int format = portui::LVCFMT_LEFT, int width = -1,
                       int subItem = -1);

    // The key column's leading decimal digits (0 when none, or above 32 bits).
    uint32_t GetItemKey(int item) const;
    void SetItemKey(int item, uint32_t key);
    // 1 "Online", 2 "Offline", 3 "Warning", 4 "ConfirmedWarning", else "Normal".
    void SetItemStatus(int item, int kind);
    void SetItemWarning(int item, bool on);
    void SetStatusColor(const QString& text, COLORREF color);
    COLORREF GetStatusColor(const QString& text) const;

    void EnableSort(bool on) { sortEnabled_ = on ? 1 : 0; }
    int GetSortColumn() const { return sortColumn_; }
    bool IsSortAscending() const { return sortAscending_ != 0; }
    // Stores the column and direction, sets the arrow and sorts the rows (owner-data
    // lists keep their order: their owner sorts the records).
    void SortByColumn(int column, bool ascending);
    void ReSort();
    // For owners of owner-data lists: records the column and direction, sets the arrow
    // and returns the owner's rows in their new order (texts read once per row).
    std::vector<int> SortOwnerRows(int column, bool ascending, int rowCount,
                                   const std::function<QString(int)>& textOf);

    // The rows' comparison for the list-view sort: rows data1 and data2 (indexes),
    // `list` the CXListCtrl, by its sort column and direction.
    static int CompareRows(portui::LPARAM data1, portui::LPARAM data2, portui::LPARAM list);
    // The parts of the comparison (see list_sort_keys.h).
    static bool IsNumberText(const QString& text) { return IsSortNumberText(text); }
    static bool IsDateTimeText(const QString& text) { return IsSortDateTimeText(text); }
    static int CompareNumberTexts(const QString& a, const QString& b) { return CompareSortNumberTexts(a, b); }
    static int CompareDateTimeTexts(const QString& a, const QString& b) { return CompareSortDateTimeTexts(a, b); }

    bool EnableTips(bool on);
    bool TipsEnabled() const { return tipsEnabled_ != 0; }
    const QString& CurrentTipText() const { return tipText_; }

    // 1 when the row is checked; the base reads the list-view check state.
    virtual int GetItemCheck(int item);

    void PreSubclassWindow() override;
    int OnCreate() override;
    void DrawItem(portui::DRAWITEMSTRUCT* dis) override;
    void OnMouseMove(portui::UINT flags, QPoint p) override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnDestroy() override;

protected:
    // Draws the first column's check box into `r` (the cell) with the row's state.
    void DrawCheckBox(QPainter& dc, const QRect& r, const QString& text, int state, COLORREF textColor);
    // Fills the background bands (the erase step).
    void PaintBands(QPainter& dc, const QRect& client);

private:
    class TipFilter;
    void Attach();
    portui::LRESULT OnCustomDraw(portui::NMHDR* hdr);
    void OnColumnClick(int column);
    QColor RowColor(int row) const;

    std::map<QString, COLORREF> statusColors_;
    std::map<QString, COLORREF> statusColors2_;  // kept with the list; nothing reads it
    CSortHeaderCtrl header_;
    int sortColumn_ = -1;
    int sortAscending_ = 0;
    int keyColumn_ = -1;
    int statusColumn_ = -1;
    int lastTipItem_ = -1, lastTipSub_ = -1;
    int tipsEnabled_ = 1;
    int sortEnabled_ = 1;
    COLORREF selected_, even_, odd_, checkFill_, checkFrame_;
    QString tipText_;
    std::unique_ptr<TipFilter> tip_;
    bool attached_ = false;
};

}  // namespace fdui
