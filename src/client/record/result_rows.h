#pragma once
// The rows of the found-files list: result records kept in order of date and begin
// second (equal keys in arrival order). An insertion finds its place by binary search,
// so a search of tens of thousands of files lists in far less than a second. The
// operator may re-sort by a column; the arrival order then no longer applies until
// the next search.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rec_file.h"

namespace fdrecord {

class CResultRows {
public:
    // Takes the record; returns the row it went to.
    int Add(std::unique_ptr<CRecResult> r);
    void Clear() {
        rows_.clear();
        byTime_ = true;
    }
    int size() const { return int(rows_.size()); }
    const CRecResult* At(int row) const {
        return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)].get() : nullptr;
    }
    // Stable re-sort by a key text of each row (keys[i] for row i; numeric columns pass
    // keys that sort as text, zero-padded).
    void SortByKeys(std::vector<std::string> keys, bool ascending);
    void SortBy(const std::function<std::string(const CRecResult&)>& key, bool ascending);

private:
    std::vector<std::unique_ptr<CRecResult>> rows_;
    bool byTime_ = true;  // false after a re-sort by a column: new rows go to the end
};

}  // namespace fdrecord
