#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "settings_fixture.h"

namespace fdtest {
namespace {

using fleetbase::CConfigNuvixINI;

struct ItemCase {
    int no;
    const char* file;  // relative to the data folder
    const char* section;
    const char* key;
    const wchar_t* defText;
    int defInt;
    const char* stored;  // value put in the file
    int storedInt;       // integer read then (ranged items keep the old one)
};

// A few items of every file, each with its default and a value found in its file.
const ItemCase kItems[] = {
    {6, "config.ini", "CONFIG", "PREVIDEOCOVERTIP", L"1", 1, "0", 0},
    {9, "config.ini", "MAP", "MAPTYPE", L"0", 0, "2", 2},
    {11, "config.ini", "CONFIG", "TAVO_LONGINNAME", L"1", 0, "7", 0},  // text item: no integer
    {13, "config.ini", "CONFIG", "DirPort", L"6605", 6605, "7000", 7000},
    {19, "config.ini", "CONFIG", "InputTimeout", L"30000", 30000, "9999", 30000},
    {21, "config.ini", "CONFIG", "POLLING", L"30", 30, "5", 30},
    {21, "config.ini", "CONFIG", "POLLING", L"30", 30, "300", 300},
    {39, "config.ini", "MAP", "LONGITUDE", L"113.93428055555556", 0, "1.5", 0},
    {53, "config.ini", "CONFIG", "ALARMCOUNT", L"1000", 1000, "2000", 2000},
    {74, "config.ini", "CONFIG", "OSDCOLOR", L"2263842", 2263842, "255", 255},
    {76, "config.ini", "CLIENT_LAYOUT", "Layout", L"3", 3, "6", 6},
    {95, "config.ini", "ALARM", "MaxCaptureCount", L"15", 15, " -4x", -4},
    {107, "config.ini", "CONFIG", "DevListDelayTime", L"10000", 10000, "500", 10000},
    {113, "config.ini", "CLIENT_LAYOUT", "PANE_VIEW_MAX", L"4", 4, "13", 4},
    {136, "config.ini", "CONFIG", "AdministrativeregionShow", L"0", 0, "1", 1},
    {137, "config.ini", "CONFIG", "AlarmAddressParse", L"1", 1, "0", 0},
    {37, "UIStyle.ini", "CONFIG", "UI_STYLE", L"1", 1, "2", 2},
    {42, "MapType.ini", "CONFIG", "COUNT", L"0", 0, "5", 5},
    {117, "ver.ini", "FILE_VERSION", "VELMOR", L"", 0, "7.2.1", 7},
    {118, "app.ini", "Alarm", "Shield", L"", 0, "5,7", 5},
    {119, "MapMarker.ini", "MARKER", "bMarker", L"1", 1, "0", 0},
    {120, "app.ini", "NO_ALARM", "NO_GPS", L"0", 0, "1", 1},
    {128, "config.ini", "SHIELD", "LocalPrivilege", L"", 0, "621", 621},
};

bool IsIntItem(int no) {
    return no != 11 && no != 39 && no != 117 && no != 118 && no != 128;
}

TEST_F(SettingsTest, ItemsHaveTheirDefaultsAndReadTheirFileSectionAndKey) {
    StartUp();
    for (const auto& c : kItems) {
        SCOPED_TRACE(c.no);
        EXPECT_EQ(COMMONINI_ReadIniStr(c.no), std::wstring(c.defText));
        EXPECT_EQ(COMMONINI_ReadIniInt(c.no), c.defInt);
    }
    for (const auto& c : kItems) {
        SCOPED_TRACE(std::to_string(c.no) + "=" + c.stored);
        std::filesystem::remove(Data() + "/" + c.file);
        port::FlushProfileCache();
        ASSERT_TRUE(port::WriteProfileString(c.section, c.key, c.stored, Data() + "/" + c.file));
        COMMONINI_Initialize();
        const int got = COMMONINI_ReadIniInt(c.no);
        EXPECT_EQ(got, IsIntItem(c.no) ? c.storedInt : 0);
        if (c.no != 107) {
            EXPECT_EQ(COMMONINI_ReadIniStr(c.no), port::Utf8ToWide(c.stored));
        }
    }
}

TEST_F(SettingsTest, UnregisteredNumbersGiveZeroEmptyAndRefuseWrites) {
    // Before the registry is built nothing is registered.
    COMMONCONFIG_Initialize(0);
    EXPECT_EQ(COMMONINI_ReadIniInt(37), 0);
    EXPECT_EQ(COMMONINI_ReadIniStr(22), L"");
    EXPECT_EQ(COMMONINI_WriteIniInt(6, 1), 0);
    COMMONINI_Initialize();
    for (int n : {-1, 121, 122, 129, 134, 138, 100000}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(COMMONINI_ReadIniInt(n), 0);
        EXPECT_EQ(COMMONINI_ReadIniStr(n), L"");
        EXPECT_EQ(COMMONINI_WriteIniStr(n, L"1"), 0);
    }
    for (int n : {6, 120, 128, 134}) {  // numbered items are not indexed items
        EXPECT_EQ(COMMONINI_ReadIniStrEx(n, 1), L"");
        EXPECT_EQ(COMMONINI_WriteIniStrEx(n, 1, L"x"), 0);
    }
}

TEST_F(SettingsTest, PathItemsAreFixedAndReadOnly) {
    StartUp();
    EXPECT_EQ(COMMONINI_ReadIniStr(0), port::Utf8ToWide(Data() + "/config.ini"));
    EXPECT_EQ(COMMONINI_ReadIniStr(2), port::Utf8ToWide(Program() + "UIStyle.ini"));
    EXPECT_EQ(COMMONINI_ReadIniInt(0), 0);
    EXPECT_EQ(COMMONINI_WriteIniStr(0, L"/tmp/x"), 0);
    COMMONAPP_SetLoginInfo(L"10.0.0.1", 6605, L"", L"op", L"pw");
    COMMONCONFIG_Initialize(1);
    const std::wstring tree = COMMONINI_ReadIniStr(134);
    EXPECT_EQ(tree, port::Utf8ToWide(Data() + "/op_10.0.0.1/TreeInfo/TreeInfo.ini"));
    EXPECT_EQ(COMMONINI_WriteIniStr(134, L"x"), 0);
    EXPECT_EQ(COMMONINI_ReadIniStr(134), tree);
    COMMONINI_Initialize();  // a rebuild drops item 134 until the next login setup
    EXPECT_EQ(COMMONINI_ReadIniStr(134), L"");
}

TEST_F(SettingsTest, WritesAreNotRangeCheckedUntilTheNextBuild) {
    StartUp();
    EXPECT_EQ(COMMONINI_WriteIniInt(21, 1000), 1);
    EXPECT_EQ(COMMONINI_ReadIniInt(21), 1000);
    EXPECT_EQ(port::GetProfileString("CONFIG", "POLLING", "", Data() + "/config.ini"), "1000");
    COMMONINI_Initialize();
    EXPECT_EQ(COMMONINI_ReadIniInt(21), 30);
    EXPECT_EQ(COMMONINI_ReadIniStr(21), L"1000");
}

TEST_F(SettingsTest, CachedValuesSurviveTheFileAndABackupRestoresIt) {
    WriteProgram("config.ini.bak", "[CONFIG]\nDirPort=7100\n");
    StartUp();
    EXPECT_EQ(COMMONINI_ReadIniInt(13), 7100);
    std::filesystem::remove(Data() + "/config.ini");
    port::FlushProfileCache();
    EXPECT_EQ(COMMONINI_ReadIniInt(13), 7100);
    // An existing config.ini is never replaced by the backup.
    WriteData("config.ini", "[CONFIG]\nDirPort=7200\n");
    StartUp();
    EXPECT_EQ(COMMONINI_ReadIniInt(13), 7200);
}

TEST_F(SettingsTest, DownloadAndPictureFoldersFallBackUnderTheDataFolder) {
    const std::string custom = Data() + "/mine/pictures/";
    WriteData("config.ini", "[CONFIG]\nIMGPATH=" + custom + "\n");
    StartUp();
    const std::string down = Data() + "/GPS_DOWNLOAD/DOWNLOAD_FILE/";
    EXPECT_EQ(COMMONINI_ReadIniStr(22), port::Utf8ToWide(down));
    EXPECT_TRUE(std::filesystem::is_directory(down));
    EXPECT_EQ(port::GetProfileString("CONFIG", "DOWNPATH", "", Data() + "/config.ini"), down);
    EXPECT_EQ(COMMONINI_ReadIniStr(23), port::Utf8ToWide(custom));
    EXPECT_TRUE(std::filesystem::is_directory(custom));
}

TEST_F(SettingsTest, IndexedItemsBuildSectionOrKeyFromTheIndex) {
    WriteData("config.ini", "[HOTKEY]\nHOTKEY_3=F3\n[ADDITIONAL_4]\nMaxCount=9\n");
    WriteData("Lang.ini", "[LANGUAGE]\nCUR_LANG=2\n");
    WriteProgram("MapType.ini", "[MAP_2]\nVALUE=sat\nCaption_2=Satellite\nCaption_0=wrong\n");
    StartUp();
    EXPECT_EQ(COMMONINI_ReadIniStrEx(122, 3), L"F3");
    EXPECT_EQ(COMMONINI_ReadIniStrEx(122, 4), L"");
    EXPECT_EQ(COMMONINI_ReadIniStrEx(124, 2), L"sat");
    EXPECT_EQ(COMMONINI_ReadIniStrEx(123, 2), L"Satellite");
    EXPECT_EQ(COMMONINI_ReadIniStrEx(132, 4), L"9");
    EXPECT_EQ(COMMONINI_ReadIniStrEx(132, 5), L"5000");
    EXPECT_EQ(COMMONINI_ReadIniStrEx(131, 5), L"1");
    // Item 129 lives in the per-user TreeInfo.ini: nowhere before login.
    EXPECT_EQ(COMMONINI_WriteIniStrEx(129, 1, L"v1"), 0);
    COMMONAPP_SetLoginInfo(L"srv", 1, L"", L"u", L"p");
    COMMONCONFIG_Initialize(1);
    EXPECT_EQ(COMMONINI_WriteIniStrEx(129, 1, L"v1,v2"), 1);
    EXPECT_EQ(COMMONINI_ReadIniStrEx(129, 1), L"v1,v2");
    EXPECT_EQ(port::GetProfileString("ADDITIONAL_1", "VehiID", "", Data() + "/u_srv/TreeInfo/TreeInfo.ini"), "v1,v2");
    // Indexed writes go to the file every time, nothing is cached.
    EXPECT_EQ(COMMONINI_WriteIniStrEx(121, 0, L"hello"), 1);
    EXPECT_EQ(COMMONINI_ReadIniStrEx(121, 0), L"hello");
}

TEST_F(SettingsTest, LongTextItemsAreCutLaterThanShortOnes) {
    const std::string big(3000, 'x');
    WriteData("config.ini", "[SHIELD]\nLocalPrivilege=" + big + "\n[IONAME]\nTEXT=" + big + "\n");
    StartUp();
    EXPECT_EQ(COMMONINI_ReadIniStr(128).size(), 2598u);
    EXPECT_EQ(COMMONINI_ReadIniStr(83).size(), 258u);
}

TEST_F(SettingsTest, ShippedFilesAreReadUnderTheUsersCopyAndNeverWritten) {
    const std::string shipped = WriteProgram("app.ini", "[Alarm]\nShield=3\n[NO_ALARM]\nNO_GPS=1\n");
    StartUp();
    EXPECT_EQ(COMMONINI_ReadIniStr(118), L"3");
    EXPECT_EQ(COMMONINI_ReadIniInt(120), 1);
    EXPECT_EQ(COMMONINI_WriteIniStr(118, L"8,9"), 1);
    EXPECT_EQ(COMMONINI_ReadIniStr(118), L"8,9");
    EXPECT_EQ(ReadFile(shipped), "[Alarm]\nShield=3\n[NO_ALARM]\nNO_GPS=1\n");
    COMMONINI_Initialize();
    EXPECT_EQ(COMMONINI_ReadIniStr(118), L"8,9");  // the user's copy wins
    EXPECT_EQ(COMMONINI_ReadIniInt(120), 1);       // the shipped copy still answers the rest
}

class RecordingStore : public ISecretStore {
public:
    bool Store(const std::wstring& key, const std::wstring& secret) override {
        map[key] = secret;
        return true;
    }
    std::optional<std::wstring> Find(const std::wstring& key) override {
        auto it = map.find(key);
        if (it == map.end()) return std::nullopt;
        return it->second;
    }
    bool Erase(const std::wstring& key) override {
        map.erase(key);
        return true;
    }
    std::map<std::wstring, std::wstring> map;
};

// Several items written together: each as a single write would leave it, those of one
// file in one write of that file; what is refused is not counted.
TEST_F(SettingsTest, SeveralItemsAreWrittenInOneWriteOfEachFile) {
    StartUp();
    const uint64_t writes = port::ProfileWriteGeneration();
    const std::vector<std::pair<int, std::wstring>> items{
        {13, L"7000"}, {9, L"2"}, {0, L"/tmp/x"} /* read-only */, {120, L"1"}, {99999, L"1"} /* unknown */,
        {51, L"s3cret-batch"} /* kept in the secret store */};
    EXPECT_EQ(COMMONINI_WriteIniStrs(items), 4);
    EXPECT_EQ(port::ProfileWriteGeneration() - writes, 2u) << "config.ini and app.ini, once each";
    EXPECT_EQ(COMMONINI_ReadIniInt(13), 7000);
    EXPECT_EQ(COMMONINI_ReadIniInt(9), 2);
    EXPECT_EQ(COMMONINI_ReadIniInt(120), 1);
    EXPECT_EQ(COMMONINI_ReadIniStr(51), L"s3cret-batch");
    EXPECT_EQ(COMMONINI_ReadIniStr(0), port::Utf8ToWide(Data() + "/config.ini"));
    port::FlushProfileCache();
    EXPECT_EQ(port::GetProfileString("CONFIG", "DirPort", "", Data() + "/config.ini"), "7000");
    EXPECT_EQ(port::GetProfileString("MAP", "MAPTYPE", "", Data() + "/config.ini"), "2");
    EXPECT_EQ(port::GetProfileString("NO_ALARM", "NO_GPS", "", Data() + "/app.ini"), "1");
    EXPECT_EQ(ReadFile(Data() + "/config.ini").find("s3cret-batch"), std::string::npos);
}

// A file that cannot be written costs only its own items: the others are still written,
// and its items keep in memory what their file holds.
TEST_F(SettingsTest, ItemsWrittenTogetherFailOnlyForTheFileThatCannotBeWritten) {
    StartUp();
    const int before = COMMONINI_ReadIniInt(120);
    std::filesystem::remove(Data() + "/app.ini");
    std::filesystem::create_directory(Data() + "/app.ini");  // not a file: no write can replace it
    EXPECT_EQ(COMMONINI_WriteIniStrs({{120, before ? L"0" : L"1"}, {13, L"7001"}}), 1);
    EXPECT_EQ(COMMONINI_ReadIniInt(120), before);
    EXPECT_EQ(COMMONINI_ReadIniInt(13), 7001);
    port::FlushProfileCache();
    EXPECT_EQ(port::GetProfileString("CONFIG", "DirPort", "", Data() + "/config.ini"), "7001");
}

// Queued items are the settings' values at once and reach their files on the writer
// thread: a write made at once since wins, a rebuild keeps them, emptying the settings
// writes them first, and a file that cannot take them is reported by the flush.
TEST_F(SettingsTest, QueuedItemsAreReadAtOnceAndReachTheirFiles) {
    StartUp();
    const std::string config = Data() + "/config.ini", app = Data() + "/app.ini";
    auto onDisk = [](const char* section, const char* key, const std::string& file) {
        port::FlushProfileCache();
        return port::GetProfileString(section, key, "", file);
    };
    const std::vector<std::pair<int, std::wstring>> items{
        {13, L"7002"}, {120, L"1"}, {0, L"/tmp/x"} /* read-only */, {99999, L"1"} /* unknown */,
        {51, L"s3cret-queued"} /* kept in the secret store, at once */};
    EXPECT_EQ(COMMONINI_QueueIniStrs(items), 3);
    EXPECT_EQ(COMMONINI_ReadIniInt(13), 7002);
    EXPECT_EQ(COMMONINI_ReadIniInt(120), 1);
    EXPECT_EQ(COMMONINI_ReadIniStr(51), L"s3cret-queued");
    EXPECT_EQ(COMMONINI_FlushQueued(), 1);
    EXPECT_EQ(CConfigNuvixINI::Instance().QueuedCount(), 0u);
    EXPECT_EQ(onDisk("CONFIG", "DirPort", config), "7002");
    EXPECT_EQ(onDisk("NO_ALARM", "NO_GPS", app), "1");
    EXPECT_EQ(ReadFile(config).find("s3cret-queued"), std::string::npos);

    struct Step {
        const char* what;
        std::function<void()> after;  // what happens between the queueing and the flush
        const char* file;             // what DirPort holds in the end, in memory and on disk
    } steps[] = {
        {"a write at once after it", [] { EXPECT_EQ(COMMONINI_WriteIniStr(13, L"7104"), 1); }, "7104"},
        {"a batch written at once after it", [] { EXPECT_EQ(COMMONINI_WriteIniStrs({{13, L"7105"}}), 1); }, "7105"},
        {"a rebuild of the settings", [] { COMMONINI_Initialize(); }, "7103"},
        {"the settings emptied and built again", [] {
             CConfigNuvixINI::Instance().Clear();
             COMMONINI_Initialize();
         }, "7103"},
        {"a later queueing", [] { COMMONINI_QueueIniStrs({{13, L"7106"}}); }, "7106"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_EQ(COMMONINI_QueueIniStrs({{13, L"7103"}}), 1);
        step.after();
        EXPECT_EQ(COMMONINI_ReadIniStr(13), port::Utf8ToWide(step.file));
        EXPECT_EQ(COMMONINI_FlushQueued(), 1);
        EXPECT_EQ(COMMONINI_ReadIniStr(13), port::Utf8ToWide(step.file));
        EXPECT_EQ(onDisk("CONFIG", "DirPort", config), step.file);
        COMMONINI_Initialize();
        EXPECT_EQ(COMMONINI_ReadIniStr(13), port::Utf8ToWide(step.file)) << "read again from the file";
    }

    // a file that cannot be written: the others are, and the flush tells
    std::filesystem::remove(app);
    std::filesystem::create_directory(app);
    EXPECT_EQ(COMMONINI_QueueIniStrs({{120, L"0"}, {13, L"7201"}}), 2);
    EXPECT_EQ(COMMONINI_FlushQueued(), 0);
    EXPECT_EQ(COMMONINI_FlushQueued(), 1) << "a failure is told once";
    EXPECT_EQ(onDisk("CONFIG", "DirPort", config), "7201");
}

TEST_F(SettingsTest, TheTalkbackPasswordNeverReachesTheIniFile) {
    StartUp();
    EXPECT_EQ(COMMONINI_WriteIniStr(51, L"s3cret-pw"), 1);
    EXPECT_EQ(COMMONINI_ReadIniStr(51), L"s3cret-pw");
    EXPECT_EQ(ReadFile(Data() + "/config.ini").find("s3cret-pw"), std::string::npos);
    EXPECT_EQ(COMMONINI_WriteIniStr(51, L""), 1);
    EXPECT_EQ(COMMONINI_ReadIniStr(51), L"");

    // A clear password left by an older installation moves into the plugged store.
    auto store = std::make_shared<RecordingStore>();
    COMMONSECRET_SetStore(store);
    WriteData("config.ini", "[KeshTALKBACK]\nMSPsw=old-pw\nMSID=42\n");
    COMMONINI_Initialize();
    EXPECT_EQ(COMMONINI_ReadIniStr(51), L"old-pw");
    EXPECT_EQ(store->map.size(), 1u);
    port::FlushProfileCache();
    const std::string file = ReadFile(Data() + "/config.ini");
    EXPECT_EQ(file.find("old-pw"), std::string::npos);
    EXPECT_NE(file.find("MSID"), std::string::npos);
    EXPECT_EQ(COMMONINI_ReadIniStr(51), L"old-pw");
}

// A store that outlives the "process": its contents live in a map the test keeps.
class PersistentStore : public ISecretStore {
public:
    explicit PersistentStore(std::map<std::wstring, std::wstring>* disk) : disk_(disk) {}
    bool Store(const std::wstring& key, const std::wstring& secret) override {
        (*disk_)[key] = secret;
        return true;
    }
    std::optional<std::wstring> Find(const std::wstring& key) override {
        auto it = disk_->find(key);
        if (it == disk_->end()) return std::nullopt;
        return it->second;
    }
    bool Erase(const std::wstring& key) override {
        disk_->erase(key);
        return true;
    }

private:
    std::map<std::wstring, std::wstring>* disk_;
};

TEST_F(SettingsTest, TheTalkbackPasswordSurvivesTwoStarts) {
    StartUp();
    const std::string config = "[KeshTALKBACK]\nMSPsw=old-pw\nMSID=42\n";
    {
        // Only the in-memory store: the clear value stays where it is (it would be
        // lost at the next start otherwise).
        COMMONSECRET_SetStore(nullptr);
        WriteData("config.ini", config);
        for (int start = 0; start < 2; ++start) {
            COMMONINI_Initialize();
            COMMONSECRET_SetStore(nullptr);  // a new process: a new, empty memory store
            EXPECT_EQ(COMMONINI_ReadIniStr(51), L"old-pw") << start;
            port::FlushProfileCache();
            EXPECT_NE(ReadFile(Data() + "/config.ini").find("MSPsw=old-pw\n"), std::string::npos) << start;
        }
    }
    {
        // A persistent store: moved out of the file at the first start, found in the
        // store at the second.
        std::map<std::wstring, std::wstring> disk;
        WriteData("config.ini", config);
        for (int start = 0; start < 2; ++start) {
            COMMONSECRET_SetStore(std::make_shared<PersistentStore>(&disk));
            COMMONINI_Initialize();
            EXPECT_EQ(COMMONINI_ReadIniStr(51), L"old-pw") << start;
            port::FlushProfileCache();
            EXPECT_EQ(ReadFile(Data() + "/config.ini").find("old-pw"), std::string::npos) << start;
        }
        EXPECT_EQ(disk.size(), 1u);
        COMMONSECRET_SetStore(nullptr);
    }
}

// Readers on several threads while a writer changes items and the registry is
// rebuilt: every read sees a whole value (run under the sanitizers).
TEST_F(SettingsTest, ConcurrentReadersSeeWholeValuesWhileAWriterChangesThem) {
    StartUp();
    const std::wstring longA(2000, L'a'), longB(2000, L'b');
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const int polling = COMMONINI_ReadIniInt(21);
                if (polling != 30 && polling != 40 && polling != 50) ++bad;
                const std::wstring shield = COMMONINI_ReadIniStr(128);
                if (!shield.empty() && shield != longA && shield != longB) ++bad;
                if (COMMONINI_ReadIniInt(6) != 1) ++bad;
                COMMONPRIVILEGE_IsPrivilege(621);
                COMMONLAYOUT_IsShowLayoutWnd(8);
                COMMONSHIELD_FindAlarmType(5);
            }
        });
    }
    for (int i = 0; i < 150; ++i) {
        COMMONINI_WriteIniInt(21, i % 2 ? 40 : 50);
        COMMONINI_WriteIniStr(128, i % 2 ? longA : longB);
        if (i % 25 == 0) COMMONINI_Initialize();
        COMMONSHIELD_AddAlarmType(i % 7 + 1, -1);
        _tagUserPrivilege p;
        p.nMode = 1;
        std::snprintf(p.szPrivilege, sizeof p.szPrivilege, "%d,621", 600 + i);
        COMMONPRIVILEGE_SetUserPrivilege(p);
    }
    stop = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace fdtest
