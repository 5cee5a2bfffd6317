/*
 * Checks the services built on the settings: privileges, editions, pane layout, alarm shields,
 * user folders, server addresses, language, logo and system name. Tests put values into ini files
 * or settings items, make the service take them in through a load or initialise call, and compare
 * what the COMMON functions then answer. The state behind those calls outlives a single call, so
 * order matters: login info goes in before COMMONCONFIG_Initialize(1), and editions, stored layout
 * and privileges before the client functions. The small helpers build the records and edition
 * masks that these steps need.
 */
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>

#include "fleetbase/settings/mgr_config.h"
#include "settings_fixture.h"

namespace fdtest {
namespace {

// The copy stops one short of the buffer, so a list that is too long is cut and the last byte
// keeps what the record was constructed with.
_tagUserPrivilege Privileges(int mode, const char* list) {
    _tagUserPrivilege p;
    p.nMode = mode;
    std::strncpy(p.szPrivilege, list, sizeof p.szPrivilege - 1);
    return p;
}

// Writes both masks and loads them at once. The flush comes before Load so that nothing cached
// from an earlier case is read in place of the file. As sub defaults to 0, a call that leaves it
// out also resets the sub mask of the call before.
void SetEditions(SettingsTest&, const std::string& path, long mask, long sub = 0) {
    port::WriteProfileString("VERSIONS", "Client", std::to_string(mask), path);
    port::WriteProfileString("VERSIONS_SUB", "Client", std::to_string(sub), path);
    port::FlushProfileCache();
    fleetbase::CVersionsMgr::Instance().Load(path);
}

// ---------------------------------------------------------------- privileges

TEST_F(SettingsTest, PrivilegeTests) {
    StartUp();
    struct Case {
        int mode;
        const char* list;
        const char* denied;
        long editions;
        int n;
        int expected;
    };
    // Edition 13 is the mask 1L << 13, that is 8192. Together the rows fix the precedence: the
    // deny list beats mode 0, the granted list and the edition alike, and an empty or zero entry
    // inside a list neither ends it nor grants number 0.
    const Case cases[] = {
        {-1, "", "", 0, 621, 0},                     // before login
        {1, "611,613,621", "", 0, 621, 1},
        {1, "611,613,621", "", 0, 622, 0},
        {0, "", "", 0, 999, 1},                      // mode 0 grants everything
        {0, "", "621", 0, 621, 0},                   // ...but the local deny list wins
        {0, "", "621", 0, 622, 1},
        {1, "", "", 1L << 13, 613, 1},               // edition 13 grants 613
        {1, "", "", 1L << 13, 612, 0},
        {1, "", "613", 1L << 13, 613, 0},
        {1, "611,,0,-5,abc,613", "", 0, 611, 1},
        {1, "611,,0,-5,abc,613", "", 0, 613, 1},
        {1, "611,,0,-5,abc,613", "", 0, 0, 0},
        {1, "611,0", "", 0, 611, 1},
        {1, " 612x,", "", 0, 612, 1},
    };
    const std::string versions = Program() + "Versions.ini";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " deny " + c.denied + " n=" + std::to_string(c.n));
        SetEditions(*this, versions, c.editions);
        // Written for every case, also when it is empty, because the deny list of the previous
        // case would otherwise still be in item 128.
        COMMONINI_WriteIniStr(128, port::Utf8ToWide(c.denied));
        COMMONINI_Initialize();  // reloads the deny list
        COMMONPRIVILEGE_SetUserPrivilege(Privileges(c.mode, c.list));
        EXPECT_EQ(COMMONPRIVILEGE_IsPrivilege(c.n), c.expected);
    }
}

TEST_F(SettingsTest, PrivilegeListParsing) {
    // The result is a vector, so order and repeats count: "5,5," gives 5 twice. Entries that are
    // empty, zero, negative or not numeric are dropped, while leading blanks, a plus sign and
    // trailing letters are tolerated, so "9z" reads as 9.
    const struct {
        const wchar_t* text;
        std::vector<int> list;
    } cases[] = {
        {L"", {}},
        {L"611,,0,-5,abc,613", {611, 613}},
        {L"611,0", {611}},
        {L"5,5,", {5, 5}},
        {L"  7 ,+8,9z", {7, 8, 9}},
    };
    for (const auto& c : cases) EXPECT_EQ(fleetbase::ParsePrivilegeList(c.text), c.list) << port::WideToUtf8(c.text);
}

TEST_F(SettingsTest, EditionSwitchesFromTheVersionsFile) {
    const std::string path = Program() + "Versions.ini";
    // 2048 is 1 << 11, so only main bit 11 is set, and sub mask 1 sets only sub bit 0. Number 43
    // hits the same main bit because 43 - 32 = 11.
    SetEditions(*this, path, 2048, 1);
    EXPECT_EQ(COMMONVERSION_IsVersions(11), 1);
    EXPECT_EQ(COMMONVERSION_IsVersions(12), 0);
    EXPECT_EQ(COMMONVERSION_IsVersions(43), 1);  // the bit number counts modulo 32
    EXPECT_EQ(COMMONVERSION_IsSubVersions(0), 1);
    // The form with two arguments needs both bits: 11 with 0 passes, 11 with 1 lacks the sub bit,
    // and 12 with 0 lacks the main bit.
    EXPECT_EQ(COMMONVERSION_IsVersions(11, 0), 1);
    EXPECT_EQ(COMMONVERSION_IsVersions(11, 1), 0);
    EXPECT_EQ(COMMONVERSION_IsVersions(12, 0), 0);
    // Taken as plain bits, -1 would have every bit set and turn on all editions at once.
    SetEditions(*this, path, -1, -1);  // negative masks count as none
    EXPECT_EQ(COMMONVERSION_IsVersions(0), 0);
    EXPECT_EQ(COMMONVERSION_IsSubVersions(0), 0);
    fleetbase::CVersionsMgr::Instance().Load(Program() + "missing/Versions.ini");
    for (int n = 0; n < 32; ++n) EXPECT_EQ(COMMONVERSION_IsVersions(n), 0);
}

TEST_F(SettingsTest, ShippedVersionsFileHasNoEditionSet) {
    // Reads the real file from the source tree instead of a written one, so setting a main edition
    // bit in the file under res/app makes this test fail.
    const std::string shipped = std::string(FD_TEST_DATA_DIR) + "/../../res/app/Versions.ini";
    ASSERT_TRUE(std::filesystem::exists(shipped));
    fleetbase::CVersionsMgr::Instance().Load(shipped);
    for (int n = 0; n < 32; ++n) EXPECT_EQ(COMMONVERSION_IsVersions(n), 0) << n;
}

// ---------------------------------------------------------------- layout

_tagClientFunction Functions(std::initializer_list<int> granted) {
    _tagClientFunction f;
    // The numbers index cFunction directly, so callers have to stay within the array. Flags not
    // listed keep the value the record was constructed with.
    for (int b : granted) f.cFunction[b] = 1;
    return f;
}

TEST_F(SettingsTest, LayoutTypeFollowsMapAndVideoPanes) {
    StartUp();
    EXPECT_EQ(COMMONLAYOUT_GetCurLayoutType(), 3);
    EXPECT_EQ(COMMONLAYOUT_GetCurLayoutSubType(), -1);
    // A stored 2 needs both 613 and 621. With 613 alone it becomes 1, with 621 alone 0. With
    // neither, a stored 2 ends at 0 but a stored 0 ends at 1. Type 6 is kept whatever the
    // privileges are.
    const struct {
        int stored;
        const char* privileges;
        int expected;
    } cases[] = {
        {2, "613,621", 2}, {2, "621", 0}, {2, "613", 1}, {2, "", 0},
        {0, "", 1},        // no map keeps 0, then no video makes it 1
        {6, "", 6},        {6, "613,621", 6},
        // a stored type that names no page starts on the default one
        {std::numeric_limits<int>::min(), "613,621", 3}, {-1, "613,621", 3}, {7, "613,621", 3},
        {999999, "613,621", 3},
    };
    const _tagClientFunction f = Functions({5});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " with " + c.privileges);
        COMMONINI_WriteIniInt(76, c.stored);
        COMMONPRIVILEGE_SetUserPrivilege(Privileges(1, c.privileges));
        // Comes after the stored type and the privileges are in place, so that the type read next
        // reflects all three inputs of the case.
        COMMONLAYOUT_SetClientFunction(&f);
        EXPECT_EQ(COMMONLAYOUT_GetCurLayoutType(), c.expected);
        EXPECT_EQ(COMMONINI_ReadIniInt(76), c.stored);  // not written back
    }
    // Under edition 11 the stored 6, kept in the cases above, gives 1 instead. A type set directly
    // afterwards is taken as it is, together with its sub type.
    SetEditions(*this, Program() + "Versions.ini", 1L << 11);
    COMMONINI_WriteIniInt(76, 6);
    COMMONLAYOUT_SetClientFunction(&f);
    EXPECT_EQ(COMMONLAYOUT_GetCurLayoutType(), 1);
    COMMONLAYOUT_SetCurLayoutType(4, 0);
    EXPECT_EQ(COMMONLAYOUT_GetCurLayoutType(), 4);
    EXPECT_EQ(COMMONLAYOUT_GetCurLayoutSubType(), 0);
}

std::set<int> ShownPanes() {
    std::set<int> shown;
    // The range goes past the highest expected pane, 24, and below the lowest, 1, so -1, 0 and 25
    // are asked too and must come back hidden.
    for (int pane = -1; pane <= 25; ++pane)
        if (COMMONLAYOUT_IsShowLayoutWnd(pane)) shown.insert(pane);
    return shown;
}

TEST_F(SettingsTest, PanesFollowFunctionsPrivilegesAndEditions) {
    StartUp();
    // Mode 0 grants every privilege and all function flags are set below, which leaves the edition
    // as the only thing that differs between the cases.
    COMMONPRIVILEGE_SetUserPrivilege(Privileges(0, ""));
    _tagClientFunction all;
    for (auto& b : all.cFunction) b = 1;
    COMMONLAYOUT_SetClientFunction(&all);
    const std::string versions = Program() + "Versions.ini";
    // Edition 11 adds pane 16 and takes away 2, 6, 9, 10, 11, 13, 14 and 15; adding bit 5 brings
    // back only 9. In the edition 17 row, 16 - 16 + 17 is simply 17, so pane 16 is not expected
    // there.
    const struct {
        long editions;
        std::set<int> shown;
    } cases[] = {
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 19, 20, 21, 22, 23, 24}},
        {1L << 11, {1, 3, 4, 5, 7, 8, 12, 16, 17, 19, 20, 21, 22, 23, 24}},
        {(1L << 11) | (1L << 5), {1, 3, 4, 5, 7, 8, 9, 12, 16, 17, 19, 20, 21, 22, 23, 24}},
        {1L << 17, {1, 2, 3, 4, 5, 6, 7, 16 - 16 + 17, 19, 23, 24}},
        {1L << 3, {2, 4, 5, 6, 7, 8, 11, 15, 17, 19, 20, 21, 22, 23, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.editions);
        SetEditions(*this, versions, c.editions);
        COMMONLAYOUT_SetClientFunction(&all);
        EXPECT_EQ(ShownPanes(), c.shown);
    }
    // Pane 15 needs privilege 623 like pane 13; pane 8 needs one of 9..12 and item 115.
    SetEditions(*this, versions, 0);
    COMMONPRIVILEGE_SetUserPrivilege(Privileges(1, "613,621"));
    COMMONLAYOUT_SetClientFunction(&all);
    EXPECT_EQ(COMMONLAYOUT_IsShowLayoutWnd(15), 0);
    EXPECT_EQ(COMMONLAYOUT_IsShowLayoutWnd(11), 1);
    EXPECT_EQ(COMMONLAYOUT_IsShowLayoutWnd(8), 1);
    // Pane 11 is still shown here, so it is item 115 alone that hides pane 8, and it does so
    // without the functions being set again.
    COMMONINI_WriteIniInt(115, 0);
    EXPECT_EQ(COMMONLAYOUT_IsShowLayoutWnd(8), 0);
}

TEST_F(SettingsTest, LayoutSwitches) {
    StartUp();
    EXPECT_EQ(COMMONLAYOUT_IsShowLayoutWnd(7), 1);
    EXPECT_EQ(COMMONLAYOUT_IsShowLayoutWnd(18), 0);
    EXPECT_EQ(COMMONLAYOUT_IsShowLayoutWnd(23), 1);
    // Each call turns a pane over: 7 and 23 start shown and end hidden, 18 goes the other way.
    // Nothing is expected of 5 and 99.
    for (int pane : {7, 18, 23, 5, 99}) COMMONLAYOUT_SetLayoutWnd(pane);
    EXPECT_EQ(COMMONLAYOUT_IsShowLayoutWnd(7), 0);
    EXPECT_EQ(COMMONLAYOUT_IsShowLayoutWnd(18), 1);
    EXPECT_EQ(COMMONLAYOUT_IsShowLayoutWnd(23), 0);
    // Pane 8 with panes 9 to 12 hidden stays hidden, so item 115 is written 1 twice.
    const _tagClientFunction none = Functions({});
    COMMONLAYOUT_SetClientFunction(&none);
    // Starting from 0 makes the first write of 1 visible. If the second call flipped the item, it
    // would read 0 again.
    COMMONINI_WriteIniInt(115, 0);
    COMMONLAYOUT_SetLayoutWnd(8);
    EXPECT_EQ(COMMONINI_ReadIniInt(115), 1);
    COMMONLAYOUT_SetLayoutWnd(8);
    EXPECT_EQ(COMMONINI_ReadIniInt(115), 1);
    // With pane 11 shown, pane 8 flips item 115.
    const _tagClientFunction nav = Functions({7});
    COMMONLAYOUT_SetClientFunction(&nav);
    COMMONLAYOUT_SetLayoutWnd(8);
    EXPECT_EQ(COMMONINI_ReadIniInt(115), 0);
    COMMONLAYOUT_SetLayoutWnd(8);
    EXPECT_EQ(COMMONINI_ReadIniInt(115), 1);
}

// ---------------------------------------------------------------- alarm shields

TEST_F(SettingsTest, AlarmShieldSets) {
    StartUp();
    using fleetbase::CVMgrDeviceUserAlarmShield;
    auto& shields = CVMgrDeviceUserAlarmShield::Instance();
    // Only positive numbers get into the set: the empty entry, x and -3 are dropped, which leaves
    // 5 and 7.
    EXPECT_EQ(COMMONSHIELD_WriteAlarmShield(L"5,,7,x,-3"), 1);
    EXPECT_EQ(shields.GetLocalSet(), (std::set<int>{5, 7}));
    EXPECT_EQ(COMMONSHIELD_WriteAlarmShield(L"7,5"), 1);
    // The -1 stands for no second type and adds nothing. The item is rewritten from the sorted
    // set, so the stored "7,5" comes back as "5,7,9".
    COMMONSHIELD_AddAlarmType(9, -1);
    EXPECT_EQ(COMMONINI_ReadIniStr(118), L"5,7,9");
    COMMONSHIELD_AddAlarmType(0, 11);  // 0 is written but does not survive the reload
    EXPECT_EQ(COMMONINI_ReadIniStr(118), L"0,5,7,9,11");
    EXPECT_EQ(shields.GetLocalSet(), (std::set<int>{5, 7, 9, 11}));

    const int user[] = {20, 21, 20};
    COMMONSHIELD_SetListAlarmShield(user, 3);
    EXPECT_EQ(shields.GetUserSet(), (std::set<int>{20, 21}));
    // The local list is emptied first, so that finding 20 afterwards can only come from the user
    // set.
    COMMONSHIELD_WriteAlarmShield(L"");
    COMMONSHIELD_LoadLocalAlarmShield();
    EXPECT_EQ(COMMONSHIELD_FindAlarmType(20), 1);  // only in the user set
    EXPECT_EQ(COMMONSHIELD_FindAlarmType(5), 0);
    COMMONSHIELD_WriteAlarmShield(L"5");
    EXPECT_EQ(COMMONSHIELD_FindAlarmType(5), 1);
    // A count of 0 empties the user set even though the array is still passed. Type 20 was only
    // there, so it is no longer found.
    COMMONSHIELD_SetListAlarmShield(user, 0);
    EXPECT_EQ(COMMONSHIELD_FindAlarmType(20), 0);
    // The list is kept in the user's app.ini under the data folder.
    EXPECT_EQ(port::GetProfileString("Alarm", "Shield", "", Data() + "/app.ini"), "5");
}

// ---------------------------------------------------------------- folders and login

TEST_F(SettingsTest, FoldersBeforeAndAfterLogin) {
    StartUp();
    EXPECT_EQ(COMMONCONFIG_GetAppPath(), port::Utf8ToWide(Program()));
    EXPECT_EQ(COMMONCONFIG_GetAppDataPath(), port::Utf8ToWide(Data()));
    // With no user known yet, the user folder is the data folder itself and the preview path is
    // empty.
    EXPECT_EQ(COMMONCONFIG_GetUserAppDataPath(), port::Utf8ToWide(Data()));
    EXPECT_EQ(COMMONCONFIG_GetPreviewPath(), L"");
    COMMONAPP_SetLoginInfo(L"192.168.1.5", 6605, nullptr, L"alice", L"pw");
    // The user folder is named from the login info as user_server, so that has to be set first.
    // This call also creates the subfolders checked below.
    COMMONCONFIG_Initialize(1);
    const std::wstring user = port::Utf8ToWide(Data() + "/alice_192.168.1.5");
    EXPECT_EQ(COMMONCONFIG_GetUserAppDataPath(), user);
    EXPECT_EQ(COMMONCONFIG_GetPreviewPath(), user + L"/Preview/");
    EXPECT_EQ(COMMONCONFIG_GetArmActionPath(), user + L"/AlarmAction/");
    EXPECT_EQ(COMMONCONFIG_GetDevUserInfoPath(), user + L"/DevUserInfo/");
    EXPECT_EQ(COMMONCONFIG_GetMarkerPicturFolder(), user);
    // The alarm sounds stay in the program folder after login, unlike the paths above.
    EXPECT_EQ(COMMONCONFIG_GetAlarmWavPath(), port::Utf8ToWide(Program() + "AlarmWav/"));
    for (const char* sub : {"Preview", "AlarmAction", "DevUserInfo", "VideoPollGroup", "TreeInfo", "logo"})
        EXPECT_TRUE(std::filesystem::is_directory(Data() + "/alice_192.168.1.5/" + sub)) << sub;
    EXPECT_EQ(COMMONAPP_GetLoginCmp(), L"");
    EXPECT_EQ(COMMONAPP_GetDirSvrPort(), 6605);
}

TEST_F(SettingsTest, HostileUserAndServerNamesStayInsideTheDataFolder) {
    StartUp();
    // User and server are treated separately and joined with an underscore. Separators, control
    // characters and leading dots become underscores, and an empty name becomes a single one. So
    // ".." twice gives two, one and two underscores, five in all, and two empty names give three.
    // Dots further inside a name stay, as no separator is left to make them a path step.
    const struct {
        const wchar_t* user;
        const wchar_t* server;
        const char* folder;
    } cases[] = {
        {L"..", L"..", "_____"},
        {L"../../etc", L"x", "___.._etc_x"},
        {L"a/b", L"c\\d", "a_b_c_d"},
        {L".hidden", L"srv", "_hidden_srv"},
        {L"tab\tname", L"s\nv", "tab_name_s_v"},
        {L"", L"", "___"},
        {L"op", L"/abs/path", "op__abs_path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        COMMONAPP_SetLoginInfo(c.server, 1, L"", c.user, L"");
        COMMONCONFIG_Initialize(1);
        const std::string user = port::WideToUtf8(COMMONCONFIG_GetUserAppDataPath());
        EXPECT_EQ(user, Data() + "/" + c.folder);
        EXPECT_TRUE(port::IsUnder(Data(), user));
        EXPECT_TRUE(std::filesystem::is_directory(user + "/Preview"));
    }
}

TEST_F(SettingsTest, CheckFolderCreatesOneLevel) {
    const std::wstring existing = port::Utf8ToWide(Data());
    // The result tells three outcomes apart: 1 for a folder that was there, 0 for one just
    // created, and another value when it could not be created.
    EXPECT_EQ(COMMONCONFIG_CheckTavoConfigPath(existing), 1);
    EXPECT_EQ(COMMONCONFIG_CheckTavoConfigPath(existing + L"/new/"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(Data() + "/new"));
    EXPECT_NE(COMMONCONFIG_CheckTavoConfigPath(existing + L"/a/b/c"), 0);
    // Asked a second time, the path still does not count as existing: the missing parents /a and
    // /a/b were not made on the way.
    EXPECT_NE(COMMONCONFIG_CheckTavoConfigPath(existing + L"/a/b/c"), 1);
}

TEST_F(SettingsTest, WebUrlAndServerGeneration) {
    COMMONAPP_SetLoginInfo(L"dir.example", 6605, L"", L"u", L"p");
    COMMONAPP_SetAppInfo(_tagGPSAppInfo{});
    // An empty web host falls back to the directory server of the login, and a port of 0 is put
    // into the address as it is. Once the record names a host, that one is used.
    EXPECT_EQ(COMMONAPP_GetWebUrl(), L"http://dir.example:0/");
    _tagGPSAppInfo info;
    info.nWebPort = 8080;
    COMMONAPP_SetAppInfo(info);
    EXPECT_EQ(COMMONAPP_GetWebUrl(), L"http://dir.example:8080/");
    std::strcpy(info.szWebSvrIP, "web.example");
    COMMONAPP_SetAppInfo(info);
    EXPECT_EQ(COMMONAPP_GetWebUrl(), L"http://web.example:8080/");
    EXPECT_EQ(COMMONAPP_GetWebPort(), 8080);
    EXPECT_EQ(COMMONSYSNAME_GetSvrConfigURL(), L"http://web.example:8080/product/velmor/install/logo.ini");
    EXPECT_EQ(COMMONLOGO_GetSvrLogoURL(), L"http://web.example:8080/product/velmor/install/logo.png");

    // The buffer form never writes past its 260 characters.
    std::memset(info.szWebSvrIP, 'h', sizeof info.szWebSvrIP - 1);
    info.szWebSvrIP[sizeof info.szWebSvrIP - 1] = 0;
    COMMONAPP_SetAppInfo(info);
    std::vector<wchar_t> buffer(300, L'#');
    COMMONAPP_GetWebUrl(buffer.data());
    EXPECT_EQ(std::wstring(buffer.data()), COMMONAPP_GetWebUrl());
    // From offset 280 only 20 characters of the 300 are left, and the call is expected to write
    // nothing there. Should it ever fill the buffer it is given, this offset has to move.
    COMMONAPP_GetUpgradeUrl(buffer.data() + 280);
    EXPECT_EQ(buffer[280], L'#');

    // Only generation 2 counts as V7. Every other number tried, 3 included, counts as V6.
    const struct {
        int generation, v6, v7;
    } gens[] = {{0, 1, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 0}};
    for (const auto& g : gens) {
        COMMONSVRVER_SetSvrVer(g.generation);
        EXPECT_EQ(COMMONSVRVER_IsSvrVerV6(), g.v6) << g.generation;
        EXPECT_EQ(COMMONSVRVER_IsSvrVerV7(), g.v7) << g.generation;
        EXPECT_EQ(COMMONSVRVER_IsSvrVer(g.generation), 1);
    }
    // The generation is kept outside this test, so it is put back to 0 for whatever runs next.
    COMMONSVRVER_SetSvrVer(0);
}

TEST_F(SettingsTest, AppInfoRecordRoundTrip) {
    // The record is exactly 324 bytes, with numbers stored low byte first: 0x90 and 0x1F at offset
    // 4 make 0x1F90, which is 8080. The hosts start at 8 and 136, the two single-byte fields are
    // at 296 and 297, and the client version starts at 300.
    std::string wire(324, '\0');
    wire[4] = char(0x90);
    wire[5] = char(0x1F);  // port 8080
    std::memcpy(&wire[8], "web", 3);
    std::memcpy(&wire[136], "files", 5);
    wire[296] = 1;
    wire[297] = 3;
    wire[300] = 7;
    _tagGPSAppInfo info;
    ASSERT_TRUE(info.Decode(wire));
    EXPECT_EQ(info.nWebPort, 8080);
    EXPECT_STREQ(info.szFileSvrIP, "files");
    EXPECT_EQ(info.cUtf8, 1);
    EXPECT_EQ(info.cMapTextLevel, 3);
    EXPECT_EQ(info.nClientVersion, 7);
    // Filled with a value other than zero so that Encode has to write all 324 bytes, gaps and
    // string tails included, for the comparison to hold.
    std::string back(324, '\x55');
    info.Encode(reinterpret_cast<uint8_t*>(back.data()));
    EXPECT_EQ(back, wire);
    // One byte too few is refused, and the record does not keep its earlier values: the port drops
    // from 8080 to 0.
    EXPECT_FALSE(info.Decode(wire.substr(0, 323)));
    EXPECT_EQ(info.nWebPort, 0);
}

// ---------------------------------------------------------------- language

TEST_F(SettingsTest, LanguageChoice) {
    WriteProgram("Lang.ini",
                 "[LANGUAGE]\nCOUNT=3\n[LANG0]\nNAME0=English\nNAME2=Third\n[FILE_NAME]\nFILE0=english\n"
                 "FILE1=chinese traditional\nFILE3=../../../etc/passwd\n");
    StartUp();
    EXPECT_TRUE(std::filesystem::exists(Data() + "/Lang.ini"));  // the user's copy
    std::wstring path;
    COMMONLANG_ReadLanguage(path);
    EXPECT_EQ(path, port::Utf8ToWide(Program() + "Language/english"));
    std::vector<std::wstring> names;
    int selected = -1;
    COMMONLANG_GetLangNames(names, selected);
    // COUNT fixes the number of names. NAME1 is missing from the file, so its place holds an empty
    // string and the later names keep their index.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"English", L"", L"Third"}));
    EXPECT_EQ(selected, 0);

    // Number 2 has no FILE entry and falls back to english. The entry of number 3 tries to climb
    // out of the folder: its leading dots and its slashes become underscores, which leaves one
    // plain name under Language.
    const struct {
        int number;
        const wchar_t* name;
    } cases[] = {{1, L"chinese traditional"}, {2, L"english"}, {3, L"___.._.._etc_passwd"}};
    for (const auto& c : cases) {
        COMMONLANG_SaveLang(c.number);
        EXPECT_EQ(COMMONLANG_GetCurrentLangType(), c.number);
        COMMONLANG_ReadLanguage(path);
        EXPECT_EQ(path, port::Utf8ToWide(Program() + "Language/") + c.name);
        EXPECT_TRUE(port::IsUnder(Program() + "Language", port::WideToUtf8(path)));
    }
    COMMONLANG_SaveLang(1);
    // This call turns the saved number into a file name. The SaveLang(0) after it changes only the
    // number, so the current file and the paths built from it stay on number 1.
    COMMONLANG_ReadLanguage(path);
    COMMONLANG_SaveLang(0);  // takes effect at the next determination only
    EXPECT_EQ(COMMONLANG_GetCurrentLangFile(), L"chinese traditional");
    EXPECT_EQ(COMMONLANG_GetMDVRConfigLangPath(L"808"),
              port::Utf8ToWide(Program() + "MDVRConfig/808/chinese traditional"));
    EXPECT_EQ(COMMONLANG_GetAlarmLangLangPath(L"/x/"), L"/x//chinese traditional");

    // a language the installation added after the user's copy was made is found in the
    // installation's copy
    WriteProgram("Lang.ini", "[LANGUAGE]\nCOUNT=5\n[FILE_NAME]\nFILE0=english\nFILE4=chinese\n");
    COMMONLANG_SaveLang(4);
    COMMONLANG_ReadLanguage(path);
    EXPECT_EQ(path, port::Utf8ToWide(Program() + "Language/chinese"));

    // OnlyEnglish overrides the choice of file but not the saved number, which still reads 1.
    WriteProgram("Lang.ini", "[CONFIG]\nOnlyEnglish=1\n");
    COMMONLANG_SaveLang(1);
    COMMONLANG_ReadLanguage(path);
    EXPECT_EQ(COMMONLANG_GetCurrentLangFile(), L"english");
    EXPECT_EQ(COMMONLANG_GetCurrentLangType(), 1);
}

// ---------------------------------------------------------------- logo and system name

TEST_F(SettingsTest, LogoSourcesAndPlacement) {
    StartUp();
    EXPECT_EQ(COMMONLOGO_GetLevel(), 0);
    EXPECT_EQ(COMMONLOGO_GetLogoFilePath(), L"svrlogo.png");
    // The level is set by looking up the path, which is why it is 0 until GetLogoFilePath has run.
    // It has to be asked for after the path each time.
    EXPECT_EQ(COMMONLOGO_GetLevel(), 3);
    COMMONAPP_SetLoginInfo(L"srv", 1, L"", L"u", L"p");
    COMMONCONFIG_Initialize(1);
    const std::string logo = Data() + "/u_srv/logo/";
    EXPECT_EQ(COMMONLOGO_GetLogoFloderPath(), port::Utf8ToWide(logo));
    EXPECT_EQ(COMMONLOGO_GetTmpLogoFile(), port::Utf8ToWide(logo + "svrlogo.png.tmp"));
    EXPECT_EQ(COMMONLOGO_GetLogoFilePath(), port::Utf8ToWide(logo + "svrlogo.png"));
    EXPECT_EQ(COMMONLOGO_GetLevel(), 3);
    // Adding the files one by one shows the order of preference: the user's logo.png gives level
    // 1, the program's logo_ex.png level 2, and the server's logo, whose path is returned even
    // without a file, level 3.
    WriteProgram("Theme/Logo/logo_ex.png", "png");
    EXPECT_EQ(COMMONLOGO_GetLogoFilePath(), COMMONLOGO_GetLocalLogoPath());
    EXPECT_EQ(COMMONLOGO_GetLevel(), 2);
    WriteData("u_srv/logo/logo.png", "png");
    EXPECT_EQ(COMMONLOGO_GetLogoFilePath(), COMMONLOGO_GetDefineLogoPath());
    EXPECT_EQ(COMMONLOGO_GetLevel(), 1);

    EXPECT_EQ(COMMONLOGO_GetLogoShowRect(), 0);
    const std::string shipped = WriteProgram("Theme/Logo/logo.ini", "[LOGO]\nLEFTRIGHT=2\n");
    EXPECT_EQ(COMMONLOGO_GetLogoShowRect(), 2);
    // The new placement wins on the next read, while the file in the program folder keeps its 2.
    COMMONLOGO_SetLogoShowRect(1);
    EXPECT_EQ(COMMONLOGO_GetLogoShowRect(), 1);
    EXPECT_EQ(ReadFile(shipped), "[LOGO]\nLEFTRIGHT=2\n");
}

TEST_F(SettingsTest, SystemNameFromProgramAndUserCopies) {
    StartUp();
    COMMONAPP_SetLoginInfo(L"srv", 1, L"", L"u", L"p");
    COMMONCONFIG_Initialize(1);
    EXPECT_EQ(COMMONSYSNAME_GetLogoText(), L"");
    EXPECT_EQ(COMMONSYSNAME_GetLogoShowRect(), 0);
    EXPECT_EQ(COMMONSYSNAME_IsUpdateLogoText(), 1);
    WriteData("u_srv/logo.ini", "[NAME]\nNAME=Mine\n[LOGO]\nLEFTRIGHT=1\n");
    EXPECT_EQ(COMMONSYSNAME_GetLogoText(), L"Mine");
    EXPECT_EQ(COMMONSYSNAME_GetLogoShowRect(), 1);
    // Once the program folder has its own logo.ini, its name and placement win over the user's
    // copy, and the text is no longer to be updated.
    WriteProgram("logo.ini", "[NAME]\nNAME=Fixed\n[LOGO]\nNAME=Defined\nLEFTRIGHT=2\n");
    EXPECT_EQ(COMMONSYSNAME_IsUpdateLogoText(), 0);
    EXPECT_EQ(COMMONSYSNAME_GetLogoText(), L"Fixed");
    EXPECT_EQ(COMMONSYSNAME_GetDefineLogoText(), L"Defined");
    EXPECT_EQ(COMMONSYSNAME_GetLogoShowRect(), 2);
    // The write goes to the user's copy, so the two files now differ: 3 there and still 2 in the
    // program folder.
    COMMONSYSNAME_SetLogoShowRect(3);
    EXPECT_EQ(port::GetProfileInt("LOGO", "LEFTRIGHT", 0, Data() + "/u_srv/logo.ini"), 3);
    EXPECT_EQ(port::GetProfileInt("LOGO", "LEFTRIGHT", 0, Program() + "logo.ini"), 2);
    EXPECT_EQ(COMMONSYSNAME_GetConfigPath(), port::Utf8ToWide(Data() + "/u_srv/logo.ini"));
}

}  // namespace
}  // namespace fdtest
