// GPS, unit and time texts, and the names of alarm types and error codes.
#include "texts_fixture.h"

namespace fdtest {
namespace {

// Raw numbers from a GPS record or a caller are turned into display texts, and the tables pin
// scaling, rounding, boundaries and fallbacks. Settings items 31 and 102 choose the distance unit
// and the heading form, so a test writes the item before it calls the formatter that depends on
// it. Most expected words are tN names that show the chosen text number; the last test loads the
// shipped English file instead and checks that the words exist.
TEST_F(TextsTest, SpeedAndDistanceUnits) {
    const struct {
        int unit;  // settings item 31
        float speed;
        double km;
        const wchar_t* speedText;
        const wchar_t* distanceText;
    } cases[] = {
        {0, 100.0f, 100.0, L"100.00 km/h", L"100.00 km"},
        {1, 100.0f, 100.0, L"62.14 mp/h", L"62.14 mp"},
        {2, 1.852f, 1.852, L"1.00 kn", L"1.00 n mile"},  // the nautical mile is exactly 1.852 km
        {2, 100.0f, 185.2, L"54.00 kn", L"100.00 n mile"},
        {1, 1.6093f, 1.6093, L"1.00 mp/h", L"1.00 mp"},  // the mile constant itself
        {3, 100.0f, 100.0, L"", L""},
    };
    // Speed and distance share one divisor per unit: 100 / 1.6093 is 62.14 and 100 / 1.852 is
    // 54.00. Unit 3 is unknown and gives empty texts, not a fallback to kilometres.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        ASSERT_EQ(COMMONINI_WriteIniInt(31, c.unit), 1);
        EXPECT_EQ(FomatSpeedToString(c.speed), c.speedText);
        EXPECT_EQ(FormatLiCheng2String(c.km, 1), c.distanceText);
    }
    EXPECT_EQ(kKmPerNauticalMile, 1.852);
    COMMONINI_WriteIniInt(31, 0);
    // A second argument of 0 leaves the unit name off.
    EXPECT_EQ(FormatLiCheng2String(12.5, 0), L"12.50");
    _tagGPSVehicleGps g = ValidGps();
    // Mileage is in metres: 1234567 is 1234.567 km, rounded to 1234.57.
    g.uiMileage = 1234567;
    EXPECT_EQ(FormatLiCheng2String(g), L"1234.57 km");
    // One word carries two values: 605 in the low bits is speed in tenths, 60.50 km/h, and 250
    // from bit 14 up is the oil value in hundredths, 2.50.
    g.uiSpeed = 605 | (250u << 14);
    EXPECT_EQ(FormatSpeed2String(g), L"60.50 km/h");
    EXPECT_EQ(FormatYouliang2String(g.Oil()), L"2.50 t39664");
}

TEST_F(TextsTest, PositionsAndHeadings) {
    _tagGPSVehicleGps g = Gps(1);
    // Positions are in millionths of a degree, and the combined text puts latitude first.
    g.nLongitude = 123;
    g.nLatitude = 45;
    EXPECT_EQ(FormatGPSToStr(g), L"0.000045, 0.000123");
    // Without a valid fix the combined text becomes t20085, but GetLang still formats the stored
    // number.
    g.uiStatus1 = 0;
    g.uiStatus2 = 1u << 18;  // last known position, fix not valid
    EXPECT_EQ(GetLang(g), L"0.000123");
    EXPECT_EQ(FormatGPSToStr(g), L"t20085");
    EXPECT_EQ(GetLat(-1500000), L"-1.500000");

    // Eight names cover sectors of 45 degrees centred on their heading: 200 / 45 is 4.44, so
    // sector 4 and t20081. 337 is just under the 337.5 limit of sector 7, and 350 wraps round to
    // sector 0.
    const struct {
        int degrees;
        const wchar_t* name;
    } headings[] = {{0, L"t20077"}, {3, L"t20077"}, {45, L"t20078"}, {200, L"t20081"}, {337, L"t20084"},
                    {350, L"t20077"}};
    for (const auto& h : headings) EXPECT_EQ(FormatGpsDirection(h.degrees), h.name) << h.degrees;
    // Item 102 switches GetGpsDirection between sector number and degrees. FormatGpsDirection
    // still takes degrees: read as a sector, 3 would give t20080.
    COMMONINI_WriteIniInt(102, 1);
    EXPECT_EQ(GetGpsDirection(200), 4);
    COMMONINI_WriteIniInt(102, 0);
    EXPECT_EQ(GetGpsDirection(200), 200);
    EXPECT_EQ(FormatGpsDirection(3), L"t20077");

    COMMONINI_WriteIniInt(31, 0);
    EXPECT_EQ(FormatGpsSpeedAndDirection(Gps()), L"0(t20085)");
}

TEST_F(TextsTest, ObdTimesAndNetwork) {
    _tagGPSVehicleGps g;
    // Engine speed sits in the low 12 bits, road speed in tenths from bit 12, and the people count
    // from bit 24. The 125 prints as 12.00 because the division by ten drops the remainder.
    g.uiOBD = 1500u | (125u << 12) | (7u << 24);
    EXPECT_EQ(FormatOBD2String(g), L"t84500(1500.00 rpm), t20007(12.00 km/h)");
    EXPECT_EQ(FormaCountPeopeleString(g), L"7");

    // Whole days are dropped: 90061 is one day plus 3661 seconds, so 01:01:01 remains. Negative
    // input is not clamped.
    const struct {
        int seconds;
        const wchar_t* text;
    } seconds[] = {{90061, L"01:01:01"}, {86400, L"00:00:00"}, {59, L"00:00:59"}, {-1, L"00:00:-1"}};
    for (const auto& s : seconds) EXPECT_EQ(FormatSecond(s.seconds), s.text);

    SYSTEMTIME t;
    t.wYear = 2016;
    t.wMonth = 1;
    t.wDay = 2;
    t.wHour = 3;
    t.wMinute = 4;
    t.wSecond = 5;
    EXPECT_EQ(FormatGpsTimeEx(t), L"2016-01-02 03:04:05");
    // The short form leaves out the year: month, day, then the time, all joined by slashes.
    EXPECT_EQ(FormatGpsTime(t), L"01/02/03:04:05");

    const wchar_t* nets[] = {L"t84505", L"t84507", L"t27113", L"t84506", L"unknow net type"};
    for (int n = 0; n < 5; ++n) EXPECT_EQ(GetNetWorkStatus(n), nets[n]);

    EXPECT_EQ(IsValidDistance(100, 0), 1);
    // For the second argument 2 the limit of 120 is itself excluded, and a negative distance
    // inside it passes.
    EXPECT_EQ(IsValidDistance(-119, 2), 1);
    EXPECT_EQ(IsValidDistance(120, 2), 0);
}

TEST_F(TextsTest, AlarmErrorAndKindNames) {
    const struct {
        int type;
        const wchar_t* name;
    } alarms[] = {{0, L"t27002"},      {1, L"t27002"},     {999, L"t27002"},  {2, L"t31004"},
                  {19, L"IO_1 t19993"}, {26, L"IO_8 t19993"}, {41, L"IO_9 t19993"}, {45, L"t27002"},
                  {48, L"t31004(5)t64008"}, {31, L"t31031"}, {207, L"t84107"}, {305, L"t31153"},
                  {309, L"t31162"}};
    // Inputs are numbered in two runs: types 19 to 26 are IO_1 to IO_8, and type 41 continues with
    // IO_9. Numbers without a name, such as 45 and 999, fall back to t27002.
    for (const auto& a : alarms) EXPECT_EQ(GetAlarmType(a.type), a.name) << a.type;

    const struct {
        int code;
        const wchar_t* text;
    } errors[] = {{0, L"t10534"},  {27, L"t10534"}, {111, L"t10534"}, {3, L"t10528"},
                  {36, L"t39927"}, {107, L"t40009"}, {64, L"t10564"}};
    for (const auto& e : errors) EXPECT_EQ(GETErrorString(e.code), e.text) << e.code;
    EXPECT_EQ(IDIRErrorString(101), L"t10525t50007");
    EXPECT_EQ(GetMarkerTypeName(0), L"");
    // Type 10 is the last named marker; 0 and 11 on either side give an empty text, where
    // GetRecTypeStr falls back to t27001.
    EXPECT_EQ(GetMarkerTypeName(10), L"t69428");
    EXPECT_EQ(GetMarkerTypeName(11), L"");
    EXPECT_EQ(GetFileType(2), L"");
    EXPECT_EQ(GetRecTypeStr(5), L"t27001");
}

// Every text number the fleet texts use has an English word in the shipped file.
TEST_F(TextsTest, ShippedEnglishFileHasEveryWord) {
    const std::string shipped = std::string(FD_TEST_DATA_DIR) + "/../../res/Language/english";
    // A failed load has to end the test, as the lookups below would say nothing about the shipped
    // words.
    ASSERT_EQ(CLanguage::GetInstance()->SetLangFile(shipped), 1);
    // Both ends of a range are included. Numbers between ranges, such as 84123, are not required.
    const int ranges[][2] = {{20077, 20087}, {31029, 31036}, {31041, 31044}, {31148, 31155}, {63000, 63004},
                             {63028, 63035}, {69419, 69428}, {70219, 70222}, {84100, 84122}, {84124, 84127},
                             {84130, 84133}, {84141, 84151}, {84209, 84212}};
    for (const auto& r : ranges)
        for (int n = r[0]; n <= r[1]; ++n) EXPECT_FALSE(CLanguage::GetInstance()->GetString(n).empty()) << n;
    const int singles[] = {10004, 10082, 10085, 10525, 10534, 16112, 19992, 19993, 19994, 20007, 20012,
                           20050, 20056, 26018, 26019, 27001, 27002, 27035, 27109, 27113, 31004, 31072,
                           31077, 35102, 39600, 39631, 39664, 39665, 39789, 39791, 39793, 39814, 39816,
                           62006, 62007, 62035, 63008, 63010, 63011, 63015, 63017, 63020, 63026, 64008,
                           68029, 84202, 84214, 84500, 84502, 84505, 84506, 84507};
    for (int n : singles) EXPECT_FALSE(CLanguage::GetInstance()->GetString(n).empty()) << n;
    // Words that are glued to numbers keep their spaces.
    EXPECT_EQ(CLanguage::GetInstance()->GetString(68029).front(), L' ');
}

}  // namespace
}  // namespace fdtest
