// The recent lists' writer: saves of one section merge, every section of a file goes
// out in one replace, the last state is on disk after a flush or at the writer's end,
// a failed write leaves the old file and keeps the state for the next try, and the
// recent-entry combo box loads a state that is still on its way to the disk.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>

#include "foundation/controls/mru_combo_box.h"
#include "foundation/controls/mru_combo_box_writer.h"
#include "port/ini.h"
#include "port/profile.h"
#include "port/ui/testing/uitest.h"
#include "temp_dir.h"

namespace {

using fdui::CMruListWriter;
using Entries = CMruListWriter::Entries;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Entries Numbered(std::initializer_list<const char*> texts) {
    Entries e;
    int n = 0;
    for (const char* t : texts) e.emplace_back("#" + std::to_string(++n), t);
    return e;
}

class MruWriter : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.str() + "profile.ini";
        port::FlushProfileCache();
    }
    Entries OnDisk(const std::string& section) {
        port::FlushProfileCache();
        return port::GetProfileSection(section, path);
    }
    fdtest::TempDir dir;
    std::string path;
};

TEST_F(MruWriter, HeldSavesMergeAndGoOutInOneReplaceNewestWinning) {
    CMruListWriter w;
    port::WriteProfileString("Other", "keep", "1", path);
    w.SetHeld(true);
    w.Post(path, "Nuvix-Ostrel-IP", Numbered({"a"}));
    w.Post(path, "Nuvix-Ostrel-User", Numbered({"admin"}));
    w.Post(path, "Nuvix-Ostrel-IP", Numbered({"b", "a"}));
    w.Post(path, "Nuvix-Ostrel-IP", Numbered({"c", "b", "a"}));
    // nothing on disk yet; what waits is the newest content
    EXPECT_TRUE(OnDisk("Nuvix-Ostrel-IP").empty());
    EXPECT_EQ(w.Pending(path, "Nuvix-Ostrel-IP"), Numbered({"c", "b", "a"}));
    EXPECT_EQ(w.Pending(path, "Nuvix-Ostrel-User"), Numbered({"admin"}));
    EXPECT_FALSE(w.Pending(path, "user-psw-ip").has_value());
    ASSERT_TRUE(w.Flush());
    EXPECT_EQ(w.Writes(), 1u);
    EXPECT_EQ(OnDisk("Nuvix-Ostrel-IP"), Numbered({"c", "b", "a"}));
    EXPECT_EQ(OnDisk("Nuvix-Ostrel-User"), Numbered({"admin"}));
    EXPECT_EQ(port::GetProfileString("Other", "keep", "", path), "1");  // other sections untouched
    EXPECT_FALSE(w.Pending(path, "Nuvix-Ostrel-IP").has_value());
}

TEST_F(MruWriter, ASectionIsReplacedWholeAndAnEqualSaveWritesNothing) {
    CMruListWriter w;
    w.Post(path, "S", Numbered({"one", "two", "three"}));
    ASSERT_TRUE(w.Flush());
    // a shorter list leaves no stale "#3"
    w.Post(path, "S", Numbered({"two", "one"}));
    ASSERT_TRUE(w.Flush());
    EXPECT_EQ(OnDisk("S"), Numbered({"two", "one"}));
    const uint64_t writes = w.Writes();
    const std::string before = ReadAll(path);
    w.Post(path, "S", Numbered({"two", "one"}));
    ASSERT_TRUE(w.Flush());
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(w.Writes(), writes + 1);  // a pass, but the file is not replaced (same bytes)
    // no entries: the section goes
    w.Post(path, "S", {});
    ASSERT_TRUE(w.Flush());
    EXPECT_TRUE(port::GetProfileSectionNames(path).empty());
}

TEST_F(MruWriter, TheLastStateIsOnDiskWhenTheWriterEnds) {
    {
        CMruListWriter w;
        for (int i = 0; i < 50; ++i) w.Post(path, "S", Numbered({i % 2 ? "odd" : "even", "first"}));
        w.Post(path, "S", Numbered({"last", "first"}));
    }  // no flush: the end of the writer writes what waits
    EXPECT_EQ(OnDisk("S"), Numbered({"last", "first"}));
    // after the end a save is written on the caller's thread
    CMruListWriter w;
    w.Shutdown();
    w.Post(path, "S", Numbered({"late"}));
    EXPECT_EQ(OnDisk("S"), Numbered({"late"}));
}

TEST_F(MruWriter, AFailedWriteLeavesTheOldFileAndIsTriedAgain) {
    CMruListWriter w;
    w.Post(path, "S", Numbered({"old"}));
    ASSERT_TRUE(w.Flush());
    const std::string old = ReadAll(path);
    // files may not grow beyond what the old one holds: the new content cannot be written
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = old.size() + 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string big(200, 'x');
    w.Post(path, "S", Numbered({big.c_str(), "old"}));
    const bool flushed = w.Flush();
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(flushed);
    EXPECT_GE(w.Failures(), 1u);  // the post's pass and the flush's both fail
    EXPECT_EQ(ReadAll(path), old);
    // nothing is lost: the state waits and the next flush writes it
    EXPECT_EQ(w.Pending(path, "S"), Numbered({big.c_str(), "old"}));
    ASSERT_TRUE(w.Flush());
    EXPECT_EQ(OnDisk("S"), Numbered({big.c_str(), "old"}));
}

// A file that can never be written is given up after a few attempts: it no longer
// fails every later flush, and the other files go on being written.
TEST_F(MruWriter, AFileThatCannotBeWrittenIsGivenUpAndLaterFlushesSucceed) {
    CMruListWriter w;
    const std::string blocked = dir.str() + "not-a-folder";
    { std::ofstream(blocked) << "a file where a folder should be"; }
    const std::string bad = blocked + "/profile.ini";
    w.Post(bad, "S", Numbered({"lost"}));
    w.Post(path, "S", Numbered({"kept"}));
    EXPECT_FALSE(w.Flush());
    EXPECT_EQ(OnDisk("S"), Numbered({"kept"}));  // the other file is written all the same
    bool flushed = false;
    for (int i = 0; i < CMruListWriter::kMaxAttempts + 1 && !flushed; ++i) flushed = w.Flush();
    EXPECT_TRUE(flushed);
    EXPECT_FALSE(w.Pending(bad, "S").has_value());
    const uint64_t failures = w.Failures();
    EXPECT_LE(failures, uint64_t(CMruListWriter::kMaxAttempts));
    w.Post(path, "S", Numbered({"next", "kept"}));
    EXPECT_TRUE(w.Flush());
    EXPECT_EQ(w.Failures(), failures);  // not tried again
    EXPECT_EQ(OnDisk("S"), Numbered({"next", "kept"}));
}

// ---- the recent-entry combo box on the writer ----------------------------------------

class ComboOnWriter : public MruWriter {
protected:
    void SetUp() override {
        MruWriter::SetUp();
        uitest::App();
        port::AppProfile::SetPathOverride(path);
        ASSERT_TRUE(host.Create(nullptr, QRect(50, 50, 300, 200), 0, portui::WS_POPUP | portui::WS_VISIBLE));
    }
    void TearDown() override {
        CMruListWriter::Instance().SetHeld(false);
        CMruListWriter::Instance().Flush();
        host.DestroyWindow();
        port::AppProfile::SetPathOverride({});
    }
    void Configure(fdui::CMRUComboBox& c, portui::UINT id) {
        ASSERT_TRUE(c.CWnd::Create(&host, QRect(10, 10, 150, 24), id, portui::WS_CHILD | portui::CBS_DROPDOWN));
        c.SetSectionName("Nuvix-Ostrel-IP");
        c.SetEntryFormat("#%d");
        c.SetAutoSave(1);
        c.SetAutoRefresh(1);
        c.SetMaxCount(30);
        c.LoadList();
        c.RefreshList();
    }
    portui::CWnd host;
};

TEST_F(ComboOnWriter, AListLoadedWhileASaveWaitsShowsThatSave) {
    CMruListWriter& w = CMruListWriter::Instance();
    w.SetHeld(true);
    {
        fdui::CMRUComboBox first;
        Configure(first, 1300);
        first.AddItem(QStringLiteral("10.0.0.1"));
        first.AddItem(QStringLiteral("10.0.0.2"));
    }
    fdui::CMRUComboBox second;
    Configure(second, 1301);
    ASSERT_EQ(second.GetCount(), 2);
    EXPECT_EQ(second.GetLBText(0), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(second.GetLBText(1), QStringLiteral("10.0.0.1"));
    ASSERT_TRUE(w.Flush());
    EXPECT_EQ(OnDisk("Nuvix-Ostrel-IP"), Numbered({"10.0.0.2", "10.0.0.1"}));
}

TEST_F(ComboOnWriter, ClosingAnUnchangedListSavesNothing) {
    CMruListWriter& w = CMruListWriter::Instance();
    {
        fdui::CMRUComboBox c;
        Configure(c, 1300);
        c.AddItem(QStringLiteral("a.example"));
    }
    ASSERT_TRUE(w.Flush());
    const std::string before = ReadAll(path);
    w.SetHeld(true);
    {
        fdui::CMRUComboBox c;
        Configure(c, 1300);
    }  // loaded and closed: the save on destruction has nothing new
    EXPECT_FALSE(w.Pending(path, "Nuvix-Ostrel-IP").has_value());
    w.SetHeld(false);
    ASSERT_TRUE(w.Flush());
    EXPECT_EQ(ReadAll(path), before);
}

}  // namespace
