// Loads the built alarm plug-ins from the plug-in folder the way the client does
// (every "libalertplug_*" folder, every "libalertplug_*" library in it, in file
// name order) and drives them through their exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "client/plugin/alarm/shared/alarm_plugin_api.h"
#include "foundation/plugin_entity.h"
#include "temp_dir.h"

namespace {

// Wraps a loaded plug-in library and its exports as typed function pointers. Load leads to
// BindExports, after which the pointers can be called until the library is unloaded; an export the
// library lacks is left null.
class CAlarmPlugin : public CPluginEntity {
public:
    PFN_PA_SetModule SetModule = nullptr;
    PFN_PA_SetLangPath SetLangPath = nullptr;
    PFN_PA_SetAlarmActionFilePath SetActionPath = nullptr;
    PFN_PA_Initialize Initialize = nullptr;
    PFN_PA_UnInitialize UnInitialize = nullptr;
    PFN_PA_SendMsg SendMsg = nullptr;
    PFN_PA_IsShowAlarm IsShowAlarm = nullptr;
    PFN_PA_FormatAlarmString FormatAlarmString = nullptr;
    PFN_PA_GetAlarmLinkInfo GetAlarmLinkInfo = nullptr;
    PFN_PA_GetAlarmHandle GetAlarmHandle = nullptr;
    PFN_PA_GetAlarmShield GetAlarmShield = nullptr;
    PFN_PA_FindAlarmShield FindAlarmShield = nullptr;
    PFN_PA_GetDevAction GetDevAction = nullptr;
    PFN_PA_SetDevAction SetDevAction = nullptr;
    PFN_PA_GetDefultAction GetDefultAction = nullptr;
    PFN_PA_SetDefultAction SetDefultAction = nullptr;
    PFN_PA_UpdateAction UpdateAction = nullptr;
    PFN_PA_ReloadAlarmAction ReloadAlarmAction = nullptr;
    PFN_PA_AlarmProcess AlarmProcess = nullptr;
    PFN_PA_AlarmPicUpload AlarmPicUpload = nullptr;

    int BindExports() override {
        Initialize = GetExportAs<PFN_PA_Initialize>("PA_Initialize");
        // PA_Initialize is the one export a plug-in must have; without it binding fails with 1.
        // The rest may be missing, so a caller has to test a pointer such as AlarmProcess, which
        // is null in the first plug-in.
        if (Initialize == nullptr) return 1;
        SetModule = GetExportAs<PFN_PA_SetModule>("PA_SetModule");
        SetLangPath = GetExportAs<PFN_PA_SetLangPath>("PA_SetLangPath");
        SetActionPath = GetExportAs<PFN_PA_SetAlarmActionFilePath>("PA_SetAlarmActionFilePath");
        UnInitialize = GetExportAs<PFN_PA_UnInitialize>("PA_UnInitialize");
        SendMsg = GetExportAs<PFN_PA_SendMsg>("PA_SendMsg");
        IsShowAlarm = GetExportAs<PFN_PA_IsShowAlarm>("PA_IsShowAlarm");
        FormatAlarmString = GetExportAs<PFN_PA_FormatAlarmString>("PA_FormatAlarmString");
        GetAlarmLinkInfo = GetExportAs<PFN_PA_GetAlarmLinkInfo>("PA_GetAlarmLinkInfo");
        GetAlarmHandle = GetExportAs<PFN_PA_GetAlarmHandle>("PA_GetAlarmHandle");
        GetAlarmShield = GetExportAs<PFN_PA_GetAlarmShield>("PA_GetAlarmShield");
        FindAlarmShield = GetExportAs<PFN_PA_FindAlarmShield>("PA_FindAlarmShield");
        GetDevAction = GetExportAs<PFN_PA_GetDevAction>("PA_GetDevAction");
        SetDevAction = GetExportAs<PFN_PA_SetDevAction>("PA_SetDevAction");
        GetDefultAction = GetExportAs<PFN_PA_GetDefultAction>("PA_GetDefultAction");
        SetDefultAction = GetExportAs<PFN_PA_SetDefultAction>("PA_SetDefultAction");
        UpdateAction = GetExportAs<PFN_PA_UpdateAction>("PA_UpdateAction");
        ReloadAlarmAction = GetExportAs<PFN_PA_ReloadAlarmAction>("PA_ReloadAlarmAction");
        AlarmProcess = GetExportAs<PFN_PA_AlarmProcess>("PA_AlarmProcess");
        AlarmPicUpload = GetExportAs<PFN_PA_AlarmPicUpload>("PA_AlarmPicUpload");
        return 0;
    }
    int ClearExports() override {
        // Resets just the pointer BindExports tests. The others keep their old addresses, so after
        // an unload they must not be called until bound again.
        Initialize = nullptr;
        return 0;
    }
    ~CAlarmPlugin() override {
        // PA_UnInitialize lives in the library and has to run before Unload. Unloading here and
        // not in the base destructor also matters: by then virtual calls would no longer reach
        // this class's ClearExports.
        if (IsLoaded() && UnInitialize) UnInitialize();
        Unload();
    }
    void* Module() const { return module_; }
};

std::vector<std::string> FindPluginFiles(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ec;
    // The error_code overload turns a missing or unreadable folder into an empty loop instead of
    // an exception, so a wrong root gives an empty list.
    for (const auto& folder : fs::directory_iterator(root, ec)) {
        // rfind with position 0 compares at the start and nowhere else, a plain starts-with test.
        if (!folder.is_directory() || folder.path().filename().string().rfind("libalertplug_", 0) != 0) continue;
        for (const auto& file : fs::directory_iterator(folder.path(), ec)) {
            const std::string name = file.path().filename().string();
            if (name.rfind("libalertplug_", 0) == 0 && file.path().extension() == ".so") {
                files.push_back(file.path().string());
            }
        }
    }
    // Directory order is unspecified, and Claim gives the alarm to the first taker, so the order
    // has to be fixed here. The folder does not count: z/libalertplug_a.so comes before
    // a/libalertplug_b.so.
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return std::filesystem::path(a).filename() < std::filesystem::path(b).filename();
    });
    return files;
}

class PluginHost : public ::testing::Test {
protected:
    void SetUp() override {
        for (const std::string& file : FindPluginFiles(FD_ALARM_PLUGIN_DIR)) {
            auto plugin = std::make_unique<CAlarmPlugin>();
            ASSERT_EQ(plugin->Load(file), 0) << file;
            EXPECT_EQ(plugin->SetLangPath(u"english"), 1);  // no module handle yet
            // The sequence from here is module handle, language, action folder, then Initialize.
            // The same language call returned 1 just above and succeeds once the handle is set.
            ASSERT_EQ(plugin->SetModule(plugin->Module()), 0);
            ASSERT_EQ(plugin->SetLangPath(u"english"), 0);
            const std::string folder8 = dir_.str();
            const std::u16string folder(folder8.begin(), folder8.end());
            ASSERT_EQ(plugin->SetActionPath(folder.c_str()), 0);
            plugin->Initialize();
            plugins_.push_back(std::move(plugin));
        }
        // The tests index plugins_[0] and plugins_[1] directly; a fatal failure here keeps their
        // bodies from running with fewer.
        ASSERT_EQ(plugins_.size(), 2u);
    }

    // The first plug-in that claims the alarm, as the client picks it.
    CAlarmPlugin* Claim(const uint8_t* whole) {
        for (auto& p : plugins_)
            if (p->IsShowAlarm(whole + 32) == 1) return p.get();
        return nullptr;
    }

    fdtest::TempDir dir_;
    // Declared after dir_ and so destroyed first: the plug-ins uninitialise while their action
    // folder still exists.
    std::vector<std::unique_ptr<CAlarmPlugin>> plugins_;
};

TEST_F(PluginHost, LoadsBothInNameOrderAndRoutesAlarms) {
    EXPECT_NE(plugins_[0]->GetPath().find("libalertplug_common"), std::string::npos);
    EXPECT_EQ(plugins_[0]->AlarmProcess, nullptr);
    EXPECT_EQ(plugins_[0]->AlarmPicUpload, nullptr);
    uint8_t record[kAlarmRecordBytes] = {};
    auto setType = [&](int16_t t, int16_t s) {
        std::memcpy(record + 32 + 112, &t, 2);
        std::memcpy(record + 32 + 114, &s, 2);
    };
    setType(113, 1);
    EXPECT_EQ(Claim(record), plugins_[1].get());
    setType(1, 0);
    EXPECT_EQ(Claim(record), plugins_[0].get());
    // Type 113 with an unregistered sub-type stays unclaimed; the first plug-in does not pick up
    // what the second refuses.
    setType(113, 33);
    EXPECT_EQ(Claim(record), nullptr);

    // Without a fleet: unknown devices give kind 0 and the short texts.
    setType(500, 0);
    EXPECT_EQ(plugins_[0]->GetAlarmHandle(record), 0);
    _tagAlarmTypeText tt{};
    char16_t desc[260] = {};
    // Device -1 is accepted by this plug-in, which still supplies a type text; the other returns 1
    // for the same arguments.
    EXPECT_EQ(plugins_[0]->FormatAlarmString(record + 32, -1, &tt, desc, 260), 0);
    EXPECT_EQ(tt.nEnd, 1);
    EXPECT_NE(tt.szTypeText[0], 0);  // the English word for text 31001 and "(500)"
    EXPECT_EQ(plugins_[1]->FormatAlarmString(record + 32, -1, &tt, desc, 260), 1);
}

TEST_F(PluginHost, ShieldsActionsAndLanguageNames) {
    _tagAlarmTypeInfo info{};
    // The answer is the entry, not the number asked for: 76 comes back as 26, and further down
    // action 69 as 19, 50 lower in both.
    ASSERT_EQ(plugins_[0]->FindAlarmShield(76, &info), 1);
    EXPECT_EQ(info.nType, 26);
    ASSERT_EQ(plugins_[1]->FindAlarmShield(65649, &info), 1);
    EXPECT_NE(info.szName[0], 0);  // English name of custom type 1
    EXPECT_EQ(plugins_[0]->SendMsg(6, 0, 0), 0);

    _tagAlarmActionParam p{};
    p.nAlarmType = 19;
    p.action.nSoundCount = 5;
    ASSERT_EQ(plugins_[0]->SetDefultAction(&p), 0);
    EXPECT_TRUE(std::filesystem::exists(dir_.str() + "default_ex"));
    // Reloading before the read shows that the 5 was saved and not merely held in memory.
    ASSERT_EQ(plugins_[0]->ReloadAlarmAction(), 0);
    _tagAlarmActionParam g{};
    g.nAlarmType = 69;
    ASSERT_EQ(plugins_[0]->GetDefultAction(&g), 0);
    EXPECT_EQ(g.nAlarmType, 19);
    EXPECT_EQ(g.action.nSoundCount, 5);

    // Names that are not plain file names fall back to English.
    for (const char16_t* name : {u"../../english", u"/etc/passwd", u"no-such-language", u""}) {
        // A return of 0 does not tell the caller that the language was found; 1 was the answer in
        // SetUp, when no module handle was set.
        EXPECT_EQ(plugins_[0]->SetLangPath(name), 0);
    }
}

}  // namespace
