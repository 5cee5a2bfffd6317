// Per-frame decoding cost through the player against plain libavcodec on the same
// H.264 streams (one decoding thread each, steady state), then many play handles at
// once against the streams' real time (25 fps).
//
// DecodeCost runs, in every iteration, one pass of the whole stream through a plain
// libavcodec context and one through an open play handle, back to back, so both see the
// same machine load. Costs are CPU time of the whole process per frame (the player's
// feeding and decoding threads both count). Counters:
//   plain_us / player_us  the least per-frame cost of a pass on each side
//   ratio_min             player_us / plain_us (goal: at most 1.05)
//   ratio_median          median over iterations of player / plain of the same iteration
// The play handle is opened, and its thread started, before any timing; completion is
// signalled by the decoded-picture callback through a condition variable.
// FD_BENCH_VEHICLES makes the run small (the smoke run): one second of video, fewer
// handles and one iteration.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <ctime>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "../../tests/outside/streamplay/clip_encoder.h"
#include "bench_size.h"
#include "outside/streamplay/streamplay.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

constexpr int kGop = 25;
const int kFrames = fdbench::BenchSizeOr(300, kGop);  // 12 s of video at 25 fps, a key frame every second
constexpr uint32_t kFrameStep = 40'000;  // microseconds at 25 fps

const std::vector<fdclip::Unit>& Stream(int height) {
    static const std::vector<fdclip::Unit> s720 = fdclip::Encode("libx264", 1280, 720, kFrames, kGop);
    static const std::vector<fdclip::Unit> s1080 = fdclip::Encode("libx264", 1920, 1080, kFrames, kGop);
    return height == 720 ? s720 : s1080;
}

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------- plain libavcodec

// The stream's units as refcounted packets with libavcodec's input padding, made once,
// so a pass costs what an application feeding libavcodec directly would pay.
class PlainDecoder {
public:
    explicit PlainDecoder(const std::vector<fdclip::Unit>& units) {
        for (const auto& u : units) {
            AVPacket* p = av_packet_alloc();
            av_new_packet(p, int(u.data.size()));
            std::memcpy(p->data, u.data.data(), u.data.size());
            if (u.key) p->flags |= AV_PKT_FLAG_KEY;
            packets_.push_back(p);
        }
        const AVCodec* c = avcodec_find_decoder(AV_CODEC_ID_H264);
        ctx_ = avcodec_alloc_context3(c);
        ctx_->thread_count = 1;
        avcodec_open2(ctx_, c, nullptr);
        frame_ = av_frame_alloc();
    }
    ~PlainDecoder() {
        for (auto* p : packets_) av_packet_free(&p);
        av_frame_free(&frame_);
        avcodec_free_context(&ctx_);
    }
    // Decodes every unit; returns the pictures that came out.
    int Pass() {
        avcodec_flush_buffers(ctx_);
        int pictures = 0;
        for (AVPacket* p : packets_) {
            if (avcodec_send_packet(ctx_, p) < 0) continue;
            while (avcodec_receive_frame(ctx_, frame_) == 0) {
                ++pictures;
                av_frame_unref(frame_);
            }
        }
        return pictures;
    }

private:
    std::vector<AVPacket*> packets_;
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
};

// ---------------------------------------------------------------- play handles

// Pictures delivered by any number of handles, with a wait for a total.
struct Delivered {
    std::mutex mu;
    std::condition_variable cv;
    long long count = 0;
    long long wanted = 0;

    void Add() {
        std::lock_guard lock(mu);
        if (++count >= wanted) cv.notify_all();
    }
    void WaitFor(long long total) {
        std::unique_lock lock(mu);
        wanted = total;
        cv.wait(lock, [&] { return count >= total; });
    }
    long long Count() {
        std::lock_guard lock(mu);
        return count;
    }
};

void OnPicture(const STREAMPLAY_Picture*, void* user) { static_cast<Delivered*>(user)->Add(); }

// A real-time stream handle that keeps every frame it is given (no backlog skipping).
STREAMPLAY_Handle OpenHandle(Delivered& delivered) {
    STREAMPLAY_Handle h = 0;
    STREAMPLAY_OpenPlayHandle(&h);
    STREAMPLAY_SetDecCBEx(h, &delivered, OnPicture);
    STREAMPLAY_OpenStream(h, nullptr, 0, 64 << 20, STREAMPLAY_MODE_REALTIME);
    STREAMPLAY_SetDelayTime(h, 0, 1 << 30);
    return h;
}

void Feed(STREAMPLAY_Handle h, const fdclip::Unit& u, uint64_t stamp) {
    STREAMPLAY_InputFrameData(h, u.data.data(), int32_t(u.data.size()),
                              u.key ? STREAMPLAY_TAG_VIDEO_I : STREAMPLAY_TAG_VIDEO_P, uint32_t(stamp),
                              uint32_t(stamp >> 32));
}

// ---------------------------------------------------------------- benchmarks

void DecodeCost(benchmark::State& state) {
    const auto& units = Stream(int(state.range(0)));
    if (units.size() != size_t(kFrames)) {
        state.SkipWithError("libx264 encoder not available");
        return;
    }
    // Both sides on one core (the handle's thread inherits the mask), so neither gets a
    // quieter core than the other on a shared machine.
    cpu_set_t saved, one;
    sched_getaffinity(0, sizeof saved, &saved);
    CPU_ZERO(&one);
    CPU_SET(std::max(sched_getcpu(), 0), &one);
    sched_setaffinity(0, sizeof one, &one);
    PlainDecoder plain(units);
    Delivered delivered;
    const STREAMPLAY_Handle h = OpenHandle(delivered);
    // One untimed pass of each: decoder tables, buffer pools and caches warm up.
    plain.Pass();
    uint64_t stamp = kFrameStep;
    for (const auto& u : units) Feed(h, u, stamp += kFrameStep);
    delivered.WaitFor(kFrames);

    std::vector<double> plainUs, playerUs, ratios;
    auto plainPass = [&] {
        const double c0 = ProcessCpuSeconds();
        const int got = plain.Pass();
        plainUs.push_back((ProcessCpuSeconds() - c0) * 1e6 / kFrames);
        return got == kFrames;
    };
    auto playerPass = [&] {
        STREAMPLAY_ResetStream(h);  // the pass starts on a key frame with a flushed decoder
        const long long target = delivered.Count() + kFrames;
        const double c0 = ProcessCpuSeconds();
        for (const auto& u : units) Feed(h, u, stamp += kFrameStep);
        delivered.WaitFor(target);
        playerUs.push_back((ProcessCpuSeconds() - c0) * 1e6 / kFrames);
    };
    bool plainFirst = true;
    for (auto _ : state) {
        const double start = WallSeconds();
        bool ok = true;
        // The order alternates so that neither side always runs on the warmer caches.
        if (plainFirst) {
            ok = plainPass();
            playerPass();
        } else {
            playerPass();
            ok = plainPass();
        }
        plainFirst = !plainFirst;
        if (!ok) {
            state.SkipWithError("plain libavcodec lost pictures");
            break;
        }
        ratios.push_back(playerUs.back() / plainUs.back());
        state.SetIterationTime(WallSeconds() - start);
    }
    STREAMPLAY_ClosePlayHandle(h);
    sched_setaffinity(0, sizeof saved, &saved);
    if (ratios.empty()) return;
    // Other work on the machine only ever adds time: the least per-frame cost of each side
    // is its own; the median ratio of passes run back to back is the second view.
    const double plainMin = *std::min_element(plainUs.begin(), plainUs.end());
    const double playerMin = *std::min_element(playerUs.begin(), playerUs.end());
    std::sort(ratios.begin(), ratios.end());
    state.counters["plain_us"] = plainMin;
    state.counters["player_us"] = playerMin;
    state.counters["ratio_min"] = playerMin / plainMin;
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
}

// `handles` real-time handles each decode the 720p stream; the feeder keeps at most
// two seconds of video queued per handle, so memory stays bounded.
void ManyHandles(benchmark::State& state) {
    const int handles = int(state.range(0));
    const auto& units = Stream(720);
    if (units.size() != size_t(kFrames)) {
        state.SkipWithError("libx264 encoder not available");
        return;
    }
    constexpr int kAhead = 50;
    double fps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Delivered delivered;
        std::vector<STREAMPLAY_Handle> hs;
        for (int i = 0; i < handles; ++i) hs.push_back(OpenHandle(delivered));
        state.ResumeTiming();
        const double w0 = WallSeconds();
        uint64_t stamp = kFrameStep;
        for (int f = 0; f < kFrames; ++f) {
            if (f >= kAhead) delivered.WaitFor((long long)(f - kAhead + 1) * handles);
            stamp += kFrameStep;
            for (auto h : hs) Feed(h, units[size_t(f)], stamp);
        }
        delivered.WaitFor((long long)kFrames * handles);
        fps = double(kFrames) * handles / (WallSeconds() - w0);
        state.PauseTiming();
        for (auto h : hs) STREAMPLAY_ClosePlayHandle(h);
        state.ResumeTiming();
    }
    state.counters["fps_total"] = fps;
    state.counters["realtime_x"] = fps / (25.0 * handles);  // >= 1: every stream keeps up with 25 fps
}

using fdbench::BenchIterations;
using fdbench::BenchSizeOr;
BENCHMARK(DecodeCost)->Arg(720)->Arg(1080)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(BenchIterations(16));
BENCHMARK(ManyHandles)->Arg(BenchSizeOr(16, 2))->Arg(BenchSizeOr(64, 4))->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(2))->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
