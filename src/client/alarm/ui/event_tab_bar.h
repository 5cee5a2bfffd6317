#pragma once
// The event pane's tab strip: one tab per list, each tab text in its own colour (a
// list that received something unseen turns its tab red). A click selects a tab and
// tells the parent with WM_NOTIFY TCN_SELCHANGE; the pane shows the tab's list.
#include <QtCore/QString>

#include <vector>

#include "port/ui/portui.h"

class CEventTabBar : public portui::CWnd {
public:
    static constexpr portui::COLORREF kNormalColor = 0x333333;
    static constexpr int kHeight = 24;

    int InsertItem(const QString& text, portui::CWnd* list);
    int GetItemCount() const { return int(items_.size()); }
    int GetCurSel() const { return current_; }
    // Selects a tab without telling the parent (as a program change does).
    int SetCurSel(int index);
    portui::CWnd* GetItemWnd(int index) const;
    QString GetItemText(int index) const;
    void SetTabColor(int index, portui::COLORREF colour);
    portui::COLORREF GetTabColor(int index) const;
    portui::COLORREF GetNormalColor() const { return kNormalColor; }
    // The tab under a client point, -1 for none.
    int HitTest(QPoint client) const;
    QRect TabRect(int index) const;

    void OnPaint(QPainter& dc) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;

private:
    struct Item {
        QString text;
        portui::CWnd* list = nullptr;
        portui::COLORREF colour = kNormalColor;
    };
    std::vector<Item> items_;
    int current_ = -1;
};
