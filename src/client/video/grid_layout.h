#pragma once
// The arithmetic of a video grid page: how many windows a layout code shows, where
// each shown window goes, and how paging moves the first shown window. Free of
// windows so that it can be checked case by case.
#include <QtCore/QRect>

#include <vector>

namespace gridlayout {

// Windows shown by a layout code (1-4, 6, 8, 10: n x n; 11: 6; 12: 8; 13: 2); 0 for
// an unknown code.
int LayoutCount(int code);
// The code a page starts with: 11, 12, 13 kept, any other the smaller of it and n.
int InitialCode(int stored, int n);

struct Placed {
    int index;  // window index
    QRect rect;
};
// The windows `first`, first + 1, ... laid out in a c x r grid inside (L, T, R, B)
// with gap g; indexes wrap modulo `count`. Empty when a cell would be 0 wide or high.
std::vector<Placed> PlaceGrid(int L, int T, int R, int B, int columns, int rows, int gap, int first, int count);
// One big window over (n - 1) x (n - 1) cells, n - 1 on its right and n below.
std::vector<Placed> PlaceBigAndRing(int L, int T, int R, int B, int n, int gap, int first, int count);

// Paging state of a page.
struct PageState {
    int first = 0;       // first shown window
    int selected = 0;    // selected window
    int count = 16;      // window count
    int layoutCount = 16;
    bool zoom = false;
    bool column = false;
};
bool IsShown(const PageState& s, int index);
// Next (forward) or previous page; false when paging is not allowed. The selection
// is made shown afterwards.
bool ChangePage(PageState& s, bool forward);
void EnsureSelectionShown(PageState& s);

}  // namespace gridlayout
