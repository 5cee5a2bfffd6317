// GPS records of a 100,000-vehicle fleet pushed by fleetsim as fast as it can over
// loopback: records per second that reach the subscription's data callback, and
// in the same run the rate of a plain socket receiving the same datagrams.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "fleet.h"
#include "sub_server.h"
#include "sublink/sublink.h"
#include "sublink/sub_timings.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kVehicles = 100000;
constexpr size_t kRecords = 2000000;

struct Meter {
    std::atomic<uint64_t> count{0};
    std::atomic<int64_t> firstNs{0}, lastNs{0};
    void Hit() {
        const int64_t now = Clock::now().time_since_epoch().count();
        if (count.fetch_add(1) == 0) firstNs = now;
        lastNs = now;
    }
    double Rate() const {
        const double secs = double(lastNs - firstNs) / 1e9;
        return secs > 0 ? double(count) / secs : 0;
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
    const fleetsim::Fleet fleet = fleetsim::GenerateFleet(kVehicles / 50, kVehicles, 1, 1);
    fleetsim::SubServer sim(fleet, opts);
    if (!sim.Start()) {
        state.SkipWithError("fleetsim did not start");
        return;
    }
    SUBLINK_Initialize(1);
    SUBLINK_HANDLE h = 0;
    SUBLINK_OpenSubscribe(&h, 2);
    SUBLINK_SetSubsServer(h, "127.0.0.1", sim.port());
    Meter client;
    SUBLINK_SetSubsDataCB(h, &client, &OnData);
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

    double clientRate = 0, plainRate = 0;
    uint64_t clientCount = 0, plainCount = 0;
    for (auto _ : state) {
        client.count = 0;
        sim.Blast(kRecords);
        Settle(client);
        clientRate = client.Rate();
        clientCount = client.count;

        Meter base;
        std::atomic<bool> run{true};
        std::thread rx([&] {
            char buf[2048];
            while (run) {
                pollfd pfd{plain, POLLIN, 0};
                if (poll(&pfd, 1, 50) <= 0) continue;
                while (recv(plain, buf, sizeof buf, MSG_DONTWAIT) > 0) base.Hit();
            }
        });
        sim.Blast(kRecords, 0, &addr);
        Settle(base);
        run = false;
        rx.join();
        plainRate = base.Rate();
        plainCount = base.count;
    }
    state.counters["records_per_s"] = clientRate;
    state.counters["plain_per_s"] = plainRate;
    state.counters["ratio"] = plainRate > 0 ? clientRate / plainRate : 0;
    state.counters["records"] = double(clientCount);
    state.counters["plain_records"] = double(plainCount);
    close(plain);
    SUBLINK_CloseSubscribe(h);
    sim.Stop();
    SUBLINK_UnInitialize();
}

BENCHMARK(BM_GpsPushIntoCallback)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
