#pragma once
// The editable, sorted combo box of the device search combo. Its list is backed by one
// vector of (text, vehicle id) rows set in one go, so filling it with a whole fleet of
// 100,000 vehicles is a sort and a model reset, not 100,000 insertions. It tells its
// parent CBN_EDITCHANGE, CBN_DROPDOWN (before the list shows), CBN_SELCHANGE,
// CBN_SELENDOK, CBN_KILLFOCUS and CBN_EDITENTER (Enter in the edit, or in the shown
// list before the operator moved in it) as WM_COMMAND. Enter that the parent takes
// (TakeEnter while it is told) goes no further; other Enter goes on as before.
#include <QtCore/QString>

#include <utility>
#include <vector>

#include "port/ui/portui.h"

inline constexpr portui::UINT CBN_KILLFOCUS_ = 4, CBN_SELENDOK_ = 9, CBN_EDITENTER_ = 0x100;

class CDevSearchCombo : public portui::CComboBox {
public:
    struct Row {
        QString text;
        int id = -1;
    };
    // Replaces every entry; the rows are sorted by text (letter case ignored).
    void SetRows(std::vector<Row> rows);
    // The rows in list order (by text, letter case ignored, then as written); any
    // thread (a big list is sorted in a few slices at once).
    static std::vector<Row> Sorted(std::vector<Row> rows);
    // Replaces every entry with rows already in list order (from Sorted).
    void SetSortedRows(std::vector<Row> rows);
    // The one entry that the text names, letter case ignored: its whole text or the
    // vehicle name before its last "("; -1 when none or several do.
    int FindTyped(const QString& text) const;
    // Called by the parent while it is told CBN_EDITENTER: it took the key.
    void TakeEnter() { enterTaken_ = true; }
    bool TakeEnterTaken() { return std::exchange(enterTaken_, false); }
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

private:
    bool enterTaken_ = false;
};
