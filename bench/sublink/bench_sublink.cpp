// GPS records of a 100,000-vehicle fleet pushed by fleetsim as fast as it can over
// loopback: records per second that reach the subscription's data callback, and
// the rate of a plain receiver of the same datagrams.
//
// The plain receiver does the least any receiver of these records must do: one
// socket, one datagram per call, the sender's address checked, the header framed
// and read into the same push fields the subscription reads (main type, command,
// total length, session key), and the body counted only when it is a running
// state. Both rates are taken over the records each receiver counted (a receiver
// that loses datagrams is slower by what it lost), in several alternating pairs:
// the ratio reported is the median pair's, with the lowest and highest beside it.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "bench_size.h"
#include "fleet.h"
#include "sub_server.h"
#include "sublink/sub_wire.h"
#include "sublink/sublink.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kStateBody = 104;

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}
// FD_BENCH_VEHICLES makes the fleet smaller (the smoke run); 20 records a vehicle.
int Vehicles() { return fdbench::BenchVehicles(100000); }
// FD_BENCH_PAIRS: how many times each receiver takes the blast.
int Pairs() { return EnvInt("FD_BENCH_PAIRS", 3); }

// Counts records; the rate is taken from the first to the last one counted.
struct Meter {
    std::atomic<uint64_t> count{0};
    std::atomic<int64_t> firstNs{0}, lastNs{0};
    void Hit() {
        const int64_t now = Clock::now().time_since_epoch().count();
        if (count.fetch_add(1) == 0) firstNs = now;
        lastNs = now;
    }
    double Rate() const {
        const uint64_t n = count.load();
        const double secs = double(lastNs - firstNs) / 1e9;
        return secs > 0 && n > 1 ? double(n - 1) / secs : 0;
    }
};

void OnData(const void*, const void*, int len, int, void* usr) {
    if (len == kStateBody) static_cast<Meter*>(usr)->Hit();
}

// Waits until the count stops growing.
void Settle(const Meter& m) {
    uint64_t last = ~0ull;
    while (m.count != last) {
        last = m.count;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

// The plain receiver of one blast.
class PlainReceiver {
public:
    PlainReceiver(const sockaddr_in& server, const uint8_t* key) : server_(server) {
        std::memcpy(key_, key, sizeof key_);
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int size = 8 << 20;  // as much as the network pool asks for its sockets
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t alen = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &alen);
        addr_ = addr;
    }
    ~PlainReceiver() { close(fd_); }
    const sockaddr_in& address() const { return addr_; }

    void Run(Meter& meter, const std::atomic<bool>& run) {
        alignas(8) uint8_t buf[2048];
        while (run) {
            pollfd pfd{fd_, POLLIN, 0};
            if (poll(&pfd, 1, 50) <= 0) continue;
            for (;;) {
                sockaddr_in from{};
                socklen_t flen = sizeof from;
                const ssize_t n =
                    recvfrom(fd_, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &flen);
                if (n <= 0) break;
                if (from.sin_addr.s_addr != server_.sin_addr.s_addr || from.sin_port != server_.sin_port) continue;
                const auto push = sublink::ParsePush(buf, size_t(n));
                if (!push || std::memcmp(buf + 12, key_, sizeof key_) != 0) continue;
                if (push->length == kStateBody) meter.Hit();
            }
        }
    }

private:
    int fd_ = -1;
    sockaddr_in addr_{};
    sockaddr_in server_{};
    uint8_t key_[32] = {};
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_GpsPushIntoCallback(benchmark::State& state) {
    fleetsim::SubOptions opts;
    opts.streaming = false;
    const int vehicles = Vehicles();
    const size_t records = size_t(vehicles) * 20;
    const fleetsim::Fleet fleet = fleetsim::GenerateFleet(std::max(1, vehicles / 50), vehicles, 1, 1);
    fleetsim::SubServer sim(fleet, opts);
    if (!sim.Start()) {
        state.SkipWithError("fleetsim did not start");
        return;
    }
    SUBLINK_Initialize(1);
    SUBLINK_HANDLE h = 0;
    SUBLINK_OpenSubscribe(&h, 2);
    SUBLINK_SetSubsServer(h, "127.0.0.1", sim.port());
    _tagSubsDevInfo* devs = nullptr;
    std::vector<std::string> ids;
    for (const auto& v : fleet.vehicles)
        for (const auto& d : v.devices) ids.push_back(d.idno);
    SUBLINK_CreateDevInfo(0, &devs, int(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) std::strncpy(devs[i].szDevIDNO, ids[i].c_str(), 31);
    SUBLINK_SetSubsDevice(h, devs, int(ids.size()));
    SUBLINK_StartWork(h);
    for (int i = 0; i < 600 && sim.DeviceSet(2).size() != ids.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (sim.DeviceSet(2).size() != ids.size()) {
        state.SkipWithError("the fleet was not subscribed");
        return;
    }

    // The key the blast's pushes carry; the subscription ignores the bare header
    // that brings it here.
    uint8_t key[32] = {};
    sim.PushCustom(2, [&](const std::string& k, uint16_t seq) {
        std::memcpy(key, k.data(), std::min(k.size(), sizeof key));
        return sublink::BuildBare(sublink::kCmdKeepAlive, k, seq);
    });
    sockaddr_in server{};
    server.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    server.sin_port = htons(sim.port());
    PlainReceiver plain(server, key);

    std::vector<double> clientRates, plainRates, ratios;
    uint64_t clientLeast = ~0ull, plainLeast = ~0ull;
    for (auto _ : state) {
        for (int pair = 0; pair < Pairs(); ++pair) {
            double clientRate = 0, plainRate = 0;
            // Odd pairs start with the plain receiver: neither goes first every time.
            for (int turn = 0; turn < 2; ++turn) {
                const bool ours = (turn == 0) == (pair % 2 == 0);
                Meter meter;
                if (ours) {
                    SUBLINK_SetSubsDataCB(h, &meter, &OnData);
                    sim.Blast(records, uint32_t(records) * uint32_t(2 * pair + turn));
                    Settle(meter);
                    SUBLINK_SetSubsDataCB(h, nullptr, nullptr);
                    clientRate = meter.Rate();
                    clientLeast = std::min<uint64_t>(clientLeast, meter.count);
                } else {
                    std::atomic<bool> run{true};
                    std::thread rx([&] { plain.Run(meter, run); });
                    sim.Blast(records, uint32_t(records) * uint32_t(2 * pair + turn), &plain.address());
                    Settle(meter);
                    run = false;
                    rx.join();
                    plainRate = meter.Rate();
                    plainLeast = std::min<uint64_t>(plainLeast, meter.count);
                }
            }
            clientRates.push_back(clientRate);
            plainRates.push_back(plainRate);
            ratios.push_back(plainRate > 0 ? clientRate / plainRate : 0);
        }
    }
    state.counters["records_per_s"] = Median(clientRates);
    state.counters["plain_per_s"] = Median(plainRates);
    state.counters["ratio"] = Median(ratios);
    state.counters["ratio_min"] = ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end());
    state.counters["records_sent"] = double(records);
    state.counters["records_least"] = double(clientLeast);
    state.counters["plain_least"] = double(plainLeast);
    SUBLINK_CloseSubscribe(h);
    sim.Stop();
    SUBLINK_UnInitialize();
}

BENCHMARK(BM_GpsPushIntoCallback)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
