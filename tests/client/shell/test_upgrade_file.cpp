// Version and description texts of device upgrade files by device kind, and the
// file-chooser filters.
#include <gtest/gtest.h>

#include <cstring>

#include "client/shell/upgrade_file_parser.h"
#include "foundation/language.h"

namespace {

// The structure starts zeroed and the copy leaves out the last byte, so szName stays terminated
// even when the text is too long and gets cut.
PLATLINK_UpgradeFileInfo Info(const char* text, uint32_t kind) {
    PLATLINK_UpgradeFileInfo i{};
    std::strncpy(i.szName, text, sizeof i.szName - 1);
    i.uKind = kind;
    return i;
}

TEST(UpgradeFile, RulesByDeviceKind) {
    // The labels expected for factory 13, such as "Software version:", are language texts, so the
    // English file is loaded before any rule runs.
    CLanguage::GetInstance()->SetLangFile(std::string(FD_SOURCE_DIR) + "/res/Language/english");
    // For factory 16 the second text is the name up to its first dot, "_", and the part between
    // the first two underscores: X1.2_abc_def gives X1_abc. For factory 5 with kind 3,
    // 0105242059333008 reads in pairs as day 01, month 05, year 24 20 swapped to 2024, 59 33
    // swapped to 3359, minute 30, hour 08. The next row would give the year 2420 and hour 30, and
    // is returned unchanged.
    struct Case {
        int protocol, factory;
        const wchar_t* path;
        PLATLINK_UpgradeFileInfo info;
        bool result;
        const wchar_t* first;
        const wchar_t* second;
    } cases[] = {
        {1, 16, L"C:\\fw\\X1.2_abc_def.bin", Info("", 1), true, L"", L"X1_abc"},
        {1, 16, L"/fw/plain.bin", Info("", 1), true, L"", L"plain_"},
        {1, 1, L"C:\\fw\\MDVR-V2-0305.crc", Info("", 1), true, L"V2-0305", L"0305"},
        {1, 1, L"/fw/firmware.crc", Info("", 1), true, L"firmware", L"firmware"},  // no '-': the name twice
        {1, 1, L"/fw/-x-y.crc", Info("", 1), false, L"x-y", L"y"},
        {1, 1, L"/fw/noext", Info("", 1), false, L"noext", L"noext"},
        {1, 13, L"/fw/Lumo_MDVR_M1_H2_S3_D4.UFD", Info("", 1), true,
         L"Software version:S3\t\tRelease date:D4", L"Model:M1\t\tHardware version:H2"},
        {1, 13, L"/fw/Lumo_MDVR_M1_H2_S3.UFD", Info("", 1), false,
         L"Software version:S3\t\tRelease date:", L"Model:M1\t\tHardware version:H2"},
        {1, 13, L"/fw/Lumo_MDVR_A_B_C_D_E.UFD", Info("", 1), false,
         L"Software version:C\t\tRelease date:D", L"Model:A\t\tHardware version:B"},
        {1, 13, L"/fw/lumo_mdvr_A_B_C_D.ufd", Info("", 1), false, L"", L""},
        {1, 5, L"/fw/a.bin", Info("0105242059333008", 3), true, L"", L"2024-05-01 08:30 3359"},
        {1, 5, L"/fw/a.bin", Info("0105202412342030", 3), true, L"", L"0105202412342030"},
        {1, 5, L"/fw/a.bin", Info("0105202459332030", 1), true, L"", L"0105202459332030"},
        {1, 23, L"C:\\fw\\Soft_1.SW", Info("", 1), true, L"", L"Soft_1"},
        {1, 23, L"/fw/Soft_1.sw", Info("", 1), false, L"", L""},
        {2, 16, L"/fw/any", Info("V9.1", 1), true, L"", L"V9.1"},
    };
    for (const auto& c : cases) {
        std::wstring first, second;
        EXPECT_EQ(CUpgradeFileParser::Instance().ApplyRule(c.protocol, c.factory, c.path, c.info, first, second),
                  c.result)
            << c.factory;
        // The texts are compared for refused files too, since a false result can still come with
        // texts filled in.
        EXPECT_EQ(first, c.first) << c.factory;
        EXPECT_EQ(second, c.second) << c.factory;
    }
}

TEST(UpgradeFile, FiltersAndTheKeptInformation) {
    EXPECT_EQ(CUpgradeFileParser::GetFileFilter(1, 16), L"Upgrade Files (*.bin)|*.*||");
    EXPECT_EQ(CUpgradeFileParser::GetFileFilter(1, 1), L"Upgrade Files (*-*-.crc)|*.*||");
    EXPECT_EQ(CUpgradeFileParser::GetFileFilter(1, 13), L"Promote file (*.ufd)|*.ufd|");
    EXPECT_EQ(CUpgradeFileParser::GetFileFilter(2, 13), L"Upgrade Files (*.*)|*.*||");
    // the information of the last file read is kept
    std::wstring a, b;
    PLATLINK_UpgradeFileInfo info{};
    // The path does not exist and the check still succeeds, so for this kind the name alone
    // decides.
    ASSERT_TRUE(CUpgradeFileParser::Instance().CheckFile(1, 16, L"/no/such/X1_abc_d.bin", a, b, &info));
    // The name up to the dot is X1_abc_d, and the part between its first two underscores, abc, is
    // added after "_".
    EXPECT_EQ(b, L"X1_abc_d_abc");
    // The parser is one shared object, so LastInfo reflects the latest check only; it must match
    // the caller's copy byte for byte.
    EXPECT_EQ(std::memcmp(&info, &CUpgradeFileParser::Instance().LastInfo(), sizeof info), 0);
}

}  // namespace
