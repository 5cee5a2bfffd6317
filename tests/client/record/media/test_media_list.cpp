// The media list against the simulator: files announced by media-file alarms are
// listed, downloaded into the download folder and opened by their kind.
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "client/alarm/alarm_record.h"
#include "client/alarm/media_file_alarms.h"
#include "client/record/media/dlg_media_list.h"
#include "client/record/media/dlg_picture_view.h"
#include "client/record/rec_ui_util.h"
#include "media_fixture.h"
#include "port/paths.h"
#include "viddecoder/viddecoder.h"

using fdrecord::CDlgMediaListLoad;

namespace {

using mediatest::NearColor;
using mediatest::SolidJpeg;

// Runs the media list window against the fixture's simulator and media server. Announce makes a
// file at the server and passes its alarm to the window, a test then selects the row in the file
// tab and downloads, opens or double-clicks it, and WaitState pumps the event loop until the load
// tab shows the expected state text. Results are checked against the bytes the server holds, which
// Served looks up. The list is created after the base fixture is up and destroyed before it goes
// down.
const QColor kPictureColor(200, 40, 160);

class MediaList : public mediatest::MediaTest {
protected:
    void SetUp() override {
        mediatest::MediaTest::SetUp();
        list_ = fdrecord::CreateMediaList(nullptr);
        ASSERT_TRUE(list_);
    }
    // The window goes first because the base TearDown resets the media server and stops the
    // simulator. list_ is tested for null since gtest runs TearDown even when SetUp ended on the
    // failed assertion.
    void TearDown() override {
        if (list_ && list_->GetSafeHwnd()) list_->DestroyWindow();
        list_.reset();
        mediatest::MediaTest::TearDown();
    }
    // The file is made at the media server and its alarm handed to the dispatcher's
    // route for handling kind 6; the path the alarm names.
    std::string Announce(fleetsim::MediaFileAlarm file, bool serve = true) {
        // The size the server reports for the made file goes into the alarm, so both agree. With
        // serve false nothing is made and the alarm keeps the size it was given.
        if (serve) file.size = fleetsim::MakeMediaFile(file);
        const auto bytes = fleetsim::BuildMediaFileAlarm(file);
        _tagGPSVehicleAlarm alarm;
        // The alarm bytes are copied over the struct as they are, so the built record must be at
        // least as long as _tagGPSVehicleAlarm.
        std::memcpy(&alarm, bytes.data(), sizeof alarm);
        EXPECT_TRUE(PassMediaFileAlarm(list_.get(), alarm));
        return fleetsim::MediaFilePath(file);
    }
    // Gives an empty string when the server holds no file of that path for D100, so a comparison
    // with a downloaded file that has content then fails.
    std::string Served(const std::string& path) {
        auto r = media->sessions().Find("D100", path);
        return r ? std::string(r->bytes.begin(), r->bytes.end()) : std::string();
    }
    CDlgMediaListLoad& Loads() { return list_->LoadTab(); }
    bool WaitState(int row, int textId) {
        // The row count is tested first so that the text is not asked of a row that has not been
        // added yet. The tests wait for 27038 after a download that succeeds and for 27037 after
        // one that fails.
        return uitest::RunUntil(
            [&] { return Loads().List().GetItemCount() > row && Loads().List().GetItemText(row, 0) == Text(textId); },
            60000);
    }
    void SelectFile(int row) { list_->FileTab().List().SetSelected(row); }

    std::unique_ptr<fdrecord::CDlgMediaList> list_;
};

TEST_F(MediaList, ThreeMegabyteJpegLandsInTheDownloadFolderWithFleetsimsBytes) {
    fleetsim::MediaFileAlarm alarm;
    alarm.device = "D100";
    // 3 << 20 is 3145728 bytes, the size expected again of the local file.
    alarm.size = 3u << 20;
    alarm.year = 2014;
    const std::string path = Announce(alarm);
    EXPECT_FALSE(list_->IsWindowVisible());  // listed without showing the window
    auto& files = list_->FileTab().List();
    ASSERT_EQ(files.GetItemCount(), 1);
    EXPECT_EQ(files.GetItemText(0, 0), "2014-06-15 12:30:45");
    EXPECT_EQ(files.GetItemText(0, 2), "D100");
    EXPECT_EQ(files.GetItemText(0, 3), "1");
    EXPECT_EQ(files.GetItemText(0, 6), QString::fromStdString(path));
    SelectFile(0);
    list_->FileTab().OnDownload();
    // OnDownload brings the load tab, number 1, to the front; OnOpen in a later test leaves the
    // window on tab 0.
    EXPECT_EQ(list_->CurrentTab(), 1);
    ASSERT_TRUE(WaitState(0, 27038));
    const std::string local = Loads().LocalPathOf(1);
    EXPECT_TRUE(port::IsUnder(fdrecord::DownloadFolder(), local));
    // The local name of this picture is built from the alarm's date and time, not from the last
    // part of the server's path.
    EXPECT_EQ(std::filesystem::path(local).filename().string(), "J20140615-123045110.JPG");
    EXPECT_EQ(Loads().List().GetItemText(0, 4), "100%");
    EXPECT_EQ(Loads().List().GetItemText(0, 8), QString::fromStdString(local));
    const std::string got = mediatest::ReadAll(local);
    EXPECT_EQ(got.size(), size_t(3u << 20));
    EXPECT_TRUE(got == Served(path));
    // No .part file may stay beside the finished one.
    EXPECT_FALSE(std::filesystem::exists(local + ".part"));
    EXPECT_FALSE(QImage(QString::fromStdString(local)).isNull());
}

TEST_F(MediaList, SameFileTwiceHasOneRowAndAWholeLocalFileIsNotFetchedAgain) {
    fleetsim::MediaFileAlarm alarm;
    alarm.device = "D100";
    Announce(alarm);
    SelectFile(0);
    list_->FileTab().OnDownload();
    // The second request follows at once, without waiting for the first to finish, and must join
    // the existing row instead of adding one.
    list_->FileTab().OnDownload();
    ASSERT_TRUE(WaitState(0, 27038));
    // Messages still queued are handled before counting, so a second row that comes late would be
    // seen.
    uitest::RunPosted();
    EXPECT_EQ(Loads().List().GetItemCount(), 1);
    const size_t downloads = media->sessions().stats().downResumes.size();
    EXPECT_EQ(downloads, 1u);
    // Now the whole file is on disk: the third request must leave both the row count and the
    // server's download count at 1.
    list_->FileTab().OnDownload();
    uitest::RunPosted();
    EXPECT_EQ(Loads().List().GetItemCount(), 1);
    EXPECT_EQ(media->sessions().stats().downResumes.size(), downloads);
}

TEST_F(MediaList, PartialLocalFileIsNotTakenForTheDownload) {
    fleetsim::MediaFileAlarm alarm;
    alarm.device = "D100";
    alarm.mediaKind = 2;
    alarm.content = fleetsim::MediaContent::Recording;
    alarm.size = 60000;
    const std::string path = Announce(alarm);
    // The local path is known from the announcement alone; no download row exists yet at this
    // point.
    const std::string local = Loads().LocalPathOf(1);
    ASSERT_FALSE(local.empty());
    // A file of kind 2 keeps the name it has at the server, unlike the picture of the first test.
    EXPECT_EQ(std::filesystem::path(local).filename().string(), std::filesystem::path(path).filename().string());
    // Nothing has been downloaded yet, so the test makes the folder itself; without it the stream
    // below could not create the file.
    std::filesystem::create_directories(std::filesystem::path(local).parent_path());
    {
        // The first 1000 of 60000 bytes stand under the final name. The inner block closes the
        // stream, so they are on disk before the download looks at the file.
        std::ofstream half(local, std::ios::binary);
        half << Served(path).substr(0, 1000);
    }
    SelectFile(0);
    list_->FileTab().OnDownload();
    ASSERT_TRUE(WaitState(0, 27038));
    EXPECT_TRUE(mediatest::ReadAll(local) == Served(path));
}

TEST_F(MediaList, FileTheServerDoesNotHaveFailsAndLeavesNothing) {
    fleetsim::MediaFileAlarm alarm;
    alarm.device = "D100";
    alarm.name = "/mnt/media/D100/missing.jpg";
    // Only the alarm exists. The row is listed all the same, and the missing file shows up when
    // the download is tried.
    Announce(alarm, false);
    SelectFile(0);
    list_->FileTab().OnDownload();
    ASSERT_TRUE(WaitState(0, 27037));
    EXPECT_FALSE(std::filesystem::exists(Loads().LocalPathOf(1)));
    EXPECT_FALSE(Loads().IsDownloading());
}

TEST_F(MediaList, DoubleClickDownloadsAndShowsThePictureInTheOwnViewer) {
    // the device's picture is one known colour: the viewer must paint it
    fleetsim::ServeMediaFilesThrough<fleetsim::MediaSessions, fleetsim::Recording>(
        media->sessions(), [](const std::string&, int, int w, int h) { return SolidJpeg(w, h, kPictureColor); },
        [](int w, int h) { return fleetsim::EncodeTestPattern(w, h, 3, 3); });
    fleetsim::MediaFileAlarm alarm;
    alarm.device = "D100";
    alarm.channel = 2;
    Announce(alarm);
    SelectFile(0);
    list_->FileTab().OnDblClk();
    ASSERT_TRUE(WaitState(0, 27038));
    // The state text can be there before the viewer is, so the viewer gets a wait of its own.
    ASSERT_TRUE(uitest::RunUntil([&] { return Loads().PictureView() != nullptr; }, 5000));
    fdrecord::CDlgPictureView& view = *Loads().PictureView();
    EXPECT_EQ(view.PicturePath(), Loads().LocalPathOf(1));
    EXPECT_TRUE(view.IsWindowVisible());
    EXPECT_EQ(view.GetWindowText(), QFileInfo(QString::fromStdString(Loads().LocalPathOf(1))).fileName());
    // over the media list, not in the screen's corner
    const QPoint over = list_->widget()->window()->geometry().center(), at = view.widget()->geometry().center();
    // The centres may differ by 2 pixels in all, which leaves room for rounding when odd sizes are
    // halved.
    EXPECT_LE((at - over).manhattanLength(), 2) << at.x() << "," << at.y() << " over " << over.x() << "," << over.y();
    // decoded on the view's worker
    ASSERT_TRUE(uitest::RunUntil([&] { return !view.Picture().Picture().isNull(); }, 10000));
    uitest::RunPosted();
    // what the operator sees: the picture control, painted
    const QRect area = view.Picture().GetClientRect();
    // A control squeezed to a few pixels would make the centre pixel below say little, so the size
    // is required first.
    ASSERT_GT(area.width(), 100);
    ASSERT_GT(area.height(), 100);
    const QImage shown = uitest::Render(view.Picture());
    EXPECT_TRUE(NearColor(shown.pixel(area.center()), kPictureColor)) << QColor(shown.pixel(area.center())).name().toStdString();
    // and the whole window shows it where the control stands
    const QImage whole = uitest::Render(view);
    mediatest::SaveScreen(whole, "picture_view");
    // the save button stands in the window, beside the picture, not under it
    portui::CWnd* save = uitest::Control(view, fdrecord::CDlgPictureView::IDC_SAVE);
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->IsWindowVisible());
    const QRect saveAt = save->widget()->geometry();
    EXPECT_TRUE(view.GetClientRect().contains(saveAt)) << saveAt.x() << "," << saveAt.y() << " " << saveAt.width() << "x" << saveAt.height();
    EXPECT_FALSE(saveAt.intersects(view.Picture().widget()->geometry()));
    // The control's centre is in its own coordinates while the second image is of the whole
    // window, so the point is mapped before the pixel is read.
    const QPoint inWindow = view.Picture().widget()->mapTo(view.widget(), area.center());
    EXPECT_TRUE(NearColor(whole.pixel(inWindow), kPictureColor)) << QColor(whole.pixel(inWindow)).name().toStdString();
    // saved where the operator chooses
    const std::string copy = (home_.path() / "copy.jpg").string();
    EXPECT_TRUE(Loads().PictureView()->SaveTo(copy));
    // Equal bytes show that saving copies the file and does not encode the picture again.
    EXPECT_EQ(mediatest::ReadAll(copy), mediatest::ReadAll(Loads().LocalPathOf(1)));
}

TEST_F(MediaList, NewestAnnouncementIsOnTopAndOpenDoesNotAddADownloadRow) {
    fleetsim::MediaFileAlarm first, second;
    first.device = second.device = "D100";
    second.minute = 31;
    Announce(first);
    Announce(second);
    ASSERT_EQ(list_->FileTab().List().GetItemCount(), 2);
    // The second alarm differs only in its minute, 31 instead of 30, which tells the two rows
    // apart.
    EXPECT_EQ(list_->FileTab().List().GetItemText(0, 0), "2026-06-15 12:31:45");
    SelectFile(0);
    list_->FileTab().OnOpen();
    EXPECT_EQ(list_->CurrentTab(), 0);
    ASSERT_TRUE(uitest::RunUntil([&] { return Loads().PictureView() != nullptr; }, 60000));
    // The file was fetched for viewing, yet the load tab has no row for it.
    EXPECT_EQ(Loads().List().GetItemCount(), 0);
}

}  // namespace

namespace {

TEST_F(MediaList, PictureStoredAsARawKeyFrameBecomesAJpeg) {
    // The decoder is needed to turn the stored key frame into a picture.
    ASSERT_NE(VIDDEC_Initialize(0), 0u);
    fleetsim::MediaFileAlarm alarm;
    alarm.device = "D100";
    alarm.content = fleetsim::MediaContent::KeyFrame;
    const std::string path = Announce(alarm);
    // The file begins with the H.264 start code 00 00 00 01. The length 4 is given because a plain
    // literal would end at its first zero byte.
    ASSERT_EQ(Served(path).substr(0, 4), std::string("\0\0\0\1", 4));
    SelectFile(0);
    list_->FileTab().OnDownload();
    ASSERT_TRUE(WaitState(0, 27038));
    const std::string local = mediatest::ReadAll(Loads().LocalPathOf(1));
    ASSERT_GE(local.size(), 2u);
    // FF D8 opens every JPEG. The cast matters where char is signed, as 0xFF would otherwise
    // compare as -1.
    EXPECT_EQ(uint8_t(local[0]), 0xFF);
    EXPECT_EQ(uint8_t(local[1]), 0xD8);
    EXPECT_FALSE(QImage(QString::fromStdString(Loads().LocalPathOf(1))).isNull());
}

}  // namespace
