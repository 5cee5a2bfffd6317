// Decoding through the player against plain libavcodec on the same H.264 streams,
// then many play handles at once against the streams' real time (25 fps).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../../tests/streamplay/clip_encoder.h"
#include "outside/streamplay/streamplay.h"
#include "outside/streamplay/video_codec.h"

namespace {

const std::vector<fdclip::Unit>& Stream(int height) {
    static std::vector<fdclip::Unit> s720 = fdclip::Encode("libx264", 1280, 720, 50, 25);
    static std::vector<fdclip::Unit> s1080 = fdclip::Encode("libx264", 1920, 1080, 50, 25);
    return height == 720 ? s720 : s1080;
}

void PlainLibavcodec(benchmark::State& state) {
    const auto& units = Stream(int(state.range(0)));
    for (auto _ : state) {
        streamplay::VideoDecoder dec;  // libavcodec, one thread
        dec.Open(streamplay::VideoCodec::H264);
        for (const auto& u : units) {
            bool pic = false;
            dec.Decode(u.data.data(), u.data.size(), 0, pic);
        }
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(units.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void CountPicture(const STREAMPLAY_Picture*, void* user) { ++*static_cast<std::atomic<int>*>(user); }

// Feeds every stream to `handles` play handles (real-time mode, no window) and waits
// until each has decoded every frame.
double RunHandles(int handles, const std::vector<fdclip::Unit>& units, int rounds) {
    std::vector<STREAMPLAY_Handle> hs(static_cast<size_t>(handles));
    std::vector<std::atomic<int>> seen(static_cast<size_t>(handles));
    for (int i = 0; i < handles; ++i) {
        STREAMPLAY_OpenPlayHandle(&hs[size_t(i)]);
        STREAMPLAY_SetDecCBEx(hs[size_t(i)], &seen[size_t(i)], CountPicture);
        STREAMPLAY_OpenStream(hs[size_t(i)], nullptr, 0, 64 << 20, STREAMPLAY_MODE_REALTIME);
        STREAMPLAY_SetDelayTime(hs[size_t(i)], 0, 1 << 30);
    }
    const auto t0 = std::chrono::steady_clock::now();
    uint64_t stamp = 1;
    for (int r = 0; r < rounds; ++r)
        for (const auto& u : units) {
            for (auto h : hs)
                STREAMPLAY_InputFrameData(h, u.data.data(), int32_t(u.data.size()),
                                          u.key ? STREAMPLAY_TAG_VIDEO_I : STREAMPLAY_TAG_VIDEO_P, uint32_t(stamp), 0);
            stamp += 40'000;
        }
    const int want = int(units.size()) * rounds;
    for (auto& s : seen)
        while (s.load() < want) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (auto h : hs) STREAMPLAY_ClosePlayHandle(h);
    return double(want) * handles / secs;
}

void ThroughPlayer(benchmark::State& state) {
    const auto& units = Stream(int(state.range(0)));
    for (auto _ : state) RunHandles(1, units, 1);
    state.counters["frames_per_s"] = benchmark::Counter(double(units.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void ManyHandles(benchmark::State& state) {
    const int handles = int(state.range(0));
    const auto& units = Stream(720);
    double fps = 0;
    for (auto _ : state) fps = RunHandles(handles, units, 1);
    state.counters["fps_total"] = fps;
    state.counters["realtime_x"] = fps / (25.0 * handles);  // >= 1: every stream keeps up with 25 fps
}

BENCHMARK(PlainLibavcodec)->Arg(720)->Arg(1080)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(ThroughPlayer)->Arg(720)->Arg(1080)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(ManyHandles)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
