// Subscriptions against the simulator's subscription side: register, device
// lists, pushes, faults, stop and restart.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server.h"
#include "sub_fixture.h"
#include "sublink/sublink.h"

namespace {

using fdtest::WaitFor;

// Keeps a copy of each body, since the callback runs on a client thread while the test reads. The
// mutex guards the vector; size and all take it themselves, so a test never holds it while it
// waits.
struct Sink {
    std::mutex mu;
    std::vector<std::string> bodies;
    static void CB(const void* p, const void* p2, int len, int, void* usr) {
        auto* s = static_cast<Sink*>(usr);
        // The callback has two data pointers, and for these pushes both must point at the same
        // bytes.
        EXPECT_EQ(p, p2);
        std::lock_guard g(s->mu);
        s->bodies.emplace_back(static_cast<const char*>(p), size_t(len));
    }
    size_t size() {
        std::lock_guard g(mu);
        return bodies.size();
    }
    // Returns a copy, so the caller can walk through it while more pushes come in.
    std::vector<std::string> all() {
        std::lock_guard g(mu);
        return bodies;
    }
};

// Gives each test a simulator with 20 device ids, the library initialised and the short periods
// set. Handles made by Open are closed in TearDown, so a test that closes one itself clears
// handles_ afterwards.
class SubscribeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fdtest::ShortSubTimings();
        fleet_ = fleetsim::GenerateFleet(1, 20, 1, 1);
        ids_ = fdtest::FleetIds(fleet_, 20);
        sim_ = std::make_unique<fleetsim::SubServer>(fleet_, fdtest::QuietOptions());
        ASSERT_TRUE(sim_->Start());
        ASSERT_EQ(SUBLINK_Initialize(1), 0);
        // The session text is shared by the whole library and one of the tests sets another, so it
        // is set anew each time.
        SUBLINK_SetSession("");
    }
    void TearDown() override {
        // Subscriptions are closed while the simulator still runs and before the library is shut
        // down.
        for (auto h : handles_) SUBLINK_CloseSubscribe(h);
        sim_.reset();
        SUBLINK_UnInitialize();
    }
    // Prepares a subscription but does not start it, so a test can still change the simulator, the
    // address or the callback before StartWork. Port 0 stands for the simulator's own port.
    SUBLINK_HANDLE Open(int kind, const std::vector<std::string>& ids, Sink* sink, uint16_t port = 0) {
        SUBLINK_HANDLE h = 0;
        EXPECT_EQ(SUBLINK_OpenSubscribe(&h, kind), 0);
        handles_.push_back(h);
        SUBLINK_SetSubsServer(h, "127.0.0.1", port ? port : sim_->port());
        SUBLINK_SetSubsDataCB(h, sink, &Sink::CB);
        _tagSubsDevInfo* devs = nullptr;
        SUBLINK_CreateDevInfo(0, &devs, int(ids.size()));
        // Copies at most 31 characters into the 32-byte field; strncpy fills the rest of those 31
        // with zeros when the id is shorter.
        for (size_t i = 0; i < ids.size(); ++i) std::strncpy(devs[i].szDevIDNO, ids[i].c_str(), 31);
        SUBLINK_SetSubsDevice(h, devs, int(ids.size()));
        return h;
    }
    // Compares only the number of devices the server holds for the kind. When a set is replaced,
    // the new size must differ from the old one, or the wait ends at once.
    bool Subscribed(int kind, size_t devices) {
        return WaitFor([&] { return sim_->DeviceSet(kind).size() == devices; });
    }
    // Builds a 104-byte record with the first device's id at the front and n at offset 80. The
    // tests read n back from there to tell records apart, find duplicates and check order.
    std::vector<uint8_t> State(uint32_t n) {
        std::vector<uint8_t> s(104, 0);
        std::memcpy(s.data(), ids_[0].data(), ids_[0].size());
        std::memcpy(s.data() + 80, &n, 4);
        return s;
    }

    fleetsim::Fleet fleet_;
    std::vector<std::string> ids_;
    std::unique_ptr<fleetsim::SubServer> sim_;
    std::vector<SUBLINK_HANDLE> handles_;
};

TEST_F(SubscribeTest, SubscribeReceiveUnsubscribe) {
    Sink sink;
    // The same device twice is sent once.
    auto h = Open(2, {ids_[0], ids_[1], ids_[0]}, &sink);
    ASSERT_EQ(SUBLINK_StartWork(h), 0);
    // A second start of a running subscription is refused with 1 and does not disturb the first.
    EXPECT_EQ(SUBLINK_StartWork(h), 1);
    ASSERT_TRUE(Subscribed(2, 2));
    auto st = sim_->stats();
    ASSERT_FALSE(st.devListCounts.empty());
    // Two and not three: the repeated id is gone, and kind 2 gets no event entry.
    EXPECT_EQ(st.devListCounts.back(), 2);
    EXPECT_EQ(st.registerSessions.back().size(), 32u);  // no session text: a GUID text

    ASSERT_EQ(sim_->Push(2, State(1)), 1);
    ASSERT_TRUE(WaitFor([&] { return sink.size() == 1; }));
    EXPECT_EQ(sink.all()[0], std::string(reinterpret_cast<const char*>(State(1).data()), 104));
    // The first push did not ask for an acknowledgement, so none may be counted; the next one asks
    // through its third argument.
    EXPECT_EQ(sim_->stats().acks, 0);
    ASSERT_EQ(sim_->Push(2, State(2), true), 1);
    ASSERT_TRUE(WaitFor([&] { return sim_->stats().acks == 1; }));

    ASSERT_EQ(SUBLINK_StopWork(h), 0);
    EXPECT_EQ(SUBLINK_StopWork(h), 1);
    // The stop itself answers at once or later than the server reads the logout, so the counter is
    // waited for and not read directly.
    ASSERT_TRUE(WaitFor([&] { return sim_->stats().logouts == 1; }));
    EXPECT_EQ(sim_->Subscribers(2), 0);
    // The push that asked for an acknowledgement was delivered as well, which makes two.
    EXPECT_EQ(sink.size(), 2u);

    // Started again, it registers anew with the set it kept.
    ASSERT_EQ(SUBLINK_StartWork(h), 0);
    ASSERT_TRUE(Subscribed(2, 2));
}

TEST_F(SubscribeTest, SessionTextAndNewGuidForEveryRegister) {
    Sink sink;
    auto h = Open(3, {ids_[0]}, &sink);
    sim_->SetSilent(true);  // no reply: the register message is repeated
    ASSERT_EQ(SUBLINK_StartWork(h), 0);
    // The register message is repeated every 300 ms, so two of them come well within the wait.
    ASSERT_TRUE(WaitFor([&] { return sim_->stats().registerSessions.size() >= 2; }));
    auto sessions = sim_->stats().registerSessions;
    EXPECT_NE(sessions[0], sessions[1]);
    // Changed while the client is still repeating: the next register message must carry the new
    // text without a restart.
    SUBLINK_SetSession("SESSION-OF-LOGIN");
    ASSERT_TRUE(WaitFor([&] { return sim_->stats().registerSessions.back() == "SESSION-OF-LOGIN"; }));
}

TEST_F(SubscribeTest, ChangedDeviceSetIsSentAgain) {
    Sink sink;
    auto h = Open(2, {ids_[0]}, &sink);
    ASSERT_EQ(SUBLINK_StartWork(h), 0);
    ASSERT_TRUE(Subscribed(2, 1));
    _tagSubsDevInfo* devs = nullptr;
    SUBLINK_CreateDevInfo(0, &devs, 3);
    // The new set is ids 2, 3 and 4 and shares nothing with the old one, so a client that added to
    // its set would end with four devices.
    for (int i = 0; i < 3; ++i) std::strncpy(devs[i].szDevIDNO, ids_[size_t(i) + 2].c_str(), 31);
    SUBLINK_SetSubsDevice(h, devs, 3);
    ASSERT_TRUE(Subscribed(2, 3));
    auto set = sim_->DeviceSet(2);
    // Compared as sets, so the order in which the server keeps the devices does not matter.
    EXPECT_EQ(std::set<std::string>(set.begin(), set.end()), (std::set<std::string>{ids_[2], ids_[3], ids_[4]}));
}

TEST_F(SubscribeTest, RefusedDeviceListIsRetried) {
    Sink sink;
    sim_->SetDevListResult(5);
    auto h = Open(2, {ids_[0]}, &sink);
    ASSERT_EQ(SUBLINK_StartWork(h), 0);
    // A second list shows that the client asks again after the refusal. The server must hold no
    // devices until it accepts one.
    ASSERT_TRUE(WaitFor([&] { return sim_->stats().devLists.size() >= 2; }));
    EXPECT_TRUE(sim_->DeviceSet(2).empty());
    sim_->SetDevListResult(0);
    // The next retry is accepted, with no new call on the subscription.
    EXPECT_TRUE(Subscribed(2, 1));
}

TEST_F(SubscribeTest, KindOneNeverSendsADeviceList) {
    Sink sink;
    auto h = Open(1, {ids_[0]}, &sink);
    ASSERT_EQ(SUBLINK_StartWork(h), 0);
    ASSERT_TRUE(WaitFor([&] { return sim_->Subscribers(1) == 1; }));
    ASSERT_EQ(sim_->Push(1, State(1)), 1);
    ASSERT_TRUE(WaitFor([&] { return sink.size() == 1; }));
    // Longer than the 300 ms list retry period, so a list held back at first would have been sent
    // by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_TRUE(sim_->stats().devLists.empty());
}

// Sends faulty datagrams to a live subscription, each with one fault, so that each case tests one
// check of the reader. All of them are sent before a single good push, which must be the only one
// delivered.
TEST_F(SubscribeTest, PushesOnlyFromTheServerWithTheKeyAndWholeHeaders) {
    Sink sink;
    auto h = Open(2, {ids_[0]}, &sink);
    ASSERT_EQ(SUBLINK_StartWork(h), 0);
    ASSERT_TRUE(Subscribed(2, 1));
    using Make = std::function<std::vector<uint8_t>(const std::string&, uint16_t)>;
    const auto body = State(9);
    // The maker gets the subscription's real key and the next sequence number, so that a case
    // departs from a good push only where it means to.
    struct Case {
        const char* what;
        Make make;
    } cases[] = {
        {"header without the data offset",
         [&](const std::string& key, uint16_t seq) {
             // The message is cut to the bare 48-byte header, and its length field is set to 48 to
             // agree. Only the missing four bytes up to the data offset at 52 are wrong.
             auto m = fleetsim::SubServer::MakePush(key, seq, nullptr, 0, false);
             m.resize(48);
             m[8] = 48;
             return m;
         }},
        {"length field above the datagram",
         [&](const std::string& key, uint16_t seq) {
             auto m = fleetsim::SubServer::MakePush(key, seq, body.data(), body.size(), false);
             // Raises the low byte of the length field: a push with this body has 52 + 104 = 156
             // bytes, and the field now says 157.
             m[8] = uint8_t(m[8] + 1);
             return m;
         }},
        {"cut datagram",
         [&](const std::string& key, uint16_t seq) {
             auto m = fleetsim::SubServer::MakePush(key, seq, body.data(), body.size(), false);
             // Here the field keeps the full length of 156 while only 100 bytes are sent.
             m.resize(100);
             return m;
         }},
        {"another key",
         [&](const std::string&, uint16_t seq) {
             // This one asks for an acknowledgement, so the zero count at the end also proves that
             // a foreign key is not answered.
             return fleetsim::SubServer::MakePush("SOMEONE-ELSE", seq, body.data(), body.size(), true);
         }},
        {"another main type",
         [&](const std::string& key, uint16_t seq) {
             auto m = fleetsim::SubServer::MakePush(key, seq, body.data(), body.size(), false);
             // Byte 5 of the header holds the main type; the rest of the message stays good.
             m[5] = 1;
             return m;
         }},
    };
    for (const auto& c : cases) ASSERT_EQ(sim_->PushCustom(2, c.make), 1) << c.what;
    ASSERT_EQ(sim_->PushSpoofed(2, body), 1);
    // A good push after the bad ones proves they were read and dropped.
    ASSERT_EQ(sim_->Push(2, State(10)), 1);
    ASSERT_TRUE(WaitFor([&] { return sink.size() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // One of the bad pushes slipping through would make this 2 or more; the pause before it gives
    // a late one time to arrive.
    ASSERT_EQ(sink.size(), 1u);
    EXPECT_EQ(sink.all()[0].size(), 104u);
    EXPECT_EQ(sim_->stats().acks, 0);  // the spoofed push asked for one
}

TEST_F(SubscribeTest, ResubscribesAfterServerRestartWithoutDuplicates) {
    Sink sink;
    auto h = Open(2, {ids_[0], ids_[1]}, &sink);
    ASSERT_EQ(SUBLINK_StartWork(h), 0);
    ASSERT_TRUE(Subscribed(2, 2));
    ASSERT_EQ(sim_->Push(2, State(1)), 1);
    ASSERT_TRUE(WaitFor([&] { return sink.size() == 1; }));

    // Kept before the stop, since the client goes on sending to this port and the new server must
    // take the same one.
    const uint16_t port = sim_->port();
    sim_->Stop();
    sim_ = std::make_unique<fleetsim::SubServer>(fleet_, fdtest::QuietOptions());
    ASSERT_TRUE(sim_->Start(port));
    // The new server does not know the key: the subscription registers again by
    // itself and sends its devices.
    ASSERT_TRUE(Subscribed(2, 2));
    EXPECT_EQ(sim_->Subscribers(2), 1);
    // Records 2 to 20 join record 1 from before the restart, which makes 20 in all. Each push must
    // reach exactly one subscriber, so a leftover registration would fail here.
    for (uint32_t n = 2; n <= 20; ++n) ASSERT_EQ(sim_->Push(2, State(n)), 1);
    ASSERT_TRUE(WaitFor([&] { return sink.size() >= 20; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::set<uint32_t> seen;
    for (const auto& b : sink.all()) {
        uint32_t n;
        std::memcpy(&n, b.data() + 80, 4);
        // insert reports false for a number already in the set, which shows a double delivery.
        EXPECT_TRUE(seen.insert(n).second) << "delivered twice: " << n;
    }
    EXPECT_EQ(seen.size(), 20u);
}

TEST_F(SubscribeTest, SilentServerLeadsToAFreshRegistration) {
    Sink sink;
    auto h = Open(3, {ids_[0]}, &sink);
    ASSERT_EQ(SUBLINK_StartWork(h), 0);
    ASSERT_TRUE(Subscribed(3, 1));
    const int registers = sim_->stats().registers;
    sim_->SetSilent(true);
    // Longer than the 700 ms silence period, so the client gives up the old registration while the
    // server is mute.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    sim_->SetSilent(false);
    // The count from before the silence is compared, since the first registration alone would
    // satisfy a plain check.
    ASSERT_TRUE(WaitFor([&] { return sim_->stats().registers > registers; }));
    EXPECT_TRUE(Subscribed(3, 1));
}

// Pushes alone count as hearing the server: with no keep-alive sent (so none
// answered) a steady stream of records keeps the registration, and once the stream
// stops the silence still leads to a fresh registration.
TEST_F(SubscribeTest, PushesKeepTheRegistrationUntilTheServerFallsSilent) {
    // Ten minutes, far beyond the test's length. It is set after SetUp has put the short values in
    // place and before the start; the next SetUp sets the short value again.
    sublink::GetTimings().keepAliveMs = 600000;
    Sink sink;
    auto h = Open(2, {ids_[0]}, &sink);
    ASSERT_EQ(SUBLINK_StartWork(h), 0);
    ASSERT_TRUE(Subscribed(2, 1));
    const int registers = sim_->stats().registers;
    // 20 pushes 70 ms apart take 1400 ms, against a silence period of 700 ms. Each gap is a tenth
    // of that period, so no single gap can end the registration.
    for (uint32_t n = 1; n <= 20; ++n) {  // twice the silence period
        ASSERT_EQ(sim_->Push(2, State(n)), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(70));
    }
    EXPECT_EQ(sim_->stats().registers, registers);
    EXPECT_EQ(sim_->stats().keepAlives, 0);
    EXPECT_TRUE(WaitFor([&] { return sink.size() == 20; }));
    // No push follows the loop, so the silence period runs out and the register count must rise
    // within 3 seconds.
    EXPECT_TRUE(WaitFor([&] { return sim_->stats().registers > registers; }, 3000));
}

// Two data callbacks, each with its own user: a record reaching one of them with
// the other's user would be a torn change.
struct Tagged {
    int tag;
    std::mutex* mu;
    std::vector<uint32_t>* seen;
    // Shared by both users and raised from the callback, so it is atomic; the test expects 0.
    std::atomic<int>* wrongUser;

    template <int kTag>
    static void CB(const void* p, const void*, int len, int, void* usr) {
        auto* t = static_cast<Tagged*>(usr);
        // kTag is fixed in the function and tag in the user data, so a pair that does not belong
        // together is seen at once.
        if (t->tag != kTag) ++*t->wrongUser;
        // Keeps the read at offset 80 within the record.
        if (len != 104) return;
        uint32_t n;
        std::memcpy(&n, static_cast<const uint8_t*>(p) + 80, 4);
        std::lock_guard g(*t->mu);
        t->seen->push_back(n);
    }
};

// A burst arrives whole and in the order sent while the data callback is switched
// back and forth.
TEST_F(SubscribeTest, BurstInOrderWhileTheCallbackChanges) {
    std::mutex mu;
    std::vector<uint32_t> seen;
    std::atomic<int> wrongUser{0};
    Tagged a{1, &mu, &seen, &wrongUser}, b{2, &mu, &seen, &wrongUser};
    Sink unused;
    auto h = Open(2, ids_, &unused);
    // Replaces the sink given to Open before the start, so that all records go to one of the two
    // tagged users.
    SUBLINK_SetSubsDataCB(h, &a, &Tagged::CB<1>);
    ASSERT_EQ(SUBLINK_StartWork(h), 0);
    ASSERT_TRUE(Subscribed(2, ids_.size()));
    auto count = [&] {
        std::lock_guard g(mu);
        return seen.size();
    };
    // Bursts small enough for the smallest socket buffer, each taken whole.
    constexpr size_t kBurst = 100, kRecords = 10000;
    std::atomic<bool> sending{true};
    // Swaps function and user as fast as it can while records arrive. It ends with the first pair,
    // whatever i was when the flag fell.
    std::thread switcher([&] {
        for (int i = 0; sending; ++i) {
            if (i % 2) SUBLINK_SetSubsDataCB(h, &a, &Tagged::CB<1>);
            else SUBLINK_SetSubsDataCB(h, &b, &Tagged::CB<2>);
        }
        SUBLINK_SetSubsDataCB(h, &a, &Tagged::CB<1>);
    });
    // A burst is sent only when the one before has fully arrived, so at most 100 records are under
    // way at once. The first burst carries the numbers 1000 to 1099, the next starts at 1100.
    for (size_t sent = 0; sent < kRecords; sent += kBurst)
        if (sim_->Blast(kBurst, uint32_t(1000 + sent)) != kBurst || !WaitFor([&] { return count() == sent + kBurst; }))
            break;
    // The loop above breaks and does not assert, because leaving the test with the thread unjoined
    // would end the whole process. A shortfall is caught by the count after the join.
    sending = false;
    switcher.join();
    ASSERT_EQ(count(), kRecords);
    EXPECT_EQ(wrongUser.load(), 0);
    std::lock_guard g(mu);
    // Record i must carry 1000 + i, which rules out loss, repetition and reordering in one pass.
    for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], 1000 + i) << "record " << i;
}

TEST_F(SubscribeTest, ClosedSubscriptionReceivesNothing) {
    Sink sink;
    auto h = Open(2, {ids_[0]}, &sink);
    ASSERT_EQ(SUBLINK_StartWork(h), 0);
    ASSERT_TRUE(Subscribed(2, 1));
    sim_->SetSilent(true);  // the logout goes unheard: the server keeps pushing
    ASSERT_EQ(SUBLINK_CloseSubscribe(h), 0);
    EXPECT_EQ(SUBLINK_CloseSubscribe(h), 1);
    // The handle is closed already, so TearDown must not close it again.
    handles_.clear();
    // The logout must have reached the server while it was deaf, or it would end the subscription.
    ASSERT_TRUE(WaitFor([&] { return sim_->stats().logouts >= 1; }));
    sim_->SetSilent(false);
    // The result 1 shows that the server still has the subscriber and really sends, so the empty
    // sink below is the client's doing.
    ASSERT_EQ(sim_->Push(2, State(1)), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(sink.size(), 0u);
}

// Uses a host name under the reserved ending "invalid", which does not resolve, and listens on the
// port for both datagrams and streams. A client that fell back to a zero address would be heard
// there.
TEST_F(SubscribeTest, UnresolvableServerGetsNothingAndNothingReachesThisMachine) {
    // Every interface of this machine on one port: 0.0.0.0 would reach it. A free
    // datagram port whose stream port another program holds is traded for another.
    int udp = -1, tcp = -1;
    sockaddr_in a{};
    // Up to 20 tries to get one port number for both kinds. Each new try first closes the datagram
    // socket of the one before.
    for (int attempt = 0; attempt < 20 && tcp < 0; ++attempt) {
        if (udp >= 0) close(udp);
        udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        a = sockaddr_in{};
        a.sin_family = AF_INET;
        // The zeroed structure means all interfaces and port 0, so the system picks a free port.
        ASSERT_EQ(bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        // Reads back the port that was picked; the stream socket is then bound to the same
        // structure.
        getsockname(udp, reinterpret_cast<sockaddr*>(&a), &len);
        tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(tcp);
            tcp = -1;
        }
    }
    ASSERT_GE(tcp, 0) << "no port free for both kinds";
    // Without listening, an incoming connection would be refused and never show up in poll.
    listen(tcp, 4);
    Sink sink;
    const SUBLINK_HANDLE h = Open(1, ids_, &sink, ntohs(a.sin_port));
    // Replaces the loopback address that Open has set, before the work starts.
    SUBLINK_SetSubsServer(h, "no-such-host.invalid", ntohs(a.sin_port));
    ASSERT_EQ(SUBLINK_StartWork(h), 0);
    pollfd p[2] = {{udp, POLLIN, 0}, {tcp, POLLIN, 0}};
    // poll answers 0 when the time runs out with nothing to read. 1500 ms covers several 300 ms
    // register periods.
    EXPECT_EQ(poll(p, 2, 1500), 0);
    SUBLINK_StopWork(h);
    close(udp);
    close(tcp);
}

// Closes the subscription from inside the call that delivers its data, where a close that simply
// waited for that call to end would hang. The handle is not put into handles_, since the callback
// closes it.
TEST_F(SubscribeTest, SubscriptionClosedFromItsOwnDataCallback) {
    struct Ctx {
        // -1 means not closed yet, because 0 is the answer of a close that worked.
        SUBLINK_HANDLE h = 0;
        std::atomic<int> closed{-1};
    } ctx;
    ASSERT_EQ(SUBLINK_OpenSubscribe(&ctx.h, 2), 0);
    SUBLINK_SetSubsServer(ctx.h, "127.0.0.1", sim_->port());
    SUBLINK_SetSubsDataCB(ctx.h, &ctx, [](const void*, const void*, int, int, void* u) {
        auto* c = static_cast<Ctx*>(u);
        // The test on closed keeps a further record from closing the handle a second time and
        // overwriting the first answer.
        if (c->closed.load() < 0) c->closed = SUBLINK_CloseSubscribe(c->h);
    });
    _tagSubsDevInfo* devs = nullptr;
    SUBLINK_CreateDevInfo(0, &devs, 1);
    std::strncpy(devs[0].szDevIDNO, ids_[0].c_str(), 31);
    SUBLINK_SetSubsDevice(ctx.h, devs, 1);
    ASSERT_EQ(SUBLINK_StartWork(ctx.h), 0);
    ASSERT_TRUE(Subscribed(2, 1));
    ASSERT_EQ(sim_->Push(2, State(1)), 1);
    ASSERT_TRUE(WaitFor([&] { return ctx.closed.load() >= 0; }));
    EXPECT_EQ(ctx.closed.load(), 0);
    EXPECT_EQ(SUBLINK_CloseSubscribe(ctx.h), 1);
}

TEST_F(SubscribeTest, NullHandlesAreRefused) {
    EXPECT_EQ(SUBLINK_CloseSubscribe(0), 1);
    EXPECT_EQ(SUBLINK_SetSubsServer(0, "127.0.0.1", 1), 1);
    EXPECT_EQ(SUBLINK_SetSubsDataCB(0, nullptr, nullptr), 1);
    EXPECT_EQ(SUBLINK_StartWork(0), 1);
    EXPECT_EQ(SUBLINK_StopWork(0), 1);
    EXPECT_EQ(SUBLINK_SetSubsDevice(0, nullptr, 0), 1);
}

// Through the platform's own port: the register message is redirected to the
// subscription side, which the subscription follows.
TEST_F(SubscribeTest, RedirectFromTheDirectoryPort) {
    // Made without the quiet options, since this test never pushes a record itself and needs the
    // server to send its own.
    fleetsim::Server main(fleet_);
    ASSERT_TRUE(main.Start());
    Sink sink;
    auto h = Open(2, {ids_[0]}, &sink, main.port());
    ASSERT_EQ(SUBLINK_StartWork(h), 0);
    // The side started for `main` is not sim_: watch for pushes arriving instead.
    ASSERT_TRUE(WaitFor([&] { return sink.size() >= 1; }, 10000));
    EXPECT_EQ(sink.all()[0].size(), 104u);
    // Closed here, while the sink and the second server still exist; both end with this function,
    // before TearDown runs.
    ASSERT_EQ(SUBLINK_CloseSubscribe(h), 0);
    handles_.clear();
}

}  // namespace
