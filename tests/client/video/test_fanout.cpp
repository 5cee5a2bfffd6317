// The session's fan-out of status, header and frames, without a network.
#include <gtest/gtest.h>

#include <vector>

#include "client/video/pv_data_recv.h"
#include "mediasess/mediasess.h"

using fleetbase::VehicleId;

namespace {

// Fetches the stream header itself when a frame arrives. The flag is set only once WithHeader
// succeeds, so a consumer that gets frames before any header asks again at the next frame and
// records the header once.
struct Consumer : CPVDataProc {
    std::vector<int> statuses;
    std::vector<std::pair<int, int>> frames;  // type, length
    std::vector<int> headers;                 // header lengths fed before frames
    void OnMessage(int s) override { statuses.push_back(s); }
    void OnData(const void*, int length, int type, int, int) override {
        if (!m_bHeadDelivered && m_pRecv && m_pRecv->WithHeader([&](const uint8_t*, int n) { headers.push_back(n); }))
            m_bHeadDelivered = 1;
        frames.emplace_back(type, length);
    }
};

TEST(FanOut, LateJoinerGetsLastStatusAtOnceAndHeaderBeforeItsFirstFrame) {
    CPVDataRecv s;
    Consumer a, b;
    // The link is set by hand because this test uses the session without the registry, which would
    // otherwise set it.
    a.m_pRecv = b.m_pRecv = &s;
    s.AddProc(&a, VehicleId(0), 0, 1);  // no fleet: no media handle
    EXPECT_EQ(s.Handle(), 0u);
    EXPECT_TRUE(a.statuses.empty());
    const uint8_t frame[10] = {};
    s.OnData(frame, 10, MEDIASESS_FRAME_VIDEO_I, 0, 0);  // before any header
    EXPECT_TRUE(a.headers.empty());
    s.OnData(frame, 8, MEDIASESS_FRAME_HEAD, 0, 0);
    EXPECT_EQ(a.frames.size(), 1u);  // the header itself is not fanned out
    s.OnMsg(0);
    s.AddProc(&b, VehicleId(0), 0, 1);
    EXPECT_EQ(b.statuses, std::vector<int>{0});
    s.OnData(frame, 10, MEDIASESS_FRAME_VIDEO_P, 0, 0);
    // Consumer a had one frame before the header came, so it gets the header with its second
    // frame, while b gets it with its first.
    EXPECT_EQ(a.headers, std::vector<int>{8});
    EXPECT_EQ(b.headers, std::vector<int>{8});
    ASSERT_EQ(b.frames.size(), 1u);
    EXPECT_EQ(b.frames[0].first, int(MEDIASESS_FRAME_VIDEO_P));
    // Removal: b gets nothing more; removing a stranger removes nothing.
    Consumer stranger;
    // RemoveProc returns true only when the last consumer has left. Consumer a is still joined, so
    // removing the stranger and then b both give false.
    EXPECT_FALSE(s.RemoveProc(&stranger));
    EXPECT_FALSE(s.RemoveProc(&b));
    s.OnData(frame, 10, 0x63643230, 0, 0);  // audio passes through unchanged
    EXPECT_EQ(b.frames.size(), 1u);
    EXPECT_EQ(a.frames.back().first, 0x63643230);
    EXPECT_TRUE(s.RemoveProc(&a));
    EXPECT_EQ(s.LastStatus(), kPVStatusNone);
}

TEST(FanOut, HeaderBufferGrowsOnlyForLongerHeaders) {
    struct Step {
        int length;
        int capacity;
    };
    // A header that does not fit makes the buffer its length plus 32: 60 gives 92, and 100 exceeds
    // that and gives 132. Lengths 50 and 132 fit, and 133 grows it to 165. The steps share one
    // session, so their order matters.
    const Step steps[] = {{60, 92}, {100, 132}, {50, 132}, {132, 132}, {133, 165}};
    CPVDataRecv s;
    std::vector<uint8_t> bytes(200, 7);
    for (const Step& st : steps) {
        s.OnData(bytes.data(), st.length, MEDIASESS_FRAME_HEAD, 0, 0);
        EXPECT_EQ(s.HeadCapacity(), st.capacity) << st.length;
        int got = 0;
        s.WithHeader([&](const uint8_t*, int n) { got = n; });
        // The reader sees the length of the latest header, even when a longer one left a bigger
        // buffer.
        EXPECT_EQ(got, st.length);
    }
}

TEST(FanOut, RegistryForgetsTheKeyWhenTheLastConsumerLeaves) {
    auto& reg = CVideoDataRecv::Instance();
    Consumer a, b;
    reg.AddProc(VehicleId(5), 1, 0, &a);
    reg.AddProc(VehicleId(5), 1, 0, &b);
    ASSERT_NE(reg.Find(VehicleId(5), 1, 0), nullptr);
    EXPECT_EQ(a.m_pRecv, reg.Find(VehicleId(5), 1, 0));
    // Leaves a last status on the session, which consumer c would receive on joining if the
    // registry kept the session after a and b left.
    reg.Find(VehicleId(5), 1, 0)->OnMsg(-5);
    reg.RemoveProc(VehicleId(5), 1, 0, &a);
    reg.RemoveProc(VehicleId(5), 1, 0, &b);
    EXPECT_EQ(reg.Find(VehicleId(5), 1, 0), nullptr);
    Consumer c;
    reg.AddProc(VehicleId(5), 1, 0, &c);
    EXPECT_TRUE(c.statuses.empty());  // a fresh session, not the old one's status
    int kbps = -1;
    // Success means that a session exists for the key; channel 2 has none, so the next call fails.
    EXPECT_TRUE(reg.GetFlowRate(VehicleId(5), 1, 0, kbps));
    EXPECT_FALSE(reg.GetFlowRate(VehicleId(5), 2, 0, kbps));
    reg.RemoveProc(VehicleId(5), 1, 0, &c);
    reg.RemoveProc(VehicleId(9), 9, 9, &c);  // unknown key: nothing
    EXPECT_EQ(reg.SessionCount(), 0u);
}

}  // namespace
