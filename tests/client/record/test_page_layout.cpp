// The page's own arrangement and relays: the right column's split with a playback
// pane, a height of 0, the play request's end second, and the switch strip's looks.
#include "record_fixture.h"

using namespace fdrecord;
using rectest::RecordPage;

namespace {

// A playback pane that records what the page hands it.
class FakePlayback : public IRecPlayback {
public:
    // The window is a child of the page but a member of this object. Each test using the fake
    // declares it as a local, which dies before the fixture's page, so the test sets the page's
    // pane back to nullptr at its end.
    explicit FakePlayback(portui::CWnd* parent) { wnd.Create(parent, QRect(0, 0, 10, 10), 340); }
    portui::CWnd* Window() override { return &wnd; }
    void PlayRecord(const _tagPlaybackRecInfo& r, int end) override {
        channel = r.channel;
        start = r.start;
        endSecond = end;
        // The request may come without a file, which leaves the name empty. Otherwise the text is
        // copied, so it can be compared after the call.
        name = r.file ? r.file->szFileName : "";
    }
    void StopPlay() override { ++stops; }
    void ShowPicture(const std::wstring& p) override { picture = p; }
    portui::CWnd wnd;
    // 0 is a valid channel and start second, so -1 marks that no play request has arrived.
    int channel = -1, start = -1, endSecond = -1, stops = 0;
    std::string name;
    std::wstring picture;
};

}  // namespace

TEST_F(RecordPage, ResultPaneTakesThirtyPercentUnderThePlaybackPane) {
    FakePlayback play(page_.get());
    page_->SetPlaybackPane(&play);
    page_->MoveWindow(0, 0, 1200, 1000);
    uitest::RunPosted();
    // Of the 1000 pixels of height, 30 percent is 300 for the results, and the other 700 go to the
    // playback pane.
    EXPECT_EQ(Info().GetClientRect().height(), 300);
    EXPECT_EQ(play.wnd.GetClientRect().height(), 700);
    const QRect before = Info().GetWindowRect();
    page_->MoveWindow(0, 0, 1200, 0);
    uitest::RunPosted();
    EXPECT_EQ(Info().GetWindowRect().size(), before.size()) << "a height of 0 leaves the panes";
    page_->SetPlaybackPane(nullptr);
}

TEST_F(RecordPage, PlayRequestWithEndZeroReachesThePaneWithTheFilesEnd) {
    FakePlayback play(page_.get());
    page_->SetPlaybackPane(&play);
    ASSERT_TRUE(SearchAndWait());
    ASSERT_GT(Info().results().size(), 0);
    const CRecResult& r = *Info().results().At(0);
    Info().PlayRecord(0, 1);
    EXPECT_EQ(play.channel, 1);
    EXPECT_EQ(play.start, 0);
    EXPECT_EQ(play.endSecond, int(r.file.nEndSecond));
    EXPECT_EQ(play.name, r.Name());
    page_->SetPlaybackPane(nullptr);
}

TEST_F(RecordPage, LongRecordingAsksForATimeRangeFirst) {
    FakePlayback play(page_.get());
    page_->SetPlaybackPane(&play);
    ASSERT_TRUE(SearchAndWait());
    int row = -1;
    // The loop does not stop at a match, so the last recording longer than 3600 seconds is used;
    // one of exactly an hour does not count.
    for (int i = 0; i < Info().results().size(); ++i)
        if (Info().results().At(i)->file.nEndSecond - Info().results().At(i)->file.nBeginSecond > 3600) row = i;
    ASSERT_GE(row, 0);
    QString title;
    // The script is queued before PlayRecord because the dialog is answered while that call runs.
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        title = d.GetWindowText();
        d.EndDialog(portui::IDCANCEL);
    });
    Info().PlayRecord(row, 0);
    EXPECT_EQ(title, Tx(27030)) << "the span dialog says what it asks for";
    EXPECT_EQ(play.channel, -1) << "cancelled: nothing plays";
    // A script left over would mean that no dialog opened, and it could then answer the next one
    // instead.
    EXPECT_EQ(uitest::UnusedModalScripts(), 0);
    uitest::ScriptNextModal(uitest::EndWith(portui::IDOK));  // the whole span
    Info().PlayRecord(row, 0);
    EXPECT_EQ(play.channel, 0);
    EXPECT_EQ(play.start, 0);
    EXPECT_EQ(play.endSecond, int(Info().results().At(row)->file.nEndSecond));
    page_->SetPlaybackPane(nullptr);
}

TEST_F(RecordPage, StripOnTheRecordingPageKeepsItsLooks) {
    CDlgBrixResAndBack* strip = page_->GetStrip();
    ASSERT_TRUE(strip && strip->GetSafeHwnd());
    EXPECT_EQ(strip->mode(), 5);
    EXPECT_TRUE(strip->recordButton().IsChecked());
    EXPECT_FALSE(strip->trackButton().IsChecked());
    // A further press on the active page must not toggle the checked state.
    strip->OnRecordPlayback();
    EXPECT_TRUE(strip->recordButton().IsChecked());
    EXPECT_FALSE(strip->trackButton().IsChecked());
    strip->MoveWindow(0, 0, 285, 50);
    strip->LayoutButtons(10, 210);
    // With 10 and 210 passed in, two buttons of 100 and a gap of 10 make up 210, so the second one
    // starts 110 after the first.
    EXPECT_EQ(strip->trackButton().GetClientRect().width(), 100);
    EXPECT_EQ(strip->recordButton().GetWindowRect().left() - strip->trackButton().GetWindowRect().left(), 110);
}
