#pragma once
// A row's cell records inside the multi-column list (only cells that are not plain).
#include <algorithm>
#include <utility>
#include <vector>

#include "multi_list_ctrl.h"

struct CMultiListCtrl::Row {
    int columns = 0;     // cells of the row: the header's columns when it was inserted
    size_t slot = 0;     // index in the list's owned records
    portui::UINT_PTR data = 0;  // the caller's data of the row (column 0's item data)
    std::vector<std::pair<int, Cell>> cells;  // sorted by column

    const Cell* Find(int col) const {
        auto it = std::lower_bound(cells.begin(), cells.end(), col,
                                   [](const std::pair<int, Cell>& c, int k) { return c.first < k; });
        return it != cells.end() && it->first == col ? &it->second : nullptr;
    }
    Cell* Make(int col) {
        auto it = std::lower_bound(cells.begin(), cells.end(), col,
                                   [](const std::pair<int, Cell>& c, int k) { return c.first < k; });
        if (it == cells.end() || it->first != col) it = cells.insert(it, {col, Cell{}});
        return &it->second;
    }
};
