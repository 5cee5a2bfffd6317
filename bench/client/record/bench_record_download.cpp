// Downloading one large recording from fleetsim on loopback through the download
// object, against a plain socket copy of the same bytes into a file in the same run.
// The size is FD_BENCH_REC_MB megabytes (1024 by default; 16 in a small run, with
// FD_BENCH_VEHICLES set, where the fixed iteration counts are 1 too).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "bench_size.h"
#include "client/record/down_file.h"
#include "fleetsim_support.h"
#include "media_server.h"
#include "mediasess/mediasess.h"
#include "server.h"

namespace {

// An unset, non-numeric or non-positive variable falls back to the default. The shift turns
// megabytes into bytes: 16 becomes 16,777,216.
size_t Bytes() {
    const char* mb = std::getenv("FD_BENCH_REC_MB");
    const long v = mb ? std::atol(mb) : 0;
    return size_t(v > 0 ? v : fdbench::BenchSizeOr(1024, 16)) << 20;  // a small run: 16 MB
}

struct Sim {
    std::unique_ptr<fleetsim::Server> server;
    std::unique_ptr<fleetsim::MediaServer> media;
    std::shared_ptr<fleetsim::Recording> big;
    Sim() {
        fleetsim::Fleet f;
        fleetsim::Vehicle v;
        v.id = 1, v.idno = "V1", v.name = "Van 1";
        fleetsim::Device d;
        d.idno = "D10";
        d.channels.resize(1);
        // The device number has to equal the recording's device and the one in the download
        // request, all "D10".
        v.devices.push_back(d);
        f.vehicles.push_back(v);
        fdtest::StartSimWithMedia(f, server, media);
        big = std::make_shared<fleetsim::Recording>();
        big->device = "D10";
        big->name = "BIG-RECORDING.grec";
        big->begin = 0, big->end = 3600;
        big->bytes.resize(Bytes());
        // Marks the first byte of each 4096-byte block with the low eight bits of the block
        // number: offset 8192 gets 2, and the pattern starts again after 1 MB.
        for (size_t i = 0; i < big->bytes.size(); i += 4096) big->bytes[i] = uint8_t(i >> 12);
        media->sessions().AddRecording(big);
        MEDIASESS_Initialize(0);
        // The port is known only once the simulator runs, so the client library is set up last.
        MEDIASESS_SetDirSvr("127.0.0.1", server->port());
        MEDIASESS_SetSession("SESSION0001");
    }
};

Sim& TheSim() {
    static Sim s;
    return s;
}

void BM_DownloadFromFleetsim(benchmark::State& state) {
    Sim& sim = TheSim();
    const std::string path = "/tmp/fd_bench_down_" + std::to_string(::getpid());
    _tagGPSFile f;
    std::strcpy(f.szFileName, sim.big->name.c_str());
    std::strcpy(f.szVehiIDNO, "D10");
    f.nYear = sim.big->year, f.nMonth = sim.big->month, f.nDay = sim.big->day;
    f.nEndSecond = 3600;
    // The size field has 32 bits. A recording of 4096 MB would wrap to 0, so it is capped at
    // 4294967295.
    f.nFileSize = uint32_t(std::min<size_t>(sim.big->bytes.size(), 0xFFFFFFFFu));
    for (auto _ : state) {
        ::unlink(path.c_str());
        // Zero means still running. It is atomic because the callback may come from another
        // thread, and declared before the download object so that it outlives it. The wait below
        // looks every 2 ms, which can add about that much to a measured time.
        std::atomic<int> end{0};
        fdrecord::CDownFile d(2);
        d.SetMsgCallback([&](int code, int) {
            // Codes 3 and 1 both end the wait, but only 3 counts as success below; other codes are
            // ignored.
            if (code == 3 || code == 1) end = code;
        });
        if (!d.Start(f, path)) state.SkipWithError("the download did not start");
        while (!end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        d.Stop();
        if (end != 3) state.SkipWithError("the download failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sim.big->bytes.size()));
    ::unlink(path.c_str());
}
// Real time is measured because much of the work happens outside this thread, where its CPU time
// would not show it.
BENCHMARK(BM_DownloadFromFleetsim)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(fdbench::BenchIterations(2));

// The baseline: the same bytes over a loopback socket into a file.
void BM_PlainSocketCopy(benchmark::State& state) {
    Sim& sim = TheSim();
    const std::string path = "/tmp/fd_bench_copy_" + std::to_string(::getpid());
    for (auto _ : state) {
        int ls = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, so the system picks a free one; getsockname then writes it into the
        // same struct for connect to use.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len);
        ::listen(ls, 1);
        // The socket already listens when this thread starts, so connect can succeed before accept
        // is reached.
        std::thread sender([&] {
            int c = ::accept(ls, nullptr, nullptr);
            size_t done = 0;
            while (done < sim.big->bytes.size()) {
                // send may take fewer bytes than offered, so the position moves by what it
                // returned.
                const ssize_t w = ::send(c, sim.big->bytes.data() + done, std::min<size_t>(65536, sim.big->bytes.size() - done), 0);
                if (w <= 0) break;
                done += size_t(w);
            }
            ::close(c);
        });
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char buf[65536];
        for (;;) {
            const ssize_t k = ::recv(s, buf, sizeof buf, 0);
            // Zero arrives when the sender closes its end; that close is what ends the copy.
            if (k <= 0) break;
            if (::write(out, buf, size_t(k)) != k) break;
        }
        ::close(out);
        ::close(s);
        // The thread uses ls by reference, so it must finish before ls is closed. Destroying a
        // thread that was not joined would also end the program.
        sender.join();
        ::close(ls);
    }
    // Counted as in the download benchmark, so the two rates can be compared directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sim.big->bytes.size()));
    ::unlink(path.c_str());
}
BENCHMARK(BM_PlainSocketCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(fdbench::BenchIterations(2));

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs while the static Sim still exists, since statics are destroyed only after main returns;
    // the library is thus shut down before its servers go.
    MEDIASESS_UnInitialize();
    fdtest::KeepLoadedModules();
    return 0;
}
