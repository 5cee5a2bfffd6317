// Queued settings writes meeting writes made at once of the same item: whichever
// value came last is the one read and the one its file ends with, a write that fails
// loses no queued value, and a flush waiting meanwhile ends.
#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "settings_fixture.h"

namespace fdtest {
namespace {

using fleetbase::CConfigNuvixINI;
using namespace std::chrono_literals;

// Holds or fails the rename that puts a new copy of one file in place: a write of
// that file "on the disk" for as long as a test wants.
struct RenameGate {
    std::mutex mu;
    std::condition_variable cv;
    std::string target;
    bool holdNext = false;  // the next rename to the target waits for Release
    bool held = false;      // one is waiting
    bool failNext = false;  // the next rename to the target fails
    bool released = false;

    void HoldNext(const std::string& path) {
        std::lock_guard lock(mu);
        target = path;
        holdNext = true;
        held = released = false;
    }
    bool WaitHeld() {
        std::unique_lock lock(mu);
        return cv.wait_for(lock, 30s, [this] { return held; });
    }
    // Lets the held rename go on; `failAfter`: the next rename to the target fails.
    void Release(bool failAfter) {
        {
            std::lock_guard lock(mu);
            released = true;
            failNext = failAfter;
        }
        cv.notify_all();
    }
    void Disarm() {
        std::lock_guard lock(mu);
        target.clear();
        holdNext = failNext = false;
        released = true;
        cv.notify_all();
    }
    // true: the rename is to fail
    bool Pass(const char* to) {
        std::unique_lock lock(mu);
        if (target.empty() || target != to) return false;
        if (failNext) {
            failNext = false;
            return true;
        }
        if (!holdNext) return false;
        holdNext = false;
        held = true;
        cv.notify_all();
        cv.wait(lock, [this] { return released; });
        return false;
    }
};

RenameGate g_gate;

}  // namespace
}  // namespace fdtest

extern "C" int rename(const char* from, const char* to) {
    if (fdtest::g_gate.Pass(to)) {
        errno = EIO;
        return -1;
    }
    using Fn = int (*)(const char*, const char*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}

namespace fdtest {
namespace {

class SettingsQueueTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        StartUp();
        config_ = CConfigNuvixINI::Instance().GetFilePath(CConfigNuvixINI::kConfigIni);
        ASSERT_FALSE(config_.empty());
    }
    void TearDown() override {
        g_gate.Disarm();
        COMMONINI_FlushQueued();
        SettingsTest::TearDown();
    }
    std::string OnDisk(const char* key) const {
        port::FlushProfileCache();
        return port::GetProfileString("CONFIG", key, "(none)", config_);
    }
    // Let a thread reach the lock it is to wait on (the order the waiters queue up in is
    // the order they get it).
    static void LetItBlock() { std::this_thread::sleep_for(300ms); }

    std::string config_;
};

// A value queued while a write made at once of the same item is on the disk came last:
// the write made at once does not put its older value back in memory.
TEST_F(SettingsQueueTest, AValueQueuedDuringAWriteAtOnceIsTheOneReadAndWritten) {
    ASSERT_EQ(COMMONINI_WriteIniStr(13, L"7000"), 1);
    g_gate.HoldNext(config_);
    auto atOnce = std::async(std::launch::async, [] { return COMMONINI_WriteIniStr(13, L"7001"); });
    ASSERT_TRUE(g_gate.WaitHeld());
    ASSERT_EQ(COMMONINI_QueueIniStrs({{13, L"7002"}}), 1);
    EXPECT_EQ(COMMONINI_ReadIniInt(13), 7002);
    g_gate.Release(false);
    EXPECT_EQ(atOnce.get(), 1);
    EXPECT_EQ(COMMONINI_FlushQueued(), 1);
    EXPECT_EQ(OnDisk("DirPort"), "7002");
    EXPECT_EQ(COMMONINI_ReadIniInt(13), 7002) << "memory holds what its file holds";
}

// A value queued before a write made at once of the same item: the write at once wins
// when it succeeds; when it fails the queued value still reaches the file. Either way a
// flush waiting for the queue ends.
TEST_F(SettingsQueueTest, AWriteAtOnceAfterAQueuedValueEndsTheWaitOfAFlush) {
    struct Case {
        const char* what;
        bool writeFails;
        int written;         // WriteIniStr's answer
        const char* value;   // read and on disk in the end
        const wchar_t* other;  // the other item's new value
    } cases[] = {
        {"the write at once succeeds", false, 1, "7102", L"81"},
        {"the write at once fails", true, 0, "7101", L"82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(COMMONINI_WriteIniStr(13, L"7100"), 1);
        // another item's write holds the settings' file lock ...
        g_gate.HoldNext(config_);
        auto holder = std::async(std::launch::async, [&c] { return COMMONINI_WriteIniStr(14, c.other); });
        ASSERT_TRUE(g_gate.WaitHeld());
        // ... while a write at once, then the writer thread, wait for it
        auto atOnce = std::async(std::launch::async, [] { return COMMONINI_WriteIniStr(13, L"7102"); });
        LetItBlock();
        ASSERT_EQ(COMMONINI_QueueIniStrs({{13, L"7101"}}), 1);
        LetItBlock();
        std::promise<bool> flushed;
        auto flushDone = flushed.get_future();
        std::thread flusher([&flushed] { flushed.set_value(COMMONINI_FlushQueued() != 0); });
        LetItBlock();
        g_gate.Release(c.writeFails);
        EXPECT_EQ(holder.get(), 1);
        EXPECT_EQ(atOnce.get(), c.written);
        const bool ended = flushDone.wait_for(10s) == std::future_status::ready;
        EXPECT_TRUE(ended) << "the flush never ended";
        if (!ended) COMMONINI_QueueIniStrs({{15, L"wake"}});  // a later write wakes it
        flusher.join();
        EXPECT_EQ(COMMONINI_FlushQueued(), 1);
        EXPECT_EQ(OnDisk("DirPort"), c.value);
        EXPECT_EQ(COMMONINI_ReadIniStr(13), port::Utf8ToWide(c.value));
        g_gate.Disarm();
    }
}

}  // namespace
}  // namespace fdtest
