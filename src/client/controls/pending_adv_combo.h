#pragma once
// Seam: the owner-drawn combo box with its own drop-down (CAdvComboBox) is built
// elsewhere at the same time. PendingAdvComboBox offers the part of its interface the
// list's in-place drop-down uses, with the least behaviour that keeps the list working:
// it keeps its items, paints the current choice, moves it with Up and Down, and calls
// the two hooks (Enter: OnComplete; Escape and focus loss: OnEscape). When merging,
// `CXComboBase` becomes CAdvComboBox.
#include <QtCore/QString>

#include <vector>

#include "port/ui/portui.h"

class PendingAdvComboBox : public portui::CWnd {
public:
    PendingAdvComboBox(int reserved, portui::CWnd* notify);
    ~PendingAdvComboBox() override;

    int AddString(const QString& text);
    int GetCount() const { return static_cast<int>(items_.size()); }
    int SetCurSel(int index);
    // The first item whose text equals the shown text, -1 when none.
    int GetCurSel() const { return FindStringExact(-1, text_); }
    int FindStringExact(int start, const QString& text) const;
    QString GetLBText(int index) const;
    QString GetComboText() const { return text_; }
    void SetDropItemCount(int rows) { dropRows_ = rows; }
    int GetDropItemCount() const { return dropRows_; }

    virtual void OnEscape() {}
    virtual void OnComplete() {}

    void OnPaint(QPainter& dc) override;
    void OnKeyDown(portui::UINT vk, portui::UINT repeat, portui::UINT flags) override;
    void OnChar(portui::UINT ch, portui::UINT repeat, portui::UINT flags) override;
    void OnKillFocus(portui::CWnd* next) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;

protected:
    portui::CWnd* notify_ = nullptr;

private:
    int current_ = -1;
    QString text_;
    std::vector<QString> items_;
    int dropRows_ = -1;
};

using CXComboBase = PendingAdvComboBox;
