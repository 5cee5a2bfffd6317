#pragma once
// How the sortable lists compare the texts of a column. A text is a number (decimal
// digits with at most one full stop; the empty text counts as 0), a date-time
// ("yy-mm-dd hh:mm:ss", exactly 17 characters) or plain text. Two numbers compare as
// numbers, two date-times field by field, two plain texts by the locale's collation;
// texts of different kinds order numbers first, then date-times, then plain texts, so
// that the comparison is a strict weak ordering whatever a column holds.
//
// CListSortKeys builds one key per row once per sort and sorts a permutation of the
// rows with it (stable: equal rows keep their order, in both directions).
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <vector>

#include <QtCore/QCollatorSortKey>

namespace fdui {

enum class SortTextKind : uint8_t { Number = 0, DateTime = 1, Text = 2 };

// Every character a decimal digit or a full stop, at most one full stop (empty: yes).
bool IsSortNumberText(const QString& text);
// Digits at 0,1,3,4,6,7,9,10,12,13,15,16, '-' at 2 and 5, ' ' at 8, ':' at 11 and 14.
bool IsSortDateTimeText(const QString& text);
SortTextKind KindOfSortText(const QString& text);
// -1, 0 or 1; both texts must be number texts.
int CompareSortNumberTexts(const QString& a, const QString& b);
// -1, 0 or 1 by the six two-digit fields in order; both must be date-time texts.
int CompareSortDateTimeTexts(const QString& a, const QString& b);
// The whole rule: -1, 0 or 1.
int CompareSortTexts(const QString& a, const QString& b);

class CListSortKeys {
public:
    // One key per row 0..count-1 from the row's text.
    void Build(int count, const std::function<QString(int)>& textOf);
    int size() const { return static_cast<int>(keys_.size()); }
    // -1, 0 or 1 for the rows' texts (as CompareSortTexts).
    int Compare(int a, int b) const;
    // The rows in sorted order (ascending or descending), stable.
    std::vector<int> Order(bool ascending) const;

private:
    struct Key {
        SortTextKind kind = SortTextKind::Text;
        double number = 0;
        int64_t dateTime = 0;
        int text = -1;  // index into texts_
    };
    std::vector<Key> keys_;
    std::vector<QCollatorSortKey> texts_;
};

}  // namespace fdui
