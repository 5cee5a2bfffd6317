// The file download object on its own against fleetsim: idle answers, span reports
// held until their window is set, the span and channel a span transfer fetches, the
// file transfer that ends "finished" only with the peer's whole file, and the queue's
// transfers against hostile peers (a span cut short, spans out of range, a local file that cannot be written, items that cannot start);
// what the queue file held, told in the event pane.
#include "client/record/down_control.h"
#include "client/record/down_file.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>

#include "client/messages/popup_toast.h"
#include "client/record/dlg_rec_search_info.h"
#include "client/shell/event_info.h"
#include "fleetbase/fleet/texts/common_texts.h"

#include "record_fixture.h"

using namespace fdrecord;
using rectest::RecordPage;

TEST_F(RecordPage, DownFileIdleAnswers) {
    CDownFile d(2);
    int pos = -1;
    EXPECT_EQ(d.Stop(), 0);
    EXPECT_EQ(d.GetFlowRate(), 0);
    EXPECT_EQ(d.GetDownPercent(pos), 1);
    EXPECT_EQ(pos, -1);
}

TEST_F(RecordPage, SpanReportBeforeItsWindowIsSetIsDelivered) {
    std::vector<int> codes;
    portui::CWnd sink;
    ASSERT_TRUE(sink.Create(nullptr, QRect(0, 0, 10, 10), 0, portui::WS_POPUP));
    sink.MapMessage(WM_PLAYBACK_NOTIFY, [&](portui::WPARAM w, portui::LPARAM) {
        codes.push_back(int(w));
        return portui::LRESULT(0);
    });
    // a recording the server does not have: the session fails at once
    _tagGPSFile f;
    std::strcpy(f.szFileName, "no-such-file.grec");
    std::strcpy(f.szVehiIDNO, "D10");
    f.nYear = date_.year, f.nMonth = date_.month, f.nDay = date_.day;
    f.nBeginSecond = 100, f.nEndSecond = 200;
    CDownFile d(2);
    ASSERT_EQ(d.StartSpan(f, home_.str() + "span.grec", 0, 100000), 1);
    ASSERT_TRUE(uitest::RunUntil([&] { return d.PendingSpanReports() > 0; }, 30000)) << "the failure came first";
    const int held = d.PendingSpanReports();
    d.SetSpanNotify(sink.GetSafeHwnd(), WM_PLAYBACK_NOTIFY);
    uitest::RunPosted(500);
    ASSERT_GE(int(codes.size()), held) << "the held reports arrive with the window";
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), kSpanFailed);
    d.Stop();
    sink.DestroyWindow();
}

// ---------------------------------------------------------------------------
// Transfers against the simulator's files: what the local file ends up holding.

namespace {

_tagGPSFile FileOf(const fleetsim::Recording& r) {
    _tagGPSFile f;
    std::strncpy(f.szFileName, r.name.c_str(), sizeof f.szFileName - 1);
    std::strncpy(f.szVehiIDNO, r.device.c_str(), sizeof f.szVehiIDNO - 1);
    f.nYear = r.year, f.nMonth = r.month, f.nDay = r.day;
    f.nBeginSecond = r.begin, f.nEndSecond = r.end;
    f.nBaseOffset = r.base;
    f.nValue308 = uint32_t(r.channel);
    f.nValue316 = uint32_t(r.recordType);
    f.nFileSize = uint32_t(r.bytes.size());
    f.nLocation = 1;
    return f;
}

// Gathers the token notices posted to it.
struct NoticeSink {
    portui::CWnd wnd;
    std::vector<DownNotice> notices;
    NoticeSink() {
        EXPECT_TRUE(wnd.Create(nullptr, QRect(0, 0, 10, 10), 0, portui::WS_POPUP));
        wnd.MapMessage(kMsgDownFile, [this](portui::WPARAM, portui::LPARAM l) {
            if (auto n = port::AdoptRecord<DownNotice>(l)) notices.push_back(*n);
            return portui::LRESULT(0);
        });
    }
    ~NoticeSink() { wnd.DestroyWindow(); }
    // The first end (failure or finish) of `token`, waited for.
    std::optional<DownNotice> End(uint64_t token, std::initializer_list<int> codes) {
        std::optional<DownNotice> out;
        uitest::RunUntil(
            [&] {
                for (const DownNotice& n : notices)
                    if (n.token == token && std::find(codes.begin(), codes.end(), n.code) != codes.end()) {
                        out = n;
                        return true;
                    }
                return false;
            },
            60000);
        return out;
    }
};

// The times (ms from the recording's first frame) of the frames a span download
// holds after its 512-byte head.
std::vector<int64_t> FrameTimes(const std::string& bytes, uint64_t firstStamp) {
    std::vector<int64_t> out;
    for (size_t at = 512; at + 32 <= bytes.size();) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
        const uint32_t length = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        uint64_t stamp = 0;
        for (int i = 7; i >= 0; --i) stamp = stamp << 8 | p[16 + i];
        out.push_back(int64_t(stamp - firstStamp) / 1000);
        at += 32 + length;
    }
    return out;
}

}  // namespace

TEST_F(RecordPage, SpanTransferFetchesTheSpanAskedForOnTheRecordsChannel) {
    struct Case {
        int channel;
        int startS, endS;  // from the recording's begin
    };
    // the 10 s normal recordings of both channels
    const Case cases[] = {{0, 0, 10}, {0, 2, 10}, {1, 6, 10}, {1, 2, 6}, {0, 3, 4}};
    NoticeSink sink;
    uint64_t token = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " " << c.startS << "-" << c.endS);
        std::shared_ptr<const fleetsim::Recording> rec;
        for (const auto& r : media_->sessions().Catalogue(fdtest::DevIdno(1)))
            if (r->channel == c.channel && r->fileType == 2 && r->recordType == 0 && r->end - r->begin == 10) rec = r;
        ASSERT_TRUE(rec);
        const std::string path = home_.str() + "span" + std::to_string(++token) + ".grec";
        CDownFile d(2);
        d.SetTokenNotify(sink.wnd.GetSafeHwnd(), kMsgDownFile, token);
        ASSERT_EQ(d.StartSpan(FileOf(*rec), path, c.startS * 1000, c.endS * 1000), 1);
        const auto end = sink.End(token, {kSpanFinished, kSpanFailed});
        ASSERT_TRUE(end);
        EXPECT_EQ(end->code, kSpanFinished);
        d.Stop();
        const auto st = media_->sessions().stats();
        ASSERT_FALSE(st.playChannels.empty());
        EXPECT_EQ(st.playChannels.back(), uint32_t(c.channel)) << "the record's channel is asked for";
        EXPECT_EQ(st.playStarts.back(), uint32_t(c.startS * 1000));
        EXPECT_EQ(st.playEnds.back(), uint32_t(c.endS * 1000)) << "the end is an offset from the file's start";
        const auto times = FrameTimes(rectest::ReadAll(path), rec->frames.front().stamp);
        ASSERT_FALSE(times.empty());
        // from the key frame at or before the start (one a second) to the end
        EXPECT_LE(times.front(), c.startS * 1000);
        EXPECT_GT(times.front(), c.startS * 1000 - 1000);
        EXPECT_GE(times.back(), c.endS * 1000 - 80);
        EXPECT_LT(times.back(), c.endS * 1000 + 40);
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end()) &&
                    std::adjacent_find(times.begin(), times.end()) == times.end())
            << "each frame once, in order";
    }
}

TEST_F(RecordPage, SpanProgressIsOverTheSpanAskedFor) {
    std::shared_ptr<const fleetsim::Recording> rec;
    for (const auto& r : media_->sessions().Catalogue(fdtest::DevIdno(1)))
        if (r->fileType == 2 && r->end - r->begin > 3600) rec = r;  // its frames span 20 s
    ASSERT_TRUE(rec);
    fleetsim::Media2Switches sw;
    sw.playSpeedPercent = 100;  // paced in real time: positions are seen on the way
    media_->sessions().SetSwitches(sw);
    CDownFile d(2);
    ASSERT_EQ(d.StartSpan(FileOf(*rec), home_.str() + "progress.grec", 4000, 8000), 1);
    std::vector<int> seen;
    uitest::RunUntil(
        [&] {
            int pos = -1;
            if (d.GetDownPercent(pos) == 0) seen.push_back(pos);
            return !seen.empty() && seen.back() >= 50;
        },
        20000);
    d.Stop();
    ASSERT_FALSE(seen.empty());
    for (int p : seen) {
        EXPECT_GE(p, 0);
        EXPECT_LE(p, 100);
    }
    EXPECT_GE(seen.back(), 50) << "4 s asked for: half of it is 50%, not a tenth of the file";
}

TEST_F(RecordPage, HostileDownloadServerNeverEndsFinished) {
    std::shared_ptr<const fleetsim::Recording> rec;
    for (const auto& r : media_->sessions().Catalogue(fdtest::DevIdno(1)))
        if (r->fileType == 2 && r->channel == 0 && r->recordType == 0 && r->end - r->begin == 10) rec = r;
    ASSERT_TRUE(rec);
    const std::string want(rec->bytes.begin(), rec->bytes.end());
    ASSERT_GT(want.size(), 3 * 8192u);
    struct Case {
        const char* what;
        std::string localBefore;     // what the local file holds at the start
        fleetsim::Media2Switches sw;  // the server's behaviour
        int failure;                 // the failure it ends with
        std::string localAfter;      // what the local file holds once stopped
    };
    fleetsim::Media2Switches early, past, changed;
    early.downEndAfter = 8192;
    past.downPastSize = 64 << 10;
    changed.downChangedContent = true;
    std::string flipped = want;
    for (char& c : flipped) c = char(c ^ 0x5A);
    const Case cases[] = {
        {"the server ends early", "", early, kDownEndedShort, want.substr(0, 8192)},
        {"the server sends data past the size", "", past, kDownPastSize, want},
        {"the file changed on the server since a part was fetched", want.substr(0, 3 * 8192), changed, kDownChanged, ""},
        {"a resumed part ends early", want.substr(0, 8192), early, kDownEndedShort, want.substr(0, 8192 + 4096)},
    };
    NoticeSink sink;
    uint64_t token = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = home_.str() + "hostile" + std::to_string(++token) + ".grec";
        if (!c.localBefore.empty()) std::ofstream(path, std::ios::binary) << c.localBefore;
        media_->sessions().SetSwitches(c.sw);
        CDownFile d(2);
        d.SetTokenNotify(sink.wnd.GetSafeHwnd(), kMsgDownFile, token);
        ASSERT_EQ(d.Start(FileOf(*rec), path), 1);
        const auto end = sink.End(token, {1, 3});
        ASSERT_TRUE(end);
        EXPECT_EQ(end->code, 1) << "not finished";
        EXPECT_EQ(end->value, c.failure);
        d.Stop();
        uitest::RunPosted(200);
        for (const DownNotice& n : sink.notices)
            if (n.token == token) {
                EXPECT_NE(n.code, 3) << "no finish after the failure";
            }
        EXPECT_TRUE(rectest::ReadAll(path) == c.localAfter) << "local length " << LocalFileLength(path);
        media_->sessions().SetSwitches(fleetsim::Media2Switches{});
    }
}

TEST_F(RecordPage, ALocalFileLongerThanThePeersIsFetchedAgain) {
    std::shared_ptr<const fleetsim::Recording> rec;
    for (const auto& r : media_->sessions().Catalogue(fdtest::DevIdno(1)))
        if (r->fileType == 2 && r->channel == 1 && r->recordType == 0 && r->end - r->begin == 10) rec = r;
    ASSERT_TRUE(rec);
    const std::string want(rec->bytes.begin(), rec->bytes.end());
    const std::string path = home_.str() + "longer.grec";
    std::ofstream(path, std::ios::binary) << want << std::string(5000, 'x');
    NoticeSink sink;
    CDownFile d(2);
    d.SetTokenNotify(sink.wnd.GetSafeHwnd(), kMsgDownFile, 7);
    ASSERT_EQ(d.Start(FileOf(*rec), path), 1);
    const auto end = sink.End(7, {1, 3});
    ASSERT_TRUE(end);
    EXPECT_EQ(end->code, 3);
    d.Stop();
    EXPECT_TRUE(rectest::ReadAll(path) == want) << "local length " << LocalFileLength(path);
    EXPECT_EQ(media_->sessions().stats().downResumes.back(), 0u) << "asked from the start";
}

TEST_F(RecordPage, QueueRunnerWithoutWindowsDropsNoticesOfAStoppedTransfer) {
    std::vector<std::shared_ptr<const fleetsim::Recording>> recs;
    for (const auto& r : media_->sessions().Catalogue(fdtest::DevIdno(1)))
        if (r->fileType == 2 && r->recordType == 0 && r->end - r->begin == 10) recs.push_back(r);
    ASSERT_EQ(recs.size(), 2u);
    CDownControl control;  // no window: notices wait for Pump
    for (size_t i = 0; i < recs.size(); ++i) {
        auto item = std::make_unique<DownItem>();
        item->rec.file = FileOf(*recs[i]);
        item->rec.fileType = kFileRecording;
        item->localPath = home_.str() + "queued" + std::to_string(i) + ".grec";
        control.queue().Add(std::move(item));
    }
    DownItem* first = control.queue().At(0);
    DownItem* second = control.queue().At(1);
    fleetsim::Media2Switches slow;
    slow.downPaceMs = 30;
    media_->sessions().SetSwitches(slow);
    ASSERT_TRUE(control.Start(first, true));  // the first transfer: token 1
    EXPECT_EQ(first->state, kDownRunning);
    EXPECT_TRUE(control.Stop({0}));
    EXPECT_EQ(first->state, kDownStopped);
    media_->sessions().SetSwitches(fleetsim::Media2Switches{});
    ASSERT_TRUE(control.Start(second, true));
    // what the stopped transfer said on its way out
    for (const DownNotice& late : {DownNotice{1, 3, 0}, DownNotice{1, 1, 63}, DownNotice{1, 1, 5}, DownNotice{1, 4, 1 << 20}})
        EXPECT_EQ(control.OnNotice(late).kind, DownOutcome::kNone);
    EXPECT_EQ(second->state, kDownRunning);
    EXPECT_EQ(first->state, kDownStopped);
    std::vector<DownOutcome> seen;
    ASSERT_TRUE(uitest::RunUntil(
        [&] {
            for (const DownOutcome& o : control.Pump()) seen.push_back(o);
            return !seen.empty() && seen.back().kind != DownOutcome::kProgress;
        },
        30000));
    for (const DownOutcome& o : seen) EXPECT_EQ(o.item, second);
    EXPECT_EQ(seen.back().kind, DownOutcome::kFinished);
    EXPECT_EQ(second->state, kDownFinished);
    EXPECT_TRUE(rectest::ReadAll(second->localPath) == std::string(recs[1]->bytes.begin(), recs[1]->bytes.end()));
    EXPECT_EQ(control.transfer(), nullptr);
}

// ---------------------------------------------------------------------------
// The queue's transfers against hostile peers: what ends them and with which cause.

namespace {

std::shared_ptr<const fleetsim::Recording> TenSecondRecording(fleetsim::MediaServer& media, int channel) {
    for (const auto& r : media.sessions().Catalogue(fdtest::DevIdno(1)))
        if (r->fileType == 2 && r->channel == channel && r->recordType == 0 && r->end - r->begin == 10) return r;
    return nullptr;
}

}  // namespace

// (recording, span, peer) -> how the queue item ends, with which cause, and each frame
// in the local file once.
TEST_F(RecordPage, QueuedSpanFinishesOnlyWithTheWholeSpanAndSaysWhyNot) {
    const auto rec = TenSecondRecording(*media_, 0);
    ASSERT_TRUE(rec);
    const int64_t begin = rec->begin;
    struct Row {
        const char* what;
        int64_t fromS, toS;  // the span, seconds from the recording's begin
        uint32_t cutMs;      // the peer ends every connection here (0: it does not)
        bool keepAlivesOnly;
        DownOutcome::Kind kind;
        int reason;
    };
    const Row rows[] = {
        {"whole recording", 0, 10, 0, false, DownOutcome::kFinished, 0},
        {"a span ending 6 s before the recording's end", 0, 4, 0, false, DownOutcome::kFinished, 0},
        {"a span the peer cuts at 4.96 s of 10 s", 0, 10, 4960, false, DownOutcome::kFailed, kDownSpanShort},
        {"a span the peer cuts short in its middle", 2, 8, 5000, false, DownOutcome::kFailed, kDownSpanShort},
    };
    CDownControl control;
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fleetsim::Media2Switches sw;
        sw.playPaceMs = 2;
        sw.playCutAtMs = row.cutMs;
        sw.keepAlivesOnly = row.keepAlivesOnly;
        media_->sessions().SetSwitches(sw);
        auto item = std::make_unique<DownItem>();
        item->rec.file = FileOf(*rec);
        item->rec.fileType = kFileRecording;
        item->kind = kKindSpan;
        item->spanBegin = int32_t(begin + row.fromS);
        item->spanEnd = int32_t(begin + row.toS);
        item->localPath = home_.str() + "queued-span" + std::to_string(n++) + ".grec";
        DownItem* it = control.queue().Add(std::move(item));
        ASSERT_TRUE(control.Start(it, true));
        std::vector<DownOutcome> seen;
        ASSERT_TRUE(uitest::RunUntil(
            [&] {
                for (const DownOutcome& o : control.Pump()) seen.push_back(o);
                return !seen.empty() && seen.back().kind != DownOutcome::kProgress;
            },
            60000));
        EXPECT_EQ(seen.back().kind, row.kind);
        EXPECT_EQ(seen.back().reason, row.reason);
        EXPECT_EQ(it->state, row.kind == DownOutcome::kFinished ? kDownFinished : kDownFailed);
        const auto times = FrameTimes(rectest::ReadAll(it->localPath), rec->frames.front().stamp);
        EXPECT_TRUE(std::adjacent_find(times.begin(), times.end(), std::greater_equal<>()) == times.end())
            << "each frame once, in order";
        if (row.kind == DownOutcome::kFinished) {
            ASSERT_FALSE(times.empty());
            EXPECT_GE(times.back(), row.toS * 1000 - 80);
        } else if (!times.empty()) {
            EXPECT_LT(times.back(), row.toS * 1000 - kSpanEndSlackMs);
        }
    }
}

// Spans a queue file may hold that a transfer cannot ask for: refused at the start with
// their cause, never computed past 32 bits.
TEST_F(RecordPage, QueuedSpanOffsetsAreRangeChecked) {
    const auto rec = TenSecondRecording(*media_, 0);
    ASSERT_TRUE(rec);
    const int32_t begin = int32_t(rec->begin);
    const struct {
        const char* what;
        int32_t from, to;
        bool starts;
    } rows[] = {
        {"the whole recording", begin, begin + 10, true},
        {"a span past 24 days of ms", begin + 3000000, begin + 3000010, false},
        {"a span starting before the recording", begin - 5, begin + 5, false},
        {"a span ending after the recording", begin + 5, begin + 11, false},
        {"an empty span", begin + 5, begin + 5, false},
        {"a reversed span", begin + 6, begin + 2, false},
        {"the largest number", INT32_MAX - 1, INT32_MAX, false},
        {"the smallest number", INT32_MIN, INT32_MIN + 1, false},
    };
    CDownControl control;
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto item = std::make_unique<DownItem>();
        item->rec.file = FileOf(*rec);
        item->kind = kKindSpan;
        item->spanBegin = row.from;
        item->spanEnd = row.to;
        item->localPath = home_.str() + "range" + std::to_string(n++) + ".grec";
        DownItem* it = control.queue().Add(std::move(item));
        int why = 0;
        EXPECT_EQ(control.Start(it, true, &why), row.starts);
        EXPECT_EQ(why, row.starts ? 0 : kDownSpanOutside);
        EXPECT_EQ(it->state, row.starts ? kDownRunning : kDownFailed);
        control.StopCurrent(false);
    }
}

// A local file that cannot take the data: the cause is the file's or its disk's, never
// the device's, for a whole file and for a span alike.
TEST_F(RecordPage, ALocalWriteFailureSaysItsOwnCause) {
    const auto rec = TenSecondRecording(*media_, 0);
    ASSERT_TRUE(rec);
    fleetsim::Media2Switches sw;
    sw.playPaceMs = 2;
    media_->sessions().SetSwitches(sw);
    const struct {
        const char* what;
        bool span;
        int failed;  // the notice that ends it
    } rows[] = {
        {"whole file", false, 1},
        {"span", true, kSpanFailed},
    };
    uint64_t token = 9;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // a file-size limit of 16 KiB for this process: the library's write fails
        const std::string path = home_.str() + "limited" + std::to_string(token) + ".grec";
        struct rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 16 << 10;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        NoticeSink sink;
        CDownFile d(2);
        d.SetTokenNotify(sink.wnd.GetSafeHwnd(), kMsgDownFile, ++token);
        const int started = row.span ? d.StartSpan(FileOf(*rec), path, 0, 10000, 0) : d.Start(FileOf(*rec), path);
        const auto end = started ? sink.End(token, {1, 3, kSpanFailed, kSpanFinished}) : std::nullopt;
        const LocalWriteCause cause = LocalWriteCauseOf(path);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        ASSERT_EQ(started, 1);
        ASSERT_TRUE(end);
        EXPECT_EQ(end->code, row.failed);
        EXPECT_EQ(end->value, 102);
        EXPECT_EQ(cause, LocalWriteCause::kFileSizeLimit);
        d.Stop();
    }
    // the other causes the library's 102 may have
    EXPECT_EQ(LocalWriteCauseOf(home_.str() + "no-such-folder/x.grec"), LocalWriteCause::kNotWritable);
    std::ofstream(home_.str() + "fine.grec") << "x";
    EXPECT_EQ(LocalWriteCauseOf(home_.str() + "fine.grec"), LocalWriteCause::kPeerData);
    // and the words the download list shows for them
    for (int reason : {102, kDownSpanShort, kDownSpanOutside, int(CDlgRecSearchInfo::kNoVehicle)})
        EXPECT_NE(Info().FailureText(Info().queue().At(0), reason), QString::fromStdWString(GETErrorString(102)))
            << reason;
}

// One start of the queue with a thousand waiting items whose vehicles the fleet no
// longer has: each fails with its cause, one notice tells them, and the first item
// that can start runs (no recursion, no notice each).
TEST_F(RecordPage, ManyItemsThatCannotStartFailInOneNotice) {
    const auto rec = TenSecondRecording(*media_, 0);
    ASSERT_TRUE(rec);
    CToastManager::Instance().CloseAll();
    CDownQueue& q = Info().queue();
    for (int i = 0; i < 1000; ++i) {
        auto item = std::make_unique<DownItem>();
        item->rec.file = FileOf(*rec);
        item->rec.SetDeviceIdno(fleetbase::DeviceIdno("GONE" + std::to_string(i)));
        item->localPath = home_.str() + "gone" + std::to_string(i) + ".grec";
        q.Add(std::move(item));
    }
    auto known = std::make_unique<DownItem>();
    known->rec.file = FileOf(*rec);
    known->localPath = home_.str() + "known.grec";
    DownItem* last = q.Add(std::move(known));
    Info().StartNextDownload();
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(q.At(i)->state, kDownFailed) << i;
    EXPECT_EQ(last->state, kDownRunning);
    EXPECT_EQ(CToastManager::Instance().Count(), 1u) << "one notice for the batch";
    EXPECT_EQ(Info().DownCell(0, 0), Tx(27037));
    Info().StopDownloads({q.IndexOf(last)});
}

// What the queue file held when the page opened (items of another download folder,
// items it could not read) is told in the event pane the program gives the page once
// it exists (the main window's order), each once.
TEST_F(RecordPage, WhatTheQueueFileHeldIsToldOnceTheEventPaneIsGiven) {
    ClosePage();
    CDownQueue q;
    for (const std::string& path : {DownloadFolder() + "kept.grec", std::string("/elsewhere/held.grec")}) {
        auto item = std::make_unique<DownItem>();
        item->rec.SetName("/f/x.grec");
        item->localPath = path;
        q.Add(std::move(item));
    }
    std::string bytes = q.Serialize();
    bytes += bytes.substr(12, 40);  // a third item cut short
    std::ofstream(CDlgRecSearchInfo::QueuePath(), std::ios::binary | std::ios::trunc) << bytes;
    OpenPage();
    ASSERT_EQ(Info().queue().size(), 1);
    std::vector<std::wstring> rows;
    portui::CWnd pane;
    ASSERT_TRUE(pane.Create(nullptr, QRect(0, 0, 10, 10), 0, portui::WS_POPUP));
    pane.MapMessage(kEventPaneAdd, [&](portui::WPARAM w, portui::LPARAM) {
        auto* e = reinterpret_cast<_tagEventInfo*>(w);
        rows.push_back(e->text);
        GetEventPool().Free(e);
        return portui::LRESULT(0);
    });
    page_->SetEventPane(pane.GetSafeHwnd());
    ASSERT_TRUE(uitest::RunUntil([&] { return rows.size() >= 2; }, 10000));
    uitest::RunUntil([] { return false; }, 300);  // nothing more comes
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(QString::fromStdWString(rows[0]), QStringLiteral("1 ") + Tx(27144));
    EXPECT_EQ(QString::fromStdWString(rows[1]),
              QStringLiteral("1 ") + Tx(27141) + QStringLiteral(": /elsewhere/held.grec"));
    pane.DestroyWindow();
}
