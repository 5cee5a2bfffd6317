// The alarm plug-in host: which folders and files are taken, which plug-in claims
// an alarm, what a missing entry point answers, and what a plug-in is given when it
// starts after being bound.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

// Whether the library at `path` is loaded in the process.
bool Resident(const std::string& path) {
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
}

// What a loaded test plug-in tells of its start.
struct Started {
    int initialised = -1;  // -1: the library is not loaded
    bool moduleSet = false;
    std::u16string language, folder;  // as given when it was initialised
};

Started StartOf(const std::string& path) {
    Started out;
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return out;
    using StartedWith = int (*)(char16_t*, char16_t*, int);
    auto startedWith = reinterpret_cast<StartedWith>(::dlsym(h, "TEST_StartedWith"));
    auto sendMsg = reinterpret_cast<PFN_PA_SendMsg>(::dlsym(h, "PA_SendMsg"));
    if (startedWith && sendMsg) {
        char16_t language[260] = {}, folder[260] = {};
        out.initialised = startedWith(language, folder, 260);
        out.language = language;
        out.folder = folder;
        out.moduleSet = sendMsg(3, 0, 0) != 0;
    }
    ::dlclose(h);
    return out;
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

// Binding (which may run before the login) loads the libraries and nothing more: no
// plug-in is given its module or folders, initialised, or asked about an alarm; a
// start without the user's action folder starts nothing.
TEST_F(PluginHostTest, BindingStartsNothing) {
    const std::string a = Place("a", "libalertplug_a", "libalertplug_a.so");
    const std::string b = Place("b", "libalertplug_b", "libalertplug_b.so");
    CAlarmPluginMgr mgr;
    mgr.BindPlugins(root_.str());
    EXPECT_TRUE(mgr.Bound());
    EXPECT_FALSE(mgr.Started());
    EXPECT_EQ(mgr.BoundCount(), 2u);
    EXPECT_EQ(mgr.Count(), 0u);
    for (const std::string& path : {a, b}) {
        const Started s = StartOf(path);
        EXPECT_EQ(s.initialised, 0) << path;
        EXPECT_FALSE(s.moduleSet) << path;
    }
    // a bound plug-in claims no alarm
    const _tagGPSVehicleAlarm one = AlarmOfType(1);
    EXPECT_EQ(mgr.FindPlugin(alarmrec::View(one)), nullptr);
    _tagAlarmTypeText text{};
    char16_t desc[260] = {};
    mgr.FormatAlarmString(alarmrec::View(one), fleetbase::DeviceId(1), &text, desc, 260);
    EXPECT_EQ(std::u16string(text.szTypeText), u"");

    CAlarmPluginMgr::Setup noFolder = PluginSetup();
    noFolder.actionPath.clear();
    EXPECT_FALSE(mgr.StartPlugins(noFolder));
    EXPECT_FALSE(mgr.Started());
    EXPECT_EQ(mgr.BoundCount(), 2u);
    EXPECT_EQ(StartOf(a).initialised, 0);

    // bound only, they are let go without a stop
    mgr.UnloadAll();
    EXPECT_FALSE(Resident(a));
    EXPECT_FALSE(Resident(b));
    EXPECT_FALSE(mgr.Bound());
}

// However binding and starting follow each other, each library is loaded once and
// initialised once, with the language and the action folder of the first start that
// had a folder, given before it was initialised.
TEST_F(PluginHostTest, EachLibraryStartsOnceWithTheFolderOfTheStart) {
    enum class Step { kBind, kStart, kStartOther, kStartNoFolder, kLoad, kLoadOther };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"bound before the folder is known, then started", {Step::kBind, Step::kStart}},
        {"bound twice, then started", {Step::kBind, Step::kBind, Step::kStart}},
        {"bound, then loaded", {Step::kBind, Step::kLoad}},
        {"loaded, then loaded with another folder", {Step::kLoad, Step::kLoadOther}},
        {"started with nothing bound", {Step::kStart}},
        {"started, then started with another folder", {Step::kBind, Step::kStart, Step::kStartOther}},
        {"a start without a folder, then one with it", {Step::kBind, Step::kStartNoFolder, Step::kStart}},
    };
    const std::string a = Place("a", "libalertplug_a", "libalertplug_a.so");
    const std::string b = Place("b", "libalertplug_b", "libalertplug_b.so");
    const CAlarmPluginMgr::Setup user = {root_.str(), u"english", u"/home/op/data/admin_10.0.0.1/AlarmAction/"};
    const CAlarmPluginMgr::Setup other = {root_.str(), u"chinese", u"/home/op/data/guest_10.0.0.1/AlarmAction/"};
    CAlarmPluginMgr::Setup noFolder = user;
    noFolder.actionPath.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CAlarmPluginMgr mgr;
            for (Step step : c.steps) {
                switch (step) {
                    case Step::kBind: mgr.BindPlugins(root_.str()); break;
                    case Step::kStart: EXPECT_TRUE(mgr.StartPlugins(user)); break;
                    case Step::kStartOther: EXPECT_TRUE(mgr.StartPlugins(other)); break;
                    case Step::kStartNoFolder: EXPECT_FALSE(mgr.StartPlugins(noFolder)); break;
                    case Step::kLoad: mgr.LoadPlugins(user); break;
                    case Step::kLoadOther: mgr.LoadPlugins(other); break;
                }
            }
            EXPECT_TRUE(mgr.Started());
            EXPECT_EQ(mgr.Count(), 2u);
            EXPECT_EQ(mgr.BoundCount(), 0u);
            EXPECT_EQ(mgr.ActionPath(), user.actionPath);
            for (const std::string& path : {a, b}) {
                const Started s = StartOf(path);
                EXPECT_EQ(s.initialised, 1) << path;
                EXPECT_TRUE(s.moduleSet) << path;
                EXPECT_EQ(s.language, user.language) << path;
                EXPECT_EQ(s.folder, user.actionPath) << path;
            }
            EXPECT_NE(mgr.FindPlugin(alarmrec::View(AlarmOfType(3))), nullptr);
        }
        // every load was matched by its unload: no library was loaded twice
        EXPECT_FALSE(Resident(a));
        EXPECT_FALSE(Resident(b));
    }
}

// The plug-in folder is looked through once for the program's run, also when it
// holds no plug-in; an unload lets the next load look again.
TEST_F(PluginHostTest, AFolderWithoutPluginsIsLookedThroughOnce) {
    CAlarmPluginMgr mgr;
    mgr.LoadPlugins(PluginSetup());
    EXPECT_TRUE(mgr.Started());
    EXPECT_EQ(mgr.Count(), 0u);
    const std::string a = Place("a", "libalertplug_a", "libalertplug_a.so");
    mgr.BindPlugins(root_.str());
    mgr.LoadPlugins(PluginSetup());
    EXPECT_EQ(mgr.Count(), 0u);
    EXPECT_FALSE(Resident(a));
    mgr.UnloadAll();
    mgr.LoadPlugins(PluginSetup());
    EXPECT_EQ(mgr.Count(), 1u);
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
