// Local recordings: frames written through the writer thread read back as a player
// file under the device's day folder, reports reach the caller, and searches find
// recordings by channel, type and time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/recview/recview.h"
#include "outside/streamplay/rec_file.h"
#include "port/codepage.h"
#include "temp_dir.h"
#include "viddecoder/rec_name.h"

namespace fs = std::filesystem;

namespace {

// The frame types given with the data. The head is kept apart from the frames: it comes back
// through UserHead and does not count among the reader's entries.
constexpr uint32_t kHead = 1, kKey = 0x63643000, kDelta = 0x63643100, kAudio = 0x63643230;

std::wstring W(const std::string& s) { return port::Utf8ToWide(s); }

// Collects regular files at whatever depth, in no set order. A missing root gives an empty list,
// where the iterator would throw.
std::vector<fs::path> FilesUnder(const fs::path& root) {
    std::vector<fs::path> out;
    if (!fs::exists(root)) return out;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(e.path());
    return out;
}

// Collects the results a recording reports. The reports come from the writer thread while the test
// polls, so both sides take the lock and Get returns a copy.
struct Reports {
    std::mutex mu;
    std::vector<int> results;
    // user is the Reports given to RECVIEW_SetRecMsgCB, so that object has to live until the
    // recording can no longer report.
    static void On(int32_t result, int32_t, void* user) {
        auto* self = static_cast<Reports*>(user);
        std::lock_guard g(self->mu);
        self->results.push_back(result);
    }
    std::vector<int> Get() {
        std::lock_guard g(mu);
        return results;
    }
};

class RecViewTest : public ::testing::Test {
protected:
    // The recordings go to a subfolder, which lets a test tell files inside it from files that
    // landed beside it.
    void SetUp() override { ASSERT_EQ(RECVIEW_Initialize(0, W(dir_.str() + "rec/").c_str(), 0, 0, 0), 0); }
    // Several tests have already shut the recorder down to wait for its files, so this may be a
    // second call and its result is ignored.
    void TearDown() override { RECVIEW_UnInitialize(); }
    fs::path Root() const { return dir_.path() / "rec"; }
    fdtest::TempDir dir_;
};

TEST_F(RecViewTest, FramesReadBackAsAPlayerFileUnderTheDayFolder) {
    RECVIEW_HANDLE h = 0;
    // The 2 and the 1 come back at the end as the channel and alarm parsed from the file name.
    ASSERT_EQ(RECVIEW_OpenRecHandle(L"10001", 7, 2, 1, &h), 0);
    Reports reports;
    ASSERT_EQ(RECVIEW_SetRecMsgCB(h, &reports, &Reports::On), 0);
    const std::vector<uint8_t> head = {'H', 'E', 'A', 'D'};
    ASSERT_EQ(RECVIEW_InputRecData(h, head.data(), int32_t(head.size()), kHead, 0, 0), 0);
    std::vector<uint8_t> frame(3000);
    for (int i = 0; i < 50; ++i) {
        frame[0] = uint8_t(i);
        // Frames 0 and 25 are key frames, 4, 9 and so on up to 49 are audio, and the rest are
        // delta frames. The first byte of each carries its index, so a lost or swapped frame shows
        // when reading back.
        const uint32_t type = i % 25 == 0 ? kKey : (i % 5 == 4 ? kAudio : kDelta);
        ASSERT_EQ(RECVIEW_InputRecData(h, frame.data(), int32_t(frame.size()), type, 0, 0), 0);
    }
    wchar_t name[260];
    ASSERT_EQ(RECVIEW_GetFileName(h, name, 259), 0);
    const std::string writing = port::WideToUtf8(name);
    // rfind with start position 0 is a "starts with" test: the path has to begin with the device's
    // folder.
    EXPECT_EQ(writing.rfind((Root() / "10001").string(), 0), 0u) << writing;
    // the first frame on disk is reported; nothing is reported after the close
    for (int i = 0; i < 500 && reports.Get().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(RECVIEW_CloseRecHandle(h), 0);
    EXPECT_EQ(RECVIEW_GetFileName(h, name, 259), 1);  // closed
    EXPECT_EQ(RECVIEW_InputRecData(h, frame.data(), 10, kDelta, 0, 0), 1);
    ASSERT_EQ(RECVIEW_UnInitialize(), 0);  // waits for the file to be finished

    const auto files = FilesUnder(Root());
    ASSERT_EQ(files.size(), 1u);
    // The two parent steps drop the file name and the day folder.
    EXPECT_EQ(files[0].parent_path().parent_path(), Root() / "10001");
    _tagRecFileInfo info{};
    ASSERT_TRUE(viddec::ParseRecName(files[0].string(), info)) << files[0];
    EXPECT_EQ(info.channel, 2);
    EXPECT_EQ(info.alarm, 1);
    streamplay::RecReader reader;
    ASSERT_TRUE(reader.Open(files[0].string()));
    EXPECT_TRUE(reader.Indexed());
    EXPECT_EQ(reader.UserHead(), head);
    // The 50 frames without the head.
    ASSERT_EQ(reader.Entries().size(), 50u);
    for (size_t i = 0; i < 50; ++i) {
        auto bytes = reader.ReadFrame(i);
        ASSERT_TRUE(bytes);
        EXPECT_EQ((*bytes)[0], uint8_t(i));  // in order, none lost
    }
    // One success for the whole recording, not one per frame.
    EXPECT_EQ(reports.Get(), std::vector<int>{RECVIEW_REC_OK});
}

TEST_F(RecViewTest, IdentitiesStayInsideTheRecordingsFolder) {
    // Parent steps, a slash, a leading dot, the bare parent folder and a backslash. Opening
    // accepts them; the identity is cleaned into a single folder name instead of being refused.
    for (const wchar_t* id : {L"../../etc", L"a/b", L".hidden", L"..", L"x\\y"}) {
        RECVIEW_HANDLE h = 0;
        ASSERT_EQ(RECVIEW_OpenRecHandle(id, 1, 0, 0, &h), 0);
        // A single frame is enough to make the file exist, which is what the count below relies
        // on.
        const uint8_t byte = 1;
        RECVIEW_InputRecData(h, &byte, 1, kKey, 0, 0);
        RECVIEW_CloseRecHandle(h);
    }
    RECVIEW_UnInitialize();
    const auto files = FilesUnder(Root());
    EXPECT_EQ(files.size(), 5u);
    for (const auto& f : files) {
        // <root>/<one cleaned identity>/<day>/<name>
        EXPECT_EQ(f.parent_path().parent_path().parent_path(), Root()) << f;
    }
    // Counting from the parent folder gives the same five, so no file was written beside the
    // recordings folder.
    EXPECT_EQ(FilesUnder(dir_.path()).size(), 5u);
}

TEST_F(RecViewTest, RefusesBadOpensAndCountsAtMostSixtyFour) {
    RECVIEW_HANDLE h = 0;
    // Each of these calls has one bad argument: an empty identity, a channel below and one above
    // the range, and no place for the handle.
    EXPECT_EQ(RECVIEW_OpenRecHandle(L"", 1, 0, 0, &h), 1);
    EXPECT_EQ(RECVIEW_OpenRecHandle(L"1", 1, -1, 0, &h), 1);
    EXPECT_EQ(RECVIEW_OpenRecHandle(L"1", 1, 99, 0, &h), 1);
    EXPECT_EQ(RECVIEW_OpenRecHandle(L"1", 1, 0, 0, nullptr), 1);
    std::vector<RECVIEW_HANDLE> open;
    // The remainder keeps the channel within 0 to 15, so each channel is opened four times:
    // recordings of the same device and channel may be open together.
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(RECVIEW_OpenRecHandle(L"1", 1, i % 16, 0, &h), 0);
        open.push_back(h);
    }
    EXPECT_EQ(RECVIEW_OpenRecHandle(L"1", 1, 0, 0, &h), 1);
    // A close gives its place back at once, so the next open succeeds. The 64 recordings still
    // open at the end are left to TearDown.
    EXPECT_EQ(RECVIEW_CloseRecHandle(open.back()), 0);
    open.pop_back();
    EXPECT_EQ(RECVIEW_OpenRecHandle(L"1", 1, 0, 0, &h), 0);
    EXPECT_EQ(RECVIEW_CloseRecHandle(0), 1);
}

TEST_F(RecViewTest, AFolderThatCannotBeMadeIsReportedOnce) {
    // SetUp has already started the recorder on a good folder; it has to stop before it can start
    // on another.
    RECVIEW_UnInitialize();
    // A regular file in the place of the folder makes creation fail even for root, which missing
    // permissions would not.
    const std::string blocker = dir_.write("blocker", "a file where the folder should be");
    ASSERT_EQ(RECVIEW_Initialize(0, W(blocker + "/").c_str(), 0, 0, 0), 0);
    RECVIEW_HANDLE h = 0;
    // Opening still succeeds because the folder is not needed until the writer handles a frame;
    // the failure therefore comes through the callback and not as a return value.
    ASSERT_EQ(RECVIEW_OpenRecHandle(L"1", 1, 0, 0, &h), 0);
    Reports reports;
    RECVIEW_SetRecMsgCB(h, &reports, &Reports::On);
    const uint8_t bytes[4] = {};
    // Five frames meet the same failure, yet just one report is expected.
    for (int i = 0; i < 5; ++i) RECVIEW_InputRecData(h, bytes, 4, kKey, 0, 0);
    for (int i = 0; i < 500 && reports.Get().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(reports.Get(), std::vector<int>{RECVIEW_REC_OPEN_FAILED});
    RECVIEW_CloseRecHandle(h);
}

// A callback that closes its own recording runs on the writer thread and must
// neither deadlock nor be called again.
TEST_F(RecViewTest, ACallbackMayCloseItsOwnRecording) {
    // h is filled in before the first frame is sent, so the callback can read it without a lock;
    // calls is touched by both threads and is atomic.
    struct Ctx {
        RECVIEW_HANDLE h = 0;
        std::atomic<int> calls{0};
    } ctx;
    ASSERT_EQ(RECVIEW_OpenRecHandle(L"1", 1, 0, 0, &ctx.h), 0);
    RECVIEW_SetRecMsgCB(ctx.h, &ctx, [](int32_t, int32_t, void* u) {
        auto* c = static_cast<Ctx*>(u);
        ++c->calls;
        RECVIEW_SetRecMsgCB(c->h, nullptr, nullptr);
        RECVIEW_CloseRecHandle(c->h);
    });
    const uint8_t bytes[4] = {};
    RECVIEW_InputRecData(ctx.h, bytes, 4, kKey, 0, 0);
    for (int i = 0; i < 500 && ctx.calls == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Waits for the writer to finish, so a wrong second call would have been counted before the
    // check below.
    RECVIEW_UnInitialize();
    EXPECT_EQ(ctx.calls.load(), 1);
    EXPECT_EQ(FilesUnder(Root()).size(), 1u);
}

// ---------------------------------------------------------------------------

SYSTEMTIME At(int h, int m, int s) {
    // The day is fixed to match the folder and the date RunSearch asks for. The recording past
    // midnight gets this date for its end too, so its end time, 00:10, is earlier than its begin.
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 9;
    t.wHour = uint16_t(h);
    t.wMinute = uint16_t(m);
    t.wSecond = uint16_t(s);
    return t;
}

struct Found {
    std::mutex mu;
    std::vector<RECVIEW_LocalRecord> records;
    std::atomic<bool> finished{false};
};

// Runs one search to its end and returns what it found. -1 for channel or type means no filter;
// begin and end are seconds of the day. The callbacks are set before the start so that no result
// is missed.
std::vector<RECVIEW_LocalRecord> RunSearch(const wchar_t* id, int channel, int type, int begin, int end) {
    Found found;
    RECVIEW_HANDLE s = 0;
    EXPECT_EQ(RECVIEW_OpenSearchHandle(&s), 0);
    RECVIEW_SetSearchMsgCB(s, &found, [](int32_t msg, int32_t, void* u) {
        if (msg == RECVIEW_SEARCH_FINISHED) static_cast<Found*>(u)->finished = true;
    });
    RECVIEW_SetSearchDataCB(s, &found, [](const RECVIEW_LocalRecord* r, void* u) {
        auto* f = static_cast<Found*>(u);
        std::lock_guard g(f->mu);
        f->records.push_back(*r);
    });
    EXPECT_EQ(RECVIEW_StartSearch(s, id, channel, type, 2026, 3, 9, begin, end), 0);
    for (int i = 0; i < 500 && !found.finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(found.finished);
    // Closing comes before the records are read without the lock, and before found, which the
    // callbacks point to, goes out of scope.
    EXPECT_EQ(RECVIEW_CloseSearchHandle(s), 0);
    return found.records;
}

TEST_F(RecViewTest, SearchFiltersByChannelTypeAndTime) {
    struct File {
        SYSTEMTIME b, e;
        int channel, type;
    } files[] = {
        {At(8, 0, 0), At(8, 10, 0), 0, 0},
        {At(9, 0, 0), At(9, 30, 0), 1, 1},
        {At(12, 0, 0), At(12, 5, 0), 0, 1},
        {At(23, 50, 0), At(0, 10, 0), 11, 0},  // two channel digits, past midnight
    };
    const fs::path day = Root() / "V1" / "2026-03-09";
    fs::create_directories(day);
    for (const File& f : files) {
        // The names carry the times, channel and type. The content is no real recording, so the
        // search must not depend on opening the files.
        const std::string name = viddec::MakeRecName(f.b, f.e, f.channel, f.type);
        dir_.write("rec/V1/2026-03-09/" + name, "bytes");
    }
    // Neither this file nor the next may be found: one has no recording name, the other belongs to
    // another device.
    dir_.write("rec/V1/2026-03-09/notes.txt", "not a recording");
    dir_.write("rec/V2/2026-03-09/" + viddec::MakeRecName(At(8, 0, 0), At(8, 1, 0), 0, 0), "other device");

    // 86399 is 23:59:59, so 0 to 86399 is the whole day. 9 * 3600 + 1800 is 09:30:00, the very end
    // of the second file, which still counts as a match. The last case begins at 23:55, inside the
    // file that runs from 23:50 past midnight.
    struct Case {
        int channel, type, begin, end;
        std::vector<int> channels;  // of the records found, in name order
    } cases[] = {
        {-1, -1, 0, 86399, {0, 1, 0, 11}},
        {0, -1, 0, 86399, {0, 0}},
        {-1, 1, 0, 86399, {1, 0}},
        {-1, 0, 0, 86399, {0, 11}},
        {-1, -1, 9 * 3600 + 1800, 9 * 3600 + 1800, {1}},     // touches the end second
        {-1, -1, 10 * 3600, 11 * 3600, {}},                   // a gap
        {11, -1, 23 * 3600 + 55 * 60, 86399, {11}},
    };
    for (const Case& c : cases) {
        const auto found = RunSearch(L"V1", c.channel, c.type, c.begin, c.end);
        std::vector<int> channels;
        for (const auto& r : found) channels.push_back(r.channel);
        EXPECT_EQ(channels, c.channels) << c.channel << " " << c.type << " " << c.begin << "-" << c.end;
    }
    const auto all = RunSearch(L"V1", 1, -1, 0, 86399);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].recordType, 1);
    // The length of the text "bytes" written above.
    EXPECT_EQ(all[0].fileLength, 5u);
    EXPECT_EQ(all[0].begin.wHour, 9);
    EXPECT_EQ(all[0].end.wMinute, 30);
    EXPECT_EQ(fs::path(port::WideToUtf8(all[0].path)).parent_path(), day);
    EXPECT_TRUE(RunSearch(L"V9", -1, -1, 0, 86399).empty());  // no folder: just finished
}

TEST_F(RecViewTest, SearchRefusesBadDaysAndStopsWithoutFurtherCalls) {
    RECVIEW_HANDLE s = 0;
    ASSERT_EQ(RECVIEW_OpenSearchHandle(&s), 0);
    // The three refusals are for month 13, an empty identity and a handle that was not given out.
    EXPECT_EQ(RECVIEW_StartSearch(s, L"V1", -1, -1, 2026, 13, 1, 0, 100), 1);
    EXPECT_EQ(RECVIEW_StartSearch(s, L"", -1, -1, 2026, 1, 1, 0, 100), 1);
    EXPECT_EQ(RECVIEW_StartSearch(s + 1, L"V1", -1, -1, 2026, 1, 1, 0, 100), 1);
    // No search was started, as the three starts were refused; stopping is still accepted, and the
    // handle can be closed once.
    EXPECT_EQ(RECVIEW_StopSearch(s), 0);
    EXPECT_EQ(RECVIEW_CloseSearchHandle(s), 0);
    EXPECT_EQ(RECVIEW_CloseSearchHandle(s), 1);
}

}  // namespace
