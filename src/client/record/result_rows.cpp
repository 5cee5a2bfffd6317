/*
 * Holds the found records either in time order, where Add inserts each one at its place, or in the
 * order of a column sort, where Add appends. Sorting by keys switches to the second state, and
 * clearing the list returns to the first.
 */
#include "result_rows.h"

#include <algorithm>

namespace fdrecord {

int CResultRows::Add(std::unique_ptr<CRecResult> r) {
    if (!byTime_) {
        rows_.push_back(std::move(r));
        return int(rows_.size()) - 1;
    }
    const int date = r->DateKey();
    const uint32_t begin = r->file.nBeginSecond;
    // the first row later than the new one: date later, or same date and begin later
    const auto at = std::upper_bound(rows_.begin(), rows_.end(), 0, [&](int, const std::unique_ptr<CRecResult>& row) {
        // The searched value 0 is a dummy; the new record's keys are captured. With begins 100,
        // 200, 200 on one date, a new 200 goes to index 3.
        const int d = row->DateKey();
        return d > date || (d == date && row->file.nBeginSecond > begin);
    });
    // The index is taken before the insertion, which invalidates the iterator.
    const int index = int(at - rows_.begin());
    rows_.insert(at, std::move(r));
    return index;
}

void CResultRows::SortBy(const std::function<std::string(const CRecResult&)>& key, bool ascending) {
    std::vector<std::string> keys;
    keys.reserve(rows_.size());
    for (auto& r : rows_) keys.push_back(key(*r));
    SortByKeys(std::move(keys), ascending);
}

void CResultRows::SortByKeys(std::vector<std::string> keys, bool ascending) {
    // A wrong number of keys changes nothing, the time order included.
    if (keys.size() != rows_.size()) return;
    std::vector<std::pair<std::string, std::unique_ptr<CRecResult>>> keyed;
    keyed.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) keyed.emplace_back(std::move(keys[i]), std::move(rows_[i]));
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
        // Descending swaps the operands instead of negating the result, so equal keys compare as
        // equal and keep their order both ways.
        return ascending ? a.first < b.first : b.first < a.first;
    });
    for (size_t i = 0; i < keyed.size(); ++i) rows_[i] = std::move(keyed[i].second);
    byTime_ = false;
}

}  // namespace fdrecord
