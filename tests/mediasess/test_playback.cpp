// Remote playback against the simulated media server: playing to the end, pause,
// speed, seeks inside and beyond what has arrived, the I-frame control, an early
// end packet, and downloads into the framed file form.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "file_fixture.h"
#include "mediasess/play_sess.h"
#include "platlink/cmd_head.h"
#include "temp_dir.h"

using namespace filetest;
using mediasess::GPSFile;

namespace {

// Collects the messages of a session. The mutex lets a callback on another thread add to the list
// while the test polls Count. The object is handed over as a bare pointer, so it has to outlive
// the session that reports to it.
struct PlayMsgs {
    std::mutex mu;
    std::vector<int> list;
    static void On(int m, void* u) {
        auto* r = static_cast<PlayMsgs*>(u);
        std::lock_guard g(r->mu);
        r->list.push_back(m);
    }
    size_t Count(int m) {
        std::lock_guard g(mu);
        return size_t(std::count(list.begin(), list.end(), m));
    }
};

// A file that cannot be opened gives an empty vector, so callers check the size before they index.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The buffer folders of playback under the data root.
std::vector<std::string> BufferFolders() {
    const char* home = std::getenv("FLEETDESK_HOME");
    std::vector<std::string> out;
    const std::string tmp = std::string(home ? home : "") + "/tmp";
    // A missing tmp folder counts as no buffer folders, the same result as an empty one.
    if (DIR* d = opendir(tmp.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind("tavoplay", 0) == 0) out.push_back(tmp + "/" + e->d_name);
        closedir(d);
    }
    return out;
}

// The file record of a recording with its own date and times.
std::vector<uint8_t> FileOf(const fleetsim::Recording& r, uint32_t endOverride = 0) {
    GPSFile f;
    f.name = r.name;
    f.devIdno = r.device;
    f.year = uint32_t(r.year), f.month = uint32_t(r.month), f.day = uint32_t(r.day);
    f.begin = r.begin;
    // Zero means the recording's own end; another value lets the record claim a length that the
    // server does not have.
    f.end = endOverride ? endOverride : r.end;
    f.size = uint32_t(r.bytes.size());
    f.location = 1;
    std::vector<uint8_t> out(mediasess::kGPSFileSize);
    mediasess::EncodeGPSFile(f, out.data());
    return out;
}

// The handle is just the number 1; no window is created.
const STREAMPLAY_Window kWindow = STREAMPLAY_Window(1);

class Playback : public Platform {
protected:
    // Opens a session that reports to msgs and hands its close function to Keep. A test that
    // closes the handle itself clears closers afterwards, so that it is not closed a second time.
    MEDIASESS_HANDLE Open() {
        MEDIASESS_HANDLE h = 0;
        EXPECT_EQ(MEDIASESS_PBOpenPlayBack(&h), 0);
        EXPECT_NE(h, 0u);
        MEDIASESS_PBSetPlayMsgCallBack(h, &msgs, &PlayMsgs::On);
        return Keep(h, MEDIASESS_PBClosePlayback);
    }
    int PlayTime(MEDIASESS_HANDLE h) {
        // The start value of -1 differs from the 0 of a session that has not played yet, so a call
        // that writes nothing can be told apart.
        int ms = -1;
        EXPECT_EQ(MEDIASESS_PBGetPlayTime(h, &ms), 0);
        return ms;
    }
    bool HasControl(uint32_t command, uint32_t value) {
        // The list is copied once, so both iterators belong to the same container while the server
        // may still be adding controls.
        const auto c = media->sessions().stats().controls;
        return std::find(c.begin(), c.end(), std::make_pair(command, value)) != c.end();
    }
    PlayMsgs msgs;
};

TEST_F(Playback, PlaysToTheEndOnceAndRemovesItsBuffer) {
    const auto rec = Catalogue("D100").at(0);
    MEDIASESS_HANDLE h = Open();
    const auto file = FileOf(*rec);
    ASSERT_EQ(MEDIASESS_PBStartPlayback(h, file.data(), 0, 0, 0, 0, kWindow, 0), 0);
    EXPECT_EQ(MEDIASESS_PBStartPlayback(h, file.data(), 0, 0, 0, 0, kWindow, 0), 1);  // running
    // The buffer lies in a folder of its own that only this user may enter.
    const auto folders = BufferFolders();
    ASSERT_EQ(folders.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(folders[0].c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, here access for the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(WaitFor([&] { return PlayTime(h) > 0; }));
    ASSERT_TRUE(WaitFor([&] { return msgs.Count(MEDIASESS_REAL_MSG_PLAY_END) > 0; }, 30000));
    EXPECT_EQ(msgs.Count(MEDIASESS_REAL_MSG_FINISHED), 1u);
    int down = 0;
    MEDIASESS_PBGetDownTime(h, &down);
    EXPECT_EQ(down, 10000);  // the whole record after the end
    // A repeated end message would come late, so the count is taken again after a pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(msgs.Count(MEDIASESS_REAL_MSG_PLAY_END), 1u);
    EXPECT_EQ(MEDIASESS_PBStopPlayback(h), 0);  // ended by itself, still to be stopped
    EXPECT_EQ(MEDIASESS_PBStopPlayback(h), 1);
    MEDIASESS_PBClosePlayback(h);
    // The handle was closed by hand on the line before.
    closers.clear();
    EXPECT_TRUE(BufferFolders().empty());
}

TEST_F(Playback, PauseHoldsThePictureAndSpeedAndIFrameReachThePlayer) {
    fleetsim::Media2Switches sw;
    sw.playPaceMs = 40;  // as recorded
    media->sessions().SetSwitches(sw);
    const auto rec = Catalogue("D100").at(0);
    MEDIASESS_HANDLE h = Open();
    const auto file = FileOf(*rec);
    ASSERT_EQ(MEDIASESS_PBStartPlayback(h, file.data(), 0, 0, 0, 0, kWindow, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return PlayTime(h) > 200; }));
    EXPECT_EQ(MEDIASESS_PBPause(h, 1), 0);
    // A frame already on its way may still be shown after the pause call. The time is sampled once
    // that has settled and must then stay the same for half a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int held = PlayTime(h);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(PlayTime(h), held);
    EXPECT_EQ(MEDIASESS_PBPause(h, 0), 0);
    EXPECT_EQ(MEDIASESS_PBSetPlayRate(h, 1), 0);
    ASSERT_TRUE(WaitFor([&] { return PlayTime(h) > held; }));
    EXPECT_EQ(MEDIASESS_PBSetPlayIFrame(h, 1), 0);
    // The server sees the I-frame switch as command 1 with value 1, so the setting acts on the
    // sender and not just on the local player.
    ASSERT_TRUE(WaitFor([&] { return HasControl(1, 1); }));
    ASSERT_TRUE(WaitFor([&] { return msgs.Count(MEDIASESS_REAL_MSG_PLAY_END) > 0; }, 30000));
}

TEST_F(Playback, SeeksInsideTheBufferLocallyAndBeyondItByRequest) {
    fleetsim::Media2Switches sw;
    // The pace keeps the ten seconds arriving gradually. The test needs 2500 ms to be present
    // while 8000 ms is still to come.
    sw.playPaceMs = 40;
    media->sessions().SetSwitches(sw);
    const auto rec = Catalogue("D200").at(0);
    // Half a second of frames in the buffer before a dry decoder is fed again.
    fdtest::TempDir dir;
    // The path is set just around Open and cleared right after, so the delay has to be read while
    // the session is opened. Moving Open out of this pair would lose the setting.
    mediasess::SetConfigPathForTesting(dir.write("libmediasess.ini", "[CONFIG]\r\nPlaybackDelayMinSecond=500\r\n"));
    MEDIASESS_HANDLE h = Open();
    mediasess::SetConfigPathForTesting("");
    const auto file = FileOf(*rec);
    ASSERT_EQ(MEDIASESS_PBStartPlayback(h, file.data(), 0, 0, 0, 0, kWindow, 0), 0);
    int down = 0;
    ASSERT_TRUE(WaitFor([&] {
        MEDIASESS_PBGetDownTime(h, &down);
        return down > 2500;
    }));
    // Inside what has arrived: no request, the picture moves to the key frame before.
    EXPECT_EQ(MEDIASESS_PBSetPlayTime(h, 1200), 0);
    // The range leaves room for the step back from 1200 to a key frame and for the picture playing
    // on between two polls.
    ASSERT_TRUE(WaitFor([&] { return PlayTime(h) >= 1000 && PlayTime(h) < 2000; }));
    EXPECT_TRUE(media->sessions().stats().controls.empty());
    // Beyond it: the server is asked to play from there; frames before are dropped.
    MEDIASESS_PBGetDownTime(h, &down);
    // Checks the premise of the next seek: if 8000 ms had already arrived, it would be served from
    // the buffer and no request would follow.
    EXPECT_LT(down, 8000);
    EXPECT_EQ(MEDIASESS_PBSetPlayTime(h, 8000), 0);
    ASSERT_TRUE(WaitFor([&] { return HasControl(2, 8000); }));
    ASSERT_TRUE(WaitFor([&] { return PlayTime(h) >= 8000; }));
    ASSERT_TRUE(WaitFor([&] { return msgs.Count(MEDIASESS_REAL_MSG_PLAY_END) > 0; }, 30000));
    // Command 2 for 8000 is the single control sent; the seek to 1200 added none, and the far seek
    // was not repeated.
    EXPECT_EQ(media->sessions().stats().controls.size(), 1u);
}

TEST_F(Playback, SeekBeforeTheStreamHeadIsRefused) {
    // Without an answer to the address request no stream head arrives. Starting still succeeds,
    // but a seek has nothing to work on and returns 1.
    media->SetAddrSilent(true);
    const auto rec = Catalogue("D100").at(0);
    MEDIASESS_HANDLE h = Open();
    const auto file = FileOf(*rec);
    ASSERT_EQ(MEDIASESS_PBStartPlayback(h, file.data(), 0, 0, 0, 0, kWindow, 0), 0);
    EXPECT_EQ(MEDIASESS_PBSetPlayTime(h, 1000), 1);
    EXPECT_EQ(PlayTime(h), 0);  // the start offset
    EXPECT_EQ(MEDIASESS_PBStopPlayback(h), 0);
    EXPECT_EQ(MEDIASESS_PBStopPlayback(h), 1);
}

TEST_F(Playback, AnEarlyEndIsRetriedOnceAndThenAccepted) {
    // The record claims a minute; the server has ten seconds.
    const auto rec = Catalogue("D100").at(0);
    MEDIASESS_HANDLE h = Open();
    // Times are in seconds, so the record claims 60 while the stream stops after 10, which makes
    // the server's end packet look early.
    const auto file = FileOf(*rec, rec->begin + 60);
    ASSERT_EQ(MEDIASESS_PBStartPlayback(h, file.data(), 0, 0, 0, 0, kWindow, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return msgs.Count(MEDIASESS_REAL_MSG_PLAY_END) > 0; }, 40000));
    // The first early end leads to another request and is not reported, so one finish message
    // covers both attempts.
    EXPECT_EQ(msgs.Count(MEDIASESS_REAL_MSG_FINISHED), 1u);
    const auto starts = media->sessions().stats().playStarts;
    ASSERT_GE(starts.size(), 2u);
    EXPECT_EQ(starts[0], 0u);
    // The second start is at 9000 ms or later out of the 10000 sent, so the retry does not fetch
    // the recording again from 0.
    EXPECT_GE(starts[1], 9000u);  // resumed behind what had arrived
}

TEST_F(Playback, DownloadWritesTheHeadAndTheFramedFramesAndAppends) {
    const auto rec = Catalogue("D100").at(0);
    fdtest::TempDir dir;
    const std::string path = dir.path().string() + "/play.grec";
    const auto file = FileOf(*rec);
    // The order matters: the second pass appends to the file that the first one wrote.
    for (int append : {0, 1}) {
        SCOPED_TRACE(append ? "appending" : "new file");
        // Each pass has its own list. With a shared one the finish message of the first pass would
        // end the second wait at once.
        PlayMsgs local;
        MEDIASESS_HANDLE h = Open();
        MEDIASESS_PBSetPlayMsgCallBack(h, &local, &PlayMsgs::On);
        // A null path is refused, and the same handle can still start a download afterwards.
        EXPECT_EQ(MEDIASESS_PBStartDown(h, file.data(), 0, 0, 0, 0, nullptr, 0), 1);
        ASSERT_EQ(MEDIASESS_PBStartDown(h, file.data(), 0, 0, 0, 0, path.c_str(), append), 0);
        ASSERT_TRUE(WaitFor([&] { return local.Count(MEDIASESS_REAL_MSG_FINISHED) > 0; }, 30000));
        EXPECT_EQ(MEDIASESS_PBStopDown(h), 0);
        const auto bytes = ReadAll(path);
        ASSERT_GE(bytes.size(), 512u);
        EXPECT_EQ(platlink::GetU32(bytes.data()), 0x12345678u);
        // The year is stored as its distance from 2000, so 2024 becomes 24.
        EXPECT_EQ(bytes[37], 24);  // begin 2024-05-01 08:00:00
        EXPECT_EQ(bytes[40], 8);
        EXPECT_EQ(bytes[46], 8);  // end 08:00:10
        EXPECT_EQ(bytes[48], 10);
        EXPECT_EQ(platlink::GetU32(bytes.data() + 180), 320u);         // from the stream head
        EXPECT_EQ(platlink::GetU32(bytes.data() + 184), 0x34363248u);  // "H264"
        EXPECT_EQ(bytes[272], 1);
        // The 512-byte head is taken from the file itself, as its fields are checked above. Behind
        // it the recording must appear once, or twice when appending, with no second head in
        // between: 512 + 2 * the size of the recording.
        std::vector<uint8_t> want(bytes.begin(), bytes.begin() + 512);
        for (int i = 0; i <= append; ++i) want.insert(want.end(), rec->bytes.begin(), rec->bytes.end());
        EXPECT_EQ(bytes.size(), want.size());
        EXPECT_TRUE(bytes == want);
        // The session is closed while local still exists, because its callback points there.
        MEDIASESS_PBClosePlayback(h);
    }
    closers.clear();
}

// Values above 10000 come down to it and a negative one becomes 1000, but 0 is kept as it is and
// not raised to 1000.
TEST(PlaybackSettings, DelayIsBroughtIntoRange) {
    for (auto [in, out] : {std::pair{20000, 10000}, {-5, 1000}, {3000, 3000}, {10000, 10000}, {0, 0}})
        EXPECT_EQ(mediasess::ClampPlayDelay(in), out) << in;
}

}  // namespace

namespace {

TEST_F(Playback, AFirstReplyInPiecesIsJudgedWhenWhole) {
    fleetsim::Media2Switches sw;
    // The server sends its first reply in parts. Judging the first part alone could take it for a
    // refusal, so no failure and exactly one acceptance are expected below.
    sw.splitFirstReply = true;
    media->sessions().SetSwitches(sw);
    const auto rec = Catalogue("D100").at(0);
    fdtest::TempDir dir;
    const std::string path = dir.path().string() + "/split.grec";
    MEDIASESS_HANDLE h = Open();
    const auto file = FileOf(*rec);
    ASSERT_EQ(MEDIASESS_PBStartDown(h, file.data(), 0, 0, 0, 0, path.c_str(), 0), 0);
    ASSERT_TRUE(WaitFor([&] { return msgs.Count(MEDIASESS_REAL_MSG_FINISHED) > 0; }, 30000));
    EXPECT_EQ(msgs.Count(MEDIASESS_REAL_MSG_CONN_FAILED), 0u);
    EXPECT_EQ(msgs.Count(MEDIASESS_REAL_MSG_ACCEPTED), 1u);
    EXPECT_EQ(MEDIASESS_PBStopDown(h), 0);
    const auto bytes = ReadAll(path);
    ASSERT_GT(bytes.size(), 512u);
    // Giving both ends makes the compare cover the lengths too, so surplus bytes behind the
    // recording fail as well.
    EXPECT_TRUE(std::equal(rec->bytes.begin(), rec->bytes.end(), bytes.begin() + 512, bytes.end()));
}

TEST(PlayBuffer, FramesPastFourGiBAreReadFromTheirPlace) {
    fdtest::TempDir dir;
    const std::string path = dir.path().string() + "/big.grec";
    {
        // A download file that already holds 5 GiB (sparse): frames go after it.
        std::ofstream out(path, std::ios::binary);
        out.write(std::string(512, '\0').data(), 512);
    }
    // Truncating upwards extends the file without writing the data. 5 GiB is 5368709120, above the
    // 32-bit limit of 4294967296; an offset cut to 32 bits would land at 1 GiB. The cast comes
    // before the shift because 5 << 30 does not fit an int.
    ASSERT_EQ(::truncate(path.c_str(), off_t(5) << 30), 0);
    mediasess::CPlayBuffer buffer;
    ASSERT_TRUE(buffer.OpenDownload(path, true, std::vector<uint8_t>(mediasess::kDownHeadSize, 0)));
    // An H.264 start code followed by 0x65, the head of a key picture, to match the I-frame type
    // given below.
    const std::vector<uint8_t> frame = {0, 0, 0, 1, 0x65, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(buffer.AddFrameInfo(MEDIASESS_FRAME_VIDEO_I, 1000, frame.data(), frame.size()));
    std::vector<uint8_t> got;
    // Up to four frames may be fed but one is stored, so the count is 1. Its offset is the old end
    // of the file, and the bytes are copied out during the callback for the compare after it.
    EXPECT_EQ(buffer.Feed(4, [&](const auto& e, const uint8_t* d, size_t n) {
        EXPECT_EQ(e.offset, uint64_t(5) << 30);
        got.assign(d, d + n);
    }), 1u);
    EXPECT_EQ(got, frame);
}

}  // namespace
