// N live sessions against the media server on loopback (720p H.264, 25 fps, no
// decoding): CPU time of this process per delivered frame through the session
// code, against a plain TCP read of the same stream in the same run. The servers
// run in a child process so their work is not counted. Also the time from start to
// the first key frame. A run repeats its rounds until the ratio is steady.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "media_server.h"
#include "mediasess/mediasess.h"
#include "mediasess/rtsp_wire.h"
#include "server.h"

namespace {

constexpr int kSeconds = 4;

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

// The process's CPU time to the nanosecond (the resource usage counters move in
// scheduler ticks, too coarse for a baseline of a few hundred microseconds).
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Plain clients: the RTSP exchange done by hand, then the bytes read and counted.
uint64_t PlainRead(uint16_t port, int n, int seconds, double& cpu) {
    std::vector<int> fds;
    for (int i = 0; i < n; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) continue;
        const std::string addr = mediasess::MakeSessionAddress("B", DevName(i), 0, 0, false, "127.0.0.1", port);
        int cseq = 0;
        for (auto kind : {mediasess::kRtspOptions, mediasess::kRtspDescribe, mediasess::kRtspSetup, mediasess::kRtspSetup,
                          mediasess::kRtspPlay}) {
            mediasess::RtspRequest r{kind, addr, ++cseq, "x", cseq == 3 ? 0 : 2, cseq == 3 ? 1 : 3};
            std::string text = mediasess::BuildRtspRequest(r);
            [[maybe_unused]] ssize_t w = send(fd, text.data(), text.size(), 0);
            char buf[2048];
            pollfd pfd{fd, POLLIN, 0};
            if (kind != mediasess::kRtspPlay && poll(&pfd, 1, 2000) > 0) [[maybe_unused]] ssize_t k = recv(fd, buf, sizeof buf, 0);
        }
        fds.push_back(fd);
    }
    std::vector<pollfd> pfds;
    for (int fd : fds) pfds.push_back({fd, POLLIN, 0});
    static char buf[65536];
    uint64_t bytes = 0;
    const double c0 = CpuSeconds();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (poll(pfds.data(), pfds.size(), 100) <= 0) continue;
        for (auto& p : pfds)
            if (p.revents & POLLIN) {
                ssize_t k = recv(p.fd, buf, sizeof buf, 0);
                if (k > 0) bytes += uint64_t(k);
            }
    }
    cpu = CpuSeconds() - c0;
    for (int fd : fds) close(fd);
    return bytes;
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

// One round: the plain read, then the sessions, each for kSeconds; the ratio of
// their CPU per frame.
struct Round {
    double ratio = 0, sessionUs = 0, plainUs = 0, frames = 0, firstKeyMs = 0;
};

Round MeasureRound(const Child& child, int n) {
    Round r;
    double plainCpu = 0;
    const uint64_t plainBytes = PlainRead(child.mediaPort, n, kSeconds, plainCpu);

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
    const double c0 = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    const double sessCpu = CpuSeconds() - c0;
    uint64_t f1 = 0, b1 = 0;
    int64_t worstFirst = 0;
    for (auto& c : counters) {
        f1 += c.frames, b1 += c.bytes;
        worstFirst = std::max<int64_t>(worstFirst, c.firstKeyUs.load());
    }
    for (auto h : handles) MEDIASESS_CloseRealPlay(h);

    r.frames = double(f1 - f0);
    const double bytesPerFrame = r.frames > 0 ? double(b1 - b0) / r.frames : 1;
    const double plainFrames = double(plainBytes) / bytesPerFrame;
    r.sessionUs = r.frames > 0 ? sessCpu * 1e6 / r.frames : 0;
    r.plainUs = plainFrames > 0 ? plainCpu * 1e6 / plainFrames : 0;
    r.ratio = r.plainUs > 0 ? r.sessionUs / r.plainUs : 0;
    r.firstKeyMs = double(worstFirst) / 1000.0;
    return r;
}

// Rounds are repeated until the last three ratios lie within 15% of their median (at
// least three rounds, at most kMaxRounds): one short round's baseline swings with
// whatever else the machine does. The median of the last three is reported, with the
// worst round and the spread.
constexpr int kMaxRounds = 10;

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

BENCHMARK(BM_LiveSessions)->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
