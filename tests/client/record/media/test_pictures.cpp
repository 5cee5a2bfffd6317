// Snapshots with the progress dialog and the picture mode of a video window against
// the simulator.
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstring>
#include <filesystem>

#include "client/record/media/dlg_download.h"
#include "client/record/media/down_snapshot.h"
#include "client/record/media/media_ui.h"
#include "client/record/media/picture_grid.h"
#include "client/record/media/dlg_picture_view.h"
#include "client/record/media/picture_play.h"
#include "client/record/rec_ui_util.h"
#include "client/controls/msg_tip.h"
#include "fleetbase/common_settings.h"
#include "port/paths.h"
#include "viddecoder/viddecoder.h"
#include "media_fixture.h"

using namespace portui;
using fdrecord::CDlgDownload;
using fdrecord::CDownSnapshot;

namespace {

// Downloads snapshots and pictures and shows them in the picture mode, the grid and the large
// view. In the snapshot tests the progress dialog or the object itself reports to host_, where a
// MessageSpy collects the messages; 3 in wParam means finished and 1 failed. Some tests use the
// simulator's media session, others take a vehicle without one and call OnPiece and OnSnapMsg
// themselves, so they control the order. The grid and the large view load in the background, so
// their tests pump the event loop until a picture is there.
_tagGPSFile PictureRecordFor(const std::string& path, int channel, size_t size) {
    _tagGPSFile f;
    std::strncpy(f.szFileName, path.c_str(), sizeof f.szFileName - 1);
    std::strncpy(f.szVehiIDNO, "D100", sizeof f.szVehiIDNO - 1);
    f.nYear = 2026, f.nMonth = 6, f.nDay = 15;
    f.nValue308 = uint32_t(channel);
    f.nFileSize = uint32_t(size);
    f.nValue316 = 1;
    f.nLocation = 2;
    return f;
}

class Pictures : public mediatest::MediaTest {
protected:
    void SetUp() override {
        mediatest::MediaTest::SetUp();
        // This window exists only to receive the messages of the downloads, so it is made after
        // the application is up and destroyed before the base fixture goes down.
        ASSERT_TRUE(host_.Create(nullptr, QRect(0, 0, 200, 200), 0, WS_POPUP));
    }
    void TearDown() override {
        host_.DestroyWindow();
        mediatest::MediaTest::TearDown();
    }
    // Picks the dialog's end messages out of everything the spy saw.
    std::vector<uitest::Message> Ends(const uitest::MessageSpy& spy) { return spy.Of(fdrecmedia::kMsgDownObjectEnd); }
    std::string Target(const char* name) { return (home_.path() / name).string(); }

    CWnd host_;
};

TEST_F(Pictures, SnapshotInShuffledPiecesEqualsTheDevicesPicture) {
    uitest::MessageSpy spy(host_.GetSafeHwnd());
    CDownSnapshot shot;
    // The object is declared before the dialog and so outlives it, as the dialog works with a bare
    // pointer to it.
    shot.SetPath(Target("snap.jpg"));
    shot.SetDevice(fleetbase::VehicleId(1), 1);
    CDlgDownload dlg;
    dlg.SetEndWindow(host_.GetSafeHwnd());
    ASSERT_TRUE(dlg.Create(CDlgDownload::IDD, nullptr));
    // The dialog is already running without an object; the message hands it one, with the address
    // in lParam.
    port::PostMessage(dlg.GetSafeHwnd(), fdrecmedia::kMsgRunDownObject, 0, LPARAM(&shot));
    ASSERT_TRUE(uitest::RunUntil([&] { return !Ends(spy).empty(); }, 30000));
    EXPECT_EQ(Ends(spy)[0].wParam, 3u);
    dlg.DestroyWindow();
    const auto expected = fleetsim::MediaSessions::Picture("D100", 1);
    const std::string got = mediatest::ReadAll(shot.GetPath());
    // Pieces put at a wrong offset would change the bytes even if the length were right, so the
    // whole content is compared.
    EXPECT_EQ(got, std::string(expected.begin(), expected.end()));
}

TEST_F(Pictures, DeviceWithoutVehicleFailsToStartWithItsText) {
    uitest::MessageSpy spy(host_.GetSafeHwnd());
    CDownSnapshot shot;
    shot.SetPath(Target("none.jpg"));
    shot.SetDevice(fleetbase::VehicleId(999), 0);
    CDlgDownload dlg;
    // Here the object is set before Create, so the dialog starts it by itself and no message has
    // to be posted.
    dlg.SetObject(&shot);
    dlg.SetEndWindow(host_.GetSafeHwnd());
    ASSERT_TRUE(dlg.Create(CDlgDownload::IDD, nullptr));
    uitest::RunPosted();
    EXPECT_TRUE(TipShown(24004));
    // A download that cannot start still ends with exactly one message, so whoever waits for the
    // end is not left waiting.
    ASSERT_EQ(Ends(spy).size(), 1u);
    EXPECT_EQ(Ends(spy)[0].wParam, 1u);
    dlg.DestroyWindow();
}

TEST_F(Pictures, PiecePastThePictureFailsTheDownloadAndWritesNothingPastTheEnd) {
    uitest::MessageSpy spy(host_.GetSafeHwnd(), {fdrecmedia::kMsgDownNotify});
    // The spy is given the notify message because the object reports straight to the window here,
    // with no dialog between.
    auto owned = std::make_unique<CDownSnapshot>();
    CDownSnapshot& shot = *owned;
    shot.SetPath(Target("bad.jpg"));
    shot.SetDevice(fleetbase::VehicleId(999), 0);  // no session: the pieces come from the test
    shot.SetNotify(host_.GetSafeHwnd(), fdrecmedia::kMsgDownNotify);
    // Start finds no session and returns 0, but the object still takes the pieces handed to it
    // below.
    EXPECT_EQ(shot.Start(), 0);
    const std::vector<uint8_t> piece(8192, 0x5A);
    shot.OnPiece(piece.data(), 100, 0);
    // As a signed offset this is -4096, and 0xFFFFF000 + 8192 cut to 32 bits is 4096, a
    // harmless-looking end. The piece has to be judged by its true end.
    shot.OnPiece(piece.data(), 8192, int(0xFFFFF000u));  // ends past any picture (and past 32 bits)
    shot.OnPiece(piece.data(), 100, 100);                 // nothing more after the failure
    shot.OnSnapMsg(MEDIASESS_REAL_MSG_FINISHED);          // nor a late success
    uitest::RunPosted();
    const auto notes = spy.Of(fdrecmedia::kMsgDownNotify);
    // The first failure settles the download: neither the later piece nor the late finish adds a
    // second message.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].wParam, 1u);
    EXPECT_EQ(int(notes[0].lParam), fdrecord::kSnapPieceRefused);
    owned.reset();  // the file is complete once its object is gone
    // Only the first piece is in the file. The third would have made it 200 bytes long.
    EXPECT_EQ(std::filesystem::file_size(Target("bad.jpg")), 100u);
}

TEST_F(Pictures, AStopMessageAfterTheFinishChangesNothing) {
    uitest::MessageSpy spy(host_.GetSafeHwnd(), {fdrecmedia::kMsgDownNotify});
    CDownSnapshot shot;
    shot.SetPath(Target("late.jpg"));
    shot.SetDevice(fleetbase::VehicleId(999), 0);  // no session: the messages come from the test
    shot.SetNotify(host_.GetSafeHwnd(), fdrecmedia::kMsgDownNotify);
    EXPECT_EQ(shot.Start(), 0);
    shot.OnSnapMsg(MEDIASESS_REAL_MSG_FINISHED);
    // Without a rule that the first result stands, this error would turn a finished snapshot into
    // a failed one.
    shot.OnSnapMsg(MEDIASESS_REAL_MSG_STREAM_ERROR);  // the session closing after its end
    uitest::RunPosted();
    const auto notes = spy.Of(fdrecmedia::kMsgDownNotify);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].wParam, 3u);
}

TEST_F(Pictures, ModalFileDownloadEndsWithItsResult) {
    fleetsim::MediaFileAlarm alarm;
    alarm.device = "D100";
    alarm.size = 200000;
    const size_t size = fleetsim::MakeMediaFile(alarm);
    const _tagGPSFile served = PictureRecordFor(fleetsim::MediaFilePath(alarm), 0, size);
    // One file the server has and one it does not have, with the end code DoModal must give for
    // each.
    struct Case {
        _tagGPSFile file;
        int end;
    } cases[] = {{served, IDOK}, {PictureRecordFor("/not/there.jpg", 0, 10), IDCANCEL}};
    for (const auto& c : cases) {
        // The download object is declared before the dialog that uses its address, so it is
        // destroyed after it.
        fdrecord::CDownFile down(1);
        CDlgDownload dlg;
        const std::string target = Target(c.end == IDOK ? "fetched.jpg" : "missing.jpg");
        dlg.SetDownload(&down, c.file, target);
        // The script leaves the dialog alone, so the download's own result has to close it.
        uitest::ScriptNextModal([](CDialog&) {}, 30000);
        EXPECT_EQ(dlg.DoModal(), c.end);
        if (c.end == IDOK) {
            const auto bytes = media->sessions().Find("D100", fleetsim::MediaFilePath(alarm))->bytes;
            EXPECT_EQ(mediatest::ReadAll(target), std::string(bytes.begin(), bytes.end()));
        } else {
            EXPECT_FALSE(tips.empty());  // the failure's text
        }
    }
}

TEST_F(Pictures, SnapshotThatArrivesAsARawKeyFrameEndsAsAJpeg) {
    // The decoder must be running, since the snapshot is converted when it finishes.
    ASSERT_NE(VIDDEC_Initialize(0), 0u);
    uitest::MessageSpy spy(host_.GetSafeHwnd(), {fdrecmedia::kMsgDownNotify});
    CDownSnapshot shot;
    shot.SetPath(Target("key.jpg"));
    shot.SetDevice(fleetbase::VehicleId(999), 0);  // no session: the pieces come from the test
    shot.SetNotify(host_.GetSafeHwnd(), fdrecmedia::kMsgDownNotify);
    shot.Start();
    const auto frames = fleetsim::EncodeTestPattern(320, 240, 1, 1);
    ASSERT_FALSE(frames.empty());
    const auto& key = frames.front();
    // With an odd size the second piece takes the extra byte: 1001 bytes are split into 500 at
    // offset 0 and 501 at offset 500.
    const int half = int(key.size() / 2);
    // The second half goes first, so the start of the file, by which a key frame is recognised, is
    // missing until the last piece.
    shot.OnPiece(key.data() + half, int(key.size()) - half, half);
    shot.OnPiece(key.data(), half, 0);
    // The conversion belongs to the finish: only then are both halves in place.
    shot.OnSnapMsg(MEDIASESS_REAL_MSG_FINISHED);
    uitest::RunPosted();
    const auto notes = spy.Of(fdrecmedia::kMsgDownNotify);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].wParam, 3u);
    // The converted picture has a path of its own, so a caller must ask GetPath after the end and
    // not rely on the path it set.
    EXPECT_NE(shot.GetPath(), Target("key.jpg"));
    EXPECT_FALSE(QImage(QString::fromStdString(shot.GetPath())).isNull());
    std::filesystem::remove(shot.GetPath());
}

// Stands in for the video window: it counts the redraws asked for and keeps the titles in order,
// so a test can look at the latest.
struct FrameSpy : fdrecord::IPictureFrame {
    int redraws = 0;
    std::vector<std::wstring> titles;
    void RedrawView() override { ++redraws; }
    void SetStatusText(const std::wstring& t) override { titles.push_back(t); }
};

_tagGPSFile PictureRecord(const std::string& path, int channel, size_t size) {
    return PictureRecordFor(path, channel, size);
}

TEST_F(Pictures, PictureModeDropsForeignChannelsAndNamesItsTargets) {
    // Setting 79 chooses how files are named: 0 gives one fixed name per vehicle and channel, 1 a
    // name that carries the vehicle's name.
    COMMONINI_WriteIniInt(79, 0);
    FrameSpy frame;
    fdrecord::CPicturePlay play(&frame);
    play.SetDevice(fleetbase::VehicleId(1234), 4);
    // Four channels are numbered 0 to 3, so channel 4 belongs to no picture of this window and is
    // not queued.
    play.NotifyNewPicture(PictureRecord("/a.jpg", 4, 10));
    EXPECT_EQ(play.QueueLength(), 0u);
    play.NotifyNewPicture(PictureRecord("/a.jpg", 3, 10));
    EXPECT_EQ(play.QueueLength(), 1u);
    const std::string folder = fdrecord::DownloadFolder();
    // The name is made of the vehicle number and the channel as given, counted from 0. The source
    // name does not matter, so the next picture of that channel gets the same target.
    EXPECT_EQ(play.TargetPath(PictureRecord("/a.jpg", 2, 10), false), folder + "1234-2.jpg");
    EXPECT_EQ(play.TargetPath(PictureRecord("/a.jpg", 2, 10), true), folder + "1234-2_extra.jpg");
    COMMONINI_WriteIniInt(79, 1);
    // The name from the device holds backslashes and a parent folder. The target must stay under
    // the download folder with neither of them taking effect.
    const std::string saved = play.TargetPath(PictureRecord("C:\\pics\\..\\x.jpg", 2, 10), false);
    EXPECT_TRUE(port::IsUnder(folder, saved));
    EXPECT_NE(saved.find("Van 1("), std::string::npos) << saved;
    EXPECT_EQ(saved.find(".."), std::string::npos) << saved;
}

TEST_F(Pictures, PicturesArriveOneAfterTheOtherAndTheWindowSwitchesInOrder) {
    COMMONINI_WriteIniInt(79, 0);
    fleetsim::MediaFileAlarm a, b;
    a.device = b.device = "D100";
    a.channel = 0;
    b.channel = 2;
    const size_t sizeA = fleetsim::MakeMediaFile(a), sizeB = fleetsim::MakeMediaFile(b);
    FrameSpy frame;
    fdrecord::CPicturePlay play(&frame);
    play.SetDevice(fleetbase::VehicleId(1), 4);
    // Both intervals are far below the waits further down, so a switch has ample time to happen.
    play.SetIntervals(std::chrono::milliseconds(20), std::chrono::milliseconds(400));
    ASSERT_EQ(play.Start(), 1);
    // A second start changes nothing and says so with 0; Stop at the end follows the same rule.
    EXPECT_EQ(play.Start(), 0);
    // Channel 2 is queued before channel 0, so an order by channel number would show up as a
    // failure.
    play.NotifyNewPicture(PictureRecord(fleetsim::MediaFilePath(b), 2, sizeB));
    play.NotifyNewPicture(PictureRecord(fleetsim::MediaFilePath(a), 0, sizeA));
    ASSERT_TRUE(uitest::RunUntil([&] { return play.HasPicture(2); }, 30000));
    EXPECT_EQ(play.CurrentChannel(), 2);  // the first to arrive is shown at once
    ASSERT_TRUE(uitest::RunUntil([&] { return play.HasPicture(0); }, 30000));
    // Having the picture is not yet showing it: the switch to channel 0 comes with a later turn of
    // the window, hence a separate wait.
    ASSERT_TRUE(uitest::RunUntil([&] { return play.CurrentChannel() == 0; }, 5000));
    EXPECT_GE(frame.redraws, 2);
    ASSERT_FALSE(frame.titles.empty());
    // rfind with position 0 can match only at the start, so this tests the beginning of the title
    // without searching the rest.
    EXPECT_EQ(frame.titles.back().rfind(L"Van 1 - ", 0), 0u);
    QImage canvas(64, 48, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the canvas before the
        // pixel is read.
        QPainter dc(&canvas);
        play.DrawPicture(dc, canvas.rect());
    }
    // The canvas was filled white, so any other colour at its centre comes from the picture.
    EXPECT_NE(canvas.pixel(32, 24), QColor(Qt::white).rgb());
    EXPECT_EQ(play.Stop(), 1);
    EXPECT_EQ(play.Stop(), 0);
}

// A failed load returns false but leaves the earlier picture loaded; only Close empties the
// object. A broken file thus does not blank the window.
TEST(PicturePlayback, KeepsThePictureShownWhenAFileDoesNotLoad) {
    fdtest::TempDir dir;
    const std::string good = (dir.path() / "g.png").string(), bad = (dir.path() / "b.png").string();
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(QString::fromStdString(good)));
    { std::ofstream(bad) << "not a picture"; }
    fdrecord::CPicturePlayback pb;
    EXPECT_FALSE(pb.IsLoaded());
    EXPECT_TRUE(pb.LoadPicture(good));
    EXPECT_FALSE(pb.LoadPicture(bad));
    EXPECT_TRUE(pb.IsLoaded());
    pb.Close();
    EXPECT_FALSE(pb.IsLoaded());
}

}  // namespace

namespace {

std::vector<std::string> MakePictures(const std::filesystem::path& dir, int count, QColor color) {
    std::vector<std::string> out;
    QImage img(320, 240, QImage::Format_RGB32);
    img.fill(color);
    for (int i = 0; i < count; ++i) {
        const std::string p = (dir / ("p" + std::to_string(i) + ".jpg")).string();
        // One more black pixel in the top row for each file keeps the pictures from being
        // identical, while the centre that the tests look at stays in the plain colour.
        img.setPixel(i % 320, 0, 0);
        EXPECT_TRUE(img.save(QString::fromStdString(p), "JPG"));
        out.push_back(p);
    }
    return out;
}

TEST(PictureGrid, ThumbnailsArriveForWhatIsShownAndADoubleClickOpensTheLargeView) {
    uitest::App();
    fdtest::TempDir dir;
    auto paths = MakePictures(dir.path(), 40, Qt::blue);
    // The holder keeps the window between calls, which is why a later ShowPictureGrid with the
    // same holder gives back the same popup.
    std::unique_ptr<fdrecord::CDlgPictureGrid> holder;
    fdrecord::CDlgPictureGrid* popup = fdrecord::ShowPictureGrid(holder, nullptr, paths, QStringLiteral("Pictures"));
    ASSERT_NE(popup, nullptr);
    // This width gives four columns, so the 40 pictures make ten rows and do not all fit the
    // height.
    popup->MoveWindow(200, 150, 720, 340);
    fdrecord::CWndPictureGrid& grid = popup->Grid();
    EXPECT_EQ(grid.Columns(), 4);
    // Cells 0 and 7 are the first of the first row and the last of the second.
    ASSERT_TRUE(uitest::RunUntil([&] { return grid.HasThumbnail(0) && grid.HasThumbnail(7); }, 10000));
    const QImage shown = uitest::Render(grid);
    EXPECT_GT(QColor(shown.pixel(fdrecord::CWndPictureGrid::kCellW / 2, fdrecord::CWndPictureGrid::kCellH / 2)).blue(), 200);
    // Rows() is one past the last row number, so the grid has to hold the value back to the last
    // position that still fills the window.
    grid.SetTopRow(grid.Rows());  // as far as it goes: the last row is on the screen
    ASSERT_TRUE(uitest::RunUntil([&] { return grid.HasThumbnail(39); }, 10000));
    // a new list: what the old one still had on its way is not taken for it
    const std::string red = (dir.path() / "red.png").string();
    QImage r(50, 50, QImage::Format_RGB32);
    r.fill(Qt::red);
    ASSERT_TRUE(r.save(QString::fromStdString(red)));
    ASSERT_EQ(fdrecord::ShowPictureGrid(holder, nullptr, {red}), popup);
    ASSERT_TRUE(uitest::RunUntil([&] { return grid.HasThumbnail(0); }, 10000));
    uitest::RunPosted();
    // After the queued messages have run, a thumbnail of the old list taken by mistake would make
    // this more than 1.
    EXPECT_EQ(grid.CachedCount(), 1u);
    // the operator's double click on the first cell
    const QPoint cell(fdrecord::CWndPictureGrid::kCellW / 2, fdrecord::CWndPictureGrid::kCellH / 2);
    // SendMessage returns after the click has been handled, so the large view can be looked for at
    // once.
    grid.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(cell.x(), cell.y()));
    ASSERT_NE(grid.LargeView(), nullptr);
    fdrecord::CDlgPictureView& view = *grid.LargeView();
    EXPECT_EQ(view.PicturePath(), red);
    EXPECT_TRUE(view.IsWindowVisible());
    // over the window it was opened from, not in the screen's corner
    const QPoint over = popup->widget()->geometry().center(), at = view.widget()->geometry().center();
    EXPECT_LE((at - over).manhattanLength(), 2) << at.x() << "," << at.y() << " over " << over.x() << "," << over.y();
    // decoded on the view's worker
    ASSERT_TRUE(uitest::RunUntil([&] { return !view.Picture().Picture().isNull(); }, 10000));
    const QImage large = uitest::Render(view.Picture());
    const QColor centre = large.pixel(view.Picture().GetClientRect().center());
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 40);
    // The new list has one picture, so index 1 is past its end and is refused.
    EXPECT_FALSE(grid.OpenPicture(1));
    popup->DestroyWindow();
}

// A fine wheel or a touchpad turns in parts of a notch: eight turns of an eighth
// scroll the grid by a row, as one notch does, and turning back returns it.
TEST(PictureGrid, PartsOfAWheelNotchAddUpToARow) {
    uitest::App();
    fdtest::TempDir dir;
    auto paths = MakePictures(dir.path(), 40, Qt::blue);
    std::unique_ptr<fdrecord::CDlgPictureGrid> holder;
    fdrecord::CDlgPictureGrid* popup = fdrecord::ShowPictureGrid(holder, nullptr, paths, QStringLiteral("Pictures"));
    ASSERT_NE(popup, nullptr);
    popup->MoveWindow(200, 150, 720, 340);
    fdrecord::CWndPictureGrid& grid = popup->Grid();
    ASSERT_EQ(grid.TopRow(), 0);
    // Sends the turn as the angle of a wheel event, in which a full notch is 120. sendEvent
    // returns after the grid has handled it, so TopRow can be read right away. A negative angle
    // scrolls down.
    auto wheel = [&grid](int delta) {
        const QPointF at(grid.GetClientRect().center());
        QWheelEvent e(at, grid.widget()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid.widget(), &e);
    };
    // Seven turns of -15 make -105, short of the -120 of a row, so the grid must hold on to the
    // rest. The eighth completes it.
    for (int i = 0; i < 7; ++i) wheel(-15);
    EXPECT_EQ(grid.TopRow(), 0);
    wheel(-15);
    EXPECT_EQ(grid.TopRow(), 1) << "eight eighths of a notch scrolled nothing";
    wheel(-120);
    EXPECT_EQ(grid.TopRow(), 2);
    // Eight turns of 15 make 120 the other way, which takes back exactly one row, from 2 to 1.
    for (int i = 0; i < 8; ++i) wheel(15);
    EXPECT_EQ(grid.TopRow(), 1);
    popup->DestroyWindow();
}

}  // namespace

namespace {

// The large view decodes on its worker: the newest picture asked for is the one shown,
// and a file whose head says picture but whose data does not decode is said to the
// operator, not shown as an empty window without a word.
TEST(PictureView, ShowsTheNewestPictureAndSaysWhenOneDoesNotDecode) {
    uitest::App();
    fdtest::TempDir dir;
    const std::string blue = (dir.path() / "blue.png").string(), red = (dir.path() / "red.jpg").string();
    // The two pictures differ in size as well as colour, so the size alone tells later which of
    // them is shown.
    QImage b(400, 300, QImage::Format_RGB32);
    b.fill(Qt::blue);
    ASSERT_TRUE(b.save(QString::fromStdString(blue)));
    QImage r(40, 30, QImage::Format_RGB32);
    r.fill(Qt::red);
    ASSERT_TRUE(r.save(QString::fromStdString(red), "JPG"));
    // a JPEG cut after its head: the format is known, the picture is not there
    const std::string cut = (dir.path() / "cut.jpg").string();
    {
        const std::string whole = mediatest::ReadAll(red);
        std::ofstream(cut, std::ios::binary) << whole.substr(0, 20);
    }
    const std::string text = (dir.path() / "notes.jpg").string();
    { std::ofstream(text) << "not a picture"; }

    std::vector<QString> tips;
    // This test runs without the media fixture, so it sets its own hook. The hook refers to the
    // local list of tips and is taken off again before that list ends.
    fdclient::SetMsgTipHookForTesting([&](const QString& t, const QString&, int) {
        tips.push_back(t);
        return 1;
    });
    fdrecord::CDlgPictureView view;
    ASSERT_TRUE(view.Create(fdrecord::CDlgPictureView::IDD, nullptr));
    EXPECT_FALSE(view.ShowPicture(text)) << "no picture format: refused at once";
    ASSERT_TRUE(view.ShowPicture(blue));
    // The second request comes without waiting for the first, so the blue picture may still be
    // decoding when the red one is asked for.
    ASSERT_TRUE(view.ShowPicture(red));
    ASSERT_TRUE(uitest::RunUntil([&] { return !view.Picture().Picture().isNull(); }, 10000));
    // Lets a late result of the first request arrive, which must not replace the red picture.
    uitest::RunPosted();
    EXPECT_EQ(view.Picture().Picture().size(), QSize(40, 30)) << "the blue picture asked for first is not shown";
    EXPECT_EQ(view.PicturePath(), red);
    EXPECT_TRUE(tips.empty());

    // The head is enough for the view to accept the file; that the rest is missing only comes out
    // on the worker, so the failure is told later by a tip.
    ASSERT_TRUE(view.ShowPicture(cut));
    ASSERT_TRUE(uitest::RunUntil([&] { return !tips.empty(); }, 10000));
    EXPECT_EQ(tips.front(), fdrecmedia::Tx(40060));
    EXPECT_TRUE(view.PicturePath().empty()) << "nothing to save";
    // With no picture path left there is nothing to copy, so saving is refused instead of writing
    // the earlier picture.
    EXPECT_FALSE(view.SaveTo((dir.path() / "copy.jpg").string()));
    fdclient::SetMsgTipHookForTesting({});
    view.DestroyWindow();
}

}  // namespace
