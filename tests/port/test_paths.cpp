/*
 * Checks how names from outside become single path components, how joined and compared paths
 * behave as text, where the data root lands, and how folders are made. The data root case rewrites
 * process-wide environment variables step by step, so its order matters. The private temp folder
 * case then builds on GetDataRoot and relies on FLEETDESK_HOME having been put back.
 */
#include "port/paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "temp_dir.h"

namespace {

using namespace port;

TEST(Paths, CleanPathComponentHostileNames) {
    // Only dots at the front are replaced, inner ones stay. In "../../etc" the two leading dots
    // and the first slash give "___", the next ".." is kept, and the second slash gives "_".
    struct {
        std::string in, out;
    } cases[] = {
        {"../../etc", "___.._etc"},  // separators go; the leading dots too
        {"a/b", "a_b"},
        {"a\\b", "a_b"},
        {"\x01", "_"},
        {"tab\there\x7F", "tab_here_"},
        {".hidden", "_hidden"},
        {"..", "__"},
        {".", "_"},
        {"", "_"},
        {"plain name.mp4", "plain name.mp4"},
        {"a..b", "a..b"},
        {"\xE4\xB8\xAD.jpg", "\xE4\xB8\xAD.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanPathComponent(c.in), c.out) << c.in;
    // Longer than a folder entry may be: cut, on a character.
    const std::string longName = std::string(254, 'a') + "\xE4\xB8\xAD";
    // 254 letters plus a three-byte character make 257 bytes. A plain cut at 255 would keep one
    // stray byte of that character, so the whole character goes.
    EXPECT_EQ(CleanPathComponent(longName), std::string(254, 'a'));
}

TEST(Paths, SafeJoinAndIsUnder) {
    // Components are cleaned one by one before joining, so a slash inside one cannot add a folder
    // level.
    EXPECT_EQ(SafeJoin("/data/", {"../../etc", "passwd"}), "/data/___.._etc/passwd");
    EXPECT_EQ(SafeJoin("/data", {"a/b", ".."}), "/data/a_b/__");
    EXPECT_EQ(SafeJoin("/data/", {}), "/data/");
    EXPECT_EQ(SafeJoin("rel", {"x"}), "rel/x");

    // Dot segments are resolved before comparing, so "/data/x/../../etc" counts as "/etc". A match
    // must end at a separator, which keeps "/database" out of "/data".
    struct {
        const char* base;
        const char* path;
        bool under;
    } cases[] = {
        {"/data", "/data", true},
        {"/data/", "/data/x/y", true},
        {"/data", "/data/x/../y", true},
        {"/data", "/data/../etc", false},
        {"/data", "/database", false},
        {"/data", "/data/x/../../etc", false},
        {"/data", "data/x", false},
        {"/", "/anything", true},
        {"/data", "/../data/x", true},   // ".." at the root stays at the root
        {".", "../x", false},
        {"a", "a//./b", true},
        {"", "/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsUnder(c.base, c.path), c.under) << c.base << " " << c.path;
}

TEST(Paths, DataRootFromEnvironment) {
    const std::string saved = std::getenv("FLEETDESK_HOME");
    fdtest::TempDir dir;
    const std::string home = dir.str() + "deep/home";
    setenv("FLEETDESK_HOME", home.c_str(), 1);
    EXPECT_EQ(GetDataRoot(), home + "/");
    struct stat st;
    ASSERT_EQ(stat(home.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Each variable is unset before the next is tried, so that the next source decides the result.
    unsetenv("FLEETDESK_HOME");
    setenv("XDG_DATA_HOME", dir.str().c_str(), 1);
    EXPECT_EQ(GetDataRoot(), dir.str() + "fleetdesk/");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", (dir.str() + "h").c_str(), 1);
    EXPECT_EQ(GetDataRoot(), dir.str() + "h/.local/share/fleetdesk/");
    // a relative FLEETDESK_HOME would follow the working directory: refused, never the
    // data root (the program does not start with it)
    EXPECT_EQ(RefusedDataRoot(), std::nullopt);
    for (const char* relative : {"rel/home", "./x", "../up", "x"}) {
        setenv("FLEETDESK_HOME", relative, 1);
        EXPECT_EQ(RefusedDataRoot(), std::optional<std::string>(relative));
        EXPECT_EQ(GetDataRoot(), dir.str() + "h/.local/share/fleetdesk/") << relative;
    }
    setenv("FLEETDESK_HOME", home.c_str(), 1);
    EXPECT_EQ(RefusedDataRoot(), std::nullopt);
    // Later tests in this process ask for the data root again.
    setenv("FLEETDESK_HOME", saved.c_str(), 1);
}

TEST(Paths, PrivateTempDirAndMakeDirs) {
    const std::string a = MakePrivateTempDir("dl-../x");
    const std::string b = MakePrivateTempDir("dl-../x");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    // The slash and dots in the label must not lead out of the tmp folder.
    EXPECT_TRUE(IsUnder(GetDataRoot() + "tmp", a));
    EXPECT_EQ(a.back(), '/');
    struct stat st;
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fdtest::TempDir dir;
    EXPECT_TRUE(MakeDirs(dir.str() + "x/y/z", 0750));
    EXPECT_TRUE(MakeDirs(dir.str() + "x/y/z/"));  // already there
    const std::string file = dir.write("f", "x");
    // A plain file blocks the call both as a parent and as the target itself.
    EXPECT_FALSE(MakeDirs(file + "/sub"));
    EXPECT_FALSE(MakeDirs(file));
    EXPECT_FALSE(MakeDirs(""));
}

TEST(Paths, ProgramFolder) {
    const std::string dir = GetAppDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(dir + GetModuleBaseName()));
    EXPECT_EQ(GetModuleBaseName(), "port_paths");
    SetAppDirOverride("/opt/x");
    EXPECT_EQ(GetAppDir(), "/opt/x/");
    SetAppDirOverride("");
    EXPECT_EQ(GetAppDir(), dir);
}

}  // namespace
