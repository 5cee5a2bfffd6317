/*
 * Exercises the playback library mostly through its exported C calls, and in places through the
 * classes behind them, with two short encoded clips as input. A playback test opens a handle,
 * registers callbacks, opens a stream or file, feeds units and polls with WaitFor, because
 * pictures arrive on another thread. Callback state travels as the user pointer, is guarded by a
 * mutex or made of atomics, and has to outlive the callbacks. Further tests cover recording files,
 * G.711 conversion, audio coding and audio devices.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "clip_encoder.h"
#include "outside/streamplay/audio.h"
#include "outside/streamplay/play_port.h"
#include "outside/streamplay/rec_file.h"
#include "outside/streamplay/streamplay.h"
#include "outside/streamplay/video_codec.h"
#include "temp_dir.h"

namespace {

// A file that cannot be read yields no bytes and therefore an empty list, so tests that index
// units directly need the fixtures in place.
std::vector<fdclip::Unit> LoadClip(const std::string& name) {
    std::ifstream in(fdtest::DataDir() + "video/" + name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return fdclip::Unpack(bytes);
}

// Hashes w bytes of each row and skips the rest of the stride, since padding may differ between
// two buffers that hold the same picture. Callers pass luma only, so chroma is not compared.
uint32_t PlaneCrc(const uint8_t* y, int stride, int w, int h) {
    uLong c = crc32(0, Z_NULL, 0);
    for (int r = 0; r < h; ++r) c = crc32(c, y + size_t(r) * stride, uInt(w));
    return uint32_t(c);
}

// The CRC of the last picture as plain libavcodec decodes the clip.
uint32_t ReferenceCrc(const std::vector<fdclip::Unit>& units, streamplay::VideoCodec codec) {
    // The units go straight through the decoder class, without handle, queue or pacing. Each
    // picture overwrites the CRC, so the last one counts; it stays 0 if no picture comes out.
    streamplay::VideoDecoder dec;
    EXPECT_TRUE(dec.Open(codec));
    uint32_t crc = 0;
    for (const auto& u : units) {
        bool pic = false;
        dec.Decode(u.data.data(), u.data.size(), 0, pic);
        if (pic) crc = PlaneCrc(dec.Frame()->data[0], dec.Frame()->linesize[0], dec.Frame()->width, dec.Frame()->height);
    }
    return crc;
}

// Written by OnPicture on the decoding thread and read by the test, both under mu.
struct Seen {
    std::mutex mu;
    int pictures = 0;
    uint32_t lastCrc = 0;
    int width = 0;
};

// The CRC is taken inside the callback, so no pointer into the picture is kept after it returns.
// The counter and the CRC change under one lock: a reader that sees the tenth picture also sees
// its CRC.
void OnPicture(const STREAMPLAY_Picture* p, void* user) {
    auto* s = static_cast<Seen*>(user);
    std::lock_guard lock(s->mu);
    ++s->pictures;
    s->width = p->width;
    s->lastCrc = PlaneCrc(p->y, p->yStride, p->width, p->height);
}

// Polls every 10 ms for about ten seconds, then tries one last time. The predicate does its own
// locking, so the lock is free between polls and callbacks can get in.
template <typename F>
bool WaitFor(F f) {
    for (int i = 0; i < 1000; ++i) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return f();
}

uint32_t Tag(bool key) { return key ? STREAMPLAY_TAG_VIDEO_I : STREAMPLAY_TAG_VIDEO_P; }

// The codec goes to the reference decoder only. The handle under test is told nothing about it and
// has to find it out from the stream.
struct ClipCase {
    const char* file;
    streamplay::VideoCodec codec;
};

class Decoding : public ::testing::TestWithParam<ClipCase> {};

// Feeds the whole clip to a fresh handle in each of the three modes. Pictures between key frames
// build on one another, so the count of ten together with the last picture's CRC covers more than
// that one picture.
TEST_P(Decoding, EveryFrameComesOutAsPlainLibavcodecDecodesIt) {
    const auto units = LoadClip(GetParam().file);
    ASSERT_EQ(units.size(), 10u);
    for (int mode : {STREAMPLAY_MODE_REALTIME, STREAMPLAY_MODE_SMOOTH, STREAMPLAY_MODE_PLAYBACK}) {
        STREAMPLAY_Handle h = 0;
        ASSERT_EQ(STREAMPLAY_OpenPlayHandle(&h), 0);
        Seen seen;
        ASSERT_EQ(STREAMPLAY_SetDecCBEx(h, &seen, OnPicture), 0);
        ASSERT_EQ(STREAMPLAY_OpenStream(h, nullptr, 0, 0x200000, mode), 0);
        // Stamps are 64-bit microseconds handed over as two 32-bit halves, low half first.
        uint64_t stamp = 1'000'000;
        for (const auto& u : units) {
            ASSERT_EQ(STREAMPLAY_InputFrameData(h, u.data.data(), int32_t(u.data.size()), Tag(u.key), uint32_t(stamp),
                                                uint32_t(stamp >> 32)), 0);
            stamp += 10'000;  // 100 frames a second keeps the paced modes quick
        }
        EXPECT_TRUE(WaitFor([&] { std::lock_guard l(seen.mu); return seen.pictures == 10; })) << "mode " << mode;
        // Ten units have given their ten pictures, so no further callback should want this mutex
        // while it is held across the close.
        std::lock_guard l(seen.mu);
        EXPECT_EQ(seen.width, 96);
        EXPECT_EQ(seen.lastCrc, ReferenceCrc(units, GetParam().codec)) << "mode " << mode;
        EXPECT_EQ(STREAMPLAY_ClosePlayHandle(h), 0);
    }
}

// Two clips times three modes make six passes through the decoding check.
INSTANTIATE_TEST_SUITE_P(Clips, Decoding,
                         ::testing::Values(ClipCase{"h264_96x64.clip", streamplay::VideoCodec::H264},
                                           ClipCase{"h265_96x64.clip", streamplay::VideoCodec::H265}));

// A decoded-frame callback that closes its own handle: the handle must go away
// without the decoding thread touching a destroyed object (the sanitizers watch).
struct SelfClose {
    // Filled in by the open call before any input is fed, so the callback finds it set.
    STREAMPLAY_Handle handle = 0;
    std::atomic<int> calls{0};
    // -1 means the close call has not returned yet; the test waits for this to change.
    std::atomic<int> closeResult{-1};
};

void CloseFromCallback(const STREAMPLAY_Picture*, void* user) {
    auto* s = static_cast<SelfClose*>(user);
    // fetch_add returns the old value, so only the first picture closes the handle; later calls,
    // if there are any, are merely counted.
    if (s->calls.fetch_add(1) == 0) s->closeResult = STREAMPLAY_ClosePlayHandle(s->handle);
}

TEST(PlayHandle, ClosedFromItsOwnCallback) {
    const auto units = LoadClip("h264_96x64.clip");
    auto state = std::make_unique<SelfClose>();
    ASSERT_EQ(STREAMPLAY_OpenPlayHandle(&state->handle), 0);
    ASSERT_EQ(STREAMPLAY_SetDecCBEx(state->handle, state.get(), CloseFromCallback), 0);
    ASSERT_EQ(STREAMPLAY_OpenStream(state->handle, nullptr, 0, 0x200000, STREAMPLAY_MODE_REALTIME), 0);
    uint64_t stamp = 1'000'000;
    for (const auto& u : units) {
        // The result is left unchecked: the callback may close the handle while this loop is still
        // feeding, and input is refused from then on.
        STREAMPLAY_InputFrameData(state->handle, u.data.data(), int32_t(u.data.size()), Tag(u.key), uint32_t(stamp), 0);
        stamp += 10'000;
    }
    ASSERT_TRUE(WaitFor([&] { return state->closeResult.load() != -1; }));
    EXPECT_EQ(state->closeResult.load(), 0);
    // the handle is gone; a second close and further input are refused
    EXPECT_NE(STREAMPLAY_ClosePlayHandle(state->handle), 0);
    // give the reaper time to end the object before `state` goes
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// A displayer that counts every call made on one that is closed.
struct FakeDisplay {
    // The members are static because DrawHooks takes plain function pointers, which carry no
    // object. The mutex guards the set of open ids and the id counter.
    static inline std::mutex mu;
    static inline std::set<uint32_t> open;
    // Ids start at 1 and are not reused, so a stale id cannot be mistaken for a displayer opened
    // later.
    static inline uint32_t next = 0;
    static inline std::atomic<int> draws{0}, misuse{0};
    static uint32_t Open(STREAMPLAY_Window) {
        std::lock_guard g(mu);
        open.insert(++next);
        return next;
    }
    static void Close(uint32_t d) {
        std::lock_guard g(mu);
        // erase returns 0 for an id that is not open, so a second close of the same displayer
        // counts as misuse too.
        if (!open.erase(d)) ++misuse;
    }
    static bool IsOpen(uint32_t d) {
        std::lock_guard g(mu);
        return open.count(d) != 0;
    }
    // Looks at the id before and after the pause but does not hold the mutex in between. That lets
    // a Close from another thread slip into the draw, where the second look notices it.
    static void Draw(uint32_t d, int, int) {
        if (!IsOpen(d)) ++misuse;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a draw takes a while
        if (!IsOpen(d)) ++misuse;
        ++draws;
    }
};

TEST(PlayHandle, ChangingTheWindowNeverClosesTheDisplayerUnderADraw) {
    const auto units = LoadClip("h264_96x64.clip");
    // Static, so the pointer handed to SetDrawHooksForTesting stays valid for as long as anything
    // can use it.
    static const streamplay::DrawHooks hooks{&FakeDisplay::Open, &FakeDisplay::Close, &FakeDisplay::Draw};
    streamplay::SetDrawHooksForTesting(&hooks);
    {
        // The inner scope destroys the port while the fake hooks are still installed, so its final
        // Close is recorded before the checks below.
        streamplay::PlayPort port(1);
        ASSERT_EQ(port.SetWindow(STREAMPLAY_Window(1), nullptr, 1), 0);
        ASSERT_EQ(port.OpenStream(nullptr, 0, 0x200000, STREAMPLAY_MODE_REALTIME), 0);
        std::atomic<bool> done{false};
        std::thread changer([&] {
            // Switches between windows 1 and 2 about every 300 microseconds, while one draw takes
            // at least a millisecond, so changes keep falling inside draws.
            for (int i = 0; !done; ++i) {
                port.SetWindow(STREAMPLAY_Window(1 + i % 2), nullptr, 1);
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
        for (int round = 0; round < 20; ++round) {
            for (const auto& u : units) {
                // A refused frame resets the port and feeding goes on; the clip repeats, so a key
                // frame soon follows. Twenty rounds of ten units at 2 ms or more give at least 400
                // ms of overlap with the changer thread.
                if (port.InputFrame(u.data.data(), int32_t(u.data.size()), Tag(u.key), 0) != 0) port.Reset();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        // The outcome is not asserted here: leaving the test early with a joinable thread would
        // terminate the program. The draw count is checked after the join.
        WaitFor([] { return FakeDisplay::draws.load() >= 100; });
        done = true;
        changer.join();
    }
    streamplay::SetDrawHooksForTesting(nullptr);
    EXPECT_GE(FakeDisplay::draws.load(), 100);
    EXPECT_EQ(FakeDisplay::misuse.load(), 0);
    EXPECT_TRUE(FakeDisplay::open.empty());  // the last displayer closed with the handle
}

// A callback inside an export of its own handle while another thread closes the
// handle: the export's reference is the last, and it is let go on the decoding
// thread. The handle must still end elsewhere (the sanitizers watch).
struct InExport {
    STREAMPLAY_Handle handle = 0;
    std::string path;
    // 0: no picture yet; 1: the callback is inside STREAMPLAY_OpenFile; 2: that call has returned.
    std::atomic<int> phase{0};
};

void OpenFileFromCallback(const STREAMPLAY_Picture*, void* user) {
    auto* s = static_cast<InExport*>(user);
    int expected = 0;
    // Only the first picture moves 0 to 1 and goes on; any later one leaves at once, so the slow
    // export runs a single time.
    if (!s->phase.compare_exchange_strong(expected, 1)) return;
    STREAMPLAY_OpenFile(s->handle, s->path.c_str(), 0);  // reads the whole file first: slow
    s->phase = 2;
}

TEST(PlayHandle, ClosedByAnotherThreadWhileItsCallbackIsInAnExport) {
    fdtest::TempDir dir;
    auto state = std::make_unique<InExport>();
    state->path = dir.str() + "slow.rec";
    {
        // Large frames behind a damaged head: reading the file checks every frame.
        streamplay::RecWriter w;
        ASSERT_TRUE(w.Open(state->path));
        // Twelve frames of 4 MiB make 48 MiB to check, which keeps the export busy while the main
        // thread closes the handle.
        std::vector<uint8_t> frame(4u << 20, 0x33);
        for (int i = 0; i < 12; ++i) ASSERT_TRUE(w.WriteFrame(frame.data(), frame.size(), Tag(i == 0), 1000 + i));
        ASSERT_TRUE(w.Close());
        // Opening for both reading and writing keeps the contents; output mode alone would
        // truncate the file. Only the first byte is replaced.
        std::fstream f(state->path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0);
        f.put('X');
    }
    const auto units = LoadClip("h264_96x64.clip");
    ASSERT_EQ(STREAMPLAY_OpenPlayHandle(&state->handle), 0);
    ASSERT_EQ(STREAMPLAY_SetDecCBEx(state->handle, state.get(), OpenFileFromCallback), 0);
    ASSERT_EQ(STREAMPLAY_OpenStream(state->handle, nullptr, 0, 0x200000, STREAMPLAY_MODE_REALTIME), 0);
    STREAMPLAY_InputFrameData(state->handle, units[0].data.data(), int32_t(units[0].data.size()), Tag(true), 0, 0);
    // Accepts 2 as well, because the export may already have finished between two polls.
    ASSERT_TRUE(WaitFor([&] { return state->phase.load() >= 1; }));
    EXPECT_EQ(STREAMPLAY_ClosePlayHandle(state->handle), 0);
    EXPECT_TRUE(WaitFor([&] { return state->phase.load() == 2; }));
    // state is freed when the test returns, so the handle has to be completely gone before that.
    EXPECT_EQ(STREAMPLAY_UnInitialize(), 0);  // waits until the handle has ended elsewhere
}

// Close returns only when no callback of the handle runs or will run, even while
// another thread's export keeps the handle alive: here a user-data callback on the
// feeding thread, with pictures still queued for the paced decoding thread.
struct LateCalls {
    // Set by the test right after the close call returns. A callback that then finds it true has
    // run too long or started too late, and adds to late.
    std::atomic<bool> closed{false};
    std::atomic<bool> inUserData{false};
    std::atomic<int> pictures{0};
    std::atomic<int> late{0};
};

void CountPicture(const STREAMPLAY_Picture*, void* user) {
    auto* s = static_cast<LateCalls*>(user);
    if (s->closed) ++s->late;
    ++s->pictures;
}

void SlowUserData(const uint8_t*, int32_t, void* user) {
    auto* s = static_cast<LateCalls*>(user);
    s->inUserData = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Looks at closed after the sleep, so a callback that began before the close but outlived it
    // is caught as well.
    if (s->closed) ++s->late;
    s->inUserData = false;
}

TEST(PlayHandle, CloseWaitsForRunningCallbacksAndStopsLaterOnes) {
    const auto units = LoadClip("h264_96x64.clip");
    auto state = std::make_unique<LateCalls>();
    STREAMPLAY_Handle h = 0;
    ASSERT_EQ(STREAMPLAY_OpenPlayHandle(&h), 0);
    ASSERT_EQ(STREAMPLAY_SetDecCBEx(h, state.get(), CountPicture), 0);
    ASSERT_EQ(STREAMPLAY_SetUsrDataBack(h, state.get(), SlowUserData), 0);
    // Playback mode paces by the stamps, so most of the pictures are still queued when the close
    // comes.
    ASSERT_EQ(STREAMPLAY_OpenStream(h, nullptr, 0, 0x200000, STREAMPLAY_MODE_PLAYBACK), 0);
    uint64_t stamp = 1'000'000;
    for (const auto& u : units) {  // ten pictures 100 ms apart: a second of decoding
        ASSERT_EQ(STREAMPLAY_InputFrameData(h, u.data.data(), int32_t(u.data.size()), Tag(u.key), uint32_t(stamp), 0), 0);
        stamp += 100'000;
    }
    // The first picture proves that the decoding thread is at work before the close is tried.
    ASSERT_TRUE(WaitFor([&] { return state->pictures.load() >= 1; }));
    const uint8_t note[4] = {1, 2, 3, 4};
    // The user-data callback runs inside the input call and holds it for 400 ms, so the feeding
    // needs a thread of its own while the main thread closes.
    std::thread feeder([&] { STREAMPLAY_InputFrameData(h, note, 4, STREAMPLAY_TAG_USER, 0, 0); });
    ASSERT_TRUE(WaitFor([&] { return state->inUserData.load(); }));
    EXPECT_EQ(STREAMPLAY_ClosePlayHandle(h), 0);
    EXPECT_FALSE(state->inUserData.load());  // the running callback has ended
    state->closed = true;
    // A queued picture that was still delivered after the close would fall into this wait and be
    // counted as late.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // the rest of the clip's time
    feeder.join();
    EXPECT_EQ(state->late.load(), 0);
    EXPECT_EQ(STREAMPLAY_UnInitialize(), 0);
}

TEST(StreamReset, OverflowAsksForResetAndResumesOnAKeyFrame) {
    const auto units = LoadClip("h264_96x64.clip");
    STREAMPLAY_Handle h = 0;
    ASSERT_EQ(STREAMPLAY_OpenPlayHandle(&h), 0);
    // A limit of 2000 bytes is less than the clip needs, so feeding a paused handle has to
    // overflow.
    ASSERT_EQ(STREAMPLAY_OpenStream(h, nullptr, 0, 2000, STREAMPLAY_MODE_REALTIME), 0);
    ASSERT_EQ(STREAMPLAY_Pause(h, 1), 0);  // nothing drains
    int result = 0;
    // Stops at the first result other than 0, which leaves the refusal in result for the check.
    for (size_t i = 0; i < units.size() && result == 0; ++i)
        result = STREAMPLAY_InputFrameData(h, units[i].data.data(), int32_t(units[i].data.size()), Tag(units[i].key), 0, 0);
    EXPECT_EQ(result, STREAMPLAY_ERR_RESET);
    int32_t waiting = -1;
    EXPECT_EQ(STREAMPLAY_GetVideoFrameNum(h, &waiting), 0);
    // The overflow also empties the queue: none of the frames accepted earlier remain waiting.
    EXPECT_EQ(waiting, 0);
    // Other frames are dropped until the next key frame.
    EXPECT_EQ(STREAMPLAY_InputFrameData(h, units[1].data.data(), int32_t(units[1].data.size()), Tag(false), 0, 0), 0);
    // The dropped frame was answered with 0, so only the queue count shows that it was not kept.
    STREAMPLAY_GetVideoFrameNum(h, &waiting);
    EXPECT_EQ(waiting, 0);
    // The key frame ends the dropping and is the one frame now waiting.
    EXPECT_EQ(STREAMPLAY_InputFrameData(h, units[0].data.data(), int32_t(units[0].data.size()), Tag(true), 0, 0), 0);
    STREAMPLAY_GetVideoFrameNum(h, &waiting);
    EXPECT_EQ(waiting, 1);
    STREAMPLAY_ClosePlayHandle(h);
}

TEST(StreamReset, AKeyFrameLargerThanTheBufferIsTaken) {
    STREAMPLAY_Handle h = 0;
    ASSERT_EQ(STREAMPLAY_OpenPlayHandle(&h), 0);
    ASSERT_EQ(STREAMPLAY_OpenStream(h, nullptr, 0, 0x200000, STREAMPLAY_MODE_REALTIME), 0);
    ASSERT_EQ(STREAMPLAY_Pause(h, 1), 0);  // nothing drains
    // 3 MiB is 3145728 bytes, against a stream limit of 0x200000, or 2097152.
    std::vector<uint8_t> big(3u << 20, 0x5A);
    // A four-byte start code and an H.264 header byte: 0x65 & 0x1F is 5, a key picture slice. The
    // filler behind it is never decoded, since the handle is paused.
    const uint8_t head[] = {0, 0, 0, 1, 0x65};
    std::copy(std::begin(head), std::end(head), big.begin());
    int32_t waiting = -1;
    // The second pass shows that an oversized key frame is taken again after a reset, not just
    // once on a new stream.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(STREAMPLAY_InputFrameData(h, big.data(), int32_t(big.size()), Tag(true), 0, 0), 0) << attempt;
        STREAMPLAY_GetVideoFrameNum(h, &waiting);
        EXPECT_EQ(waiting, 1);
        STREAMPLAY_ResetStream(h);
    }
    STREAMPLAY_ClosePlayHandle(h);
}

TEST(StreamReset, AUnitWithoutAPictureIsNoBrokenStream) {
    // Parameter sets fed on their own before each key picture: the decoder says
    // "no picture" to them, which must not make the feeder reset and drop pictures.
    const auto units = LoadClip("h264_96x64.clip");
    STREAMPLAY_Handle h = 0;
    ASSERT_EQ(STREAMPLAY_OpenPlayHandle(&h), 0);
    Seen seen;
    STREAMPLAY_SetDecCBEx(h, &seen, OnPicture);
    ASSERT_EQ(STREAMPLAY_OpenStream(h, nullptr, 0, 0x200000, STREAMPLAY_MODE_REALTIME), 0);
    int fed = 0;
    auto input = [&](const uint8_t* d, size_t n, bool key) {
        const int r = STREAMPLAY_InputFrameData(h, d, int32_t(n), Tag(key), 0, 0);
        EXPECT_EQ(r, 0) << "unit " << fed;
        // one at a time, so that a reset request shows on the next input
        EXPECT_TRUE(WaitFor([&] { int32_t q = 1; STREAMPLAY_GetVideoFrameNum(h, &q); return q == 0; }));
    };
    for (const auto& u : units) {
        size_t picture = u.data.size();
        // Finds the first start code followed by NAL type 1 to 5, which are H.264 picture slices;
        // the parameter sets, types 7 and 8, are passed over.
        for (size_t i = 0; i + 3 < u.data.size(); ++i)
            if (u.data[i] == 0 && u.data[i + 1] == 0 && u.data[i + 2] == 1 && (u.data[i + 3] & 0x1F) >= 1 &&
                (u.data[i + 3] & 0x1F) <= 5) {
                // Keeps the extra zero of a four-byte start code with the slice. With 00 00 00 01
                // 65 beginning at 30, the match is at i = 31, byte 30 is zero, and the cut falls
                // at 30.
                picture = i > 0 && u.data[i - 1] == 0 ? i - 1 : i;
                break;
            }
        // Both pieces of a key unit carry the key tag. Other units go in whole, so there are more
        // inputs than the ten pictures expected.
        if (u.key && picture > 0 && picture < u.data.size()) input(u.data.data(), picture, true);
        input(u.data.data() + (u.key ? picture : 0), u.data.size() - (u.key ? picture : 0), u.key);
        ++fed;
    }
    EXPECT_TRUE(WaitFor([&] { std::lock_guard l(seen.mu); return seen.pictures == 10; }));
    STREAMPLAY_ClosePlayHandle(h);
}

TEST(StreamReset, BrokenStreamInTheMiddleAsksForReset) {
    const auto units = LoadClip("h264_96x64.clip");
    STREAMPLAY_Handle h = 0;
    ASSERT_EQ(STREAMPLAY_OpenPlayHandle(&h), 0);
    Seen seen;
    STREAMPLAY_SetDecCBEx(h, &seen, OnPicture);
    ASSERT_EQ(STREAMPLAY_OpenStream(h, nullptr, 0, 0x200000, STREAMPLAY_MODE_REALTIME), 0);
    // Three intact units come first, so the damage meets a decoder that is already in the middle
    // of a stream.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(STREAMPLAY_InputFrameData(h, units[i].data.data(), int32_t(units[i].data.size()), Tag(units[i].key), 0, 0), 0);
    std::vector<uint8_t> broken(units[3].data);
    // The first five bytes stay as they are, leaving room for a start code and header byte; the
    // rest is scrambled modulo 256, for example 1 becomes 48.
    for (size_t i = 5; i < broken.size(); ++i) broken[i] = uint8_t(broken[i] * 37 + 11);
    ASSERT_EQ(STREAMPLAY_InputFrameData(h, broken.data(), int32_t(broken.size()), Tag(false), 0, 0), 0);
    ASSERT_TRUE(WaitFor([&] { int32_t n = 1; STREAMPLAY_GetVideoFrameNum(h, &n); return n == 0; }));
    // An empty queue need not mean that the broken frame has been decoded, so the decoder gets a
    // little more time.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int result = 0;
    // The broken frame itself was accepted with 0; the reset request has to show on one of the
    // inputs after it.
    for (size_t i = 4; i < units.size() && result == 0; ++i)
        result = STREAMPLAY_InputFrameData(h, units[i].data.data(), int32_t(units[i].data.size()), Tag(units[i].key), 0, 0);
    EXPECT_EQ(result, STREAMPLAY_ERR_RESET);
    STREAMPLAY_ClosePlayHandle(h);
}

TEST(Capture, PicturesAndKeyFrameBitmaps) {
    fdtest::TempDir dir;
    const auto units = LoadClip("h264_96x64.clip");
    // Needs no play handle: the key unit alone carries what is needed to decode a picture.
    EXPECT_EQ(STREAMPLAY_IFrameToBMP(units[0].data.data(), int32_t(units[0].data.size()), (dir.str() + "i.bmp").c_str()), 0);
    STREAMPLAY_Handle h = 0;
    ASSERT_EQ(STREAMPLAY_OpenPlayHandle(&h), 0);
    EXPECT_EQ(STREAMPLAY_CaptureBMP(h, (dir.str() + "none.bmp").c_str()), 1);  // nothing shown yet
    Seen seen;
    STREAMPLAY_SetDecCBEx(h, &seen, OnPicture);
    STREAMPLAY_OpenStream(h, nullptr, 0, 0x200000, STREAMPLAY_MODE_REALTIME);
    STREAMPLAY_InputFrameData(h, units[0].data.data(), int32_t(units[0].data.size()), Tag(true), 0, 0);
    // A capture needs a decoded picture, so the test waits for the callback before asking for one.
    ASSERT_TRUE(WaitFor([&] { std::lock_guard l(seen.mu); return seen.pictures == 1; }));
    EXPECT_EQ(STREAMPLAY_CaptureBMP(h, (dir.str() + "c.bmp").c_str()), 0);
    EXPECT_EQ(STREAMPLAY_CaptureJPEG(h, (dir.str() + "c.jpg").c_str()), 0);
    STREAMPLAY_ClosePlayHandle(h);
    std::ifstream bmp(dir.str() + "c.bmp", std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(bmp)), std::istreambuf_iterator<char>());
    // 54 bytes of headers plus 96 * 3 * 64 = 18432 bytes of pixels. A row is 288 bytes, a multiple
    // of 4, so it has no padding.
    ASSERT_GE(b.size(), 54u + 96 * 3 * 64);
    EXPECT_EQ(b[0], 'B');
    // Width and height are little-endian fields at offsets 18 and 22; both values fit into the low
    // byte.
    EXPECT_EQ(b[18], 96);
    EXPECT_EQ(b[22], 64);
    std::ifstream jpg(dir.str() + "c.jpg", std::ios::binary);
    // FF D8 is the marker that opens a JPEG file.
    EXPECT_EQ(jpg.get(), 0xFF);
    EXPECT_EQ(jpg.get(), 0xD8);
}

// Writes a recording with a five-byte user head and frames 40 ms apart. It returns void because
// ASSERT macros need that; a failed one leaves this helper only, not the calling test.
void WriteClip(const std::string& path, const std::vector<fdclip::Unit>& units) {
    STREAMPLAY_Handle w = 0;
    ASSERT_EQ(STREAMPLAY_OpenWriter(&w, path.c_str()), 0);
    const uint8_t head[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(STREAMPLAY_SetFileHead(w, head, 5), 0);
    uint64_t stamp = 5'000'000;
    for (const auto& u : units) {
        ASSERT_EQ(STREAMPLAY_WriteFrame(w, u.data.data(), int32_t(u.data.size()), Tag(u.key), uint32_t(stamp), 0, 0, 0), 0);
        stamp += 40'000;
    }
    // The user head can be set only before the first frame; afterwards the call is refused with 1.
    EXPECT_EQ(STREAMPLAY_SetFileHead(w, head, 5), 1);  // too late
    ASSERT_EQ(STREAMPLAY_CloseWriter(w), 0);
}

TEST(RecordingFile, RoundTripAndCutShort) {
    fdtest::TempDir dir;
    const auto units = LoadClip("h264_96x64.clip");
    const std::string path = dir.str() + "a.rec";
    WriteClip(path, units);

    streamplay::RecReader whole;
    ASSERT_TRUE(whole.Open(path));
    EXPECT_TRUE(whole.Indexed());
    ASSERT_EQ(whole.Entries().size(), units.size());
    // Comparing the payloads byte for byte shows that the index points at the right places, not
    // merely that it has the right length.
    for (size_t i = 0; i < units.size(); ++i) EXPECT_EQ(*whole.ReadFrame(i), units[i].data);
    EXPECT_EQ(whole.UserHead(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));

    STREAMPLAY_Handle r = 0;
    ASSERT_EQ(STREAMPLAY_OpenReader(&r, path.c_str()), 0);
    STREAMPLAY_FileInfo info{};
    ASSERT_EQ(STREAMPLAY_ReadFileInfo(r, &info), 0);
    EXPECT_EQ(info.word[0], 1u);   // H.264
    EXPECT_EQ(info.word[1], 96u);
    EXPECT_EQ(info.word[2], 64u);
    EXPECT_EQ(info.word[4], 360u); // 9 gaps of 40 ms
    EXPECT_EQ(info.word[5], 10u);
    int64_t offset = 0;
    ASSERT_EQ(STREAMPLAY_ReadTimeOffset(r, 250, &offset), 0);  // the key frame at 200 ms (frame 5)
    // An entry's offset points at the payload, while the returned position is that of the frame
    // head in front of it, hence the subtraction.
    EXPECT_EQ(uint64_t(offset), whole.Entries()[5].offset - streamplay::kFrameHeadSize);
    STREAMPLAY_CloseReader(r);

    // Cut in the middle of frame 7 (and the index lost): frames 0..6 remain.
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Leaves three payload bytes of frame 7, so its head is there but its data is not.
    bytes.resize(size_t(whole.Entries()[7].offset + 3));
    streamplay::RecReader cut;
    ASSERT_TRUE(cut.Parse(bytes.data(), bytes.size()));
    EXPECT_FALSE(cut.Indexed());
    ASSERT_EQ(cut.Entries().size(), 7u);
    EXPECT_EQ(*cut.ReadFrame(6), units[6].data);
    // A damaged byte inside frame 4 ends the walk before it.
    bytes[size_t(whole.Entries()[4].offset + 1)] ^= 0xFF;
    streamplay::RecReader damaged;
    ASSERT_TRUE(damaged.Parse(bytes.data(), bytes.size()));
    EXPECT_EQ(damaged.Entries().size(), 4u);
}

TEST(RecordingFile, ADamagedHeadStillGivesItsFrames) {
    fdtest::TempDir dir;
    const auto units = LoadClip("h264_96x64.clip");
    const std::string path = dir.str() + "h.rec";
    WriteClip(path, units);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        const char* what;
        // Offset of the single byte to damage, counted from the start of the file.
        size_t at;
        size_t cut;  // 0: the whole file
    };
    for (const Case c : {Case{"magic", 0, 0}, Case{"user head length", 9, 0}, Case{"check sum", 53, 0},
                         Case{"index offset, file cut in frame 7", 17, 7}}) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        // XOR with a nonzero value changes the byte whatever it held before.
        bytes[c.at] ^= 0x5A;
        size_t frames = units.size();
        if (c.cut) {
            streamplay::RecReader whole;
            // The frame offset comes from the undamaged copy, so the cut does not depend on the
            // head being tested.
            ASSERT_TRUE(whole.Parse(good.data(), good.size()));
            bytes.resize(size_t(whole.Entries()[c.cut].offset + 3));
            frames = c.cut;
        }
        streamplay::RecReader r;
        ASSERT_TRUE(r.Parse(bytes.data(), bytes.size()));
        EXPECT_FALSE(r.Indexed());
        // This holds for the case that damages the head's length byte too, so the reader cannot
        // simply take that field as it stands.
        EXPECT_EQ(r.UserHead(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
        ASSERT_EQ(r.Entries().size(), frames);
        for (size_t i = 0; i < frames; ++i) EXPECT_EQ(*r.ReadFrame(i), units[i].data);
    }
    // No frame at all behind a damaged head: nothing to read.
    std::vector<uint8_t> headOnly(good.begin(), good.begin() + 64);
    headOnly[0] ^= 1;
    streamplay::RecReader none;
    EXPECT_FALSE(none.Parse(headOnly.data(), headOnly.size()));
}

TEST(RecordingFile, PlaysBackAndSeeks) {
    fdtest::TempDir dir;
    const auto units = LoadClip("h264_96x64.clip");
    const std::string path = dir.str() + "p.rec";
    WriteClip(path, units);
    STREAMPLAY_Handle h = 0;
    ASSERT_EQ(STREAMPLAY_OpenPlayHandle(&h), 0);
    Seen seen;
    STREAMPLAY_SetDecCBEx(h, &seen, OnPicture);
    std::atomic<int> ended{0};
    // The lambda captures nothing, so it converts to a plain function pointer; the counter reaches
    // it through the user pointer.
    STREAMPLAY_SetEndCallBack(h, &ended, [](STREAMPLAY_Handle, void* u) { ++*static_cast<std::atomic<int>*>(u); });
    ASSERT_EQ(STREAMPLAY_OpenFile(h, path.c_str(), 0), 0);
    ASSERT_EQ(STREAMPLAY_SetPlayRate(h, 4), 0);
    ASSERT_EQ(STREAMPLAY_Play(h), 0);
    ASSERT_TRUE(WaitFor([&] { return ended.load() == 1; }));
    uint32_t ms = 0;
    STREAMPLAY_GetPlayTime(h, &ms);
    // The last of ten frames lies nine gaps of 40 ms after the first.
    EXPECT_EQ(ms, 360u);
    STREAMPLAY_FramePos pos{};
    // The search takes an absolute stamp: 5300000 is 300 ms into the recording, between frames 7
    // and 8, and the key frame before it is 5.
    ASSERT_EQ(STREAMPLAY_SearchFrame(h, 0, 5'000'000 + 300'000, 0, &pos), 0);
    EXPECT_EQ(pos.frame, 5u);
    // 280 ms is frame 7, which is not a key frame; a single step must still land exactly there,
    // not on frame 5.
    ASSERT_EQ(STREAMPLAY_SetPlayTime(h, 280), 0);
    ASSERT_EQ(STREAMPLAY_OneByOne(h), 0);
    ASSERT_TRUE(WaitFor([&] { uint32_t t = 0; STREAMPLAY_GetPlayTime(h, &t); return t == 280; }));
    STREAMPLAY_ClosePlayHandle(h);
}

TEST(G711, ReferenceValues) {
    // Values of the ITU-T G.711 reference coder.
    struct { int16_t pcm; uint8_t alaw; uint8_t ulaw; } cases[] = {
        {0, 0xD5, 0xFF}, {-1, 0x55, 0x7F}, {1000, 0xFA, 0xCE}, {-1000, 0x7A, 0x4E},
        {32767, 0xAA, 0x80}, {-32768, 0x2A, 0x00},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(streamplay::LinearToALaw(c.pcm), c.alaw) << c.pcm;
        EXPECT_EQ(streamplay::LinearToULaw(c.pcm), c.ulaw) << c.pcm;
    }
    // Each code is decoded under both laws: 0xD5 is 8 in A-law but 716 in mu-law, so mixing up the
    // two tables would show.
    struct { uint8_t code; int16_t alaw; int16_t ulaw; } back[] = {
        {0xD5, 8, 716}, {0x55, -8, -716}, {0xAA, 32256, 5372}, {0x80, 5504, 32124}, {0xFF, 848, 0},
    };
    for (const auto& b : back) {
        EXPECT_EQ(streamplay::ALawToLinear(b.code), b.alaw) << int(b.code);
        EXPECT_EQ(streamplay::ULawToLinear(b.code), b.ulaw) << int(b.code);
    }
}

// The ITU-T G.711 reference encoder, written as the reference states it.
uint8_t ReferenceULaw(int16_t x) {
    // Reduces the sample to 14 bits and adds the bias of 33. Negative input uses the one's
    // complement, so -1 gets the same magnitude as 0 and differs only in the sign bit.
    int absno = x < 0 ? ((~int(x)) >> 2) + 33 : (int(x) >> 2) + 33;
    // Full scale would leave the 13-bit range: 32767 gives 8191 + 33 = 8224, which is held at 8191
    // and ends up as 0x80.
    if (absno > 0x1FFF) absno = 0x1FFF;
    int segno = 1;
    // Counts the segment. For 1000, absno is 283 and 283 >> 6 is 4, so three shifts give segno 4;
    // high is 4, low is 15 - 1 = 14, and with the sign bit the code is 0xCE.
    for (int i = absno >> 6; i != 0; i >>= 1) ++segno;
    const int high = 8 - segno;
    const int low = 0x0F - ((absno >> segno) & 0x0F);
    return uint8_t((high << 4) | low | (x >= 0 ? 0x80 : 0));
}

TEST(G711, ULawMatchesTheReferenceOnEveryInput) {
    int differ = 0;
    // The counter is an int, because an int16_t could never exceed 32767 and the loop would not
    // end.
    for (int v = -32768; v <= 32767; ++v)
        if (streamplay::LinearToULaw(int16_t(v)) != ReferenceULaw(int16_t(v))) {
            // Reports the first five differing inputs, while differ still counts them all.
            if (++differ <= 5) ADD_FAILURE() << "input " << v;
        }
    EXPECT_EQ(differ, 0);
}

TEST(AudioCoding, EncoderHeadDrivesTheDecoder) {
    for (int kind : {STREAMPLAY_AUDIO_G726, STREAMPLAY_AUDIO_G711A, STREAMPLAY_AUDIO_G711U}) {
        STREAMPLAY_Handle enc = 0, dec = 0;
        ASSERT_EQ(STREAMPLAY_OpenAudioEncoder(&enc, kind), 0) << kind;
        uint8_t head[STREAMPLAY_AUDIO_HEAD_SIZE];
        int32_t headLen = 0;
        ASSERT_EQ(STREAMPLAY_AudioEncoderHead(enc, head, &headLen), 0);
        std::vector<int16_t> pcm(320);
        // A square wave that changes sign every 20 samples; at 8000 samples a second that is 200
        // Hz.
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(8000 * ((i / 20) % 2 ? 1 : -1));
        uint8_t coded[2048];
        // Holds the buffer's capacity on the way in and the number of bytes written on the way
        // out.
        int32_t codedLen = sizeof coded;
        ASSERT_EQ(STREAMPLAY_AudioEncoderFrame(enc, reinterpret_cast<uint8_t*>(pcm.data()), 640, coded, &codedLen), 0);
        // 320 samples take one byte each in G.711 and four bits each in G.726, hence 320 or 160
        // bytes.
        EXPECT_EQ(codedLen, kind == STREAMPLAY_AUDIO_G726 ? 160 : 320);
        ASSERT_EQ(STREAMPLAY_OpenAudioDecoder(&dec), 0);
        // The decoder is opened without a kind and learns it from the encoder's head, so this has
        // to come before the first frame.
        ASSERT_EQ(STREAMPLAY_AudioDecoderHead(dec, head, headLen), 0);
        int32_t rate = 0, kindOut = 0;
        ASSERT_EQ(STREAMPLAY_AudioDecoderWaveFormat(dec, &rate, nullptr, nullptr, &kindOut), 0);
        EXPECT_EQ(rate, 8000);
        EXPECT_EQ(kindOut, kind);
        uint8_t out[4096];
        int32_t outLen = sizeof out;
        ASSERT_EQ(STREAMPLAY_AudioDecoderFrame(dec, coded, codedLen, out, &outLen), 0);
        // Both families must return to the 640 bytes of 16-bit samples that went in.
        EXPECT_EQ(outLen, 640);
        STREAMPLAY_CloseAudioEncoder(enc);
        STREAMPLAY_CloseAudioDecoder(dec);
    }
    STREAMPLAY_Handle bad = 0;
    EXPECT_EQ(STREAMPLAY_OpenAudioEncoder(&bad, 9), 1);
}

TEST(AudioDevices, CaptureAndPlayOnTheNullDevice) {
    // Set before the open call, and overwriting any earlier value, so the test does not need real
    // sound hardware.
    setenv("FLEETDESK_AUDIO_DEVICE", "null", 1);
    std::atomic<int> blocks{0};
    STREAMPLAY_Handle cap = 0;
    ASSERT_EQ(STREAMPLAY_OpenAudioCapture(&cap, &blocks,
                                          [](const uint8_t*, int32_t len, void* u) {
                                              // Only blocks of 320 bytes are counted, so blocks of
                                              // another size would make the wait below fail.
                                              if (len == 320) ++*static_cast<std::atomic<int>*>(u);
                                          }), 0);
    EXPECT_TRUE(WaitFor([&] { return blocks.load() >= 3; }));
    EXPECT_EQ(STREAMPLAY_CloseAudioCapture(cap), 0);
    // Read after the close has returned, so any later increase means that a callback came too
    // late.
    const int after = blocks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(blocks.load(), after);  // no callback after the close

    STREAMPLAY_Handle player = 0;
    ASSERT_EQ(STREAMPLAY_OpenAudioPlayer(&player), 0);
    uint8_t head[STREAMPLAY_AUDIO_HEAD_SIZE];
    ASSERT_TRUE(streamplay::MakeAudioHead(STREAMPLAY_AUDIO_G711A, head));
    EXPECT_EQ(STREAMPLAY_InputAudioHead(player, head, sizeof head), 0);
    // 160 bytes are 20 ms at 8000 samples a second; 0xD5 decodes to 8, which is close to silence.
    std::vector<uint8_t> frame(160, 0xD5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(STREAMPLAY_InputAudioData(player, frame.data(), 160, 0, 0), 0);
    EXPECT_EQ(STREAMPLAY_SetAudioVolume(player, 50), 0);
    EXPECT_EQ(STREAMPLAY_PlayAudioSound(player, 1), 0);
    EXPECT_EQ(STREAMPLAY_ResetAudioPlayer(player), 0);
    EXPECT_EQ(STREAMPLAY_CloseAudioPlayer(player), 0);
    EXPECT_EQ(STREAMPLAY_CloseAudioPlayer(player), 1);  // closed handles go stale
}

TEST(AudioDevices, ACaptureClosedFromItsOwnCallback) {
    setenv("FLEETDESK_AUDIO_DEVICE", "null", 1);
    struct State {
        STREAMPLAY_Handle handle = 0;
        // calls counts every block; result stays at -1 until the close made inside the callback
        // has returned.
        std::atomic<int> calls{0}, result{-1};
    };
    auto state = std::make_unique<State>();
    ASSERT_EQ(STREAMPLAY_OpenAudioCapture(&state->handle, state.get(),
                                          [](const uint8_t*, int32_t, void* u) {
                                              auto* s = static_cast<State*>(u);
                                              // The old value 2 belongs to the third block, so the
                                              // close is made exactly once, from within that call.
                                              if (s->calls.fetch_add(1) == 2)
                                                  s->result = STREAMPLAY_CloseAudioCapture(s->handle);
                                          }), 0);
    ASSERT_TRUE(WaitFor([&] { return state->result.load() != -1; }));
    EXPECT_EQ(state->result.load(), 0);
    EXPECT_EQ(STREAMPLAY_UnInitialize(), 0);  // the capture has ended elsewhere
    const int after = state->calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(state->calls.load(), after);
}

}  // namespace
