// The recording page end to end against fleetsim: search, the result filter, a
// refused search, downloads that survive a restart of the page, and peer names that
// must stay inside the download folder.
#include <sys/stat.h>

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>

#include "client/record/dlg_rec_playback.h"
#include "client/record/dlg_rec_playback_control.h"
#include "fleetbase/common_settings.h"
#include "record_fixture.h"

using namespace fdrecord;
using rectest::RecordPage;

namespace {

// Returns the first matching row in the order shown, or -1. Tests use -1 to prove that a record
// did not reach the list.
int FindRow(CDlgRecSearchInfo& info, const std::function<bool(const CRecResult&)>& pred) {
    for (int i = 0; i < info.results().size(); ++i)
        if (pred(*info.results().At(i))) return i;
    return -1;
}

// A missing file counts as 0 bytes, so a wait can poll the size before the download has created
// the file.
uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

}  // namespace

TEST_F(RecordPage, DeviceSearchListsTheDaysRecordingsInTimeOrder) {
    ASSERT_TRUE(SearchAndWait());
    EXPECT_TRUE(tips_.empty()) << tips_.front().toStdString();
    // two channels: a normal and an alarm recording each, and the long one
    ASSERT_EQ(Info().results().size(), 5);
    // Starts at 1 because each row is compared with the one before it. Equal begin seconds are
    // allowed, since two channels may start together.
    for (int i = 1; i < Info().results().size(); ++i)
        EXPECT_LE(Info().results().At(i - 1)->file.nBeginSecond, Info().results().At(i)->file.nBeginSecond);
    const CRecResult& first = *Info().results().At(0);
    EXPECT_EQ(first.DeviceIdno(), fleetbase::DeviceIdno("D10"));
    EXPECT_EQ(first.fileType, kFileRecording);
    EXPECT_EQ(first.location, kLocDevice);
    EXPECT_EQ(Info().FileCell(0, 0).toStdString(),
              SpanText(first));
    EXPECT_EQ(Info().FileCell(0, 2), QStringLiteral("Van 1"));
    EXPECT_EQ(Cond().GetDlgItemText(CDlgRecSearchCondition::IDC_SEARCH), Tx(27009)) << "back to idle";
}

TEST_F(RecordPage, AlarmFilterKeepsOnlyTheChosenAlarmKind) {
    uitest::Click(Cond(), CDlgRecSearchCondition::IDC_RT_ALARM);
    ASSERT_EQ(Cond().recordType(), 1);
    // the alarm list: 0 any alarm, then code 2 (bit 0)
    auto* combo = static_cast<portui::CComboBox*>(Cond().GetDlgItem(CDlgRecSearchCondition::IDC_ALARM));
    // The entry is found by the alarm code stored as its item data, not by its position or text.
    // If code 2 is not in the list, -1 remains and the ASSERT stops the test before a wrong entry
    // is chosen.
    int emergency = -1;
    for (int i = 0; i < combo->GetCount(); ++i)
        if (combo->GetItemData(i) == 2) emergency = i;
    ASSERT_GE(emergency, 0);
    combo->SetCurSel(emergency);
    ASSERT_TRUE(SearchAndWait());
    // channel 1's alarm recording carries bit 0, channel 2's bit 3: only the first stays
    ASSERT_EQ(Info().results().size(), 1);
    const CRecResult& r = *Info().results().At(0);
    EXPECT_EQ(r.RecordType(), 1);
    // Channels count from 0 in the record, so channel 1 of the comment above is 0 here.
    EXPECT_EQ(r.Channel(), 0);
    EXPECT_EQ(r.AlarmBits(), fleetsim::CatalogueAlarmBits(0));
}

// A storage-server search that the simulator holds open until the test lets it go,
// so that notices can be seen arriving for a running, a stopped and a new search. A
// held search ends with no files (the simulator's thread may outlive the test).
class HeldSearch {
public:
    HeldSearch() = default;
    // Lets the simulator's thread go even when a failed ASSERT leaves the test early.
    ~HeldSearch() { Release(); }
    // The hook holds its own shared_ptr to the state, not a pointer to this object, because the
    // simulator may still be waiting on the mutex and condition after the test's HeldSearch is
    // gone. The count goes up before the wait, so asked() > 0 means that a search has reached the
    // server and is being held. The wait gives up after 30 seconds.
    void Install(fleetsim::Server& sim) {
        sim.data().SetFileSearchHook([state = state_](uint16_t, const std::vector<uint8_t>&) {
            ++state->asked;
            std::unique_lock lock(state->m);
            state->cv.wait_for(lock, std::chrono::seconds(30), [&] { return state->released; });
            return std::vector<std::pair<uint32_t, std::vector<uint8_t>>>{};
        });
    }
    // The flag is set under the mutex that the waiting thread uses, so the wake-up cannot slip
    // between its check and its sleep. The flag is not reset: later searches run straight through,
    // and a second call, as from the destructor, does no harm.
    void Release() {
        {
            std::lock_guard lock(state_->m);
            state_->released = true;
        }
        state_->cv.notify_all();
    }
    int asked() const { return state_->asked; }

private:
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool released = false;
        // Atomic because the simulator's thread counts up while the test's thread reads it without
        // taking the mutex.
        std::atomic<int> asked{0};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Sends one found file to the search pane as a posted message, so nothing happens until the test
// runs the message loop. The token says which search the file belongs to. Record type 0 is a
// normal file and 1 an alarm file, and bits are its alarm bits. The message takes over ownership
// of the record.
void PostFound(portui::HWND to, uint64_t token, int recordType, uint32_t bits, const char* name) {
    auto f = std::make_unique<FoundFile>();
    std::strncpy(f->file.szFileName, name, 200);
    f->file.nValue316 = uint32_t(recordType);
    f->file.nValue252 = bits;
    f->token = token;
    port::PostRecord(to, kMsgSearchResult, 0, std::move(f));
}

// The files are posted by hand because the pane itself has to filter what arrives, whatever the
// server sends. The held search keeps the token valid and adds no files of its own.
TEST_F(RecordPage, AlarmFilterDropsNormalFilesThatReachThePane) {
    HeldSearch held;
    held.Install(*sim_);
    uitest::Click(Cond(), CDlgRecSearchCondition::IDC_LOC_STORAGE);
    uitest::Click(Cond(), CDlgRecSearchCondition::IDC_RT_ALARM);
    Cond().SetSearchDevice(fleetbase::VehicleId(1), -1);
    Cond().OnSearch();
    // Waits until the server has the request, so the search is truly running when its token is
    // read.
    ASSERT_TRUE(uitest::RunUntil([&] { return held.asked() > 0; }, 30000));
    const uint64_t token = Cond().searchToken();
    PostFound(Cond().GetSafeHwnd(), token, 0, 0, "normal");
    PostFound(Cond().GetSafeHwnd(), token, 1, 1u << 3, "alarm-a");
    PostFound(Cond().GetSafeHwnd(), token, 1, 1u << 0, "alarm-b");
    // Delivers the three posted files; before this the list cannot have changed.
    uitest::RunPosted();
    // alarm type "any": every alarm file passes, the normal one does not
    ASSERT_EQ(Info().results().size(), 2);
    EXPECT_EQ(FindRow(Info(), [](const CRecResult& r) { return r.Name() == "normal"; }), -1);
    held.Release();
}

// OnSearch is both start and stop: the first call starts, the second stops after the question is
// confirmed, the third starts again under a new token. Notices are matched by that token, so those
// of the first search must leave no trace in the second.
TEST_F(RecordPage, NoticesOfAStoppedSearchAreDropped) {
    HeldSearch held;
    held.Install(*sim_);
    uitest::Click(Cond(), CDlgRecSearchCondition::IDC_LOC_STORAGE);
    Cond().SetSearchDevice(fleetbase::VehicleId(1), -1);
    Cond().OnSearch();
    ASSERT_TRUE(uitest::RunUntil([&] { return held.asked() > 0; }, 30000));
    const uint64_t first = Cond().searchToken();
    PostFound(Cond().GetSafeHwnd(), first, 0, 0, "first-in-time");
    uitest::RunPosted();
    ASSERT_EQ(Info().results().size(), 1);
    // stopped: its late results and its late failure are not the next search's
    tipAnswer_ = portui::IDOK;
    // A search is running, so this call stops it. The question it asks is answered by the
    // tipAnswer_ set just before.
    Cond().OnSearch();
    ASSERT_FALSE(Cond().IsSearching());
    PostFound(Cond().GetSafeHwnd(), first, 0, 0, "late-after-stop");
    uitest::RunPosted();
    EXPECT_EQ(FindRow(Info(), [](const CRecResult& r) { return r.Name() == "late-after-stop"; }), -1);
    // Emptied so that the later check sees only tips raised from the new search on.
    tips_.clear();
    Cond().OnSearch();
    ASSERT_TRUE(Cond().IsSearching());
    const uint64_t second = Cond().searchToken();
    ASSERT_NE(second, first);
    // A file and a failure of the old search arrive while the new one runs, followed by a file of
    // the new one. Only the last may have an effect; it also shows that the pane still takes files
    // and has not merely gone deaf.
    PostFound(Cond().GetSafeHwnd(), first, 0, 0, "late-in-next");
    port::PostRecord(Cond().GetSafeHwnd(), kMsgSearchState, 0,
                     std::make_unique<SearchState>(SearchState{first, kSearchFailed, 5}));
    PostFound(Cond().GetSafeHwnd(), second, 0, 0, "own");
    uitest::RunPosted();
    EXPECT_TRUE(Cond().IsSearching()) << "the old search's failure does not end the new one";
    EXPECT_TRUE(tips_.empty());
    EXPECT_EQ(FindRow(Info(), [](const CRecResult& r) { return r.Name() == "late-in-next"; }), -1);
    EXPECT_GE(FindRow(Info(), [](const CRecResult& r) { return r.Name() == "own"; }), 0);
    held.Release();
    // The hook answers with no files once released, which lets the second search end in the normal
    // way before the page is torn down.
    EXPECT_TRUE(uitest::RunUntil([&] { return !Cond().IsSearching(); }, 30000));
}

TEST_F(RecordPage, RefusedSearchEndsSearchingWithItsErrorText) {
    // the local recordings library is not initialised: it refuses the start
    uitest::Click(Cond(), CDlgRecSearchCondition::IDC_LOC_LOCAL);
    ASSERT_EQ(Cond().location(), 3);
    Cond().SetSearchDevice(fleetbase::VehicleId(1), -1);
    Cond().OnSearch();
    // Checked without running the message loop: the refusal comes back from the start call itself,
    // so the pane must already be idle when OnSearch returns.
    EXPECT_FALSE(Cond().IsSearching());
    ASSERT_EQ(tips_.size(), 1u);
    EXPECT_TRUE(tips_[0].startsWith(Tx(27033))) << tips_[0].toStdString();
    EXPECT_GT(tips_[0].size(), Tx(27033).size()) << "the error's own text follows";
    EXPECT_EQ(Cond().GetDlgItemText(CDlgRecSearchCondition::IDC_SEARCH), Tx(27009));
    // A refused start has to undo what a started search changes: the button text, the locked
    // device picker and the loading display.
    EXPECT_TRUE(Cond().GetDlgItem(CDlgRecSearchCondition::IDC_PICK)->IsWindowEnabled());
    EXPECT_FALSE(page_->GetLoading()->IsWindowVisible());
}

TEST_F(RecordPage, DownloadSurvivesARestartAndEqualsTheSimulatorsFile) {
    ASSERT_TRUE(SearchAndWait());
    // The limit of 60 seconds leaves out the long recording of the day, so the slowed download
    // still ends within the time allowed.
    const int row = FindRow(Info(), [](const CRecResult& r) { return r.RecordType() == 0 && r.Channel() == 0 &&
                                                                      r.file.nEndSecond - r.file.nBeginSecond < 60; });
    ASSERT_GE(row, 0);
    const std::string name = Info().results().At(row)->Name();
    const auto want = SimRecording(name);
    ASSERT_TRUE(want);
    // a slow server, so the page ends while the file is half there
    fleetsim::Media2Switches slow;
    // The pause keeps the transfer going long enough to be cut off in the middle. Without it the
    // file could be complete before ClosePage.
    slow.downPaceMs = 20;
    media_->sessions().SetSwitches(slow);
    Info().SetMenuRow(row);
    // Must be set before the command is sent, because the command opens a modal dialog and does
    // not return until it is closed.
    uitest::ScriptNextModal(uitest::EndWith(portui::IDOK));  // the whole span
    Info().SendMessage(portui::WM_COMMAND, CDlgRecSearchInfo::ID_DOWNLOAD + 0, 0);
    ASSERT_EQ(Info().queue().size(), 1);
    const std::string path = Info().queue().At(0)->localPath;
    EXPECT_TRUE(port::IsUnder(DownloadFolder(), path)) << path;
    // more than the bytes a resume fetches again to compare
    ASSERT_TRUE(uitest::RunUntil([&] { return FileSize(path) > 3 * 4096; }, 30000));
    // Guards the test itself: if the file were already whole, nothing would be left to resume and
    // the later checks would prove nothing.
    ASSERT_LT(FileSize(path), want->bytes.size()) << "the download ended before the restart";
    ClosePage();

    media_->sessions().SetSwitches(fleetsim::Media2Switches{});
    OpenPage();
    ASSERT_EQ(Info().queue().size(), 1) << "the queue came back";
    // After reopening, the item waits: no transfer starts until ApplyUserRights runs. That also
    // makes it certain that the state is read before the download goes on.
    EXPECT_EQ(Info().queue().At(0)->state, kDownWaiting);
    page_->ApplyUserRights();  // the program's step after the login
    ASSERT_TRUE(uitest::RunUntil([&] { return Info().queue().At(0)->state == kDownFinished; }, 60000));
    // Comparing every byte covers the seam too, where a gap or a part written twice would show.
    EXPECT_EQ(rectest::ReadAll(path), std::string(want->bytes.begin(), want->bytes.end()));
    const auto resumes = media_->sessions().stats().downResumes;
    ASSERT_FALSE(resumes.empty());
    // An offset above 0 shows a real resume. A download begun again from 0 would also end with the
    // right bytes.
    EXPECT_GT(resumes.back(), 0u) << "the second run asked from where the file ended";
    EXPECT_EQ(Info().DownCell(0, 4), QStringLiteral("100%"));
}

// After the login the playback bar offers its sound button only to a user with the
// sound right (622).
TEST_F(RecordPage, TheSoundButtonFollowsTheUsersRight) {
    // Sets the rights without going through the page, so a button changes only after
    // ApplyUserRights has read them again.
    auto grant = [](const char* privileges) {
        _tagUserPrivilege p;
        p.nMode = 1;
        std::strncpy(p.szPrivilege, privileges, sizeof p.szPrivilege - 1);
        COMMONPRIVILEGE_SetUserPrivilege(p);
    };
    CDlgRecPlayback* playback = page_->GetOwnPlayback();
    ASSERT_TRUE(playback && playback->bar());
    portui::CWnd& sound = playback->bar()->button(CDlgRecPlaybackControl::IDC_SOUND);
    // 621 is a neighbouring number: having some right is not enough, it must be 622.
    for (const char* rights : {"", "622", "621"}) {
        SCOPED_TRACE(rights);
        grant(rights);
        page_->ApplyUserRights();
        // isHidden asks about the button's own state. isVisible would also be false while a parent
        // is not shown, whatever the user's rights are.
        EXPECT_EQ(!sound.widget()->isHidden(), std::string(rights) == "622");  // shown within its bar
    }
    // The rights are not tied to this page, so they are cleared again for the tests that follow.
    grant("");
}

// Puts the records straight into the result list and downloads them by the normal menu path. The
// names cover climbing out with "..", an absolute path, backslashes as separators and a name that
// is nothing but dots.
TEST_F(RecordPage, PeerNamesStayInsideTheDownloadFolder) {
    for (const char* evil : {"../../../../tmp/escape.jpg", "/etc/cron.d/evil.jpg", "..\\..\\win.jpg", ".."}) {
        auto r = std::make_unique<ResultRecord>();
        r->rec.SetName(evil);
        r->rec.fileType = kFilePicture;
        r->rec.location = kLocDevice;
        r->rec.file.nYear = date_.year, r->rec.file.nMonth = date_.month, r->rec.file.nDay = date_.day;
        r->rec.SetDeviceIdno(fleetbase::DeviceIdno("D10"));
        const int row = Info().AddResult(std::move(r));
        Info().SetMenuRow(row);
        Info().DownloadSelected(false);
    }
    // All four must be queued: a bad name is turned into a usable local one, not refused, and no
    // two of them fall on the same path.
    ASSERT_EQ(Info().queue().size(), 4);
    const std::string base = DownloadFolder();
    for (int i = 0; i < Info().queue().size(); ++i) {
        const std::string& p = Info().queue().At(i)->localPath;
        EXPECT_TRUE(port::IsUnder(base, p)) << p;
        // Stricter than the check above: the stored path may not contain ".." at all, even where
        // it would resolve to a place inside the folder.
        EXPECT_EQ(p.find(".."), std::string::npos) << p;
    }
}

TEST_F(RecordPage, LateNoticesOfAStoppedTransferDoNotLandOnTheNextFile) {
    uitest::Click(Cond(), CDlgRecSearchCondition::IDC_FT_PICTURE);
    ASSERT_TRUE(SearchAndWait());
    ASSERT_EQ(Info().results().size(), 2);
    fleetsim::Media2Switches slow;
    slow.downPaceMs = 30;
    media_->sessions().SetSwitches(slow);
    // Both rows are selected, so one command queues two items. The first starts and the second has
    // to wait for it.
    for (int i = 0; i < 2; ++i) Info().fileList().SetItemState(i, portui::LVIS_SELECTED, portui::LVIS_SELECTED);
    Info().DownloadSelected(false);
    ASSERT_EQ(Info().queue().size(), 2);
    ASSERT_EQ(Info().queue().At(0)->state, kDownRunning);
    // the first transfer of this page carries the first token; stopping it starts the second
    Info().StopDownloads({0});
    ASSERT_EQ(Info().queue().At(1)->state, kDownRunning);
    // Pairs of a notice code and its value, including a span end and a span failure. Each is sent
    // with token 1, the stopped transfer's, while the second item is running.
    const struct {
        int code;
        int64_t value;
    } late[] = {{4, 30000}, {3, 0}, {1, 63}, {1, 5}, {kSpanFinished, 0}, {kSpanFailed, 0}};
    for (const auto& n : late)
        port::PostRecord(Info().GetSafeHwnd(), kMsgDownFile, 0, std::make_unique<DownNotice>(DownNotice{1, n.code, n.value}));
    uitest::RunPosted();
    EXPECT_EQ(Info().queue().At(0)->state, kDownStopped);
    // If notices were applied to whatever item is running, the posted end or failure would close
    // item 1 here.
    EXPECT_EQ(Info().queue().At(1)->state, kDownRunning) << "the stopped transfer's end is not the next file's";
    EXPECT_NE(Info().DownCell(1, 4), QStringLiteral("100%"));
    // Full speed again, so the second transfer can end well within the 30 seconds.
    media_->sessions().SetSwitches(fleetsim::Media2Switches{});
    ASSERT_TRUE(uitest::RunUntil([&] { return Info().queue().At(1)->state == kDownFinished; }, 30000));
    // The expected bytes are asked for with the queue item's own channel, so the check does not
    // depend on which picture was listed first.
    const auto want = fleetsim::MediaSessions::Picture(fdtest::DevIdno(1), Info().queue().At(1)->rec.Channel());
    EXPECT_TRUE(rectest::ReadAll(Info().queue().At(1)->localPath) == std::string(want.begin(), want.end()));
    EXPECT_FALSE(QImage(QString::fromStdString(Info().queue().At(1)->localPath)).isNull())
        << "the served picture is one a viewer can show";
}

// A found picture's row says on which day and channel it was taken, in the file list
// and in the download list alike.
TEST_F(RecordPage, PictureRowsShowTheirDateAndChannel) {
    uitest::Click(Cond(), CDlgRecSearchCondition::IDC_FT_PICTURE);
    ASSERT_TRUE(SearchAndWait());
    ASSERT_EQ(Info().results().size(), 2) << "one picture per channel";
    std::set<QString> channels;
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const CRecResult& r = *Info().results().At(row);
        // Built from the record's own date fields. The two spaces at the end belong to the cell's
        // text, between date and time.
        const QString date = QString::asprintf("%04d-%02d-%02d  ", r.file.nYear, r.file.nMonth, r.file.nDay);
        EXPECT_EQ(Info().FileCell(row, 0), date + QString::fromStdString(TimeText(r.file.nBeginSecond)));
        EXPECT_FALSE(Info().FileCell(row, 3).isEmpty());
        // A set, so two rows showing the same channel would leave one entry and fail the count
        // below.
        channels.insert(Info().FileCell(row, 3));
    }
    EXPECT_EQ(channels.size(), 2u) << "each row names its own channel";
    fleetsim::Media2Switches slow;
    // Keeps the transfer from finishing before the cells are compared and the item is stopped.
    slow.downPaceMs = 30;
    media_->sessions().SetSwitches(slow);
    Info().SetMenuRow(0);
    Info().DownloadSelected(false);
    ASSERT_EQ(Info().queue().size(), 1);
    // The two lists number their columns differently: the time is column 1 in the download list
    // and column 0 in the file list, while the channel is column 3 in both.
    EXPECT_EQ(Info().DownCell(0, 1), Info().FileCell(0, 0));
    EXPECT_EQ(Info().DownCell(0, 3), Info().FileCell(0, 3));
    Info().StopDownloads({0});
    media_->sessions().SetSwitches(fleetsim::Media2Switches{});
}

TEST_F(RecordPage, DownloadListCommandsStopContinueAndDelete) {
    uitest::Click(Cond(), CDlgRecSearchCondition::IDC_FT_PICTURE);
    ASSERT_EQ(Cond().fileType(), kFilePicture);
    ASSERT_TRUE(SearchAndWait());
    ASSERT_EQ(Info().results().size(), 2) << "one picture per channel";
    fleetsim::Media2Switches slow;
    slow.downPaceMs = 30;  // the first stays running while the second waits
    media_->sessions().SetSwitches(slow);
    for (int i = 0; i < 2; ++i) Info().fileList().SetItemState(i, portui::LVIS_SELECTED, portui::LVIS_SELECTED);
    Info().DownloadSelected(false);
    ASSERT_EQ(Info().queue().size(), 2);
    EXPECT_EQ(Info().view(), CDlgRecSearchInfo::kViewDownloads);
    // Downloads run one at a time: the first starts at once and the other stays waiting.
    EXPECT_EQ(Info().queue().At(0)->state, kDownRunning);
    EXPECT_EQ(Info().queue().At(1)->state, kDownWaiting);
    // stopping the waiting one keeps the running one
    Info().StopDownloads({1});
    EXPECT_EQ(Info().queue().At(1)->state, kDownStopped);
    EXPECT_EQ(Info().queue().At(0)->state, kDownRunning);
    // The pace is lifted only now. Earlier, the first item might have finished before the state
    // checks above.
    media_->sessions().SetSwitches(fleetsim::Media2Switches{});
    ASSERT_TRUE(uitest::RunUntil([&] { return Info().queue().At(0)->state == kDownFinished; }, 30000));
    const std::string first = Info().queue().At(0)->localPath;
    const auto want = fleetsim::MediaSessions::Picture(fdtest::DevIdno(1), Info().queue().At(0)->rec.Channel());
    EXPECT_EQ(rectest::ReadAll(first), std::string(want.begin(), want.end()));
    // The end of item 0 makes the queue look for the next waiting item, and a stopped one must be
    // passed over.
    EXPECT_EQ(Info().queue().At(1)->state, kDownStopped) << "a stopped item does not start by itself";
    // continue: it runs and finishes
    Info().ContinueDownloads({1});
    ASSERT_TRUE(uitest::RunUntil([&] { return Info().queue().At(1)->state == kDownFinished; }, 30000));
    // the same file again is skipped, not listed twice
    Info().SetMenuRow(0);
    // The picture is already in the queue, as a finished item, and that is enough for it to be
    // skipped.
    Info().DownloadSelected(false);
    EXPECT_EQ(Info().queue().size(), 2);
    // delete: Cancel removes nothing, No removes the row and keeps the file
    tipAnswer_ = portui::IDCANCEL;
    Info().DeleteDownloads({0});
    EXPECT_EQ(Info().queue().size(), 2);
    tipAnswer_ = portui::IDNO;
    Info().DeleteDownloads({0});
    EXPECT_EQ(Info().queue().size(), 1);
    EXPECT_FALSE(rectest::ReadAll(first).empty()) << "No keeps the local file";
    // Removing row 0 moved the other item up, so index 0 now means the second picture. Its path is
    // copied first, because the queue item is gone after the next delete.
    const std::string second = Info().queue().At(0)->localPath;
    tipAnswer_ = portui::IDYES;
    Info().DeleteDownloads({0});
    EXPECT_EQ(Info().queue().size(), 0);
    EXPECT_TRUE(rectest::ReadAll(second).empty()) << "Yes deletes the local file";
}
