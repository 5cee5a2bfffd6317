// The fleet download of a large platform (100,000 vehicles, two devices each, with
// groups and relations) from fleetsim on loopback, through the real client code
// into plain records, against a plain TCP transfer of the same byte count in the
// same run. fleetsim runs in a child process, so the client's memory is measured alone.
// FD_BENCH_VEHICLES makes the fleet smaller and the fixed rounds one (the smoke run).
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <malloc.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>
#include <fstream>
#include <string>
#include <thread>

#include "bench_size.h"
#include "platlink/down_records.h"
#include "platlink/platlink.h"
#include "server.h"

namespace {

// Compares a whole fleet download through the client with a bare loopback transfer of the same
// size. main starts the server process, logs in and runs one unmeasured download before the
// benchmarks, which leave their figures in globals for the closing printout. Records arrive
// through a callback that fills a Fleet, and its end flag releases the thread waiting in Download.
// The download benchmark must run before the plain one, which takes its byte count from g_payload.
const int kVehicles = fdbench::BenchSize(100000);

pid_t g_child = -1;
uint16_t g_port = 0;
// Best round of each benchmark in seconds; 0 means that no round has finished yet.
double g_downloadSec = 0, g_plainSec = 0;
size_t g_payload = 0;
// Growth over the resident size at the start of the round, in KB. Unlike the times, these are the
// last round's values.
long g_peakKb = 0, g_heldKb = 0;
size_t g_groups = 0, g_vehicles = 0, g_relations = 0;

// Finds the first line that starts with key and parses what follows: atol skips the padding and
// stops at the unit, so "VmRSS:   5120 kB" gives 5120. Without a matching line the result is 0.
long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

// Writing 5 makes the kernel set VmHWM back to the current resident size, so the next reading
// covers this round alone. The temporary stream is flushed and closed at the end of the statement.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// fleetsim in a child process; its port comes back through a pipe.
bool StartServer() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    // The fork comes before login and the benchmarks, because a child gets a copy of the calling
    // thread only.
    g_child = fork();
    if (g_child == 0) {
        close(fds[0]);
        fleetsim::Server server(fleetsim::GenerateFleet(kVehicles / 50, kVehicles, 2, 4));
        server.SetServerVersion(2);
        // A failed start sends port 0, which the parent reports as failure.
        uint16_t port = server.Start(0) ? server.port() : 0;
        [[maybe_unused]] ssize_t n = write(fds[1], &port, sizeof port);
        close(fds[1]);
        // Keeps the child and its server alive until StopServer sends SIGTERM. _exit then skips
        // the exit handlers and stdio buffers inherited from the parent.
        if (port) pause();
        _exit(0);
    }
    // With the parent's write end closed, read returns 0 instead of blocking if the child dies
    // before it sends a port.
    close(fds[1]);
    ssize_t n = read(fds[0], &g_port, sizeof g_port);
    close(fds[0]);
    return n == sizeof g_port && g_port != 0;
}

void StopServer() {
    // g_child is -1 before the fork or after a failed one, and kill with -1 would signal every
    // process this user may signal.
    if (g_child > 0) {
        kill(g_child, SIGTERM);
        waitpid(g_child, nullptr, 0);
    }
}

// Plain records as the caller keeps them.
struct Fleet {
    // Reserving the expected counts up front keeps the vectors from reallocating during the
    // download, which would add copies to both the time and the peak.
    Fleet() {
        groups.reserve(kVehicles / 50);
        vehicles.reserve(kVehicles);
        relations.reserve(2 * kVehicles);
    }
    std::vector<std::array<uint8_t, platlink::kGroupSize>> groups;
    std::vector<std::array<uint8_t, platlink::kDevInfoSize>> vehicles;
    std::vector<std::array<uint8_t, platlink::kRelationSize>> relations;
    // 0 while the download runs, then the closing type, 2 or 3. Records stored before this atomic
    // write are visible to a thread that has seen it.
    std::atomic<int> end{0};
    std::atomic<size_t> raw{0};
};

// Sorts records by type: 0, 1 and 4 are copied at their fixed sizes, 2 and 3 end the download, and
// other types are ignored.
void OnRecord(int type, void* rec, void* user) {
    auto* f = static_cast<Fleet*>(user);
    const uint8_t* p = static_cast<const uint8_t*>(rec);
    if (type == 2 || type == 3) {
        f->end = type;
        return;
    }
    if (type == 1) std::memcpy(f->groups.emplace_back().data(), p, platlink::kGroupSize);
    else if (type == 0) std::memcpy(f->vehicles.emplace_back().data(), p, platlink::kDevInfoSize);
    else if (type == 4) std::memcpy(f->relations.emplace_back().data(), p, platlink::kRelationSize);
}

bool Login() {
    // Static, so the captureless callback can reach it and a message that arrives after the wait
    // has timed out still finds it alive.
    static std::atomic<bool> ok{false};
    PLATLINK_RegLoginMsg(nullptr, [](int msg, void*) {
        if (msg == PLATLINK_LOGIN_OK) ok = true;
    });
    if (PLATLINK_LoginDirSvr("127.0.0.1", g_port, "", "admin", "admin", 0) != 0) return false;
    // Waits at most about 10 s: 1000 polls of 10 ms.
    for (int i = 0; i < 1000 && !ok; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ok;
}

// One whole download; false on failure.
bool Download(Fleet& fleet) {
    PLATLINK_HANDLE h = 0;
    PLATLINK_DEVOpenDevDownEx(&h);
    // Registered before the start so that no record can arrive without a receiver. The fleet is
    // passed as a raw pointer and has to outlive the handle.
    PLATLINK_DEVRegDevDownCBEx(h, &fleet, OnRecord);
    if (PLATLINK_DEVStartDevDownEx(h, 0, 0) != 0) return false;
    while (!fleet.end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    PLATLINK_DEVCloseDevDownEx(h);
    return fleet.end == 3;
}

void BM_FleetDownload(benchmark::State& state) {
    for (auto _ : state) {
        malloc_trim(0);  // what earlier rounds freed is not counted
        const long before = StatusKb("VmRSS:");
        // Must follow the trim and precede the Fleet, so that its reserved memory counts towards
        // this round's peak.
        ResetPeak();
        auto t0 = std::chrono::steady_clock::now();
        Fleet fleet;
        if (!Download(fleet)) {
            state.SkipWithError("download failed");
            return;
        }
        const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Both readings are taken while fleet is still in scope; otherwise the held figure would
        // miss the records.
        g_peakKb = StatusKb("VmHWM:") - before;
        g_heldKb = StatusKb("VmRSS:") - before;
        g_groups = fleet.groups.size(), g_vehicles = fleet.vehicles.size(), g_relations = fleet.relations.size();
        g_payload = 12 + g_groups * platlink::kGroupSize + g_vehicles * platlink::kDevInfoSize +
                    g_relations * platlink::kRelationSize;
        if (g_downloadSec == 0 || sec < g_downloadSec) g_downloadSec = sec;
        state.SetIterationTime(sec);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_payload));
}

// The same byte count over a plain loopback TCP connection into one buffer.
void BM_PlainTcp(benchmark::State& state) {
    for (auto _ : state) {
        int ls = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(ls, 1);
        // Binding to port 0 lets the system choose a free port; this writes it back into a for the
        // connect below.
        getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len);
        const size_t total = g_payload;
        // The socket is already listening, so connect can succeed before this thread reaches
        // accept. The join below keeps the captured locals alive for it.
        std::thread sender([&] {
            int s = accept(ls, nullptr, nullptr);
            std::vector<uint8_t> src(1 << 20, 0x5a);
            for (size_t sent = 0; sent < total;) {
                // The last chunk is cut to what remains, and MSG_NOSIGNAL turns a closed peer into
                // an error return instead of a SIGPIPE.
                ssize_t n = send(s, src.data(), std::min(src.size(), total - sent), MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += size_t(n);
            }
            close(s);
        });
        auto t0 = std::chrono::steady_clock::now();
        int c = socket(AF_INET, SOCK_STREAM, 0);
        connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Allocated inside the timed part, so the cost of fresh memory counts here as it does in
        // the download.
        std::vector<uint8_t> dst(total);
        size_t got = 0;
        while (got < total) {
            ssize_t n = recv(c, dst.data() + got, std::min<size_t>(1 << 20, total - got), 0);
            if (n <= 0) break;
            got += size_t(n);
        }
        const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        close(c);
        sender.join();
        close(ls);
        if (g_plainSec == 0 || sec < g_plainSec) g_plainSec = sec;
        state.SetIterationTime(sec);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_payload));
}

}  // namespace

BENCHMARK(BM_FleetDownload)->UseManualTime()->Iterations(fdbench::BenchIterations(3))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTcp)->UseManualTime()->Iterations(fdbench::BenchIterations(3))->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (!StartServer()) {
        std::fprintf(stderr, "fleetsim did not start\n");
        return 1;
    }
    int rc = 1;
    if (Login()) {
        // The first download makes fleetsim encode its fleet; it is not measured.
        Fleet warm;
        // Nothing is measured unless this succeeds; rc stays 1 after a failed login or warm-up.
        if (Download(warm)) {
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            const double payloadMb = double(g_payload) / 1048576.0;
            std::printf("fleet: %zu groups, %zu vehicles, %zu relations, payload %.1f MB\n", g_groups, g_vehicles,
                        g_relations, payloadMb);
            std::printf("download %.3f s, plain TCP %.3f s, ratio %.2f (goal <= 3)\n", g_downloadSec, g_plainSec,
                        g_downloadSec / g_plainSec);
            std::printf("client memory: peak %.1f MB (%.2f x payload), kept records %.1f MB (%.2f x payload)\n",
                        g_peakKb / 1024.0, g_peakKb / 1024.0 / payloadMb, g_heldKb / 1024.0,
                        g_heldKb / 1024.0 / payloadMb);
            rc = 0;
        } else {
            std::fprintf(stderr, "warm-up download failed\n");
        }
        PLATLINK_LogoutDirSvr();
    }
    StopServer();
    return rc;
}
