// GPS records of a 100,000-vehicle fleet pushed by fleetsim as fast as it can over
// loopback: records per second that reach the subscription's data callback, and
// in the same run the rate of a plain socket receiving the same datagrams, taken
// over as many received records as the subscription counted.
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

#include "fleet.h"
#include "sub_server.h"
#include "sublink/sublink.h"
#include "sublink/sub_timings.h"

namespace {

using Clock = std::chrono::steady_clock;
// FD_BENCH_VEHICLES makes the fleet smaller (the smoke run); 20 records a vehicle.
int Vehicles() {
    const char* v = std::getenv("FD_BENCH_VEHICLES");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 100000;
}

// Counts datagrams; the time from the first to the `target`-th is the measured
// span, so two receivers are compared over the same number of records.
struct Meter {
    explicit Meter(uint64_t target = ~0ull) : target(target) {}
    const uint64_t target;
    std::atomic<uint64_t> count{0};
    std::atomic<int64_t> firstNs{0}, lastNs{0}, targetNs{0};
    void Hit() {
        const int64_t now = Clock::now().time_since_epoch().count();
        const uint64_t n = count.fetch_add(1) + 1;
        if (n == 1) firstNs = now;
        if (n == target) targetNs = now;
        lastNs = now;
    }
    bool Reached() const { return count >= target; }
    // Records a second up to the target (or up to the last record, short of it).
    double Rate() const {
        const uint64_t n = Reached() ? target : count.load();
        const double secs = double((Reached() ? targetNs : lastNs) - firstNs) / 1e9;
        return secs > 0 && n > 1 ? double(n - 1) / secs : 0;
    }
};

void OnData(const void*, const void*, int len, int, void* usr) {
    if (len == 104) static_cast<Meter*>(usr)->Hit();
}

// Waits until the count stops growing.
void Settle(const Meter& m) {
    uint64_t last = ~0ull;
    while (m.count != last) {
        last = m.count;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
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

    // The plain receiver: one socket, one datagram per call.
    int plain = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int size = 8 << 20;
    setsockopt(plain, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    bind(plain, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t alen = sizeof addr;
    getsockname(plain, reinterpret_cast<sockaddr*>(&addr), &alen);

    Meter client(records);
    SUBLINK_SetSubsDataCB(h, &client, &OnData);
    double clientRate = 0, plainRate = 0;
    uint64_t clientCount = 0, plainCount = 0;
    size_t plainSent = 0;
    for (auto _ : state) {
        client.count = 0;
        sim.Blast(records);
        Settle(client);
        clientRate = client.Rate();
        clientCount = client.count;

        // The baseline over as many records as the subscription delivered: a plain
        // receiver that loses datagrams (its buffer overflows while it is preempted)
        // is sent more until it has counted as many, and its rate is taken over those.
        Meter base(std::max<uint64_t>(clientCount, 2));
        std::atomic<bool> run{true};
        std::thread rx([&] {
            char buf[2048];
            while (run) {
                pollfd pfd{plain, POLLIN, 0};
                if (poll(&pfd, 1, 50) <= 0) continue;
                while (recv(plain, buf, sizeof buf, MSG_DONTWAIT) > 0) base.Hit();
            }
        });
        plainSent = 0;
        for (int round = 0; round < 8 && !base.Reached(); ++round) {
            const uint64_t missing = base.target - std::min(base.count.load(), base.target);
            plainSent += sim.Blast(round == 0 ? records : std::max<uint64_t>(missing, 1000), uint32_t(plainSent), &addr);
            if (!base.Reached()) Settle(base);
        }
        Settle(base);
        run = false;
        rx.join();
        plainRate = base.Rate();
        plainCount = std::min(base.count.load(), base.target);
        if (!base.Reached()) state.SkipWithError("the plain receiver did not count as many records as the subscription");
    }
    state.counters["records_per_s"] = clientRate;
    state.counters["plain_per_s"] = plainRate;
    state.counters["ratio"] = plainRate > 0 ? clientRate / plainRate : 0;
    state.counters["records"] = double(clientCount);
    state.counters["plain_records"] = double(plainCount);
    state.counters["plain_sent"] = double(plainSent);
    close(plain);
    SUBLINK_CloseSubscribe(h);
    sim.Stop();
    SUBLINK_UnInitialize();
}

BENCHMARK(BM_GpsPushIntoCallback)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
