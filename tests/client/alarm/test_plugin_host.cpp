// The alarm plug-in host: which folders and files are taken, which plug-in claims
// an alarm, and what a missing entry point answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "client/alarm/alarm_plugin_mgr.h"
#include "client/alarm/alarm_record.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

_tagGPSVehicleAlarm AlarmOfType(int type) {
    _tagGPSVehicleAlarm a{};
    a.nAlarmType = int16_t(type);
    return a;
}

class PluginHostTest : public ::testing::Test {
protected:
    // Places a test plug-in as <root>/<folder>/<file>.
    std::string Place(const std::string& variant, const std::string& folder, const std::string& file,
                      fs::perms extra = fs::perms::none) {
        const fs::path dir = root_.path() / folder;
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        const fs::path to = dir / file;
        fs::copy_file(fs::path(FD_TEST_PLUGIN_DIR) / ("libalertplug_" + variant + ".so"), to,
                      fs::copy_options::overwrite_existing);
        fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec |
                                fs::perms::group_read | fs::perms::others_read | extra);
        return to.string();
    }
    CAlarmPluginMgr::Setup PluginSetup() const { return {root_.str(), u"english", u"/tmp/actions"}; }
    fdtest::TempDir root_;
};

TEST_F(PluginHostTest, TakesLibrariesOnlyFromPrefixedSubFolders) {
    Place("a", "libalertplug_a", "libalertplug_a.so");
    Place("b", "libalertplug_b", "libalertplug_b.so");
    Place("a", ".", "libalertplug_root.so");                  // in the root itself: not taken
    Place("a", "other", "libalertplug_other.so");             // folder without the prefix
    Place("a", "libalertplug_c", "helper.so");                // file without the prefix
    Place("noinit", "libalertplug_n", "libalertplug_n.so");   // no PA_Initialize: refused
    Place("a", "libalertplug_w", "libalertplug_w.so", fs::perms::group_write);   // writable by others
    fs::create_directories(root_.path() / "libalertplug_empty");
    CAlarmPluginMgr mgr;
    mgr.LoadPlugins(PluginSetup());
    EXPECT_EQ(mgr.Count(), 2u);
    mgr.UnloadAll();
    EXPECT_EQ(mgr.Count(), 0u);
}

TEST_F(PluginHostTest, TheFirstByFileNameClaimsAndMissingEntriesAnswerTheirDefault) {
    Place("b", "libalertplug_b", "libalertplug_b.so");
    Place("a", "libalertplug_a", "libalertplug_a.so");
    CAlarmPluginMgr mgr;
    mgr.LoadPlugins(PluginSetup());
    ASSERT_EQ(mgr.Count(), 2u);

    struct Case {
        int type;
        const char16_t* name;  // type text given, null when none claims
    } cases[] = {{1, u"A"}, {2, u"A"}, {3, u"B"}, {4, nullptr}};
    for (const Case& c : cases) {
        const _tagGPSVehicleAlarm a = AlarmOfType(c.type);
        _tagAlarmTypeText text{};
        char16_t desc[260] = {};
        mgr.FormatAlarmString(alarmrec::View(a), fleetbase::DeviceId(1), &text, desc, 260);
        EXPECT_EQ(std::u16string(text.szTypeText), c.name ? c.name : u"") << c.type;
        EXPECT_EQ(mgr.FindPlugin(alarmrec::View(a)) != nullptr, c.name != nullptr) << c.type;
    }
    // claimed: the plug-in's answer; unclaimed: 0
    const _tagGPSVehicleAlarm two = AlarmOfType(2);
    EXPECT_EQ(mgr.GetAlarmHandle(alarmrec::View(two), &two), 9);
    const _tagGPSVehicleAlarm none = AlarmOfType(4);
    EXPECT_EQ(mgr.GetAlarmHandle(alarmrec::View(none), &none), 0);
    // PA_AlarmProcess is exported by neither: the claiming plug-in answers 1
    const _tagGPSVehicleAlarm one = AlarmOfType(1);
    EXPECT_EQ(mgr.AlarmProcess(0, &one), 1);
    EXPECT_EQ(mgr.AlarmProcess(0, &none), 0);
    // the shield look-up goes on until a plug-in answers
    _tagAlarmTypeInfo info{};
    EXPECT_EQ(mgr.FindAlarmShield(2, &info), 7);
    EXPECT_EQ(mgr.FindAlarmShield(99, &info), 0);

    // each plug-in was given its module and started once
    CAlertplugEntity* a = mgr.FindPlugin(alarmrec::View(one));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->SendMsg(1, 0, 0), 1);
    EXPECT_EQ(a->SendMsg(3, 0, 0), 1);
}

TEST_F(PluginHostTest, ASecondLibraryOfTheSameNameIsStoppedAndUnloaded) {
    Place("a", "libalertplug_x", "libalertplug_x.so");
    Place("b", "libalertplug_2", "libalertplug_x.so");
    CAlarmPluginMgr mgr;
    mgr.LoadPlugins(PluginSetup());
    EXPECT_EQ(mgr.Count(), 1u);
    // the first keeps its place: type 3 (only b's) is not claimed
    EXPECT_EQ(mgr.FindPlugin(alarmrec::View(AlarmOfType(3))), nullptr);
    EXPECT_NE(mgr.FindPlugin(alarmrec::View(AlarmOfType(1))), nullptr);
}

TEST(PluginFiles, OnlyFilesNobodyElseCanWriteAreSafe) {
    fdtest::TempDir dir;
    const std::string file = dir.write("p/libalertplug_a.so", "x");
    ::chmod((dir.str() + "p").c_str(), 0755);
    ::chmod(file.c_str(), 0755);
    EXPECT_TRUE(IsSafePluginFile(file));
    ::chmod(file.c_str(), 0775);
    EXPECT_FALSE(IsSafePluginFile(file));
    ::chmod(file.c_str(), 0757);
    EXPECT_FALSE(IsSafePluginFile(file));
    ::chmod(file.c_str(), 0755);
    ::chmod((dir.str() + "p").c_str(), 0777);
    EXPECT_FALSE(IsSafePluginFile(file));
    ::chmod((dir.str() + "p").c_str(), 0755);
    const std::string link = dir.str() + "p/libalertplug_l.so";
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    EXPECT_FALSE(IsSafePluginFile(link));
    EXPECT_FALSE(IsSafePluginFile(dir.str() + "p/missing.so"));
}

}  // namespace
