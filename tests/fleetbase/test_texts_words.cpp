// Status word fragments, alarm word names, disk and network states: bits in,
// text fragments out, against a language file whose text N is "tN".
#include <vector>

#include "fleetbase/fleet/status/status_frame.h"
#include "fleetbase/fleet/status/status_words.h"
#include "texts_fixture.h"

namespace fdtest {
namespace {

namespace st = fleetbase::status;

// Each fragment function takes the bits it needs from a status or alarm word and appends to
// strings owned by the caller, so the order of calls sets the order of the text. Separators are
// added only between fragments, which is why many cases start from a seed such as "a" or "x".
// Items that can be alarms choose between the alarm and the status string by the shield list, and
// the disk rules also read settings item 72. Those two are shared state and must be set before the
// call they affect.
TEST_F(TextsTest, StatusWord1StateBits) {
    // Output follows bit order, not text number: bit 4 gives t63000 but comes third, after t63001
    // and t63002.
    const struct {
        uint32_t status1;
        const wchar_t* expected;
    } cases[] = {
        {0, L""},
        {1u << 2, L"t63001"},
        {1u << 4, L"t63000"},
        {(1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6), L"t63001, t63002, t63000, t63003, t63004"},
        {(1u << 6) | 1u | (1u << 7), L"t63004"},  // bits outside 2-6 say nothing here
    };
    for (const auto& c : cases) {
        std::wstring text;
        st::FormatStatusBits(c.status1, text);
        EXPECT_EQ(text, c.expected) << c.status1;
    }
}

TEST_F(TextsTest, StatusWord2TrafficFencesCircuitsAndIOState) {
    // Bits 9 and 11 report over the limit, and bit 9 replaces the text of bit 8. Fence bits 0 and
    // 1 together give one text, as do bits 3 and 5, while bits 1, 4 and 7 give three. Each circuit
    // bit from 20 to 24 always prints: t84141 plus two per circuit, plus one when set, so bit 21
    // gives t84144.
    const struct {
        uint32_t status2;
        const wchar_t* traffic;
        int overLimit;
        const wchar_t* fences;
        const wchar_t* circuits;
    } cases[] = {
        {0, L"", 0, L"", L"t84141, t84143, t84145, t84147, t84149"},
        {(1u << 8) | (1u << 9), L"t31042", 1, L"", L"t84141, t84143, t84145, t84147, t84149"},
        {(1u << 8) | (1u << 10), L"t31041,t31043", 0, L"", L"t84141, t84143, t84145, t84147, t84149"},
        {1u << 11, L"t31044", 1, L"", L"t84141, t84143, t84145, t84147, t84149"},
        {0x3u, L"", 0, L"t31035", L"t84141, t84143, t84145, t84147, t84149"},
        {(1u << 3) | (1u << 5), L"", 0, L"t31031", L"t84141, t84143, t84145, t84147, t84149"},
        {(1u << 1) | (1u << 4) | (1u << 7), L"", 0, L"t31036, t31030, t31034", L"t84141, t84143, t84145, t84147, t84149"},
        {0x1Fu << 20, L"", 0, L"", L"t84142, t84144, t84146, t84148, t84150"},
        {(1u << 21) | (1u << 24), L"", 0, L"", L"t84141, t84144, t84145, t84147, t84150"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status2);
        std::wstring traffic, fences, circuits;
        EXPECT_EQ(st::FormatTrafficStatus(c.status2, traffic), c.overLimit);
        EXPECT_EQ(traffic, c.traffic);
        st::GetMapFenceStatus(c.status2, fences);
        EXPECT_EQ(fences, c.fences);
        const _tagGPSVehicleGps g = Gps(0, c.status2);
        // All five calls append to the same string, so changing their order would change the
        // expected text.
        st::GetRunStatus(g, circuits);
        st::GetEncipherStatus(g, circuits);
        st::GetOilStatus(g, circuits);
        st::GetElectricStatus(g, circuits);
        st::GetCarDoorStatus(g, circuits);
        EXPECT_EQ(circuits, c.circuits);
    }

    // Bits 28-29 form one value; 3 has no text of its own and reads like 0. This fragment is
    // joined by a comma without a space.
    const struct {
        uint32_t io;
        const wchar_t* expected;
    } io[] = {{0, L"x,t70219"}, {1u << 28, L"x,t70220"}, {1u << 29, L"x,t70221"}, {3u << 28, L"x,t70219"}};
    for (const auto& c : io) {
        std::wstring text = L"x";
        st::AppendIOState(c.io, text);
        EXPECT_EQ(text, c.expected);
    }
}

TEST_F(TextsTest, AccParkingSpeedAndAntenna) {
    // Parking time prints as hours, minutes and seconds, so 3725 is 01:02:05, and zero prints no
    // time. With bit 1 set, up to 180 seconds reads t62006 and from 181 on t19992; without it
    // t62007 stays however long the stop. Parking (bit 13) suppresses the speed alarm of bit 14,
    // and bit 14 wins over bit 16.
    const struct {
        uint32_t status1;
        int park;
        bool valid;
        const wchar_t* status;
        const wchar_t* alarm;
    } cases[] = {
        {1u << 13, 3725, true, L"t62007, t63024(01:02:05)", L""},
        {1u << 13, 125, true, L"t62007, t63024(00:02:05)", L""},
        {(1u << 13) | (1u << 1), 5, true, L"t62006, t63024(00:00:05)", L""},
        {(1u << 13) | (1u << 1), 0, true, L"t62006, t63024", L""},
        {(1u << 13) | (1u << 1), 180, true, L"t62006, t63024(00:03:00)", L""},
        {(1u << 13) | (1u << 1), 181, true, L"t19992, t63024(00:03:01)", L""},
        {(1u << 13) | (1u << 14), 10, true, L"t62007, t63024(00:00:10)", L""},
        {(1u << 14) | (1u << 16), 0, true, L"t62007", L"t63025"},
        {1u << 16, 0, true, L"t62007", L"t63035"},
        {(1u << 14) | (1u << 1), 0, false, L"t62006", L""},  // no fix: no speed fragment
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status1);
        _tagGPSVehicleGps g = c.valid ? ValidGps(c.status1) : Gps(c.status1);
        g.nParkTime = c.park;
        std::wstring status, alarm;
        st::FormatACCFragment(g, status);
        st::FormatSpeedFragment(g, status, alarm);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(alarm, c.alarm);
    }

    // The speed alarm goes to the status text while alarm type 11 is shielded.
    const int shield[] = {11};
    COMMONSHIELD_SetListAlarmShield(shield, 1);
    // The seed shows that a shielded alarm joins the status text with the usual separator.
    std::wstring status = L"a", alarm;
    st::FormatSpeedFragment(ValidGps(1u << 14), status, alarm);
    EXPECT_EQ(status, L"a, t63025");
    EXPECT_EQ(alarm, L"");

    // Antenna: the normal text is glued on; the fault is routed by alarm type 18.
    status = L"a";
    alarm.clear();
    EXPECT_EQ(st::FormatAntennaFragment(Gps(1u << 7), status, alarm), 1);
    EXPECT_EQ(status, L"at63010");
    // Only type 11 is on the shield list, so the antenna fault of type 18 still reaches the alarm
    // text. The return value tells normal (1) from fault (0).
    EXPECT_EQ(st::FormatAntennaFragment(Gps(0), status, alarm), 0);
    EXPECT_EQ(alarm, L"t63011");
}

TEST_F(TextsTest, StateNumbersAndStopTests) {
    _tagGPSVehicleGps g = ValidGps((1u << 1) | (1u << 13));
    // 181 is the first second that counts as stopped with ACC on; at 180 the test fails and the
    // state number drops from 4 to 1.
    g.nParkTime = 181;
    EXPECT_EQ(COMMON_IsStopAndAccOn(&g), 1);
    EXPECT_EQ(COMMON_SGetDevStatusNoOnline(&g, 0), 4);
    // The second argument changes the number reported for the same stop from 4 to 3.
    EXPECT_EQ(COMMON_SGetDevStatusNoOnline(&g, 1), 3);
    g.nParkTime = 180;
    EXPECT_EQ(COMMON_IsStopAndAccOn(&g), 0);
    EXPECT_EQ(COMMON_SGetDevStatusNoOnline(&g, 0), 1);
    // The park time is still 180, which was too short with ACC on but is enough with ACC off.
    g.uiStatus1 = 1u | (1u << 13);
    EXPECT_EQ(COMMON_IsStopAndAccOff(&g), 1);
    // Bit 18 overrides the valid bit 0, which is still set in status word 1.
    g.uiStatus2 = 1u << 18;  // a last-known position is not a valid state
    EXPECT_EQ(COMMON_IsStopAndAccOff(&g), 0);
    EXPECT_EQ(COMMON_IsStopAndAccOn(nullptr), 0);
}

TEST_F(TextsTest, AlarmWordNamesAndDetails) {
    // Names come from the alarm word and from status word 2 into one text: in the third row two
    // alarm bits and one status bit give three names.
    const struct {
        uint32_t alarm;
        uint32_t status2;
        const wchar_t* expected;
    } cases[] = {
        {0x7u, 0, L""},  // the datum bits are no alarm
        {1u << 3, 0, L"t62035"},
        {(1u << 5) | (1u << 22), 1u << 15, L"t84105, t31072, t31010"},
        {1u << 28, 1u << 31, L"t31154, t31163"},
        {1u << 25, (1u << 25) | (1u << 16), L"t84106, t31148, t31155"},
        {1u << 14, 0, L"t31023"},
    };
    for (const auto& c : cases) {
        _tagGPSVehicleGps g = Gps(0, c.status2);
        g.uiAlarm = c.alarm;
        std::wstring text;
        // With no extra data only the names are written, without bracketed details.
        st::AnalyseAlarmWord(g, nullptr, text);
        EXPECT_EQ(text, c.expected) << c.alarm;
    }

    // Alarm bits 4, 15 and 17 each take their own group of fields, A, B and C. A kind is printed
    // as text 84123 plus its number, so kind 4 gives t84127 and kind 2 gives t84125. Selector 1
    // adds t84132, and the second value of group C is printed in seconds.
    _tagGPSVehicleStateExDataAlarm ex;
    ex.nFlags = 7;
    ex.nKindA = 4;
    ex.nValueA = 9;
    ex.nKindB = 2;
    ex.nValueB = -3;
    ex.nSelectorB = 1;
    ex.nKindC = 1;
    ex.nValueC1 = 5;
    ex.nValueC2 = 30;
    _tagGPSVehicleGps g;
    g.uiAlarm = (1u << 4) | (1u << 15) | (1u << 17);
    std::wstring text = L"x";
    st::AnalyseAlarmWord(g, &ex, text);
    EXPECT_EQ(text,
              L"x, t84100(t84120:t84127, t84122:9), t84111(t84120:t84125, t84121:-3, t84130:t84132), "
              L"t84113(t84122:5, t84113:30s)");
    ex.nKindA = 5;  // unknown kind: the name stays alone
    // Kind 5 would point past t84127, so the whole bracket is left out, even though nValueA still
    // holds 9.
    ex.nFlags = 1;
    g.uiAlarm = 1u << 4;
    text.clear();
    st::AnalyseAlarmWord(g, &ex, text);
    EXPECT_EQ(text, L"t84100");
}

TEST_F(TextsTest, DiskStates) {
    const uint32_t kTwo = 1u << 28;
    // State 0 (t63029) and state 2 (t63031) are alarms, and state 1 (t63030) is normal. State 3
    // prints nothing for a single disk, but with two disks it prints one normal text for disk 1.
    // The no-disk bit 31 silences everything. When one disk is enough, the text of the bad second
    // disk moves to the status and the flag stays 0.
    const struct {
        uint32_t status1;
        int diskType;
        int oneDiskEnough;  // settings item 72
        int flagIn;
        const wchar_t* status;
        const wchar_t* alarm;
        int flag;
    } cases[] = {
        {(1u << 31) | (0u << 8), 1, 1, 0, L"", L"", 0},
        {0u << 8, 1, 1, 0, L"", L"t63033(t63029)", 1},
        {1u << 8, 1, 1, 0, L"t63033(t63030)", L"", 0},
        {2u << 8, 3, 1, 0, L"", L"t63034t63031", 1},
        {3u << 8, 1, 1, 0, L"", L"", 0},
        // two disks, disk 1 normal, disk 2 missing: one is enough with item 72 set
        {kTwo | (1u << 8) | (0u << 29), 1, 1, 0, L"t630331(t63030), t630332(t63029)", L"", 0},
        {kTwo | (1u << 8) | (0u << 29), 1, 0, 0, L"t630331(t63030)", L"t630332(t63029)", 1},
        // a flag passed in skips the rescue
        {kTwo | (1u << 8) | (0u << 29), 1, 1, 1, L"t630331(t63030)", L"t630332(t63029)", 1},
        {kTwo | (3u << 8) | (3u << 29), 1, 1, 0, L"t630331(t63030)", L"", 0},
        // disk type 2: no numbers, disk 1 fault sets the flag, disk 2 uses the plain disk label
        {kTwo | (2u << 8) | (1u << 29), 2, 1, 0, L"t63033(t63030)", L"t63028t63031", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status1);
        COMMONINI_WriteIniInt(72, c.oneDiskEnough);
        std::wstring status, alarm;
        // The flag is both input and output, so it is reloaded for each row.
        int flag = c.flagIn;
        st::FormatDiskStatus(c.status1, status, alarm, c.diskType, flag);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(alarm, c.alarm);
        EXPECT_EQ(flag, c.flag);
    }

    // A shielded disk alarm lands in the status text; the flag is still set.
    const int shield[] = {39};
    COMMONSHIELD_SetListAlarmShield(shield, 1);
    std::wstring status, alarm;
    int flag = 0;
    // The same input as the second row of the table gives the same text, only in the other string.
    st::FormatDiskStatus(0, status, alarm, 1, flag);
    EXPECT_EQ(status, L"t63033(t63029)");
    EXPECT_EQ(alarm, L"");
    EXPECT_EQ(flag, 1);
}

TEST_F(TextsTest, MobileNetworkStates) {
    // States 0 and 1 share t63032 but differ in the separator: 0 is joined by a bare comma, the
    // others by a comma and a space.
    const wchar_t* expected[8] = {L"a,t63032",   L"a, t63032", L"a, t63017", L"a, t63018",
                                  L"a, t63019", L"a, t63020", L"a, t63015", L"a, t63026"};
    for (uint32_t v = 0; v < 8; ++v) {
        std::wstring text = L"a";
        // The state is the three-bit value in bits 10-12, so v runs through every possible one.
        st::Format3GStatus(v << 10, text);
        EXPECT_EQ(text, expected[v]) << v;
    }
}

TEST_F(TextsTest, FrameOperations) {
    std::wstring t = L"a, ";
    // A separator is added only to text that is not empty and does not already end with it, so
    // repeated calls cannot double it.
    st::AddSeparator(t, L", ");
    EXPECT_EQ(t, L"a, ");
    t = L"a";
    st::AddSeparator(t, L", ");
    EXPECT_EQ(t, L"a, ");
    t.clear();
    st::AddSeparator(t, L", ");
    EXPECT_EQ(t, L"");
    t = L"a";
    // An empty fragment adds no separator either, so no trailing comma is left behind.
    st::AddStringStatus(t, L"", L",");
    EXPECT_EQ(t, L"a");

    std::vector<std::wstring> parts;
    // Two spaces in a row yield an empty part, and an empty input yields one empty part, not none.
    // The second call also replaces the old contents of parts.
    EXPECT_EQ(COMMON_splitString(L"a b  c", ' ', parts), 4);
    EXPECT_EQ(parts, (std::vector<std::wstring>{L"a", L"b", L"", L"c"}));
    EXPECT_EQ(COMMON_splitString(L"", ' ', parts), 1);
    EXPECT_EQ(parts, (std::vector<std::wstring>{L""}));

    std::wstring status, alarm;
    st::RouteStatusItem(18, status, alarm, L"f", false);
    EXPECT_EQ(alarm, L"f");
    const int shield[] = {18};
    COMMONSHIELD_SetListAlarmShield(shield, 1);
    // The same item now goes to the status, while the alarm string keeps the "f" from the first
    // call.
    st::RouteStatusItem(18, status, alarm, L"f", false);
    EXPECT_EQ(status, L"f");
}

}  // namespace
}  // namespace fdtest
