// N live sessions against the media server on loopback (720p H.264, 25 fps, no
// decoding): CPU time of this process per delivered frame through the session
// code, against plain TCP reads of the same stream that frame the same pictures and
// hand them to the same callback. Both run in the same round, side by side, so that
// both meet the same machine: the plain reads in a thread of their own, whose CPU
// clock is theirs; the rest of the process's CPU is the sessions'. The servers run
// in a child process so their work is not counted. Also the time from start to the
// first key frame. A run repeats its rounds until the ratio is steady; each round
// is printed on stderr. VIDEO_BENCH_SECONDS sets a round's least length (default
// 4 s); FD_BENCH_VEHICLES makes the run small (the smoke run): fewer sessions, a
// round of a second's frames, one round.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bench_size.h"
#include "media_server.h"
#include "mediasess/mediasess.h"
#include "mediasess/rtsp_wire.h"
#include "server.h"

namespace {

// A round lasts at least this long and covers at least kRoundFrames frames (25 a
// second a session): a single session's round of a hundred frames costs a few
// milliseconds of CPU, too little to stand above the machine's noise.
const int kSeconds = std::max(1, int(fdbench::BenchSeconds("VIDEO_BENCH_SECONDS", 4)));
const int kRoundFrames = fdbench::BenchSizeOr(200, 25);

int RoundSeconds(int sessions) { return std::max(kSeconds, (kRoundFrames + 25 * sessions - 1) / (25 * sessions)); }

std::string DevName(int i) {
    std::string s(1, 'D');
    s.append(std::to_string(i));
    return s;
}

struct Child {
    pid_t pid = -1;
    uint16_t simPort = 0, mediaPort = 0;
};

fleetsim::Fleet BenchFleet(int devices) {
    fleetsim::Fleet f;
    for (int i = 0; i < devices; ++i) {
        fleetsim::Vehicle v;
        v.id = i + 1;
        v.idno = std::string(1, 'V').append(std::to_string(i));
        fleetsim::Device d;
        d.idno = DevName(i);
        d.channels.resize(1);
        v.devices.push_back(d);
        f.vehicles.push_back(v);
    }
    return f;
}

Child StartServers(int devices) {
    int p[2];
    if (pipe(p) != 0) return {};
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        close(p[0]);
        fleetsim::Server sim(BenchFleet(devices));
        fleetsim::MediaServer media(BenchFleet(devices));
        media.SetVideoSize(1280, 720);
        media.Clip();  // encode before anyone connects
        sim.Start();
        media.Start();
        sim.SetDatagramHook([&](const uint8_t* d, size_t n, const auto& reply) { return media.HandleDatagram(d, n, reply); });
        uint16_t ports[2] = {sim.port(), media.port()};
        [[maybe_unused]] ssize_t w = write(p[1], ports, sizeof ports);
        pause();
        _exit(0);
    }
    close(p[1]);
    uint16_t ports[2] = {};
    if (read(p[0], ports, sizeof ports) == sizeof ports) {
        c.simPort = ports[0];
        c.mediaPort = ports[1];
    }
    close(p[0]);
    return c;
}

void StopServers(Child& c) {
    if (c.pid > 0) {
        kill(c.pid, SIGKILL);
        waitpid(c.pid, nullptr, 0);
    }
}

// CPU time of a clock to the nanosecond (the resource usage counters move in
// scheduler ticks, too coarse for a baseline of a few milliseconds).
double CpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Counter {
    std::atomic<uint64_t> frames{0}, bytes{0};
    std::atomic<int64_t> firstKeyUs{-1};
    std::chrono::steady_clock::time_point start;
    static void OnData(const uint8_t*, int n, int type, int, int, void* u) {
        auto* c = static_cast<Counter*>(u);
        if (type == int(MEDIASESS_FRAME_VIDEO_I) || type == int(MEDIASESS_FRAME_VIDEO_P)) {
            c->frames++;
            c->bytes += uint64_t(n);
            int64_t none = -1;
            if (type == int(MEDIASESS_FRAME_VIDEO_I))
                c->firstKeyUs.compare_exchange_strong(
                    none, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - c->start).count());
        }
    }
};

// One plain client's stream, framed and handed over as little as a reader can: the
// interleaved packets are walked through, the payload of the audio and video
// packets gathered into one buffer (the RTP headers cut out), and each audio packet
// and each picture (its video packets up to the RTP marker) handed to the same
// callback as the sessions' frames. Bytes outside a packet (the PLAY reply) are
// passed over.
struct PlainStream {
    static constexpr size_t kHead = 4 + 12;  // interleaved header, RTP header

    int fd = -1;
    uint8_t head[kHead] = {};
    size_t have = 0;  // bytes of head collected
    size_t left = 0;  // payload bytes of the current packet still to come
    std::vector<uint8_t> frame;
    size_t filled = 0;
    void* user = nullptr;
    FUNRealDataCB give = nullptr;

    void Feed(const uint8_t* p, size_t n) {
        size_t pos = 0;
        while (pos < n) {
            if (left > 0) {
                const size_t k = std::min(left, n - pos);
                if (head[1] == 0 || head[1] == 2) {
                    if (filled + k > frame.size()) frame.resize(std::max(2 * frame.size(), filled + k));
                    std::memcpy(frame.data() + filled, p + pos, k);
                    filled += k;
                }
                pos += k;
                left -= k;
                if (left == 0) EndPacket();
                continue;
            }
            if (have == 0 && p[pos] != '$') {
                ++pos;
                continue;
            }
            head[have++] = p[pos++];
            const size_t length = size_t(head[2]) << 8 | head[3];
            if (have == 4 && length < 12) {  // no RTP header: passed over
                head[1] = 0xFF;
                left = length;
                have = 0;
                continue;
            }
            if (have < kHead) continue;
            have = 0;
            left = length - 12;
            if (left == 0) EndPacket();
        }
    }

private:
    void EndPacket() {
        const bool audio = head[1] == 0, video = head[1] == 2;
        if (!(audio || (video && (head[5] & 0x80)))) return;
        give(frame.data(), int(filled), int(audio ? MEDIASESS_FRAME_AUDIO : MEDIASESS_FRAME_VIDEO_P), 0, 0, user);
        filled = 0;
    }
};

// Plain clients: the RTSP exchange done by hand, then the streams read on a thread
// of their own until stopped.
class PlainReader {
public:
    bool Open(uint16_t port, int n) {
        for (int i = 0; i < n; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                close(fd);
                continue;
            }
            const std::string addr = mediasess::MakeSessionAddress("B", DevName(i), 0, 0, false, "127.0.0.1", port);
            int cseq = 0;
            for (auto kind : {mediasess::kRtspOptions, mediasess::kRtspDescribe, mediasess::kRtspSetup,
                              mediasess::kRtspSetup, mediasess::kRtspPlay}) {
                mediasess::RtspRequest r{kind, addr, ++cseq, "x", cseq == 3 ? 0 : 2, cseq == 3 ? 1 : 3};
                std::string text = mediasess::BuildRtspRequest(r);
                [[maybe_unused]] ssize_t w = send(fd, text.data(), text.size(), 0);
                char buf[2048];
                pollfd pfd{fd, POLLIN, 0};
                if (kind != mediasess::kRtspPlay && poll(&pfd, 1, 2000) > 0) [[maybe_unused]] ssize_t k = recv(fd, buf, sizeof buf, 0);
            }
            PlainStream stream;
            stream.fd = fd;
            stream.frame.resize(256 * 1024);
            stream.user = &counter_;
            stream.give = &Counter::OnData;
            streams_.push_back(std::move(stream));
        }
        return int(streams_.size()) == n;
    }
    void Start() {
        std::promise<clockid_t> clock;
        auto got = clock.get_future();
        thread_ = std::thread([this, &clock] {
            clockid_t id{};
            pthread_getcpuclockid(pthread_self(), &id);
            clock.set_value(id);
            Run();
        });
        clock_ = got.get();
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (auto& s : streams_) close(s.fd);
        streams_.clear();
    }
    ~PlainReader() { Stop(); }
    double CpuSeconds() const { return ::CpuSeconds(clock_); }
    uint64_t frames() const { return counter_.frames.load(); }
    uint64_t bytes() const { return counter_.bytes.load(); }

private:
    void Run() {
        std::vector<pollfd> pfds;
        for (const auto& s : streams_) pfds.push_back({s.fd, POLLIN, 0});
        static uint8_t buf[65536];
        while (!stop_) {
            if (poll(pfds.data(), pfds.size(), 100) <= 0) continue;
            for (size_t i = 0; i < pfds.size(); ++i)
                if (pfds[i].revents & POLLIN) {
                    const ssize_t k = recv(pfds[i].fd, buf, sizeof buf, 0);
                    if (k > 0) streams_[i].Feed(buf, size_t(k));
                }
        }
    }

    std::vector<PlainStream> streams_;
    std::thread thread_;
    clockid_t clock_{};
    std::atomic<bool> stop_{false};
    Counter counter_;
};


// One round: the plain reads and the sessions side by side for RoundSeconds once all
// play; the ratio of their CPU per frame.
struct Round {
    double ratio = 0, sessionUs = 0, plainUs = 0, frames = 0, plainFrames = 0, firstKeyMs = 0;
    double bytesPerFrame = 0, plainBytesPerFrame = 0;  // the same pictures on both sides
};

Round MeasureRound(const Child& child, int n) {
    Round r;
    PlainReader plain;
    if (!plain.Open(child.mediaPort, n)) return r;  // no ratio: the run reports the error
    plain.Start();

    std::vector<Counter> counters(static_cast<size_t>(n));
    std::vector<MEDIASESS_HANDLE> handles(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        MEDIASESS_OpenRealPlay(DevName(i).c_str(), 0, 0, 0, 0, &handles[size_t(i)]);
        MEDIASESS_SetRealDataCallBack(handles[size_t(i)], &counters[size_t(i)], &Counter::OnData);
        counters[size_t(i)].start = std::chrono::steady_clock::now();
        MEDIASESS_StartRealPlay(handles[size_t(i)], 0, 0);
    }
    // Measure once every session plays.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    uint64_t f0 = 0, b0 = 0;
    for (auto& c : counters) f0 += c.frames, b0 += c.bytes;
    const uint64_t p0 = plain.frames(), pb0 = plain.bytes();
    const double c0 = CpuSeconds(), t0 = plain.CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(RoundSeconds(n)));
    const double c1 = CpuSeconds(), t1 = plain.CpuSeconds();
    const uint64_t p1 = plain.frames(), pb1 = plain.bytes();
    uint64_t f1 = 0, b1 = 0;
    int64_t worstFirst = 0;
    for (auto& c : counters) {
        f1 += c.frames, b1 += c.bytes;
        worstFirst = std::max<int64_t>(worstFirst, c.firstKeyUs.load());
    }
    for (auto h : handles) MEDIASESS_CloseRealPlay(h);
    plain.Stop();

    const double plainCpu = t1 - t0, sessCpu = (c1 - c0) - plainCpu;
    r.frames = double(f1 - f0);
    r.plainFrames = double(p1 - p0);
    r.bytesPerFrame = r.frames > 0 ? double(b1 - b0) / r.frames : 0;
    r.plainBytesPerFrame = r.plainFrames > 0 ? double(pb1 - pb0) / r.plainFrames : 0;
    r.sessionUs = r.frames > 0 ? sessCpu * 1e6 / r.frames : 0;
    r.plainUs = r.plainFrames > 0 ? plainCpu * 1e6 / r.plainFrames : 0;
    r.ratio = r.plainUs > 0 ? r.sessionUs / r.plainUs : 0;
    r.firstKeyMs = double(worstFirst) / 1000.0;
    return r;
}

// Rounds are repeated until the last three ratios lie within 15% of their median (at
// least three rounds, at most kMaxRounds): one short round's baseline swings with
// whatever else the machine does. The median of the last three is reported, with the
// worst round and the spread.
const int kMaxRounds = fdbench::BenchSizeOr(10, 1);

void BM_LiveSessions(benchmark::State& state) {
    const int n = int(state.range(0));
    Child child = StartServers(n);
    if (!child.simPort) {
        state.SkipWithError("servers did not start");
        return;
    }
    MEDIASESS_Initialize(0);
    MEDIASESS_SetDirSvr("127.0.0.1", child.simPort);
    MEDIASESS_SetSession("BENCH");
    for (auto _ : state) {
        std::vector<Round> rounds;
        double spread = 1;
        while (int(rounds.size()) < kMaxRounds) {
            rounds.push_back(MeasureRound(child, n));
            const Round& r = rounds.back();
            if (r.ratio <= 0) {
                state.SkipWithError("a round delivered no frames");
                break;
            }
            std::fprintf(stderr,
                         "live n=%d round %zu: ratio %.2f, session %.1f us/frame (%.0f frames of %.0f bytes), "
                         "plain %.1f us/frame (%.0f frames of %.0f bytes)\n",
                         n, rounds.size(), r.ratio, r.sessionUs, r.frames, r.bytesPerFrame, r.plainUs, r.plainFrames,
                         r.plainBytesPerFrame);
            if (rounds.size() < 3) continue;
            std::vector<double> last;
            for (size_t i = rounds.size() - 3; i < rounds.size(); ++i) last.push_back(rounds[i].ratio);
            std::sort(last.begin(), last.end());
            spread = last[1] > 0 ? (last[2] - last[0]) / last[1] : 1;
            if (spread <= 0.15) break;
        }
        std::vector<Round> last(rounds.end() - std::min<ptrdiff_t>(3, ptrdiff_t(rounds.size())), rounds.end());
        std::sort(last.begin(), last.end(), [](const Round& a, const Round& b) { return a.ratio < b.ratio; });
        const Round& median = last[last.size() / 2];
        double worst = 0, worstFirst = 0, frames = 0;
        for (const Round& r : rounds) {
            worst = std::max(worst, r.ratio);
            worstFirst = std::max(worstFirst, r.firstKeyMs);
            frames += r.frames;
        }
        state.counters["frames"] = frames;
        state.counters["rounds"] = double(rounds.size());
        state.counters["spread_pct"] = spread * 100;
        state.counters["session_us_per_frame"] = median.sessionUs;
        state.counters["plain_us_per_frame"] = median.plainUs;
        state.counters["ratio"] = median.ratio;
        state.counters["ratio_worst_round"] = worst;
        state.counters["first_key_ms_worst"] = worstFirst;
    }
    MEDIASESS_UnInitialize();
    StopServers(child);
}

}  // namespace

BENCHMARK(BM_LiveSessions)->Arg(1)->Arg(fdbench::BenchSizeOr(16, 2))->Arg(fdbench::BenchSizeOr(64, 4))->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
