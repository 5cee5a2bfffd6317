/*
 * Checks how CUpgradeInfo turns the text of an upgrade.ini into a product record, a map of modules
 * and three version numbers. The fixture writes the text into a temporary folder, loads it into
 * its one info_ object and hands that object back for the tests to query. Repeated loads in a test
 * reuse the object, so leftovers of an earlier file would show up as wrong values.
 */
#include "foundation/upgrade_info.h"

#include <gtest/gtest.h>

#include <string>

#include "port/ini.h"
#include "support/temp_dir.h"

namespace {

// Loads `content` as the version file of a fresh folder.
class UpgradeInfoTest : public testing::Test {
protected:
    // The returned reference is info_ itself, so a second call in the same test changes what an
    // earlier reference shows. The flush stands between writing and loading because the file is
    // rewritten under the same path.
    CUpgradeInfo& Load(const std::string& content) {
        dir_.write("upgrade.ini", content);
        port::FlushProfileCache();
        info_.Load(dir_.str());
        return info_;
    }
    fdtest::TempDir dir_;
    CUpgradeInfo info_;
};

}  // namespace

TEST_F(UpgradeInfoTest, ReadsProductAndModules) {
    const CUpgradeInfo& info = Load(
        "[PRODUCT]\n"
        "VERSION=614 build 2\n"
        "SHA1=abcdef\n"
        "KEY_MODULE=fleetdesk\n"
        "[libplatlink]\n"
        "VERSION=2.1.0\n"
        "PATH=libplatlink.so\n"
        "SHA1=0123\n"
        "FILE_LENGTH=123456\n"
        "MAIN_VER=2\n"
        "FUN_VER=1\n"
        "FUN_SUB_VER=9\n"
        "[libsublink]\n"
        "VERSION=1.0\n"
        "MAIN_VER=1\n");

    EXPECT_EQ(info.GetFilePath(), dir_.str() + "upgrade.ini");
    EXPECT_EQ(info.GetProduct().version, "614 build 2");
    EXPECT_EQ(info.GetProduct().sha1, "abcdef");
    EXPECT_EQ(info.GetProduct().keyModule, "fleetdesk");
    EXPECT_EQ(info.GetProductVersion(), 614);

    const auto& modules = info.GetModules();
    ASSERT_EQ(modules.count("libplatlink"), 1u);
    const UpgradeModule& platlink = modules.at("libplatlink");
    EXPECT_EQ(platlink.name, "libplatlink");
    EXPECT_EQ(platlink.version, "2.1.0");
    EXPECT_EQ(platlink.path, "libplatlink.so");
    EXPECT_EQ(platlink.sha1, "0123");
    EXPECT_EQ(platlink.fileLength, 123456);
    ASSERT_EQ(modules.count("libsublink"), 1u);
    EXPECT_EQ(modules.at("libsublink").fileLength, 0);
    EXPECT_EQ(modules.count("PRODUCT"), 0u);

    // The three numbers come from the last module section read, missing keys as 0.
    EXPECT_EQ(modules.size(), 2u);
    // libsublink follows libplatlink in the text, so its 1 replaces 2, and its absent FUN_VER and
    // FUN_SUB_VER put 0 in place of 1 and 9.
    EXPECT_EQ(info.GetMainVer(), 1);
    EXPECT_EQ(info.GetFunVer(), 0);
    EXPECT_EQ(info.GetFunSubVer(), 0);
}

TEST_F(UpgradeInfoTest, LowerCaseProductSectionIsAModule) {
    const CUpgradeInfo& info = Load("[product]\nVERSION=7\n[mod]\nMAIN_VER=3\nFUN_VER=4\nFUN_SUB_VER=5\n");
    ASSERT_EQ(info.GetModules().count("product"), 1u);
    EXPECT_EQ(info.GetModules().at("product").version, "7");
    EXPECT_EQ(info.GetMainVer(), 3);
    EXPECT_EQ(info.GetFunVer(), 4);
    EXPECT_EQ(info.GetFunSubVer(), 5);
}

TEST_F(UpgradeInfoTest, ProductVersionIsTheLeadingNumber) {
    // Reading stops at the first character that cannot continue the number, so 6.14 gives 6;
    // leading blanks are skipped and a minus sign counts. The eleven-digit value does not fit 32
    // bits and gives 0, not a clamped maximum.
    struct Case {
        const char* version;
        int expected;
    } cases[] = {
        {"614", 614}, {"6.14", 6}, {"", 0}, {"v6", 0}, {"  42x", 42}, {"-3", -3}, {"99999999999", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(Load(std::string("[PRODUCT]\nVERSION=") + c.version + "\n").GetProductVersion(), c.expected);
    }
}

TEST_F(UpgradeInfoTest, TextsAreBoundedToTheirFields) {
    const std::string longText(300, 'v');
    const std::string longName(40, 'm');
    const CUpgradeInfo& info = Load("[PRODUCT]\nVERSION=" + longText + "\nSHA1=" + longText + "\nKEY_MODULE=" +
                                    longText + "\n[" + longName + "]\nVERSION=" + longText + "\nPATH=" + longText +
                                    "\nSHA1=" + longText + "\n");
    // The product's version is cut to 31 characters, a module's to 127.
    EXPECT_EQ(info.GetProduct().version, std::string(31, 'v'));
    EXPECT_EQ(info.GetProduct().sha1, std::string(127, 'v'));
    EXPECT_EQ(info.GetProduct().keyModule, std::string(31, 'v'));
    ASSERT_EQ(info.GetModules().size(), 1u);
    // Taken by position, not by key, so the check does not depend on whether the map key is cut
    // like the name.
    const UpgradeModule& module = info.GetModules().begin()->second;
    EXPECT_EQ(module.name, std::string(31, 'm'));
    EXPECT_EQ(module.version, std::string(127, 'v'));
    EXPECT_EQ(module.path, std::string(127, 'v'));
    EXPECT_EQ(module.sha1, std::string(127, 'v'));
}

TEST_F(UpgradeInfoTest, MissingFileAndReload) {
    Load("[PRODUCT]\nVERSION=5\n[a]\nVERSION=1\n");
    ASSERT_EQ(info_.GetProductVersion(), 5);
    // A folder without the file: loading must replace, not merge, so the 5 and module a vanish
    // while the folder still changes.
    fdtest::TempDir empty;
    info_.Load(empty.str());
    EXPECT_EQ(info_.GetProductVersion(), 0);
    EXPECT_EQ(info_.GetProduct().version, "");
    EXPECT_TRUE(info_.GetModules().empty());
    EXPECT_EQ(info_.GetFolder(), empty.str());

    CUpgradeInfo fresh;
    EXPECT_EQ(fresh.GetProductVersion(), 0);
    EXPECT_TRUE(fresh.GetModules().empty());
}
