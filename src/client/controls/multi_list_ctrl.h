#pragma once
// The client's report list: every cell is drawn by the list itself and is plain text,
// a check box, a choice from an in-place drop-down, or a text edited in place
// (optionally a whole number within a range). A check-box column may carry a check box
// in its header that checks or unchecks the whole column. Every cell can have a tip.
//
// Rows are inserted after all columns; a row keeps as many cells as the header had
// columns when it was inserted. Only cells that differ from a plain text cell have a
// record, so big lists of plain texts cost no more than the base list. The number of
// checked cells is kept per column, so check boxes and header states cost O(1).
//
// The parent is told with registered messages (sent, wParam row, lParam column):
// "WM_XLISTCTRL_COMBO_SELECTION", "WM_XLISTCTRL_EDIT_END",
// "WM_XLISTCTRL_CHECKBOX_CLICKED" (see xlist_messages.h).
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <vector>

#include "x_header_ctrl.h"
#include "port/ui/portui.h"

class CXCombo;
class CXEdit;
class QObject;

class CMultiListCtrl : public portui::CListCtrl {
public:
    // One cell's settings; cells without a record are plain texts.
    struct Cell {
        QString toolTip;
        int combo = 0;
        QStringList* choices = nullptr;  // the caller's, outlives the cell
        int visibleChoices = 10;
        int initialChoice = -1;
        int edit = 0;
        int editMax = 0;
        int editMin = 0;
        int rangeCheck = 0;
        int checkState = -1;
    };

    static constexpr portui::UINT_PTR kTimerComboCancel = 2;  // 10 ms: close the drop-down, keep the cell
    static constexpr portui::UINT_PTR kTimerComboTake = 3;    // 7 ms: take the drop-down's choice
    static constexpr portui::UINT kEditId = 99;

    CMultiListCtrl();
    ~CMultiListCtrl() override;

    int InsertItem(int row, const QString& text);
    portui::BOOL DeleteItem(int row);
    portui::BOOL DeleteAllItems();
    int GetColumns() const;
    portui::BOOL SetItemText(int row, int col, const QString& text);
    portui::UINT_PTR GetItemData(int row) const;
    portui::BOOL SetItemData(int row, portui::UINT_PTR value);
    portui::BOOL SetCheckbox(int row, int col, int state);
    int GetCheckbox(int row, int col) const;
    portui::BOOL SetEdit(int row, int col);
    portui::BOOL SetItemColors(int row, int col, int minimum, int maximum, int rangeCheck);
    portui::BOOL SetItemToolTipText(int row, int col, const QString& text);
    QString GetItemToolTipText(int row, int col) const;
    portui::BOOL SetComboBox(int row, int col, portui::BOOL enable, QStringList* choices, int visibleChoices,
                             int initialChoice, portui::BOOL sort);
    QString GetComboText(int row, int col) const;
    int SetCurSel(int row, portui::BOOL ensureVisible);
    int GetCurSel() const;
    portui::BOOL GetSubItemRect(int row, int col, int area, QRect* rect) const;
    void UpdateSubItem(int row, int col);
    int GetHeaderCheckedState(int col) const;
    portui::BOOL SetHeaderCheckedState(int col, int state);
    int CountCheckedItems(int col) const;
    virtual portui::BOOL SetColumnWidthPadded(int col, int width);
    // Tips over cells show only once the owner enables them.
    void EnableToolTips(portui::BOOL enable = portui::TRUE);

    // Tool tips: the id of the cell under a client point (row * 1000 + column + 1), -1
    // over no cell; the text shown for an id at a point (empty: no tip).
    virtual int OnToolHitTest(QPoint client) const;
    virtual QString OnToolTipText(int id, QPoint client) const;

    // The open editors (null when closed) and the header.
    CXEdit* GetEditCtrl() const { return edit_.get(); }
    CXCombo* GetComboCtrl() const { return combo_.get(); }
    CXHeaderCtrl& Header() { return header_; }
    const Cell* CellAt(int row, int col) const;
    // Cell records held for the whole list (plain text cells have none).
    size_t CountCellRecords() const;

    // window handlers
    void PreSubclassWindow() override;
    int OnCreate() override;
    void OnDestroy() override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnKeyDown(portui::UINT vk, portui::UINT repeat, portui::UINT flags) override;
    void OnSysColorChange();

private:
    struct Row;
    Row* RowOf(int row) const;
    bool InRange(int row, int col) const;
    Cell* EditableCell(int row, int col);  // makes the record on first change
    void SetCheckState(Row* r, int col, int state);
    void SetHeaderFromCount(int col);
    void FreeAllRows();
    void SubclassHeader();
    void ReadColours();

    // drawing and input (multi_list_ctrl_input.cpp)
    portui::LRESULT OnCustomDraw(portui::NMHDR* hdr);
    void DrawCheckCell(QPainter& dc, const QRect& cell, int state, const QString& text, portui::COLORREF fg,
                       portui::COLORREF bk) const;
    void DrawTextCell(QPainter& dc, const QRect& cell, int col, const QString& text, portui::COLORREF fg,
                      portui::COLORREF bk) const;
    bool CellAtPoint(QPoint client, int* row, int* col) const;
    void PassPressOn(portui::UINT flags, QPoint p);
    void OnColumnClick(int col);
    void OpenCombo(int row, int col);
    void OpenEdit(int row, int col);
    void CloseCombo(bool take);
    void EndEdit(bool keep);
    void SendToParent(portui::UINT message, int row, int col);
    static portui::UINT ReselectMessage();  // posted to itself after a key

    CXHeaderCtrl header_;
    int headerSubclassed_ = 0;
    QString textBeforeEdit_;
    std::unique_ptr<CXEdit> edit_;
    int editRow_ = 0, editCol_ = 0;
    std::unique_ptr<CXCombo> combo_;
    int comboRow_ = 0, comboCol_ = 0;
    portui::COLORREF face_ = 0, highlight_ = 0, highlightText_ = 0, window_ = 0, windowText_ = 0;

    std::vector<std::unique_ptr<Row>> rows_;  // owned row records, each knowing its slot
    std::vector<int> checked_;                // checked cells per column
    bool passing_ = false;                    // a press or key handed on to the list view
    bool toolTips_ = false;
    QPointer<QObject> tipFilter_;
};
