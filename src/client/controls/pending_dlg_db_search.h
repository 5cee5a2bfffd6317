#pragma once
// A small stand-in for the device tree's search list (dialog 423): an edit box and a
// list of the vehicles whose texts contain what was typed; a click on a result hands
// the vehicle to the owner (SetText, SetCurDevID) and hides the list. The device tree
// brings the real one.
#include <QtCore/QString>

#include "port/ui/portui.h"

inline constexpr portui::UINT IDD_DLG_DB_SEARCH = 423;

class CDlgDevCombobox;

class CDlgDBSearch : public portui::CDialog {
public:
    static constexpr portui::UINT kEditId = 1001, kListId = 1002;
    static constexpr int kMaxResults = 500;

    explicit CDlgDBSearch(portui::CWnd* parent = nullptr);
    ~CDlgDBSearch() override;

    void SetOwner(CDlgDevCombobox* owner) { owner_ = owner; }
    // Empties the search text and the results.
    void Reset();
    // Searches the fleet for the text (at most kMaxResults rows).
    void Search(const QString& text);
    // The operator's click on a result row.
    void ChooseRow(int row);
    int GetResultCount() const;

    portui::BOOL OnInitDialog() override;

private:
    CDlgDevCombobox* owner_ = nullptr;
    portui::CListCtrl list_;
};
