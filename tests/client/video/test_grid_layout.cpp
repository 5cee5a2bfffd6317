// Layout codes, placement and paging of a video grid page, case by case.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "client/video/grid_layout.h"
#include "client/video/pv_view_wnd.h"

using fleetbase::VehicleId;

namespace {

using namespace gridlayout;

// Codes up to 10 that name a layout give the square of the code. Codes 11, 12 and 13 have counts
// of their own, and a number that is no layout, such as 5 or 14, must give 0.
TEST(GridLayout, CodesCountsAndStartingCode) {
    struct Case {
        int code, count;
    };
    const Case cases[] = {{1, 1}, {2, 4}, {3, 9}, {4, 16}, {6, 36}, {8, 64}, {10, 100},
                          {11, 6}, {12, 8}, {13, 2}, {5, 0}, {0, 0}, {14, 0}};
    for (const Case& c : cases) EXPECT_EQ(LayoutCount(c.code), c.count) << c.code;
    EXPECT_EQ(InitialCode(6, 4), 4);   // 36 windows asked, 16 exist
    EXPECT_EQ(InitialCode(12, 4), 12); // big-and-ring codes are kept
    EXPECT_EQ(InitialCode(3, 4), 3);
}

// The gap is counted at both edges and between cells, so a cell is (400 - 3 * 8) / 2 = 188 wide
// and (300 - 3 * 8) / 2 = 138 high. QRect's corner points are inclusive, hence 8 to 195. Past
// window 15 the index restarts at 0.
TEST(GridLayout, GridCellsShareTheGapAndWrap) {
    // 2 x 2 in (0, 0, 400, 300) with gap 8 from window 15 of 16.
    auto placed = PlaceGrid(0, 0, 400, 300, 2, 2, 8, 15, 16);
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[0].index, 15);
    EXPECT_EQ(placed[1].index, 0);
    EXPECT_EQ(placed[0].rect, QRect(QPoint(8, 8), QPoint(195, 145)));
    EXPECT_EQ(placed[3].rect, QRect(QPoint(204, 154), QPoint(391, 291)));
    EXPECT_TRUE(PlaceGrid(0, 0, 3, 300, 4, 4, 8, 0, 16).empty());  // cells 0 wide
}

// One big window spans n - 1 tracks each way and small ones fill the remaining column and row, 2n
// windows in all.
TEST(GridLayout, BigAndRingShowsSixOrEightWindows) {
    for (int n : {3, 4}) {
        auto placed = PlaceBigAndRing(0, 0, 600, 600, n, 8, 0, 16);
        ASSERT_EQ(int(placed.size()), n == 3 ? 6 : 8);
        EXPECT_EQ(placed[0].rect.left(), 8);
        // QRect::right() is the last pixel inside, so 1 is added. For n = 3 the edge is 200 * 2 -
        // 4 = 396, for n = 4 it is 150 * 3 - 4 = 446.
        EXPECT_EQ(placed[0].rect.right() + 1, 600 / n * (n - 1) - 4);
        std::set<int> indexes;
        for (auto& p : placed) indexes.insert(p.index);
        // A window placed twice would make the set smaller than the list.
        EXPECT_EQ(indexes.size(), placed.size());
        // Nothing overlaps the big window.
        for (size_t i = 1; i < placed.size(); ++i) EXPECT_FALSE(placed[0].rect.intersects(placed[i].rect)) << i;
    }
}

struct PageCase {
    const char* what;
    PageState start;
    bool forward;
    bool allowed;
    int first, selected;
};

// Paging adds or subtracts the number of shown windows modulo 16: 12 + 6 gives 2, and 0 - 9 gives
// 7. When zoomed, the selection moves by one window and the page follows only when it leaves the
// four shown; column paging moves by 4.
TEST(GridLayout, PagingTable) {
    const PageCase cases[] = {
        // 16 windows in layout 11 (6 shown): 0-5 -> 6-11 -> 12-15,0-1, selection follows.
        {"layout 11 forward", {0, 2, 16, 6, false, false}, true, true, 6, 6},
        {"layout 11 second", {6, 6, 16, 6, false, false}, true, true, 12, 12},
        {"layout 11 wraps", {12, 0, 16, 6, false, false}, true, true, 2, 2},
        {"layout 11 selection kept when shown", {12, 1, 16, 6, false, false}, false, true, 6, 6},
        {"layout 4 of 16 cannot page", {0, 3, 16, 16, false, false}, true, false, 0, 3},
        {"backward wraps", {0, 0, 16, 9, false, false}, false, true, 7, 7},
        {"zoom on the last selects window 0", {12, 15, 16, 4, true, false}, true, true, 0, 0},
        {"zoom back from 0", {0, 0, 16, 4, true, false}, false, true, 12, 15},
        {"zoom within the page", {0, 1, 16, 4, true, false}, true, true, 0, 2},
        {"column forward", {12, 12, 16, 16, false, true}, true, true, 0, 0},
        {"column backward", {0, 1, 16, 16, false, true}, false, true, 12, 12},
    };
    for (const PageCase& c : cases) {
        // ChangePage edits the state in place, so each case works on a copy. A refused move must
        // leave both values as they were.
        PageState s = c.start;
        EXPECT_EQ(ChangePage(s, c.forward), c.allowed) << c.what;
        EXPECT_EQ(s.first, c.first) << c.what;
        EXPECT_EQ(s.selected, c.selected) << c.what;
    }
}

// The margins take 8 from the width and 4 from the height. Ratio 1 fits 4:3, so a height of 200
// gives 266 of width and (400 - 266) / 2 = 67 on the left; ratio 2 fits 16:9, and 0 fills the
// area.
TEST(ViewLayout, RatioCentresTheVideoArea) {
    struct Case {
        int w, h, ratio;
        QRect want;
    };
    const Case cases[] = {
        {408, 204, 1, QRect(4 + 67, 0, 266, 200)},  // 400 x 200 after the margins
        {408, 204, 0, QRect(4, 0, 400, 200)},
        {408, 404, 2, QRect(4, (400 - 225) / 2, 400, 225)},
        {8, 4, 1, QRect(4, 0, 0, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(CPVViewWnd::VideoRect(c.w, c.h, c.ratio), c.want) << c.w << "x" << c.h;
}

TEST(DragData, ExactSizesAndContents) {
    EXPECT_TRUE(DecodeChannelDrop(EncodeChannelDrop(VehicleId(7), 3)));
    EXPECT_FALSE(DecodeChannelDrop(EncodeChannelDrop(VehicleId(7), 3) + "x"));
    EXPECT_FALSE(DecodeChannelDrop(QByteArray(7, 0)));
    EXPECT_FALSE(DecodeChannelDrop(EncodeChannelDrop(VehicleId(7), -1)));
    const auto w = DecodeWindowDrop(EncodeWindowDrop(15, 0), 16);
    // Stops the test here on a refused drop, since the next line dereferences the optional.
    ASSERT_TRUE(w);
    EXPECT_EQ(w->index, 15);
    // With 16 windows the valid indexes are 0 to 15.
    EXPECT_FALSE(DecodeWindowDrop(EncodeWindowDrop(16, 0), 16));
    EXPECT_FALSE(DecodeWindowDrop(EncodeWindowDrop(-1, 0), 16));
    EXPECT_FALSE(DecodeWindowDrop(QByteArray(24, 0), 16));
    QByteArray group(32, 'a');
    EXPECT_FALSE(DecodeGroupDrop(group));  // no terminator
    group[5] = '\0';
    EXPECT_EQ(*DecodeGroupDrop(group), "aaaaa");
    // The length 4 takes in the literal's own terminator, so the text is complete and only the
    // size is wrong.
    EXPECT_FALSE(DecodeGroupDrop(QByteArray("abc", 4)));
}

}  // namespace

#include "client/video/pv_frame_wnd.h"


namespace {

TEST(SnapshotRecord, HoldsChannelTextIdAndTheWholePath) {
    PVSnapshotRecord r;
    // A non-zero fill exposes bytes the writer leaves untouched.
    std::memset(r.bytes, 0xEE, sizeof r.bytes);
    const std::wstring path = L"/tmp/fleetdesk-snap-Ab12Cd/NuvixbmpXy34Zq";
    PutSnapshotRecord(r, VehicleId(42), 3, path);
    // 16 zero bytes, four 32-bit values and 260 two-byte characters make 16 + 16 + 520 = 552.
    static_assert(sizeof r.bytes == 552);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r.bytes[i], 0) << i;
    int32_t v[4];
    std::memcpy(v, r.bytes + 16, sizeof v);
    EXPECT_EQ(v[0], 42);
    EXPECT_EQ(v[1], 3);
    EXPECT_EQ(v[2], 16045);
    EXPECT_EQ(v[3], 0);
    std::u16string got;
    // Characters are stored low byte first, and the text ends at the first pair of zero bytes.
    for (size_t i = 32; i + 1 < sizeof r.bytes && (r.bytes[i] || r.bytes[i + 1]); i += 2)
        got.push_back(char16_t(r.bytes[i] | r.bytes[i + 1] << 8));
    EXPECT_EQ(got, u"/tmp/fleetdesk-snap-Ab12Cd/NuvixbmpXy34Zq");
    // A path longer than 259 characters keeps its terminator.
    PutSnapshotRecord(r, VehicleId(1), 0, std::wstring(400, L'x'));
    // The last of the 260 characters starts at 32 + 2 * 259 = 550.
    EXPECT_EQ(r.bytes[550], 0);
    EXPECT_EQ(r.bytes[551], 0);
}

}  // namespace
