// What finishes a transfer and what ends one, against hostile peers of the simulated
// media server: a span download finishes only when the span asked for arrived, each
// frame once; a peer that sends keep-alives alone ends a download or a search at the
// silence limit; sizes a device search gives in KB do not cut a download.
#include <fstream>
#include <iterator>

#include "file_fixture.h"
#include "mediasess/play_sess.h"
#include "temp_dir.h"

using namespace filetest;
using mediasess::GPSFile;

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct PlayMsgs {
    std::mutex mu;
    std::vector<int> list;
    static void On(int m, void* u) {
        auto* r = static_cast<PlayMsgs*>(u);
        std::lock_guard g(r->mu);
        r->list.push_back(m);
    }
    bool Has(int m) {
        std::lock_guard g(mu);
        return std::count(list.begin(), list.end(), m) > 0;
    }
    size_t Count(int m) {
        std::lock_guard g(mu);
        return size_t(std::count(list.begin(), list.end(), m));
    }
};

std::vector<uint8_t> FileOf(const fleetsim::Recording& r) {
    GPSFile f;
    f.name = r.name;
    f.devIdno = r.device;
    f.year = uint32_t(r.year), f.month = uint32_t(r.month), f.day = uint32_t(r.day);
    f.begin = r.begin;
    f.end = r.end;
    f.size = uint32_t(r.bytes.size());
    f.location = 1;
    std::vector<uint8_t> out(mediasess::kGPSFileSize);
    mediasess::EncodeGPSFile(f, out.data());
    return out;
}

// The framed frames a span [startMs, endMs) of the recording consists of: from the key
// frame at or before its start to the last frame before its end (or before `cutMs`
// when the peer stops there).
std::vector<uint8_t> SpanBytes(const fleetsim::Recording& r, uint32_t startMs, uint32_t endMs) {
    const uint64_t first = r.frames.front().stamp;
    size_t a = 0;
    while (a + 1 < r.frames.size() && r.frames[a + 1].stamp - first <= uint64_t(startMs) * 1000) ++a;
    while (a > 0 && r.frames[a].type != r.frames.front().type) --a;
    size_t b = a;
    while (b < r.frames.size() && r.frames[b].stamp - first < uint64_t(endMs) * 1000) ++b;
    const size_t from = r.frames[a].offset;
    const size_t to = b < r.frames.size() ? r.frames[b].offset : r.bytes.size();
    return std::vector<uint8_t>(r.bytes.begin() + long(from), r.bytes.begin() + long(to));
}

class TransferRules : public Platform {
protected:
    void SetUp() override {
        Platform::SetUp();
        saved_ = mediasess::GetTimings();
        // Early ends judged on a scale that the 10-second recordings show.
        mediasess::GetTimings().endRetryMs = 3000;
    }
    void TearDown() override {
        Platform::TearDown();
        mediasess::GetTimings() = saved_;
    }
    mediasess::Timings saved_;
    fdtest::TempDir dir;
};

TEST_F(TransferRules, ASpanDownloadFinishesOnlyWhenTheSpanArrivedEachFrameOnce) {
    enum Peer { kHonest, kEndsEarlyOnceThenRest, kCutShort, kKeepAlivesOnly, kKeepAlivesFast, kPastEnd, kRestartsFromZero };
    struct Row {
        const char* name;
        uint32_t startMs, endMs;
        Peer peer;
        uint32_t cutMs;
        int outcome;  // the message that ends it
    };
    const Row rows[] = {
        {"whole recording", 0, 10000, kHonest, 0, MEDIASESS_REAL_MSG_FINISHED},
        {"span ending 6 s before the recording's end", 0, 4000, kHonest, 0, MEDIASESS_REAL_MSG_FINISHED},
        {"span in the middle", 2000, 6000, kHonest, 0, MEDIASESS_REAL_MSG_FINISHED},
        {"span at the recording's start", 0, 1000, kHonest, 0, MEDIASESS_REAL_MSG_FINISHED},
        {"span to the recording's end", 7000, 10000, kHonest, 0, MEDIASESS_REAL_MSG_FINISHED},
        {"peer sends frames past the span", 1000, 4000, kPastEnd, 0, MEDIASESS_REAL_MSG_FINISHED},
        {"end packet halfway once, the retry restarts from the file's start", 0, 10000, kRestartsFromZero, 0,
         MEDIASESS_REAL_MSG_FINISHED},
        {"end packet halfway once, the rest on the retry", 0, 10000, kEndsEarlyOnceThenRest, 0,
         MEDIASESS_REAL_MSG_FINISHED},
        {"peer ends every connection at 4.96 s of 10 s", 0, 10000, kCutShort, 4960, MEDIASESS_REAL_MSG_STREAM_ERROR},
        {"peer cuts a short span short", 1000, 5000, kCutShort, 2500, MEDIASESS_REAL_MSG_STREAM_ERROR},
        {"peer sends keep-alives only", 0, 10000, kKeepAlivesOnly, 0, MEDIASESS_REAL_MSG_CONN_FAILED},
        {"peer sends keep-alives only, faster than the client reads", 0, 10000, kKeepAlivesFast, 0,
         MEDIASESS_REAL_MSG_CONN_FAILED},
    };
    const auto rec = Catalogue("D100").at(0);
    const auto file = FileOf(*rec);
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fleetsim::Media2Switches sw;
        sw.playPaceMs = 2;
        sw.playEndEarly = row.peer == kEndsEarlyOnceThenRest || row.peer == kRestartsFromZero;
        sw.playFromStart = row.peer == kRestartsFromZero;
        sw.playPastEnd = row.peer == kPastEnd;
        sw.playCutAtMs = row.peer == kCutShort ? row.cutMs : 0;
        sw.keepAlivesOnly = row.peer == kKeepAlivesOnly || row.peer == kKeepAlivesFast;
        sw.keepAliveEveryMs = row.peer == kKeepAlivesFast ? 20 : 200;
        media->sessions().SetSwitches(sw);
        const std::string path = dir.path().string() + "/span" + std::to_string(n++) + ".grec";
        PlayMsgs msgs;
        MEDIASESS_HANDLE h = 0;
        ASSERT_EQ(MEDIASESS_PBOpenPlayBack(&h), 0);
        MEDIASESS_PBSetPlayMsgCallBack(h, &msgs, &PlayMsgs::On);
        ASSERT_EQ(MEDIASESS_PBStartDown(h, file.data(), 0, int(row.startMs), int(row.endMs), 0, path.c_str(), 0), 0);
        const int ends[] = {MEDIASESS_REAL_MSG_FINISHED, MEDIASESS_REAL_MSG_STREAM_ERROR, MEDIASESS_REAL_MSG_CONN_FAILED};
        ASSERT_TRUE(WaitFor(
            [&] { return std::any_of(std::begin(ends), std::end(ends), [&](int m) { return msgs.Has(m); }); }, 40000));
        // Nothing else ends it meanwhile; a finished span is told once.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int m : ends) EXPECT_EQ(msgs.Count(m), m == row.outcome ? 1u : 0u) << m;
        int down = 0;
        EXPECT_EQ(MEDIASESS_PBGetDownTime(h, &down), 0);
        if (row.outcome == MEDIASESS_REAL_MSG_FINISHED) EXPECT_GE(down + 2000, int(row.endMs));
        else EXPECT_LT(down + 2000, int(row.endMs));
        EXPECT_EQ(MEDIASESS_PBStopDown(h), 0);
        MEDIASESS_PBClosePlayback(h);
        const auto bytes = ReadAll(path);
        if (row.peer == kKeepAlivesOnly || row.peer == kKeepAlivesFast) {
            EXPECT_LE(bytes.size(), 512u);
            continue;
        }
        ASSERT_GE(bytes.size(), 512u);
        // Each frame once, in order: from the span's key frame to its end (or where
        // the peer cut it).
        const uint32_t to = row.peer == kCutShort ? std::min(row.cutMs, row.endMs) : row.endMs;
        const auto want = SpanBytes(*rec, row.startMs, to);
        const std::vector<uint8_t> body(bytes.begin() + 512, bytes.end());
        EXPECT_EQ(body.size(), want.size());
        EXPECT_TRUE(body == want);
    }
}

// A data channel (a download, a device search) whose peer sends keep-alives only ends with 110 at the silence limit
// instead of waiting for ever, however often they come.
TEST_F(TransferRules, KeepAlivesAloneEndEveryFileChannelAtTheSilenceLimit) {
    for (int everyMs : {200, 20}) {
        SCOPED_TRACE(everyMs);
        fleetsim::Media2Switches sw;
        sw.keepAlivesOnly = true;
        sw.keepAliveEveryMs = everyMs;
        media->sessions().SetSwitches(sw);
        const auto rec = Catalogue("D100").at(0);
        struct Row {
            const char* name;
            std::function<MEDIASESS_HANDLE(ChanMsgs&)> start;
            std::function<void(MEDIASESS_HANDLE)> close;
        };
        const std::string path = dir.path().string() + "/silent.grec";
        const auto file = FileOf(*rec);
        Files found;
        const Row rows[] = {
            {"download",
             [&](ChanMsgs& m) {
                 MEDIASESS_HANDLE h = 0;
                 EXPECT_EQ(MEDIASESS_DFOpenDownFile(&h, 0), 0);
                 MEDIASESS_DFSetDFileMsgCB(h, &m, &ChanMsgs::On);
                 EXPECT_EQ(MEDIASESS_DFStartDownFile(h, file.data(), path.c_str()), 0);
                 return h;
             },
             [](MEDIASESS_HANDLE h) { MEDIASESS_DFCloseDownFile(h); }},
            {"device search",
             [&](ChanMsgs& m) {
                 MEDIASESS_HANDLE h = 0;
                 EXPECT_EQ(MEDIASESS_SFOpenSrchFile(&h, "D100", 1, 2), 0);
                 MEDIASESS_SFSetSearchMsgCB(h, &m, &ChanMsgs::On);
                 MEDIASESS_SFSetSearchFileCB(h, &found, &Files::On);
                 EXPECT_EQ(MEDIASESS_SFStartSearchFile(h, 2024, 5, 1, 0, 0, 0, 86399, 0), 1);
                 return h;
             },
             [](MEDIASESS_HANDLE h) { MEDIASESS_SFCloseSearchFile(h); }},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            ChanMsgs msgs;
            MEDIASESS_HANDLE h = row.start(msgs);
            ASSERT_TRUE(WaitFor([&] { return msgs.Has(1) || msgs.Has(3); }, 40000));
            const auto failed = msgs.With(1);
            ASSERT_EQ(failed.size(), 1u);
            EXPECT_EQ(failed[0].second, 110);
            EXPECT_FALSE(msgs.Has(3));
            row.close(h);
        }
    }
}

// A snapshot whose peer sends keep-alives only ends at the silence limit, once, and is
// not asked again.
TEST_F(TransferRules, KeepAlivesAloneEndASnapshotAtTheSilenceLimit) {
    for (int everyMs : {200, 20}) {
        SCOPED_TRACE(everyMs);
        fleetsim::Media2Switches sw;
        sw.keepAlivesOnly = true;
        sw.keepAliveEveryMs = everyMs;
        media->sessions().SetSwitches(sw);
        PlayMsgs msgs;
        MEDIASESS_HANDLE h = 0;
        ASSERT_EQ(MEDIASESS_SNOpenSnapshot(&h, "D100", 0), 0);
        Keep(h, &MEDIASESS_SNCloseSnapshot);
        MEDIASESS_SNSetSnapMsgCB(h, &msgs, &PlayMsgs::On);
        ASSERT_EQ(MEDIASESS_SNStartSnapshot(h), 0);
        ASSERT_TRUE(WaitFor([&] { return msgs.Has(MEDIASESS_REAL_MSG_CONN_FAILED); }, 40000));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(msgs.Count(MEDIASESS_REAL_MSG_CONN_FAILED), 1u);
        EXPECT_FALSE(msgs.Has(MEDIASESS_REAL_MSG_FINISHED));
    }
}

// With "RecSearchMBSize" set a device search gives sizes in KB: the download of such
// a record arrives whole, and nothing past the most the size stands for is kept.
TEST_F(TransferRules, KbSizesOfADeviceSearchDoNotCutTheDownload) {
    const auto rec = Catalogue("D100").at(0);
    mediasess::SetConfigPathForTesting(dir.write("libmediasess.ini", "[CONFIG]\r\nRecSearchMBSize=1\r\n"));
    const auto raw = fleetsim::FileRecord(*rec, 1);
    const auto parsed = mediasess::ParseRecvFileRecord(raw.data(), raw.size());
    ASSERT_TRUE(parsed);
    const GPSFile f = mediasess::DeviceRecordFile(*parsed, rec->device, 2024, 5, 1, true);
    ASSERT_EQ(f.size, rec->bytes.size() >> 10);
    std::vector<uint8_t> record(mediasess::kGPSFileSize);
    mediasess::EncodeGPSFile(f, record.data());
    uint64_t least = 0, most = 0;
    EXPECT_EQ(MEDIASESS_DFGetSizeRange(record.data(), &least, &most), 0);
    EXPECT_LE(least, rec->bytes.size());
    EXPECT_GE(most, rec->bytes.size());
    EXPECT_EQ(most - least, 1023u);
    ChanMsgs msgs;
    MEDIASESS_HANDLE h = 0;
    ASSERT_EQ(MEDIASESS_DFOpenDownFile(&h, 0), 0);
    Keep(h, MEDIASESS_DFCloseDownFile);
    MEDIASESS_DFSetDFileMsgCB(h, &msgs, &ChanMsgs::On);
    const std::string path = dir.path().string() + "/kb.grec";
    ASSERT_EQ(MEDIASESS_DFStartDownFile(h, record.data(), path.c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return msgs.Has(3) || msgs.Has(1); }));
    EXPECT_FALSE(msgs.Has(1));
    MEDIASESS_DFStopDownFile(h);
    EXPECT_EQ(ReadAll(path), rec->bytes);
    mediasess::SetConfigPathForTesting("");
    // A server record's size is bytes whatever the setting says.
    GPSFile server = f;
    server.location = 2;
    mediasess::EncodeGPSFile(server, record.data());
    mediasess::SetConfigPathForTesting(dir.path().string() + "/libmediasess.ini");
    EXPECT_EQ(MEDIASESS_DFGetSizeRange(record.data(), &least, &most), 0);
    EXPECT_EQ(least, f.size);
    EXPECT_EQ(most, f.size);
    mediasess::SetConfigPathForTesting("");
}

}  // namespace
