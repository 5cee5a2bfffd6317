// The alarm feed's device list, handed to the subscription on the feed's worker:
// the subscription ends up with exactly the last list given, and closing the feed
// drops a list not yet handed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/shell/sub_vehi.h"
#include "fleet.h"
#include "platlink/platlink.h"
#include "platlink/status_chan.h"
#include "sub_server.h"
#include "sublink/sub_timings.h"
#include "sublink/sublink.h"
#include "../../sublink/sub_fixture.h"

namespace {

using fdtest::WaitFor;

std::vector<char> Packed(const std::vector<std::string>& ids) {
    std::vector<char> p(32 * ids.size(), '\0');
    for (size_t i = 0; i < ids.size(); ++i) std::memcpy(&p[32 * i], ids[i].data(), std::min<size_t>(ids[i].size(), 31));
    return p;
}

class FeedDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fdtest::ShortSubTimings();
        fleet_ = fleetsim::GenerateFleet(1, 40, 1, 1);
        for (const auto& v : fleet_.vehicles)
            for (const auto& d : v.devices) ids_.push_back(d.idno);
        sim_ = std::make_unique<fleetsim::SubServer>(fleet_, fdtest::QuietOptions());
        ASSERT_TRUE(sim_->Start());
        PLATLINK_SetUserSvrInfo("127.0.0.1", sim_->port());
    }
    void TearDown() override {
        feed_.reset();
        sim_.reset();
        SUBLINK_UnInitialize();
    }
    // The server's last device list, sorted (the client sends its set in order).
    std::vector<std::string> LastList() const {
        const auto lists = sim_->stats().devLists;
        std::vector<std::string> l = lists.empty() ? std::vector<std::string>{} : lists.back();
        std::sort(l.begin(), l.end());
        return l;
    }
    std::vector<std::string> Slice(size_t from, size_t n) const {
        return {ids_.begin() + long(from), ids_.begin() + long(from + n)};
    }
    // What the server gets for `ids`: each once, with the event entry, sorted.
    static std::vector<std::string> WithNotify(std::vector<std::string> ids) {
        ids.push_back("@@NOTIFY_EVENT@@");
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        return ids;
    }

    fleetsim::Fleet fleet_;
    std::vector<std::string> ids_;
    std::unique_ptr<fleetsim::SubServer> sim_;
    std::unique_ptr<CSubVehiAlarm> feed_ = std::make_unique<CSubVehiAlarm>();
};

TEST_F(FeedDevicesTest, TheLatestListWinsAndReachesTheServerWhole) {
    ASSERT_EQ(feed_->Open(), 0);
    // lists given one after the other faster than they are handed over: only the
    // last one must be what the server ends up with
    for (size_t n = 1; n <= 20; ++n) feed_->SetDevicesLater(Packed(Slice(n, n)), int(n));
    const auto last = Slice(5, 30);
    feed_->SetDevicesLater(Packed(last), int(last.size()));
    feed_->WaitDevices();
    EXPECT_GE(feed_->devicesHandedOver(), 1u);
    EXPECT_LE(feed_->devicesHandedOver(), 22u);
    ASSERT_TRUE(WaitFor([&] { return LastList() == WithNotify(last); }))
        << "the server has " << LastList().size() << " identities";
    // an empty list empties the subscription (no event entry either)
    feed_->SetDevicesLater({}, 0);
    feed_->WaitDevices();
    ASSERT_TRUE(WaitFor([&] { return LastList().empty(); }));
    EXPECT_EQ(feed_->Close(), 0);
}

TEST_F(FeedDevicesTest, ClosingDropsAListNotHandedOverAndWaitsForTheOneInHand) {
    ASSERT_EQ(feed_->Open(), 0);
    for (int round = 0; round < 20; ++round) {
        feed_->SetDevicesLater(Packed(ids_), int(ids_.size()));
        EXPECT_EQ(feed_->Close(), 0);  // never while the worker still uses the channel
        ASSERT_EQ(feed_->Open(), 0);
    }
    const uint64_t before = feed_->devicesHandedOver();
    EXPECT_EQ(feed_->Close(), 0);
    feed_->WaitDevices();
    EXPECT_EQ(feed_->devicesHandedOver(), before) << "nothing is handed over after the close";
    // a list given while closed goes nowhere, harmlessly; the feed opens again fine
    feed_->SetDevicesLater(Packed(Slice(0, 3)), 3);
    feed_->WaitDevices();
    ASSERT_EQ(feed_->Open(), 0);
    feed_->SetDevicesLater(Packed(Slice(0, 2)), 2);
    feed_->WaitDevices();
    ASSERT_TRUE(WaitFor([&] { return LastList() == WithNotify(Slice(0, 2)); }));
}

TEST_F(FeedDevicesTest, ACountLargerThanTheBufferHandsOverNothingOfIt) {
    ASSERT_EQ(feed_->Open(), 0);
    feed_->SetDevicesLater(Packed(Slice(0, 2)), 2);
    feed_->WaitDevices();
    ASSERT_TRUE(WaitFor([&] { return LastList().size() == 3; }));
    feed_->SetDevicesLater(Packed(Slice(0, 1)), 5);  // 32 bytes for five identities
    feed_->WaitDevices();
    ASSERT_TRUE(WaitFor([&] { return LastList().empty(); }));
}

}  // namespace
