// The player program's window plays a local recording as the live recording of the
// video area writes it (through the local recordings library): the first picture is
// the recording's first frame, the length is the recording's, pause holds the time,
// a step moves one frame, a seek lands where asked, and a file that is no recording
// is refused. Recordings as recorders store them (what the recording page downloads,
// whole files and time spans) play too.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtCore/QDir>

#include "fleetsim_support.h"
#include "media_server.h"
#include "media_sessions.h"
#include "mediasess/media_wire.h"
#include "player/dev_rec.h"
#include "recordings.h"
#include "outside/recview/recview.h"
#include "outside/streamplay/streamplay.h"
#include "player/player_wnd.h"
#include "port/codepage.h"
#include "port/ui/testing/uitest.h"
#include "temp_dir.h"

extern char** environ;

using fdplayer::CPlayerWnd;

namespace {

constexpr uint32_t kVideoI = 0x63643000, kVideoP = 0x63643100;

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class Player : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        uitest::App();
        STREAMPLAY_Initialize();
        clip_ = new std::vector<std::vector<uint8_t>>(fleetsim::EncodeTestPattern(320, 240, 50, 25));
    }
    static void TearDownTestSuite() {
        delete clip_;
        STREAMPLAY_UnInitialize();
    }
    void SetUp() override {
        ASSERT_TRUE(wnd_.Create(nullptr, QRect(0, 0, 640, 480 + CPlayerWnd::kBarHeight), 0,
                                portui::WS_POPUP | portui::WS_VISIBLE));
    }
    void TearDown() override {
        // what the display and player libraries keep stays reachable for the leak check
        fdtest::KeepLoadedModules();
        if (wnd_.GetSafeHwnd()) wnd_.DestroyWindow();
    }
    // Two seconds of the clip (50 frames, key frames at 0 and 25) written as a live
    // recording writes it: the stream head, then every frame as it arrives.
    std::string Record() {
        const std::string folder = dir_.str() + "rec/";
        EXPECT_EQ(RECVIEW_Initialize(0, port::Utf8ToWide(folder).c_str(), 0, 0, 0), 0);
        RECVIEW_HANDLE h = 0;
        EXPECT_EQ(RECVIEW_OpenRecHandle(L"D10", 7, 0, 0, &h), 0);
        // the live stream's head: 320x240, 25 pictures a second, H.264
        uint8_t head[120] = {};
        auto put = [&](size_t at, uint32_t v) { std::memcpy(head + at, &v, 4); };
        put(0, 1), put(8, 1), put(36, 320), put(40, 240), put(44, 25), put(48, 1), put(52, 0x34363248);
        head[60] = 1;
        RECVIEW_InputRecData(h, head, sizeof head, 1, 0, 0);
        for (size_t i = 0; i < clip_->size(); ++i) {
            const auto& f = (*clip_)[i];
            RECVIEW_InputRecData(h, f.data(), int32_t(f.size()), i % 25 == 0 ? kVideoI : kVideoP, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        RECVIEW_CloseRecHandle(h);
        RECVIEW_UnInitialize();
        // the finished file carries its end time in its name: the one file written
        std::string file;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            if (e.is_regular_file()) file = e.path().string();
        return file;
    }
    std::string KeyFrameBitmap(size_t frame) {
        const std::string path = dir_.str() + "key" + std::to_string(frame) + ".bmp";
        const auto& f = (*clip_)[frame];
        return STREAMPLAY_IFrameToBMP(f.data(), int32_t(f.size()), path.c_str()) == 0 ? ReadAll(path) : std::string();
    }
    std::string Shown() {
        const std::string path = dir_.str() + "shown.bmp";
        std::remove(path.c_str());
        return wnd_.CaptureBMP(path) == 0 ? ReadAll(path) : std::string();
    }

    static std::vector<std::vector<uint8_t>>* clip_;
    fdtest::TempDir dir_;
    CPlayerWnd wnd_;
};
std::vector<std::vector<uint8_t>>* Player::clip_ = nullptr;

TEST_F(Player, PlaysALiveRecording) {
    const std::string file = Record();
    ASSERT_FALSE(file.empty());
    std::string reason;
    ASSERT_TRUE(wnd_.Open(file, &reason)) << reason;
    // the frames came 40 ms apart: the file is as long as the time they took
    const uint32_t expected = uint32_t(40 * (clip_->size() - 1));
    EXPECT_GE(wnd_.lengthMs(), expected * 9 / 10);
    EXPECT_LE(wnd_.lengthMs(), expected * 2);
    ASSERT_TRUE(uitest::RunUntil([&] { return !Shown().empty(); }, 10000)) << "a picture of the recording";
    ASSERT_TRUE(uitest::RunUntil([&] { return wnd_.ended(); }, 20000)) << "plays to the end";
    EXPECT_EQ(wnd_.paused(), false);
    wnd_.PlayPause();  // after the end: from the start again
    EXPECT_FALSE(wnd_.ended());
}

// Two seconds of the clip in the recording file format with their times.
std::string WriteFile(const std::string& path, const std::vector<std::vector<uint8_t>>& clip) {
    STREAMPLAY_Handle w = 0;
    if (STREAMPLAY_OpenWriter(&w, path.c_str()) != 0) return {};
    uint64_t stamp = 5'000'000;
    for (size_t i = 0; i < clip.size(); ++i) {
        STREAMPLAY_WriteFrame(w, clip[i].data(), int32_t(clip[i].size()),
                              i % 25 == 0 ? STREAMPLAY_TAG_VIDEO_I : STREAMPLAY_TAG_VIDEO_P, uint32_t(stamp),
                              uint32_t(stamp >> 32), 0, 0);
        stamp += 40'000;
    }
    STREAMPLAY_CloseWriter(w);
    return path;
}

TEST_F(Player, LengthPauseStepAndSeek) {
    const std::string file = WriteFile(dir_.str() + "clip.grec", *clip_);
    ASSERT_FALSE(file.empty());
    std::string reason;
    ASSERT_TRUE(wnd_.Open(file, &reason)) << reason;
    EXPECT_EQ(wnd_.lengthMs(), 1960u) << "first to last frame";
    ASSERT_TRUE(uitest::RunUntil([&] { return !Shown().empty(); }, 10000));
    wnd_.PlayPause();
    ASSERT_TRUE(wnd_.paused());
    uitest::RunUntil([] { return false; }, 200);  // a picture already on its way may still show
    const uint32_t held = wnd_.PlayTimeMs();
    uitest::RunUntil([] { return false; }, 300);
    EXPECT_EQ(wnd_.PlayTimeMs(), held) << "pause holds the time";
    wnd_.Step();
    ASSERT_TRUE(uitest::RunUntil([&] { return wnd_.PlayTimeMs() > held; }, 3000));
    EXPECT_LE(wnd_.PlayTimeMs(), held + 80) << "one frame further";
    // the slider: a release at the middle seeks to one second in
    wnd_.PlayPause();
    ASSERT_FALSE(wnd_.paused());
    wnd_.seekSlider().SetPos(500);
    wnd_.SendMessage(portui::WM_HSCROLL, portui::MAKEWPARAM(portui::SB_ENDSCROLL, 500),
                     portui::LPARAM(wnd_.seekSlider().m_hWnd));
    ASSERT_TRUE(uitest::RunUntil([&] { return wnd_.PlayTimeMs() >= 960; }, 3000));
    EXPECT_LT(wnd_.PlayTimeMs(), 1500u) << "from the middle, not from where it was";
    wnd_.ToggleSound();
    EXPECT_FALSE(wnd_.soundOn());
}

TEST_F(Player, RefusesAFileThatIsNoRecording) {
    const std::string path = dir_.str() + "not.grec";
    { std::ofstream(path) << "not a recording at all"; }
    std::string reason;
    EXPECT_FALSE(wnd_.Open(path, &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(wnd_.isOpen());
    EXPECT_FALSE(wnd_.Open(dir_.str() + "missing.grec", &reason));
}

// A 10-second normal recording of the recorder's catalogue, in the bytes the
// recorder serves for its download.
std::shared_ptr<fleetsim::Recording> ServedRecording(const std::vector<std::vector<uint8_t>>& clip) {
    for (auto& r : fleetsim::DatedRecordings("D10", 1, fleetsim::CatalogueDate{2024, 5, 1}, clip))
        if (r->fileType == 2 && r->recordType == 0 && r->end - r->begin == 10) return r;
    return nullptr;
}

std::string WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// A time span downloaded through a playback session: the download head in its room,
// then the frames as they came.
std::vector<uint8_t> SpanDownload(const fleetsim::Recording& r) {
    mediasess::GPSFile f;
    f.name = r.name, f.year = uint32_t(r.year), f.month = uint32_t(r.month), f.day = uint32_t(r.day);
    f.begin = r.begin, f.end = r.end;
    std::vector<uint8_t> out = mediasess::DownloadHead(f, 0, 0);
    out.resize(mediasess::kDownHeadRoom, 0);
    out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    return out;
}

TEST_F(Player, PlaysARecordersRecordingAsDownloaded) {
    const auto served = ServedRecording(*clip_);
    ASSERT_TRUE(served);
    ASSERT_EQ(served->frames.size(), 250u);
    struct Case { const char* what; std::vector<uint8_t> bytes; } cases[] = {
        {"a whole file", served->bytes},
        {"a time span", SpanDownload(*served)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = WriteBytes(dir_.str() + served->name, c.bytes);
        std::string reason;
        ASSERT_TRUE(wnd_.Open(file, &reason)) << reason;
        EXPECT_EQ(wnd_.lengthMs(), 9960u) << "250 frames 40 ms apart";
        ASSERT_TRUE(uitest::RunUntil([&] { return !Shown().empty(); }, 10000)) << "a picture of the recording";
        ASSERT_TRUE(uitest::RunUntil([&] { return wnd_.PlayTimeMs() >= 200; }, 5000)) << "pictures follow";
        // the frames' times came along: a seek lands where asked
        wnd_.SeekTo(6000);
        ASSERT_TRUE(uitest::RunUntil([&] { return wnd_.PlayTimeMs() >= 5960; }, 3000));
        EXPECT_LT(wnd_.PlayTimeMs(), 8000u);
        fdtest::KeepLoadedModules();  // before the display's libraries may go with the file
        wnd_.Close();
    }
}

TEST_F(Player, PlaysADownloadThatWasCutShortAndLeavesNoCopy) {
    const auto served = ServedRecording(*clip_);
    ASSERT_TRUE(served);
    // the connection broke in the middle of frame 120: the frames before it play
    const size_t cut = served->frames[120].offset + 32 + served->frames[120].length / 2;
    const std::string file =
        WriteBytes(dir_.str() + served->name, std::vector<uint8_t>(served->bytes.begin(), served->bytes.begin() + long(cut)));
    const std::string tmp = dir_.str() + "tmp";
    std::filesystem::create_directories(tmp);
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.c_str());
    std::string reason;
    const bool opened = wnd_.Open(file, &reason);
    const bool copied = !std::filesystem::is_empty(tmp);
    const uint32_t length = wnd_.lengthMs();
    const bool shown = opened && uitest::RunUntil([&] { return !Shown().empty(); }, 10000) &&
                       uitest::RunUntil([&] { return wnd_.PlayTimeMs() >= 200; }, 5000);
    fdtest::KeepLoadedModules();  // before the display's libraries may go with the file
    wnd_.Close();
    const bool left = !std::filesystem::is_empty(tmp);
    if (oldTmp.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", oldTmp);
    ASSERT_TRUE(opened) << reason;
    EXPECT_EQ(length, 119u * 40);
    EXPECT_TRUE(shown) << "a picture of the recording";
    EXPECT_TRUE(copied);
    EXPECT_FALSE(left) << "the playing copy goes when the file is closed";
}

// The frames of recorders' recordings: whole files, spans, files cut short or damaged.
TEST(DevRecording, Walk) {
    auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    auto frame = [&](uint32_t type, size_t head, uint32_t length, uint64_t stamp) {
        std::vector<uint8_t> b(head + length, 0xAB);
        std::memset(b.data(), 0, head);
        put(b, 0, type);
        put(b, 4, length);
        if (head == 32) put(b, 16, uint32_t(stamp)), put(b, 20, uint32_t(stamp >> 32));
        else if (type == fdplayer::kDevAudio) put(b, 8, uint32_t(stamp)), put(b, 12, uint32_t(stamp >> 32));
        return b;
    };
    auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const uint64_t t0 = 0x1'2345'6789ull;
    const auto key = frame(fdplayer::kDevVideoI, 32, 100, t0);
    const auto other = frame(fdplayer::kDevVideoP, 32, 20, t0 + 40000);
    const auto audio = frame(fdplayer::kDevAudio, 16, 8, t0 + 20000);
    const auto audio99 = frame(fdplayer::kDevAudio99, 16, 8, 0);
    std::vector<uint8_t> span(fdplayer::kSpanHeadRoom, 0);
    put(span, 0, fdplayer::kSpanHeadMagic), put(span, 4, 8);
    auto huge = frame(fdplayer::kDevVideoP, 32, 0, 0);
    put(huge, 4, fdplayer::kDevMaxFrame + 1);
    huge.resize(64, 0);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t frames, video;
        bool span, cut;
    } cases[] = {
        {"video and both audio kinds", cat({key, audio, other, audio99}), 4, 2, false, false},
        {"a span's head first", cat({span, key, other}), 2, 2, true, false},
        {"cut in a frame's data", cat({key, other, std::vector<uint8_t>(key.begin(), key.end() - 1)}), 2, 2, false, true},
        {"cut in a frame's head", cat({key, std::vector<uint8_t>(other.begin(), other.begin() + 20)}), 1, 1, false, true},
        {"damaged after a frame", cat({key, std::vector<uint8_t>(40, 0x11), other}), 1, 1, false, true},
        {"a length beyond any frame", cat({key, huge}), 1, 1, false, true},
        {"no recording", std::vector<uint8_t>(200, 0x55), 0, 0, false, true},
        {"a span's head alone", span, 0, 0, true, false},
        {"empty", {}, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rec = fdplayer::WalkDevRecording(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(rec.frames.size(), c.frames);
        EXPECT_EQ(rec.videoFrames, c.video);
        EXPECT_EQ(rec.spanHead, c.span);
        EXPECT_EQ(rec.cut, c.cut);
        for (const auto& f : rec.frames) EXPECT_LE(f.offset + f.length, c.bytes.size());
    }
    // where each frame's data lies and its time
    const auto bytes = cat({span, key, audio, audio99, other});
    const auto rec = fdplayer::WalkDevRecording(bytes.data(), bytes.size());
    ASSERT_EQ(rec.frames.size(), 4u);
    const size_t at = fdplayer::kSpanHeadRoom;
    EXPECT_EQ(rec.frames[0].offset, at + 32);
    EXPECT_EQ(rec.frames[0].length, 100u);
    EXPECT_EQ(rec.frames[0].stamp, t0);
    EXPECT_EQ(rec.frames[1].offset, at + 132 + 16);
    EXPECT_EQ(rec.frames[1].stamp, t0 + 20000);
    EXPECT_EQ(rec.frames[2].stamp, 0u);
    EXPECT_EQ(rec.frames[3].type, fdplayer::kDevVideoP);
    EXPECT_EQ(rec.frames[3].stamp, t0 + 40000);
    EXPECT_EQ(rec.frames[3].offset, bytes.size() - 20);
}

TEST(PlayerTime, Texts) {
    struct Case { uint64_t ms; const char* want; } cases[] = {
        {0, "00:00"}, {59999, "00:59"}, {61000, "01:01"}, {3600000, "1:00:00"}, {uint64_t(25) * 3600000 + 1000, "25:00:01"}};
    for (const Case& c : cases) EXPECT_EQ(fdplayer::TimeText(c.ms).toStdString(), c.want);
}

}  // namespace

// The player program ended by a signal (the session's end, Ctrl+C, a kill from the
// terminal) removes the copy of a recorder's recording it plays from, as a close does.
TEST_F(Player, TheProgramEndedByASignalLeavesNoCopy) {
    const auto served = ServedRecording(*clip_);
    ASSERT_TRUE(served);
    const std::string file = WriteBytes(dir_.str() + served->name, served->bytes);
    const std::string tmp = dir_.str() + "tmp";
    std::filesystem::create_directories(tmp);
    // the child's environment: this one's, its temporary folder the test's own (and no
    // leak report of the desktop libraries at its end)
    std::vector<std::string> env = {"TMPDIR=" + tmp, "ASAN_OPTIONS=detect_leaks=0"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TMPDIR=", 7) != 0 && std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    auto copies = [&] {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(tmp))
            if (e.path().filename().string().rfind("fleetdesk-player-", 0) == 0) ++n;
        return n;
    };
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        std::string exe = FD_PLAYER_PATH, arg = file;
        char* argv[] = {exe.data(), arg.data(), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        // playing: its copy is made
        const bool made = uitest::RunUntil(
            [&] {
                for (const auto& e : std::filesystem::recursive_directory_iterator(tmp))
                    if (e.path().filename() == "recording") return true;
                return false;
            },
            30000);
        EXPECT_TRUE(made) << "the player made no copy";
        ASSERT_EQ(kill(pid, sig), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal itself, not by the program";
        EXPECT_EQ(copies(), 0u) << "the copy stayed";
    }
}
