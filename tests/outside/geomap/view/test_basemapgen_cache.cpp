// basemapgen's cache of converted files: a first run converts and keeps the
// result under a key of its inputs; a later run into another program folder
// copies from there instead of converting; an entry that lost a file is made
// anew; a cache that cannot be written only costs the time.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs basemapgen into `out` with the cache at `cache`; its exit code and what it printed.
int RunGen(const fs::path& out, const fs::path& cache, std::string* printed) {
    const std::string cmd = std::string("'") + FD_BASEMAPGEN + "' --gshhg '" + FD_GSHHG_DIR + "' --dcw '" + FD_DCW_DIR +
                            "' --out '" + out.string() + "' --cache '" + cache.string() + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[512];
    printed->clear();
    while (std::fgets(buf, sizeof buf, p)) *printed += buf;
    return ::pclose(p);
}

const char* kOutputs[] = {"BaseMap/world_c.fdbm", "BaseMap/world_l.fdbm", "BaseMap/world_i.fdbm",
                          "BaseMap/world_h.fdbm", "BaseMap/sources.txt", "AdministrativeRegion/english",
                          "AdministrativeRegion/LatitudeAndLongitude"};

TEST(BaseMapGenCache, ConvertsOnceAndCopiesAfterwards) {
    fdtest::TempDir dir;
    const fs::path cache = dir.path() / "cache";
    std::string printed;
    ASSERT_EQ(RunGen(dir.path() / "first", cache, &printed), 0) << printed;
    EXPECT_EQ(printed.find("from the cache"), std::string::npos) << printed;
    // One complete entry.
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(cache)) entries.push_back(e.path());
    ASSERT_EQ(entries.size(), 1u);
    for (const char* f : kOutputs) {
        ASSERT_TRUE(fs::is_regular_file(dir.path() / "first" / f)) << f;
        EXPECT_EQ(ReadAll(entries[0] / f), ReadAll(dir.path() / "first" / f)) << f;
    }

    // Marked in the cache: a second build folder gets the cached bytes, not a new conversion.
    { std::ofstream(entries[0] / "BaseMap/sources.txt", std::ios::trunc) << "from the cache entry\n"; }
    ASSERT_EQ(RunGen(dir.path() / "second", cache, &printed), 0) << printed;
    EXPECT_NE(printed.find("from the cache"), std::string::npos) << printed;
    EXPECT_EQ(ReadAll(dir.path() / "second/BaseMap/sources.txt"), "from the cache entry\n");
    EXPECT_EQ(ReadAll(dir.path() / "second/BaseMap/world_h.fdbm"), ReadAll(dir.path() / "first/BaseMap/world_h.fdbm"));

    // An entry that lost a file is converted again and made whole.
    fs::remove(entries[0] / "BaseMap/world_h.fdbm");
    ASSERT_EQ(RunGen(dir.path() / "third", cache, &printed), 0) << printed;
    EXPECT_EQ(printed.find("from the cache"), std::string::npos) << printed;
    for (const char* f : kOutputs) EXPECT_TRUE(fs::is_regular_file(entries[0] / f)) << f;
    EXPECT_EQ(ReadAll(entries[0] / "BaseMap/sources.txt"), ReadAll(dir.path() / "first/BaseMap/sources.txt"));

    // A cache where none can be written: the files are still made.
    { std::ofstream(dir.path() / "not-a-folder") << "x"; }
    ASSERT_EQ(RunGen(dir.path() / "fourth", dir.path() / "not-a-folder", &printed), 0) << printed;
    EXPECT_NE(printed.find("not cached"), std::string::npos) << printed;
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "fourth/BaseMap/world_h.fdbm"));
}

}  // namespace
