#pragma once
// A logged-in session against an in-process fleetsim, and collectors for the
// callbacks of downloads and queries.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platlink/platlink.h"
#include "platlink/timings.h"
#include "device_downloads.h"
#include "sim_fixture.h"
#include "tracks.h"

namespace fdtest {

class SimSession : public ::testing::Test {
protected:
    void SetUp() override {
        ShortTimings();
        sim = StartSim();
    }
    void TearDown() override {
        PLATLINK_LogoutDirSvr();
        PLATLINK_RegLoginMsg(nullptr, nullptr);
        platlink::SetRetryCount(2);
        // the simulator keeps a user's map configuration and the recorders' download
        // tasks for the whole process: what a test set must not reach the next test
        fleetsim::map2::ClearMapConfigs();
        fleetsim::ClearDeviceDownloads();
    }
    // Logs in as admin; `version` is the server generation the login reports.
    void Login(uint16_t version = 1) {
        sim->SetServerVersion(version);
        loggedIn = false;
        PLATLINK_RegLoginMsg(this, [](int msg, void* user) {
            if (msg == PLATLINK_LOGIN_OK) static_cast<SimSession*>(user)->loggedIn = true;
        });
        ASSERT_EQ(PLATLINK_LoginDirSvr(sim->address().c_str(), sim->port(), "", "admin", "admin", 0), 0);
        ASSERT_TRUE(WaitFor([&] { return loggedIn.load(); }));
    }

    std::unique_ptr<fleetsim::Server> sim;
    std::atomic<bool> loggedIn{false};
};

inline std::string Str(const uint8_t* p, size_t max) {
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), max));
}
inline uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Identity list: 32-byte entries.
inline std::vector<char> Idnos(const std::vector<std::string>& ids) {
    std::vector<char> out(32 * ids.size(), 0);
    for (size_t i = 0; i < ids.size(); ++i) std::memcpy(&out[32 * i], ids[i].data(), std::min<size_t>(31, ids[i].size()));
    return out;
}

}  // namespace fdtest
