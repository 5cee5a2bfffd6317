// Live video sessions against the simulated platform and media server.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "foundation/end_elsewhere.h"
#include "media_server.h"
#include "mediasess/mediasess.h"
#include "mediasess/sess_base.h"
#include "mediasess/timings.h"
#include "server.h"
#include "std_rtsp.h"
#include "temp_dir.h"

namespace {

// One delivery of the data callback. The vector owns a copy of the bytes, so a frame can be
// decoded long after the callback has returned; stamp keeps the first integer behind the type.
struct Frame {
    uint32_t type;
    std::vector<uint8_t> data;
    uint32_t stamp;
};

// Collects what the callbacks deliver while the test thread looks on, so mu guards the three
// vectors. The tests clear them without the lock, but only at a point where no handle of theirs is
// open.
struct Recorder {
    std::mutex mu;
    std::vector<int> msgs;
    std::vector<Frame> frames;
    // Deliveries of the extended callback, with their head still in front of the payload.
    std::vector<std::vector<uint8_t>> framed;
    // The callbacks are plain function pointers, so the recorder travels as the user pointer and
    // is cast back here; it has to outlive the handle it is registered with.
    static void OnMsg(int m, void* u) {
        auto* r = static_cast<Recorder*>(u);
        std::lock_guard g(r->mu);
        r->msgs.push_back(m);
    }
    static void OnData(const uint8_t* d, int n, int type, int s1, int, void* u) {
        auto* r = static_cast<Recorder*>(u);
        std::lock_guard g(r->mu);
        r->frames.push_back(Frame{uint32_t(type), std::vector<uint8_t>(d, d + n), uint32_t(s1)});
    }
    static void OnFramed(const uint8_t* d, int n, int, int, int, void* u) {
        auto* r = static_cast<Recorder*>(u);
        std::lock_guard g(r->mu);
        // Keeps the first eight deliveries, which bounds the memory. The test that reads them
        // needs a video key frame and an audio frame among these eight.
        if (r->framed.size() < 8) r->framed.emplace_back(d, d + n);
    }
    size_t Count(int m) {
        std::lock_guard g(mu);
        return size_t(std::count(msgs.begin(), msgs.end(), m));
    }
    // Returns a copy in delivery order, without the audio, so a test can index and decode it while
    // the session goes on appending.
    std::vector<Frame> Video() {
        std::lock_guard g(mu);
        std::vector<Frame> v;
        for (auto& f : frames)
            if (f.type == MEDIASESS_FRAME_VIDEO_I || f.type == MEDIASESS_FRAME_VIDEO_P) v.push_back(f);
        return v;
    }
    size_t Audio() {
        std::lock_guard g(mu);
        return size_t(std::count_if(frames.begin(), frames.end(), [](auto& f) { return f.type == MEDIASESS_FRAME_AUDIO; }));
    }
};

// Polls every 10 ms, so the default allows 1500 tries; time spent in cond comes on top. The last
// check after the loop catches a condition that came true during the final sleep, and still tests
// once when ms is below 10.
bool WaitFor(const std::function<bool()>& cond, int ms = 15000) {
    for (int i = 0; i < ms / 10; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

// Looks for a start code 00 00 01 followed by an H.264 slice. Four-byte start codes match too, as
// they end in the same three bytes. The bound asks for at least one byte behind the NAL header, so
// a header alone does not count.
bool HasSlice(const Frame& f) {
    for (size_t i = 0; i + 4 < f.data.size(); ++i)
        if (f.data[i] == 0 && f.data[i + 1] == 0 && f.data[i + 2] == 1) {
            // The low five bits are the NAL unit type: 0x65 gives 5, a slice of an IDR picture,
            // and 1 is a slice of any other picture, while 0x67 gives 7, a parameter set that
            // holds no picture.
            const int t = f.data[i + 3] & 0x1F;
            if (t == 1 || t == 5) return true;
        }
    return false;
}

// Decodes the frames with FFmpeg; the number of pictures, -1 on any decoding error.
int DecodeAll(const std::vector<Frame>& frames) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // Without these flags the decoder may hide damage and carry on; here it should report it,
    // since the tests judge a stream by the error result.
    ctx->err_recognition = AV_EF_EXPLODE | AV_EF_CRCCHECK | AV_EF_BITSTREAM;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* pic = av_frame_alloc();
    int pictures = 0;
    bool error = false;
    // A packet may yield no picture yet or several, so pictures are fetched until the decoder has
    // none to give. A picture that came out but carries error flags counts as an error too.
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, pic) == 0) {
            if (pic->decode_error_flags) error = true;
            ++pictures;
        }
    };
    for (const auto& f : frames) {
        // The packet borrows the frame's bytes and holds no buffer reference, so av_packet_free
        // leaves them to the vector. The cast is needed because AVPacket has no const data
        // pointer.
        pkt->data = const_cast<uint8_t*>(f.data.data());
        pkt->size = int(f.data.size());
        if (avcodec_send_packet(ctx, pkt) < 0) error = true;
        drain();
    }
    // A null packet flushes the decoder. Pictures it held back for reordering come out in the
    // drain that follows; without it the count could fall short of the number of frames.
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&pic);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    // One error anywhere spoils the whole result, so a comparison with the number of frames fails
    // both for damage and for a frame that gave no picture.
    return error ? -1 : pictures;
}

// Both simulators are built from this same fleet, so the device that the platform knows is also
// the one the media server serves.
fleetsim::Fleet TestFleet() {
    fleetsim::Fleet f;
    fleetsim::Vehicle v;
    v.id = 1;
    v.idno = "V1";
    v.name = "Van";
    fleetsim::Device d;
    d.idno = "D100";
    // Four channels, because the shared clip test opens channels 0 to 3.
    d.channels.resize(4);
    v.devices.push_back(d);
    f.vehicles.push_back(v);
    return f;
}

// Every test gets fresh simulators, so their statistics start anew, while the library itself is
// initialised once for the suite. A test normally sets the server's behaviour, calls Open, starts
// the play and then polls rec or the statistics.
class Live : public ::testing::Test {
protected:
    // Shortens the library's waits so that failures show within seconds. The derived fixture
    // inherits this function and its counterpart, so its suite initialises and uninitialises the
    // library for itself.
    static void SetUpTestSuite() {
        auto& t = mediasess::GetTimings();
        t.addrReplyMs = 600;
        t.addrRetryMs = 300;
        t.connectMs = 1000;
        t.firstReplyMs = 2000;
        t.purgeMs = 200;
        // The silence limit after which a playing session gives up; the stall and H.265 tests wait
        // for it to pass.
        t.silenceMs = 1000;
        MEDIASESS_Initialize(0);
    }
    static void TearDownTestSuite() { MEDIASESS_UnInitialize(); }

    void SetUp() override {
        sim = std::make_unique<fleetsim::Server>(TestFleet());
        media = std::make_unique<fleetsim::MediaServer>(TestFleet());
        ASSERT_TRUE(sim->Start());
        ASSERT_TRUE(media->Start());
        // Datagrams that reach the platform's port are handed to the media server, which answers
        // through reply. That is how address requests get to it although the library is told just
        // the platform's port.
        sim->SetDatagramHook([this](const uint8_t* d, size_t n, const auto& reply) {
            return media->HandleDatagram(d, n, reply);
        });
        MEDIASESS_SetDirSvr("127.0.0.1", sim->port());
        MEDIASESS_SetSession("SESSION0001");
    }
    // The handle is closed first, while the servers still run and rec still exists, because the
    // session's callbacks write into rec.
    void TearDown() override {
        if (handle) MEDIASESS_CloseRealPlay(handle);
        media->Stop();
        sim->Stop();
    }
    // Registers the callbacks before any start, so the first message and the first frame are
    // recorded. A failed assertion here returns from Open alone, not from the calling test.
    void Open(int channel = 1, const char* dev = "D100") {
        ASSERT_EQ(MEDIASESS_OpenRealPlay(dev, channel, 0, 0, 0, &handle), 0);
        MEDIASESS_SetRealMsgCallBack(handle, &rec, &Recorder::OnMsg);
        MEDIASESS_SetRealDataCallBack(handle, &rec, &Recorder::OnData);
        MEDIASESS_SetRealDataCallBackEx(handle, &rec, &Recorder::OnFramed);
    }

    std::unique_ptr<fleetsim::Server> sim;
    std::unique_ptr<fleetsim::MediaServer> media;
    // Zero means that nothing is open. A test that closes the handle itself sets it back to zero,
    // or TearDown would close it a second time.
    MEDIASESS_HANDLE handle = 0;
    Recorder rec;
};

TEST_F(Live, StartsAndDeliversWholeFramesInOrder) {
    Open();
    ASSERT_EQ(MEDIASESS_StartRealPlay(handle, 0, 0), 0);
    EXPECT_EQ(MEDIASESS_StartRealPlay(handle, 0, 0), 1);  // already running
    ASSERT_TRUE(WaitFor([&] { return rec.Video().size() >= 60; }));
    auto video = rec.Video();
    ASSERT_EQ(video[0].type, MEDIASESS_FRAME_VIDEO_I);
    // The stamps run 40 apart, so a dropped, doubled or swapped frame breaks the chain at once: a
    // single missing picture would show a step of 80.
    for (size_t i = 1; i < video.size(); ++i) ASSERT_EQ(video[i].stamp, video[i - 1].stamp + 40) << i;
    EXPECT_EQ(DecodeAll(video), int(video.size()));
    EXPECT_GT(rec.Audio(), 0u);
    EXPECT_EQ(rec.Count(MEDIASESS_REAL_MSG_STARTED), 1u);

    auto st = media->stats();
    ASSERT_GE(st.methods.size(), 5u);
    // Compares the first five requests and no more, as the session may send others while it plays.
    EXPECT_EQ(std::vector<std::string>(st.methods.begin(), st.methods.begin() + 5),
              (std::vector<std::string>{"OPTIONS", "DESCRIBE", "SETUP", "SETUP", "PLAY"}));
    EXPECT_EQ(st.lastAddressText, "SESSION0001,3,D100,1,0,0,0");
    EXPECT_EQ(st.lastAddrKind, 1u);
    EXPECT_EQ(st.lastAddrDevice, "D100");
    EXPECT_EQ(st.lastAddrSession, "SESSION0001");
    {
        // The session is still delivering, and framed is read directly here rather than through a
        // method that takes the lock.
        std::lock_guard g(rec.mu);
        // Head fields are little-endian: the type sits in bytes 0 to 3 and the length in bytes 4
        // to 7. The cast before the shift by 24 keeps a high top byte out of the sign bit.
        auto type = [](const std::vector<uint8_t>& f) { return f[0] | f[1] << 8 | f[2] << 16 | uint32_t(f[3]) << 24; };
        // The length counts the payload without the head: bytes 00 10 00 00 read as 4096, and such
        // a delivery is 4096 bytes plus its head long.
        auto len = [](const std::vector<uint8_t>& f) { return size_t(f[4] | f[5] << 8 | f[6] << 16 | f[7] << 24); };
        bool key = false, audio = false;
        for (const auto& f : rec.framed) {
            if (type(f) == MEDIASESS_FRAME_VIDEO_I && !key) {
                key = true;  // the key frame behind its 32-byte head
                EXPECT_EQ(len(f), f.size() - 32);
                // Index 36 is the 32-byte head plus a 4-byte start code, which lands on the first
                // NAL header; type 7 is the SPS.
                EXPECT_EQ(f[36] & 0x1F, 7);
            } else if (type(f) == MEDIASESS_FRAME_AUDIO && !audio) {
                audio = true;  // audio behind a 16-byte head
                EXPECT_EQ(len(f), f.size() - 16);
            }
        }
        EXPECT_TRUE(key && audio);
    }
    // Starts at -1 so that a call that succeeds without writing the rate is noticed.
    int rate = -1;
    EXPECT_EQ(MEDIASESS_GetFlowRate(handle, &rate), 0);
    EXPECT_GE(rate, 0);

    EXPECT_EQ(MEDIASESS_StopRealPlay(handle), 0);
    EXPECT_EQ(MEDIASESS_StopRealPlay(handle), 1);
    EXPECT_TRUE(WaitFor([&] { return media->stats().teardowns == 1; }));
    // Counted after the stop has returned. At one picture every 40 ms, the 200 ms sleep would
    // bring about five more if delivery went on.
    const size_t n = rec.Video().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(rec.Video().size(), n);  // nothing after the stop
}

// Sessions that start together are all served the one test clip, encoded once.
TEST_F(Live, SessionsStartedTogetherShareOneEncodedClip) {
    constexpr int kChannels = 4;
    Recorder recs[kChannels];
    // Declared after recs, since locals are destroyed in reverse order. A failed assertion leaves
    // the test early, and TearDown knows nothing of these handles.
    struct Handles {
        MEDIASESS_HANDLE h[kChannels] = {};
        ~Handles() {  // closed before the recorders go, whatever the test's outcome
            for (MEDIASESS_HANDLE one : h)
                if (one) MEDIASESS_CloseRealPlay(one);
        }
    } open;
    MEDIASESS_HANDLE* handles = open.h;
    for (int ch = 0; ch < kChannels; ++ch) {
        ASSERT_EQ(MEDIASESS_OpenRealPlay("D100", ch, 0, 0, 0, &handles[ch]), 0);
        MEDIASESS_SetRealDataCallBack(handles[ch], &recs[ch], &Recorder::OnData);
    }
    // A loop of its own, after all the opens, so the starts follow each other closely and the
    // sessions ask for the clip at nearly the same time.
    for (int ch = 0; ch < kChannels; ++ch) ASSERT_EQ(MEDIASESS_StartRealPlay(handles[ch], 0, 0), 0);
    for (int ch = 0; ch < kChannels; ++ch) {
        ASSERT_TRUE(WaitFor([&] { return recs[ch].Video().size() >= 30; })) << "channel " << ch;
        const std::vector<Frame> video = recs[ch].Video();
        EXPECT_EQ(DecodeAll(video), int(video.size())) << "channel " << ch;
    }
    EXPECT_EQ(media->stats().clipsEncoded, 1);
}

TEST_F(Live, ParameterSetsInAggregationPacketsAreKept) {
    // A STAP-A packet carries several NAL units in one RTP packet. If the session dropped such
    // packets, the key frame would lack its parameter sets and the checks below would fail.
    media->SetStapA(true);
    Open();
    ASSERT_EQ(MEDIASESS_StartRealPlay(handle, 0, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return rec.Video().size() >= 30; }));
    auto video = rec.Video();
    ASSERT_EQ(video[0].type, MEDIASESS_FRAME_VIDEO_I);
    EXPECT_EQ(video[0].data[4] & 0x1F, 7);  // the key frame begins with its SPS
    EXPECT_EQ(DecodeAll(video), int(video.size()));
}

TEST_F(Live, AudioAndPtzRequestsReachTheServer) {
    Open();
    // Refused, not queued: the first request the server sees below is OpenAudio. RequireAudio, on
    // the other hand, is accepted before the start and kept until the session plays.
    EXPECT_EQ(MEDIASESS_PtzCtrl(handle, 1, 2, 3), 1);  // not playing yet
    EXPECT_EQ(MEDIASESS_RequireAudio(handle), 0);
    ASSERT_EQ(MEDIASESS_StartRealPlay(handle, 0, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return rec.Count(MEDIASESS_REAL_MSG_STARTED) == 1; }));
    EXPECT_EQ(MEDIASESS_PtzCtrl(handle, 4, 5, 6), 0);
    ASSERT_TRUE(WaitFor([&] { return media->stats().parameters.size() >= 2; }));
    auto p = media->stats().parameters;
    EXPECT_EQ(p[0], (std::pair<std::string, std::string>{"OpenAudio", "1"}));
    EXPECT_EQ(p[1], (std::pair<std::string, std::string>{"PtzCtrl", "4,5,6"}));
    EXPECT_TRUE(WaitFor([&] { return media->stats().senderReportAnswers > 0; }));
}

// A playing session steps rarely (its silence watch needs no more); requests made
// meanwhile still go out, each once and in order, also several queued together (how
// soon they go out is measured by bench/mediasess/bench_live_requests.cpp).
TEST_F(Live, RequestsWhilePlayingGoOutOnceInOrder) {
    // The saved value is taken by the member initialiser, before the constructor body overwrites
    // it, and the destructor restores it even when an assertion ends the test early. Otherwise
    // later tests would wait a minute for silence to be noticed.
    struct LongSilence {
        uint32_t saved = mediasess::GetTimings().silenceMs;
        LongSilence() { mediasess::GetTimings().silenceMs = 60000; }  // a step a second while playing
        ~LongSilence() { mediasess::GetTimings().silenceMs = saved; }
    } longSilence;
    Open();
    ASSERT_EQ(MEDIASESS_StartRealPlay(handle, 0, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return rec.Count(MEDIASESS_REAL_MSG_STARTED) == 1; }));
    EXPECT_EQ(MEDIASESS_PtzCtrl(handle, 7, 8, 9), 0);
    ASSERT_TRUE(WaitFor([&] { return !media->stats().parameters.empty(); }));
    EXPECT_EQ(media->stats().parameters[0], (std::pair<std::string, std::string>{"PtzCtrl", "7,8,9"}));
    EXPECT_EQ(MEDIASESS_RequireAudio(handle), 0);
    ASSERT_TRUE(WaitFor([&] { return media->stats().parameters.size() >= 2; }));
    EXPECT_EQ(media->stats().parameters[1], (std::pair<std::string, std::string>{"OpenAudio", "1"}));

    // commands queued together go out one a step, in order (a stop right after a start)
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(MEDIASESS_PtzCtrl(handle, i, 0, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return media->stats().parameters.size() >= 5; }));
    const auto sent = media->stats().parameters;
    // Five is the first PtzCtrl, the OpenAudio and the three queued commands. The wait accepts
    // more than five, so a request sent twice by then shows up here.
    ASSERT_EQ(sent.size(), 5u) << "each request goes out once";
    // The first two entries belong to the earlier requests, so command 1 is expected at index 2
    // and command 3 at index 4.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(sent[size_t(i) + 1], (std::pair<std::string, std::string>{"PtzCtrl", std::to_string(i) + ",0,0"}));
}

TEST_F(Live, ReconnectsAfterStallAndClose) {
    for (auto fault : {fleetsim::MediaFault::kStall, fleetsim::MediaFault::kClose}) {
        SCOPED_TRACE(int(fault));
        rec.msgs.clear();
        rec.frames.clear();
        media->SetFault(fault, 15);
        // The media server lives through both passes and its counter goes on, so the plays are
        // measured from here: one for the first start and one for the reconnection.
        const int before = media->stats().plays;
        Open();
        ASSERT_EQ(MEDIASESS_StartRealPlay(handle, 0, 0), 0);
        ASSERT_TRUE(WaitFor([&] { return rec.Count(MEDIASESS_REAL_MSG_STARTED) >= 2; }, 20000));
        EXPECT_GE(rec.Count(MEDIASESS_REAL_MSG_CONN_FAILED), 1u);
        EXPECT_GE(media->stats().plays, before + 2);
        // Frames after the reconnection start with a key frame again.
        ASSERT_TRUE(WaitFor([&] { return rec.Video().size() >= 20; }));
        auto video = rec.Video();
        // The recording spans both connections and goes through one decoder. A P frame straight
        // after the reconnection would refer to pictures the decoder never got and turn the result
        // into -1.
        EXPECT_EQ(DecodeAll(video), int(video.size()));
        MEDIASESS_CloseRealPlay(handle);
        handle = 0;
    }
}

TEST_F(Live, DamagedStreamsResumeAtTheNextKeyFrame) {
    for (auto fault : {fleetsim::MediaFault::kLoss, fleetsim::MediaFault::kGarbage}) {
        SCOPED_TRACE(int(fault));
        rec.frames.clear();
        media->SetFault(fault, 0, 7);
        Open();
        ASSERT_EQ(MEDIASESS_StartRealPlay(handle, 0, 0), 0);
        ASSERT_TRUE(WaitFor([&] { return rec.Video().size() >= 10; }));
        auto video = rec.Video();
        EXPECT_EQ(video[0].type, MEDIASESS_FRAME_VIDEO_I);
        // Every frame that reaches the caller holds a picture. Lost packets drop whole
        // frames, so what arrives decodes whole; damaged packets still make frames,
        // whose damage the decoder finds.
        EXPECT_TRUE(std::all_of(video.begin(), video.end(), HasSlice));
        // The expectation above does not end the test when it fails, so frames without a picture
        // are taken out here and cannot blur the decoder's verdict.
        std::erase_if(video, [](const Frame& f) { return !HasSlice(f); });
        if (fault == fleetsim::MediaFault::kLoss) EXPECT_EQ(DecodeAll(video), int(video.size()));
        else EXPECT_EQ(DecodeAll(video), -1);
        MEDIASESS_CloseRealPlay(handle);
        handle = 0;
    }
}

TEST_F(Live, AddressFailuresAreReported) {
    // One way for the start to fail, and the message the caller should then hear.
    struct Case {
        std::function<void()> setup;
        int msg;
    };
    const Case cases[] = {
        {[&] { media->SetAddrResult(2); }, MEDIASESS_REAL_MSG_ADDR_RESULT2},
        {[&] { media->SetAddrResult(1); }, MEDIASESS_REAL_MSG_ADDR_FAILED},
        {[&] { media->SetAddrSilent(true); }, MEDIASESS_REAL_MSG_ADDR_FAILED},
        {[&] { media->SetAddresses("127.0.0.1", "127.0.0.1", ""); media->SetRefuseRtsp(true); },
         MEDIASESS_REAL_MSG_STREAM_ERROR},
    };
    for (const auto& c : cases) {
        rec.msgs.clear();
        c.setup();
        Open();
        ASSERT_EQ(MEDIASESS_StartRealPlay(handle, 0, 0), 0);
        // A second message of the same kind shows another attempt, as one attempt could account
        // for the first.
        EXPECT_TRUE(WaitFor([&] { return rec.Count(c.msg) >= 2; }, 10000)) << c.msg;  // and it keeps trying
        MEDIASESS_CloseRealPlay(handle);
        handle = 0;
        // Each pass runs against the same media server, so the switches go back to normal before
        // the next case sets its own.
        media->SetAddrResult(0);
        media->SetAddrSilent(false);
        media->SetRefuseRtsp(false);
    }
}

TEST_F(Live, ForcedStreamTypeFromTheSettingsFile) {
    fdtest::TempDir dir;
    const std::string ini = dir.write("libmediasess.ini", "[CONFIG]\r\nRealPlayStreamEnable=1\r\n");
    // The path is in place just while the handle is opened. The forced stream type still appears
    // in the address text after the later start, so the setting is taken at the open and has to be
    // there by then.
    mediasess::SetConfigPathForTesting(ini);
    Open(2);
    mediasess::SetConfigPathForTesting("");
    ASSERT_EQ(MEDIASESS_StartRealPlay(handle, 0, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return rec.Count(MEDIASESS_REAL_MSG_STARTED) == 1; }));
    // Behind the device come channel 2 and then 1, where an unforced session sends 0, although the
    // start was given zeros here as well.
    EXPECT_EQ(media->stats().lastAddressText, "SESSION0001,3,D100,2,1,0,0");
}

// Callbacks that close their own handle or change their own registration: the
// handle ends on another thread, nothing waits for itself (the sanitizers watch).
struct SelfAction {
    MEDIASESS_HANDLE handle = 0;
    // Atomic because the callbacks run on the library's threads while the test thread polls the
    // values.
    std::atomic<int> calls{0}, closes{0}, replaced{0};
    // Stays -1 until the callback has acted, then holds the library's answer; the test waits for
    // the change and expects 0.
    std::atomic<int> closeResult{-1};
    // The data call at which CloseOnData closes. It is set before the callback is registered and
    // not changed afterwards.
    int when = 0;
    static void CloseOnMsg(int m, void* u) {
        auto* s = static_cast<SelfAction*>(u);
        // Other messages are not counted, since the left side fails first; a second start message
        // would find calls at 1 and leave the handle alone.
        if (m == MEDIASESS_REAL_MSG_STARTED && s->calls++ == 0) s->closeResult = MEDIASESS_CloseRealPlay(s->handle);
    }
    static void CloseOnData(const uint8_t*, int, int, int, int, void* u) {
        auto* s = static_cast<SelfAction*>(u);
        // Counts before comparing, so with when at 5 the fifth call closes. A call arriving after
        // the close would raise the count to 6, which the test would see.
        if (++s->calls == s->when) s->closeResult = MEDIASESS_CloseRealPlay(s->handle);
    }
    // Counts apart from calls, so the test can tell the new callback from the old one.
    static void Replacement(int, void* u) { ++static_cast<SelfAction*>(u)->replaced; }
    static void ReplaceOnMsg(int, void* u) {
        auto* s = static_cast<SelfAction*>(u);
        ++s->calls;
        s->closeResult = MEDIASESS_SetRealMsgCallBack(s->handle, s, &SelfAction::Replacement);
    }
    static void RemoveOnData(const uint8_t*, int, int, int, int, void* u) {
        auto* s = static_cast<SelfAction*>(u);
        ++s->calls;
        s->closeResult = MEDIASESS_SetRealDataCallBack(s->handle, nullptr, nullptr);
    }
};

TEST_F(Live, CallbacksMayCloseOrReplaceTheirOwnHandle) {
    enum Action { kCloseOnMessage, kCloseOnData, kReplaceMessage, kRemoveData };
    for (Action a : {kCloseOnMessage, kCloseOnData, kReplaceMessage, kRemoveData}) {
        SCOPED_TRACE(int(a));
        auto self = std::make_unique<SelfAction>();
        self->when = 5;
        ASSERT_EQ(MEDIASESS_OpenRealPlay("D100", 1, 0, 0, 0, &self->handle), 0);
        const MEDIASESS_HANDLE h = self->handle;
        if (a == kCloseOnMessage) MEDIASESS_SetRealMsgCallBack(h, self.get(), &SelfAction::CloseOnMsg);
        if (a == kCloseOnData) MEDIASESS_SetRealDataCallBack(h, self.get(), &SelfAction::CloseOnData);
        if (a == kReplaceMessage) MEDIASESS_SetRealMsgCallBack(h, self.get(), &SelfAction::ReplaceOnMsg);
        if (a == kRemoveData) MEDIASESS_SetRealDataCallBack(h, self.get(), &SelfAction::RemoveOnData);
        // The counter runs on over the passes, so a teardown belongs to this pass only if it
        // exceeds this value.
        const int teardowns = media->stats().teardowns;
        ASSERT_EQ(MEDIASESS_StartRealPlay(h, 0, 0), 0);
        ASSERT_TRUE(WaitFor([&] { return self->closeResult.load() != -1; }));
        EXPECT_EQ(self->closeResult.load(), 0);
        if (a == kCloseOnMessage || a == kCloseOnData) {
            EXPECT_TRUE(WaitFor([&] { return media->stats().teardowns > teardowns; }));  // stopped elsewhere
            EXPECT_EQ(MEDIASESS_StopRealPlay(h), 1);  // the handle is gone
            // Nothing is called after the close, not even what waited with the frame
            // that closed it (its audio, say).
            if (a == kCloseOnData) {
                EXPECT_EQ(self->calls.load(), self->when);
            }
        } else {
            // The session goes on; the replaced callback takes the next messages, the
            // removed one is called no more.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (a == kReplaceMessage) {
                // A session that plays undisturbed may send no message for long, so a stop and a
                // new start provoke one for the new callback.
                MEDIASESS_StopRealPlay(h);
                MEDIASESS_StartRealPlay(h, 0, 0);  // started again: the new callback hears it
                EXPECT_TRUE(WaitFor([&] { return self->replaced.load() > 0; }));
            }
            // The replaced or removed callback ran once, for the call in which it acted, and
            // neither the sleep nor the restart brought another.
            EXPECT_EQ(self->calls.load(), 1);
            EXPECT_EQ(MEDIASESS_CloseRealPlay(h), 0);
        }
        // A handle closed from its own callback ends on another thread. That has to be over before
        // self is destroyed at the end of this pass, because the session holds a pointer to it.
        foundation::DrainEndElsewhere();
    }
}

// Against a server that speaks RTSP as general-purpose servers do.
class StandardServer : public Live {
protected:
    // Has to come before the start: the address answer given by the media server then sends the
    // session to this RTSP server, which plays the same clip. In a loop, the previous server is
    // stopped before this replaces it.
    void Serve(stdrtsp::Options o) {
        server = std::make_unique<stdrtsp::Server>(*media->Clip(), o);
        ASSERT_TRUE(server->Start());
        media->SetAddresses("127.0.0.1", "127.0.0.1", "");
        media->SetRtspPort(server->port());
    }
    // The base closes the session first, so it does not see its RTSP server vanish. Tests that
    // stop the server themselves keep the pointer, so Stop is called on it again here.
    void TearDown() override {
        Live::TearDown();
        if (server) server->Stop();
    }
    std::unique_ptr<stdrtsp::Server> server;
};

TEST_F(StandardServer, PlaysEveryPictureOfDelimitedAccessUnits) {
    for (bool outOfBand : {false, true}) {
        SCOPED_TRACE(outOfBand ? "parameter sets in the SDP" : "parameter sets in the stream");
        rec.msgs.clear();
        rec.frames.clear();
        stdrtsp::Options o;
        o.paramSetsOutOfBand = outOfBand;
        Serve(o);
        Open();
        ASSERT_EQ(MEDIASESS_StartRealPlay(handle, 0, 0), 0);
        ASSERT_TRUE(WaitFor([&] { return rec.Video().size() >= 60; }));
        EXPECT_EQ(rec.Count(MEDIASESS_REAL_MSG_STARTED), 1u);
        const auto seen = server->seen();
        // The checks below index entries 2 and 3, the SETUP and the PLAY; sessions is read by the
        // same index as requests.
        ASSERT_GE(seen.requests.size(), 4u);
        // SETUP at the track's control URL, PLAY with the session id alone.
        EXPECT_EQ(seen.requests[2].substr(0, 6), "SETUP ");
        // Nine is the length of "/stream=0", so this compares the end of the request's URL.
        EXPECT_EQ(seen.requests[2].substr(seen.requests[2].size() - 9), "/stream=0");
        EXPECT_EQ(seen.requests[3].substr(0, 5), "PLAY ");
        EXPECT_EQ(seen.sessions[3], "7A3F09C2");
        for (int status : seen.statuses) EXPECT_EQ(status, 200);
        // One frame per access unit, each with its picture, key frames typed I.
        auto video = rec.Video();
        EXPECT_EQ(video[0].type, MEDIASESS_FRAME_VIDEO_I);
        EXPECT_TRUE(std::all_of(video.begin(), video.end(), HasSlice));
        for (const auto& f : video) {
            // Looks for NAL type 5 in the frame itself. The comparison below then holds both ways:
            // an IDR picture must be typed I, and nothing else may be.
            bool idr = false;
            for (size_t i = 0; i + 3 < f.data.size(); ++i)
                if (f.data[i] == 0 && f.data[i + 1] == 0 && f.data[i + 2] == 1 && (f.data[i + 3] & 0x1F) == 5) idr = true;
            EXPECT_EQ(f.type == MEDIASESS_FRAME_VIDEO_I, idr);
        }
        EXPECT_EQ(DecodeAll(video), int(video.size()));
        MEDIASESS_CloseRealPlay(handle);
        handle = 0;
        server->Stop();
    }
}

// Packets cut anywhere by the reads (inside the interleaved header, the RTP header or
// the payload) are joined again: every picture arrives whole, none is skipped.
TEST_F(StandardServer, PicturesCutAcrossReadsArriveWhole) {
    // Three bytes is less than the 4-byte interleaved header, so headers are cut as well as
    // payloads; 5000 lets the end of one packet and the start of another share a piece.
    for (size_t piece : {size_t(3), size_t(997), size_t(5000)}) {
        SCOPED_TRACE(piece);
        rec.msgs.clear();
        rec.frames.clear();
        stdrtsp::Options o;
        o.pieceBytes = piece;
        Serve(o);
        Open();
        ASSERT_EQ(MEDIASESS_StartRealPlay(handle, 0, 0), 0);
        // Three-byte pieces make delivery slow, so three pictures are enough there, and the limit
        // is doubled to 30 seconds.
        ASSERT_TRUE(WaitFor([&] { return rec.Video().size() >= (piece < 10 ? 3u : 30u); }, 30000));
        MEDIASESS_CloseRealPlay(handle);
        handle = 0;
        server->Stop();
        // The stamps compared below are in network byte order, hence the swap before adding. A
        // step of 3600 at 90 kHz is 40 ms.
        auto video = rec.Video();
        EXPECT_EQ(video[0].type, MEDIASESS_FRAME_VIDEO_I);
        // The RTP time stamps (90 kHz, 3600 a picture) run on without a gap.
        for (size_t i = 1; i < video.size(); ++i)
            ASSERT_EQ(__builtin_bswap32(video[i].stamp), __builtin_bswap32(video[i - 1].stamp) + 3600) << i;
        EXPECT_EQ(DecodeAll(video), int(video.size()));
        // Cut packets must not be taken for a broken stream either: a reconnection could also
        // deliver whole pictures, but would leave this message.
        EXPECT_EQ(rec.Count(MEDIASESS_REAL_MSG_CONN_FAILED), 0u);
    }
}

TEST_F(StandardServer, ARefusedSetupOrPlayIsAnErrorNotAStart) {
    stdrtsp::Options refuseSetup, forgetSession;
    refuseSetup.refuseSetup = true;
    forgetSession.forgetSession = true;
    for (const auto& [what, o, status] : {std::tuple{"SETUP 404", refuseSetup, 404}, {"PLAY 454", forgetSession, 454}}) {
        SCOPED_TRACE(what);
        rec.msgs.clear();
        Serve(o);
        Open();
        ASSERT_EQ(MEDIASESS_StartRealPlay(handle, 0, 0), 0);
        ASSERT_TRUE(WaitFor([&] { return rec.Count(MEDIASESS_REAL_MSG_STREAM_ERROR) >= 1; }));
        EXPECT_EQ(rec.Count(MEDIASESS_REAL_MSG_STARTED), 0u);
        const auto seen = server->seen();
        // Ties the error to the intended refusal: without it, a failure at some other step would
        // pass as well.
        EXPECT_NE(std::find(seen.statuses.begin(), seen.statuses.end(), status), seen.statuses.end());
        MEDIASESS_CloseRealPlay(handle);
        handle = 0;
        server->Stop();
    }
}

TEST_F(StandardServer, BytesWithoutPicturesAreTheSameFailureAsSilence) {
    stdrtsp::Options o;
    o.h265 = true;  // a payload the H.264 path cannot unpack
    Serve(o);
    Open();
    ASSERT_EQ(MEDIASESS_StartRealPlay(handle, 0, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return rec.Count(MEDIASESS_REAL_MSG_STARTED) >= 1; }));
    // silence limit 1 s in these tests: the session gives up and starts over
    ASSERT_TRUE(WaitFor([&] { return rec.Count(MEDIASESS_REAL_MSG_CONN_FAILED) >= 1; }, 10000));
    // The server did send pictures, yet none reached the caller, so it is the lack of usable
    // frames that ends the session, not a lack of bytes.
    EXPECT_GT(server->seen().pictures, 0);
    EXPECT_TRUE(rec.Video().empty());
}

TEST(LiveHandles, UnknownHandlesAreRefused) {
    // Zero, the value -1 converted to the handle type, and an ordinary number that no open has
    // returned here.
    for (MEDIASESS_HANDLE h : {MEDIASESS_HANDLE(0), MEDIASESS_HANDLE(-1), MEDIASESS_HANDLE(12345)}) {
        int rate = 0;
        EXPECT_EQ(MEDIASESS_StartRealPlay(h, 0, 0), 1);
        EXPECT_EQ(MEDIASESS_StopRealPlay(h), 1);
        EXPECT_EQ(MEDIASESS_SetRealServer(h, "x", 1, 0), 1);
        EXPECT_EQ(MEDIASESS_SetRealMsgCallBack(h, nullptr, nullptr), 1);
        EXPECT_EQ(MEDIASESS_PtzCtrl(h, 1, 2, 3), 1);
        EXPECT_EQ(MEDIASESS_GetFlowRate(h, &rate), 1);
        EXPECT_EQ(MEDIASESS_SetDivRect(h, 0, 0), 1);
        EXPECT_EQ(MEDIASESS_CloseRealPlay(h), 1);
    }
    EXPECT_EQ(MEDIASESS_UnInitialize(), 0);  // never initialised here: nothing happens
}

}  // namespace
