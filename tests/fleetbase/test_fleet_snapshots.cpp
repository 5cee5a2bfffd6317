// A manager's replaced snapshot: freed at once by the thread that replaced it when
// nobody reads it; still read, it is handed over and the replacing thread goes on
// without waiting for the reader, and the snapshot is freed by neither of them once
// the reader is done.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "fleetbase/fleet/snapshot.h"

namespace {

struct Probe {
    Probe(std::atomic<bool>* f, std::thread::id* on) : freed(f), freedOn(on) {}
    Probe(const Probe&) = delete;
    std::atomic<bool>* freed;
    std::thread::id* freedOn;
    ~Probe() {
        *freedOn = std::this_thread::get_id();
        freed->store(true);
    }
};

bool WaitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 30000 && !flag.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag.load();
}

TEST(Snapshots, AReplacedSnapshotIsFreedWithoutTheReplacingThreadWaitingForItsReader) {
    const std::thread::id self = std::this_thread::get_id();
    {
        SCOPED_TRACE("nobody reads it");
        std::atomic<bool> freed{false};
        std::thread::id freedOn;
        auto snapshot = std::make_shared<const Probe>(&freed, &freedOn);
        fleetbase::fleet::ReleaseSnapshot(snapshot);
        EXPECT_FALSE(snapshot);
        EXPECT_TRUE(freed.load());
        EXPECT_EQ(freedOn, self);
    }
    {
        SCOPED_TRACE("a reader holds it");
        std::atomic<bool> freed{false};
        std::thread::id freedOn;
        auto snapshot = std::make_shared<const Probe>(&freed, &freedOn);
        std::shared_ptr<const Probe> reader = snapshot;
        // however patient the release, the replacing thread goes on at once
        fleetbase::fleet::ReleaseSnapshot(snapshot, std::chrono::hours(1));
        EXPECT_FALSE(snapshot);
        EXPECT_FALSE(freed.load());
        EXPECT_EQ(reader.use_count(), 2) << "the snapshot was not handed over";
        std::thread([&reader] { reader.reset(); }).join();
        ASSERT_TRUE(WaitFor(freed)) << "a snapshot whose reader is done stays";
        EXPECT_NE(freedOn, self);
    }
}

}  // namespace
