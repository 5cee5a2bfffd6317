// The client's shared helpers: reply-text numbers, relation records from the
// simulator's fleet records, map-area polygons, list helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "client/controls/client_helpers.h"
#include "fleetbase/settings_fixture.h"
#include "port/ui/testing/uitest.h"
#include "sim_data.h"

using namespace fdclient;

TEST(ParseIntAfterKey, ReplyTexts) {
    struct Case {
        const char* text;
        const char* key;
        int result;
        int value;
    };
    // Rows with result 0 expect the value -1, which is what the loop puts in before the call: a
    // failed parse must leave the caller's variable as it was.
    const Case cases[] = {
        {R"({"port":8080,"host":"a"})", R"("port")", 1, 8080},
        {R"({"host":"a","port":8080})", R"("port")", 1, 8080},        // the last field
        {R"({"port":"8080","x":1})", R"("port")", 1, 8080},           // a quoted number
        {R"({"port":8080})", R"("port":)", 1, 8080},                  // a key with its colon
        {R"({"data":{"result":0,"id":17}})", R"("id")", 1, 17},       // inside an object
        {R"({"list":[{"id":5}],"id":9})", R"("id")", 1, 9},           // this level first
        {R"({"port":"abc"})", R"("port")", 0, -1},
        {R"({"port":true})", R"("port")", 0, -1},
        {R"({"other":1})", R"("port")", 0, -1},
        {R"({"port":-12})", R"("port")", 1, -12},
        {R"(result="port": 443, bad json)", R"("port")", 1, 443},     // not JSON: scanned
        {R"("port": "80" trailing)", R"("port":)", 1, 80},
        {"", R"("port")", 0, -1},
    };
    for (const Case& c : cases) {
        int v = -1;
        EXPECT_EQ(ParseIntAfterKey(c.text, c.key, &v), c.result) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // A null text, a null key and a null output each give 0, the last one even though the key and
    // its number are there.
    int v = -1;
    EXPECT_EQ(ParseIntAfterKey(nullptr, R"("port")", &v), 0);
    EXPECT_EQ(ParseIntAfterKey("{}", nullptr, &v), 0);
    EXPECT_EQ(ParseIntAfterKey(R"({"port":1})", R"("port")", nullptr), 0);
}

TEST(RelationRecord, NumberListsEndAtTheLastWholeNumber) {
    struct Case {
        int count;
        const char* text;
    };
    // Sixteen numbers take 23 digits and 15 commas, 38 characters; ",17" would make 41, more than
    // a 40-byte field holds. Higher counts therefore stop at 16 and never end in half a number.
    const Case cases[] = {
        {0, ""}, {1, "1"}, {4, "1,2,3,4"}, {9, "1,2,3,4,5,6,7,8,9"},
        {16, "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16"},  // 39 bytes and the terminator
        {17, "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16"},
        {255, "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16"},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberListText(c.count, 40), c.text) << c.count;
    // The size includes the terminator: "1,2,3" and its zero fill 6 bytes exactly, and ",4" no
    // longer fits. A size of 0 gives an empty text.
    EXPECT_EQ(NumberListText(12, 6), "1,2,3");
    EXPECT_EQ(NumberListText(3, 0), "");
}

namespace {

// The relation the conversion must give, built field by field from the source bytes.
std::array<uint8_t, 960> Expected(const std::array<uint8_t, 856>& s, uint8_t fill) {
    std::array<uint8_t, 960> t;
    // Bytes that no step below writes keep the fill value, so the comparison also catches a
    // conversion that clears or overwrites too much.
    t.fill(fill);
    // Copies up to the first zero byte or max, whichever comes first, and writes no terminator:
    // the rest of the target field keeps the fill.
    auto text = [&](size_t to, size_t from, size_t max) {
        const size_t n = strnlen(reinterpret_cast<const char*>(&s[from]), max);
        std::memcpy(&t[to], &s[from], n);
    };
    auto list = [&](size_t to, int count) {
        // Unlike the texts, a list field is cleared whole first. The list is at most 39 characters
        // long, so at least one zero always follows it.
        std::memset(&t[to], 0, 40);
        const std::string l = NumberListText(count, 40);
        std::memcpy(&t[to], l.data(), l.size());
    };
    std::memcpy(&t[0], &s[0], 4);
    // The two 32-byte texts change places: source 36 goes to target 4, and source 4 to target 36.
    text(4, 36, 32);
    text(36, 4, 32);
    text(68, 68, 16);
    list(84, s[104]);
    // The count at source 232 feeds two lists, at 124 and 164; the one at 233 feeds the list at
    // 204.
    list(124, s[232]);
    list(164, s[232]);
    list(204, s[233]);
    std::memcpy(&t[244], &s[100], 4);
    std::memcpy(&t[248], &s[84], 4);
    std::memcpy(&t[252], &s[88], 4);
    t[256] = 1;
    // Source bytes 200 to 204 land at 257 to 261. Byte 205 is skipped, so 206 and 207 follow at
    // 262 and 263.
    std::memcpy(&t[257], &s[200], 5);
    t[262] = s[206];
    t[263] = s[207];
    std::memcpy(&t[264], &s[96], 4);
    std::memcpy(&t[268], &s[208], 4);
    std::memcpy(&t[272], &s[212], 4);
    // This block runs to the end of the source (232 + 624 = 856) but stops at 900 in the target,
    // so the last 60 bytes keep the fill.
    std::memcpy(&t[276], &s[232], 624);
    return t;
}

}  // namespace

TEST(RelationRecord, FromTheSimulatorsVehicleRecordsByteByByte) {
    const fleetsim::Fleet fleet = fleetsim::GenerateFleet(3, 40, 1, 4);
    int checked = 0;
    for (size_t i = 0; i < fleet.vehicles.size(); ++i) {
        auto src = fleetsim::EncodeVehicle(fleet.vehicles[i]);
        // the simulator leaves most of the record empty: give every other byte a value
        for (size_t b = 84; b < src.size(); ++b)
            if (b != 104 && (b < 106 || b >= 200)) src[b] = uint8_t(b * 7 + i);
        src[104] = uint8_t(i % 20);        // channels: up to 19, past what fits in 40 bytes
        // Every third vehicle has a count of 0, which must give two empty, fully cleared lists;
        // the others give "1,2,3,4,5,6,7,8".
        src[232] = uint8_t(i % 3 == 0 ? 0 : 8);
        src[233] = uint8_t(i);
        // All 32 bytes are then copied to target 36, right up to the next text at 68, with no zero
        // between them.
        if (i == 5) std::memset(&src[4], 'A', 32);  // an identity without a terminator
        _tagGPSDevInfo info;
        std::memcpy(static_cast<void*>(&info), src.data(), src.size());
        _tagGPSVehiDevRelation rel;
        const uint8_t fill = 0xAB;  // what the caller set: left where the table names nothing
        std::memset(static_cast<void*>(&rel), fill, sizeof rel);
        DevInfoToVehiDevRelation(&rel, &info);
        std::array<uint8_t, 960> got;
        std::memcpy(got.data(), &rel, 960);
        const auto want = Expected(src, fill);
        for (size_t b = 0; b < 960; ++b) ASSERT_EQ(int(got[b]), int(want[b])) << "vehicle " << i << " byte " << b;
        // every list is terminated inside its field
        for (size_t f : {84u, 124u, 164u, 204u}) EXPECT_NE(std::memchr(&got[f], 0, 40), nullptr);
        ++checked;
    }
    // Without this count an empty fleet would pass, as the loop would compare nothing.
    EXPECT_EQ(checked, 40);
    // a count of 4 at source offset 104
    _tagGPSDevInfo info;
    info.ucChnCount = 4;
    _tagGPSVehiDevRelation rel;
    DevInfoToVehiDevRelation(&rel, &info);
    EXPECT_STREQ(rel.szChnList, "1,2,3,4");
    EXPECT_STREQ(rel.szIOInList, "");
}

TEST(MapArea, PolygonsFromCoordinateTexts) {
    using V = std::vector<std::wstring>;
    struct Case {
        V xs, ys;
        std::vector<PointD> points;
    };
    // Two usable pairs are opposite corners and become a rectangle: x 1, 3 and y 2, 4 give (1,2),
    // (3,2), (3,4), (1,4). Three or more are taken point by point, a surplus x or y is dropped,
    // and a single pair gives no polygon.
    const Case cases[] = {
        {{L"1", L"3"}, {L"2", L"4"}, {{1, 2}, {3, 2}, {3, 4}, {1, 4}}},
        {{L"1", L"3", L"9"}, {L"2", L"4"}, {{1, 2}, {3, 2}, {3, 4}, {1, 4}}},
        {{L"1", L"3", L"5"}, {L"2", L"4", L"6"}, {{1, 2}, {3, 4}, {5, 6}}},
        {{L" -1.5", L"+2.25xyz"}, {L"abc", L"0.5"}, {{-1.5, 0}, {2.25, 0}, {2.25, 0.5}, {-1.5, 0.5}}},
        {{L"1"}, {L"2"}, {}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        // The point already in the vector must be gone afterwards, also when the result is empty:
        // the output is replaced, not added to.
        std::vector<PointD> pts = {{9, 9}};
        StringsToPolygon(c.xs, c.ys, &pts);
        EXPECT_EQ(pts, c.points);
    }
    EXPECT_DOUBLE_EQ(ParseDecimal(L"1e5"), 1);  // no exponent
    EXPECT_DOUBLE_EQ(ParseDecimal(L"."), 0);
}

TEST(ListHelpers, FitColumnAndCurrentSelection) {
    uitest::App();
    portui::CWnd host;
    host.Create(nullptr, QRect(0, 0, 500, 300), 0, portui::WS_POPUP);
    portui::CListCtrl list;
    ASSERT_TRUE(list.Create(&host, QRect(0, 0, 400, 200), 1046, portui::WS_CHILD | portui::WS_VISIBLE | portui::LVS_REPORT));
    list.InsertColumn(0, "A", portui::LVCFMT_LEFT, 100);
    list.InsertColumn(1, "B", portui::LVCFMT_LEFT, 50);
    for (int r = 0; r < 3; ++r) list.InsertItem(r, QString::number(r));
    EXPECT_EQ(GetListCurSel(&list), -1);
    list.SetItemState(2, portui::LVIS_SELECTED, portui::LVIS_SELECTED);
    list.SetItemState(1, portui::LVIS_SELECTED, portui::LVIS_SELECTED);
    // Both rows are selected now, and the lower index is returned although row 2 was selected
    // first.
    EXPECT_EQ(GetListCurSel(&list), 1);
    const int client = list.GetClientRect().width();
    FitListColumnWidth(&list, 1);
    // Column 0 keeps its 100 pixels and column 1 takes the rest of the client width.
    EXPECT_EQ(list.GetColumnWidth(1), client - 100);
    // wider than the room: never narrowed
    list.SetColumnWidth(1, client + 50);
    FitListColumnWidth(&list, 1);
    EXPECT_EQ(list.GetColumnWidth(1), client + 50);
    host.DestroyWindow();
}
