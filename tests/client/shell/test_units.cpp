// The shell's services without a server: event pool, server configuration flags,
// window positions, alarm classification and feed, HTTP text helpers, the refusal
// of commas in custom-query texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "client/shell/event_info.h"
#include "client/shell/fleet_batch.h"
#include "client/shell/http_request.h"
#include "client/shell/load_thread.h"
#include "client/shell/sub_vehi.h"
#include "client/shell/svr_config.h"
#include "client/shell/win_pos.h"
#include "fleetbase/settings/privilege.h"
#include "port/paths.h"
#include "shell_fixture.h"
#include "temp_dir.h"

namespace {

// ---------------------------------------------------------------- event pool

uint32_t g_tick = 0;
// The pool calls this in place of the system tick, so a test moves time forward by assigning
// g_tick.
uint32_t FakeTick() { return g_tick; }

struct Rec {
    int value = 0;
    std::wstring text;
};

// The idle records behave as a stack: a goes back first and b second, so b comes out before a. The
// total goes from 1 to 2 only when an Alloc finds nothing idle.
TEST(EventPool, GrowsOneAtATimeAndHandsOutTheLastGivenBackFirst) {
    CObjPool<Rec> pool(1, 1024);
    EXPECT_EQ(pool.TotalCount(), 1u);
    Rec* a = pool.Alloc();  // the constructor's record
    EXPECT_EQ(pool.TotalCount(), 1u);
    Rec* b = pool.Alloc();  // grows by one
    EXPECT_EQ(pool.TotalCount(), 2u);
    a->text = L"old line";
    pool.Free(a);
    pool.Free(b);
    EXPECT_EQ(pool.Alloc(), b);
    Rec* again = pool.Alloc();
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->text, L"old line");  // contents stay until the next producer sets them
    pool.Free(nullptr);                   // ignored
    Rec stranger;
    pool.Free(&stranger);  // not the pool's: ignored, never deleted
    // Both records are out again, so the count would be above zero if either the null or the
    // stranger had been taken in.
    EXPECT_EQ(pool.IdleCount(), 0u);
    // a and b are still out: the destructor deletes them (the sanitizer build checks)
}

TEST(EventPool, TrimsIdleRecordsOnlyAfterFiveMinutesAcrossTheTickWrap) {
    // The second start lies 1001 ticks below the wrap, so start + 299999 is already the small
    // number 298998. Elapsed time has to be an unsigned difference; comparing the two ticks
    // directly would go wrong here.
    for (uint32_t start : {1000u, 0xFFFFFFFFu - 1000u}) {
        g_tick = start;
        // Set before the pool is built, so that a tick read during construction is the fake one
        // too.
        CObjPool<Rec>::SetTickSourceForTesting(&FakeTick);
        {
            CObjPool<Rec> pool(1, 1024);
            std::vector<Rec*> out;
            for (int i = 0; i < 1500; ++i) out.push_back(pool.Alloc());
            // One millisecond short of five minutes: all 1500 records go back and none is trimmed,
            // although the limit is 1024.
            g_tick = start + 299999;
            for (Rec* r : out) pool.Free(r);
            EXPECT_EQ(pool.IdleCount(), 1500u) << start;
            // One record is held back so that a Free can happen at exactly 300000 ms. That Free
            // finds 1500 idle records against a limit of 1024 and 476 of them go, which lowers the
            // total as well.
            Rec* r = pool.Alloc();
            g_tick = start + 300000;  // wraps for the second start
            pool.Free(r);
            EXPECT_EQ(pool.IdleCount(), 1024u) << start;
            EXPECT_EQ(pool.TotalCount(), 1024u) << start;
        }
        // The tick source belongs to the class and not to one pool, so the fake must not stay
        // behind for later tests. The inner scope has already destroyed the pool by now.
        CObjPool<Rec>::SetTickSourceForTesting(nullptr);
    }
}

TEST(EventPool, OneProgramPoolAndAFailedPostGivesTheRecordBack) {
    CObjPool<_tagEventInfo>& pool = GetEventPool();
    EXPECT_EQ(&pool, &GetEventPool());
    auto& rx = fdtest::Receiver::Instance();
    rx.Install();
    rx.Clear();
    _tagEventInfo* r = pool.Alloc();
    r->type = 104;
    // Read after the Alloc, so the one extra idle record below can only be r coming back from the
    // failed post. After that post r belongs to the pool again and the caller must not use it.
    const size_t idle = pool.IdleCount();
    EXPECT_FALSE(PostEventRecord(77, r));  // no such window
    EXPECT_EQ(pool.IdleCount(), idle + 1);
    rx.Open(78);
    _tagEventInfo* s = pool.Alloc();
    EXPECT_TRUE(PostEventRecord(78, s));
    auto m = rx.Next(100);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->message, kEventPaneAdd);
    // A successful post passes the record itself through wParam, not a copy. Whoever takes the
    // message then owns it and has to free it, as the next step does.
    EXPECT_EQ(reinterpret_cast<_tagEventInfo*>(m->wParam), s);
    pool.Free(s);
    rx.Close(78);
    // The fields stand in the order year, month, weekday, day: 1 May 2024 was a Wednesday, hence
    // the 3 before the 1. The weekday and the last field do not appear in the text.
    EventTime t{2024, 5, 3, 1, 8, 30, 5, 0};
    EXPECT_EQ(FormatEventTime(t), L"2024-05-01 08:30:05");
}

// ---------------------------------------------------------------- server configuration

TEST(SvrConfig, BitsAnswerTheFourQuestions) {
    fdtest::TempDir dir;
    auto& editions = fleetbase::CVersionsMgr::Instance();
    // An edition word of 0 leaves the map marker answer to the configuration bits alone; the end
    // of this test shows an edition that overrides it.
    editions.Load(dir.write("v0.ini", "[VERSIONS]\nClient=0\n"));
    CSvrConfig& c = CSvrConfig::Instance();
    // The rows fix one bit for each question: 5 is binary 0101 and sets markers (bit 0) and
    // downSvr (bit 2), while 10 is 1010 and sets reset (bit 1) and flow (bit 3).
    struct Case {
        int32_t word;
        int markers, reset, downSvr, flow;
    } cases[] = {{-1, 1, 1, 1, 1}, {5, 1, 0, 1, 0}, {10, 0, 1, 0, 1}, {0, 0, 0, 0, 0}};
    for (const auto& k : cases) {
        // SetConfig takes the word as four bytes, lowest first, so 5 becomes 05 00 00 00 and -1
        // becomes four FF bytes.
        const uint8_t bytes[4] = {uint8_t(k.word), uint8_t(k.word >> 8), uint8_t(k.word >> 16), uint8_t(k.word >> 24)};
        c.SetConfig(bytes);
        EXPECT_EQ(c.IsMapMarkerEnable(), k.markers) << k.word;
        EXPECT_EQ(c.IsResetEnable(), k.reset) << k.word;
        EXPECT_EQ(c.IsDownSvrEnable(), k.downSvr) << k.word;
        EXPECT_EQ(c.IsFlowEnable(), k.flow) << k.word;
    }
    // 131072 is 1 << 17. With this edition the markers stay off even though the word -1 has their
    // bit set, and the reset answer is not affected.
    editions.Load(dir.write("v17.ini", "[VERSIONS]\nClient=131072\n"));  // edition bit 17
    c.SetWord(-1);
    EXPECT_EQ(c.IsMapMarkerEnable(), 0);
    EXPECT_EQ(c.IsResetEnable(), 1);
    // The editions manager is shared by the whole program, so bit 17 is cleared again before other
    // tests run.
    editions.Load(dir.write("v0.ini", "[VERSIONS]\nClient=0\n"));
}

// ---------------------------------------------------------------- window positions

TEST(WinPos, ValuesFoldersAndTopBarDefaults) {
    // A missing or unreadable number becomes 0 without shifting the others: "x,5,7,8,99" gives 0,
    // 5, 7, 8 and the fifth value is ignored. Blanks around a number do no harm.
    struct Case {
        const wchar_t* value;
        WinPosRect rect;
    } cases[] = {{L"10,20,110,40", {10, 20, 110, 40}},
                 {L"10,20", {10, 20, 0, 0}},
                 {L"", {0, 0, 0, 0}},
                 {L"x,5,7,8,99", {0, 5, 7, 8}},
                 {L"-3, 4 ,5", {-3, 4, 5, 0}}};
    for (const auto& k : cases) EXPECT_EQ(ParseWinPosRect(k.value), k.rect) << std::string(k.value, k.value + wcslen(k.value));

    fdtest::TempDir app, work;
    port::SetAppDirOverride(app.str());
    // a file in the working folder is never read
    work.write("WinPos.ini", "[IDD_DLG_VOIP]\n1001=1,2,3,4\n[IDD_DLG_TOP_TAG]\nTOP_DIRECTION=5\n");
    // The working folder belongs to the whole process, so the old one is kept and restored at the
    // end, before the temporary folders go out of scope.
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir(work.path().c_str()), 0);
    EXPECT_EQ(GetWinPosFile(), "");
    EXPECT_EQ(GetWinPosRect("IDD_DLG_VOIP", "1001"), WinPosRect{});
    // The file in the working folder says 5, so the default of 1 proves that it was not read.
    EXPECT_EQ(GetTopDirection(), 1);
    EXPECT_EQ(GetTopApartFrame(), 0);
    // the program folder, then the skin folder before it
    app.write("WinPos.ini", "[IDD_DLG_VOIP]\n1001=5,6,7,8\n[IDD_DLG_TOP_TAG]\nTOP_APART_FRAME=1\n");
    EXPECT_EQ(GetWinPosRect("IDD_DLG_VOIP", "1001"), (WinPosRect{5, 6, 7, 8}));
    EXPECT_EQ(GetTopApartFrame(), 1);
    app.write("Theme/WinPos.ini", "[IDD_DLG_VOIP]\n1001=9,10,11,12\n");
    // The file in Theme wins as soon as it exists, with no reload call, so the choice of file is
    // made anew after the earlier lookups.
    EXPECT_EQ(GetWinPosRect("IDD_DLG_VOIP", "1001"), (WinPosRect{9, 10, 11, 12}));
    EXPECT_EQ(GetWinPosRect("IDD_DLG_VOIP", "1002"), WinPosRect{});
    EXPECT_EQ(GetTopDirection(), 1);
    ASSERT_EQ(chdir(old), 0);
    port::SetAppDirOverride("");
}

// ---------------------------------------------------------------- alarm records

std::vector<uint8_t> AlarmBytes(size_t n, uint16_t type, uint16_t sub = 0) {
    std::vector<uint8_t> b(n);
    // The filler makes a copy from the wrong place visible. It repeats every 256 bytes, and 748 is
    // not a multiple of 256, so device information copied from offset 0 would not match.
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + 3);
    // Type and sub type sit at offsets 144 and 146, low byte first. A shorter buffer has no room
    // for them and keeps the filler only.
    if (n >= 148) {
        b[144] = uint8_t(type), b[145] = uint8_t(type >> 8);
        b[146] = uint8_t(sub), b[147] = uint8_t(sub >> 8);
    }
    return b;
}

TEST(AlarmFeed, RecordsAreClassifiedAndShortOnesDropped) {
    // size is the number of bytes kept, not received: a long record is cut to its kind's length,
    // so 1500 bytes of type 132 keep 1180 and 900 bytes of type 2 keep 748. Type 131 needs 748 +
    // 672 = 1420 bytes. Kind 0 means dropped, with nothing kept.
    struct Case {
        size_t length;
        uint16_t type, sub;
        int kind;
        size_t size;
    } cases[] = {
        {747, 2, 0, 0, 0},                                   // too short whatever its type
        {747, 131, 0, 0, 0},
        {748, 131, 0, 0, 0},                                 // no device information behind it
        {1419, 131, 0, 0, 0},
        {1420, 131, 0, kSubKindDevInfo, kDevInfoRecordSize},
        {1000, 132, 0, 0, 0},
        {1180, 132, 0, kSubKindLongAlarm, 1180},
        {1500, 132, 0, kSubKindLongAlarm, 1180},
        {748, 113, 19, kSubKindAlarm, 748},
        {748, 113, 20, kSubKindEventAlarm, 748},
        {800, 113, 15, kSubKindEventAlarm, 748},
        {748, 113, 18, kSubKindEventAlarm, 748},
        {748, 116, 0, kSubKindEventAlarm, 748},
        {900, 2, 0, kSubKindAlarm, 748},
    };
    for (const auto& c : cases) {
        const auto bytes = AlarmBytes(c.length, c.type, c.sub);
        const SubAlarmRecord r = ClassifyAlarmRecord(bytes.data(), int(c.length));
        EXPECT_EQ(r.kind, c.kind) << c.length << " " << c.type << "/" << c.sub;
        EXPECT_EQ(r.bytes.size(), c.size) << c.length << " " << c.type;
        if (c.kind == kSubKindDevInfo) {
            // The device information is what follows the 748-byte alarm. Its 672 bytes are filled
            // up with 52 zeros to the full record size of 724.
            EXPECT_EQ(std::memcmp(r.bytes.data(), bytes.data() + 748, 672), 0);
            EXPECT_EQ(std::vector<uint8_t>(r.bytes.begin() + 672, r.bytes.end()), std::vector<uint8_t>(52, 0));
        } else if (c.kind) {
            EXPECT_EQ(std::memcmp(r.bytes.data(), bytes.data(), c.size), 0);
        }
    }
    EXPECT_EQ(ClassifyAlarmRecord(nullptr, 2000).kind, 0);
}

TEST(AlarmFeed, OneMessageWhilePendingAndNothingKeptWhenTheWindowIsGone) {
    auto& rx = fdtest::Receiver::Instance();
    rx.Install();
    rx.Clear();
    rx.Open(40);
    CSubVehiAlarm feed;
    feed.SetNotify(40, kMsgSubVehiAlarm);
    const auto a = AlarmBytes(748, 116), b = AlarmBytes(748, 2), c = AlarmBytes(1420, 131);
    feed.OnAlarmInfo(a.data(), 748);
    feed.OnAlarmInfo(b.data(), 748);
    feed.OnAlarmInfo(c.data(), 1420);
    auto m = rx.Next(100);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->message, kMsgSubVehiAlarm);
    // wParam carries the kind of the record that caused the post, here the first one. The other
    // two differ in kind, so the window has to read kinds from TakePending and not from the
    // message.
    EXPECT_EQ(int(m->wParam), kSubKindEventAlarm);
    EXPECT_FALSE(rx.Next(20));  // coalesced
    auto got = feed.TakePending();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].kind, kSubKindEventAlarm);
    EXPECT_EQ(got[1].kind, kSubKindAlarm);
    EXPECT_EQ(got[2].kind, kSubKindDevInfo);
    EXPECT_EQ(feed.counters().coalesced, 2u);
    feed.OnAlarmInfo(b.data(), 748);  // a new message after the window took the queue
    EXPECT_TRUE(rx.Next(100));
    EXPECT_EQ(feed.TakePending().size(), 1u);

    rx.Close(40);
    // The post fails because the window is closed. The record must leave the queue again, or it
    // would wait for a message that nobody receives; it is counted as lost instead.
    feed.OnAlarmInfo(a.data(), 748);
    EXPECT_TRUE(feed.TakePending().empty());
    EXPECT_EQ(feed.counters().lost, 1u);
}

TEST(AlarmFeed, TheQueueIsBoundedOldestDropped) {
    auto& rx = fdtest::Receiver::Instance();
    rx.Install();
    rx.Open(41);
    CSubVehiAlarm feed;
    feed.SetNotify(41, kMsgSubVehiAlarm);
    auto rec = AlarmBytes(748, 2);
    for (size_t i = 0; i < CSubVehiAlarm::kMaxPending + 10; ++i) {
        // Numbers each record inside the filler, well before the type at offset 144, so the
        // classification stays the same and the survivors can be told apart.
        std::memcpy(rec.data() + 32, &i, sizeof i);
        feed.OnAlarmInfo(rec.data(), 748);
    }
    auto got = feed.TakePending();
    ASSERT_EQ(got.size(), CSubVehiAlarm::kMaxPending);
    size_t first;
    std::memcpy(&first, got[0].bytes.data() + 32, sizeof first);
    // Records 0 to 9 made room for the last ten, so the oldest one left is number 10.
    EXPECT_EQ(first, 10u);
    EXPECT_EQ(feed.counters().dropped, 10u);
    rx.Close(41);
    // Only the queue was taken here, not the message that announced it, so the receiver is emptied
    // for the next test.
    rx.Clear();
}

// ---------------------------------------------------------------- HTTP texts

TEST(HttpText, RequestTextRefusesBreakingCharacters) {
    EXPECT_EQ(*HttpFormatGet("/a/logo.png", "example.org:8080"),
              "GET /a/logo.png HTTP/1.1\r\nHost: example.org:8080\r\nConnection: keep-alive\r\n\r\n");
    // A blank or line end in the path or host would end the field early and let the rest pass as
    // another part of the request, so the whole text is refused rather than escaped.
    for (const char* path : {"/a b", "/a\r\nX: 1", "/a\n", "", "/a\tb"}) EXPECT_FALSE(HttpFormatGet(path, "h")) << path;
    for (const char* host : {"h h", "h\r\n", "", "h\nEvil: 1"}) EXPECT_FALSE(HttpFormatGet("/", host)) << host;
}

TEST(HttpText, FramingAndChunkedBodies) {
    EXPECT_EQ(HttpGetBodyMode("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n").mode, HttpBodyMode::kLength);
    EXPECT_EQ(HttpGetBodyMode("HTTP/1.1 200 OK\r\ncontent-length: 12\r\n\r\n").length, 12u);
    // When both headers are present chunked wins and the length of 3 is ignored, as HTTP/1.1
    // requires.
    EXPECT_EQ(HttpGetBodyMode("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n").mode,
              HttpBodyMode::kChunked);
    EXPECT_EQ(HttpGetBodyMode("HTTP/1.1 200 OK\r\nContent-Length: x1\r\n\r\n").mode, HttpBodyMode::kNone);
    EXPECT_EQ(HttpGetBodyMode("HTTP/1.1 200 OK\r\n\r\n").mode, HttpBodyMode::kNone);
    EXPECT_EQ(HttpStatusCode("HTTP/1.1 404 Not Found\r\n"), 404);
    EXPECT_EQ(HttpStatusCode("garbage"), 0);

    // An empty body and a broken one must stay distinct: "0" alone decodes to an empty string, a
    // fault to nullopt. Sizes are hexadecimal, so A announces ten bytes and its extension is
    // skipped. Seventeen F digits need 68 bits, more than a 64-bit size holds.
    struct Case {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {"5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "hello world"},
        {"A;ext=1\r\n0123456789\r\n0\r\n\r\n", "0123456789"},
        {"0\r\n\r\n", ""},
        {"5\r\nhello\r\n", std::nullopt},             // no last chunk
        {"5\r\nhel", std::nullopt},                   // runs past the data
        {"zz\r\nhello\r\n0\r\n\r\n", std::nullopt},   // not a size
        {"5\r\nhelloXX0\r\n\r\n", std::nullopt},      // no line end after the data
        {"FFFFFFFFFFFFFFFFF\r\nx\r\n0\r\n\r\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(HttpDecodeChunked(c.in), c.out) << c.in;

    HttpReplyBuffer buf;
    // Two pieces of 5 fill the cap of 10 exactly and are accepted. The next byte is refused whole
    // and leaves the stored data as it was.
    buf.cap = 10;
    EXPECT_TRUE(HttpAppend(buf, "12345", 5));
    EXPECT_TRUE(HttpAppend(buf, "12345", 5));
    EXPECT_FALSE(HttpAppend(buf, "1", 1));
    EXPECT_EQ(buf.data.size(), 10u);
}

// ---------------------------------------------------------------- fleet batch

TEST(FleetBatch, CountsAreCutToTheBody) {
    // A 12-byte head with three counts, then groups of 104 bytes, vehicles of 856 and relations of
    // 960: room for two, one and one.
    std::vector<uint8_t> body(12 + 104 * 2 + 856 + 960, 0);
    const uint32_t counts[3] = {2, 1, 5};  // five relations announced, one present
    std::memcpy(body.data(), counts, 12);
    const FleetBatch b = CutFleetBatch(body.data(), body.size());
    EXPECT_EQ(b.groupCount, 2u);
    EXPECT_EQ(b.vehicleCount, 1u);
    EXPECT_EQ(b.relationCount, 1u);
    EXPECT_FALSE(b.complete);
    // The batch points into the body and copies nothing, so the body has to outlive it. Relations
    // start after the head, 2 * 104 bytes of groups and one vehicle.
    EXPECT_EQ(b.relations, body.data() + 12 + 208 + 856);
    // One byte short of the head: no count can be read, so none is reported.
    EXPECT_EQ(CutFleetBatch(body.data(), 11).groupCount, 0u);
}

// ---------------------------------------------------------------- custom query texts

TEST(CustomQuery, TextsWithCommasAreRefused) {
    auto& rx = fdtest::Receiver::Instance();
    rx.Install();
    rx.Clear();
    rx.Open(50);
    CLoadThread loader;
    loader.SetNotify(50, kMsgTaskLoadStep);
    // A refusal is reported twice over: by the false result at once, and by a kLoadFailed message
    // to the window. Either text is enough to cause it.
    EXPECT_FALSE(loader.StartCustomQuery(9, 0, 0, L"a,b", L"", nullptr, 0));
    EXPECT_FALSE(loader.StartCustomQuery(9, 0, 0, L"", L",", nullptr, 0));
    // Each refused call posts its own message; they are not merged the way the alarm feed merges
    // its own.
    for (int i = 0; i < 2; ++i) {
        auto m = rx.Next(100);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->message, kMsgTaskLoadStep);
        EXPECT_EQ(int(m->wParam), kLoadFailed);
    }
    rx.Close(50);
}

}  // namespace
