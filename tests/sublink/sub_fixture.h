/*
 * Gives the subscription tests shortened client periods, simulator options with streaming off, a
 * polling wait and a flat list of device ids. The periods live in one shared object that the
 * client reads, so a test sets them before it starts work.
 */
#pragma once
// A subscription side of fleetsim on a loopback port, with short periods.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "fleet.h"
#include "sub_server.h"
#include "sublink/sub_timings.h"

namespace fdtest {

inline void ShortSubTimings() {
    auto& t = sublink::GetTimings();
    t = sublink::Timings{};
    t.registerRetryMs = 300;
    t.keepAliveMs = 100;
    t.silenceMs = 700;
    t.listConnectMs = 500;
    t.listRetryMs = 300;
    t.listReplyMs = 500;
    t.housekeepingMs = 100;
}

inline fleetsim::SubOptions QuietOptions() {
    fleetsim::SubOptions o;
    o.streaming = false;
    return o;
}

// With the default 8000 this makes 800 tries 10 ms apart, then one last try after the final sleep.
inline bool WaitFor(const std::function<bool()>& cond, int ms = 8000) {
    for (int i = 0; i < ms / 10; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

inline std::vector<std::string> FleetIds(const fleetsim::Fleet& f, size_t n) {
    std::vector<std::string> ids;
    for (const auto& v : f.vehicles)
        for (const auto& d : v.devices)
            if (ids.size() < n) ids.push_back(d.idno);
    return ids;
}

}  // namespace fdtest
