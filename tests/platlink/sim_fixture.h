/*
 * Helpers that let a test run the platlink client against a real server in the same process, with
 * timeouts short enough to wait for.
 */
#pragma once
// A fleetsim server on a loopback port with the sample fleet, and short periods.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "fleet.h"
#include "platlink/timings.h"
#include "server.h"

namespace fdtest {

inline fleetsim::Fleet SampleFleet() {
    std::string err;
    auto f = fleetsim::LoadFleet(std::string(FD_SOURCE_DIR) + "/tools/fleetsim/fleets/sample.json", &err);
    EXPECT_TRUE(f) << err;
    // A failed load is already recorded as a test failure, so the empty fleet only gives the
    // caller something valid to hold.
    return f ? *f : fleetsim::Fleet{};
}

inline std::unique_ptr<fleetsim::Server> StartSim(const std::string& bind = "127.0.0.1") {
    auto s = std::make_unique<fleetsim::Server>(SampleFleet());
    // Port 0 lets the system pick a free port, so parallel runs do not collide.
    EXPECT_TRUE(s->Start(0, bind));
    return s;
}

inline void ShortTimings() {
    auto& t = platlink::GetTimings();
    // Everything is reset first, so a value changed by an earlier test does not carry over.
    t = platlink::Timings{};
    t.loginSendWaitMs = 500;
    t.loginReplyWaitMs = 300;
    t.keepAliveMs = 200;
    t.silenceMs = 1200;
    t.reloginMs = 300;
    t.loginPollMs = 50;
    t.tcpConnectMs = 2000;
    t.tcpSendMs = 2000;
    t.tcpRecvMs = 800;
    t.udpReplyMs = 800;
    t.httpConnectMs = 2000;
    t.httpSendMs = 2000;
    t.httpSilenceMs = 800;
}

// Polls `cond` for up to `ms` milliseconds.
inline bool WaitFor(const std::function<bool()>& cond, int ms = 10000) {
    for (int i = 0; i < ms / 10; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look after the final sleep; for `ms` below 10 it is the only one.
    return cond();
}

}  // namespace fdtest
