/*
 * Gives each test a fresh session server and media server that hold the same fleet, joined by
 * hooks so that datagrams and file searches reaching the first are answered by the second. The
 * library is initialised once per suite, after its timings are set, and is pointed at the new
 * session server in each SetUp. Handles passed to Keep are closed in TearDown while both servers
 * still run. The collectors receive library callbacks through a user pointer and lock their lists,
 * so a test can poll them with WaitFor.
 */
#pragma once
// The simulated platform for the file channels and playback: the session server
// (address requests, server searches) and the media server (data channels and
// "@@@" sessions), with the library's waits shortened.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media_server.h"
#include "mediasess/media_wire.h"
#include "mediasess/mediasess.h"
#include "mediasess/timings.h"
#include "server.h"

namespace filetest {

// Sleeps 10 ms between checks, so the default allows 1500 rounds. The time spent in cond is not
// counted, and one last check follows the final sleep.
inline bool WaitFor(const std::function<bool()>& cond, int ms = 15000) {
    for (int i = 0; i < ms / 10; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

// Messages (message, value) of a data or server channel.
struct ChanMsgs {
    std::mutex mu;
    std::vector<std::pair<int, int>> list;
    // The user pointer must be the collecting ChanMsgs, which has to outlive the channel that
    // reports to it.
    static void On(int m, int v, void* u) {
        auto* r = static_cast<ChanMsgs*>(u);
        std::lock_guard g(r->mu);
        r->list.emplace_back(m, v);
    }
    bool Has(int m) {
        std::lock_guard g(mu);
        return std::any_of(list.begin(), list.end(), [&](auto& p) { return p.first == m; });
    }
    std::vector<std::pair<int, int>> With(int m) {
        std::lock_guard g(mu);
        std::vector<std::pair<int, int>> out;
        for (auto& p : list)
            if (p.first == m) out.push_back(p);
        return out;
    }
};

struct Files {
    std::mutex mu;
    std::vector<mediasess::GPSFile> list;
    // The record is decoded during the callback, so the raw pointer is not kept for later.
    static void On(const void* rec, void* u) {
        auto* r = static_cast<Files*>(u);
        std::lock_guard g(r->mu);
        r->list.push_back(mediasess::DecodeGPSFile(static_cast<const uint8_t*>(rec)));
    }
    std::vector<mediasess::GPSFile> Get() {
        std::lock_guard g(mu);
        return list;
    }
};

inline fleetsim::Fleet TestFleet() {
    fleetsim::Fleet f;
    fleetsim::Vehicle v;
    v.id = 1;
    v.idno = "V1";
    v.name = "Van";
    for (const char* id : {"D100", "D200"}) {
        fleetsim::Device d;
        d.idno = id;
        d.channels.resize(2);
        v.devices.push_back(d);
    }
    f.vehicles.push_back(v);
    return f;
}

class Platform : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // This is a reference to the library's own settings, so the short waits stay in force for
        // later suites of the same process.
        auto& t = mediasess::GetTimings();
        t.addrReplyMs = 600;
        t.addrRetryMs = 300;
        t.connectMs = 1000;
        t.firstReplyMs = 2000;
        t.purgeMs = 200;
        t.keepAliveMs = 300;
        t.chanReplyMs = 1000;
        t.chanRetryMs = 100;
        t.chanConnectMs = 1000;
        t.chanIoMs = 2000;
        t.chanRoundMs = 100;
        t.chanSilenceMs = 3000;
        t.dirReplyMs = 2000;
        t.progressMs = 50;
        MEDIASESS_Initialize(0);
    }
    static void TearDownTestSuite() { MEDIASESS_UnInitialize(); }

    void SetUp() override {
        sim = std::make_unique<fleetsim::Server>(TestFleet());
        media = std::make_unique<fleetsim::MediaServer>(TestFleet());
        ASSERT_TRUE(sim->Start());
        ASSERT_TRUE(media->Start());
        // The hook reaches into media, which TearDown stops first but which stays allocated until
        // after sim has stopped.
        sim->SetDatagramHook(
            [this](const uint8_t* d, size_t n, const auto& reply) { return media->HandleDatagram(d, n, reply); });
        sim->data().SetFileSearchHook(
            [this](uint16_t cmd, const std::vector<uint8_t>& body) { return media->sessions().ServerSearch(cmd, body); });
        MEDIASESS_SetDirSvr("127.0.0.1", sim->port());
        MEDIASESS_SetSession("SESSION0001");
    }
    void TearDown() override {
        for (auto& close : closers) close();
        media->Stop();
        sim->Stop();
    }
    // Returns the handle, so it can wrap the opening call. A test must not close a kept handle
    // itself, or TearDown would close it a second time.
    MEDIASESS_HANDLE Keep(MEDIASESS_HANDLE h, int (*close)(MEDIASESS_HANDLE)) {
        closers.push_back([h, close] { close(h); });
        return h;
    }
    // The catalogue's recordings of a device as file records of the device.
    std::vector<std::shared_ptr<const fleetsim::Recording>> Catalogue(const std::string& dev) {
        return media->sessions().Catalogue(dev);
    }

    std::unique_ptr<fleetsim::Server> sim;
    std::unique_ptr<fleetsim::MediaServer> media;
    std::vector<std::function<void()>> closers;
};

}  // namespace filetest
