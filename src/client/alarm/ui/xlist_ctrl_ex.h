#pragma once
// A report list whose check boxes are answered by its owner (the region list: a row
// is checked while the main map shows that region).
#include "foundation/controls/xlist_ctrl.h"

// What a list's check boxes show: 1 checked, 0 not.
class IItemChecks {
public:
    virtual ~IItemChecks() = default;
    virtual int CheckOf(int item) const = 0;
};

class CXListCtrlEx : public fdui::CXListCtrl {
public:
    // (checks) the owner's answer, outliving the list
    explicit CXListCtrlEx(const IItemChecks& checks) : checks_(checks) {}
    int GetItemCheck(int item) override { return checks_.CheckOf(item); }

private:
    const IItemChecks& checks_;
};
