// The alarm store: rows newest first, at most 1000, start and end records of one
// alarm folded on V7 servers, texts computed once, addresses by sequence number.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "client/alarm/alarm_data_manager.h"

namespace {

// Builds a zeroed record, so whatever is not set here stays 0, minutes and seconds included. The
// time is packed from the low bits up: year since 2000 in 6 bits, month in 4, day in 5, then the
// hour. With hour 8 it reads 2026-03-09 08:00:00.
_tagGPSVehicleAlarm Alarm(const std::string& guid, int type, int hour = 8) {
    _tagGPSVehicleAlarm a{};
    std::snprintf(a.szDevIDNO, sizeof a.szDevIDNO, "%s", "DEV1");
    std::snprintf(a.szGuid, sizeof a.szGuid, "%s", guid.c_str());
    a.nAlarmType = int16_t(type);
    a.Time.uiTime = uint32_t(26 | (3 << 6) | (9 << 10) | (hour << 15));
    return a;
}

// Mirrors the markers the store believes are shown, keyed by sequence number. The map is ordered,
// so Last gives the highest number, which is the newest marker, or 0 when there is none. The
// record pointers are kept but not read.
struct Markers : IAlarmMarkerSink {
    std::map<uint64_t, const _tagGPSVehicleAlarm*> live;
    void AddAlarm(const _tagGPSVehicleAlarm* copy, uint64_t seq, const std::wstring&) override { live[seq] = copy; }
    void RemoveAlarm(const _tagGPSVehicleAlarm*, uint64_t seq) override { live.erase(seq); }
    uint64_t Last() const { return live.empty() ? 0 : live.rbegin()->first; }
};

// Types ending in 99 close an alarm; type 0 is claimed by no plug-in.
struct FakeRowServices final : IAlarmStoreServices {
    bool v7 = false;
    int nameCalls = 0, statusCalls = 0;
    bool IsV7() override { return v7; }
    // The remainder by 100 decides the kind: 199 and 299 are end records, 10 is a start. For type
    // 0 the outputs are left as the store passed them.
    void Format(const _tagGPSVehicleAlarm& a, std::wstring& type, int& end, std::wstring& desc) override {
        if (a.nAlarmType == 0) return;
        type = L"T" + std::to_wstring(a.nAlarmType);
        end = a.nAlarmType % 100 == 99;
        desc = L"D" + std::to_wstring(a.nAlarmType);
    }
    std::wstring VehicleName(const fleetbase::DeviceIdno&) override {
        ++nameCalls;
        return L"Bus 7";
    }
    std::wstring Coordinates(const _tagGPSVehicleAlarm& a) override { return L"pos" + std::to_wstring(a.nAlarmType); }
    // Answers with an empty text on purpose and counts the calls, so a test can see whether the
    // store asks again after an empty answer.
    std::wstring Status(const _tagGPSVehicleAlarm&) override {
        ++statusCalls;
        return {};
    }
    // Returns the id itself as digits, so a row's text shows which language ids the store chose.
    std::wstring Text(int id) override { return std::to_wstring(id); }
};

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { store_.SetMarkerSink(&markers_); }
    // The order of these members matters. The references below bind into services_, and store_ is
    // declared last, so it is built after the services and markers it uses and destroyed before
    // them.
    FakeRowServices services_;
    bool& v7_ = services_.v7;
    int& nameCalls_ = services_.nameCalls;
    int& statusCalls_ = services_.statusCalls;
    Markers markers_;
    CAlarmDataManager store_{services_};
};

// Adds G0 to G1000, one more than the store holds, on both server generations. G0 falls out, so
// row 0 is G1000 and row 999 is G1.
TEST_F(StoreTest, TheThousandAndFirstAlarmReusesTheOldestRow) {
    for (bool v7 : {false, true}) {
        v7_ = v7;
        for (int i = 0; i < 1001; ++i) {
            const _tagGPSVehicleAlarm a = Alarm("G" + std::to_string(i), 10);
            store_.AddAlarm(&a, L"");
        }
        EXPECT_EQ(store_.GetAlarmCount(), 1000);
        EXPECT_EQ(alarmrec::Guid(*store_.GetAlarm(0)), "G1000");
        EXPECT_EQ(alarmrec::Guid(*store_.GetAlarm(999)), "G1");
        EXPECT_EQ(store_.GetAlarm(-1), nullptr);
        EXPECT_EQ(store_.GetAlarm(1000), nullptr);
        EXPECT_EQ(markers_.live.size(), 1000u);  // the oldest alarm's marker went with it
        // SetHandledFlags finds its row by identity, and null means no row holds it. This shows
        // that the dropped row's identity was removed along with the row.
        if (v7) {
            EXPECT_EQ(store_.SetHandledFlags("G0", 1), nullptr);  // gone from the map
        }
        // Both passes share one store, so the second needs it emptied. Clearing must also take
        // each marker away through the sink.
        store_.Clear();
        EXPECT_EQ(store_.GetAlarmCount(), 0);
        EXPECT_TRUE(markers_.live.empty());
    }
}

// Start and end share the identity X, so the end record at 9 o'clock joins the row begun at 8
// o'clock. In the V7 layout used here, columns 2 and 3 are the start and end times, and 5 and 6
// the start and end positions.
TEST_F(StoreTest, StartAndEndFoldIntoOneRowOnV7) {
    v7_ = true;
    const _tagGPSVehicleAlarm start = Alarm("X", 10, 8), end = Alarm("X", 199, 9), orphan = Alarm("Y", 299, 10);
    store_.AddAlarm(&start, L"Main Street");
    store_.AddAlarm(&end, L"ignored for a merged end");
    ASSERT_EQ(store_.GetAlarmCount(), 1);
    EXPECT_EQ(store_.FormatAlarmRow(0, 1), L"T199");                 // type from the end record
    EXPECT_EQ(store_.FormatAlarmRow(0, 2), L"2026-03-09 08:00:00");
    EXPECT_EQ(store_.FormatAlarmRow(0, 3), L"2026-03-09 09:00:00");
    EXPECT_EQ(store_.FormatAlarmRow(0, 4), L"D10");                  // description kept
    EXPECT_EQ(store_.FormatAlarmRow(0, 5), L"Main Street");
    EXPECT_EQ(store_.FormatAlarmRow(0, 6), L"pos199");               // end position: coordinates
    // a second end overwrites the end copy in place
    const _tagGPSVehicleAlarm end2 = Alarm("X", 199, 11);
    // The row already has an end at 9 o'clock; the new one replaces it, so the end time becomes 11
    // o'clock and the count stays 1.
    store_.AddAlarm(&end2, L"");
    ASSERT_EQ(store_.GetAlarmCount(), 1);
    EXPECT_EQ(store_.FormatAlarmRow(0, 3), L"2026-03-09 11:00:00");
    // an end without its start is a row of its own with only end texts
    store_.AddAlarm(&orphan, L"Dock 4");
    // The orphan is newest and becomes row 0, pushing the folded row to 1. The checks that follow
    // therefore read Y, not X.
    ASSERT_EQ(store_.GetAlarmCount(), 2);
    EXPECT_EQ(store_.FormatAlarmRow(0, 2), L"");
    // The address given with a lone end record belongs to the end position, so the start position
    // stays empty.
    EXPECT_EQ(store_.FormatAlarmRow(0, 6), L"Dock 4");
    EXPECT_EQ(store_.FormatAlarmRow(0, 5), L"");
    EXPECT_EQ(store_.FormatAlarmRow(0, 0), L"Bus 7(DEV1)");
    // The digits are text ids joined by a comma, since the fake returns ids as texts. Setting the
    // handled flags to 3 moves both ids up by one, to 84129 and 84153, without adding a row.
    EXPECT_EQ(store_.FormatAlarmRow(0, 9), L"84128,84152");
    ASSERT_NE(store_.SetHandledFlags("Y", 3), nullptr);
    EXPECT_EQ(store_.FormatAlarmRow(0, 9), L"84129,84153");
    EXPECT_EQ(store_.FormatAlarmRow(0, CAlarmDataManager::kStatusColumnV7), L"Warning");
}

// The flag v7 starts false, so this runs on the older column layout: time in column 1, position in
// 3 and status in 5. The loop reads the same cells three times, yet the name and status services
// may each be called once.
TEST_F(StoreTest, TextsAreComputedOnceAndAnEmptyStatusIsOneBlank) {
    const _tagGPSVehicleAlarm a = Alarm("A", 0);  // claimed by no plug-in: still stored
    store_.AddAlarm(&a, L"");
    ASSERT_EQ(store_.GetAlarmCount(), 1);
    EXPECT_EQ(store_.FormatAlarmRow(0, 2), L"");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(store_.FormatAlarmRow(0, 0), L"Bus 7");
        // The service's empty status is shown as a single blank, and the call count below proves
        // that the blank is kept instead of being asked for again.
        EXPECT_EQ(store_.FormatAlarmRow(0, 5), L" ");
        EXPECT_EQ(store_.FormatAlarmRow(0, 3), L"pos0");
    }
    EXPECT_EQ(nameCalls_, 1);
    EXPECT_EQ(statusCalls_, 1);
    EXPECT_EQ(store_.FormatAlarmRow(0, 1), L"2026-03-09 08:00:00");
    // With one row stored, row 1 is already out of range. A bad row gives an empty text, on either
    // side.
    EXPECT_EQ(store_.FormatAlarmRow(1, 0), L"");
    EXPECT_EQ(store_.FormatAlarmRow(-1, 0), L"");
}

// An address answer may arrive after its alarm is gone, so it is matched by sequence number and
// not by memory address. SetAlarmAddress returns the row it changed, or -1 when the number is no
// longer held.
TEST_F(StoreTest, AnAddressReachesOnlyTheCopyItWasAskedFor) {
    for (bool v7 : {false, true}) {
        v7_ = v7;
        store_.Clear();
        const _tagGPSVehicleAlarm first = Alarm("F", 10);
        store_.AddAlarm(&first, L"");
        // Taken before the delete, because deleting the row also removes its marker and with it
        // the number.
        const uint64_t firstSeq = markers_.Last();
        store_.DeleteAlarm(0);
        // the next alarm may get the same memory; the old request must not land on it
        const _tagGPSVehicleAlarm second = Alarm("S", 11);
        store_.AddAlarm(&second, L"");
        EXPECT_EQ(store_.SetAlarmAddress(firstSeq, L"old answer"), -1);
        // The position is column 5 on V7 and column 3 on the older layout.
        const int pos = v7 ? 5 : 3;
        EXPECT_EQ(store_.FormatAlarmRow(0, pos), L"pos11");
        EXPECT_EQ(store_.SetAlarmAddress(markers_.Last(), L"Harbour Road"), 0);
        EXPECT_EQ(store_.FormatAlarmRow(0, pos), L"Harbour Road");
    }
}

// After both starts, a2 is row 0 and a1 is row 1, with the identity held by a1. Deleting row 0
// leaves a1, and the end must fold into it. The count of 1 is the deciding check: had the identity
// been lost, the end would have formed a second row, also showing T199.
TEST_F(StoreTest, AnIdentityStaysWithItsFirstRowUntilThatRowGoes) {
    v7_ = true;
    const _tagGPSVehicleAlarm a1 = Alarm("SAME", 10), a2 = Alarm("SAME", 20), end = Alarm("SAME", 199);
    store_.AddAlarm(&a1, L"");
    store_.AddAlarm(&a2, L"");  // a second start of the same identity: a row of its own
    ASSERT_EQ(store_.GetAlarmCount(), 2);
    // deleting the newer row must not drop the identity the older row holds
    store_.DeleteAlarm(0);
    store_.AddAlarm(&end, L"");
    ASSERT_EQ(store_.GetAlarmCount(), 1);
    EXPECT_EQ(store_.FormatAlarmRow(0, 1), L"T199");
}

// The first argument picks the V7 layout. With the second one true, column 3 keeps its place but
// gets width 0 and column 4 is widened to 1000, so column indexes do not shift.
TEST(StoreColumns, BothGenerationsEndWithTheHiddenColumns) {
    const auto v6 = CAlarmDataManager::ListColumns(false, false);
    const auto v7 = CAlarmDataManager::ListColumns(true, false);
    ASSERT_EQ(v6.size(), 8u);
    ASSERT_EQ(v7.size(), 12u);
    EXPECT_STREQ(v6[7].name, L"Status");
    EXPECT_STREQ(v7[10].name, L"Relation");
    const auto e0 = CAlarmDataManager::ListColumns(false, true);
    EXPECT_EQ(e0[3].width, 0);
    EXPECT_EQ(e0[4].width, 1000);
}

}  // namespace
