// Record layouts decoded from hand-made bytes, split texts in both encodings,
// time comparison and the code-page conversion of a vehicle record.
#include <cstring>
#include <string>

#include "fleet_fixture.h"
#include "port/codepage.h"

namespace {

using fdtest::SetUtf8;

// Writes v lowest byte first by shifting, so the bytes come out the same on a host of either byte
// order. The indexing is unchecked: b must already hold at + 4 bytes.
void Put32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Each field gets a distinct value, so a wrong offset or shift shows up as a wrong number. The two
// words at 16 and 20 are covered only by the re-encoding at the end.
TEST(FleetRecords, GpsRecordFieldsComeFromTheirLittleEndianOffsets) {
    std::string b(72, '\0');
    Put32(b, 0, _tagGPSTime::Make(2016, 1, 2, 3, 4, 5).uiTime);
    Put32(b, 4, 1234u | (77u << 14));       // speed 123.4 km/h, oil 77
    // Three fields share this word: 359 in the low 12 bits, 3 from bit 12 and 4567 in the upper
    // 16.
    Put32(b, 12, 359u | (3u << 12) | (4567u << 16));
    Put32(b, 16, 1);
    Put32(b, 20, 1u << 18);
    // Low byte first this is 0xFF9C, or 65436 unsigned; read as a signed 16-bit value it is 65436
    // - 65536 = -100.
    b[32] = char(0x9C), b[33] = char(0xFF);  // -100 (sensor 1)
    Put32(b, 40, static_cast<uint32_t>(-73985000));
    Put32(b, 44, 40748000);
    b[48] = 'x';
    Put32(b, 52, 600);
    Put32(b, 64, 3000u | (125u << 12) | (42u << 24));
    b[71] = 'z';
    _tagGPSVehicleGps g;
    ASSERT_TRUE(g.Decode(b));
    // The packed time holds the year counted from 2000, so 2016 reads back as 16.
    EXPECT_EQ(g.Time.Year(), 16);
    EXPECT_EQ(g.Time.Second(), 5);
    EXPECT_EQ(g.Speed(), 1234u);
    EXPECT_EQ(g.Oil(), 77u);
    EXPECT_EQ(g.Heading(), 359u);
    EXPECT_EQ(g.NetworkType(), 3u);
    EXPECT_EQ(g.RecorderSpeed(), 4567u);
    EXPECT_EQ(g.sTemperature[0], -100);
    EXPECT_EQ(g.nLongitude, -73985000);
    EXPECT_EQ(g.nLatitude, 40748000);
    EXPECT_EQ(g.nParkTime, 600);
    EXPECT_EQ(g.EngineRpm(), 3000u);
    EXPECT_EQ(g.ObdSpeed(), 125u);
    EXPECT_EQ(g.Passengers(), 42u);
    EXPECT_EQ(g.reserved48[0], 'x');
    EXPECT_EQ(g.reserved68[3], 'z');
    std::string back(72, '\0');
    g.Encode(reinterpret_cast<uint8_t*>(back.data()));
    // Comparing all 72 bytes also catches a field that decodes well but is written back to the
    // wrong place or dropped.
    EXPECT_EQ(back, b);
    EXPECT_FALSE(g.Decode(b.substr(0, 71)));  // truncated
}

// The texts are copied in without a terminator; the zero-filled buffers supply it.
TEST(FleetRecords, RelationAndFileRecordsDecodeTheirFields) {
    std::string b(960, '\0');
    Put32(b, 0, 77);
    std::memcpy(&b[4], "V1", 2);
    std::memcpy(&b[36], "D1", 2);
    std::memcpy(&b[84], "1,2", 3);
    // The set bits lie in two different bytes (01 02 00 00), so a reversed byte order could not
    // give the same value.
    Put32(b, 244, 0x201);
    Put32(b, 248, 3);
    b[256] = 1, b[257] = 6, b[260] = 21, b[262] = 9;
    Put32(b, 264, 1);
    b[276 + 545] = 2;  // per-device temperature count of type 3
    _tagGPSVehiDevRelation r;
    ASSERT_TRUE(r.Decode(b));
    EXPECT_EQ(r.nID, 77);
    EXPECT_STREQ(r.szVehiIDNO, "V1");
    EXPECT_STREQ(r.szDevIDNO, "D1");
    EXPECT_STREQ(r.szChnList, "1,2");
    EXPECT_EQ(r.uiAbility, 0x201u);
    EXPECT_EQ(r.nDevType, 3);
    EXPECT_EQ(r.ucMainDev, 1);
    EXPECT_EQ(r.ucProtocol, 6);
    EXPECT_EQ(r.ucFactoryType, 21);
    EXPECT_EQ(r.ucFixGPS1, 9);
    EXPECT_EQ(r.nOnline, 1);
    EXPECT_EQ(r.PerDev[perdev::kDvsTempCount], 2);

    std::string f(328, '\0');
    // Year, month and day are separate 32-bit numbers here, and the year is stored in full, unlike
    // in the packed time.
    Put32(f, 256, 2016), Put32(f, 260, 2), Put32(f, 264, 29);
    std::memcpy(&f[276], "BUS-7", 5);
    _tagGPSFile file;
    ASSERT_TRUE(file.Decode(f));
    EXPECT_EQ(file.nYear, 2016);
    EXPECT_EQ(file.nDay, 29);
    EXPECT_STREQ(file.szVehiIDNO, "BUS-7");
}

TEST(FleetRecords, CompareGpsTimeGoesByFieldsNotRawValue) {
    const _tagGPSTime a = _tagGPSTime::Make(2015, 12, 31, 23, 59, 59);
    const _tagGPSTime b = _tagGPSTime::Make(2016, 1, 1, 0, 0, 0);
    // The raw value ranks the last second of 2015 above the first of 2016, so comparing uiTime
    // directly would order these two wrongly.
    EXPECT_GT(a.uiTime, b.uiTime);
    EXPECT_EQ(CompareGPSTimeEx(a, b), -1);
    EXPECT_EQ(CompareGPSTimeEx(b, a), 1);
    EXPECT_EQ(CompareGPSTimeEx(a, a), 0);
    // An all-zero time converts without an error: the year becomes 2000 + 0 and the month stays 0,
    // which is no calendar month.
    const SYSTEMTIME zero = Vonvert2SystemTime(_tagGPSTime{});
    EXPECT_EQ(zero.wYear, 2000);
    EXPECT_EQ(zero.wMonth, 0);
}

TEST(FleetRecords, ValidityAndCoordinateText) {
    _tagGPSVehicleGps g;
    g.uiStatus1 = 1;
    g.nLongitude = 1;
    EXPECT_EQ(IsValidGPS(g), 0);  // latitude 0
    g.nLatitude = 1;
    EXPECT_EQ(IsValidGPS(g), 1);
    g.uiStatus1 = 0;
    g.uiStatus2 = 1u << 18;
    EXPECT_EQ(IsValidLastGPS(g), 1);
    // Degrees become whole millionths, so 113.25 gives 113250000. Text that is no number and a
    // value far beyond int both give 0.
    const struct { const wchar_t* text; int value; } cases[] = {
        {L"0.000123", 123}, {L"-0.5", -500000}, {L"abc", 0}, {L"113.25", 113250000}, {L"1e20", 0}};
    for (const auto& c : cases) EXPECT_EQ(FormatStrToInt(c.text), c.value) << c.text;
}

TEST(FleetRecords, SplitTextJoinsThePrimaryAndTheContinuation) {
    const std::string name40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
    _tagGPSDEVGroup g;
    std::memcpy(g.szName, name40.data(), 31);
    std::memcpy(g.szNameEx, name40.data() + 31, 9);
    EXPECT_EQ(fleetbase::fleet::JoinSplitText(g.szName, 31, g.szNameEx, 48, 80), name40);
    // A short primary ends the text: the continuation starts after byte 31.
    _tagGPSDEVGroup s;
    std::memcpy(s.szName, "ab", 2);
    std::memcpy(s.szNameEx, "zz", 2);
    EXPECT_EQ(fleetbase::fleet::JoinSplitText(s.szName, 31, s.szNameEx, 48, 80), "ab");
}

// GoogleTest does not allow TEST and TEST_F in one suite, so the test that needs the FleetTest
// fixture gets a suite name of its own.
class FleetGroupName : public fdtest::FleetTest {};

TEST_F(FleetGroupName, ReadsBothEncodings) {
    // A 60-byte UTF-8 name (20 three-byte characters) split 31 + 29.
    std::wstring wide;
    for (int i = 0; i < 20; ++i) wide += static_cast<wchar_t>(0x4E00 + i);
    const std::string utf8 = port::WideToUtf8(wide);
    ASSERT_EQ(utf8.size(), 60u);
    _tagGPSDEVGroup rec;
    // Byte 31 falls inside a character: ten characters take 30 bytes and the eleventh leaves its
    // first byte here. The halves must therefore be joined before they are converted.
    std::memcpy(rec.szName, utf8.data(), 31);
    std::memcpy(rec.szNameEx, utf8.data() + 31, 29);
    const FleetHandle g = COMMONFACTORYGROUP_CreateObject();
    COMMONGROUP_SetGroupInfo(g, &rec);
    SetUtf8(true);
    EXPECT_EQ(COMMONGROUP_GetGroupName(g), wide);
    char bytes[80];
    COMMONGROUP_GetUTFGroupName(g, bytes);
    EXPECT_EQ(std::string(bytes), utf8);
    SetUtf8(false);
    COMMONGROUP_GetUTFGroupName(g, bytes);
    // The buffer still holds the 60 bytes of the previous call, so this passes only if the shorter
    // text is terminated again at byte 31.
    EXPECT_EQ(std::string(bytes), utf8.substr(0, 31));
    // Legacy code page: the name field alone, from CP936.
    _tagGPSDEVGroup ansi;
    const std::string gbk = port::WideToAnsi(L"\u4E2D\u6587");
    std::memcpy(ansi.szName, gbk.data(), gbk.size());
    COMMONGROUP_SetGroupInfo(g, &ansi);
    EXPECT_EQ(COMMONGROUP_GetGroupName(g), L"\u4E2D\u6587");
    COMMONFACTORYGROUP_DeleteObject(g);
    // The deleted group's handle answers with an empty name.
    EXPECT_EQ(COMMONGROUP_GetGroupName(g), L"");
}

TEST(FleetRecords, Utf8ToLegacyConversionKeepsCharactersWhole) {
    // 12 CJK characters: 36 bytes in UTF-8, 24 in CP936.
    std::wstring wide;
    for (int i = 0; i < 12; ++i) wide += static_cast<wchar_t>(0x4E2D);
    const std::string utf8 = port::WideToUtf8(wide);
    _tagGPSDevInfo in;
    in.nDevType = 4;
    // The cut again falls inside the eleventh character; the remaining 5 of the 36 bytes go to
    // szNameEx.
    std::memcpy(in.szName, utf8.data(), 31);
    std::memcpy(in.szNameEx, utf8.data() + 31, utf8.size() - 31);
    std::memcpy(in.szSIM, "139", 3);
    const std::string chn = port::WideToUtf8(L"\u524D");
    std::memcpy(in.At(devinfo::kChnName), chn.data(), chn.size());
    _tagGPSDevInfo out;
    ChangeDevInfoFromUTF8ToAsic(&out, &in);
    const std::string head(fleetbase::fleet::FieldText(out.szName, 32));
    const std::string rest(fleetbase::fleet::FieldText(out.szNameEx, 94));
    EXPECT_EQ(port::AnsiToWide(head + rest), wide);  // nothing lost, nothing split
    // Each of these characters takes two bytes in CP936, so an odd length would mean one was cut
    // between the fields. The joined comparison above could not notice that.
    EXPECT_EQ(head.size() % 2, 0u);
    EXPECT_STREQ(out.szSIM, "139");
    // Type 4: the name tables stay as they were.
    EXPECT_EQ(0, std::memcmp(out.NameTables, in.NameTables, sizeof in.NameTables));
    // Type 1: the channel names become CP936.
    in.nDevType = 1;
    // out still holds the type 4 result, so the two-byte CP936 name must replace the three-byte
    // UTF-8 one, terminator included.
    ChangeDevInfoFromUTF8ToAsic(&out, &in);
    EXPECT_EQ(std::string(out.At(devinfo::kChnName)), port::WideToAnsi(L"\u524D"));
}

}  // namespace
