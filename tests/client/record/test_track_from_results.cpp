// A found recording's track: the file list's menu offers the vehicle's track for a
// row with a date and a time span (not for a picture's time alone), and the command
// hands the track page the row's day, begin, end and vehicle; the download list
// replays the span of its own row, whatever the file list holds now.
#include "client/map/fences/fence_pane_links.h"
#include "fleetbase/common_settings.h"
#include "record_fixture.h"

using namespace fdrecord;
using rectest::RecordPage;

namespace {

class TrackFromResults : public RecordPage {
protected:
    void SetUp() override {
        RecordPage::SetUp();
        // the user's rights after the login: the track right, the track page shown
        Grant("631");
        _tagClientFunction functions{};
        for (auto& b : functions.cFunction) b = 1;
        COMMONLAYOUT_SetClientFunction(&functions);
        ASSERT_TRUE(COMMONLAYOUT_IsShowLayoutWnd(3));
        Info().Link(&trackPage_);
    }
    void TearDown() override {
        _tagClientFunction none{};
        COMMONLAYOUT_SetClientFunction(&none);
        Grant("");
        Info().Link(nullptr);
        RecordPage::TearDown();
    }
    static void Grant(const char* privileges) {
        _tagUserPrivilege p;
        p.nMode = 1;
        std::strncpy(p.szPrivilege, privileges, sizeof p.szPrivilege - 1);
        COMMONPRIVILEGE_SetUserPrivilege(p);
    }
    // Right-clicks a row of a list and returns the command ids of the menu shown.
    std::vector<portui::UINT> MenuOf(fdui::CXListCtrl& list, int row) {
        list.SetItemState(-1, 0, portui::LVIS_SELECTED);
        list.SetItemState(row, portui::LVIS_SELECTED, portui::LVIS_SELECTED);
        list.EnsureVisible(row);
        uitest::RunPosted();
        QRect cell;
        EXPECT_TRUE(list.GetSubItemRect(row, 1, portui::LVIR_LABEL, &cell));
        const size_t before = uitest::ShownMenus().size();
        uitest::ChooseNextMenu(0);
        uitest::RightClick(list, cell.center());
        uitest::RunPosted();
        const auto menus = uitest::ShownMenus();
        return menus.size() > before ? menus.back() : std::vector<portui::UINT>{};
    }
    static bool Has(const std::vector<portui::UINT>& ids, portui::UINT id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
    static SYSTEMTIME At(const fleetsim::CatalogueDate& d, uint32_t second, int addDays = 0) {
        const QDate day = QDate(d.year, d.month, d.day).addDays(addDays);
        SYSTEMTIME t{};
        t.wYear = uint16_t(day.year()), t.wMonth = uint16_t(day.month()), t.wDay = uint16_t(day.day());
        t.wHour = uint16_t(second % 86400 / 3600), t.wMinute = uint16_t(second / 60 % 60), t.wSecond = uint16_t(second % 60);
        return t;
    }
    static void ExpectSameTime(const SYSTEMTIME& got, const SYSTEMTIME& want, const char* what) {
        EXPECT_EQ(std::make_tuple(got.wYear, got.wMonth, got.wDay, got.wHour, got.wMinute, got.wSecond),
                  std::make_tuple(want.wYear, want.wMonth, want.wDay, want.wHour, want.wMinute, want.wSecond))
            << what;
    }
    int RecordingRow() {
        for (int i = 0; i < Info().results().size(); ++i)
            if (Info().results().At(i)->fileType == kFileRecording &&
                Info().results().At(i)->file.nEndSecond - Info().results().At(i)->file.nBeginSecond <= 3600)
                return i;
        return -1;
    }

    std::vector<_tagTrackPlayInfo> replayed_;
    // the track page, as the recording list reaches it
    struct TrackPage final : ITrackReplayLinks {
        std::vector<_tagTrackPlayInfo>& out;
        explicit TrackPage(std::vector<_tagTrackPlayInfo>& o) : out(o) {}
        void ReplayTrack(const _tagTrackPlayInfo& info) override { out.push_back(info); }
    } trackPage_{replayed_};
};

TEST_F(TrackFromResults, FileListRowReplaysTheVehiclesTrackForItsSpan) {
    ASSERT_TRUE(SearchAndWait());
    Info().ShowView(CDlgRecSearchInfo::kViewFiles);
    const int row = RecordingRow();
    ASSERT_GE(row, 0);
    const CRecResult r = *Info().results().At(row);
    EXPECT_TRUE(Has(MenuOf(Info().fileList(), row), CDlgRecSearchInfo::ID_TRACK_PLAYBACK));

    uitest::ChooseNextMenu(CDlgRecSearchInfo::ID_TRACK_PLAYBACK);
    QRect cell;
    ASSERT_TRUE(Info().fileList().GetSubItemRect(row, 1, portui::LVIR_LABEL, &cell));
    uitest::RightClick(Info().fileList(), cell.center());
    uitest::RunPosted();
    ASSERT_EQ(replayed_.size(), 1u) << "the menu's entry runs the track page";
    ExpectSameTime(replayed_[0].begin, At(date_, r.file.nBeginSecond), "begin");
    ExpectSameTime(replayed_[0].end, At(date_, r.file.nEndSecond), "end");
    EXPECT_EQ(replayed_[0].vehicle, L"Van 1");
}

TEST_F(TrackFromResults, PicturesAndLogsAreNotOfferedATrack) {
    const struct {
        const char* cell;
        int fileType;
        bool offered;
    } cases[] = {
        {"2026-12-15  10:00:00 - 10:05:00", kFileRecording, true},
        {"10:00:00", kFilePicture, false},                            // a picture's time alone
        {"2026-12-15  10:00:00 - 10:05:00", kFileDeviceLog, false},  // device logs never
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDlgRecSearchInfo::OffersTrack(QString::fromLatin1(c.cell), c.fileType), c.offered) << c.cell;
    Grant("");  // without the track right nothing is offered
    EXPECT_FALSE(CDlgRecSearchInfo::OffersTrack(QString::fromLatin1(cases[0].cell), kFileRecording));
    Grant("631");

    uitest::Click(Cond(), CDlgRecSearchCondition::IDC_FT_PICTURE);
    ASSERT_TRUE(SearchAndWait());
    ASSERT_GT(Info().results().size(), 0);
    Info().ShowView(CDlgRecSearchInfo::kViewFiles);
    const auto ids = MenuOf(Info().fileList(), 0);
    EXPECT_TRUE(Has(ids, CDlgRecSearchInfo::ID_DOWNLOAD)) << "the picture's menu was shown";
    EXPECT_FALSE(Has(ids, CDlgRecSearchInfo::ID_TRACK_PLAYBACK));
}

TEST_F(TrackFromResults, DownloadRowReplaysItsOwnSpanAfterTheFileListChanged) {
    ASSERT_TRUE(SearchAndWait());
    const int row = RecordingRow();
    ASSERT_GE(row, 0);
    const CRecResult r = *Info().results().At(row);
    // a slow server: the download stays in the list while the file list is searched anew
    fleetsim::Media2Switches slow;
    slow.downPaceMs = 50;
    media_->sessions().SetSwitches(slow);
    Info().SetMenuRow(row);
    uitest::ScriptNextModal(uitest::EndWith(portui::IDOK));  // the whole span
    Info().SendMessage(portui::WM_COMMAND, CDlgRecSearchInfo::ID_DOWNLOAD, 0);
    ASSERT_EQ(Info().queue().size(), 1);
    // the file list now holds other rows (pictures) than the download list
    uitest::Click(Cond(), CDlgRecSearchCondition::IDC_FT_PICTURE);
    ASSERT_TRUE(SearchAndWait());
    Info().ShowView(CDlgRecSearchInfo::kViewDownloads);
    const auto ids = MenuOf(Info().downloadList(), 0);
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids[1], CDlgRecSearchInfo::ID_TRACK_PLAYBACK) << "after the menu's first entry";

    Info().SendMessage(portui::WM_COMMAND, CDlgRecSearchInfo::ID_TRACK_PLAYBACK, 0);
    ASSERT_EQ(replayed_.size(), 1u);
    ExpectSameTime(replayed_[0].begin, At(date_, r.file.nBeginSecond), "begin");
    ExpectSameTime(replayed_[0].end, At(date_, r.file.nEndSecond), "end");
    EXPECT_EQ(replayed_[0].vehicle, L"Van 1");
    media_->sessions().SetSwitches(fleetsim::Media2Switches{});
}

TEST_F(TrackFromResults, ASpanPastMidnightEndsOnTheNextDay) {
    auto rec = std::make_unique<ResultRecord>();
    rec->rec.SetName("late");
    rec->rec.fileType = kFileRecording;
    rec->rec.location = kLocDevice;
    rec->rec.file.nYear = date_.year, rec->rec.file.nMonth = date_.month, rec->rec.file.nDay = date_.day;
    rec->rec.file.nBeginSecond = 86400 - 600;  // 23:50:00
    rec->rec.file.nEndSecond = 86400 + 600;    // 00:10:00 of the next day
    rec->rec.SetDeviceIdno(fleetbase::DeviceIdno("D10"));
    const int row = Info().AddResult(std::move(rec));
    Info().SetMenuRow(row);
    Info().SendMessage(portui::WM_COMMAND, CDlgRecSearchInfo::ID_TRACK_PLAYBACK, 0);
    ASSERT_EQ(replayed_.size(), 1u);
    ExpectSameTime(replayed_[0].begin, At(date_, 86400 - 600), "begin");
    ExpectSameTime(replayed_[0].end, At(date_, 600, 1), "end on the next day");
}

}  // namespace
