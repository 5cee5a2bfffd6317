// The configuration plug-in host: which libraries are loaded, which one is chosen
// for a device, what the forwarders give when an entry point is missing.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "client/devcmd/config/cfg_plugin.h"
#include "port/paths.h"
#include "support/temp_dir.h"
#include "test_cfg_plugin.h"

namespace {

namespace fs = std::filesystem;
using fdcfg::CPluginDeviceConfigEntity;
using fdcfg::CPluginDeviceConfigMgr;

std::string PluginDir() { return port::GetAppDir() + "plugin/config/"; }
std::string Lib(const std::string& name) { return PluginDir() + "libcfgpanel_" + name + "/libcfgpanel_" + name + ".so"; }

CfgTestState* StateOf(const std::string& path) {
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return nullptr;
    auto fn = reinterpret_cast<FUN_CFGTEST_State>(::dlsym(h, "CFGTEST_State"));
    CfgTestState* s = fn ? fn() : nullptr;
    ::dlclose(h);  // the host still holds its own reference
    return s;
}

class CfgHostTest : public ::testing::Test {
protected:
    void TearDown() override { CPluginDeviceConfigMgr::Release(); }
    CPluginDeviceConfigMgr& Mgr() { return *CPluginDeviceConfigMgr::GetInstance(); }
    // A plug-in folder of our own holding copies of the test libraries under the given names.
    std::string MakeFolder(std::initializer_list<std::pair<const char*, const char*>> copies) {
        const std::string root = dir_.str() + "config/";
        for (const auto& [from, to] : copies) {
            const std::string sub = root + "libcfgpanel_" + to + "/";
            fs::create_directories(sub);
            fs::copy_file(Lib(from), sub + "libcfgpanel_" + to + ".so", fs::copy_options::overwrite_existing);
            ::chmod(sub.c_str(), 0755);
            ::chmod((sub + "libcfgpanel_" + to + ".so").c_str(), 0755);
        }
        ::chmod(root.c_str(), 0755);
        return root;
    }
    fdtest::TempDir dir_;
};

TEST_F(CfgHostTest, LoadsTheProgramFoldersPluginsAndDropsOnesWithoutTheirRequiredEntryPoint) {
    Mgr().LoadPlugins();
    std::vector<std::string> names, ours;
    for (const auto& [name, e] : Mgr().plugins()) names.push_back(name);
    // the test programs share their folder: plug-ins of other tests' may lie there too
    for (const std::string& n : names)
        for (const char* mine : {"808", "a", "file", "broken"})
            if (n == std::string("libcfgpanel_") + mine + ".so") ours.push_back(n);
    // sorted by name; the library without MDVR_SetConfigFunction is not listed
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(ours, (std::vector<std::string>{"libcfgpanel_808.so", "libcfgpanel_a.so", "libcfgpanel_file.so"}));
    EXPECT_EQ(Mgr().GetDefault(), nullptr);
    // each got its language path, built from its own folder
    for (const char* n : {"808", "a", "file"}) {
        CfgTestState* s = StateOf(Lib(n));
        ASSERT_NE(s, nullptr) << n;
        EXPECT_EQ(s->setLang, 1) << n;
        EXPECT_EQ(std::string(s->langPath).rfind(PluginDir() + "libcfgpanel_" + n + "/language/", 0), 0u) << s->langPath;
    }
    // loading twice in a run does nothing more
    Mgr().LoadPlugins();
    EXPECT_EQ(StateOf(Lib("a"))->setLang, 1);
}

TEST_F(CfgHostTest, ChoosesTheFirstPluginByNameThatAnswersForTheDevice) {
    Mgr().LoadPlugins();
    struct Case {
        int protocol, factory, kind;
        const char* chosen;  // null: none
    } cases[] = {
        {7, 10, 0, "libcfgpanel_808.so"},  // both answer: the name that sorts first wins
        {7, 0, 1, "libcfgpanel_808.so"},
        {8, 0, 0, "libcfgpanel_file.so"},
        {9, 0, 0, nullptr},  // only the dropped library would answer
        {1, 10, 0, nullptr},
    };
    for (const auto& c : cases) {
        CPluginDeviceConfigEntity* e = Mgr().FindPlugin(c.protocol, c.factory, c.kind);
        if (!c.chosen) {
            EXPECT_EQ(e, nullptr) << c.protocol;
            continue;
        }
        ASSERT_NE(e, nullptr) << c.protocol;
        EXPECT_EQ(fs::path(e->GetPath()).filename().string(), c.chosen);
    }
    CfgTestState* s = StateOf(Lib("808"));
    EXPECT_EQ(s->enableArgs[0], 1);
    EXPECT_EQ(s->enableArgs[1], 10);
    EXPECT_EQ(s->enableArgs[2], 0);
}

TEST_F(CfgHostTest, TheCommonPluginIsTheDefaultWhenNoneAnswers) {
    const std::string root = MakeFolder({{"a", "common"}, {"file", "x"}});
    Mgr().ScanFolders(root);
    ASSERT_NE(Mgr().GetDefault(), nullptr);
    EXPECT_EQ(Mgr().FindPlugin(42, 0, 0), Mgr().GetDefault());
    EXPECT_EQ(fs::path(Mgr().FindPlugin(8, 0, 0)->GetPath()).filename().string(), "libcfgpanel_x.so");
}

TEST_F(CfgHostTest, FoldersAndFilesThatDoNotFitAreSkipped) {
    const std::string root = dir_.str() + "cfg/";
    fs::create_directories(root + "libcfgpanel_bad");
    fs::create_directories(root + "other");
    ::chmod(root.c_str(), 0755);
    // not a library at all, under the right name
    { FILE* f = std::fopen((root + "libcfgpanel_bad/libcfgpanel_bad.so").c_str(), "w"); std::fputs("no", f); std::fclose(f); }
    // a good library outside the naming
    fs::copy_file(Lib("a"), root + "other/libcfgpanel_a.so");
    // a library others may replace is not loaded
    fs::create_directories(root + "libcfgpanel_open");
    fs::copy_file(Lib("a"), root + "libcfgpanel_open/libcfgpanel_open.so");
    ::chmod((root + "libcfgpanel_open/libcfgpanel_open.so").c_str(), 0777);
    Mgr().ScanFolders(root);
    EXPECT_TRUE(Mgr().plugins().empty());
    EXPECT_EQ(Mgr().FindPlugin(7, 0, 0), nullptr);
    // a missing folder leaves the table empty
    Mgr().ScanFolders(root + "missing/");
    EXPECT_TRUE(Mgr().plugins().empty());
}

TEST_F(CfgHostTest, OnlyALibraryNamedAfterItsFolderThatNobodyElseCanChangeIsLoaded) {
    struct Case {
        const char* what;
        const char* folder;  // below the plug-in folder
        const char* file;
        std::function<void(const std::string& root, const std::string& path)> arrange;
        bool loaded;
    } cases[] = {
        {"named after its folder", "libcfgpanel_ok", "libcfgpanel_ok.so", nullptr, true},
        {"another name in the folder", "libcfgpanel_ok", "libcfgpanel_evil.so", nullptr, false},
        {"folder writable by the group", "libcfgpanel_ok", "libcfgpanel_ok.so",
         [](const std::string&, const std::string& path) { ::chmod(fs::path(path).parent_path().c_str(), 0775); },
         false},
        {"plug-in folder writable by all", "libcfgpanel_ok", "libcfgpanel_ok.so",
         [](const std::string& root, const std::string&) { ::chmod(root.c_str(), 0777); }, false},
        {"a link to a good library", "libcfgpanel_ok", "libcfgpanel_ok.so",
         [](const std::string&, const std::string& path) {
             fs::rename(path, path + ".real");
             fs::create_symlink(path + ".real", path);
         },
         false},
        {"owned by another user", "libcfgpanel_ok", "libcfgpanel_ok.so",
         [](const std::string&, const std::string& path) {
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
             }
         },
         ::geteuid() != 0},  // only root can give a file away; otherwise the file stays ours
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fdtest::TempDir dir;
        const std::string root = dir.str() + "config/";
        const std::string folder = root + c.folder + "/";
        fs::create_directories(folder);
        const std::string path = folder + c.file;
        fs::copy_file(Lib("a"), path);
        ::chmod(root.c_str(), 0755);
        ::chmod(folder.c_str(), 0755);
        ::chmod(path.c_str(), 0755);
        if (c.arrange) c.arrange(root, path);
        Mgr().ScanFolders(root);
        EXPECT_EQ(Mgr().plugins().count(c.file), c.loaded ? 1u : 0u);
        CPluginDeviceConfigMgr::Release();
    }
}

TEST_F(CfgHostTest, ForwardersCallBoundEntryPointsAndAnswerZeroForMissingOnes) {
    Mgr().LoadPlugins();
    CPluginDeviceConfigEntity* decorated = Mgr().FindPlugin(7, 0, 0);
    ASSERT_NE(decorated, nullptr);
    CfgTestState* s = StateOf(decorated->GetPath());
    // the channel count is looked up by its plain name only
    EXPECT_FALSE(decorated->HasSetDevChannelNum());
    EXPECT_EQ(decorated->SetDevChannelNum(4), 0);
    EXPECT_EQ(s->setChannels, 0);

    CPluginDeviceConfigEntity* plain = Mgr().plugins().at("libcfgpanel_a.so").get();
    CfgTestState* a = StateOf(plain->GetPath());
    EXPECT_EQ(plain->SetDevChannelNum(4), 1);
    EXPECT_EQ(a->channels, 4);
    EXPECT_EQ(plain->SetDevType(3), 1);
    EXPECT_EQ(a->devType, 3);
    const std::wstring path = L"/tmp/\u00e9t\u00e9.cfg";
    a->saveResult = 0;
    EXPECT_EQ(plain->SaveLocalCfgFileAll(&path, 1), 0);
    EXPECT_EQ(std::string(a->savePath), "/tmp/\xc3\xa9t\xc3\xa9.cfg");  // narrowed
    EXPECT_EQ(a->saveFlag, 1);
    a->displayResult = 77;
    EXPECT_EQ(plain->DisplayConfig(5, nullptr), 77);
    EXPECT_EQ(a->displayPathNull, 1);

    // the active plug-in gets the messages; none active: 0 and nothing is called
    int msg = 0;
    a->preTranslateResult = 1;
    EXPECT_EQ(Mgr().PreTranslateMessage(&msg), 0);
    EXPECT_EQ(a->preTranslate, 0);
    Mgr().SetActive(plain);
    EXPECT_EQ(Mgr().PreTranslateMessage(&msg), 1);
    EXPECT_EQ(a->lastMsg, &msg);
    Mgr().SetActive(nullptr);

    // an entity without a library answers the fixed values
    CPluginDeviceConfigEntity empty;
    EXPECT_EQ(empty.IsLoadConfigFile(), 0);
    EXPECT_EQ(empty.GetDisplayWidth(), 0);
    EXPECT_EQ(empty.ActivePage(), 0);
    EXPECT_EQ(empty.SaveLocalCfgFile(&path, 0), 0);
    EXPECT_EQ(empty.DllPreTranslateMessage(&msg), 0);
    EXPECT_FALSE(empty.IsEnableDll(7, 0, 0));
}

TEST(CfgParamLength, OnlyZeroTo1024IsUsable) {
    for (int32_t n : {0, 1, 1024}) EXPECT_TRUE(fdcfg::ValidParamLength(n)) << n;
    for (int32_t n : {-1, 1025, INT32_MIN, INT32_MAX}) EXPECT_FALSE(fdcfg::ValidParamLength(n)) << n;
}

}  // namespace
