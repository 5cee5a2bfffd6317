// Faults a review showed with small programs: hosts that do not resolve, handles
// closed from their own callbacks, records shorter than their kind, packets split
// near the splitter's size.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/end_elsewhere.h"
#include "platlink/av_parse.h"
#include "platlink/cmd_head.h"
#include "platlink/down_records.h"
#include "platlink/platlink.h"
#include "platlink/sock_ops.h"
#include "sim_fixture.h"
#include "test_download_session.h"

namespace {

using namespace platlink;

// A socket bound to every interface; what reaches it through 0.0.0.0 is counted.
class AnyListener {
public:
    // The TCP socket binds to port 0, the kernel picks a number, and getsockname writes it into
    // `a`. The UDP socket then binds to that same number, which works because the two protocols
    // have separate port spaces. One port therefore catches both kinds of traffic.
    AnyListener() {
        tcp_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        bind(tcp_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(tcp_, reinterpret_cast<sockaddr*>(&a), &len);
        listen(tcp_, 8);
        port_ = ntohs(a.sin_port);
        udp_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Checked because an unbound UDP socket would hear nothing, and the tests would then pass
        // without having watched for datagrams.
        EXPECT_EQ(bind(udp_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    ~AnyListener() {
        close(tcp_);
        close(udp_);
    }
    uint16_t port() const { return port_; }
    // True when a connection or a datagram arrived within `ms`.
    bool Heard(int ms) const {
        // Nothing is accepted or read here, and none of that is needed: the kernel completes a
        // connection from the backlog and queues datagrams by itself. What arrived earlier stays
        // pending, so one call at the end of a test covers all the calls before it.
        pollfd p[2] = {{tcp_, POLLIN, 0}, {udp_, POLLIN, 0}};
        return poll(p, 2, ms) > 0;
    }

private:
    int tcp_ = -1, udp_ = -1;
    uint16_t port_ = 0;
};

// The top-level domain .invalid is reserved and never resolves in public DNS, so the lookup fails
// on any normally configured network.
constexpr const char* kNoHost = "no-such-host.invalid";

TEST(Unresolvable, NothingReachesThisMachine) {
    fdtest::ShortTimings();
    AnyListener listener;
    sockaddr_in addr{};
    EXPECT_EQ(Resolve(kNoHost, listener.port(), addr), 1);
    // A failed lookup leaves the address at zero, which is a reachable address and not an error
    // mark. Callers have to go by the return value.
    EXPECT_EQ(addr.sin_addr.s_addr, 0u);
    EXPECT_EQ(ConnectTcp(kNoHost, listener.port(), 1000), kInvalidSocket);
    int udp = -1;
    ASSERT_EQ(CreateUdpSocket(udp), 0);
    // The answer here is 0 when the host does not resolve, while the request calls below return 1.
    EXPECT_EQ(SendDatagramToHost(udp, "x", 1, kNoHost, listener.port(), 100), 0);
    CloseSocket(udp);
    Reply reply;
    EXPECT_EQ(TcpRequestToHost("", 1, 19, "x", 1, 20, kNoHost, listener.port(), reply), 1);
    EXPECT_EQ(UdpRequestToHost("", 2, 48, 1, "x", 1, 49, kNoHost, listener.port(), reply), 1);
    EXPECT_EQ(PLATLINK_CheckLogin("admin", "admin", kNoHost, listener.port()), 1);
    EXPECT_EQ(PLATLINK_CheckOnline("admin", kNoHost, listener.port()), 1);
    int count = 0;
    EXPECT_EQ(PLATLINK_FreePresetGet("50001", 1, kNoHost, listener.port(), &count), 1);
    // One check for all the calls above: a connection or datagram from any of them would still be
    // waiting on the listener.
    EXPECT_FALSE(listener.Heard(200));
}

TEST(Unresolvable, LoginSendsNoCredentials) {
    fdtest::ShortTimings();
    AnyListener listener;
    std::atomic<int> failed{0};
    // Registered before the login starts, so the failure message cannot be missed.
    PLATLINK_RegLoginMsg(&failed, [](int msg, void* user) {
        if (msg == PLATLINK_LOGIN_NO_HOST) ++*static_cast<std::atomic<int>*>(user);
    });
    // The login call itself returns 0 even for this host; the failure arrives later as the
    // PLATLINK_LOGIN_NO_HOST message.
    ASSERT_EQ(PLATLINK_LoginDirSvr(kNoHost, listener.port(), "", "admin", "secret", 0), 0);
    EXPECT_TRUE(fdtest::WaitFor([&] { return failed.load() > 0; }));
    EXPECT_FALSE(listener.Heard(200));
    // Log out and then clear the callback before the test returns: `failed` lives on this stack
    // and must not be counted up afterwards.
    PLATLINK_LogoutDirSvr();
    PLATLINK_RegLoginMsg(nullptr, nullptr);
}

TEST(Unresolvable, CommandsAndQueriesToAnUnknownSessionServer) {
    fdtest::ShortTimings();
    AnyListener listener;
    PLATLINK_SetUserSvrInfo(kNoHost, listener.port());  // counts as logged in
    std::atomic<int> ended{0};
    PLATLINK_HANDLE h = 0;
    ASSERT_EQ(PLATLINK_VTOpenVehiTrack(&h), 0);
    PLATLINK_VTSetVTrackMsgCB(h, &ended, [](int, int, void* u) { ++*static_cast<std::atomic<int>*>(u); });
    PLATLINK_QueryTime t{};
    // Start accepts the query, and the failed lookup is reported through the message callback; the
    // command below instead returns its failure, 101, directly.
    ASSERT_EQ(PLATLINK_VTStartVehiTrack(h, "50001", &t, &t, 0, 0, 0), 0);
    EXPECT_TRUE(fdtest::WaitFor([&] { return ended.load() > 0; }));
    PLATLINK_VTCloseVehiTrack(h);
    PLATLINK_HANDLE cmd = 0;
    EXPECT_EQ(PLATLINK_MCGetVideoColor("50001", 1, nullptr, nullptr, &cmd), 101);
    EXPECT_FALSE(listener.Heard(200));
    // SetUserSvrInfo left the library counting as logged in, which would carry over into the next
    // test.
    PLATLINK_LogoutDirSvr();
}

// A session server that answers every directory query with a scripted stream:
// the accepting reply header, then the pieces, a pause between them.
class ScriptedQueryServer {
public:
    // The thread starts last, when the socket is listening and port_ and pieces_ are set. A client
    // may therefore connect as soon as the constructor has returned.
    explicit ScriptedQueryServer(std::vector<std::vector<uint8_t>> pieces) : pieces_(std::move(pieces)) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 4);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedQueryServer() {
        // The order matters: stop_ ends the loops, shutdown wakes a poll or accept on the
        // listening socket, and the descriptor is closed after the join, so Serve never uses a
        // number that has been given to another socket.
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }
    uint16_t port() const { return port_; }

private:
    void Serve() {
        while (!stop_) {
            // Waits at most 50 ms at a time, so that stop_ is noticed even when no client comes.
            // Clients are served one after another; the next is accepted when the current one has
            // left.
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            uint8_t head[kCmdHeadSize];
            size_t have = 0;
            // TCP may deliver the head in several parts, so read until it is complete. A client
            // that leaves early makes have fall short, and the answer is skipped.
            while (have < sizeof head) {
                const ssize_t n = recv(c, head + have, sizeof head - have, 0);
                if (n <= 0) break;
                have += size_t(n);
            }
            if (have == sizeof head) {
                // The length at offset 8 includes the head, so that is taken off before the rest
                // is read. The request's contents are not looked at: whatever was asked, the same
                // pieces are sent.
                std::vector<uint8_t> rest(GetU32(head + 8) - kCmdHeadSize);
                for (size_t got = 0; got < rest.size();) {
                    const ssize_t n = recv(c, rest.data() + got, rest.size() - got, 0);
                    if (n <= 0) break;
                    got += size_t(n);
                }
                uint8_t reply[kCmdHeadSize];
                // A reply carries the request's number plus one, so a request 3 is answered with
                // 4. Its length is the head alone; the pieces follow as a stream outside this
                // reply.
                MakeCmdHead(reply, head[5], uint16_t(GetU16(head + 6) + 1), kCmdHeadSize, "", 0);
                send(c, reply, sizeof reply, MSG_NOSIGNAL);
                for (const auto& piece : pieces_) {
                    // The pause gives the client time to read one piece before the next is sent,
                    // so that the chosen split points are likely to reach it as separate reads.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    send(c, piece.data(), piece.size(), MSG_NOSIGNAL);
                }
                // keep the connection until the client leaves
                uint8_t sink[256];
                // Closing right after the last piece could end a query through the lost connection
                // and hide what the packets themselves caused. The loop leaves when the client
                // closes or the server is being destroyed.
                while (!stop_) {
                    pollfd q{c, POLLIN, 0};
                    if (poll(&q, 1, 50) > 0 && recv(c, sink, sizeof sink, 0) <= 0) break;
                }
            }
            close(c);
        }
    }

    std::vector<std::vector<uint8_t>> pieces_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Builds an 8-byte packet head, an 8-byte inner head with the kind at offset 12, then the data.
// The total is dataBytes + 16, and the length in the head agrees with it, so a short record is
// wrong for its kind but correctly framed.
std::vector<uint8_t> DataPacket(uint32_t innerKind, size_t dataBytes, uint8_t fill = 0x5A) {
    std::vector<uint8_t> p(kPackHeadSize + kDataInnerSize + dataBytes, fill);
    MakePackHead(p.data(), kPackData, uint32_t(p.size()));
    PutU32(p.data() + 8, 0);
    PutU32(p.data() + 12, innerKind);
    return p;
}

// A head with no data, 8 bytes in all. After good records it makes the query end with message 3,
// code 0.
std::vector<uint8_t> EndPacket() {
    std::vector<uint8_t> p(kPackHeadSize);
    MakePackHead(p.data(), kPackEnd, kPackHeadSize);
    return p;
}

struct QueryCalls {
    std::mutex mu;
    std::vector<std::pair<int, int>> msgs;
    int records = 0;
    static void OnMsg(int msg, int code, void* u) {
        auto* q = static_cast<QueryCalls*>(u);
        std::lock_guard g(q->mu);
        q->msgs.push_back({msg, code});
    }
    // Counts the record without reading it, so one callback serves kinds of any size.
    static void OnRec(void*, void* u) {
        auto* q = static_cast<QueryCalls*>(u);
        std::lock_guard g(q->mu);
        ++q->records;
    }
    bool Ended() {
        std::lock_guard g(mu);
        return !msgs.empty();
    }
};

// Opens, registers and starts one query kind against the session server.
struct QueryKind {
    const char* name;
    // The value a data packet must carry for this kind. Both track kinds use 6, so for them the
    // handle's kind, not the packet, decides which record size applies.
    uint32_t innerKind;
    size_t recordSize;
    // A plain function pointer is enough because the lambdas below capture nothing; what they need
    // comes in through `calls`, which has to outlive the handle.
    PLATLINK_HANDLE (*start)(QueryCalls& calls);
    int (*close)(PLATLINK_HANDLE);
};

// All zeros will do, because the scripted server answers without looking at the time range.
PLATLINK_QueryTime g_time{};

// Tests also pick entries by position: kKinds[3] must stay the track query, whose inner kind 6
// matches the packets made for the split test.
const QueryKind kKinds[] = {
    {"alarm", 4, kAlarmQueryRecordSize,
     [](QueryCalls& c) {
         PLATLINK_HANDLE h = 0;
         PLATLINK_OpenAlarmQuery(&h, 0, 20);
         PLATLINK_SetAlarmQueryMsgCB(h, &c, QueryCalls::OnMsg);
         PLATLINK_SetAlarmQueryDataCB(h, &c, QueryCalls::OnRec);
         PLATLINK_StartAlarmQuery(h, "50001", 1, nullptr, 0, &g_time, &g_time);
         return h;
     },
     PLATLINK_CloseAlarmQuery},
    {"user log", 5, kUserLogRecordSize,
     [](QueryCalls& c) {
         PLATLINK_HANDLE h = 0;
         PLATLINK_OpenUsrLogQuery(&h);
         PLATLINK_SetUsrLogMsgCB(h, &c, QueryCalls::OnMsg);
         PLATLINK_SetUsrLogDataCB(h, &c, QueryCalls::OnRec);
         PLATLINK_StartUsrLogQuery(h, nullptr, 0, &g_time, &g_time);
         return h;
     },
     PLATLINK_CloseUsrLogQuery},
    {"download task", 27, kDloadTaskSize,
     [](QueryCalls& c) {
         PLATLINK_HANDLE h = 0;
         PLATLINK_OpenDloadTaskQuery(&h, 0, 20);
         PLATLINK_SetDloadTaskQueryMsgCB(h, &c, QueryCalls::OnMsg);
         PLATLINK_SetDloadTaskQueryDataCB(h, &c, QueryCalls::OnRec);
         PLATLINK_StartDloadTaskQuery(h, "50001", 1, 0, "", &g_time, &g_time);
         return h;
     },
     PLATLINK_CloseDloadTaskQuery},
    {"track", 6, kTrackRecordSize,
     [](QueryCalls& c) {
         PLATLINK_HANDLE h = 0;
         PLATLINK_VTOpenVehiTrack(&h);
         PLATLINK_VTSetVTrackMsgCB(h, &c, QueryCalls::OnMsg);
         PLATLINK_VTSetVTrackDataCB(h, &c, QueryCalls::OnRec);
         PLATLINK_VTStartVehiTrack(h, "50001", &g_time, &g_time, 0, 0, 0);
         return h;
     },
     PLATLINK_VTCloseVehiTrack},
    {"track in fence", 6, kFenceHitRecordSize,
     [](QueryCalls& c) {
         PLATLINK_HANDLE h = 0;
         PLATLINK_VTOpenVehiTrackInFence(&h);
         PLATLINK_VTSetVTrackInFenceMsgCB(h, &c, QueryCalls::OnMsg);
         PLATLINK_VTSetVTrackInFenceDataCB(h, &c, QueryCalls::OnRec);
         // This id is gone when the lambda returns, while the query goes on running; the start
         // call has to be done with the pointer by then.
         const unsigned id = 1;
         PLATLINK_VTStartVehiTrackInFence(h, &id, 1, &g_time, &g_time, 0, 0, "", "", 0);
         return h;
     },
     PLATLINK_VTCloseVehiTrackInFence},
    {"transparent data", 18, kTransportRecordSize,
     [](QueryCalls& c) {
         PLATLINK_HANDLE h = 0;
         PLATLINK_TPOpenTransPortData(&h, 0, 20);
         PLATLINK_TPSetTransPortMsgCB(h, &c, QueryCalls::OnMsg);
         PLATLINK_TPSetTransPortDataCB(h, &c, QueryCalls::OnRec);
         PLATLINK_TPStartTransPort(h, "50001", 1, 0, &g_time, &g_time);
         return h;
     },
     PLATLINK_TPCloseTransPort},
};

class Scripted : public ::testing::Test {
protected:
    void SetUp() override { fdtest::ShortTimings(); }
    // RunKind sets the session server by hand, which counts as a login, so the next test needs
    // this logout to start clean.
    void TearDown() override { PLATLINK_LogoutDirSvr(); }
    // Runs `kind` against a server sending `pieces`; the calls seen.
    void RunKind(const QueryKind& kind, std::vector<std::vector<uint8_t>> pieces, QueryCalls& calls) {
        // Declared before the handle is opened and destroyed when the function returns, so the
        // server stays up until the query has been closed.
        ScriptedQueryServer server(std::move(pieces));
        PLATLINK_SetUserSvrInfo("127.0.0.1", server.port());
        const PLATLINK_HANDLE h = kind.start(calls);
        // A failed ASSERT returns from RunKind but not from the calling test, which goes on to its
        // own checks of `calls`.
        ASSERT_NE(h, 0u);
        EXPECT_TRUE(fdtest::WaitFor([&] { return calls.Ended(); }));
        EXPECT_EQ(kind.close(h), 0);
    }
};

TEST_F(Scripted, RecordsShorterThanTheirKindNeverReachTheCallback) {
    for (const QueryKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        // The two ends of the short range: a single byte, and one byte less than a whole record,
        // which would catch a limit that is off by one.
        for (size_t bytes : {size_t(1), kind.recordSize - 1}) {
            QueryCalls calls;
            RunKind(kind, {DataPacket(kind.innerKind, bytes), EndPacket()}, calls);
            // Locked after RunKind has returned. The callbacks take the same mutex, so holding it
            // during the run would block them and the query could not end.
            std::lock_guard g(calls.mu);
            EXPECT_EQ(calls.records, 0) << bytes;
            // The end packet still follows the malformed one, but a failed query must not report a
            // second, successful end.
            ASSERT_EQ(calls.msgs.size(), 1u);
            EXPECT_EQ(calls.msgs[0], std::make_pair(1, 1));  // a malformed packet fails the query
        }
        // The counterpart with exactly recordSize bytes: it shows that the limit accepts a whole
        // record and that the failures above come from the length alone.
        QueryCalls whole;
        RunKind(kind, {DataPacket(kind.innerKind, kind.recordSize), EndPacket()}, whole);
        std::lock_guard g(whole.mu);
        EXPECT_EQ(whole.records, 1);
        ASSERT_EQ(whole.msgs.size(), 1u);
        EXPECT_EQ(whole.msgs[0], std::make_pair(3, 0));
    }
}

// An 8,000-byte and a 3,000-byte packet, the stream split after 7,500 bytes: the
// splitter (10,240 bytes) holds each packet whole, so both arrive.
std::vector<std::vector<uint8_t>> SplitNearTheSplittersSize() {
    // The 16 taken off are the two heads that DataPacket adds, so the packets are 8,000 and 3,000
    // bytes long in full. With the 8-byte end packet the stream has 11,008 bytes, more than the
    // splitter can hold at once.
    std::vector<uint8_t> stream = DataPacket(6, 8000 - 16, 0x11);
    const auto second = DataPacket(6, 3000 - 16, 0x22);
    const auto end = EndPacket();
    stream.insert(stream.end(), second.begin(), second.end());
    stream.insert(stream.end(), end.begin(), end.end());
    // The cut falls 500 bytes before the end of the first packet. The second piece has those 500,
    // the 3,000-byte packet and the 8-byte end: 3,508 bytes.
    return {std::vector<uint8_t>(stream.begin(), stream.begin() + 7500),
            std::vector<uint8_t>(stream.begin() + 7500, stream.end())};
}

TEST_F(Scripted, PacketsSplitNearTheSplittersSizeArriveWhole) {
    QueryCalls calls;
    RunKind(kKinds[3], SplitNearTheSplittersSize(), calls);
    std::lock_guard g(calls.mu);
    // Both packets hold far more data than one track record, yet each gives a single callback.
    EXPECT_EQ(calls.records, 2);
    ASSERT_EQ(calls.msgs.size(), 1u);
    EXPECT_EQ(calls.msgs[0], std::make_pair(3, 0));
}

TEST(StreamRead, ReadsAtMostTheSplittersFreeSpace) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const auto pieces = SplitNearTheSplittersSize();
    CAVParse parse;
    parse.Init(CAVParse::kChannelSize);
    uint8_t buf[5840];  // the data channel's read size
    std::vector<uint32_t> lengths;
    auto drain = [&] {
        // Each packet is removed before the next is asked for; otherwise GetPacket would find the
        // same one again and the loop would not end. Compact follows once all whole packets are
        // out, before the next read needs the space.
        while (auto pkt = parse.GetPacket()) {
            lengths.push_back(pkt->length);
            parse.RemovePacket(*pkt);
        }
        parse.Compact();
    };
    ASSERT_EQ(send(pair[1], pieces[0].data(), pieces[0].size(), 0), ssize_t(pieces[0].size()));
    for (size_t got = 0; got < pieces[0].size();) {
        // The first piece fits in two or more reads, for example 5,840 and then 1,660 bytes. No
        // packet is complete yet, so all 7,500 bytes stay in the splitter.
        const int n = RecvIntoSplitter(pair[0], parse, buf, sizeof buf, 1000);
        ASSERT_GT(n, 0);
        got += size_t(n);
        drain();
    }
    // Now 10,240 - 7,500 = 2,740 bytes are free, while 3,508 are waiting and buf could take them
    // all. A read limited to 2,740 completes the first packet; once that is removed, the other 768
    // bytes fit as well.
    ASSERT_EQ(send(pair[1], pieces[1].data(), pieces[1].size(), 0), ssize_t(pieces[1].size()));
    for (size_t got = 0; got < pieces[1].size();) {
        const int n = RecvIntoSplitter(pair[0], parse, buf, sizeof buf, 1000);
        // Ending the test here also keeps the loop from spinning when a read makes no progress.
        ASSERT_GT(n, 0) << "the splitter refused a well-formed packet";
        got += size_t(n);
        drain();
    }
    // The three full packet lengths in stream order, heads included; the 8 is the end packet.
    EXPECT_EQ(lengths, (std::vector<uint32_t>{8000, 3000, 8}));
    close(pair[0]);
    close(pair[1]);
}

// Closing a handle from its own callback: the object must outlive the callback
// and its worker (ASan reports a use after free otherwise).
TEST_F(Scripted, QueryClosedFromItsOwnMessageCallback) {
    ScriptedQueryServer server({DataPacket(6, kTrackRecordSize), EndPacket()});
    PLATLINK_SetUserSvrInfo("127.0.0.1", server.port());
    struct Ctx {
        PLATLINK_HANDLE h = 0;
        // -1 means the callback has not closed the handle yet. Afterwards it holds the result of
        // Close, which is 0 or more, and the wait below relies on that.
        std::atomic<int> closed{-1};
    } ctx;
    ASSERT_EQ(PLATLINK_VTOpenVehiTrack(&ctx.h), 0);
    // The callback reads the handle from ctx, which Open has filled in before Start can cause any
    // message.
    PLATLINK_VTSetVTrackMsgCB(ctx.h, &ctx, [](int, int, void* u) {
        auto* c = static_cast<Ctx*>(u);
        c->closed = PLATLINK_VTCloseVehiTrack(c->h);
    });
    ASSERT_EQ(PLATLINK_VTStartVehiTrack(ctx.h, "50001", &g_time, &g_time, 0, 0, 0), 0);
    ASSERT_TRUE(fdtest::WaitFor([&] { return ctx.closed.load() >= 0; }));
    EXPECT_EQ(ctx.closed.load(), 0);
    // Lets the ending that was handed off from the callback finish before the handle is tried
    // again and before ctx leaves the stack.
    foundation::DrainEndElsewhere();
    EXPECT_EQ(PLATLINK_VTCloseVehiTrack(ctx.h), 1);  // gone
}

// The same closing from inside a callback for the other handle families, run against the simulator
// with a logged-in session, since these need real answers and not a scripted query stream.
class OwnCallback : public fdtest::SimSession {
protected:
    void SetUp() override {
        SimSession::SetUp();
        Login();
    }
};

TEST_F(OwnCallback, DownloadClosedFromItsFinishedCallback) {
    struct Ctx {
        PLATLINK_HANDLE h = 0;
        std::atomic<int> closed{-1};
    } ctx;
    ASSERT_EQ(PLATLINK_DOWNOpenAppInfo(&ctx.h), 0);
    PLATLINK_DOWNRegAppInfoCB(ctx.h, &ctx, [](int type, void*, void* u) {
        auto* c = static_cast<Ctx*>(u);
        // Closes on either of the two types, so the test does not hang if the download ends with 2
        // instead of 3. Other types leave the handle open.
        if (type == 3 || type == 2) c->closed = PLATLINK_DOWNCloseAppInfo(c->h);
    });
    ASSERT_EQ(PLATLINK_DOWNStartAppInfo(ctx.h), 0);
    ASSERT_TRUE(fdtest::WaitFor([&] { return ctx.closed.load() >= 0; }));
    EXPECT_EQ(ctx.closed.load(), 0);
    foundation::DrainEndElsewhere();
}

TEST_F(OwnCallback, HttpCommandStoppedAndClosedFromItsCallback) {
    struct Ctx {
        PLATLINK_HANDLE h = 0;
        std::atomic<int> closed{-1};
    } ctx;
    ASSERT_EQ(PLATLINK_MNOpenNormalCmd(&ctx.h, "tag", "a=1", nullptr), 0);
    PLATLINK_MNSetNormalCmdCB(ctx.h, &ctx, [](int, const char*, void* u) {
        auto* c = static_cast<Ctx*>(u);
        // Stop and Close both run on the callback's own thread, so neither may wait for this
        // callback to return: that would be a deadlock.
        PLATLINK_MNStopNormalCmd(c->h);
        c->closed = PLATLINK_MNCloseNormalCmd(c->h);
    });
    ASSERT_EQ(PLATLINK_MNStartNormalCmd(ctx.h), 0);
    ASSERT_TRUE(fdtest::WaitFor([&] { return ctx.closed.load() >= 0; }));
    EXPECT_EQ(ctx.closed.load(), 0);
    foundation::DrainEndElsewhere();
}

TEST_F(OwnCallback, DataChannelClosedFromItsMessageCallback) {
    struct Ctx {
        PLATLINK_HANDLE h = 0;
        std::atomic<int> closed{-1};
    } ctx;
    ASSERT_EQ(PLATLINK_DLOpenGetDevCfg(&ctx.h, "50001"), 0);
    PLATLINK_DLSetGetDCfgMsgCB(ctx.h, &ctx, [](int, int, void* u) {
        auto* c = static_cast<Ctx*>(u);
        // More than one message can arrive. Without this check a later one would close the handle
        // again and overwrite the first result, which is the one the test compares with 0.
        if (c->closed.load() < 0) c->closed = PLATLINK_DLCloseGetDevCfg(c->h);
    });
    ASSERT_EQ(PLATLINK_DLStartGetDevCfg(ctx.h), 1);  // 1: started
    ASSERT_TRUE(fdtest::WaitFor([&] { return ctx.closed.load() >= 0; }));
    EXPECT_EQ(ctx.closed.load(), 0);
    // ctx is a local variable, so the channel's ending has to be over before the test returns.
    foundation::DrainEndElsewhere();
}

}  // namespace
