// Handing local files to the desktop: the player gets the path as one argument, a
// missing player leads to its web page, and a "picture" of another type is never
// opened, only shown in its folder.
#include <sys/stat.h>

#include "client/topbar/shell_open.h"
#include "record_fixture.h"

using namespace fdrecord;
using rectest::RecordPage;

namespace {

// The runners installed in SetUp capture nothing, so they record here, outside the fixture:
// program or player first, what it was given second. The vectors outlive a single test, so SetUp
// empties them.
std::vector<std::pair<std::string, std::vector<std::string>>> g_runs;
std::vector<std::pair<std::string, std::string>> g_players;

class LocalOpen : public RecordPage {
protected:
    void SetUp() override {
        RecordPage::SetUp();
        g_runs.clear();
        g_players.clear();
        // Nothing is really started: the call is only noted, and true is returned as if the launch
        // had worked.
        fdtopbar::SetProcessRunnerForTesting([](const std::string& p, const std::vector<std::string>& a) {
            g_runs.emplace_back(p, a);
            return true;
        });
        SetPlayerRunnerForTesting([](const std::string& player, const std::string& file) {
            g_players.emplace_back(player, file);
            return true;
        });
    }
    void TearDown() override {
        // Both runners are set outside the fixture object and would otherwise stay in place after
        // this test.
        fdtopbar::SetProcessRunnerForTesting(nullptr);
        SetPlayerRunnerForTesting(nullptr);
        RecordPage::TearDown();
    }
};

}  // namespace

TEST_F(LocalOpen, PlayerGetsThePathAsItsOnlyArgument) {
    const std::string player = program_.str() + "fdplayer";
    { std::ofstream(player) << "#!/bin/sh\n"; }
    ::chmod(player.c_str(), 0755);
    // A shell would split this name at the spaces and the semicolon and expand $(y), so an exact
    // match below shows that the path arrives unaltered.
    const std::string file = home_.str() + "a b; rm -rf x $(y).grec";
    Info().PlayLocalFile(file, kFileRecording);
    ASSERT_EQ(g_players.size(), 1u);
    EXPECT_EQ(g_players[0].first, player);
    EXPECT_EQ(g_players[0].second, file);
    EXPECT_TRUE(tips_.empty());
}

TEST_F(LocalOpen, WithoutAPlayerItsDownloadPageIsOffered) {
    tipAnswer_ = portui::IDOK;
    Info().PlayLocalFile(home_.str() + "a.grec", kFileRecording);
    ASSERT_EQ(tips_.size(), 1u);
    EXPECT_EQ(tips_[0], Tx(27079));
    ASSERT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(g_runs[0].first, "xdg-open");
    // The size is asserted before the element is read. Only the start and end of the address are
    // compared, so the host may change.
    ASSERT_EQ(g_runs[0].second.size(), 1u);
    EXPECT_TRUE(QString::fromStdString(g_runs[0].second[0]).startsWith(QStringLiteral("http://")));
    EXPECT_TRUE(QString::fromStdString(g_runs[0].second[0]).endsWith(QStringLiteral("/download.html")));
    // Both records start empty again, so the counts below belong to the cancelled attempt alone:
    // one tip, no run.
    tips_.clear();
    g_runs.clear();
    tipAnswer_ = portui::IDCANCEL;
    Info().PlayLocalFile(home_.str() + "a.grec", kFileRecording);
    EXPECT_EQ(tips_.size(), 1u);
    EXPECT_TRUE(g_runs.empty()) << "Cancel opens nothing";
}

TEST_F(LocalOpen, OnlyPictureTypesAreOpened) {
    const std::string pic = home_.str() + "p.jpg", other = home_.str() + "p.desktop";
    { std::ofstream(pic) << "x"; }
    { std::ofstream(other) << "x"; }
    Info().PlayLocalFile(pic, kFilePicture);
    ASSERT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(g_runs[0].second, std::vector<std::string>{pic});
    g_runs.clear();
    Info().PlayLocalFile(other, kFilePicture);
    // One run is still expected for the refused type; what matters is that its argument is not the
    // file itself.
    ASSERT_EQ(g_runs.size(), 1u);
    ASSERT_EQ(g_runs[0].second.size(), 1u);
    EXPECT_NE(g_runs[0].second[0], other) << "shown in its folder, never opened";
}
