// Local recordings through the page: a path longer than the record's name field
// keeps its whole length, and a search the local library cannot read ends with the
// failure text instead of "finished".
#include <unistd.h>

#include <filesystem>

#include "outside/recview/recview.h"
#include "port/codepage.h"
#include "record_fixture.h"
#include "viddecoder/rec_name.h"

using namespace fdrecord;
using rectest::RecordPage;

namespace {

class LocalSearch : public RecordPage {
protected:
    void SetUp() override {
        RecordPage::SetUp();
        // a recordings folder deep enough that its files' paths pass 242 bytes
        root_ = home_.str() + "rec/";
        for (int i = 0; i < 6; ++i) root_ += std::string(40, char('a' + i)) + "/";
        std::filesystem::create_directories(root_);
        ASSERT_EQ(RECVIEW_Initialize(0, port::Utf8ToWide(root_).c_str(), 0, 0, 0), 0);
        uitest::Click(Cond(), CDlgRecSearchCondition::IDC_LOC_LOCAL);
    }
    void TearDown() override {
        RECVIEW_UnInitialize();
        RecordPage::TearDown();
    }
    std::string DayFolder() const {
        char day[16];
        std::snprintf(day, sizeof day, "%04d-%02d-%02d", date_.year, date_.month, date_.day);
        return root_ + "D10/" + day;
    }
    std::string root_;
};

}  // namespace

TEST_F(LocalSearch, LongPathsAreKeptWhole) {
    SYSTEMTIME b{}, e{};
    b.wYear = e.wYear = uint16_t(date_.year);
    b.wMonth = e.wMonth = uint16_t(date_.month);
    b.wDay = e.wDay = uint16_t(date_.day);
    b.wHour = 8, e.wHour = 8, e.wMinute = 10;
    std::filesystem::create_directories(DayFolder());
    const std::string path = DayFolder() + "/" + viddec::MakeRecName(b, e, 1, 0);
    ASSERT_GT(path.size(), 242u);
    { std::ofstream(path) << "recording bytes"; }
    ASSERT_TRUE(SearchAndWait());
    EXPECT_TRUE(tips_.empty());
    ASSERT_EQ(Info().results().size(), 1);
    const CRecResult& r = *Info().results().At(0);
    EXPECT_EQ(r.location, kLocLocal);
    EXPECT_EQ(r.fileType, kFileRecording);
    EXPECT_EQ(r.Channel(), 1);
    EXPECT_EQ(r.file.nBeginSecond, 8u * 3600);
    EXPECT_EQ(r.file.nEndSecond, 8u * 3600 + 600);
    EXPECT_EQ(Info().FileCell(0, 6).toStdString(), path) << "the whole path, not 242 bytes of it";
}

TEST_F(LocalSearch, AnUnreadableDayEndsWithTheFailureText) {
    std::filesystem::create_directories(root_ + "D10");
    // a day folder that is a loop of links: the folder exists but cannot be read
    ASSERT_EQ(::symlink(DayFolder().c_str(), DayFolder().c_str()), 0);
    ASSERT_TRUE(SearchAndWait());
    ASSERT_EQ(tips_.size(), 1u);
    EXPECT_TRUE(tips_[0].startsWith(Tx(27033))) << tips_[0].toStdString();
    EXPECT_EQ(Info().results().size(), 0);
}
