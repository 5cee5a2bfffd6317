// The column comparison of the sortable lists: a table of pairs, the ordering
// properties over a mixed column, and the keys built once agreeing with the texts.
#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include "foundation/controls/list_sort_keys.h"

using namespace fdui;

namespace {

struct Pair {
    const char* a;
    const char* b;
    int expected;  // sign of compare(a, b)
};

TEST(ListSortTexts, ComparisonTable) {
    const Pair cases[] = {
        {"9", "10", -1},                                  // numbers as numbers
        {"10", "9", 1},
        {"2.5", "2.50", 0},
        {"0.5", ".6", -1},
        {"", "0", 0},                                     // the empty text is the number 0
        {"007", "7", 0},
        {"25-06-09 10:00:00", "25-06-10 09:00:00", -1},   // dates field by field
        {"25-06-10 09:00:00", "25-06-09 23:59:59", 1},
        {"25-06-09 10:00:00", "25-06-09 10:00:00", 0},
        {"-5", "-10", 1},                                 // a minus sign makes it plain text
        {"12", "25-06-09 10:00:00", -1},                  // kinds: numbers, date-times, texts
        {"25-06-09 10:00:00", "Bus 7", -1},
        {"99", "Bus", -1},
        {"25-06-09", "25-06-09 10:00:00", 1},             // a short text is plain text
        {"25-06-09 10:00:0", "25-06-09 10:00:00", 1},
        {"1.2.3", "1.3", 1},                              // two stops: plain text after numbers
        {"Bus 7", "Bus 7", 0},
    };
    for (const Pair& c : cases) {
        EXPECT_EQ(CompareSortTexts(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(CompareSortTexts(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(ListSortTexts, KindsOfTexts) {
    EXPECT_TRUE(IsSortNumberText(""));
    EXPECT_TRUE(IsSortNumberText("12.5"));
    EXPECT_FALSE(IsSortNumberText("1.2.5"));
    EXPECT_FALSE(IsSortNumberText("-1"));
    EXPECT_FALSE(IsSortNumberText("1e5"));
    EXPECT_TRUE(IsSortDateTimeText("25-12-31 23:59:59"));
    EXPECT_FALSE(IsSortDateTimeText("2025-12-31 23:59"));
    EXPECT_FALSE(IsSortDateTimeText("25/12/31 23:59:59"));
    EXPECT_FALSE(IsSortDateTimeText("25-12-31T23:59:59"));
    EXPECT_FALSE(IsSortDateTimeText("25-12-31 23:59:5"));
}

// A column that mixes every kind: the comparison must be a strict weak ordering, or a
// sort may crash or give an order that depends on where rows started.
const QStringList kMixed = {"2", "10", "1a", "", "9", "-3", "25-06-09 10:00:00", "25-06-10 00:00:00",
                            "25-06-09", "Bus 7", "bus 7", "Van", "0", "0.0", "1.5", "999999999999999999999999",
                            "a", "Z", "25-06-09 10:00:0", "."};

TEST(ListSortTexts, StrictWeakOrderingOverAMixedColumn) {
    const int n = static_cast<int>(kMixed.size());
    auto cmp = [&](int i, int j) { return CompareSortTexts(kMixed[i], kMixed[j]); };
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(cmp(i, i), 0) << kMixed[i].toStdString();
        for (int j = 0; j < n; ++j) {
            ASSERT_EQ(cmp(i, j), -cmp(j, i)) << kMixed[i].toStdString() << " / " << kMixed[j].toStdString();
            for (int k = 0; k < n; ++k) {
                if (cmp(i, j) < 0 && cmp(j, k) < 0) {
                    EXPECT_LT(cmp(i, k), 0) << "not transitive: " << kMixed[i].toStdString() << " < "
                                            << kMixed[j].toStdString() << " < " << kMixed[k].toStdString();
                }
                if (cmp(i, j) == 0 && cmp(j, k) == 0) {
                    EXPECT_EQ(cmp(i, k), 0);
                }
            }
        }
    }
}

TEST(ListSortTexts, KeysBuiltOnceAgreeWithTheTextsAndSortStably) {
    CListSortKeys keys;
    int reads = 0;
    keys.Build(static_cast<int>(kMixed.size()), [&](int row) {
        ++reads;
        return kMixed[row];
    });
    EXPECT_EQ(reads, kMixed.size());
    for (int i = 0; i < kMixed.size(); ++i)
        for (int j = 0; j < kMixed.size(); ++j)
            ASSERT_EQ(keys.Compare(i, j), CompareSortTexts(kMixed[i], kMixed[j])) << i << "," << j;

    // equal texts keep their order in both directions
    const QStringList column = {"5", "Bus", "05", "3", "5.0", "Bus"};
    keys.Build(static_cast<int>(column.size()), [&](int row) { return column[row]; });
    EXPECT_EQ(keys.Order(true), (std::vector<int>{3, 0, 2, 4, 1, 5}));
    EXPECT_EQ(keys.Order(false), (std::vector<int>{1, 5, 0, 2, 4, 3}));
}

}  // namespace
