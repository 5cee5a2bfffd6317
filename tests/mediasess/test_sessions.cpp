// The "@@@" media sessions against the simulated media server: live audio,
// talkback both ways, broadcast, snapshots (and the snapshot timer), transparent
// queries and the query queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/end_elsewhere.h"
#include "media_server.h"
#include "mediasess/mediasess.h"
#include "mediasess/sess_base.h"
#include "mediasess/timings.h"
#include "server.h"

namespace {

// Polls every 10 ms, by default up to 1500 times, and checks once more after the last sleep so
// that a condition met during it still counts. Time spent in the condition itself comes on top of
// the limit.
bool WaitFor(const std::function<bool()>& cond, int ms = 15000) {
    for (int i = 0; i < ms / 10; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

// Collects the message numbers of a session. The callback may run on a thread other than the
// test's, so the list is touched only under the mutex. The user pointer must be this object, and
// it has to outlive the callbacks.
struct Msgs {
    std::mutex mu;
    std::vector<int> list;
    static void On(int m, void* u) {
        auto* r = static_cast<Msgs*>(u);
        std::lock_guard g(r->mu);
        r->list.push_back(m);
    }
    bool Has(int m) {
        std::lock_guard g(mu);
        return std::find(list.begin(), list.end(), m) != list.end();
    }
    size_t Count(int m) {
        std::lock_guard g(mu);
        return size_t(std::count(list.begin(), list.end(), m));
    }
};

// Builds one vehicle with three devices of four channels each. Both simulated servers get an equal
// fleet, so a device known to one is known to the other.
fleetsim::Fleet TestFleet() {
    fleetsim::Fleet f;
    fleetsim::Vehicle v;
    v.id = 1;
    v.idno = "V1";
    v.name = "Van";
    for (const char* id : {"D100", "D200", "D300"}) {
        fleetsim::Device d;
        d.idno = id;
        d.channels.resize(4);
        v.devices.push_back(d);
    }
    f.vehicles.push_back(v);
    return f;
}

class Sessions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // ALSA's "null" device stands in for the microphone and the speaker.
        const char* home = std::getenv("FLEETDESK_HOME");
        // The environment and the shortened timings are in place before the library is
        // initialised, so that nothing it starts sees the usual sound device or the usual delays.
        const std::string conf = std::string(home ? home : "/tmp") + "/asound.conf";
        std::FILE* f = std::fopen(conf.c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs("pcm.!default { type null }\npcm.null { type null }\n", f);
        std::fclose(f);
        setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
        setenv("FLEETDESK_AUDIO_DEVICE", "null", 1);
        // The waits are cut so that retries, purges and keep-alives happen within a test. The
        // tests depend on the sizes: a quiet period of 800 ms is longer than both the address wait
        // of 600 ms and the retry wait of 300 ms, so an unwanted new attempt would have time to
        // show.
        auto& t = mediasess::GetTimings();
        t.addrReplyMs = 600;
        t.addrRetryMs = 300;
        t.connectMs = 1000;
        t.firstReplyMs = 2000;
        t.purgeMs = 200;
        t.keepAliveMs = 300;
        t.timerWaitMs = 100;
        t.deliverWaitMs = 20;
        MEDIASESS_Initialize(0);
    }
    static void TearDownTestSuite() { MEDIASESS_UnInitialize(); }

    // Each test gets new servers, so the counters start at nothing and can be compared with plain
    // numbers. The port is read after the start, and the address is given to the library before a
    // test opens a session.
    void SetUp() override {
        sim = std::make_unique<fleetsim::Server>(TestFleet());
        media = std::make_unique<fleetsim::MediaServer>(TestFleet());
        ASSERT_TRUE(sim->Start());
        ASSERT_TRUE(media->Start());
        // The hook lets the media server answer datagrams that arrive at the main one. It uses
        // media, which is destroyed before sim because members go in reverse order, so sim has to
        // be stopped in TearDown before either goes.
        sim->SetDatagramHook(
            [this](const uint8_t* d, size_t n, const auto& reply) { return media->HandleDatagram(d, n, reply); });
        MEDIASESS_SetDirSvr("127.0.0.1", sim->port());
        MEDIASESS_SetSession("SESSION0001");
    }
    // Handles the test has closed itself are closed a second time here; the result is ignored. The
    // sessions end while both servers still run, and the servers stop afterwards.
    void TearDown() override {
        // Sessions left open by a failed check end before their callbacks' objects.
        for (auto& close : closers) close();
        media->Stop();
        sim->Stop();
    }
    fleetsim::Media2Stats Stats() { return media->sessions().stats(); }

    // Registers the close for teardown and returns the handle unchanged. It is called right after
    // a successful open, so that an ASSERT failing later still leaves no session behind.
    MEDIASESS_HANDLE Keep(MEDIASESS_HANDLE h, int (*close)(MEDIASESS_HANDLE)) {
        closers.push_back([h, close] { close(h); });
        return h;
    }

    std::unique_ptr<fleetsim::Server> sim;
    std::unique_ptr<fleetsim::MediaServer> media;
    Msgs msgs;
    std::vector<std::function<void()>> closers;
};

TEST_F(Sessions, LiveAudioStartsListensAndStops) {
    MEDIASESS_HANDLE h = 0;
    ASSERT_EQ(MEDIASESS_RAOpenRealAudio("D100", 1, 0, 0, 0, &h), 0);
    Keep(h, &MEDIASESS_RACloseRealAudio);
    MEDIASESS_RASetRAudioMsgCallBack(h, &msgs, &Msgs::On);
    ASSERT_EQ(MEDIASESS_RAStartRealAudio(h), 0);
    // A session that is already started refuses a second start with 1 and goes on undisturbed.
    EXPECT_EQ(MEDIASESS_RAStartRealAudio(h), 1);
    ASSERT_TRUE(WaitFor([&] { return msgs.Has(MEDIASESS_REAL_MSG_STARTED); }));
    EXPECT_TRUE(msgs.Has(MEDIASESS_REAL_MSG_ACCEPTED));
    EXPECT_EQ(MEDIASESS_RAPlaySound(h, 1), 0);
    EXPECT_EQ(MEDIASESS_RASetVolume(h, 50), 0);
    // The session keeps its connection alive while the server sends audio.
    ASSERT_TRUE(WaitFor([&] { return Stats().keepAlives >= 1; }));
    // Exactly one session of kind 2 reached the server, so the refused start above opened no
    // second one.
    EXPECT_EQ(Stats().kinds[2], 1);
    // Stop and close each succeed once and then return 1, and a handle that was never opened is
    // refused the same way.
    EXPECT_EQ(MEDIASESS_RAStopRealAudio(h), 0);
    EXPECT_EQ(MEDIASESS_RAStopRealAudio(h), 1);
    EXPECT_EQ(MEDIASESS_RACloseRealAudio(h), 0);
    EXPECT_EQ(MEDIASESS_RACloseRealAudio(h), 1);
    EXPECT_EQ(MEDIASESS_RAStartRealAudio(0xFFFFFFFFu), 1);
}

TEST_F(Sessions, TalkbackSendsHeadThenMicrophoneFramesInGroups) {
    MEDIASESS_HANDLE h = 0;
    ASSERT_EQ(MEDIASESS_TBOpenTalkback("D100", 0, 0, &h), 0);
    Keep(h, &MEDIASESS_TBCloseTalkback);
    MEDIASESS_TBSetTalkbackMsgCallBack(h, &msgs, &Msgs::On);
    ASSERT_NE(MEDIASESS_GetDecHandle(0), 0u);
    ASSERT_EQ(MEDIASESS_TBStartTalkback(h), 0);
    ASSERT_TRUE(WaitFor([&] { return Stats().audioFrames >= 20; }));
    // Frames keep arriving, so the checks use one copy of the counters; reading them anew for each
    // check would compare frames and bytes of different moments.
    auto st = Stats();
    // Server value 0 opens encoder kind 1: the head names kind 1.
    ASSERT_EQ(st.audioHead.size(), 16u);
    // The kind is a two byte number in the head at offset 4, low byte first.
    EXPECT_EQ(st.audioHead[4] | st.audioHead[5] << 8, 1);
    ASSERT_GE(st.packetOrder.size(), 2u);
    // The receiver needs the head to read the frames, so it has to be the first packet, and it is
    // sent once and not before each group.
    EXPECT_EQ(st.packetOrder[0], "head");
    EXPECT_EQ(std::count(st.packetOrder.begin(), st.packetOrder.end(), "head"), 1);
    // 20 ms of G.726 at 32 kbit/s per frame.
    EXPECT_EQ(st.audioBytes, size_t(st.audioFrames) * 80);
    EXPECT_EQ(MEDIASESS_TBStopTalkback(h), 0);
    EXPECT_EQ(MEDIASESS_TBCloseTalkback(h), 0);
}

TEST_F(Sessions, TalkbackUsesTheServerValueAsEncoderKind) {
    media->SetServerValue(2);  // G.711 A-law
    MEDIASESS_HANDLE h = 0;
    ASSERT_EQ(MEDIASESS_TBOpenTalkback("D100", 0, 0, &h), 0);
    Keep(h, &MEDIASESS_TBCloseTalkback);
    ASSERT_EQ(MEDIASESS_TBStartTalkback(h), 0);
    // Eight frames are enough for the size check below.
    ASSERT_TRUE(WaitFor([&] { return Stats().audioFrames >= 8; }));
    auto st = Stats();
    // The same field of the head now has to follow the value given by the server.
    EXPECT_EQ(st.audioHead[4] | st.audioHead[5] << 8, 2);
    // A-law takes one byte per sample, and 20 ms at 8000 samples a second are 160 samples, twice
    // the 80 bytes of G.726 at 32 kbit/s.
    EXPECT_EQ(st.audioBytes, size_t(st.audioFrames) * 160);
    EXPECT_EQ(MEDIASESS_TBCloseTalkback(h), 0);
}

// Counts what the talkback hands to its caller. A head is a block of 16 bytes of kind 12 beginning
// with 0x46. An audio frame is 176 bytes, 16 of header and 160 of sound. Blocks of other sizes are
// not counted.
struct TalkAudio {
    std::mutex mu;
    int heads = 0, frames = 0;
    static void On(const uint8_t* d, int n, int kind, int, int, void* u) {
        auto* t = static_cast<TalkAudio*>(u);
        std::lock_guard g(t->mu);
        if (kind == 12 && n == 16 && d[0] == 0x46) ++t->heads;
        else if (n == 16 + 160) ++t->frames;
    }
};

TEST_F(Sessions, CallerFedTalkbackDeliversDeviceAudioAndSendsCallerFrames) {
    MEDIASESS_HANDLE h = 0;
    TalkAudio audio;
    ASSERT_EQ(MEDIASESS_TBOpenTalkbackTran("D200", 1, 0, &h), 0);
    Keep(h, &MEDIASESS_TBCloseTalkbackTran);
    MEDIASESS_TBSetAudioDataCB(h, &audio, &TalkAudio::On);
    MEDIASESS_TBSetTalkbackMsgCallBack(h, &msgs, &Msgs::On);
    ASSERT_EQ(MEDIASESS_TBStartTalkback(h), 0);
    ASSERT_TRUE(WaitFor([&] {
        // Both counters are read under one lock. The wait asks for exactly one head, so a second
        // one arriving before the fifth frame makes it time out.
        std::lock_guard g(audio.mu);
        return audio.heads == 1 && audio.frames >= 5;
    }));
    // Frames are fed only after the session has reported its start, so the grouping is tested on a
    // running connection.
    ASSERT_TRUE(WaitFor([&] { return msgs.Has(MEDIASESS_REAL_MSG_STARTED); }));
    std::vector<uint8_t> frame(120, 0x33);
    // Frames go out in groups of up to five once four are queued: ten make two groups,
    // three more stay queued.
    for (int i = 0; i < 13; ++i) EXPECT_EQ(MEDIASESS_TBInputAudioData(h, frame.data(), int(frame.size()), 0, i, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return Stats().audioFrames >= 10; }));
    // The three frames left over are below the four that set off a group, so the count must still
    // be 10 after this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Stats().audioFrames, 10);
    // The 120 byte frames arrive at their own length, with nothing added by the library. No head
    // goes out either, unlike in the microphone talkback.
    EXPECT_EQ(Stats().audioBytes, 10u * 120);
    EXPECT_TRUE(Stats().audioHead.empty());
    EXPECT_EQ(MEDIASESS_TBCloseTalkbackTran(h), 0);
}

TEST_F(Sessions, BroadcastSendsItsListAndEveryChangeWhileRunning) {
    MEDIASESS_HANDLE h = 0;
    ASSERT_EQ(MEDIASESS_BCOpenBroadcast(&h), 0);
    Keep(h, &MEDIASESS_BCCloseBroadcast);
    MEDIASESS_BCSetBroadcastMsgCallBack(h, &msgs, &Msgs::On);
    // An entry is the device together with its number. Adding the same pair again, or removing one
    // that is not in the list, returns 1 and leaves the list alone, as the first list sent shows.
    EXPECT_EQ(MEDIASESS_BCAddDevice(h, "D100", 0), 0);
    EXPECT_EQ(MEDIASESS_BCAddDevice(h, "D200", 1), 0);
    EXPECT_EQ(MEDIASESS_BCAddDevice(h, "D100", 0), 1);  // present already
    EXPECT_EQ(MEDIASESS_BCDelDevice(h, "D300", 0), 1);  // absent
    ASSERT_EQ(MEDIASESS_BCStartBroadcast(h), 0);
    ASSERT_TRUE(WaitFor([&] { return Stats().broadcastLists.size() >= 1; }));
    using L = std::vector<std::pair<std::string, uint32_t>>;
    // The list keeps the order of adding. The extra parentheses keep the commas inside the braces
    // from splitting the macro's arguments.
    EXPECT_EQ(Stats().broadcastLists[0], (L{{"D100", 0}, {"D200", 1}}));
    EXPECT_TRUE(WaitFor([&] { return msgs.Has(MEDIASESS_REAL_MSG_STARTED); }));  // reported as the list goes out
    // A device added to the running broadcast is sent to.
    EXPECT_EQ(MEDIASESS_BCAddDevice(h, "D300", 2), 0);
    ASSERT_TRUE(WaitFor([&] { return Stats().broadcastLists.size() >= 2; }));
    // A change sends the whole list again and not only the difference, so each list the server
    // receives can stand on its own.
    EXPECT_EQ(Stats().broadcastLists[1], (L{{"D100", 0}, {"D200", 1}, {"D300", 2}}));
    EXPECT_EQ(MEDIASESS_BCDelDevice(h, "D100", 0), 0);
    ASSERT_TRUE(WaitFor([&] { return Stats().broadcastLists.size() >= 3; }));
    // Removal keeps the remaining entries in order, with their numbers unchanged.
    EXPECT_EQ(Stats().broadcastLists[2], (L{{"D200", 1}, {"D300", 2}}));
    // Microphone audio goes out as well.
    ASSERT_TRUE(WaitFor([&] { return Stats().audioFrames >= 4; }));
    EXPECT_EQ(MEDIASESS_BCStopBroadcast(h), 0);
    EXPECT_EQ(MEDIASESS_BCCloseBroadcast(h), 0);
}

// Puts a picture together from pieces that may come in any order. The buffer grows to the furthest
// end seen, so a piece of 500 bytes at offset 1000 makes it 1500 long, with zeros in the gap until
// the earlier piece fills it.
struct Pieces {
    std::mutex mu;
    std::vector<uint8_t> picture;
    std::vector<int> offsets;
    static void On(const uint8_t* d, int n, int offset, void* u) {
        auto* p = static_cast<Pieces*>(u);
        std::lock_guard g(p->mu);
        if (p->picture.size() < size_t(offset) + size_t(n)) p->picture.resize(size_t(offset) + size_t(n));
        std::memcpy(p->picture.data() + offset, d, size_t(n));
        // The offsets are kept in order of arrival, which lets the test prove that the pieces did
        // not simply come sorted.
        p->offsets.push_back(offset);
    }
};

TEST_F(Sessions, SnapshotPiecesInAnyOrderMakeThePicture) {
    MEDIASESS_HANDLE h = 0;
    Pieces pieces;
    ASSERT_EQ(MEDIASESS_SNOpenSnapshot(&h, "D200", 3), 0);
    Keep(h, &MEDIASESS_SNCloseSnapshot);
    MEDIASESS_SNSetSnapMsgCB(h, &msgs, &Msgs::On);
    MEDIASESS_SNSetSnapDataCB(h, &pieces, &Pieces::On);
    ASSERT_EQ(MEDIASESS_SNStartSnapshot(h), 0);
    ASSERT_TRUE(WaitFor([&] { return msgs.Has(MEDIASESS_REAL_MSG_FINISHED); }));
    {
        // The lock is held for this block only; kept through the pause below, it would hold up a
        // late callback and hide it from the test.
        std::lock_guard g(pieces.mu);
        EXPECT_EQ(pieces.picture, fleetsim::MediaSessions::Picture("D200", 3));
        EXPECT_FALSE(std::is_sorted(pieces.offsets.begin(), pieces.offsets.end()));  // really shuffled
    }
    // The session ended by itself and asks for nothing more.
    const int sessions = Stats().sessions;
    // Longer than the address and retry waits set for the suite, so a session that tried again
    // would raise the server's count in this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(Stats().sessions, sessions);
    EXPECT_EQ(msgs.Count(MEDIASESS_REAL_MSG_FINISHED), 1u);
    // The first stop still returns 0 although the session has ended by itself, so a caller can
    // stop and close in the usual way.
    EXPECT_EQ(MEDIASESS_SNStopSnapshot(h), 0);
    EXPECT_EQ(MEDIASESS_SNCloseSnapshot(h), 0);
}

TEST_F(Sessions, SnapshotFailureEndsWithoutRetry) {
    fleetsim::Media2Switches sw;
    sw.snapshotFail = true;
    // The switch is set before the start, so the only attempt is the one that fails.
    media->sessions().SetSwitches(sw);
    MEDIASESS_HANDLE h = 0;
    ASSERT_EQ(MEDIASESS_SNOpenSnapshotEx(&h, "D100", 0, 1), 0);
    Keep(h, &MEDIASESS_SNCloseSnapshot);
    MEDIASESS_SNSetSnapMsgCB(h, &msgs, &Msgs::On);
    ASSERT_EQ(MEDIASESS_SNStartSnapshot(h), 0);
    ASSERT_TRUE(WaitFor([&] { return msgs.Has(MEDIA_TYPE_FAILED); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // The server was new for this test, so 1 means the first attempt was also the last, even after
    // a pause that would have let a retry through.
    EXPECT_EQ(Stats().sessions, 1);
    EXPECT_EQ(MEDIASESS_SNCloseSnapshot(h), 0);
}

// Keeps each picture with the device and channel it came from. Both lists grow under the same
// lock, so equal positions belong together. The bytes are copied, which lets the test compare them
// after the callback has returned.
struct TimerPictures {
    std::mutex mu;
    std::vector<std::pair<std::string, int>> who;
    std::vector<std::vector<uint8_t>> bytes;
    static void On(const char* dev, int chn, const uint8_t* d, int n, void* u) {
        auto* t = static_cast<TimerPictures*>(u);
        std::lock_guard g(t->mu);
        t->who.emplace_back(dev, chn);
        t->bytes.emplace_back(d, d + n);
    }
    size_t size() {
        std::lock_guard g(mu);
        return who.size();
    }
};

TEST_F(Sessions, SnapshotTimerShootsSeriesAndDeliversPictures) {
    TimerPictures pics;
    ASSERT_EQ(MEDIASESS_SNOpenSnapshotTimer(), 0);
    MEDIASESS_SNSetSnapshotTimerDataCB(&pics, &TimerPictures::On);
    // Two shots right away, 0 s apart; the series repeats after an hour.
    EXPECT_EQ(MEDIASESS_SNSetSnapshotDev("D100", 1, 0, 3600, 0, 2), 0);
    // A device and channel already in the timer cannot be added again. Changing or deleting one
    // that was never added returns 1 as well.
    EXPECT_EQ(MEDIASESS_SNSetSnapshotDev("D100", 1, 0, 3600, 0, 2), 1);
    EXPECT_EQ(MEDIASESS_SNSetSnapshotDev("D999", 1, MEDIASESS_SNAPSHOT_TIMER_DEV_SET, 1, 1, 1), 1);
    EXPECT_EQ(MEDIASESS_SNSetSnapshotDev("D999", 1, MEDIASESS_SNAPSHOT_TIMER_DEV_DEL, 0, 0, 0), 1);
    ASSERT_TRUE(WaitFor([&] { return pics.size() >= 2; }));
    // Waiting on after the second picture gives a third the chance to appear. The next series is
    // an hour away, so exactly two are expected.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    {
        // Both lists are compared under the lock, since the timer is still running and may call
        // back.
        std::lock_guard g(pics.mu);
        ASSERT_EQ(pics.who.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(pics.who[i], (std::pair<std::string, int>{"D100", 1}));
            EXPECT_EQ(pics.bytes[i], fleetsim::MediaSessions::Picture("D100", 1));
        }
    }
    EXPECT_EQ(MEDIASESS_SNSetSnapshotDev("D100", 1, MEDIASESS_SNAPSHOT_TIMER_DEV_DEL, 0, 0, 0), 0);
    EXPECT_EQ(MEDIASESS_SNStopSnapshotTimer(), 0);
}

TEST_F(Sessions, SnapshotTimerStoppedFromItsOwnCallback) {
    // The callback is a lambda without captures, as a plain function pointer is needed, so it can
    // reach only a static. The value is reset below because a static keeps the result of an
    // earlier run of the test in the same process.
    static std::atomic<int> result{-1};
    result = -1;
    ASSERT_EQ(MEDIASESS_SNOpenSnapshotTimer(), 0);
    MEDIASESS_SNSetSnapshotTimerDataCB(nullptr, [](const char*, int, const uint8_t*, int, void*) {
        int none = -1;
        // The stop runs each time a picture comes, but only the first result replaces the -1. A
        // later call, made when the timer is already stopped, cannot overwrite it.
        result.compare_exchange_strong(none, MEDIASESS_SNStopSnapshotTimer());
    });
    EXPECT_EQ(MEDIASESS_SNSetSnapshotDev("D100", 1, 0, 3600, 0, 1), 0);
    ASSERT_TRUE(WaitFor([&] { return result.load() != -1; }));
    EXPECT_EQ(result.load(), 0);
    // A thread cannot wait for its own end, and the stop was made inside the callback. The wait is
    // therefore done here, on the test's thread, before the timer is opened again.
    foundation::DrainEndElsewhere();  // its threads have ended
    EXPECT_EQ(MEDIASESS_SNOpenSnapshotTimer(), 0);  // and it opens again
    // The callback set earlier would stop the reopened timer from within at its next picture, so
    // it is cleared first.
    MEDIASESS_SNSetSnapshotTimerDataCB(nullptr, nullptr);
    EXPECT_EQ(MEDIASESS_SNStopSnapshotTimer(), 0);
}

// Stores each answer by its length, so the bytes need no closing zero.
struct Answers {
    std::mutex mu;
    std::vector<std::string> list;
    static void On(const uint8_t* d, int n, void* u) {
        auto* a = static_cast<Answers*>(u);
        std::lock_guard g(a->mu);
        a->list.emplace_back(reinterpret_cast<const char*>(d), size_t(n));
    }
    size_t size() {
        std::lock_guard g(mu);
        return list.size();
    }
};

TEST_F(Sessions, TransparentQueryReturnsTheAnswerOfItsKindOnly) {
    MEDIASESS_HANDLE h = 0;
    Answers answers;
    ASSERT_EQ(MEDIASESS_QTOpenQueryTransparent(&h, "D300"), 0);
    Keep(h, &MEDIASESS_QTCloseQueryTransparent);
    MEDIASESS_QTSetQueryTransparentMsgCB(h, &msgs, &Msgs::On);
    MEDIASESS_QTSetQueryTransparentDataCB(h, &answers, &Answers::On);
    ASSERT_EQ(MEDIASESS_QTStartQueryTransparent(h, 7, "gps=1;speed=2"), 0);
    // The query is still running, so the second start is refused, and its text must not turn up in
    // the answer.
    EXPECT_EQ(MEDIASESS_QTStartQueryTransparent(h, 7, "again"), 1);
    ASSERT_TRUE(WaitFor([&] { return msgs.Has(MEDIASESS_REAL_MSG_FINISHED); }));
    std::lock_guard g(answers.mu);
    // Comparing the whole list also catches an extra answer. The parameter comes back unbroken
    // although it contains an equals sign and a semicolon itself.
    EXPECT_EQ(answers.list, std::vector<std::string>{"ANSWER dev=D300 type=7 param=gps=1;speed=2"});
    EXPECT_EQ(Stats().lastQueryType, 7u);
    EXPECT_EQ(MEDIASESS_QTStopQueryTransparent(h), 0);
    EXPECT_EQ(MEDIASESS_QTStopQueryTransparent(h), 1);
    EXPECT_EQ(MEDIASESS_QTCloseQueryTransparent(h), 0);
}

TEST_F(Sessions, QueryQueueRunsOneAtATimeAsEachIsClosed) {
    Answers answers[3];
    // One handle and one answer list per query, so an answer that comes too early can be traced to
    // its query.
    MEDIASESS_HANDLE h[3] = {};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(MEDIASESS_QTOpenQueryTransparent(&h[i], "D100"), 0);
        Keep(h[i], &MEDIASESS_QTCloseQueryTransparent);
        MEDIASESS_QTSetQueryTransparentDataCB(h[i], &answers[i], &Answers::On);
    }
    // Queued highest handle first: they still run lowest first.
    for (int i = 2; i >= 0; --i)
        EXPECT_EQ(MEDIASESS_QTStartQueryTransparentEX(h[i], i, ("q" + std::to_string(i)).c_str()), 0);
    // Starting and stopping the manager both return 1 here, unlike the session calls around them,
    // which return 0 on success.
    EXPECT_EQ(MEDIASESS_QTStartQueryTransparentMgr(), 1);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(WaitFor([&] { return answers[i].size() == 1; })) << i;
        // The pause shows that an answer alone does not let the next query run: it stays silent
        // until the close at the end of this round.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        for (int j = i + 1; j < 3; ++j) EXPECT_EQ(answers[j].size(), 0u) << i << j;
        // The parameter text was a temporary that ended with the start call, while the query may
        // run much later; the answer must still carry it.
        EXPECT_EQ(answers[i].list[0], "ANSWER dev=D100 type=" + std::to_string(i) + " param=q" + std::to_string(i));
        // Closing is what moves the queue on, so without it the wait of the next round would time
        // out.
        EXPECT_EQ(MEDIASESS_QTCloseQueryTransparent(h[i]), 0);
    }
    EXPECT_EQ(MEDIASESS_QTStopQueryTransparentMgr(), 1);
}

}  // namespace

// Talkbacks are started and stopped over and over while the registry of connection
// objects is purged without pause: a connection object is never purged while its
// session is taking it up or still holds it, the flow rate read beside a stop never
// reaches one the session has let go, and a talkback closed while another thread
// starts it is stopped by its last owner, not stepped while it is destroyed. The verdict is the state at the end
// (and the sanitizers on the way), not how the threads happened to interleave.
TEST_F(Sessions, TalkbacksStartAndStopRacingThePurgeAndTheFlowRate) {
    // Each row picks which threads compete: how many sessions there are, how many threads start
    // and stop each one, whether the flow rate is read meanwhile, and whether the handle is closed
    // under the workers.
    struct Case {
        const char* name;
        int sessions;
        int threadsPerSession;
        bool readRate;
        bool closeMidway;
    };
    const Case cases[] = {
        {"one thread starts and stops each of two talkbacks", 2, 1, false, false},
        {"two threads start and stop one talkback", 1, 2, false, false},
        {"the flow rate is read while a talkback starts and stops", 1, 1, true, false},
        {"a talkback is closed while two threads start and stop it", 1, 2, false, true},
    };
    // This is per worker thread, so the first row makes 2 times 150 = 300 starts and the second 2
    // times 150 attempts on one session.
    constexpr int kCycles = 150;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All handles are opened before the first thread begins and the vector is not changed
        // afterwards, so the threads can read it without a lock.
        std::vector<MEDIASESS_HANDLE> handles(size_t(c.sessions), 0);
        for (auto& h : handles) {
            ASSERT_EQ(MEDIASESS_TBOpenTalkbackTran("D200", 1, 0, &h), 0);
            Keep(h, &MEDIASESS_TBCloseTalkbackTran);
        }
        // The purger and the reader run until this is set. The lambdas refer to it and to the
        // other locals of this round, so every thread has to be joined before the round ends.
        std::atomic<bool> done{false};
        std::thread purger([&] {
            while (!done) mediasess::CGlobal::Get().Purge();
        });
        // In rows that do not read the rate, the loop condition is false at once and the thread
        // just ends, so the joins below are the same for every row.
        std::thread reader([&] {
            int kbps = 0;
            while (c.readRate && !done)
                for (MEDIASESS_HANDLE h : handles) MEDIASESS_GetFlowRate(h, &kbps);
        });
        std::atomic<int> started{0};
        std::atomic<int> finished{0};
        std::vector<std::thread> workers;
        // The workers take the handle by value because the loop variable changes, and the counters
        // by reference because they are shared.
        for (MEDIASESS_HANDLE h : handles)
            for (int t = 0; t < c.threadsPerSession; ++t)
                workers.emplace_back([h, &started, &finished] {
                    for (int i = 0; i < kCycles; ++i) {
                        // With two threads on one session the start can find it already running
                        // and fail, so only successes are counted.
                        if (MEDIASESS_TBStartTalkback(h) == 0) ++started;
                        // The result is left unchecked: the other thread may have stopped the
                        // session first, or the handle may have been closed.
                        MEDIASESS_TBStopTalkback(h);
                    }
                    ++finished;
                });
        // Created after all workers, so the size it compares with is final. A third of 150 is 50
        // starts; the second condition lets it go on if the workers finish with fewer, which would
        // otherwise leave it waiting without end.
        std::thread closer([&] {
            if (!c.closeMidway) return;
            // Closed once a third of the starts are made (or the starts are over).
            while (started < kCycles / 3 && finished < int(workers.size())) std::this_thread::yield();
            // The close has to succeed even while a start or stop is in progress. Calls the
            // workers make afterwards find no session and simply fail.
            EXPECT_EQ(MEDIASESS_TBCloseTalkbackTran(handles[0]), 0);
        });
        // The purger and the reader are told to end only after the closer and all workers have, so
        // they compete with every start and stop.
        closer.join();
        for (auto& w : workers) w.join();
        done = true;
        purger.join();
        reader.join();
        // A lone thread finds its session stopped at every start; two threads may find it started.
        if (c.threadsPerSession == 1) EXPECT_EQ(started.load(), kCycles * c.sessions);
        else EXPECT_GT(started.load(), 0);
        for (MEDIASESS_HANDLE h : handles) {
            // Each worker follows a start with its own stop, so the last call on a session is a
            // stop and this further one must return 1.
            EXPECT_EQ(MEDIASESS_TBStopTalkback(h), 1);  // none is left running (or the handle is gone)
            // In the last row the closer has already closed the handle, so a second close is
            // refused with 1.
            EXPECT_EQ(MEDIASESS_TBCloseTalkbackTran(h), c.closeMidway ? 1 : 0);
        }
        // Every connection object the starts took up is let go and purged.
        EXPECT_TRUE(WaitFor([] { return mediasess::CGlobal::Get().RegistrySize() == 0; }));
    }
}
