#pragma once
// A report list with check boxes whose cells are edited in place. A click on a cell
// asks the parent with the edit-query message (wParam item, lParam subitem) whether it
// may be edited; a nonzero answer opens a CEditItem exactly over the cell. When the edit
// box loses the focus the list asks the parent with the end-edit message (wParam the
// LVITEM of the edit, lParam a QString* the parent fills) and, on a nonzero answer,
// stores the parent's string in the cell. Escape cancels (the parent is not asked).
// Delete removes the row of the selection mark. Both message numbers are the owner's;
// 0 never opens an editor and never stores a text.
#include <QtCore/QString>

#include "port/ui/portui.h"

namespace fdui {

inline constexpr portui::UINT kEditItemId = 4660;

class CEditItem : public portui::CEdit {
public:
    CEditItem(int item, int subItem, const QString& text);
    ~CEditItem() override;

    int GetItem() const { return item_; }
    int GetSubItem() const { return subItem_; }
    bool IsCancelled() const { return cancelled_; }

    portui::BOOL PreTranslateMessage(portui::MSG* msg) override;
    int OnCreate() override;
    void OnChar(portui::UINT ch, portui::UINT repeat, portui::UINT flags) override;
    void OnKillFocus(portui::CWnd* next) override;
    void PostNcDestroy() override;

private:
    void GrowToText();
    int item_;
    int subItem_;
    QString initial_;
    bool cancelled_ = false;
    bool ended_ = false;
    bool selfDeleting_ = false;
    bool forwarding_ = false;
};

class CEditList : public portui::CListCtrl {
public:
    CEditList();
    ~CEditList() override;

    portui::UINT m_uEditQueryMsg = 0;
    portui::UINT m_uEndEditMsg = 0;

    // The styles every edit list has: child, report, single selection, selection shown.
    static void PreCreateWindow(portui::DWORD& style);
    portui::BOOL Create(portui::CWnd* parent, const QRect& rect, portui::UINT id,
                        portui::DWORD style = portui::WS_CHILD | portui::WS_VISIBLE);
    // Opens the editor over the cell; null when the row cannot be shown.
    CEditItem* EditCell(int item, int subItem);
    // The editor open now, null when none.
    CEditItem* GetEditItem() const;

    int OnCreate() override;
    void PreSubclassWindow() override;

private:
    portui::HWND editor_ = 0;
};

}  // namespace fdui
