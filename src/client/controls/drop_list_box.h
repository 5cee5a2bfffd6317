#pragma once
// The list and the scroll bar inside the owner-drawn combo's drop-down window. The
// list paints only its visible rows, so opening it costs the same for 10 or 10,000
// items.
#include <QtCore/QString>

#include <vector>

#include "port/ui/portui.h"

class CAdvComboBox;
class CDropListBox;

class CDropScrollBar : public portui::CWnd {
public:
    CDropScrollBar();
    ~CDropScrollBar() override;
    // Scroll range of the list: 0 to rows - 1, page = rows shown; disabled when
    // nothing scrolls; position 0.
    void AttachListBox(CDropListBox* list);
    void SetScrollPos(int pos);
    int GetScrollPos() const;
    void SetPage(int page);
    int GetPage() const;
    int GetMaximum() const;
    // A scroll request (SB_LINEUP 0, SB_LINEDOWN 1, SB_PAGEUP 2, SB_PAGEDOWN 3,
    // SB_THUMBPOSITION 4, SB_THUMBTRACK 5, SB_ENDSCROLL 8).
    void Scroll(portui::UINT code, int pos = 0);
    void OnMouseMove(portui::UINT flags, QPoint p) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;

protected:
    QWidget* CreateWidget(QWidget* parent) override;

private:
    CDropListBox* list_ = nullptr;
};

class CDropListBox : public portui::CWnd {
public:
    CDropListBox(CAdvComboBox* combo, CDropScrollBar* scroll);
    ~CDropListBox() override;

    void SetStyleFlags(portui::DWORD flags) { styleFlags_ = flags; }
    int AddItem(const QString& item);
    // Adds many rows at once (the drop-down's whole copy).
    void AddItems(const std::vector<QString>& items);
    int SelectItem(int index);
    int GetCurSel() const { return sel_; }
    int GetCount() const { return static_cast<int>(rows_.size()); }
    QString GetText(int index) const;
    int GetItemHeight() const { return itemHeight_; }
    int GetTopIndex() const { return top_; }
    int GetVisibleCount() const;
    int GetBottomIndex() const;
    int SetTopIndex(int index, bool moveScrollBar = true);
    QSize MeasureItemText(const QString& text) const;
    // Widest row text in the combo's font.
    int MaxItemWidth() const;

    int OnCreate() override;
    void OnPaint(QPainter& dc) override;
    void OnMouseMove(portui::UINT flags, QPoint p) override;
    void OnLButtonUp(portui::UINT flags, QPoint p) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;

private:
    QFont Font() const;
    CWnd* DropWnd() const { return GetParent(); }

    CAdvComboBox* combo_;
    CDropScrollBar* scroll_;
    int cachedTop_ = 0;
    int top_ = 0;
    int sel_ = -1;
    int itemHeight_ = 16;
    portui::DWORD styleFlags_ = 0;
    std::vector<QString> rows_;
};
