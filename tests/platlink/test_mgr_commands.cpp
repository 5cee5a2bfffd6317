// Management commands against the simulator: every kind's request and outcome,
// resends after a dropped reply, duplicate and late replies, time-outs, the 22
// rule, sequence wrap, references, and replies from the wrong peer.
#include <gtest/gtest.h>

#include <functional>

#include "device_transfers.h"
#include "platlink/dir_login.h"
#include "platlink/md5.h"
#include "platlink/mng_cmd.h"
#include "test_download_session.h"

namespace {

using fdtest::Str;
using fdtest::U32;
using platlink::CIMngCmdMgr;

// One outcome copied out of a message inside the callback. Some values in v are addresses, so
// checks read the copied block instead of following v after the message has been released.
struct Got {
    int kind = 0, result = 0;
    intptr_t v[6] = {};
    PLATLINK_HANDLE h = 0;
    std::vector<uint8_t> block;  // bytes at the address of a value, when asked for
};

// Collects outcomes for a test, with its own address passed as the user pointer. Tests wait on
// Count first and then look into got.
struct MsgSink {
    std::mutex mu;
    std::vector<Got> got;
    int blockValue = 0;  // 1..6: copy blockSize bytes from that value's address
    size_t blockSize = 0;
    // When false, messages go into held instead, and the test has to release them itself.
    bool release = true;
    std::vector<PLATLINK_MngMsg*> held;
    // The lock is held until the function returns, so a test that sees the new count also finds
    // the message already released or already in held.
    static void On(PLATLINK_MngMsg* m, void* user) {
        auto* s = static_cast<MsgSink*>(user);
        std::lock_guard g(s->mu);
        Got x;
        x.kind = m->nKind, x.result = m->nResult, x.h = m->hCmd;
        for (int i = 0; i < 6; ++i) x.v[i] = m->nValue[i];
        if (s->blockValue) {
            // Values are counted from 1 here and from 0 in nValue: blockValue 2 reads the address
            // in nValue[1]. The copy has to come before the release further down.
            auto* p = reinterpret_cast<const uint8_t*>(m->nValue[s->blockValue - 1]);
            x.block.assign(p, p + s->blockSize);
        }
        s->got.push_back(std::move(x));
        if (s->release) PLATLINK_MCReleaseMsg(m);
        else s->held.push_back(m);
    }
    size_t Count() {
        std::lock_guard g(mu);
        return got.size();
    }
};

// Logs in to the simulator, starts the command manager and registers a global sink. TearDown
// destroys the manager, so sequences, pending commands and the registration do not carry over to
// the next test.
class Mgr : public fdtest::SimSession {
protected:
    void SetUp() override {
        SimSession::SetUp();
        // GetTimings hands out a reference, so these writes reach the library itself. The resend
        // interval is below the time-out, so a command whose reply is lost goes out a second time
        // before it is given up.
        auto& t = platlink::GetTimings();
        t.mngScanMs = 50;
        t.mngResendMs = 300;
        t.mngTimeoutMs = 700;
        Login();
        PLATLINK_MCStartWork();
        // Receives the outcomes of calls that take no callback, such as SMS and control, and those
        // of commands whose handle was released early.
        PLATLINK_MCRegMsgCB(&global, &MsgSink::On);
    }
    void TearDown() override {
        // The callback holds the address of a member of this fixture, so it is unregistered before
        // the fixture goes away.
        PLATLINK_MCRegMsgCB(nullptr, nullptr);
        PLATLINK_MCStopWork();
        CIMngCmdMgr::Destroy();
        SimSession::TearDown();
    }
    // Picks the matching commands from the simulator's log. The log grows over the whole test and
    // holds a resend as an entry of its own, so the size of the result counts sends, including
    // those whose reply was dropped.
    std::vector<fleetsim::MngCommand> Sent(uint8_t type, uint16_t cmd) {
        std::vector<fleetsim::MngCommand> out;
        for (auto& c : sim->mgr().commands())
            if (c.mainType == type && c.command == cmd) out.push_back(c);
        return out;
    }
    MsgSink global;
};

// Runs one table through every listed call. The check for exactly one logged command works because
// no two rows share both type and command: dispatch is 2/34, map config 6/34.
TEST_F(Mgr, EveryKindReachesTheServerAndComesBack) {
    const char* dev = "50001";
    // Stands in for every record passed by pointer. At 1100 bytes it is longer than the largest
    // body in the table, 1068, so no call reads past its end.
    std::vector<uint8_t> rec(1100, 0x33);
    struct Case {
        const char* name;
        std::function<int(MsgSink*)> send;
        int kind;
        uint8_t type;
        uint16_t cmd;
        size_t bodySize;
        // True for calls without a callback parameter: their outcome is expected in the fixture's
        // sink, not in the row's own.
        bool global;
    };
    const Case cases[] = {
        {"sms", [&](MsgSink*) { return PLATLINK_MCSendSMS(dev, 1, "13800000009", "hello"); }, 1, 2, 3, 216, true},
        {"sms ex", [&](MsgSink*) { return PLATLINK_MCSendSMSEx(dev, 1, "13800000009", "hello"); }, 1, 2, 62, 216, true},
        {"text", [&](MsgSink* s) { return PLATLINK_MCSendText(dev, "hi", s, &MsgSink::On); }, 2, 2, 5, 288, false},
        {"text ex", [&](MsgSink* s) { return PLATLINK_MCSendTextEx(dev, "hi", s, &MsgSink::On); }, 2, 2, 64, 288, false},
        {"ptz", [&](MsgSink* s) { return PLATLINK_MCSendPtz(dev, 1, 2, 3, 4, s, &MsgSink::On); }, 3, 2, 9, 48, false},
        {"ctrl", [&](MsgSink*) { return PLATLINK_MCSendCtrl(dev, 3, "stop", ""); }, 4, 2, 7, 548, true},
        {"status", [&](MsgSink* s) { return PLATLINK_MCReadDevStatus(dev, s, &MsgSink::On); }, 5, 2, 11, 32, false},
        {"gps interval", [&](MsgSink*) { return PLATLINK_MCSetGpsInterval(dev, 1, 2, 3, 4); }, 7, 2, 15, 48, true},
        {"motion read", [&](MsgSink* s) { return PLATLINK_MCReadMotionParam(dev, 1, s, &MsgSink::On, nullptr); }, 9, 2, 19, 36, false},
        {"motion set", [&](MsgSink* s) { return PLATLINK_MCSetMotionParam(dev, 1, rec.data(), s, &MsgSink::On, nullptr); }, 10, 2, 21, 80, false},
        {"flow read", [&](MsgSink* s) { return PLATLINK_MCReadNetFlowStatistics(dev, s, &MsgSink::On, nullptr); }, 11, 6, 38, 32, false},
        {"flow set", [&](MsgSink* s) { return PLATLINK_MCSetNetFlowParam(dev, rec.data(), s, &MsgSink::On, nullptr); }, 12, 6, 40, 140, false},
        {"flow clear", [&](MsgSink* s) { return PLATLINK_MCClearNetFlowStatistics(dev, s, &MsgSink::On, nullptr); }, 13, 6, 27, 32, false},
        {"flow adjust", [&](MsgSink* s) { return PLATLINK_MCAdjustNetFlowStatistics(dev, 5, s, &MsgSink::On, nullptr); }, 14, 2, 29, 36, false},
        {"marker del", [&](MsgSink* s) { return PLATLINK_MCDelMapMarker(7, s, &MsgSink::On, nullptr); }, 17, 6, 23, 8, false},
        {"dispatch", [&](MsgSink* s) { return PLATLINK_MCSendDispatchCommand(dev, rec.data(), s, &MsgSink::On, nullptr); }, 18, 2, 34, 340, false},
        {"map config", [&](MsgSink* s) { return PLATLINK_MCSetUsrMapConfig(rec.data(), s, &MsgSink::On, nullptr); }, 20, 6, 34, 144, false},
        {"transparent config", [&](MsgSink* s) { return PLATLINK_MCTransparentConfig(dev, 2, rec.data(), s, &MsgSink::On, nullptr); }, 25, 2, 46, 1068, false},
        {"colour set", [&](MsgSink* s) { return PLATLINK_MCSetVideoColor(dev, 0, 1, 2, 3, 4, 5, s, &MsgSink::On, nullptr); }, 27, 2, 50, 56, false},
        {"fix gps", [&](MsgSink* s) {
             // This call has no device argument; the identity stands at the start of the record.
             // The zeros after the five characters end the string.
             std::vector<uint8_t> r(44, 0);
             std::memcpy(r.data(), "50001", 5);
             return PLATLINK_MCSetDevFixGPS(r.data(), s, &MsgSink::On, nullptr);
         }, 29, 2, 56, 44, false},
        {"handle alarm", [&](MsgSink* s) { return PLATLINK_MCSetDevHandleAlarm(rec.data(), s, &MsgSink::On, nullptr); }, 31, 6, 70, 464, false},
        {"ack 809", [&](MsgSink* s) { return PLATLINK_MCAck809Platform(rec.data(), s, &MsgSink::On, nullptr); }, 32, 7, 2, 596, false},
        {"809 business", [&](MsgSink* s) { return PLATLINK_MCJT809Business(rec.data(), s, &MsgSink::On, nullptr); }, 33, 7, 4, 580, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MsgSink own;
        MsgSink& sink = c.global ? global : own;
        // The global sink keeps the outcomes of earlier rows, so the wait is for one more than
        // before, not for a total of one.
        const size_t before = sink.Count();
        ASSERT_EQ(c.send(&own), 0);
        ASSERT_TRUE(fdtest::WaitFor([&] { return sink.Count() == before + 1; }, 5000));
        const Got g = sink.got.back();
        EXPECT_EQ(g.kind, c.kind);
        EXPECT_EQ(g.result, 0);
        auto sent = Sent(c.type, c.cmd);
        ASSERT_EQ(sent.size(), 1u);  // answered at once: no resend
        EXPECT_EQ(sent[0].body.size(), c.bodySize);
    }
    // The reply is in before the manager has necessarily dropped the command, so this waits for
    // the count to reach zero instead of reading it once.
    EXPECT_TRUE(fdtest::WaitFor([&] { return CIMngCmdMgr::Instance().PendingCount() == 0; }, 3000));
}

// Checks the data that comes with a reply. Each row names the value holding an address and how
// many bytes to copy from it; the check then works on that copy.
TEST_F(Mgr, KeptRepliesAndMessageValues) {
    struct Case {
        const char* name;
        std::function<int(MsgSink*)> send;
        int kind;
        // 0 copies nothing: the marker rows look at the plain values alone.
        int blockValue;
        size_t blockSize;
        std::function<void(const Got&)> check;
    };
    // Byte i holds i mod 256, so the last one, at 1027, is 3 while the first is 0. The transparent
    // config row expects 3 at the start of the reply, which a plain echo of the request would not
    // give.
    std::vector<uint8_t> req(1028);
    for (size_t i = 0; i < req.size(); ++i) req[i] = uint8_t(i);
    const Case cases[] = {
        {"status", [](MsgSink* s) { return PLATLINK_MCReadDevStatus("50001", s, &MsgSink::On); }, 5, 2, 380,
         [](const Got& g) { EXPECT_EQ(Str(g.block.data(), 64).rfind("T5.", 0), 0u); }},
        {"motion", [](MsgSink* s) { return PLATLINK_MCReadMotionParam("50001", 2, s, &MsgSink::On, nullptr); }, 9, 2, 44,
         [](const Got& g) {
             EXPECT_EQ(g.v[0], 2);
             EXPECT_EQ(U32(g.block.data() + 40), 210u);
         }},
        {"flow", [](MsgSink* s) { return PLATLINK_MCReadNetFlowStatistics("50001", s, &MsgSink::On, nullptr); }, 11, 1, 108,
         [](const Got& g) {
             // the device's traffic record of this month, as the simulator keeps it
             const std::vector<uint8_t> kept = fleetsim::NetFlowRecord("50001");
             // Guards the reads below, which go up to byte 108. A failed ASSERT inside a lambda
             // leaves just the lambda, so the remaining rows still run.
             ASSERT_GE(kept.size(), 108u);
             EXPECT_EQ(U32(g.block.data() + 104), U32(kept.data() + 104));
             EXPECT_EQ(std::vector<uint8_t>(g.block.begin(), g.block.begin() + 108),
                       std::vector<uint8_t>(kept.begin(), kept.begin() + 108));
         }},
        {"colour", [](MsgSink* s) { return PLATLINK_MCGetVideoColor("50001", 3, s, &MsgSink::On, nullptr); }, 28, 1, 20,
         [](const Got& g) { EXPECT_EQ(U32(g.block.data() + 16), 35u); }},
        {"snapshot has its own kind", [](MsgSink* s) { return PLATLINK_MCGetLastestSnapshot("50001", 1, s, &MsgSink::On, nullptr); },
         platlink::kMngKindSnapshot, 1, 328, [](const Got& g) { EXPECT_EQ(Str(g.block.data() + 32, 64), "50001_ch1.jpg"); }},
        {"transparent config", [&](MsgSink* s) { return PLATLINK_MCTransparentConfig("50001", 1, req.data(), s, &MsgSink::On, nullptr); },
         25, 1, 1028, [](const Got& g) { EXPECT_EQ(g.block[0], uint8_t(1027)); }},
        {"marker", [&](MsgSink* s) { return PLATLINK_MCAddMapMarker(std::vector<uint8_t>(672, 1).data(), s, &MsgSink::On, nullptr); },
         16, 0, 0, [](const Got& g) { EXPECT_GT(g.v[1], 500); }},
        {"marker info", [&](MsgSink* s) { return PLATLINK_MCAddMapMarkerInfo(std::vector<uint8_t>(36, 1).data(), s, &MsgSink::On, nullptr); },
         19, 0, 0, [](const Got& g) { EXPECT_GT(g.v[1], 500); }},
        {"alarm shield", [](MsgSink* s) {
             const unsigned types[] = {2, 11, 49};
             return PLATLINK_MCSetUsrAlarmShield(types, 3, s, &MsgSink::On, nullptr);
         }, 15, 1, 12, [](const Got& g) {
             // Three types of four bytes each make the 12-byte block, and the last one, 49, starts
             // at offset 8.
             EXPECT_EQ(g.v[1], 3);
             EXPECT_EQ(U32(g.block.data() + 8), 49u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sink for each row, so the count starts at zero and got[0] belongs to this row.
        MsgSink sink;
        sink.blockValue = c.blockValue;
        sink.blockSize = c.blockSize;
        ASSERT_EQ(c.send(&sink), 0);
        ASSERT_TRUE(fdtest::WaitFor([&] { return sink.Count() == 1; }, 5000));
        EXPECT_EQ(sink.got[0].kind, c.kind);
        EXPECT_EQ(sink.got[0].result, 0);
        c.check(sink.got[0]);
    }
    // A colour reply cut short leaves the values at zero.
    fleetsim::MngFaults f;
    // The request below is the same as in the colour row, where the whole reply gave 35 at offset
    // 16. Here all 20 bytes have to be zero, so leftovers from that earlier reply would show as
    // well.
    f.shortReplies = 1;
    sim->mgr().SetFaults(f);
    MsgSink sink;
    sink.blockValue = 1, sink.blockSize = 20;
    PLATLINK_MCGetVideoColor("50001", 3, &sink, &MsgSink::On, nullptr);
    ASSERT_TRUE(fdtest::WaitFor([&] { return sink.Count() == 1; }, 5000));
    EXPECT_EQ(sink.got[0].block, std::vector<uint8_t>(20, 0));
}

// A text or data block goes whole or not at all: what fits its field exactly goes as
// it is; one byte more is refused and nothing reaches the server.
TEST_F(Mgr, FieldsCarryWholeTextsOrRefuse) {
    MsgSink sink;
    // Starts non-zero so that the check for 0 proves the refused call wrote to it.
    PLATLINK_HANDLE h = 7;
    std::vector<uint8_t> over(257, 0x44);
    struct Refused {
        const char* what;
        std::function<int()> send;
    };
    // Each entry is one over a limit. A text of 255 passes and 256 does not, since the terminating
    // zero needs the last byte of a 256-byte field; raw data has no terminator, so 256 bytes pass
    // and 257 do not.
    const Refused refused[] = {
        {"text", [&] { return PLATLINK_MCSendText("50001", std::string(256, 't').c_str(), &sink, &MsgSink::On); }},
        {"text ex", [&] { return PLATLINK_MCSendTextEx("50001", std::string(256, 't').c_str(), &sink, &MsgSink::On); }},
        {"text more", [&] { return PLATLINK_MCSendTextMoreEx("50001", std::string(1028, 't').c_str(), &sink, &MsgSink::On); }},
        {"sms text", [] { return PLATLINK_MCSendSMS("50001", 0, "13800000001", std::string(141, 's').c_str()); }},
        {"sms number", [] { return PLATLINK_MCSendSMSEx("50001", 0, std::string(32, '1').c_str(), "hi"); }},
        {"control text", [] { return PLATLINK_MCSendCtrl("50001", 1, std::string(256, 'c').c_str(), "secret"); }},
        {"transparent data", [&] { return PLATLINK_MCTransparentPortData("50001", 9, over.data(), 257, &sink, &MsgSink::On, &h); }},
    };
    // Any non-zero return counts as a refusal; the exact code is not fixed here.
    for (const Refused& r : refused) EXPECT_NE(r.send(), 0) << r.what;
    EXPECT_EQ(h, 0u);
    // the largest of each goes whole
    const std::string more(1027, 'm'), ex(255, 'e'), smsText(140, 's');
    std::vector<uint8_t> data(256, 0x44);
    ASSERT_EQ(PLATLINK_MCSendTextMoreEx("50001", more.c_str(), &sink, &MsgSink::On), 0);
    ASSERT_EQ(PLATLINK_MCSendTextEx("50001", ex.c_str(), &sink, &MsgSink::On), 0);
    ASSERT_EQ(PLATLINK_MCTransparentPortData("50001", 9, data.data(), 256, &sink, &MsgSink::On, nullptr), 0);
    ASSERT_EQ(PLATLINK_MCSendSMS("50001", 0, "13800000001", smsText.c_str()), 0);
    ASSERT_EQ(PLATLINK_MCSendCtrl("50001", 1, "go", "secret"), 0);
    // The three calls with a callback report to sink; SMS and control have none and report to
    // global.
    ASSERT_TRUE(fdtest::WaitFor([&] { return sink.Count() == 3 && global.Count() == 2; }, 5000));
    // The refused calls came first and would be in the same log, so one entry per command shows
    // that none of them got out. Commands 5 and 62 were tried with oversized input alone and must
    // be absent.
    auto moreSent = Sent(2, 68), exSent = Sent(2, 64), tp = Sent(2, 36), ctrl = Sent(2, 7), sms = Sent(2, 3);
    ASSERT_EQ(moreSent.size(), 1u);
    ASSERT_EQ(exSent.size(), 1u);
    ASSERT_EQ(tp.size(), 1u);
    ASSERT_EQ(ctrl.size(), 1u);
    ASSERT_EQ(sms.size(), 1u);
    EXPECT_TRUE(Sent(2, 5).empty());
    EXPECT_TRUE(Sent(2, 62).empty());
    EXPECT_EQ(moreSent[0].body.size(), 1068u);
    EXPECT_EQ(Str(moreSent[0].body.data() + 32, 1036), more);
    EXPECT_EQ(Str(exSent[0].body.data() + 32, 256), ex);
    EXPECT_EQ(Str(sms[0].body.data() + 68, 148), smsText);
    EXPECT_EQ(tp[0].body.size(), 296u);
    // The length follows the data field: 36 + 256 = 292, and its four bytes end the body at 296.
    // The last data byte is at 36 + 255 = 291.
    EXPECT_EQ(U32(tp[0].body.data() + 292), 256u);
    EXPECT_EQ(tp[0].body[36 + 255], 0x44);
    // A control command carries its digest in upper case, unlike the password change and the user
    // check, which are compared with Md5Hex as it comes.
    std::string upper = platlink::Md5Hex("secret");
    // toupper is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(Str(ctrl[0].body.data() + 292, 256), upper);
}

TEST_F(Mgr, PasswordKindsCarryDigestsOnly) {
    MsgSink sink;
    // 33 bytes are the 32 hex digits of an MD5 digest and the terminating zero.
    sink.blockValue = 1, sink.blockSize = 33;
    PLATLINK_HANDLE h = 0;
    ASSERT_EQ(PLATLINK_MCChangeUsrPwd("admin", "n3w-pass", &sink, &MsgSink::On, &h), 0);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(fdtest::WaitFor([&] { return sink.Count() == 1; }, 5000));
    EXPECT_EQ(sink.got[0].result, 0);
    EXPECT_EQ(Str(sink.got[0].block.data(), 33), platlink::Md5Hex("admin"));
    auto sent = Sent(1, 9);
    ASSERT_EQ(sent.size(), 1u);
    // The whole body is searched, not one field, so the plain password would be found wherever it
    // stood.
    const std::string wire(sent[0].body.begin(), sent[0].body.end());
    EXPECT_EQ(wire.find("n3w-pass"), std::string::npos);
    EXPECT_EQ(Str(sent[0].body.data() + 256, 256), platlink::Md5Hex("n3w-pass"));
    PLATLINK_MCReleaseHandle(h);
    // The server took the change: the login again after the session was lost goes with
    // the new password (the old one would be refused and the session stay away).
    loggedIn = false;
    ASSERT_TRUE(sim->SendPush(6));
    EXPECT_TRUE(fdtest::WaitFor([&] { return loggedIn.load(); }, 10000)) << "the login again was refused";
    // ...and a new login with it too.
    PLATLINK_LogoutDirSvr();
    // Cleared after the logout so that the wait below can be met by the new login alone, not by
    // the earlier one.
    loggedIn = false;
    ASSERT_EQ(PLATLINK_LoginDirSvr(sim->address().c_str(), sim->port(), "", "admin", "n3w-pass", 0), 0);
    EXPECT_TRUE(fdtest::WaitFor([&] { return loggedIn.load(); }));

    // No callback parameter, so the outcome arrives at the global sink.
    PLATLINK_MCCheckCtrlUsr("50001", "n3w-pass");
    ASSERT_TRUE(fdtest::WaitFor([&] { return global.Count() == 1; }, 5000));
    EXPECT_EQ(global.got[0].kind, 8);
    EXPECT_EQ(Str(reinterpret_cast<const uint8_t*>(Sent(2, 17)[0].body.data()) + 32, 256), platlink::Md5Hex("n3w-pass"));
}

// Each row sets the simulator's faults and expects one outcome after a given number of sends.
// Result 101 means no answer came. A first 22 is not reported but leads to another send; a second
// 22 is the outcome.
TEST_F(Mgr, ResendsTimeOutsAndTheDeviceBusyRule) {
    struct Case {
        const char* name;
        fleetsim::MngFaults faults;
        const char* dev;
        int result;
        // Sends of the command in all, the first one included.
        size_t sends;
    };
    fleetsim::MngFaults dropOne, dropAll, busyThenOk, busyTwice, dup, late;
    dropOne.dropReplies = 1;
    // More than the command will ever be sent, so no reply gets through.
    dropAll.dropReplies = 10;
    // Result codes for successive replies: the first send is answered with 22, the resend with 0,
    // so the sink sees a single 0 after two sends.
    busyThenOk.results = {22, 0};
    busyTwice.results = {22, 22};
    dup.duplicate = true;
    late.delayMs = 1500;  // after the time-out
    late.dropReplies = 0;
    const Case cases[] = {
        {"resend after a dropped reply", dropOne, "50001", 0, 2},
        {"no reply at all", dropAll, "50001", 101, 2},
        {"busy, then answered", busyThenOk, "50001", 0, 2},
        {"busy twice", busyTwice, "50001", 22, 2},
        {"duplicate replies", dup, "50001", 0, 1},
        {"offline device", {}, "50002", 22, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim->mgr().SetFaults(c.faults);
        // Earlier rows sent the same command, so this row's sends start at index before in the
        // log.
        const size_t before = Sent(2, 9).size();
        MsgSink sink;
        ASSERT_EQ(PLATLINK_MCSendPtz(c.dev, 1, 2, 3, 4, &sink, &MsgSink::On), 0);
        // Waits for at least one so that a second outcome fails the exact count below instead of
        // running into this time limit.
        ASSERT_TRUE(fdtest::WaitFor([&] { return sink.Count() >= 1; }, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));  // a late duplicate would show now
        EXPECT_EQ(sink.Count(), 1u);
        EXPECT_EQ(sink.got[0].result, c.result);
        auto sent = Sent(2, 9);
        EXPECT_EQ(sent.size() - before, c.sends);
        EXPECT_EQ(sent.back().seq, sent[before].seq);  // a resend keeps its sequence
    }
    // A command sent once (retry 1) times out without a resend.
    sim->mgr().SetFaults(dropAll);
    MsgSink once;
    // The temporary record is gone at the end of this statement, so nothing done for the command
    // later can rely on it.
    PLATLINK_MCSetUsrMapConfig(std::vector<uint8_t>(144, 0).data(), &once, &MsgSink::On, nullptr);
    ASSERT_TRUE(fdtest::WaitFor([&] { return once.Count() == 1; }, 5000));
    EXPECT_EQ(once.got[0].result, 101);
    EXPECT_EQ(Sent(6, 34).size(), 1u);
}

// A superior-platform business request is given up when its answer time has passed;
// the platform's answer arriving just after that is dropped, never a second outcome.
TEST_F(Mgr, ABusinessAnswerAfterItsTimeOutIsDropped) {
    auto& t = platlink::GetTimings();
    // The order in time is what counts: the business request is given up at about 400 ms, its
    // answer leaves at 900 ms, and the general time-out of 5000 ms leaves the second command room
    // to be answered normally.
    t.mngBusinessAnswerMs = 400;
    t.mngResendMs = 5000;  // no resend of either command in this test
    t.mngTimeoutMs = 5000;
    fleetsim::MngFaults late;
    late.delayMs = 900;  // every reply: well after the business time-out
    sim->mgr().SetFaults(late);
    MsgSink business, after;
    business.release = false;  // the command stays known while its message is held
    std::vector<uint8_t> request(580, 0);
    request[0] = 8;
    PLATLINK_HANDLE h = 0;
    ASSERT_EQ(PLATLINK_MCJT809Business(request.data(), &business, &MsgSink::On, &h), 0);
    ASSERT_TRUE(fdtest::WaitFor([&] { return business.Count() >= 1; }, 5000));
    // a command sent after it is answered after it: once that answer is in, the
    // business request's late answer has come too
    ASSERT_EQ(PLATLINK_MCSendPtz("50001", 1, 2, 3, 4, &after, &MsgSink::On), 0);
    // The second command goes out after the 400 ms time-out and is answered 900 ms later, so not
    // before about 1300 ms, when the business answer due at 900 ms has passed.
    ASSERT_TRUE(fdtest::WaitFor([&] { return after.Count() >= 1; }, 10000));
    EXPECT_EQ(after.got[0].result, 0);
    // Still one outcome, the 101, although the late answer has arrived while the command was
    // known.
    ASSERT_EQ(business.Count(), 1u);
    EXPECT_EQ(business.got[0].result, 101);
    EXPECT_EQ(business.got[0].h, h);
    // Message and handle each keep the command, so both are given back before the test ends.
    for (PLATLINK_MngMsg* m : business.held) PLATLINK_MCReleaseMsg(m);
    PLATLINK_MCReleaseHandle(h);
    sim->mgr().SetFaults({});
}

// The simulator does answer, but from another port. The command has to end in 101, just as if no
// reply had come.
TEST_F(Mgr, RepliesFromAnotherPeerAreIgnored) {
    fleetsim::MngFaults f;
    f.fromOtherPort = true;
    sim->mgr().SetFaults(f);
    MsgSink sink;
    PLATLINK_MCSendPtz("50001", 1, 2, 3, 4, &sink, &MsgSink::On);
    ASSERT_TRUE(fdtest::WaitFor([&] { return sink.Count() == 1; }, 5000));
    EXPECT_EQ(sink.got[0].result, 101);
}

TEST_F(Mgr, CommandsWithoutLoginAreRefused) {
    PLATLINK_LogoutDirSvr();
    platlink::CIDirLogin::Destroy();  // a login object that never logged in
    // Any non-zero start will do: the refused call has to set it to 0.
    PLATLINK_HANDLE h = 12345;
    // Here 101 is the return value of the call itself. No outcome follows through a callback,
    // which the count of the global sink confirms below.
    EXPECT_EQ(PLATLINK_MCReadMotionParam("50001", 1, &global, &MsgSink::On, &h), 101);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(PLATLINK_MCSendSMS("50001", 1, "1", "x"), 101);
    // Four scan intervals of 50 ms, enough for a wrongly queued command to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(global.Count(), 0u);
    EXPECT_EQ(CIMngCmdMgr::Instance().PendingCount(), 0u);
}

// Follows how long a command stays known: until its outcome has been delivered and both the
// message and the handle are released, in either case without harm from releasing twice.
TEST_F(Mgr, ReferencesAndHandles) {
    // Without any callback the command goes right after its reply.
    PLATLINK_MCRegMsgCB(nullptr, nullptr);
    PLATLINK_MCSendSMS("50001", 1, "1", "x");
    // The log is checked too, so an empty pending list cannot pass for a command that never went
    // out.
    EXPECT_TRUE(fdtest::WaitFor([&] { return !Sent(2, 3).empty() && CIMngCmdMgr::Instance().PendingCount() == 0; }));
    PLATLINK_MCRegMsgCB(&global, &MsgSink::On);

    // A held handle and a held message each keep the command.
    MsgSink own;
    own.release = false;
    PLATLINK_HANDLE h = 0;
    ASSERT_EQ(PLATLINK_MCClearNetFlowStatistics("50001", &own, &MsgSink::On, &h), 0);
    ASSERT_TRUE(fdtest::WaitFor([&] { return own.Count() == 1; }, 5000));
    EXPECT_EQ(own.got[0].h, h);
    EXPECT_EQ(own.got[0].result, 0);  // 6/28 is admitted
    // The outcome has been delivered, yet the command remains because of the held message and the
    // handle.
    EXPECT_EQ(CIMngCmdMgr::Instance().PendingCount(), 1u);
    PLATLINK_MCReleaseMsg(own.held[0]);
    PLATLINK_MCReleaseMsg(own.held[0]);  // a second release is ignored
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(CIMngCmdMgr::Instance().PendingCount(), 1u);  // the handle still holds it
    EXPECT_EQ(PLATLINK_MCReleaseHandle(h), 0);
    EXPECT_TRUE(fdtest::WaitFor([&] { return CIMngCmdMgr::Instance().PendingCount() == 0; }));
    EXPECT_EQ(PLATLINK_MCReleaseHandle(h), 0);  // stale: ignored
    EXPECT_EQ(PLATLINK_MCReleaseHandle(0), 0);

    // A handle released before the reply sends the outcome to the global callback. The
    // server answers nothing until the handle is gone (however slow this machine is),
    // then answers a resend; many resends leave the command no early time-out.
    fleetsim::MngFaults silent;
    // Far more than the ten sends allowed below, so nothing is answered before the faults are
    // cleared.
    silent.dropReplies = 1000;
    sim->mgr().SetFaults(silent);
    auto& t = platlink::GetTimings();
    t.mngResendMs = 1000;
    t.mngTimeoutMs = 60000;
    // Ten tries at 1000 ms leave several resends to come after the handle is released. The count
    // goes back to 2 right after the call.
    platlink::SetRetryCount(10);
    MsgSink dropped;
    ASSERT_EQ(PLATLINK_MCAdjustNetFlowStatistics("50001", 3, &dropped, &MsgSink::On, &h), 0);
    platlink::SetRetryCount(2);
    ASSERT_TRUE(fdtest::WaitFor([&] { return !Sent(2, 29).empty(); }, 5000));
    // Must come before the faults are cleared: otherwise a resend could be answered while the
    // handle is still held, and the outcome would go to dropped.
    PLATLINK_MCReleaseHandle(h);
    sim->mgr().SetFaults({});
    // Exactly one also shows that the SMS at the top, answered while no callback was registered,
    // left nothing to be delivered later.
    ASSERT_TRUE(fdtest::WaitFor([&] { return global.Count() == 1; }, 15000));
    t.mngResendMs = 300;
    t.mngTimeoutMs = 700;
    EXPECT_EQ(global.got[0].kind, 14);
    EXPECT_EQ(dropped.Count(), 0u);
    EXPECT_TRUE(fdtest::WaitFor([&] { return CIMngCmdMgr::Instance().PendingCount() == 0; }));
}

// Sequences run from 0 to 65535. Setting the last one used brings the wrap about at once, without
// sending that many commands.
TEST_F(Mgr, SequencesWrapAndSkipPendingOnes) {
    auto& mgr = CIMngCmdMgr::Instance();
    fleetsim::MngFaults quiet;
    // Keeps the first two commands unanswered, so their sequences stay taken.
    quiet.dropReplies = 100;
    sim->mgr().SetFaults(quiet);
    PLATLINK_HANDLE a = 0, b = 0, c = 0;
    mgr.SetLastSequence(65534);
    MsgSink sink;
    PLATLINK_MCClearNetFlowStatistics("50001", &sink, &MsgSink::On, &a);  // 65535, stays pending
    EXPECT_EQ(mgr.SequenceOf(a), 65535);
    PLATLINK_MCClearNetFlowStatistics("50001", &sink, &MsgSink::On, &b);  // wraps to 0
    EXPECT_EQ(mgr.SequenceOf(b), 0);
    mgr.SetLastSequence(65534);  // the counter comes round again while 65535 and 0 are pending
    // The faults may be lifted once both first sends have been swallowed; sooner, one of them
    // could be answered and free its sequence.
    ASSERT_TRUE(fdtest::WaitFor([&] { return Sent(6, 27).size() == 2; }));  // both dropped by now
    sim->mgr().SetFaults({});
    PLATLINK_MCClearNetFlowStatistics("50001", &sink, &MsgSink::On, &c);
    // After 65534 come 65535 and 0, both still taken by a and b, so the next free one is 1.
    EXPECT_EQ(mgr.SequenceOf(c), 1);
    ASSERT_TRUE(fdtest::WaitFor([&] { return sink.Count() >= 1; }, 5000));
    EXPECT_EQ(sink.got[0].h, c);  // the reply found its own command
    EXPECT_EQ(sink.got[0].result, 0);
    ASSERT_TRUE(fdtest::WaitFor([&] { return sink.Count() == 3; }, 5000));  // the others time out or are answered
    // Each handle keeps its command known even after the outcome, so all three are released before
    // the pending count can reach zero.
    for (PLATLINK_HANDLE h : {a, b, c}) PLATLINK_MCReleaseHandle(h);
    EXPECT_TRUE(fdtest::WaitFor([&] { return mgr.PendingCount() == 0; }));
}

}  // namespace
