/*
 * Sorts list rows by their texts, treating a text as a number, a date with time or plain text
 * according to its form. Texts of different kinds are ordered by the value of their kind, so a
 * number is never compared with a plain text by content. CompareSortTexts works on two strings
 * directly; CListSortKeys reads all texts once in Build, after which Compare and Order use the
 * stored keys. Both ways share the same parsing rules and collator.
 */
#include "foundation/controls/list_sort_keys.h"

#include <QtCore/QCollator>

#include <algorithm>
#include <charconv>
#include <limits>
#include <numeric>
#include <string>

namespace fdui {
namespace {

// Digits of other scripts do not count, which keeps the arithmetic on u'0' valid.
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

double NumberOf(const QString& text) {
    // only digits and one full stop get here: read them with the C rules, whatever
    // the process locale says about the decimal separator
    std::string ascii = text.toStdString();
    // An empty text and a lone stop pass the number test but hold no digits, so they count as 0.
    if (ascii.empty() || ascii == ".") return 0.0;
    double v = 0.0;
    auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    (void)end;
    // A number too large for a double, such as 400 nines, becomes infinity; two of these compare
    // as equal.
    if (ec == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
    if (ec != std::errc()) return 0.0;
    return v;
}

// Needs a text that passed IsSortDateTimeText. The six digit pairs are joined from the left, so
// the first weighs most: "24-01-15 10:30:05" gives 240115103005, which needs 64 bits.
int64_t DateTimeOf(const QString& text) {
    int64_t v = 0;
    for (int pos : {0, 3, 6, 9, 12, 15}) v = v * 100 + (text[pos].unicode() - u'0') * 10 + (text[pos + 1].unicode() - u'0');
    return v;
}

template <typename T>
int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// One collator for the comparisons and the sort keys, so both agree.
QCollator& Collator() {
    // Made at the first call with the default locale of that moment and kept, so a later change of
    // the default does not reach it.
    static QCollator collator{QLocale()};
    return collator;
}

}  // namespace

// An empty text passes, so blank cells sort among the numbers. A sign or a comma makes the text
// something else: "-5" and "1,000" are not numbers here.
bool IsSortNumberText(const QString& text) {
    int stops = 0;
    for (QChar c : text) {
        if (c == u'.') {
            if (++stops > 1) return false;
        } else if (!IsDigit(c)) {
            return false;
        }
    }
    return true;
}

// Checks the form and not the ranges: "99-99-99 99:99:99" passes.
bool IsSortDateTimeText(const QString& text) {
    if (text.size() != 17) return false;
    for (int i = 0; i < 17; ++i) {
        QChar c = text[i];
        switch (i) {
            case 2:
            case 5:
                if (c != u'-') return false;
                break;
            case 8:
                if (c != u' ') return false;
                break;
            case 11:
            case 14:
                if (c != u':') return false;
                break;
            default:
                if (!IsDigit(c)) return false;
        }
    }
    return true;
}

SortTextKind KindOfSortText(const QString& text) {
    if (IsSortNumberText(text)) return SortTextKind::Number;
    if (IsSortDateTimeText(text)) return SortTextKind::DateTime;
    return SortTextKind::Text;
}

int CompareSortNumberTexts(const QString& a, const QString& b) { return Sign(NumberOf(a), NumberOf(b)); }

int CompareSortDateTimeTexts(const QString& a, const QString& b) {
    // The pairs are compared from the left and the first difference decides, the same order
    // DateTimeOf gives.
    for (int pos : {0, 3, 6, 9, 12, 15}) {
        int fa = (a[pos].unicode() - u'0') * 10 + (a[pos + 1].unicode() - u'0');
        int fb = (b[pos].unicode() - u'0') * 10 + (b[pos + 1].unicode() - u'0');
        if (fa != fb) return fa < fb ? -1 : 1;
    }
    return 0;
}

int CompareSortTexts(const QString& a, const QString& b) {
    SortTextKind ka = KindOfSortText(a), kb = KindOfSortText(b);
    if (ka != kb) return Sign(static_cast<int>(ka), static_cast<int>(kb));
    switch (ka) {
        case SortTextKind::Number: return CompareSortNumberTexts(a, b);
        case SortTextKind::DateTime: return CompareSortDateTimeTexts(a, b);
        case SortTextKind::Text: break;
    }
    int r = Collator().compare(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Calls textOf once for each row, in row order, so sorting needs no further parsing. A count of 0
// or less leaves the object empty.
void CListSortKeys::Build(int count, const std::function<QString(int)>& textOf) {
    keys_.clear();
    texts_.clear();
    if (count <= 0) return;
    keys_.resize(static_cast<size_t>(count));
    QCollator& collator = Collator();
    for (int row = 0; row < count; ++row) {
        QString text = textOf(row);
        Key& k = keys_[static_cast<size_t>(row)];
        k.kind = KindOfSortText(text);
        switch (k.kind) {
            case SortTextKind::Number: k.number = NumberOf(text); break;
            case SortTextKind::DateTime: k.dateTime = DateTimeOf(text); break;
            case SortTextKind::Text:
                // An index and not a pointer, because texts_ may move its elements as it grows.
                k.text = static_cast<int>(texts_.size());
                texts_.push_back(collator.sortKey(text));
                break;
        }
    }
}

// Both rows must lie within the count given to Build; there is no check.
int CListSortKeys::Compare(int a, int b) const {
    const Key& ka = keys_[static_cast<size_t>(a)];
    const Key& kb = keys_[static_cast<size_t>(b)];
    if (ka.kind != kb.kind) return Sign(static_cast<int>(ka.kind), static_cast<int>(kb.kind));
    switch (ka.kind) {
        case SortTextKind::Number: return Sign(ka.number, kb.number);
        case SortTextKind::DateTime: return Sign(ka.dateTime, kb.dateTime);
        case SortTextKind::Text: break;
    }
    int r = texts_[static_cast<size_t>(ka.text)].compare(texts_[static_cast<size_t>(kb.text)]);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Entry i of the result is the row that belongs at position i; the keys themselves stay in place.
std::vector<int> CListSortKeys::Order(bool ascending) const {
    std::vector<int> order(keys_.size());
    std::iota(order.begin(), order.end(), 0);
    // Descending swaps the arguments instead of reversing the result, so equal rows keep their
    // order. For the numbers 2, 1, 2 ascending gives rows 1, 0, 2 and descending 0, 2, 1; a
    // reversal would give 2, 0, 1.
    if (ascending)
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return Compare(a, b) < 0; });
    else
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return Compare(b, a) < 0; });
    return order;
}

}  // namespace fdui
