#pragma once
// Stand-in for the owner-drawn sortable list that the press-and-hold list derives from:
// the window layer's report list until that list is in this folder; then this alias
// names it instead.
#include "port/ui/portui.h"

namespace fdui {

using CDragListBase = portui::CListCtrl;

}  // namespace fdui
