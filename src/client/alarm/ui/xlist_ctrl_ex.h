#pragma once
// A report list whose check boxes are answered by its owner (the region list: a row
// is checked while the main map shows that region).
#include <functional>

#include "foundation/controls/xlist_ctrl.h"

class CXListCtrlEx : public fdui::CXListCtrl {
public:
    std::function<int(int item)> checkOf;
    int GetItemCheck(int item) override { return checkOf ? checkOf(item) : fdui::CXListCtrl::GetItemCheck(item); }
};
