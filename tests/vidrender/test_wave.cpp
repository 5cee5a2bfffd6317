#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "vidrender/vidrender.h"
#include "vidrender/wave_player.h"

namespace {

using vidrender::CWavePlayer;

VIDRENDER_WaveFormat Pcm(int bits, int channels = 1, int rate = 8000) {
    VIDRENDER_WaveFormat f{};
    f.formatTag = 1;
    f.channels = static_cast<uint16_t>(channels);
    f.samplesPerSec = static_cast<uint32_t>(rate);
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
    f.bitsPerSample = static_cast<uint16_t>(bits);
    return f;
}

struct Source {
    int bytes = 0;      // how many bytes each call writes
    uint8_t value = 0;  // the byte it writes
    std::atomic<int> calls{0};
};
int32_t Fill(uint8_t* buffer, int32_t size, void* user) {
    auto* s = static_cast<Source*>(user);
    ++s->calls;
    const int n = std::min(s->bytes, static_cast<int>(size));
    std::fill(buffer, buffer + n, s->value);
    return n;
}

// Short fills never replay what the buffer held before: the rest is the format's
// silence, from the first short fill on.
TEST(WavePlayer, ShortFillsAreCompletedWithSilence) {
    struct Case {
        int bits;
        uint8_t silence;
    } cases[] = {{16, 0x00}, {8, 0x80}};
    for (const auto& c : cases) {
        CWavePlayer p;
        p.SetFormat(Pcm(c.bits), 8);
        EXPECT_EQ(p.SilenceByte(), c.silence);
        Source s{3, 0x11};
        p.SetCallback(&s, Fill);
        std::vector<uint8_t> buffer(8, 0x55);  // stale audio
        p.Refill(buffer.data(), buffer.size());
        EXPECT_EQ(buffer, (std::vector<uint8_t>{0x11, 0x11, 0x11, c.silence, c.silence, c.silence,
                                                c.silence, c.silence}));
        // No callback at all: pure silence.
        p.SetCallback(nullptr, nullptr);
        std::fill(buffer.begin(), buffer.end(), 0x55);
        p.Refill(buffer.data(), buffer.size());
        EXPECT_EQ(buffer, std::vector<uint8_t>(8, c.silence));
        // A callback claiming more than the buffer is cut to the buffer.
        Source big{100, 0x22};
        p.SetCallback(&big, [](uint8_t* b, int32_t size, void* u) -> int32_t {
            Fill(b, size, u);
            return size * 4;
        });
        p.Refill(buffer.data(), buffer.size());
        EXPECT_EQ(buffer, std::vector<uint8_t>(8, 0x22));
    }
}

TEST(WavePlayer, PausedFillsSilenceWithoutAskingTheCallback) {
    CWavePlayer p;
    p.SetFormat(Pcm(8), 4);
    Source s{4, 0x33};
    p.SetCallback(&s, Fill);
    p.Pause(true);
    std::vector<uint8_t> buffer(4, 0x55);
    p.Refill(buffer.data(), buffer.size());
    EXPECT_EQ(s.calls, 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(4, 0x80));
}

class WaveDevice : public testing::Test {
protected:
    void SetUp() override {
        // ALSA's "null" device stands in for the sound card.
        asoundrc_ = dir_.write("asound.conf", "pcm.!default { type null }\n");
        setenv("ALSA_CONFIG_PATH", asoundrc_.c_str(), 1);
    }
    fdtest::TempDir dir_;
    std::string asoundrc_;
};

TEST_F(WaveDevice, PullsBuffersAndStops) {
    VIDRENDER_WaveHandle h = 0;
    ASSERT_EQ(VIDRENDER_WVOpenWave(&h), 0);
    const VIDRENDER_WaveFormat f = Pcm(16, 1, 8000);
    ASSERT_EQ(VIDRENDER_WVSetWaveFormat(h, &f, 320), 0);  // 20 ms per buffer
    Source s{320, 1};
    ASSERT_EQ(VIDRENDER_WVSetWriteWaveCB(h, &s, Fill), 0);
    EXPECT_EQ(VIDRENDER_WVStopWave(h), 0);  // never started: returns at once
    ASSERT_EQ(VIDRENDER_WVPlayWave(h), 0);
    ASSERT_EQ(VIDRENDER_WVPlayWave(h), 0);  // already playing: once only
    for (int i = 0; i < 200 && s.calls < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(s.calls, 3);
    EXPECT_EQ(VIDRENDER_WVPauseWave(h, 1), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const int pausedAt = s.calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(s.calls, pausedAt);  // the device keeps playing silence
    EXPECT_EQ(VIDRENDER_WVPauseWave(h, 0), 0);
    EXPECT_EQ(VIDRENDER_WVStopWave(h), 0);
    const int stoppedAt = s.calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(s.calls, stoppedAt);
    EXPECT_EQ(VIDRENDER_WVCloseWave(h), 0);
    EXPECT_EQ(VIDRENDER_WVCloseWave(h), 1);  // stale handle
}

TEST_F(WaveDevice, VolumeWhileOpen) {
    CWavePlayer p;
    p.SetFormat(Pcm(16), 320);
    p.SetVolume(10);  // no device yet: ignored
    EXPECT_EQ(p.deviceVolume(), 0xFFFFFFFFu);
    p.Play();
    ASSERT_EQ(p.state(), CWavePlayer::kPlaying);
    struct Case {
        int volume;
        uint32_t device;
    } cases[] = {{50, 0x7FFF7FFF}, {100, 0xFFFFFFFF}, {0, 0}, {250, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        p.SetVolume(c.volume);
        EXPECT_EQ(p.deviceVolume(), c.device) << c.volume;
    }
    p.SetVolume(50);
    Source s{4, 0};
    p.SetCallback(&s, [](uint8_t* b, int32_t, void*) -> int32_t {
        const int16_t v[2] = {1000, -1000};
        std::memcpy(b, v, 4);
        return 4;
    });
    std::vector<uint8_t> buffer(4);
    p.Refill(buffer.data(), buffer.size());
    int16_t out[2];
    std::memcpy(out, buffer.data(), 4);
    EXPECT_EQ(out[0], 499);
    EXPECT_EQ(out[1], -499);
    p.Stop();
    EXPECT_EQ(p.state(), CWavePlayer::kClosed);
}

TEST_F(WaveDevice, UnusableFormatDoesNotStart) {
    VIDRENDER_WaveFormat bad = Pcm(16);
    bad.formatTag = 3;  // not PCM
    CWavePlayer p;
    p.SetFormat(bad, 320);
    p.Play();
    EXPECT_EQ(p.state(), CWavePlayer::kClosed);
    VIDRENDER_WaveHandle h = 0;
    ASSERT_EQ(VIDRENDER_WVOpenWave(&h), 0);
    EXPECT_EQ(VIDRENDER_WVSetWaveFormat(h, &bad, 320), 0);
    EXPECT_EQ(VIDRENDER_WVPlayWave(h), 0);  // 0 even when no device could be opened
    EXPECT_EQ(VIDRENDER_WVSetWaveFormat(h, nullptr, 320), 1);
    EXPECT_EQ(VIDRENDER_WVCloseWave(h), 0);
}

}  // namespace

namespace {

// The fill callback stops or closes its own player: neither joins the player's
// thread from itself, the device is closed, and a later play starts a new run.
struct SelfEnding {
    VIDRENDER_WaveHandle handle = 0;
    bool close = false;  // close the handle instead of stopping it
    std::atomic<int> calls{0};
    std::atomic<int> result{-1};
};
int32_t EndFromCallback(uint8_t* buffer, int32_t size, void* user) {
    auto* s = static_cast<SelfEnding*>(user);
    if (++s->calls == 2)
        s->result = s->close ? VIDRENDER_WVCloseWave(s->handle) : VIDRENDER_WVStopWave(s->handle);
    std::memset(buffer, 0, static_cast<size_t>(size));
    return size;
}

TEST_F(WaveDevice, StopAndCloseFromTheFillCallback) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "stop");
        SelfEnding s;
        s.close = close;
        ASSERT_EQ(VIDRENDER_WVOpenWave(&s.handle), 0);
        const VIDRENDER_WaveFormat f = Pcm(16, 1, 8000);
        ASSERT_EQ(VIDRENDER_WVSetWaveFormat(s.handle, &f, 320), 0);
        ASSERT_EQ(VIDRENDER_WVSetWriteWaveCB(s.handle, &s, EndFromCallback), 0);
        ASSERT_EQ(VIDRENDER_WVPlayWave(s.handle), 0);
        for (int i = 0; i < 300 && s.result < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(s.result, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        EXPECT_EQ(s.calls, 2);  // nothing asked after the stop
        if (close) {
            EXPECT_EQ(VIDRENDER_WVStopWave(s.handle), 1);  // the handle is gone
        } else {
            // a stopped player plays again, on a new run
            s.calls = 10;
            ASSERT_EQ(VIDRENDER_WVPlayWave(s.handle), 0);
            for (int i = 0; i < 300 && s.calls < 12; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_GE(s.calls, 12);
            EXPECT_EQ(VIDRENDER_WVCloseWave(s.handle), 0);
        }
    }
}

}  // namespace
