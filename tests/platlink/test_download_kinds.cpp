// Configuration downloads against the simulator: content of every kind checked
// against the sample fleet, the set requests round-tripped through the server's
// stores, and the failures (refusals, retries, short bodies, broken replies).
#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "platlink/down_records.h"
#include "platlink/reply_body.h"
#include "offline_tasks.h"
#include "platlink/cmd_head.h"
#include "foundation/thread_base.h"
#include "test_download_session.h"

namespace {

using fdtest::Str;
using fdtest::U32;

// One captured callback. `bytes` is a copy, so it stays valid after the callback returns; in
// `raws`, `value` holds the body length instead of a pointer.
struct Rec {
    int type;
    intptr_t value;  // the record pointer as a value (for ends and ids)
    std::vector<uint8_t> bytes;
};

// Receives all three callback shapes, so one log can be registered for several callbacks of the
// same handle. `endCalls` counts the ends of all of them together: a test that registers two
// callbacks waits for 2. It is atomic so that a wait can poll it without the lock.
struct DownLog {
    std::mutex mu;
    // OnRec copies exactly this many bytes, so a size must not exceed the record delivered. Types
    // without an entry are logged with their pointer value only.
    std::map<int, size_t> sizes;  // bytes to copy per record type
    std::vector<Rec> recs;
    std::vector<Rec> ends;        // record callback ends: (2, code) or (3, 0)
    std::vector<Rec> msgs;        // message callback: (1, part, copy) and the ends
    std::vector<Rec> raws;
    std::atomic<int> endCalls{0};

    static void OnRec(int type, void* rec, void* user) {
        auto* l = static_cast<DownLog*>(user);
        std::lock_guard g(l->mu);
        // For the ends the pointer argument is a code and not an address, so they are sorted out
        // before anything is copied.
        if (type == 2 || type == 3) {
            l->ends.push_back({type, reinterpret_cast<intptr_t>(rec), {}});
            ++l->endCalls;
            return;
        }
        size_t n = l->sizes.count(type) ? l->sizes[type] : 0;
        const uint8_t* p = static_cast<const uint8_t*>(rec);
        l->recs.push_back({type, reinterpret_cast<intptr_t>(rec), n && p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{}});
    }
    static void OnMsg(int msg, int param, void* data, void* user) {
        auto* l = static_cast<DownLog*>(user);
        std::lock_guard g(l->mu);
        const uint8_t* p = static_cast<const uint8_t*>(data);
        std::vector<uint8_t> copy;
        // For msg 1 `param` is a part number and indexes the size table. The ends come with -1, so
        // the lookup has to stay behind the msg check.
        if (msg == 1 && p) copy.assign(p, p + platlink::kUserPartSizes[param]);
        // Both numbers are packed into one: part 2 becomes 102, the end (3, -1) becomes 299 and
        // the failure (2, -1) becomes 199.
        l->msgs.push_back({msg * 100 + param, reinterpret_cast<intptr_t>(data), copy});
        if (msg != 1) ++l->endCalls;
    }
    static void OnRaw(int type, void* body, int len, void* user) {
        auto* l = static_cast<DownLog*>(user);
        std::lock_guard g(l->mu);
        const uint8_t* p = static_cast<const uint8_t*>(body);
        l->raws.push_back({type, len, p ? std::vector<uint8_t>(p, p + len) : std::vector<uint8_t>{}});
        // Type 3 can carry a body of its own, as transparent data does, so the bytes are stored
        // before the end is counted.
        if (type == 2 || type == 3) ++l->endCalls;
    }
    std::vector<Rec> Of(int type) {
        // Returns copies in order of arrival. The order between different types is lost here;
        // tests that check it read `recs`.
        std::lock_guard g(mu);
        std::vector<Rec> out;
        for (auto& r : recs)
            if (r.type == type) out.push_back(r);
        return out;
    }
};

class Download : public fdtest::SimSession {
protected:
    void SetUp() override {
        SimSession::SetUp();
        Login();
    }
    // Registers the record callback, starts, waits for the end and closes.
    void Run(PLATLINK_HANDLE h, DownLog& log, int (*start)(PLATLINK_HANDLE), int expectedEnds = 1) {
        // The caller has to open the handle and register its callbacks first. A failed ASSERT
        // leaves only this function, not the test that called it.
        ASSERT_NE(h, 0u);
        ASSERT_EQ(start(h), 0);
        ASSERT_TRUE(fdtest::WaitFor([&] { return log.endCalls >= expectedEnds; }));
        // Gives an unwanted second end time to arrive before the test counts the ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Stop still returns 0 after the run has ended by itself, because the finished worker
        // stays with the handle until it is stopped or closed.
        EXPECT_EQ(PLATLINK_DOWNStopAppInfo(h), 0);  // any stop name stops any download
        EXPECT_EQ(PLATLINK_DOWNCloseAppInfo(h), 0);
    }
};

TEST_F(Download, AppInfoCarriesTheServersAddresses) {
    DownLog log;
    log.sizes[1] = platlink::kAppInfoSize;
    PLATLINK_HANDLE h = 0;
    ASSERT_EQ(PLATLINK_DOWNOpenAppInfo(&h), 0);
    PLATLINK_DOWNRegAppInfoCB(h, &log, &DownLog::OnRec);
    Run(h, log, PLATLINK_DOWNStartAppInfo);
    auto recs = log.Of(1);
    // This has to be an ASSERT, as the first record's bytes are read right after it.
    ASSERT_EQ(recs.size(), 1u);
    const uint8_t* r = recs[0].bytes.data();
    EXPECT_EQ(U32(r + 4), 8088u);
    EXPECT_EQ(Str(r + 8, 128), "127.0.0.1");
    EXPECT_EQ(Str(r + 136, 128), "127.0.0.1:6604");
    EXPECT_EQ(r[297], 3);
    EXPECT_EQ(U32(r + 300), 30102u);
    ASSERT_EQ(log.ends.size(), 1u);
    EXPECT_EQ(log.ends[0].type, 3);
    // The request names the product.
    auto reqs = sim->data().requests(6, 17);
    ASSERT_EQ(reqs.size(), 1u);
    // The body keeps its full 260 bytes however short the text in it is.
    EXPECT_EQ(reqs[0].size(), 260u);
    EXPECT_EQ(Str(reqs[0].data(), 260), "velmor");
}

// A download whose worker cannot be started ends at once as failed: whoever waits
// for its end (the login's loader) is told instead of waiting for ever.
TEST_F(Download, AStartWithoutAThreadEndsAsFailedAtOnce) {
    DownLog log;
    PLATLINK_HANDLE h = 0;
    ASSERT_EQ(PLATLINK_DOWNOpenAppInfo(&h), 0);
    PLATLINK_DOWNRegAppInfoCB(h, &log, &DownLog::OnRec);
    // The failure is switched on just for this one Start and off again straight after, so that the
    // second run gets its thread.
    CThreadBase::FailStartsForTesting(1);
    EXPECT_NE(PLATLINK_DOWNStartAppInfo(h), 0);
    CThreadBase::FailStartsForTesting(0);
    // Checked without a wait: the end is reported from within the failing Start, before it
    // returns.
    ASSERT_EQ(log.ends.size(), 1u);
    EXPECT_EQ(log.ends[0].type, 2);
    EXPECT_TRUE(log.Of(1).empty());
    // the handle starts again once a thread is to be had
    Run(h, log, PLATLINK_DOWNStartAppInfo, 2);
    // Run waited for two ends in total, because the log still counts the one from the failed
    // start.
    ASSERT_EQ(log.ends.size(), 2u);
    EXPECT_EQ(log.ends[1].type, 3);
}

TEST_F(Download, DeviceListGivesGroupsThenVehicles) {
    // The setting changes which request is sent, 32 or 60, but not the records that come back, so
    // both rounds share the same checks.
    for (int extended : {0, 1}) {
        DownLog log;
        log.sizes[0] = platlink::kDevInfoSize;
        log.sizes[1] = platlink::kGroupSize;
        PLATLINK_HANDLE h = 0;
        ASSERT_EQ(PLATLINK_DEVOpenDevDownEx(&h), 0);
        PLATLINK_DEVSetCharEx(h, extended);
        PLATLINK_DEVRegDevDownCBEx(h, &log, &DownLog::OnRec);
        ASSERT_NE(h, 0u);
        ASSERT_EQ(PLATLINK_DEVStartDevDownEx(h, 0, 0), 0);
        ASSERT_TRUE(fdtest::WaitFor([&] { return log.endCalls >= 1; }));
        PLATLINK_DEVCloseDevDownEx(h);
        // Each round uses a request number of its own, so one round's request does not disturb the
        // other's count.
        EXPECT_EQ(sim->data().requests(2, extended ? 60 : 32).size(), 1u);
        std::vector<int> types;
        for (auto& r : log.recs) types.push_back(r.type);
        // Type 1 is a group and type 0 a vehicle. The groups have to come first, which only the
        // unfiltered list can show.
        EXPECT_EQ(types, (std::vector<int>{1, 1, 1, 0, 0, 0}));
        auto groups = log.Of(1), vehicles = log.Of(0);
        ASSERT_EQ(groups.size(), 3u);
        EXPECT_EQ(Str(groups[1].bytes.data() + 4, 32), "North depot");
        EXPECT_EQ(U32(groups[1].bytes.data() + 36), 1u);
        ASSERT_EQ(vehicles.size(), 3u);
        EXPECT_EQ(U32(vehicles[2].bytes.data()), 3u);
        EXPECT_EQ(Str(vehicles[2].bytes.data() + 4, 32), "VAN-201");
        EXPECT_EQ(Str(vehicles[2].bytes.data() + 36, 32), "Van 201");
        EXPECT_EQ(U32(vehicles[2].bytes.data() + 92), 3u);
    }
}

TEST_F(Download, NewerServerListsRelationsOrTheRawBody) {
    // SetUp has already logged in, so that session is closed before the login with 2 that selects
    // the newer list.
    PLATLINK_LogoutDirSvr();
    Login(2);
    DownLog log;
    log.sizes[4] = platlink::kRelationSize;
    PLATLINK_HANDLE h = 0;
    ASSERT_EQ(PLATLINK_DEVOpenDevDownEx(&h), 0);
    PLATLINK_DEVSetCharEx(h, 1);  // ignored by the newer list
    PLATLINK_DEVRegDevDownCBEx(h, &log, &DownLog::OnRec);
    // The lambda adapts a start with three arguments to the one-argument form Run takes. It
    // captures nothing, so the unary plus can turn it into a plain function pointer.
    Run(h, log, +[](PLATLINK_HANDLE x) { return PLATLINK_DEVStartDevDownEx(x, 0, 0); });
    std::vector<int> types;
    for (auto& r : log.recs) types.push_back(r.type);
    // The newer list adds type 4, the relations, after the vehicles. Four relations for three
    // vehicles mean that a vehicle with several devices gets a record for each.
    EXPECT_EQ(types, (std::vector<int>{1, 1, 1, 0, 0, 0, 4, 4, 4, 4}));
    auto rel = log.Of(4);
    EXPECT_EQ(Str(rel[3].bytes.data() + 4, 32), "VAN-201");
    EXPECT_EQ(Str(rel[3].bytes.data() + 36, 32), "50004");
    EXPECT_EQ(rel[2].bytes[256], 1);  // main device
    EXPECT_EQ(rel[3].bytes[256], 0);
    EXPECT_EQ(Str(rel[0].bytes.data() + 84, 40), "1,2");

    // With a raw-reply callback the body goes out whole and alone.
    DownLog raw;
    ASSERT_EQ(PLATLINK_DEVOpenDevDownEx(&h), 0);
    PLATLINK_DEVRegDevDownCBEx(h, &raw, &DownLog::OnRec);
    PLATLINK_DEVRegDevDownDataCBEx(h, &raw, &DownLog::OnRaw);
    ASSERT_EQ(PLATLINK_DEVStartDevDownEx(h, 0, 0), 0);
    // Both callbacks report the end, so the log counts two although only one of them receives the
    // body.
    ASSERT_TRUE(fdtest::WaitFor([&] { return raw.endCalls >= 2; }));
    PLATLINK_DEVCloseDevDownEx(h);
    EXPECT_TRUE(raw.recs.empty());
    ASSERT_EQ(raw.raws.size(), 2u);
    EXPECT_EQ(raw.raws[0].type, 5);
    // 12 bytes come before the records of three groups, three vehicles and four relations: 12 +
    // 312 + 2568 + 3840 = 6732.
    EXPECT_EQ(raw.raws[0].bytes.size(), 12 + 3 * 104 + 3 * 856 + 4 * 960u);
    EXPECT_EQ(raw.raws[1].type, 3);

    // The callback may keep the body where it lies: held, it outlives the
    // callback and the download; outside the callback there is nothing to hold.
    struct Held {
        // Kept in the struct because the callback needs the handle to take its hold.
        PLATLINK_HANDLE h = 0;
        std::atomic<const uint8_t*> body{nullptr};
        void* held = nullptr;
        size_t length = 0;
        std::vector<uint8_t> copy;
        // Set by the end callback, after the body callback has filled the other fields, so the
        // test may read them once it sees this value.
        std::atomic<int> ended{0};
    } held;
    ASSERT_EQ(PLATLINK_DEVOpenDevDownEx(&held.h), 0);
    EXPECT_EQ(PLATLINK_DEVHoldDevDownData(held.h), nullptr);
    PLATLINK_DEVRegDevDownDataCBEx(held.h, &held, [](int type, void* body, int length, void* user) {
        auto* self = static_cast<Held*>(user);
        if (type == 5) {
            self->held = PLATLINK_DEVHoldDevDownData(self->h);
            // An independent copy made during the callback is the reference for the held body
            // after the download is closed.
            self->copy.assign(static_cast<uint8_t*>(body), static_cast<uint8_t*>(body) + length);
            self->length = size_t(length);
            self->body = static_cast<const uint8_t*>(body);
        } else {
            self->ended = 1;
        }
    });
    ASSERT_EQ(PLATLINK_DEVStartDevDownEx(held.h, 0, 0), 0);
    ASSERT_TRUE(fdtest::WaitFor([&] { return held.ended.load() != 0; }));
    PLATLINK_DEVStopDevDownEx(held.h);
    PLATLINK_DEVCloseDevDownEx(held.h);
    ASSERT_NE(held.held, nullptr);
    // The comparison reads the held memory itself, so it has to come before FreeHeldData gives
    // that memory back.
    EXPECT_EQ(std::vector<uint8_t>(held.body.load(), held.body.load() + held.length), held.copy);
    PLATLINK_FreeHeldData(held.held);
    EXPECT_EQ(PLATLINK_DEVHoldDevDownData(held.h), nullptr);  // closed
}

TEST_F(Download, RecordListsMatchTheFleet) {
    // A row holds the entry points of one download kind, so another list can be covered by adding
    // a row. `textAt` plus 32 must stay within `size`, because no more than `size` bytes of a
    // record are kept.
    struct Case {
        const char* name;
        int (*open)(PLATLINK_HANDLE*);
        int (*reg)(PLATLINK_HANDLE, void*, FUNDownDataCB);
        int (*start)(PLATLINK_HANDLE);
        size_t size;
        std::vector<std::string> firstTexts;  // text at `textAt` of each record
        size_t textAt;
    };
    const Case cases[] = {
        {"drive status", PLATLINK_USROpenVehiDirveStatus, PLATLINK_USRSetVehiDirveStatus, PLATLINK_USRStartVehiDirveStatus,
         1088, {"BUS-101", "BUS-102", "VAN-201"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DownLog log;
        log.sizes[1] = c.size;
        PLATLINK_HANDLE h = 0;
        ASSERT_EQ(c.open(&h), 0);
        c.reg(h, &log, &DownLog::OnRec);
        Run(h, log, c.start);
        auto recs = log.Of(1);
        std::vector<std::string> texts;
        for (auto& r : recs) texts.push_back(Str(r.bytes.data() + c.textAt, 32));
        EXPECT_EQ(texts, c.firstTexts);
    }
}

TEST_F(Download, AlarmShieldMarkersAndLines) {
    DownLog shield;
    // Only the number at the start of each record is checked, so four bytes are enough.
    shield.sizes[1] = 4;
    PLATLINK_HANDLE h = 0;
    ASSERT_EQ(PLATLINK_DEVOpenArmShieldDown(&h), 0);
    PLATLINK_DEVRegArmShieldDownCB(h, &shield, &DownLog::OnRec);
    Run(h, shield, PLATLINK_DEVStartArmShieldDown);
    std::vector<uint32_t> types;
    for (auto& r : shield.Of(1)) types.push_back(U32(r.bytes.data()));
    EXPECT_EQ(types, (std::vector<uint32_t>{2, 11, 49}));

    DownLog map;
    map.sizes[4] = platlink::kMarkerSize;
    // 64 bytes cover all that is read from a line: the id at 0 and the name from 20 to 51.
    map.sizes[5] = 64;
    ASSERT_EQ(PLATLINK_DEVOpenMapTabDown(&h), 0);
    PLATLINK_DEVRegMapTabDownCB(h, &map, &DownLog::OnRec);
    Run(h, map, PLATLINK_DEVStartMapTabDown);
    auto markers = map.Of(4), lines = map.Of(5);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(U32(markers[1].bytes.data()), 8u);
    EXPECT_EQ(U32(markers[1].bytes.data() + 4), 1u);  // a point
    EXPECT_EQ(Str(markers[1].bytes.data() + 20, 32), "Fuel stop");
    EXPECT_EQ(Str(markers[1].bytes.data() + 308, 256), "22.60");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(U32(lines[0].bytes.data()), 21u);
    EXPECT_EQ(Str(lines[0].bytes.data() + 20, 32), "Route 1");
}

TEST_F(Download, UserConfigurationPartsFollowTheMask) {
    struct Case {
        // Bit n of the mask asks for part n: 0x25 is 100101 in binary and gives parts 0, 2 and 5,
        // and 0x02 gives part 1 alone. Parts arrive in ascending order.
        uint32_t mask;
        std::vector<int> parts;
    } cases[] = {{0x3F, {0, 1, 2, 3, 4, 5}}, {0x25, {0, 2, 5}}, {0x02, {1}}};
    for (const auto& c : cases) {
        DownLog log;
        PLATLINK_HANDLE h = 0;
        ASSERT_EQ(PLATLINK_DEVOpenUserInfoDown(&h), 0);
        PLATLINK_DEVSetUserInfoConfigDown(h, c.mask);
        PLATLINK_DEVRegUserInfoDownCB(h, &log, &DownLog::OnMsg);
        Run(h, log, PLATLINK_DEVStartUserInfoDown);
        std::vector<int> parts;
        std::map<int, std::vector<uint8_t>> got;
        // Undoes the packing of OnMsg: 102 divided by 100 is 1, with part 2 as the remainder,
        // while the end 299 gives 2 and is left out.
        for (auto& m : log.msgs)
            if (m.type / 100 == 1) parts.push_back(m.type % 100), got[m.type % 100] = m.bytes;
        EXPECT_EQ(parts, c.parts) << c.mask;
        EXPECT_EQ(log.msgs.back().type, 300 - 1);  // (3, -1): finished
        // Parts that were not asked for are missing from the map, and indexing one would insert an
        // empty vector with nothing to read.
        if (got.count(0)) {
            EXPECT_EQ(U32(got[0].data()), 1u);
        }
        if (got.count(2)) {
            EXPECT_EQ(U32(got[2].data() + 4), 114057868u);
            EXPECT_EQ(U32(got[2].data() + 12), 12u);
        }
        if (got.count(5)) {
            EXPECT_EQ(got[5][0], 1);
            EXPECT_EQ(got[5][11], 0);
        }
    }
}

TEST_F(Download, SubUsersDeviceStatusAndAddresses) {
    DownLog subs;
    subs.sizes[1] = platlink::kSubUserSize;
    PLATLINK_HANDLE h = 0;
    ASSERT_EQ(PLATLINK_USROpenDownUsrList(&h, 1, 0), 0);
    PLATLINK_USRSetDownUsrListCB(h, &subs, &DownLog::OnRec);
    Run(h, subs, PLATLINK_USRStartDownUsrList);
    std::vector<std::string> names;
    for (auto& r : subs.Of(1)) names.push_back(Str(r.bytes.data() + 4, 32));
    EXPECT_EQ(names, (std::vector<std::string>{"operator", "nopass"}));

    auto ids = fdtest::Idnos({"50001", "nosuch", "50003"});
    DownLog status;
    status.sizes[1] = platlink::kVehicleStateSize;
    ASSERT_EQ(PLATLINK_DEVOpenDevStatusDown(&h), 0);
    PLATLINK_DEVSetStatusDevice(h, ids.data(), 3);
    PLATLINK_DEVRegDevStatusCB(h, &status, &DownLog::OnRec);
    Run(h, status, PLATLINK_DEVStartDevStatusDown);
    auto states = status.Of(1);
    // The answer has one record per id asked for, in the order asked. The unknown id in the middle
    // keeps its place, so a caller can match records to ids by position.
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(Str(states[0].bytes.data(), 32), "50001");
    EXPECT_EQ(int32_t(U32(states[0].bytes.data() + 72)), 114057868);
    EXPECT_EQ(Str(states[1].bytes.data(), 32), "nosuch");
    EXPECT_EQ(U32(states[1].bytes.data() + 32), 0u);
    EXPECT_EQ(int32_t(U32(states[2].bytes.data() + 76)), 22500000);

    DownLog raw;
    ASSERT_EQ(PLATLINK_DEVOpenDevStatusDown(&h), 0);
    PLATLINK_DEVSetStatusDevice(h, ids.data(), 3);
    PLATLINK_DEVRegDevStatusCB(h, &raw, &DownLog::OnRec);
    PLATLINK_DEVRegDevStatusCBEx(h, &raw, &DownLog::OnRaw);
    // Two callbacks are registered, so two ends are awaited. The raw one takes the records away
    // from the record callback, which is left with its end.
    Run(h, raw, PLATLINK_DEVStartDevStatusDown, 2);
    EXPECT_TRUE(raw.Of(1).empty());
    ASSERT_FALSE(raw.raws.empty());
    EXPECT_EQ(raw.raws[0].type, 1);
    // For the three devices that is 312 + 3 = 315 bytes.
    EXPECT_EQ(raw.raws[0].bytes.size(), 3 * 104u + 3);  // the records, then a status byte each

    DownLog ips;
    ips.sizes[1] = platlink::kDevIpSize;
    ASSERT_EQ(PLATLINK_DEVOpenGetDevIP(&h), 0);
    PLATLINK_DEVSetGetDevIPCB(h, &ips, &DownLog::OnRec);
    // This start takes the device list itself. A lambda adapting it for Run would have to capture
    // the list and could then not become a function pointer, so the steps are written out.
    auto one = fdtest::Idnos({"50001"});
    ASSERT_EQ(PLATLINK_DEVStartGetDevIP(h, one.data(), 1), 0);
    ASSERT_TRUE(fdtest::WaitFor([&] { return ips.endCalls >= 1; }));
    PLATLINK_DEVCloseGetDevIP(h);
    ASSERT_EQ(ips.Of(1).size(), 1u);
    EXPECT_EQ(Str(ips.Of(1)[0].bytes.data() + 32, 32), "10.1.0.1");
}

TEST_F(Download, TransparentDataEndsWithTheRawBodyAlone) {
    DownLog log;
    PLATLINK_HANDLE h = 0;
    ASSERT_EQ(PLATLINK_OpenUserTransparent(&h), 0);
    const char bytes[] = "query:fleet";
    // `sizeof` counts the terminating zero, so 12 bytes go out for 11 characters, and the reply is
    // compared with all 12.
    PLATLINK_SetUserTransData(h, bytes, sizeof bytes);
    PLATLINK_RegUserTransparentCB(h, &log, &DownLog::OnRaw);
    // Registered only to show that it stays silent: the body and the end arrive together through
    // the raw callback.
    PLATLINK_DEVRegDevDownCBEx(h, &log, &DownLog::OnRec);
    ASSERT_EQ(PLATLINK_StartUserTransparent(h), 0);
    ASSERT_TRUE(fdtest::WaitFor([&] { return !log.raws.empty(); }));
    // Leaves time for a second raw call or a record end that should not come.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    PLATLINK_CloseUserTransparent(h);
    ASSERT_EQ(log.raws.size(), 1u);
    EXPECT_EQ(log.raws[0].type, 3);
    EXPECT_EQ(std::string(log.raws[0].bytes.begin(), log.raws[0].bytes.end()), std::string(bytes, sizeof bytes));
    EXPECT_TRUE(log.ends.empty());
}

TEST_F(Download, SetRequestsRoundTripThroughTheServer) {
    // oil-resistance tables and snapshot plans: set, then read back
    struct Case {
        int (*set)(const void*, int, void*, FUNDownDataCB, PLATLINK_HANDLE*);
        int (*open)(PLATLINK_HANDLE*);
        int (*reg)(PLATLINK_HANDLE, void*, FUNDownDataCB);
        int (*start)(PLATLINK_HANDLE);
        size_t size;
    } cases[] = {
        {PLATLINK_MCSetDevOliResistance, PLATLINK_USROpenDevOliResistance, PLATLINK_USRSetDevOliResistanceCB,
         PLATLINK_USRStartDevOliResistance, platlink::kOilResistanceSize},
        {PLATLINK_MCSetDevSnapshotPlan, PLATLINK_USROpenDevSnapshotPlan, PLATLINK_USRSetDevSnapshotPlanCB,
         PLATLINK_USRStartDevSnapshotPlan, platlink::kSnapshotPlanSize},
    };
    for (const auto& c : cases) {
        // Two records, because comparing the second one after reading back also proves the record
        // size and the order.
        std::vector<uint8_t> records(2 * c.size);
        // The bytes step by 7 and wrap at 256, so byte 37 is 259 - 256 = 3. The pattern repeats
        // only after 256 bytes, and a smaller shift is noticed.
        for (size_t i = 0; i < records.size(); ++i) records[i] = uint8_t(i * 7);
        DownLog set;
        PLATLINK_HANDLE h = 0;
        // A set call opens, registers and starts in one step and hands back the handle, which is
        // then released with CMDReleaseHandle instead of going through Run.
        ASSERT_EQ(c.set(records.data(), 2, &set, &DownLog::OnRec, &h), 0);
        ASSERT_NE(h, 0u);
        ASSERT_TRUE(fdtest::WaitFor([&] { return set.endCalls >= 1; }));
        EXPECT_EQ(PLATLINK_CMDReleaseHandle(h), 0);
        ASSERT_EQ(set.recs.size(), 1u);
        EXPECT_EQ(set.recs[0].value, 0);  // cb(1, null)

        DownLog get;
        get.sizes[1] = c.size;
        ASSERT_EQ(c.open(&h), 0);
        c.reg(h, &get, &DownLog::OnRec);
        Run(h, get, c.start);
        auto recs = get.Of(1);
        ASSERT_EQ(recs.size(), 2u);
        EXPECT_EQ(recs[1].bytes, std::vector<uint8_t>(records.begin() + long(c.size), records.end()));
    }

    // fences: set one with points, read it back, delete it
    std::vector<uint8_t> fence(platlink::kFenceSize, 0x11), points(3 * 32, 0x22);
    DownLog set;
    PLATLINK_HANDLE h = 0;
    PLATLINK_MCSetDevFence(fence.data(), points.data(), 3, &set, &DownLog::OnRec, &h);
    ASSERT_TRUE(fdtest::WaitFor([&] { return set.endCalls >= 1; }));
    PLATLINK_CMDReleaseHandle(h);
    auto req = sim->data().requests(6, 62);
    ASSERT_EQ(req.size(), 1u);
    // The fence takes 608 bytes with the point count at 604, followed by three points of 32 bytes.
    ASSERT_EQ(req[0].size(), 608 + 96u);
    EXPECT_EQ(U32(req[0].data() + 604), 3u);
    DownLog fences;
    fences.sizes[1] = platlink::kFenceSize;
    PLATLINK_USROpenDevFence(&h);
    PLATLINK_USRSetDevFence(h, &fences, &DownLog::OnRec);
    Run(h, fences, PLATLINK_USRStartDevFence);
    ASSERT_EQ(fences.Of(1).size(), 1u);
    // The delete needs the id under which the server lists the fence, so it is taken from the
    // record read back.
    const uint32_t id = U32(fences.Of(1)[0].bytes.data());
    DownLog del;
    PLATLINK_MCDelDevFence(&id, 1, &del, &DownLog::OnRec, &h);
    ASSERT_TRUE(fdtest::WaitFor([&] { return del.endCalls >= 1; }));
    PLATLINK_CMDReleaseHandle(h);
    DownLog none;
    PLATLINK_USROpenDevFence(&h);
    PLATLINK_USRSetDevFence(h, &none, &DownLog::OnRec);
    Run(h, none, PLATLINK_USRStartDevFence);
    // The deletion is confirmed by a new download, not by the reply to the delete. An empty list
    // still ends the run, just without records.
    EXPECT_TRUE(none.Of(1).empty());

    // a map line added comes back with its new id and in the map download
    std::vector<uint8_t> line(platlink::kMapLineSize, 0);
    // The buffer is filled with zeros, so the nine characters are terminated without copying a
    // terminator. The name sits at 20, where the map download also has it.
    std::memcpy(line.data() + 20, "Ring road", 9);
    DownLog add;
    PLATLINK_CMDAddMapLine(line.data(), &add, &DownLog::OnRec, &h);
    ASSERT_TRUE(fdtest::WaitFor([&] { return add.endCalls >= 1; }));
    PLATLINK_CMDReleaseHandle(h);
    ASSERT_EQ(add.recs.size(), 1u);
    // Here the pointer argument is the new id itself and must not be dereferenced. The log has no
    // size for type 1, so OnRec copies nothing.
    const intptr_t lineId = add.recs[0].value;
    EXPECT_GT(lineId, 0);
    DownLog map;
    map.sizes[5] = 64;
    PLATLINK_DEVOpenMapTabDown(&h);
    PLATLINK_DEVRegMapTabDownCB(h, &map, &DownLog::OnRec);
    Run(h, map, PLATLINK_DEVStartMapTabDown);
    auto lines = map.Of(5);
    // The sample fleet's own line comes first and the added one after it.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(intptr_t(U32(lines[1].bytes.data())), lineId);
    EXPECT_EQ(Str(lines[1].bytes.data() + 20, 32), "Ring road");
}

TEST_F(Download, OfflineFilesOfAFamilyFilteredByName) {
    // two files of the family (protocol 7, factory 1, type 2, value 3), one of another
    auto record = [](const char* name, uint8_t protocol) {
        // The simulator's file record has the name at 0 and the four family values at 112 to 115;
        // these bytes decide which queries find the file.
        std::vector<uint8_t> r(232, 0);
        std::memcpy(r.data(), name, std::strlen(name));
        platlink::PutU32(&r[108], 2);
        r[112] = protocol, r[113] = 1, r[114] = 2, r[115] = 3;
        return r;
    };
    const int32_t first = fleetsim::OfflineTasksAddFile(*sim, record("fw-a.bin", 7), "a");
    fleetsim::OfflineTasksAddFile(*sim, record("maps.pak", 7), "b");
    fleetsim::OfflineTasksAddFile(*sim, record("fw-c.bin", 8), "c");
    auto query = [&](const char* filter) {
        DownLog log;
        log.sizes[1] = platlink::kOflFileSize;
        PLATLINK_HANDLE h = 0;
        PLATLINK_OFLOpenGetFileInfo(&h);
        // The last four arguments are the family, in the order of bytes 112 to 115 of the record
        // above.
        EXPECT_EQ(PLATLINK_OFLSetGetFileInfo(h, 2, 7, 1, 2, 3), 0);
        EXPECT_EQ(PLATLINK_OFLSetQueryInfo(h, filter, nullptr, nullptr), 0);
        PLATLINK_OFLSetGetFileInfoCB(h, &log, &DownLog::OnRec);
        Run(h, log, PLATLINK_OFLStartGetOflFileInfo);
        std::vector<std::string> names;
        for (auto& r : log.Of(1)) names.push_back(Str(r.bytes.data() + 4, 64));
        // The second value is the id at the start of the first record, or 0 when nothing was
        // found.
        return std::make_pair(names, log.Of(1).empty() ? 0 : int(U32(log.Of(1)[0].bytes.data())));
    };
    // An empty filter selects the whole family; fw-c.bin is missing because its protocol is 8.
    const auto all = query("");
    EXPECT_EQ(all.first, (std::vector<std::string>{"fw-a.bin", "maps.pak"}));
    EXPECT_EQ(all.second, first);
    // fw-c.bin matches the name too but stays out, as the filter only narrows the list within the
    // family.
    EXPECT_EQ(query("fw").first, std::vector<std::string>{"fw-a.bin"});
    // the request: family values first, the name filter at 52 (64 bytes), 116-131 zero
    const std::string longFilter(80, 'n');
    // 80 characters meet a field of 64, so the text has to be cut there. Anything longer would run
    // into byte 116, which is 52 + 64, and the 16 bytes from there on must be zero.
    query(longFilter.c_str());
    const auto reqs = fleetsim::OfflineTasksRequests(*sim, 72);
    // One request per query in the order made, so index 1 is the "fw" query and index 2 the long
    // one.
    ASSERT_EQ(reqs.size(), 3u);
    ASSERT_EQ(reqs[2].size(), 132u);
    EXPECT_EQ(U32(reqs[2].data() + 4), 7u);
    EXPECT_EQ(Str(reqs[1].data() + 52, 64), "fw");
    // A full field has no terminator, so all 64 bytes are compared instead of reading it as text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reqs[2].data() + 52), 64), std::string(64, 'n'));
    EXPECT_EQ(std::vector<uint8_t>(reqs[2].begin() + 116, reqs[2].end()), std::vector<uint8_t>(16, 0));
}

TEST_F(Download, OfflineTasksAreSetCopiedAndDeleted) {
    // The download delivers a task and a file record as one block, so both sizes are copied
    // together.
    const size_t block = platlink::kOflTaskSize + platlink::kOflFileSize;
    // the task's device (IDNO at 4 of the block) and its file id, or "" when none came
    auto getTask = [&](const char* dev) {
        DownLog log;
        log.sizes[1] = block;
        PLATLINK_HANDLE h = 0;
        PLATLINK_OFLOpenGetDevOflTask(&h);
        PLATLINK_OFLSetGetDevTaskInfo(h, dev, 2);
        PLATLINK_OFLSetGetDevTaskCB(h, &log, &DownLog::OnRec);
        Run(h, log, PLATLINK_OFLStartGetDevTask);
        auto recs = log.Of(1);
        // Device and file id are joined, "50001/31" for example, so one comparison covers both.
        return recs.empty() ? std::string() : Str(recs[0].bytes.data() + 4, 40) + "/" + std::to_string(U32(recs[0].bytes.data() + 48));
    };
    EXPECT_EQ(getTask("50001"), "");  // an empty body delivers nothing
    const auto taskReq = fleetsim::OfflineTasksRequests(*sim, 74);
    ASSERT_EQ(taskReq.size(), 1u);
    ASSERT_EQ(taskReq[0].size(), 60u);
    EXPECT_EQ(Str(taskReq[0].data(), 40), "50001");
    EXPECT_EQ(U32(taskReq[0].data() + 40), 2u);

    std::vector<uint8_t> task(platlink::kOflTaskSize, 0);
    std::memcpy(task.data() + 4, "50001", 5);
    platlink::PutU32(task.data() + 44, 2);
    platlink::PutU32(task.data() + 48, 31);
    DownLog set;
    PLATLINK_HANDLE h = 0;
    PLATLINK_MCSetDevOflTask(task.data(), &set, &DownLog::OnRec, &h);
    ASSERT_TRUE(fdtest::WaitFor([&] { return set.endCalls >= 1; }));
    PLATLINK_CMDReleaseHandle(h);
    EXPECT_EQ(set.ends[0].type, 3);
    EXPECT_EQ(getTask("50001"), "50001/31");

    auto targets = fdtest::Idnos({"50002", "50003"});
    DownLog copy;
    PLATLINK_MCCopyDevOflTask(targets.data(), 2, 2, "50001", &copy, &DownLog::OnRec, &h);
    ASSERT_TRUE(fdtest::WaitFor([&] { return copy.endCalls >= 1; }));
    PLATLINK_CMDReleaseHandle(h);
    // The copy carries the target's own device id but the file id 31 of the task on 50001.
    EXPECT_EQ(getTask("50003"), "50003/31");

    auto multi = fdtest::Idnos({"50003", "50004"});
    DownLog mul;
    PLATLINK_MCSetMulDevOflTask(multi.data(), 2, 5, 4, &mul, &DownLog::OnRec, &h);
    ASSERT_TRUE(fdtest::WaitFor([&] { return mul.endCalls >= 1; }));
    PLATLINK_CMDReleaseHandle(h);
    EXPECT_EQ(getTask("50003"), "50003/5");  // one task per device: replaced
    auto mreq = fleetsim::OfflineTasksRequests(*sim, 86);
    ASSERT_EQ(mreq.size(), 1u);
    // 44 bytes come before the ids and each id takes 32, so two devices give 108 bytes and the
    // second id starts at 44 + 32 = 76.
    EXPECT_EQ(mreq[0].size(), 44 + 64u);
    EXPECT_EQ(U32(mreq[0].data()), 5u);      // file id
    EXPECT_EQ(U32(mreq[0].data() + 4), 4u);  // file kind
    EXPECT_EQ(U32(mreq[0].data() + 8), 2u);
    EXPECT_EQ(Str(mreq[0].data() + 76, 32), "50004");

    auto gone = fdtest::Idnos({"50003"});
    DownLog del;
    PLATLINK_MCDelDevOflTask(gone.data(), 1, &del, &DownLog::OnRec, &h);
    ASSERT_TRUE(fdtest::WaitFor([&] { return del.endCalls >= 1; }));
    PLATLINK_CMDReleaseHandle(h);
    ASSERT_EQ(del.recs.size(), 1u);
    EXPECT_EQ(getTask("50003"), "");
    // Removes the tasks this test has stored, so that they are not there for the next one.
    fleetsim::ClearOfflineTasks();
}

// ---- failures ----

TEST_F(Download, RefusalsAreRetriedUpToTheRetryCount) {
    fleetsim::DataFaults f;
    f.downResult = 5;
    sim->data().SetFaults(f);
    for (int retries : {1, 2, 3}) {
        // The count is the total number of attempts, not of extra ones: 1 means a single request
        // and 3 means three.
        platlink::SetRetryCount(retries);
        // The simulator keeps the requests of the earlier rounds, so only the difference belongs
        // to this one.
        const size_t before = sim->data().requests(6, 3).size();
        DownLog log;
        PLATLINK_HANDLE h = 0;
        PLATLINK_DEVOpenArmShieldDown(&h);
        PLATLINK_DEVRegArmShieldDownCB(h, &log, &DownLog::OnRec);
        // Both callbacks sit on the same handle to show that a refusal reaches each in its own
        // form: the record callback gets type 2 with the code, the message callback gets (2, -1)
        // with the code in its pointer argument.
        PLATLINK_DEVRegUserInfoDownCB(h, &log, &DownLog::OnMsg);
        Run(h, log, PLATLINK_DEVStartArmShieldDown, 2);
        EXPECT_EQ(sim->data().requests(6, 3).size() - before, size_t(retries));
        // The retries stay hidden from the caller: however many there were, a single end is
        // reported.
        ASSERT_EQ(log.ends.size(), 1u);
        EXPECT_EQ(log.ends[0].type, 2);
        EXPECT_EQ(log.ends[0].value, 5);
        ASSERT_EQ(log.msgs.size(), 1u);
        EXPECT_EQ(log.msgs[0].type, 200 - 1);
        EXPECT_EQ(log.msgs[0].value, 5);
        EXPECT_TRUE(log.recs.empty());
    }
}

TEST_F(Download, UnreachableServerAndBrokenReplyFailWithOne) {
    fleetsim::DataFaults f;
    f.closeMidReply = true;
    sim->data().SetFaults(f);
    DownLog broken;
    PLATLINK_HANDLE h = 0;
    PLATLINK_USROpenVehiDirveStatus(&h);
    PLATLINK_USRSetVehiDirveStatus(h, &broken, &DownLog::OnRec);
    Run(h, broken, PLATLINK_USRStartVehiDirveStatus);
    EXPECT_TRUE(broken.Of(1).empty());
    ASSERT_EQ(broken.ends.size(), 1u);
    EXPECT_EQ(broken.ends[0].type, 2);
    // A reply that breaks off and a server that cannot be reached both give code 1, while a
    // refusal passes on the server's own result, such as the 5 above.
    EXPECT_EQ(broken.ends[0].value, 1);

    sim->Stop();
    DownLog gone;
    PLATLINK_DOWNOpenAppInfo(&h);
    PLATLINK_DOWNRegAppInfoCB(h, &gone, &DownLog::OnRec);
    Run(h, gone, PLATLINK_DOWNStartAppInfo);
    ASSERT_EQ(gone.ends.size(), 1u);
    EXPECT_EQ(gone.ends[0].value, 1);
}

TEST_F(Download, CountsBeyondTheBodyDeliverOnlyWholeRecords) {
    fleetsim::DataFaults f;
    // The replies now claim more records than their bodies hold.
    f.inflateCounts = true;
    sim->data().SetFaults(f);
    struct Case {
        const char* name;
        int (*open)(PLATLINK_HANDLE*);
        int (*reg)(PLATLINK_HANDLE, void*, FUNDownDataCB);
        int (*start)(PLATLINK_HANDLE);
        // Records that fit in the body completely are delivered, and the run still ends with 3.
        // The three lists therefore give their usual numbers, while the single app info record is
        // cut short and gives none.
        size_t expected;
    } cases[] = {
        {"alarm shield", PLATLINK_DEVOpenArmShieldDown, PLATLINK_DEVRegArmShieldDownCB, PLATLINK_DEVStartArmShieldDown, 3},
        {"drive status", PLATLINK_USROpenVehiDirveStatus, PLATLINK_USRSetVehiDirveStatus, PLATLINK_USRStartVehiDirveStatus, 3},
        {"app info cut short", PLATLINK_DOWNOpenAppInfo, PLATLINK_DOWNRegAppInfoCB, PLATLINK_DOWNStartAppInfo, 0},
        {"sub-users", +[](PLATLINK_HANDLE* h) { return PLATLINK_USROpenDownUsrList(h, 1, 0); },
         PLATLINK_USRSetDownUsrListCB, PLATLINK_USRStartDownUsrList, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DownLog log;
        // The log gets no sizes, so the records are counted and their bytes are not copied.
        PLATLINK_HANDLE h = 0;
        c.open(&h);
        c.reg(h, &log, &DownLog::OnRec);
        Run(h, log, c.start);
        EXPECT_EQ(log.Of(1).size(), c.expected);
        ASSERT_EQ(log.ends.size(), 1u);
        EXPECT_EQ(log.ends[0].type, 3);
    }
    // a user configuration whose last part is cut short ends before it
    DownLog cfg;
    PLATLINK_HANDLE h = 0;
    PLATLINK_DEVOpenUserInfoDown(&h);
    // 0x21 asks for parts 0 and 5. Part 0 is whole and arrives as 100; part 5 is cut short and
    // left out, so the end 299 follows directly.
    PLATLINK_DEVSetUserInfoConfigDown(h, 0x21);
    PLATLINK_DEVRegUserInfoDownCB(h, &cfg, &DownLog::OnMsg);
    Run(h, cfg, PLATLINK_DEVStartUserInfoDown);
    ASSERT_EQ(cfg.msgs.size(), 2u);
    EXPECT_EQ(cfg.msgs[0].type, 100);
    EXPECT_EQ(cfg.msgs[1].type, 299);
}

TEST_F(Download, StartStopAndHandleRules) {
    PLATLINK_HANDLE h = 0;
    // These calls answer 0 when accepted and 1 when refused, and a zero handle or a null pointer
    // counts as refused.
    EXPECT_EQ(PLATLINK_DOWNStartAppInfo(0), 1);
    EXPECT_EQ(PLATLINK_DOWNStopAppInfo(0), 1);
    EXPECT_EQ(PLATLINK_DOWNCloseAppInfo(0), 1);
    EXPECT_EQ(PLATLINK_DOWNOpenAppInfo(nullptr), 1);
    ASSERT_EQ(PLATLINK_DOWNOpenAppInfo(&h), 0);
    // a handle of another kind is refused by the kind's setters
    EXPECT_EQ(PLATLINK_DEVSetStatusDevice(h, nullptr, 0), 1);
    EXPECT_EQ(PLATLINK_DOWNStopAppInfo(h), 1);  // no worker yet
    DownLog log;
    PLATLINK_DOWNRegAppInfoCB(h, &log, &DownLog::OnRec);
    EXPECT_EQ(PLATLINK_DOWNStartAppInfo(h), 0);
    EXPECT_EQ(PLATLINK_DOWNStartAppInfo(h), 1);  // still present
    ASSERT_TRUE(fdtest::WaitFor([&] { return log.endCalls >= 1; }));
    EXPECT_EQ(PLATLINK_DOWNStartAppInfo(h), 1);  // ended by itself, still present
    // The finished worker has to be removed with Stop before the handle accepts another Start.
    EXPECT_EQ(PLATLINK_DOWNStopAppInfo(h), 0);
    EXPECT_EQ(PLATLINK_DOWNStartAppInfo(h), 0);  // a new run after Stop
    ASSERT_TRUE(fdtest::WaitFor([&] { return log.endCalls >= 2; }));
    // Close is accepted without a Stop before it. From then on the handle is stale and a further
    // Close is refused.
    EXPECT_EQ(PLATLINK_DOWNCloseAppInfo(h), 0);
    EXPECT_EQ(PLATLINK_DOWNCloseAppInfo(h), 1);  // stale

    // Stop during a run reports nothing.
    sim->SetSilent(true);
    DownLog quiet;
    PLATLINK_DOWNOpenAppInfo(&h);
    PLATLINK_DOWNRegAppInfoCB(h, &quiet, &DownLog::OnRec);
    PLATLINK_DOWNStartAppInfo(h);
    // Gives the worker time to get into the exchange with the silent server. The pause has to stay
    // below the receive timeout, or the run would end by itself and report a failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(PLATLINK_DOWNStopAppInfo(h), 0);
    PLATLINK_DOWNCloseAppInfo(h);
    // A caller that stops a download gets no end callback, so it must not wait for one afterwards.
    EXPECT_EQ(quiet.endCalls, 0);
}

// A fleet list far larger than one release step reaches the record callback whole
// and in order while the body behind the cut is given back.
TEST(LargeDownload, FleetListArrivesWholeThroughTheRecordCallback) {
    fdtest::ShortTimings();
    // Has to follow ShortTimings, which sets this to 800; the much larger reply is given more
    // time.
    platlink::GetTimings().tcpRecvMs = 10000;
    const fleetsim::Fleet fleet = fleetsim::GenerateFleet(40, 8000, 2, 2);
    fleetsim::Server sim(fleet);
    sim.SetServerVersion(2);
    ASSERT_TRUE(sim.Start(0));
    // Static, so the login callback can use it without a capture and still convert to a function
    // pointer. It is cleared on the next line because its value survives a repeated run in the
    // same process.
    static std::atomic<bool> ok;
    ok = false;
    PLATLINK_RegLoginMsg(nullptr, [](int msg, void*) {
        if (msg == PLATLINK_LOGIN_OK) ok = true;
    });
    ASSERT_EQ(PLATLINK_LoginDirSvr("127.0.0.1", sim.port(), "", "admin", "admin", 0), 0);
    ASSERT_TRUE(fdtest::WaitFor([] { return ok.load(); }));

    // Filled by the download's callback; the test reads the plain members only after it has seen
    // `end` and closed the download.
    struct Got {
        std::vector<std::string> vehicles, relations;
        size_t groups = 0;
        std::atomic<int> end{0};
    } got;
    PLATLINK_HANDLE h = 0;
    ASSERT_EQ(PLATLINK_DEVOpenDevDownEx(&h), 0);
    PLATLINK_DEVRegDevDownCBEx(h, &got, [](int type, void* rec, void* user) {
        auto* g = static_cast<Got*>(user);
        // The names are copied out at once, because the body is given back while the delivery goes
        // on. strnlen keeps each read within its field of 32 bytes, even when the field has no
        // terminator.
        const char* p = static_cast<const char*>(rec);
        // The ends are handled first, since `rec` is then a code and must not be read as text.
        if (type == 2 || type == 3) g->end = type;
        else if (type == 1) ++g->groups;
        else if (type == 0) g->vehicles.emplace_back(p + 4, strnlen(p + 4, 32));
        else if (type == 4) g->relations.emplace_back(std::string(p + 4, strnlen(p + 4, 32)) + "/" +
                                                     std::string(p + 36, strnlen(p + 36, 32)));
    });
    ASSERT_EQ(PLATLINK_DEVStartDevDownEx(h, 0, 0), 0);
    ASSERT_TRUE(fdtest::WaitFor([&] { return got.end.load() != 0; }, 30000));
    PLATLINK_DEVCloseDevDownEx(h);
    PLATLINK_LogoutDirSvr();
    // The login callback is registered for the whole process, so it is removed before other tests
    // log in.
    PLATLINK_RegLoginMsg(nullptr, nullptr);
    sim.Stop();

    EXPECT_EQ(got.end.load(), 3);
    EXPECT_EQ(got.groups, fleet.groups.size());
    ASSERT_EQ(got.vehicles.size(), fleet.vehicles.size());
    std::vector<std::string> want;
    size_t wrongVehicles = 0;
    for (size_t i = 0; i < fleet.vehicles.size(); ++i) {
        // Mismatches are counted instead of checked one by one, so a list shifted by one place
        // gives one failure and not thousands.
        wrongVehicles += got.vehicles[i] != fleet.vehicles[i].idno;
        // The relations are expected vehicle by vehicle and, within a vehicle, in the order of its
        // devices.
        for (const auto& d : fleet.vehicles[i].devices) want.push_back(fleet.vehicles[i].idno + "/" + d.idno);
    }
    EXPECT_EQ(wrongVehicles, 0u);
    EXPECT_EQ(got.relations, want);
    // the list was large enough to be given back step by step
    EXPECT_GT(got.relations.size() * platlink::kRelationSize, 2 * platlink::ReplyBody::kReleaseStep);
}

}  // namespace
