#pragma once
// The editable, sorted combo box of the device search combo. Its list is backed by one
// vector of (text, vehicle id) rows set in one go, so filling it with a whole fleet of
// 100,000 vehicles is a sort and a model reset, not 100,000 insertions. It tells its
// parent CBN_EDITCHANGE, CBN_DROPDOWN (before the list shows), CBN_SELCHANGE,
// CBN_SELENDOK and CBN_KILLFOCUS as WM_COMMAND.
#include <QtCore/QString>

#include <vector>

#include "port/ui/portui.h"

inline constexpr portui::UINT CBN_KILLFOCUS_ = 4, CBN_SELENDOK_ = 9;

class CDevSearchCombo : public portui::CComboBox {
public:
    struct Row {
        QString text;
        int id = -1;
    };
    // Replaces every entry; the rows are sorted by text (letter case ignored).
    void SetRows(std::vector<Row> rows);
    void DeleteAll() { SetRows({}); }
    // Shows or hides the list (CB_SHOWDROPDOWN).
    void ShowDropDown(bool show);  // showing tells the parent CBN_DROPDOWN first
    bool IsDroppedDown() const;
    // Selects characters of the edit part (CB_SETEDITSEL); -1 end: to the end.
    portui::BOOL SetEditSel(int start, int end);
    // The text of the edit part, kept when the list changes.
    void SetEditText(const QString& text);

protected:
    QWidget* CreateWidget(QWidget* parent) override;
};
