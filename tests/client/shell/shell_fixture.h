/*
 * Gives the tests a message queue in place of windows and a login with short timings to an
 * in-process server. Code under test posts through the port layer's sink into Receiver, which
 * holds messages for opened handles until a test takes them with Next. Install and Open have to
 * come before the first post that matters. The timings, the sink and the login callback are
 * process-wide, so a fixture sets them up before logging in and calls Logout at the end.
 */
#pragma once
// A plain message receiver standing in for the windows of the shell, and a
// logged-in session against an in-process fleetsim.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "fleet.h"
#include "platlink/platlink.h"
#include "platlink/timings.h"
#include "port/winmsg.h"
#include "server.h"

namespace fdtest {

struct Msg {
    port::HWND window;
    port::UINT message;
    port::WPARAM wParam;
    port::LPARAM lParam;
};

// Messages posted to the handles that are "open"; a post to any other handle fails.
class Receiver {
public:
    static Receiver& Instance() {
        static Receiver r;
        return r;
    }
    void Install() {
        // Static, so the address handed over stays valid after this call returns.
        static const port::MessageSink sink{&Receiver::PostCB, nullptr, &Receiver::IsWindowCB, nullptr};
        port::InstallMessageSink(&sink);
    }
    void Open(port::HWND w) {
        std::lock_guard g(mu_);
        open_.insert(w);
    }
    void Close(port::HWND w) {
        std::lock_guard g(mu_);
        open_.erase(w);
    }
    void Clear() {
        std::lock_guard g(mu_);
        queue_.clear();
    }
    // The next message within `ms`, or nothing.
    std::optional<Msg> Next(int ms) {
        std::unique_lock g(mu_);
        // The predicate returns a message that is already queued without waiting, and keeps a
        // spurious wake-up from ending the wait early.
        if (!cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return !queue_.empty(); })) return std::nullopt;
        Msg m = queue_.front();
        queue_.pop_front();
        return m;
    }
    size_t Pending() {
        std::lock_guard g(mu_);
        return queue_.size();
    }

private:
    static bool PostCB(port::HWND w, port::UINT m, port::WPARAM wp, port::LPARAM lp, port::OwnedRecord*) {
        Receiver& r = Instance();
        std::lock_guard g(r.mu_);
        // Only new posts are refused after Close; messages queued earlier stay until Next or Clear
        // removes them.
        if (!r.open_.count(w)) return false;
        r.queue_.push_back(Msg{w, m, wp, lp});
        r.cv_.notify_all();
        return true;
    }
    static bool IsWindowCB(port::HWND w) {
        Receiver& r = Instance();
        std::lock_guard g(r.mu_);
        return r.open_.count(w) != 0;
    }
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Msg> queue_;
    std::set<port::HWND> open_;
};

inline fleetsim::Fleet SampleFleet() {
    std::string err;
    auto f = fleetsim::LoadFleet(std::string(FD_SOURCE_DIR) + "/tools/fleetsim/fleets/sample.json", &err);
    EXPECT_TRUE(f) << err;
    return f ? *f : fleetsim::Fleet{};
}

inline void ShortTimings() {
    auto& t = platlink::GetTimings();
    // Back to the defaults first, so a value changed by an earlier test does not carry over.
    t = platlink::Timings{};
    t.loginSendWaitMs = 500;
    t.loginReplyWaitMs = 300;
    t.keepAliveMs = 200;
    t.silenceMs = 3000;
    t.reloginMs = 300;
    t.loginPollMs = 50;
    t.tcpConnectMs = 2000;
    t.tcpSendMs = 5000;
    t.tcpRecvMs = 10000;
}

inline bool WaitFor(const std::function<bool()>& cond, int ms = 10000) {
    for (int i = 0; i < ms / 10; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last check after the final sleep; with `ms` below 10 the loop never runs and this is the
    // only check.
    return cond();
}

// Logs in as `user` to `sim` with the server generation `version`.
inline bool Login(fleetsim::Server& sim, uint16_t version, const char* user = "admin", const char* pwd = "admin") {
    // Static because the callback below captures nothing; it is reset for each login so an earlier
    // success does not count.
    static std::atomic<bool> ok{false};
    ok = false;
    sim.SetServerVersion(version);
    PLATLINK_RegLoginMsg(nullptr, [](int msg, void*) {
        if (msg == PLATLINK_LOGIN_OK) ok = true;
    });
    if (PLATLINK_LoginDirSvr(sim.address().c_str(), sim.port(), "", user, pwd, 0) != 0) return false;
    return WaitFor([] { return ok.load(); });
}

inline void Logout() {
    PLATLINK_LogoutDirSvr();
    PLATLINK_RegLoginMsg(nullptr, nullptr);
}

}  // namespace fdtest
