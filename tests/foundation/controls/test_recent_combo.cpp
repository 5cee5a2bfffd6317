// The recent-entry combo box (profile round trip, order, duplicates, settings) and the
// plain-painted combo box face.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <fstream>
#include <sstream>

#include "foundation/controls/mru_combo_box.h"
#include "foundation/controls/mru_combo_box_writer.h"
#include "foundation/controls/skin_combo_box.h"
#include "port/profile.h"
#include "port/ui/testing/uitest.h"
#include "temp_dir.h"

namespace {

using namespace portui;
using namespace uitest;
using namespace fdui;

constexpr UINT kCombo = 1300;

class RecentCombo : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        port::AppProfile::SetPathOverride(dir.str() + "profile.ini");
        ASSERT_TRUE(host.Create(nullptr, QRect(50, 50, 300, 200), 0, WS_POPUP | WS_VISIBLE));
    }
    void TearDown() override {
        host.DestroyWindow();
        // the saves go out on the process-wide writer's thread: on disk before this
        // test's folder goes, or the next test's flush meets their failed writes
        EXPECT_TRUE(CMruListWriter::Instance().Flush());
        port::AppProfile::SetPathOverride({});
    }
    // Configured as the login dialog does it.
    void Configure(CMRUComboBox& c, const char* section = "Server", int max = 30, DWORD style = CBS_DROPDOWN) {
        ASSERT_TRUE(c.CWnd::Create(&host, QRect(10, 10, 150, 24), kCombo, WS_CHILD | WS_VISIBLE | style));
        c.SetSectionName(section);
        c.SetEntryFormat("#%d");
        c.SetAutoSave(1);
        c.SetAutoRefresh(1);
        c.SetMaxCount(max);
        c.LoadList();
        c.RefreshList();
    }
    static std::vector<QString> Items(CComboBox& c) {
        std::vector<QString> v;
        for (int i = 0; i < c.GetCount(); ++i) v.push_back(c.GetLBText(i));
        return v;
    }
    std::string ProfileText() {
        std::ifstream in(dir.str() + "profile.ini");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fdtest::TempDir dir;
    CWnd host;
};

TEST_F(RecentCombo, EntriesSurviveARunNewestFirstAsGiven) {
    {
        CMRUComboBox c;
        Configure(c);
        EXPECT_EQ(c.AddItem(QStringLiteral("10.0.0.1")), 1);
        EXPECT_EQ(c.AddItem(QStringLiteral("Server.Example")), 1);
        EXPECT_EQ(c.AddItem(QStringLiteral("192.168.1.20")), 1);
        EXPECT_EQ(Items(c), (std::vector<QString>{QStringLiteral("192.168.1.20"), QStringLiteral("Server.Example"),
                                                   QStringLiteral("10.0.0.1")}));
    }
    // saves go to the writer thread: wait for the disk
    ASSERT_TRUE(CMruListWriter::Instance().Flush());
    EXPECT_EQ(port::AppProfile::GetString("Server", "#1"), "192.168.1.20");
    EXPECT_EQ(port::AppProfile::GetString("Server", "#3"), "10.0.0.1");
    CMRUComboBox again;
    Configure(again);
    EXPECT_EQ(Items(again), (std::vector<QString>{QStringLiteral("192.168.1.20"), QStringLiteral("Server.Example"),
                                                   QStringLiteral("10.0.0.1")}));
    // an equal entry (letter case ignored) moves to the top instead of repeating
    again.AddItem(QStringLiteral("server.example"));
    EXPECT_EQ(Items(again), (std::vector<QString>{QStringLiteral("server.example"), QStringLiteral("192.168.1.20"),
                                                   QStringLiteral("10.0.0.1")}));
    ASSERT_TRUE(CMruListWriter::Instance().Flush());
    EXPECT_EQ(port::AppProfile::GetString("Server", "#1"), "server.example");
    EXPECT_EQ(port::AppProfile::GetString("Server", "#4"), "");
}

TEST_F(RecentCombo, AnEntryThatBeginsAnotherIsStillShown) {
    CMRUComboBox c;
    Configure(c, "User");
    c.AddItem(QStringLiteral("10.0.0.1"));
    c.AddItem(QStringLiteral("10.0.0.12"));
    c.AddItem(QStringLiteral("admin"));
    c.AddItem(QStringLiteral("adm"));
    EXPECT_EQ(Items(c), (std::vector<QString>{QStringLiteral("adm"), QStringLiteral("admin"), QStringLiteral("10.0.0.12"),
                                               QStringLiteral("10.0.0.1")}));
    // stored entries are unchanged; the drop-down shows the text after the last backslash
    c.AddItem(QStringLiteral("C:\\data\\site"));
    EXPECT_EQ(c.GetLBText(0), QStringLiteral("site"));
    ASSERT_TRUE(CMruListWriter::Instance().Flush());
    EXPECT_EQ(port::AppProfile::GetString("User", "#1"), "C:\\data\\site");
}

TEST_F(RecentCombo, RefreshKeepsTheEditText) {
    CMRUComboBox c;
    Configure(c);
    c.AddItem(QStringLiteral("a.example"));
    c.SetWindowText(QStringLiteral("typed"));
    c.RefreshList();
    EXPECT_EQ(c.GetWindowText(), QStringLiteral("typed"));
}

TEST_F(RecentCombo, TheOldestEntriesGoBeyondTheMaximum) {
    CMRUComboBox c;
    Configure(c, "Server", 3);
    for (const char* e : {"a", "b", "c", "d"}) c.AddItem(QString::fromLatin1(e));
    EXPECT_EQ(Items(c), (std::vector<QString>{QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("b")}));
    ASSERT_TRUE(CMruListWriter::Instance().Flush());
    EXPECT_EQ(port::AppProfile::GetString("Server", "#1"), "d");
    EXPECT_EQ(port::AppProfile::GetString("Server", "#4"), "");
    // a smaller maximum keeps the newest; SetMaxCount answers the previous maximum
    EXPECT_EQ(c.SetMaxCount(2), 3);
    c.RefreshList();
    EXPECT_EQ(Items(c), (std::vector<QString>{QStringLiteral("d"), QStringLiteral("c")}));
    // 0 or less is refused and changes nothing
    EXPECT_EQ(c.SetMaxCount(0), -1);
    EXPECT_EQ(c.SetMaxCount(-4), -1);
    EXPECT_EQ(c.GetMaxCount(), 2);
    // removal by position; out of range does nothing
    c.RemoveItem(5);
    c.RemoveItem(0);
    c.RefreshList();
    EXPECT_EQ(Items(c), (std::vector<QString>{QStringLiteral("c")}));
}

TEST_F(RecentCombo, WithoutValidSettingsNothingIsSaved) {
    {
        CMRUComboBox c;
        ASSERT_TRUE(c.CWnd::Create(&host, QRect(10, 10, 150, 24), kCombo, WS_CHILD | WS_VISIBLE | CBS_DROPDOWN));
        c.SetEntryFormat("#%d");
        EXPECT_EQ(c.SetMaxCount(5), -1);  // no section: the list cannot be built
        EXPECT_EQ(c.AddItem(QStringLiteral("x")), 0);
        EXPECT_EQ(c.LoadList(), 0);
        EXPECT_EQ(c.SaveList(), 0);
        // a format without %d is ignored
        CMRUComboBox d;
        d.SetSectionName("S");
        d.SetEntryFormat("entry");
        EXPECT_EQ(d.LoadList(), 0);
        d.SetEntryFormat("e%d");
        EXPECT_EQ(d.LoadList(), 1);
        EXPECT_EQ(d.SetMaxCount(4), 10);  // a list existed: the previous maximum
    }
    CMruListWriter::Instance().Flush();
    EXPECT_EQ(ProfileText().find("x"), std::string::npos);
}

TEST(RecentEntryNames, TheFormatIsTextNotAPrintfFormat) {
    EXPECT_EQ(CRecentEntryList::EntryName("#%d", 3), "#3");
    EXPECT_EQ(CRecentEntryList::EntryName("File%d", 12), "File12");
    EXPECT_EQ(CRecentEntryList::EntryName("%s%d%n", 1), "%s1%n");
    EXPECT_EQ(CRecentEntryList::EntryName("100%%-%d-%d", 2), "100%-2-%d");
}

TEST_F(RecentCombo, SettingsChangedBeforeASaveRebuildTheList) {
    CMRUComboBox c;
    Configure(c, "First");
    c.AddItem(QStringLiteral("one"));
    c.SetSectionName("Second");
    EXPECT_EQ(c.SaveList(), 1);
    ASSERT_TRUE(CMruListWriter::Instance().Flush());
    EXPECT_EQ(port::AppProfile::GetString("Second", "#1"), "one");
}

// ---- plain-painted combo box ----------------------------------------------------

TEST_F(RecentCombo, SkinComboPaintsAFlatFaceByState) {
    CSkinComboBox c;
    ASSERT_TRUE(c.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | 0xC, QRect(10, 60, 150, 24), &host, kCombo + 1));
    // created as a drop-down list with variable owner-drawn items keeping strings
    EXPECT_EQ(c.GetStyle() & 0x3, CBS_DROPDOWNLIST);
    EXPECT_EQ(c.GetStyle() & 0xC, 0u);
    EXPECT_TRUE(c.GetStyle() & CSkinComboBox::CBS_OWNERDRAWVARIABLE);
    EXPECT_TRUE(c.GetStyle() & CBS_HASSTRINGS);
    c.AddString(QStringLiteral("Dark"));
    c.SetCurSel(0);
    QImage face = Render(c);
    EXPECT_EQ(face.pixelColor(face.width() - 3, face.height() / 2), QColor(251, 250, 251));
    EXPECT_NE(face.pixelColor(face.width() - 3, 0), QColor(251, 250, 251));  // 2 pixels left out at the top
    c.EnableWindow(FALSE);
    face = Render(c);
    EXPECT_EQ(face.pixelColor(face.width() - 3, face.height() / 2), QColor(212, 208, 200));
    Render(host).save(QStringLiteral(FD_RENDER_DIR "/skin_combo.png"));
}

}  // namespace
