// Texts of the common alarm types, formatted from crafted records. Language text
// N reads "tN", so each expectation shows which texts make up a result.
#include <gtest/gtest.h>

#include "client/plugin/alarm/common/alarm_text.h"
#include "fake_fleet.h"

using namespace alerttest;

namespace {

// What one call of PA_FormatAlarmString leaves behind, with the UTF-16 texts widened so that they
// compare with L"" literals.
struct Out {
    std::wstring type;
    int end;
    std::wstring desc;
    int result;
};

// Each test builds a raw alarm record, sends it through the export with Format and compares the
// texts. The fake fleet supplies channel names, input names, markers and settings, and a test
// changes these between calls to steer the result.
class CommonTexts : public ::testing::Test {
protected:
    void SetUp() override {
        UseNumberedLanguage(dir_);
        fleet_.AddVehicle(1, 10, 2, 20, "DEV20");
        fleet_.devices[2].ints[2] = 4;  // four channels
        // The index is zero-based while the names count from 1, so bit 0 of a channel mask is CH1.
        for (int i = 0; i < 4; ++i) fleet_.devices[2].strs[{3, i}] = L"CH" + std::to_wstring(i + 1);
        // Input names are indexed from zero as well. Index 3 is the fourth input, type 22 (19 +
        // 3); index 9 is the tenth, type 42, whose end code 92 appears in the table below.
        fleet_.devices[2].strs[{16, 3}] = L"Door";
        fleet_.devices[2].strs[{16, 9}] = L"Panic";
    }

    // Full texts through the export (device 20 has a vehicle and attribute 50 is 0).
    Out Format(const AlarmRecord& r, int devId = 20, int initialEnd = 0) {
        // initialEnd is placed in the end flag before the call, which lets a test tell a flag that
        // was set from one that was left as passed.
        _tagAlarmTypeText tt{};
        tt.nEnd = initialEnd;
        char16_t desc[260] = {};
        Out out;
        out.result = PA_FormatAlarmString(r.view(), devId, &tt, desc, 260);
        out.type = W(tt.szTypeText);
        out.end = tt.nEnd;
        out.desc = W(desc);
        return out;
    }

    fdtest::TempDir dir_;
    FakeFleet fleet_;
};

// Row format shared by several tables. Not each test feeds all columns: the position test leaves
// p4 out, and the short texts use the type alone.
struct Case {
    int type, sub;
    int32_t p1, p2, p3, p4;
    const wchar_t* typeText;
    int end;
    const wchar_t* desc;
};

TEST_F(CommonTexts, FamiliesWithoutMapOrSettings) {
    // Labels and values run together in the results: t310045t64008 is text 31004, the number 5,
    // then text 64008. For type 4 the sub value is a channel mask, so 5 (bits 0 and 2) gives
    // CH1,CH3, and -1 stops at the four channels that exist. Type 9 prints hundredths, 1234 as
    // 12.34. Type 14 leaves out zero parts of a time: 3725 seconds are 1:2:5, but 3605 are 1:5.
    // For type 87, -1 is read as unsigned 4294967295 and shown as 42949672.00, without its
    // fraction.
    const Case cases[] = {
        // name and word, fixed, extended
        {1, 0, 0, 0, 0, 0, L"t31003 t31019", 0, L""},
        {51, 0, 0, 0, 0, 0, L"t31003 t31020", 1, L""},
        {166, 0, 0, 0, 0, 0, L"t31159 t31019", 0, L""},
        {357, 0, 0, 0, 0, 0, L"t31155 t31020", 1, L""},
        {66, 0, 0, 0, 0, 0, L"t31022", 1, L""},
        {161, 0, 0, 0, 0, 0, L"t31156", 0, L""},
        {219, 0, 0, 0, 0, 0, L"t84119 t31019", 0, L""},
        {269, 0, 0, 0, 0, 0, L"t84119 t31020", 1, L""},
        {201, 0, 0, 0, 0, 0, L"t84101 t31019", 0, L""},
        // silent and fallback
        {101, 0, 0, 0, 0, 0, L"", 0, L""},
        {35, 0, 0, 0, 0, 0, L"t31001(35)", 0, L""},
        {45, 0, 0, 0, 0, 0, L"t31001(45)", 0, L""},
        {0, 0, 0, 0, 0, 0, L"t31001(0)", 0, L""},
        {-5, 0, 0, 0, 0, 0, L"t31001(-5)", 0, L""},
        {362, 0, 0, 0, 0, 0, L"t31001(362)", 0, L""},
        // device, input, storage and fuel
        {2, 0, 5, 0, 0, 0, L"t310045t64008 t31019", 0, L""},
        {2, 0, 3, 0, 0, 0, L"t31004 t31019", 0, L""},
        {52, 0, 5, 0, 0, 0, L"t31004 t31020", 1, L""},
        {4, 5, 0, 0, 0, 0, L"t31006 t31019", 0, L"CH1,CH3"},
        {4, 0, 0, 0, 0, 0, L"t31006 t31019", 0, L""},
        {4, -1, 0, 0, 0, 0, L"t31006 t31019", 0, L"CH1,CH2,CH3,CH4"},
        {55, 15, 0, 0, 0, 0, L"t31007 t31020", 1, L""},
        {65, 2, 0, 0, 0, 0, L"t31024 t31020", 1, L"CH2"},
        {9, 1, 1234, -50, 7, 0, L"t31011 t31019", 0, L"t20073:12.34 t69202,t31107:-0.50 t69202, t31108:0.07 t69202"},
        {59, 1, 1234, 0, 0, 0, L"t31011 t31020", 1, L""},
        {10, 2, 0, 0, 0, 0, L"t31012 t31019", 0, L"t31146(t63028)"},
        {60, 1, 0, 0, 0, 0, L"t31012 t31020", 1, L"t31146(t63033)"},
        {10, -1, 0, 0, 0, 0, L"t31012 t31019", 0, L""},
        {12, 1, 42, 0, 0, 0, L"t31014 t31019", 0, L"t31115, t31116: 42"},
        {12, 0, 42, 0, 0, 0, L"t31014 t31019", 0, L"t31114, t31116: 42"},
        {63, 2, 0, 0, 0, 0, L"t31015 t31020", 1, L""},
        {99, 4, 0, 0, 0, 0, L"t31072 t31020", 1, L""},
        {14, 0, 0, 3725, 0, 0, L"t31023 t31019", 0, L"t63005(1:2:5) "},
        {14, 3605, 60, 0, 0, 0, L"t31023 t31019", 0, L"t63005(1:5) t63006(1)"},
        {64, 59, 0, 0, 0, 0, L"t31023 t31020", 1, L"t63005(59) "},
        {22, 0, 0, 0, 0, 0, L"Door t31019", 0, L""},
        {92, 0, 0, 0, 0, 0, L"Panic t31020", 1, L""},
        {23, 0, 0, 0, 0, 0, L"", 0, L""},
        {46, 200, 12345, 0, 0, 0, L"t30046", 0, L"t31070:123.45 L, t31068:2.00 L"},
        {87, -1, 0, 0, 0, 0, L"t30047", 1, L"t31070:0.00 L, t31069:42949672.00 L"},
        {153, 0, 30, 8, 0, 0, L"t30049 t31019", 0, L"t31113(30t64008),t30050(8)"},
        {153, 0, 0, 8, 0, 0, L"t30049 t31019", 0, L""},
        {154, 0, 30, 8, 0, 0, L"t30049 t31020", 1, L"t31113(30t64008)"},
        {157, 0, 7, 12, 0, 0, L"t31143 t31019", 0, L"t63028 1  t31147(12 t63036)"},
        {158, 1, 2, 12, 0, 0, L"t31143 t31020", 1, L"t63028 2 , t31146(t63028) t31147(12 t63036)"},
        {162, 0, 3, 100, 50, 0, L"t31157 t31019", 0, L"t630281,t31146(t63034),t39799(100MB),t39800(50MB)"},
        // file and station records
        {109, 1, 1048576, 1, 0, 0, L"t31040", 0, L"t27064:alarm-rec,t27022:1.000MB,t10004:CH1,t39772:f.mp4"},
        {110, -3, 2, 9, 5, 0, L"t31086", 0,
         L"t31079(B), t31098(f.mp4), BSM(9), \t\t\t\t\t  down, t31081(auto), t31082(-3)"},
        {110, 0, 0, 9, 5, 0, L"", 0, L""},
    };
    for (const Case& c : cases) {
        AlarmRecord r("DEV20", c.type, c.sub);
        // Both text fields are filled for each row, so a type that should not use them would show
        // f.mp4 or B in its description. In this table just the rows for 109 and 110 expect them.
        r.Param(1, c.p1).Param(2, c.p2).Param(3, c.p3).Param(4, c.p4).TextA("f.mp4").TextB("B");
        const Out out = Format(r);
        // The return value is 0 even for silent types and for codes that fall back to t31001, so
        // it says nothing about whether a text was found.
        EXPECT_EQ(out.result, 0) << c.type;
        EXPECT_EQ(out.type, c.typeText) << c.type << "/" << c.sub;
        EXPECT_EQ(out.end, c.end) << c.type << "/" << c.sub;
        EXPECT_EQ(out.desc, c.desc) << c.type << "/" << c.sub;
    }
}

// Compared with type 109 in the table above, the file name comes from text field B instead of A.
// Parameter 1 is a zero-based channel, 3 giving CH4, and parameter 2 a size in bytes: 2097152 /
// 1024 / 1024 = 2.000MB.
TEST_F(CommonTexts, FileRecord130ReadsItsOwnFields) {
    AlarmRecord r("DEV20", 130);
    r.Set16(388, 2);
    r.Param(1, 3).Param(2, 2097152).Param(3, 0).TextB("x.264");
    // Passing 1 matters here, because a call that cleared the flag would otherwise look the same
    // as one that leaves it alone.
    const Out out = Format(r, 20, 1);
    EXPECT_EQ(out.type, L"t31121");
    EXPECT_EQ(out.end, 1);  // left as passed
    EXPECT_EQ(out.desc, L"t27064:normal-rec,t27022:2.000MB,t10004:CH4,t39772:x.264");
}

// Setting 31 selects the unit: 0 is km/h, 1 miles, 2 knots, and 3 gives no description at all.
// Speed 10000 is in hundredths, so 100.0 km/h, 62.1 mp/h or 54.0 kn.
TEST_F(CommonTexts, SpeedAndAreaTextsFollowTheUnitSetting) {
    fleet_.markers[7] = L"Depot";
    struct U {
        int unit;
        const wchar_t* speed;
        const wchar_t* area;
    } units[] = {
        {0, L"t31110:100.0 km/h", L"t31052Depot t31110:50.00 km/h, t31111:60.00 km/h, t31112:70.00 km/h"},
        {1, L"t31110:62.1 mp/h", L"t31052Depot t31110:31.07 mp/h, t31111:37.28 mp/h, t31112:43.50 mp/h"},
        {2, L"t31110:54.0 kn", L"t31052Depot t31110:27.00 kn, t31111:32.40 kn, t31112:37.80 kn"},
        {3, L"", L""},
    };
    for (const U& u : units) {
        fleet_.settings[31] = u.unit;
        AlarmRecord speed("DEV20", 11, 0);
        speed.Param(1, 10000);
        Out out = Format(speed);
        EXPECT_EQ(out.type, L"t31067 t31019");
        EXPECT_EQ(out.desc, u.speed) << u.unit;
        AlarmRecord area("DEV20", 79);
        // The record's own speed and both limits are in tenths of km/h: 500, 600 and 700 print as
        // 50.00, 60.00 and 70.00. Parameter 1 is the marker id, which resolves to Depot.
        area.Param(1, 7).Param(2, 600).Param(3, 700).Speed10(0xC000 | 500);  // upper bits ignored
        out = Format(area);
        EXPECT_EQ(out.type, L"t31029t31020");
        EXPECT_EQ(out.end, 0);
        EXPECT_EQ(out.desc, u.area) << u.unit;
    }
    // Back to km/h, since the loop leaves the setting at 3, where descriptions are empty for any
    // input.
    fleet_.settings[31] = 0;
    // The sub value picks the name for this family: 0 gave t31067 above, 1 gives t31026 below, and
    // 2 has no text, so the type stays empty.
    AlarmRecord odd("DEV20", 11, 2);
    Out out = Format(odd, 20, 0);
    EXPECT_EQ(out.type, L"");
    out = Format(AlarmRecord("DEV20", 61, 1));
    EXPECT_EQ(out.type, L"t31026 t31020");
    EXPECT_EQ(out.end, 1);
    EXPECT_EQ(out.desc, L"");
    // Area alarms: no blank, end flag 1 for start codes too.
    out = Format(AlarmRecord("DEV20", 27).Param(1, 99));
    EXPECT_EQ(out.type, L"t31027t31019");
    EXPECT_EQ(out.end, 1);
    EXPECT_EQ(out.desc, L"");
    out = Format(AlarmRecord("DEV20", 84).Param(1, 7));
    // For this type a known marker yields the name alone, without the speeds that type 79 adds.
    EXPECT_EQ(out.desc, L"t31052Depot");
}

// Parameter 1 decides how parameter 2 is described. With 0 it is not mentioned; with 3, id 5
// resolves to Zone, while the unknown id 6 is printed as a number behind a label that depends on
// parameter 1.
TEST_F(CommonTexts, PositionTexts) {
    fleet_.markers[5] = L"Zone";
    // Id 5 is entered both as a marker with a name and as a region; id 6 is in neither, which
    // gives the rows with a bare number.
    fleet_.regions.insert(5);
    const Case cases[] = {
        {200, 0, 0, 5, 0, 0, L"t84100 t31019", 0, L"t84120(t84123)"},
        {200, 0, 3, 5, 0, 0, L"t84100 t31019", 0, L"t84152(Zone),t84120(t84155)"},
        {250, 0, 3, 6, 0, 0, L"t84100 t31020", 1, L"t84121(6),t84120(t84126)"},
        {211, 0, 4, 6, 1, 0, L"t84111 t31019", 0, L"t84122(6),t84120(t84127),t84130(t84132)"},
        {262, 0, 1, 5, 9, 0, L"t84112 t31020", 1, L"t84152(Zone),t84120(t84124)"},
        {213, 0, 3, 120, 0, 0, L"t84113 t31019", 0, L"t84122(3),t20001(120)t64008"},
        {263, 0, 3, 120, 7, 0, L" t31020", 1, L"t84122(3),t20001(120)t64008"},
        {300, 0, 7, 0, 80, 0, L"t31148 t31019", 0, L", t32101(80km/h), t32100(1638km/h)"},
        {302, 0, 0, 0, 5, 0, L"t31150 t31019", 0, L""},
        {303, 0, 0, 0, 1, 0, L"t31151 t31019", 0, L"t84120(t84123), t84130(t84132)"},
        {358, 0, 2, 5, 0, 0, L"t31164 t31020", 1, L"t84152(Zone),t84120(t84125), t84139"},
        {311, 0, 2, 0, 60, 0, L"t31165 t31019", 0, L"t32102(t32105), t32101(60km/h), t32100(1638km/h)"},
    };
    for (const Case& c : cases) {
        AlarmRecord r("DEV20", c.type, c.sub);
        // The upper two bits of the speed are dropped: 0xFFFF becomes 0x3FFF = 16383 tenths, hence
        // the 1638km/h in rows that print it.
        r.Param(1, c.p1).Param(2, c.p2).Param(3, c.p3).Speed10(0xFFFF);
        const Out out = Format(r);
        EXPECT_EQ(out.type, c.typeText) << c.type;
        EXPECT_EQ(out.end, c.end) << c.type;
        EXPECT_EQ(out.desc, c.desc) << c.type;
    }
}

// Formatting this type has a side effect: the driver's data in the record is written to the
// vehicle. The source order is name, organisation, id, licence, but the description lists name,
// id, licence, organisation. Where a field is absent the description repeats the last one found,
// yet nothing is stored for it. A fifth field is ignored.
TEST_F(CommonTexts, DriverRecordStoresFieldsByPosition) {
    struct D {
        const char* source;
        const wchar_t* name;
        const wchar_t* org;
        const wchar_t* id;
        const wchar_t* licence;
        const wchar_t* desc;
    } cases[] = {
        {"Ann;ACME;D7;L9", L"Ann", L"ACME", L"D7", L"L9", L"t84209(Ann);t84210(D7);t84211(L9);t84212(ACME)"},
        {"Ann", L"Ann", L"-", L"-", L"-", L"t84209(Ann);t84210(Ann);t84211(Ann);t84212(Ann)"},
        {"Ann;ACME", L"Ann", L"ACME", L"-", L"-", L"t84209(Ann);t84210(ACME);t84211(ACME);t84212(ACME)"},
        {"a;b;c;d;e", L"a", L"b", L"c", L"d", L"t84209(a);t84210(c);t84211(d);t84212(b)"},
    };
    for (const D& c : cases) {
        FakeVehicle& v = fleet_.vehicles[1];
        // The vehicle is shared by the rows. Resetting to a dash shows which fields a row really
        // wrote: with "Ann" the other three must still be dashes.
        v.driverName = v.orgName = v.driverId = v.license = L"-";
        const Out out = Format(AlarmRecord("DEV20", 116).TextA(c.source));
        EXPECT_EQ(out.type, L"t84208");
        EXPECT_EQ(out.desc, c.desc) << c.source;
        EXPECT_EQ(v.driverName, c.name) << c.source;
        EXPECT_EQ(v.orgName, c.org) << c.source;
        EXPECT_EQ(v.driverId, c.id) << c.source;
        EXPECT_EQ(v.license, c.licence) << c.source;
    }
    // With all labels missing from the language, still nothing is stored twice.
    UseNumberedLanguage(dir_, {84209, 84210, 84211, 84212});
    fleet_.vehicles[1].license = L"-";
    Format(AlarmRecord("DEV20", 116).TextA("Bob"));
    EXPECT_EQ(fleet_.vehicles[1].driverName, L"Bob");
    EXPECT_EQ(fleet_.vehicles[1].license, L"-");
}

TEST_F(CommonTexts, TextFieldsAreReadWithinTheirFields) {
    AlarmRecord r("DEV20", 109, 0);
    // The field starts at 132 and is 256 bytes long, so it ends exactly at 388, the offset set
    // next. A read that runs on past the field would pick up those bytes.
    std::memset(r.bytes + 32 + 132, 'A', 256);  // no terminator before selector B
    r.Set16(388, 0x4242);
    _tagAlarmTypeText tt{};
    // Larger than the 260 units used by Format, so that the long name is not cut by the buffer and
    // the check sees where the field itself ends.
    std::vector<char16_t> desc(1024);
    ASSERT_EQ(PA_FormatAlarmString(r.view(), 20, &tt, desc.data(), 1024), 0);
    const std::wstring text = W(desc.data());
    // The last 257 characters must be the colon and exactly 256 letters: one fewer or one more
    // breaks the comparison.
    EXPECT_EQ(text.substr(text.size() - 257), L":" + std::wstring(256, L'A'));
}

// Attribute 50 of the device switches to a smaller set of texts. Type 1, which has its own text in
// the full set, falls back to t31001(1) here, and the end flag is 1 for fallbacks.
TEST_F(CommonTexts, ShortTexts) {
    fleet_.devices[2].ints[50] = 1;  // this device takes the short texts
    fleet_.settings[31] = 0;
    const Case cases[] = {
        {500, 0, 0, 0, 0, 0, L"t31001(500)", 1, L""},
        {17, 0, 0, 0, 0, 0, L"t31016", 0, L""},
        {36, 0, 0, 0, 0, 0, L"t31038", 0, L""},
        {123, 0, 0, 0, 0, 0, L"t31122", 0, L""},
        {83, 0, 0, 0, 0, 0, L"t31033t31020", 1, L""},
        {30, 0, 0, 0, 0, 0, L"t31030t31019", 1, L"t31052 t31110:0.00 km/h, t31111:0.00 km/h, t31112:0.00 km/h"},
        {1, 0, 0, 0, 0, 0, L"t31001(1)", 1, L""},
    };
    for (const Case& c : cases) {
        // Nothing but the type is set, so type 30 finds no marker and prints zero speeds, but
        // still keeps the labels, unlike the full texts.
        const Out out = Format(AlarmRecord("DEV20", c.type));
        EXPECT_EQ(out.result, 0);
        EXPECT_EQ(out.type, c.typeText) << c.type;
        EXPECT_EQ(out.end, c.end) << c.type;
        EXPECT_EQ(out.desc, c.desc) << c.type;
    }
    // No vehicle for the device id: short texts as well; null outputs give 1.
    EXPECT_EQ(Format(AlarmRecord("X", 17), -1).type, L"t31016");
    _tagAlarmTypeText tt{};
    EXPECT_EQ(PA_FormatAlarmString(nullptr, 20, &tt, nullptr, 0), 1);
    EXPECT_EQ(PA_FormatAlarmString(AlarmRecord("X", 1).view(), -1, nullptr, nullptr, 0), 1);
}

TEST_F(CommonTexts, DescriptionsAreCutToTheBuffer) {
    _tagAlarmTypeText tt{};
    char16_t desc[6];
    std::fill(std::begin(desc), std::end(desc), u'#');
    AlarmRecord r("DEV20", 4, 5);
    // A size of 5 leaves room for four characters and the terminator, so "CH1,CH3" becomes "CH1,".
    // The array has one element more than the size passed, and its # must survive.
    PA_FormatAlarmString(r.view(), 20, &tt, desc, 5);
    EXPECT_EQ(W(desc), L"CH1,");
    EXPECT_EQ(desc[5], u'#');
    // A missing language text leaves the blank in front of the word.
    UseNumberedLanguage(dir_, {31003});
    EXPECT_EQ(Format(AlarmRecord("DEV20", 1)).type, L" t31019");
}

}  // namespace
