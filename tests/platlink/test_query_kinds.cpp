// Directory queries against the simulator: every query kind's records and counts
// checked against the sample fleet, refusals, silence, malformed data packets and
// the two Stop conventions.
#include <gtest/gtest.h>

#include "test_download_session.h"
#include "tracks.h"

namespace {

using fdtest::Str;
using fdtest::U32;

// One sink for the callbacks of all query kinds here: the test passes its address as the user
// pointer and polls Ended() while the callbacks fill the lists. The mutex is needed because the
// two sides run at the same time.
struct QueryLog {
    std::mutex mu;
    // Set this before the query starts: the record callback gets a bare pointer with no length, so
    // OnRec copies this many bytes from it. A size above the kind's real one would read past the
    // record; 0 stores empty entries.
    size_t recordSize = 0;
    std::vector<std::vector<uint8_t>> recs;
    std::vector<intptr_t> counts;  // count values, or the u32 at a count address
    std::vector<intptr_t> devCounts;
    std::vector<std::string> custom;
    std::vector<std::pair<int, int>> msgs;
    // The count callback's argument differs by kind. Alarm, user log, transparent data and track
    // queries pass the address of a 32-bit count; custom and download task queries pass the number
    // itself, and reading that as an address would crash.
    bool countIsAddress = true;

    static void OnMsg(int msg, int code, void* user) {
        auto* l = static_cast<QueryLog*>(user);
        std::lock_guard g(l->mu);
        l->msgs.push_back({msg, code});
    }
    static void OnRec(void* rec, void* user) {
        auto* l = static_cast<QueryLog*>(user);
        std::lock_guard g(l->mu);
        const uint8_t* p = static_cast<const uint8_t*>(rec);
        l->recs.emplace_back(p, p + l->recordSize);
    }
    static void OnCustom(void* data, int len, void* user) {
        auto* l = static_cast<QueryLog*>(user);
        std::lock_guard g(l->mu);
        l->custom.emplace_back(static_cast<const char*>(data), size_t(len));
    }
    static void OnCount(intptr_t n, void* user) {
        auto* l = static_cast<QueryLog*>(user);
        std::lock_guard g(l->mu);
        l->counts.push_back(l->countIsAddress ? intptr_t(U32(reinterpret_cast<const uint8_t*>(n))) : n);
    }
    // The per-device count comes as an address whatever countIsAddress says.
    static void OnDevCount(intptr_t n, void* user) {
        auto* l = static_cast<QueryLog*>(user);
        std::lock_guard g(l->mu);
        l->devCounts.push_back(intptr_t(U32(reinterpret_cast<const uint8_t*>(n))));
    }
    // The first message of any sort counts as the end, success or failure, so a test still has to
    // compare msgs with the exact pair it expects.
    bool Ended() {
        std::lock_guard g(mu);
        return !msgs.empty();
    }
};

class Query : public fdtest::SimSession {
protected:
    void SetUp() override {
        SimSession::SetUp();
        Login();
    }
    // One day, from 1 to 2 May 2024, as year, month, day and hour in 32-bit fields. The download
    // task query further down reads the same struct in another layout.
    PLATLINK_QueryTime begin{{2024, 5, 1, 0}}, end{{2024, 5, 2, 0}};
};

TEST_F(Query, AlarmsFilteredByDeviceAndType) {
    // An empty type list means no type filter. With `pairs` the list is read two by two, so {11,
    // 0} is a single pair and the call gets n = 2 / 2 = 1. Device 50002 has no alarms and covers
    // the empty result.
    struct Case {
        std::vector<std::string> devs;
        std::vector<uint32_t> types;
        bool pairs;
        std::vector<uint32_t> expectTypes;
    } cases[] = {
        {{"50001"}, {}, false, {2, 11}},
        {{"50001", "50003"}, {2}, false, {2, 2}},
        {{"50001"}, {11, 0}, true, {11}},
        {{"50002"}, {}, false, {}},
    };
    for (const auto& c : cases) {
        QueryLog log;
        log.recordSize = 748;
        PLATLINK_HANDLE h = 0;
        ASSERT_EQ(PLATLINK_OpenAlarmQuery(&h, 1, 20), 0);
        PLATLINK_SetAlarmQueryMsgCB(h, &log, &QueryLog::OnMsg);
        PLATLINK_SetAlarmQueryDataCB(h, &log, &QueryLog::OnRec);
        PLATLINK_SetAlarmQueryCountCB(h, &log, &QueryLog::OnCount);
        auto devs = fdtest::Idnos(c.devs);
        // The Ex call counts pairs, not numbers: passing 2 for {11, 0} would make it read past the
        // end of the vector.
        const int n = int(c.types.size() / (c.pairs ? 2 : 1));
        int r = c.pairs ? PLATLINK_StartAlarmQueryEx(h, devs.data(), int(c.devs.size()), c.types.data(), n, &begin, &end)
                        : PLATLINK_StartAlarmQuery(h, devs.data(), int(c.devs.size()), c.types.data(), n, &begin, &end);
        ASSERT_EQ(r, 0);
        ASSERT_TRUE(fdtest::WaitFor([&] { return log.Ended(); }));
        // Alarm queries return 0 from the first Stop and 1 from a repeated one; user log queries
        // below do the reverse.
        EXPECT_EQ(PLATLINK_StopAlarmQuery(h), 0);
        EXPECT_EQ(PLATLINK_StopAlarmQuery(h), 1);
        PLATLINK_CloseAlarmQuery(h);
        // Message 3 with code 0 is the successful end, and it comes once, also when no record
        // matched.
        EXPECT_EQ(log.msgs, (std::vector<std::pair<int, int>>{{3, 0}}));
        std::vector<uint32_t> types;
        for (auto& rec : log.recs) types.push_back(U32(rec.data() + 32));
        EXPECT_EQ(types, c.expectTypes);
        // The count callback runs once in each case, even for 50002, where the expected list is
        // {0} and not an empty one.
        EXPECT_EQ(log.counts, std::vector<intptr_t>{intptr_t(c.expectTypes.size())});
    }
    // The pair form goes out as request 30 and the plain form as request 3. One of the four cases
    // uses pairs, hence exactly one.
    EXPECT_EQ(sim->data().requests(4, 30).size(), 1u);
    auto reqs = sim->data().requests(4, 3);
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(U32(reqs[0].data() + 40), 1u);   // paging values as given
    EXPECT_EQ(U32(reqs[0].data() + 44), 20u);
    EXPECT_EQ(U32(reqs[0].data() + 8), 2024u);  // begin as given
}

TEST_F(Query, UserLogsCustomTransparentAndTasks) {
    QueryLog logs;
    logs.recordSize = 68;
    PLATLINK_HANDLE h = 0;
    // The same variable h carries the handle of each section in turn, so a section has to close
    // its handle before the next Open overwrites it.
    PLATLINK_OpenUsrLogQueryEx(&h, 0, 20);
    PLATLINK_SetUsrLogMsgCB(h, &logs, &QueryLog::OnMsg);
    PLATLINK_SetUsrLogDataCB(h, &logs, &QueryLog::OnRec);
    PLATLINK_SetUsrLogCountCB(h, &logs, &QueryLog::OnCount);
    // A null user list with a count of 0 is accepted and does not filter: both sample log entries
    // come back.
    ASSERT_EQ(PLATLINK_StartUsrLogQuery(h, nullptr, 0, &begin, &end), 0);
    ASSERT_TRUE(fdtest::WaitFor([&] { return logs.Ended(); }));
    EXPECT_EQ(PLATLINK_StopUsrLogQuery(h), 1);  // the inverse convention
    EXPECT_EQ(PLATLINK_StopUsrLogQuery(h), 0);
    PLATLINK_CloseUsrLogQuery(h);
    ASSERT_EQ(logs.recs.size(), 2u);
    EXPECT_EQ(Str(logs.recs[1].data() + 4, 64), "snapshot");
    EXPECT_EQ(logs.counts, std::vector<intptr_t>{2});

    QueryLog custom;
    custom.countIsAddress = false;
    PLATLINK_OpenQueryCustom(&h);
    PLATLINK_SetCustomMsgCB(h, &custom, &QueryLog::OnMsg);
    PLATLINK_SetCustomDataCB(h, &custom, &QueryLog::OnCustom);
    PLATLINK_SetCustomCountCB(h, &custom, &QueryLog::OnCount);
    const unsigned ids[] = {4, 5, 6};
    // Text of 1,024 characters and a null text are both refused, and neither refusal uses up the
    // handle: the next valid start on it succeeds.
    EXPECT_EQ(PLATLINK_StartCustomQuery(h, ids, 3, 1, std::string(1024, 'x').c_str(), "ABC"), 1);
    EXPECT_EQ(PLATLINK_StartCustomQuery(h, ids, 3, 1, nullptr, "ABC"), 1);
    ASSERT_EQ(PLATLINK_StartCustomQuery(h, ids, 3, 1, "select fleet", "ABC"), 0);
    // Once a start was accepted, the handle takes no second one, whether the first query is still
    // running or has already ended.
    EXPECT_EQ(PLATLINK_StartCustomQuery(h, ids, 3, 1, "again", "ABC"), 1);
    ASSERT_TRUE(fdtest::WaitFor([&] { return custom.Ended(); }));
    EXPECT_EQ(PLATLINK_StartCustomQuery(h, ids, 3, 1, "again", "ABC"), 1);  // ended but present
    PLATLINK_CloseCustomQuery(h);
    // The data callback gets the real number of data bytes.
    EXPECT_EQ(custom.custom, std::vector<std::string>{"select fleet"});
    EXPECT_EQ(custom.counts, std::vector<intptr_t>{3});

    QueryLog tp;
    tp.recordSize = 64;
    PLATLINK_TPOpenTransPortData(&h, 0, 20);
    PLATLINK_TPSetTransPortMsgCB(h, &tp, &QueryLog::OnMsg);
    PLATLINK_TPSetTransPortDataCB(h, &tp, &QueryLog::OnRec);
    PLATLINK_TPSetTransPortDataCountCB(h, &tp, &QueryLog::OnCount);
    auto devs = fdtest::Idnos({"50001", "50002"});
    // The 77 given here is expected back at offset 32 of the record, behind the 32-byte device
    // identity. The records follow the order of the device list, so the second belongs to 50002.
    ASSERT_EQ(PLATLINK_TPStartTransPort(h, devs.data(), 2, 77, &begin, &end), 0);
    ASSERT_TRUE(fdtest::WaitFor([&] { return tp.Ended(); }));
    PLATLINK_TPCloseTransPort(h);
    ASSERT_EQ(tp.recs.size(), 2u);
    EXPECT_EQ(Str(tp.recs[1].data(), 32), "50002");
    EXPECT_EQ(U32(tp.recs[1].data() + 32), 77u);

    // download tasks added through the download family come back from the query of
    // their vehicles (the identity at offset 4)
    std::vector<uint8_t> tasks(2 * 688, 0);
    // The buffer is zero-filled, so copying the five characters without a terminator still leaves
    // a terminated string.
    std::memcpy(tasks.data() + 4, "50001", 5);
    std::memcpy(tasks.data() + 688 + 4, "50002", 5);
    // each runs on the queried day, 12:00 to 13:00 (year, month, weekday, day, hour)
    for (size_t t = 0; t < 2; ++t)
        for (size_t at : {76u, 92u}) {
            // The start time is at offset 76 and the end time 16 bytes later at 92. Five 16-bit
            // values cover year to hour; the zeroed rest stands for minute 0 and second 0. For the
            // second task the start is written at 688 + 76 = 764.
            const uint16_t v[5] = {2024, 5, 0, 1, uint16_t(at == 76 ? 12 : 13)};
            std::memcpy(tasks.data() + 688 * t + at, v, sizeof v);
        }
    std::atomic<int> added{0};
    // Both tasks go in one call, and type 3 is expected once for the whole call, not once per
    // task.
    PLATLINK_MCAddDevDloadTask(tasks.data(), 2, &added, [](int type, void*, void* u) {
        if (type == 3) ++*static_cast<std::atomic<int>*>(u);
    }, &h);
    // The query below must not start before the tasks are stored, or it could find fewer than two.
    ASSERT_TRUE(fdtest::WaitFor([&] { return added.load() == 1; }));
    PLATLINK_CMDReleaseHandle(h);
    // the task query's times are system times (16-bit year, month, weekday, day, hour...)
    PLATLINK_QueryTime dayBegin{}, dayEnd{};
    const uint16_t from[8] = {2024, 5, 0, 1, 0, 0, 0, 0}, to[8] = {2024, 5, 0, 1, 23, 59, 59, 0};
    // The eight 16-bit values fill 16 bytes and are laid over the struct as raw bytes. Assigning
    // them to its fields, as begin and end do, would give a different layout.
    std::memcpy(&dayBegin, from, sizeof from);
    std::memcpy(&dayEnd, to, sizeof to);
    QueryLog dl;
    dl.recordSize = 688;
    dl.countIsAddress = false;
    PLATLINK_OpenDloadTaskQuery(&h, 0, 20);
    PLATLINK_SetDloadTaskQueryMsgCB(h, &dl, &QueryLog::OnMsg);
    PLATLINK_SetDloadTaskQueryDataCB(h, &dl, &QueryLog::OnRec);
    PLATLINK_SetDloadTaskQueryCountCB(h, &dl, &QueryLog::OnCount);
    // a filter longer than its field is refused, never cut
    EXPECT_NE(PLATLINK_StartDloadTaskQuery(h, devs.data(), 2, 0xFFFFFFFFu, std::string(256, 'x').c_str(), &dayBegin, &dayEnd), 0);
    // The handle that just refused the long filter still accepts a valid start; the empty filter
    // lets both tasks through.
    ASSERT_EQ(PLATLINK_StartDloadTaskQuery(h, devs.data(), 2, 0xFFFFFFFFu, "", &dayBegin, &dayEnd), 0);
    ASSERT_TRUE(fdtest::WaitFor([&] { return dl.Ended(); }));
    PLATLINK_CloseDloadTaskQuery(h);
    ASSERT_EQ(dl.recs.size(), 2u);
    EXPECT_EQ(Str(dl.recs[1].data() + 4, 32), "50002");
    EXPECT_EQ(dl.counts, std::vector<intptr_t>{2});
}

// A new login learns the server's generation anew: after a second-generation server,
// a first-generation one is not asked in the newer form.
TEST_F(Query, ANewLoginForgetsThePreviousServersGeneration) {
    // The step from 2 to 1 is the one that catches a remembered generation; going back to 2 shows
    // the lower value does not stick either. A first-generation server is reported as 0, not 1.
    for (uint16_t version : {2, 1, 2}) {
        // SetUp has already logged in, so even the first round needs a logout before its own
        // login.
        PLATLINK_LogoutDirSvr();
        Login(version);
        EXPECT_EQ(PLATLINK_GetSvrVersion(), version == 2 ? 2 : 0) << version;
    }
}

TEST_F(Query, TracksFollowTheServerGeneration) {
    fleetsim::map2::TrackShape shape;
    shape.points = 5;
    fleetsim::map2::SetTrackShape(shape);
    // The track shape belongs to the simulator, not to this test. A destructor puts the default
    // back even when a failed ASSERT leaves the test early, so later tests see the usual track.
    struct Reset {
        ~Reset() { fleetsim::map2::SetTrackShape({}); }
    } reset;
    // Generation 2 has to come last: the fence query after the loop runs in that session and is
    // looked up under its second-generation request number.
    for (uint16_t version : {1, 2}) {
        PLATLINK_LogoutDirSvr();
        Login(version);
        QueryLog log;
        log.recordSize = 160;
        PLATLINK_HANDLE h = 0;
        PLATLINK_VTOpenVehiTrack(&h);
        PLATLINK_VTSetVTrackMsgCB(h, &log, &QueryLog::OnMsg);
        PLATLINK_VTSetVTrackDataCB(h, &log, &QueryLog::OnRec);
        PLATLINK_VTSetVTrackCountCB(h, &log, &QueryLog::OnCount);
        PLATLINK_VTSetVTrackDevCountCB(h, &log, &QueryLog::OnDevCount);
        ASSERT_EQ(PLATLINK_VTStartVehiTrack(h, "50001", &begin, &end, 1, 2, 3), 0);
        ASSERT_TRUE(fdtest::WaitFor([&] { return log.Ended(); }));
        EXPECT_EQ(PLATLINK_VTStopVehiTrack(h), 1);
        PLATLINK_VTCloseVehiTrack(h);
        // Tracks are asked for with request 1 on a first-generation server and 22 on a
        // second-generation one. As the numbers differ, the first round's request does not disturb
        // the second round's count.
        EXPECT_EQ(sim->data().requests(4, version == 2 ? 22 : 1).size(), 1u);
        ASSERT_EQ(log.recs.size(), 5u);
        // the fifth point's position (GPS record at 72, longitude 40 and latitude 44 into it)
        EXPECT_EQ(int32_t(U32(log.recs[4].data() + 72 + 40)), 114057868 - 5 * 40);
        // The latitude steps grow by 20 from 300, so five points add 1,700 and the fifth lies at
        // 22544799; the longitude falls by 40 per point, 200 in all.
        EXPECT_EQ(int32_t(U32(log.recs[4].data() + 72 + 44)), 22543099 + 300 + 320 + 340 + 360 + 380);
        EXPECT_EQ(log.counts, std::vector<intptr_t>{5});
        // the per-device count comes from second-generation servers only
        EXPECT_EQ(log.devCounts, version == 2 ? std::vector<intptr_t>{1} : std::vector<intptr_t>{});
        // The request body is 76 bytes long in both generations, so its length does not tell the
        // two forms apart.
        EXPECT_EQ(sim->data().requests(4, version == 2 ? 22 : 1)[0].size(), 76u);
    }
    QueryLog fence;
    fence.recordSize = 60;  // one hit per vehicle: both stay inside the area all along
    PLATLINK_HANDLE h = 0;
    PLATLINK_VTOpenVehiTrackInFence(&h);
    PLATLINK_VTSetVTrackInFenceMsgCB(h, &fence, &QueryLog::OnMsg);
    PLATLINK_VTSetVTrackInFenceDataCB(h, &fence, &QueryLog::OnRec);
    const unsigned ids[] = {1, 3};
    // A null list with a count of 2 and a valid list with a count of 0 are both refused with 1,
    // and the handle stays usable for the valid start below.
    EXPECT_EQ(PLATLINK_VTStartVehiTrackInFence(h, nullptr, 2, &begin, &end, 0, 0, "a", "b", 0), 1);
    EXPECT_EQ(PLATLINK_VTStartVehiTrackInFence(h, ids, 0, &begin, &end, 0, 0, "a", "b", 0), 1);
    // a coordinate list longer than its field is refused, never cut to another area
    EXPECT_EQ(PLATLINK_VTStartVehiTrackInFence(h, ids, 2, &begin, &end, 0, 0, std::string(256, '1').c_str(), "b", 0), 1);
    ASSERT_EQ(PLATLINK_VTStartVehiTrackInFence(h, ids, 2, &begin, &end, 0, 0, "113.8,114.2", "22.4,22.7", 0), 0);
    ASSERT_TRUE(fdtest::WaitFor([&] { return fence.Ended(); }));
    PLATLINK_VTCloseVehiTrackInFence(h);
    ASSERT_EQ(fence.recs.size(), 2u);
    EXPECT_EQ(U32(fence.recs[1].data()), 3u);
    auto req = sim->data().requests(4, 24);  // the last login reported generation 2
    ASSERT_EQ(req.size(), 1u);
    // A fixed part of 592 bytes is followed by the vehicle ids, 4 bytes each: two ids make the 8.
    EXPECT_EQ(req[0].size(), 592 + 8u);
    EXPECT_EQ(Str(req[0].data() + 304, 256), "22.4,22.7");
}

TEST_F(Query, FailuresAndMalformedPackets) {
    // The result of Start is left unchecked, since these failures are expected as messages. The
    // wait uses EXPECT, not ASSERT, so that the handle is closed even after a timeout and no
    // callback is left holding the caller's log.
    auto runAlarm = [&](QueryLog& log) {
        PLATLINK_HANDLE h = 0;
        PLATLINK_OpenAlarmQuery(&h, 0, 20);
        PLATLINK_SetAlarmQueryMsgCB(h, &log, &QueryLog::OnMsg);
        PLATLINK_SetAlarmQueryDataCB(h, &log, &QueryLog::OnRec);
        PLATLINK_SetAlarmQueryCountCB(h, &log, &QueryLog::OnCount);
        auto devs = fdtest::Idnos({"50001"});
        PLATLINK_StartAlarmQuery(h, devs.data(), 1, nullptr, 0, &begin, &end);
        EXPECT_TRUE(fdtest::WaitFor([&] { return log.Ended(); }, 15000));
        PLATLINK_CloseAlarmQuery(h);
    };
    struct Case {
        const char* name;
        fleetsim::DataFaults faults;
        // Message 1 is a failure and the code tells which: the server's own result (7 here), 110
        // for silence, 1 for a malformed packet, and 101 when the server cannot be reached, as at
        // the end of this test.
        std::pair<int, int> msg;
        size_t requests;
    };
    fleetsim::DataFaults refused, silent, shortPacket;
    refused.queryResult = 7;
    silent.querySilent = true;
    shortPacket.queryShortPacket = true;
    // Silence is cut to 600 ms so that the silent case fails well inside the 15 second wait of
    // runAlarm.
    platlink::GetTimings().dirSilenceMs = 600;
    platlink::GetTimings().dirKeepAliveMs = 100;
    const Case cases[] = {
        {"refused, not repeated", refused, {1, 7}, 1},
        {"silent after accepting", silent, {1, 110}, 1},
        {"record packet without its data", shortPacket, {1, 1}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim->data().SetFaults(c.faults);
        // The simulator keeps the requests of earlier cases, so the check uses the difference. A
        // difference of 1 proves the failed query was not sent again.
        const size_t before = sim->data().requests(4, 3).size();
        QueryLog log;
        log.recordSize = 748;
        runAlarm(log);
        EXPECT_EQ(log.msgs, (std::vector<std::pair<int, int>>{c.msg}));
        EXPECT_TRUE(log.recs.empty());
        EXPECT_EQ(sim->data().requests(4, 3).size() - before, c.requests);
    }
    // With the simulator stopped, Start can no longer reach a server, yet the failure still
    // arrives through the message callback.
    sim->Stop();
    QueryLog gone;
    runAlarm(gone);
    EXPECT_EQ(gone.msgs, (std::vector<std::pair<int, int>>{{1, 101}}));
}

TEST_F(Query, StopWhileRunningReportsNothing) {
    fleetsim::DataFaults silent;
    // A silent server sends no records and no end, so the query is still running when Stop is
    // called.
    silent.querySilent = true;
    sim->data().SetFaults(silent);
    QueryLog log;
    PLATLINK_HANDLE h = 0;
    PLATLINK_OpenUsrLogQuery(&h);
    PLATLINK_SetUsrLogMsgCB(h, &log, &QueryLog::OnMsg);
    ASSERT_EQ(PLATLINK_StartUsrLogQuery(h, nullptr, 0, &begin, &end), 0);
    // Wait until the server holds the request; stopping earlier might hit a query that had not
    // reached it yet. The 100 ms after it leave time for the accepting reply to be read.
    ASSERT_TRUE(fdtest::WaitFor([&] { return !sim->data().requests(4, 14).empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(PLATLINK_StopUsrLogQuery(h), 1);
    // Stop returned 1, this kind's success value, and that is all the caller learns: a stopped
    // query gives no end message.
    EXPECT_TRUE(log.msgs.empty());
    EXPECT_EQ(PLATLINK_CloseUsrLogQuery(h), 0);
    EXPECT_EQ(PLATLINK_StartUsrLogQuery(h, nullptr, 0, &begin, &end), 1);  // closed handle
}

}  // namespace
