// Shared live sessions and the live player against the simulated media server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "client/video/pv_data_recv.h"
#include "client/video/pv_open_queue.h"
#include "client/video/pv_real_play.h"
#include "test_owner.h"
#include "video_fixture.h"

using fleetbase::VehicleId;

namespace {

using fdtest::TestOwner;
using uitest::RunUntil;

class LiveSessions : public fdtest::VideoSim {};

TEST_F(LiveSessions, TwoWindowsShareOneSessionUntilBothLeave) {
    TestOwner o1, o2;
    o2.index = 1;
    auto p1 = std::make_unique<CPVRealPlay>(&o1);
    auto p2 = std::make_unique<CPVRealPlay>(&o2);
    ASSERT_EQ(p1->StartRealPlay(VehicleId(1), 0, 0), 1);
    ASSERT_EQ(p2->StartRealPlay(VehicleId(1), 0, 0), 1);
    EXPECT_EQ(CVideoDataRecv::Instance().SessionCount(), 1u);
    // Channel 0 of D100 on the sub stream (stream index 1): one network stream.
    ASSERT_TRUE(RunUntil([&] { return p1->FramesIn() > 10 && p2->FramesIn() > 10; }, 20000));
    EXPECT_EQ(media->ActiveSessions("D100", 0, 1), 1);
    EXPECT_EQ(media->ActiveSessionCount(), 1);
    // The status text went to the video area before any picture, and the running
    // status cleared it.
    EXPECT_TRUE(RunUntil([&] { return o1.videoText.empty() && o2.videoText.empty(); }));

    p1->StopRealPlay();
    EXPECT_EQ(CVideoDataRecv::Instance().SessionCount(), 1u);
    const uint64_t before = p2->FramesIn();
    ASSERT_TRUE(RunUntil([&] { return p2->FramesIn() > before + 10; }, 10000));
    EXPECT_EQ(media->ActiveSessions("D100", 0, 1), 1);

    p2->StopRealPlay();
    EXPECT_EQ(CVideoDataRecv::Instance().SessionCount(), 0u);
    EXPECT_TRUE(RunUntil([&] { return media->ActiveSessionCount() == 0; }, 10000));
}

// The zoom frame and the status text are set from different threads while a decoder
// runs: both paths take the two locks in the same order, so neither ever waits on the
// other for good (the watchdog ends the process should they).
TEST_F(LiveSessions, ZoomAndStatusFromTwoThreadsNeverDeadlock) {
    TestOwner o;
    auto p = std::make_unique<CPVRealPlay>(&o);
    ASSERT_EQ(p->StartRealPlay(VehicleId(1), 0, 0), 1);
    ASSERT_TRUE(RunUntil([&] { return p->DecoderHandle() != 0; }, 20000));
    std::atomic<int> finished{0};
    std::thread zoom([&] {
        for (int i = 0; i < 300000; ++i) p->SetZoomRect(QRect(0, 0, 10 + i % 7, 10), i % 2 == 0, 0);
        ++finished;
    });
    std::thread status([&] {
        for (int i = 0; i < 300000; ++i) p->SetStatusText(i % 2 ? L"busy" : L"");
        ++finished;
    });
    std::thread watchdog([&] {
        for (int waited = 0; finished < 2; waited += 10) {
            if (waited > 30000) {
                std::fprintf(stderr, "zoom and status threads deadlocked\n");
                std::_Exit(3);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    zoom.join();
    status.join();
    watchdog.join();
    EXPECT_EQ(finished.load(), 2);
    p->SetStatusText(L"");
    p->StopRealPlay();
    uitest::RunPosted();
    p.reset();
}

// The decoder is made after the request returns; what was asked of it meanwhile
// follows it, and a window closed (or gone) before its decoder is ready leaves nothing.
TEST_F(LiveSessions, DecoderMadeLaterReachesTheSameStateAndClosingMeanwhileIsSafe) {
    TestOwner o;
    auto p = std::make_unique<CPVRealPlay>(&o);
    ASSERT_EQ(p->StartRealPlay(VehicleId(1), 0, 0), 1);
    // joined at once, decoder not yet made
    EXPECT_EQ(CVideoDataRecv::Instance().SessionCount(), 1u);
    EXPECT_TRUE(p->IsOpening());
    EXPECT_EQ(p->DecoderHandle(), 0u);
    p->PlaySound();  // asked for before the decoder exists
    EXPECT_TRUE(p->IsSoundOn());
    ASSERT_TRUE(RunUntil([&] { return p->DecoderHandle() != 0 && p->FramesIn() > 10; }, 20000));
    EXPECT_FALSE(p->IsOpening());
    EXPECT_TRUE(p->IsSoundOn());
    EXPECT_TRUE(RunUntil([&] { return o.videoText.empty(); }));

    // closed before its turn came, closed while the worker may be making it, and a
    // player destroyed with its set-up pending: nothing is left behind
    for (int round = 0; round < 6; ++round) {
        ASSERT_EQ(p->StartRealPlay(VehicleId(1), round % 4, round % 2), 1);
        if (round % 3 == 1) uitest::RunPosted(1);
        if (round % 3 == 2) CPVOpenQueue::Instance().Drain();
        p->StopRealPlay();
        EXPECT_FALSE(p->IsOpening());
        EXPECT_EQ(p->DecoderHandle(), 0u);
    }
    uitest::RunPosted();  // the status texts posted to `o` name `p`
    p.reset();
    {
        // a window that goes with its player while the set-up is pending
        TestOwner gone;
        auto q = std::make_unique<CPVRealPlay>(&gone);
        ASSERT_EQ(q->StartRealPlay(VehicleId(1), 3, 0), 1);
        q.reset();
    }
    EXPECT_EQ(CVideoDataRecv::Instance().SessionCount(), 0u);
    uitest::RunPosted(50);
    CPVOpenQueue::Instance().Drain();
    EXPECT_EQ(CPVOpenQueue::Instance().Pending(), 0u);
    EXPECT_TRUE(RunUntil([&] { return media->ActiveSessionCount() == 0; }, 10000));
}

TEST_F(LiveSessions, MainAndSubStreamAreTwoSessions) {
    TestOwner o1, o2;
    CPVRealPlay p1(&o1), p2(&o2);
    p1.StartRealPlay(VehicleId(1), 2, 1);
    p2.StartRealPlay(VehicleId(1), 2, 0);
    EXPECT_EQ(CVideoDataRecv::Instance().SessionCount(), 2u);
    ASSERT_TRUE(RunUntil([&] { return media->ActiveSessionCount() == 2; }, 20000));
    EXPECT_EQ(media->ActiveSessions("D100", 2, 0), 1);
    EXPECT_EQ(media->ActiveSessions("D100", 2, 1), 1);
}

TEST_F(LiveSessions, AddressResultTwoPostsDisconnection) {
    media->SetAddrResult(2);
    TestOwner o;
    CPVRealPlay p(&o);
    ASSERT_EQ(p.StartRealPlay(VehicleId(1), 0, 1), 1);
    ASSERT_TRUE(RunUntil([&] { return !o.disconnects.empty(); }, 15000));
    EXPECT_EQ(o.disconnects.front(), -2);
    // the window leaves: the failed session ends with it, its threads included
    p.StopRealPlay();
    EXPECT_TRUE(RunUntil([&] { return CVideoDataRecv::Instance().SessionCount() == 0; }, 15000));
}

TEST_F(LiveSessions, UnknownVehicleOpensNothing) {
    TestOwner o;
    CPVRealPlay p(&o);
    EXPECT_EQ(p.StartRealPlay(VehicleId(77), 0, 1), 0);
    EXPECT_EQ(CVideoDataRecv::Instance().SessionCount(), 0u);
}

int FailingOpen(const char*, int, int, int, int, uint32_t* handle) {
    *handle = 0;
    return 1;
}

TEST_F(LiveSessions, FailedOpenIsReportedAndRetriedByTheNextJoin) {
    TestOwner o1, o2;
    CPVRealPlay p1(&o1), p2(&o2);
    CPVDataRecv::SetOpenFunction(&FailingOpen);
    p1.StartRealPlay(VehicleId(1), 1, 0);
    CPVDataRecv::SetOpenFunction(nullptr);
    uitest::RunPosted();
    ASSERT_FALSE(CLanguage::GetInstance()->GetString(16004).empty());
    EXPECT_EQ(o1.videoText, CLanguage::GetInstance()->GetString(16004));
    CPVDataRecv* s = CVideoDataRecv::Instance().Find(VehicleId(1), 1, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Handle(), 0u);
    // The second window's join opens the session for both.
    p2.StartRealPlay(VehicleId(1), 1, 0);
    EXPECT_NE(s->Handle(), 0u);
    ASSERT_TRUE(RunUntil([&] { return p1.FramesIn() > 5 && p2.FramesIn() > 5; }, 20000));
    EXPECT_EQ(media->ActiveSessions("D100", 1, 1), 1);
}

TEST_F(LiveSessions, LastChannelFileRoundTrip) {
    TestOwner o;
    o.page = 2;
    o.index = 2;
    {
        CPVRealPlay p(&o);
        p.SetChannel(VehicleId(1), 3, 1);
        p.SaveLast();
        EXPECT_NE(p.LastPath().find("real_2_3"), std::string::npos);
    }
    CPVRealPlay q(&o);
    q.LoadLast();
    EXPECT_EQ(q.StoredVehicle(), VehicleId(1));
    EXPECT_EQ(q.StoredChannel(), 3);
    EXPECT_EQ(q.MainStream(), 1);
    // A file of 11 bytes, or of a vehicle that is gone, restores nothing.
    {
        std::ofstream(q.LastPath(), std::ios::binary | std::ios::trunc).write("\x01\0\0\0\x02\0\0\0\x01\0\0", 11);
    }
    CPVRealPlay r(&o);
    r.LoadLast();
    EXPECT_FALSE(r.StoredVehicle().IsValid());
    // The record names a vehicle: an id that is no vehicle's (55), or only a device's
    // (10, the device of vehicle 1), restores nothing.
    ListDevices();
    ASSERT_NE(COMMONMGRDEV_FindDvsDeviceByID(10), 0u);
    for (const int32_t id : {55, 10}) {
        const int32_t rec[3] = {id, 1, 1};
        std::ofstream(q.LastPath(), std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(rec), 12);
        CPVRealPlay t(&o);
        t.LoadLast();
        EXPECT_FALSE(t.StoredVehicle().IsValid()) << id;
    }
}

}  // namespace
