// The rules of the upgrade and transfer windows that need no window.
#include <gtest/gtest.h>

#include <cstring>

#include "client/devcmd/transfer/transfer_rules.h"

namespace {

using namespace fdtransfer;

// The name is what follows the last separator, slash or backslash. The version runs from the V of
// "_V" up to the next underscore; without both marks it is empty.
TEST(UpgradeFileNames, NameAndVersionComeFromThePath) {
    struct Case {
        const char* path;
        const char* name;
        const char* version;
    };
    const Case cases[] = {
        {"/home/op/ABC_V1.2.3_20130101.bin", "ABC_V1.2.3_20130101.bin", "V1.2.3"},
        {"C:\\fw\\X_V9_.bin", "X_V9_.bin", "V9"},
        {"/fw/no_version.bin", "no_version.bin", ""},      // no "_V"
        {"/fw/ABC_V1.2.3.bin", "ABC_V1.2.3.bin", ""},      // no "_" after it
        {"plain.bin", "", ""},                             // no separator: no name
        {"/fw/dir/", "", ""},
    };
    for (const Case& c : cases) {
        const std::string name = GetFileNameOfPath(c.path);
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(GetVersionOfFileName(GetFileNameOfPath(c.path)), c.version) << c.path;
    }
    // The first "_V" decides, so a later "_V2_" is not looked at.
    EXPECT_EQ(GetVersionOfFileName("A_V1_B_V2_x"), "V1");
}

TEST(UpgradeNotice, MarkupInAnyValueParsesBackUnchanged) {
    UpgradeNotice n;
    n.fileName = "fw<&\"'>_V2.0_x.bin";
    n.version = "V2.0";
    n.url = "http://10.0.0.1:8080/devfile/fw<&\"'>_V2.0_x.bin";
    n.ip = "10.0.0.1";
    n.port = 8080;
    n.userName = "up&<user>";
    n.password = "p\"w<d>&";
    const std::string xml = BuildUpgradeNoticeXml(n);
    // rfind with position 0 can match only at the very start, so it serves as a prefix test.
    EXPECT_EQ(xml.rfind("<Message><FileName>", 0), 0u) << xml;
    // The file name contains "<&" as typed. Finding it in the document would mean that a value was
    // written without escaping.
    EXPECT_EQ(xml.find("<&"), std::string::npos) << xml;
    const auto back = ParseUpgradeNoticeXml(xml);
    ASSERT_TRUE(back) << xml;
    EXPECT_EQ(back->fileName, n.fileName);
    EXPECT_EQ(back->url, n.url);
    EXPECT_EQ(back->userName, n.userName);
    EXPECT_EQ(back->password, n.password);
    EXPECT_EQ(back->port, 8080);
    // a value cannot add elements to the document
    n.fileName = "</FileName><Pwd>x</Pwd><FileName>";
    // Written raw, this name would close its own element and bring in a Pwd of "x". Getting the
    // whole name back together with the old password shows that it stayed plain text.
    const auto injected = ParseUpgradeNoticeXml(BuildUpgradeNoticeXml(n));
    ASSERT_TRUE(injected);
    EXPECT_EQ(injected->fileName, n.fileName);
    EXPECT_EQ(injected->password, "p\"w<d>&");
}

TEST(UpgradeNotice, EmptyVersionIsAnEmptyElementAndOtherDocumentsAreRefused) {
    UpgradeNotice n;
    n.fileName = "plain.bin";
    const std::string xml = BuildUpgradeNoticeXml(n);
    // The search leaves out the closing bracket, so both the short form and an open and close pair
    // of the element are accepted.
    EXPECT_NE(xml.find("<SoftVersion"), std::string::npos);
    ASSERT_TRUE(ParseUpgradeNoticeXml(xml));
    EXPECT_EQ(ParseUpgradeNoticeXml(xml)->version, "");
    // Covers empty input, an unclosed root, a wrong root, a right root with elements left out and
    // plain text. Each must give no result, not a partly filled notice.
    for (const char* bad : {"", "<Message>", "<Other/>", "<Message><FileName>a</FileName></Message>", "not xml"})
        EXPECT_FALSE(ParseUpgradeNoticeXml(bad)) << bad;
}

// A given address is used with its port. Without one the web URL takes over with its own port,
// 6603 is ignored, and its final slash is not doubled.
TEST(UpgradeNotice, FileServerFallsBackToWebUrlAndDirectoryServer) {
    EXPECT_EQ(FileServerUrl("10.1.1.1", 6603, "http://web/"), "http://10.1.1.1:6603/devfile/");
    EXPECT_EQ(FileServerUrl("", 6603, "http://web:88/"), "http://web:88/devfile/");
    EXPECT_EQ(FileServerAddress("10.1.1.1", "dir.example"), "10.1.1.1");
    EXPECT_EQ(FileServerAddress("", "dir.example"), "dir.example");
}

TEST(NetFlowRecord, FieldsAreReadAndUninterpretedBytesWrittenBackAsRead) {
    uint8_t bytes[NetFlowParam::kSize];
    // Neighbouring bytes differ, so a byte that moves or gets lost is noticed.
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = uint8_t(i * 3 + 1);
    const float today = 12.5f, month = 300.25f, package = 1024.0f;
    // Fixes the record's layout: package at 16, settlement day at 28, today's use at 64 and the
    // month's at 68, four bytes each.
    std::memcpy(bytes + 64, &today, 4);
    std::memcpy(bytes + 68, &month, 4);
    std::memcpy(bytes + 16, &package, 4);
    const int32_t settle = 15;
    std::memcpy(bytes + 28, &settle, 4);
    // One byte short of the full size is refused, not read in part.
    EXPECT_FALSE(NetFlowParam::Decode(bytes, NetFlowParam::kSize - 1));
    auto r = NetFlowParam::Decode(bytes, sizeof bytes);
    ASSERT_TRUE(r);
    EXPECT_FLOAT_EQ(r->usedToday, 12.5f);
    EXPECT_FLOAT_EQ(r->usedMonth, 300.25f);
    EXPECT_FLOAT_EQ(r->monthPackage, 1024.0f);
    EXPECT_EQ(r->settlementDay, 15);
    r->settlementDay = 3;
    r->monitor = 0;
    const auto out = r->Encode();
    for (size_t i = 32; i < 64; ++i) EXPECT_EQ(out[i], bytes[i]) << i;
    for (size_t i = 72; i < NetFlowParam::kSize; ++i) EXPECT_EQ(out[i], bytes[i]) << i;
    // The lowest byte of the settlement day comes first, so 3 stands at offset 28.
    EXPECT_EQ(out[28], 3);
    EXPECT_EQ(out[0], 0);
}

TEST(NetFlowRecord, DaysToSettlement) {
    struct Case {
        int today, settle, month, year, days;
    };
    // Today is counted too: from the 20th to the 15th in January is 31 - 20 + 15 + 1 = 27, and
    // from the 10th it is 15 - 10 + 1 = 6. On the day itself the result is the length of the
    // month.
    const Case cases[] = {
        {20, 15, 1, 2026, 27},   // after the settlement day of a 31-day month
        {10, 15, 1, 2026, 6},    // before it
        {15, 15, 4, 2026, 30},   // on it: the days of the month
        {15, 15, 2, 2024, 29},   // leap year
        {15, 15, 2, 1900, 28},   // not a leap year
        {15, 15, 2, 2000, 29},
        {28, 1, 2, 2026, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DaysToSettlement(c.today, c.settle, c.month, c.year), c.days) << c.today << "/" << c.settle;
    // An impossible month gives 0 and no made-up length.
    EXPECT_EQ(DaysInMonth(13, 2026), 0);
}

TEST(NetFlowRecord, TypedValues) {
    EXPECT_EQ(DigitsInRange("31", 1, 31), 31);
    // Only digits are accepted, so a sign or a leading space is refused. The last text is too
    // large for an int and must not wrap into the range.
    for (const char* bad : {"", "0", "32", "-1", "1a", " 5", "99999999999"}) EXPECT_FALSE(DigitsInRange(bad, 1, 31)) << bad;
    struct Adjust {
        const char* text;
        bool ok;
        double value;
    };
    // Accepts 0 to 10240 with an optional fraction that needs digits on both sides of the point.
    // 10240.0 equals the limit and passes; 10240.5 exceeds it. Signs and exponents are refused.
    const Adjust cases[] = {{"12.75", true, 12.75}, {"10240", true, 10240}, {"0", true, 0},  {"10240.0", true, 10240},
                            {".5", false, 0},       {"5.", false, 0},       {"1.2.3", false, 0}, {"10241", false, 0},
                            {"10240.5", false, 0},  {"", false, 0},         {"-1", false, 0},    {"1e3", false, 0}};
    for (const Adjust& c : cases) {
        const auto v = ParseAdjustValue(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        if (v && c.ok) {
            EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
        }
    }
    // 0 to 31 go out unchanged, 0 included, although 0 is refused as typed input while monitoring.
    // Values outside, such as 32 or -1, become 1.
    EXPECT_EQ(SettlementDayToSend(0), 0);
    EXPECT_EQ(SettlementDayToSend(31), 31);
    EXPECT_EQ(SettlementDayToSend(32), 1);
    EXPECT_EQ(SettlementDayToSend(-1), 1);
}

TEST(TransferProgress, UploadPercentShownOnlyWhenNewAndNeverAbove100) {
    EXPECT_TRUE(ShouldShowUploadPercent(37, 36));
    EXPECT_FALSE(ShouldShowUploadPercent(37, 37));
    EXPECT_FALSE(ShouldShowUploadPercent(101, 37));
    // A repeated percent is normally skipped, as with 37 above, but 100 is shown even if it was
    // shown before.
    EXPECT_TRUE(ShouldShowUploadPercent(100, 100));
}

TEST(TransferFiles, PictureSizeAndChooserFilters) {
    EXPECT_TRUE(IsSendablePictureSize(352, 288));
    EXPECT_TRUE(IsSendablePictureSize(1, 1));
    // One pixel over 352 by 288 in either direction is too large, and a zero side is refused as
    // well.
    EXPECT_FALSE(IsSendablePictureSize(353, 288));
    EXPECT_FALSE(IsSendablePictureSize(352, 289));
    EXPECT_FALSE(IsSendablePictureSize(0, 10));
    // Label and patterns alternate between the bars. Semicolons become spaces, the patterns go in
    // brackets behind the label and the pairs are joined by ";;". Closing bars, one or two, add no
    // empty entry.
    EXPECT_EQ(FilterToNameFilters("file (*.jpg;*.png;*.bmp)|*.jpg;*.png;*.bmp|All file(*.*)|*.*||"),
              "file (*.jpg;*.png;*.bmp) (*.jpg *.png *.bmp);;All file(*.*) (*.*)");
    EXPECT_EQ(FilterToNameFilters("Promote file (*.ufd)|*.ufd|"), "Promote file (*.ufd) (*.ufd)");
    EXPECT_EQ(FilterToNameFilters(""), "");
}

}  // namespace
