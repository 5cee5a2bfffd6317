// The posted queue (slices, bound, coalescing), the turn's share of sliced jobs, sends
// and window operations from other threads, registered names under foreign drags, and
// the testing library's waits.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "port/ui/testing/uitest.h"
#include "port/ui/turn_share.h"
#include "port/winmsg.h"
#include "sample_dialog.h"

using namespace portui;
using namespace uitest;

namespace {

constexpr UINT kMsg = WM_USER + 0x300;

class Counter : public CWnd {
public:
    Counter() {
        MapMessage(kMsg, [this](WPARAM w, LPARAM) {
            ++got;
            last = static_cast<int>(w);
            if (onMessage) onMessage();
            return 0;
        });
        MapMessage(kMsg + 1, [this](WPARAM, LPARAM) {
            ++changed;
            return 0;
        });
        MapMessage(kMsg + 2, [](WPARAM w, LPARAM) { return static_cast<LRESULT>(w * 2); });
    }
    int got = 0;
    int last = -1;
    int changed = 0;
    std::function<void()> onMessage;
};

struct Queue : ::testing::Test {
    void SetUp() override {
        App();
        ASSERT_TRUE(wnd.Create(nullptr, QRect(0, 0, 50, 50), 0, WS_POPUP));
    }
    void TearDown() override {
        SetPostedQueueBound(10000);
        RunPosted();
    }
    Counter wnd;
};

}  // namespace

TEST_F(Queue, TimersRunBetweenSlicesOfALongQueue) {
    constexpr int kPosts = 100000;
    SetPostedQueueBound(kPosts);
    for (int i = 0; i < kPosts; ++i) ASSERT_TRUE(wnd.PostMessage(kMsg, static_cast<WPARAM>(i), 0));
    int deliveredWhenTimerFired = -1;
    QTimer::singleShot(0, [&] { deliveredWhenTimerFired = wnd.got; });
    ASSERT_TRUE(RunUntil([&] { return wnd.got == kPosts; }, 60000));
    EXPECT_EQ(wnd.last, kPosts - 1);  // in order, none lost
    EXPECT_GE(deliveredWhenTimerFired, 0);
    EXPECT_LT(deliveredWhenTimerFired, kPosts);
}

// What was queued when a slice of delivery began comes in that slice; a message posted
// meanwhile (the next step of a job that posts itself a step at a time) waits for the
// next one, so the loop comes round between the steps.
TEST_F(Queue, AMessagePostedDuringDeliveryWaitsForTheNextSlice) {
    wnd.onMessage = [&] {
        if (wnd.last < 10) wnd.PostMessage(kMsg, static_cast<WPARAM>(wnd.last + 10), 0);  // each posts one more
    };
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(wnd.PostMessage(kMsg, static_cast<WPARAM>(i), 0));
    const struct {
        int got;
        const char* what;
    } passes[] = {{3, "the three queued before the slice"}, {6, "the three they posted, in the next"}, {6, "none left"}};
    for (const auto& p : passes) {
        QCoreApplication::sendPostedEvents();  // one pass of the loop over its posted events
        EXPECT_EQ(wnd.got, p.got) << p.what;
    }
    EXPECT_EQ(wnd.last, 12);
    // a job that posts its next step from each step: one step a slice
    int steps = 0;
    wnd.onMessage = [&] {
        if (++steps < 5) wnd.PostMessage(kMsg, 100, 0);
    };
    ASSERT_TRUE(wnd.PostMessage(kMsg, 100, 0));
    for (int pass = 1; pass <= 5; ++pass) {
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(steps, pass) << "after pass " << pass;
    }
    wnd.onMessage = nullptr;
}

TEST_F(Queue, BoundPerWindowDropsAndCounts) {
    SetPostedQueueBound(100);
    Counter other;
    ASSERT_TRUE(other.Create(nullptr, QRect(0, 0, 10, 10), 0, WS_POPUP));
    PostedQueueStats before = GetPostedQueueStats();
    int accepted = 0;
    std::thread([&] {
        for (int i = 0; i < 150; ++i) accepted += port::PostMessage(wnd.m_hWnd, kMsg, 0, 0) ? 1 : 0;
    }).join();
    EXPECT_EQ(accepted, 100);
    EXPECT_TRUE(other.PostMessage(kMsg, 0, 0));  // the bound is per window
    EXPECT_EQ(GetPostedQueueStats().dropped - before.dropped, 50u);
    RunPosted();
    EXPECT_EQ(wnd.got, 100);
    EXPECT_TRUE(wnd.PostMessage(kMsg, 0, 0));  // room again once delivered
}

TEST_F(Queue, CoalescingPostKeepsOnePendingPerKindAndWindow) {
    PostedQueueStats before = GetPostedQueueStats();
    std::vector<std::thread> feeds;
    for (int t = 0; t < 4; ++t)
        feeds.emplace_back([&] {
            for (int i = 0; i < 500; ++i) ASSERT_TRUE(PostCoalesced(wnd.m_hWnd, kMsg + 1));
        });
    for (auto& f : feeds) f.join();
    wnd.PostMessage(kMsg, 0, 0);  // other kinds queue as usual
    RunPosted();
    EXPECT_EQ(wnd.changed, 1);
    EXPECT_EQ(wnd.got, 1);
    EXPECT_EQ(GetPostedQueueStats().coalesced - before.coalesced, 1999u);
    // delivered: the next change posts again
    EXPECT_TRUE(PostCoalesced(wnd.m_hWnd, kMsg + 1));
    RunPosted();
    EXPECT_EQ(wnd.changed, 2);
}

TEST_F(Queue, SendFromAWorkerWaitsForTheGuiThread) {
    std::atomic<LRESULT> result{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = port::SendMessage(wnd.m_hWnd, kMsg + 2, 21, 0);
        done = true;
    });
    ASSERT_TRUE(RunUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result.load(), 42);
    // the GUI thread does not answer (it waits for the worker): the send gives up
    SetCrossThreadSendTimeout(200);
    std::thread blocked([&] { result = wnd.SendMessage(kMsg + 2, 5, 0); });
    blocked.join();
    EXPECT_EQ(result.load(), 0);
    SetCrossThreadSendTimeout(5000);
    RunPosted();  // the late request is dropped, not run
}

TEST_F(Queue, WindowOperationsOffTheGuiThreadAreRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    sample::RegisterSampleTemplate();
    sample::CDlgSample dlg;
    ASSERT_TRUE(dlg.Create(sample::IDD_SAMPLE));
    dlg.SetTimer(5, 100000);
    struct Case {
        const char* name;
        std::function<void()> op;
    };
    const Case cases[] = {
        {"SetDlgItemText", [&] { dlg.SetDlgItemText(sample::IDC_NAME, "x"); }},
        {"MoveWindow", [&] { dlg.MoveWindow(0, 0, 10, 10); }},
        {"KillTimer", [&] { dlg.KillTimer(5); }},
        {"EndDialog", [&] { dlg.EndDialog(IDOK); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(std::thread(c.op).join(), "off the GUI thread");
    }
    // posting reads the handle only: fine from anywhere
    bool posted = false;
    std::thread([&] { posted = dlg.PostMessage(kMsg, 0, 0); }).join();
    EXPECT_TRUE(posted);
    dlg.DestroyWindow();
}

TEST_F(Queue, ForeignDragsDoNotUseUpRegisteredNumbers) {
    sample::RegisterSampleTemplate();
    sample::CDlgSample dlg;
    ASSERT_TRUE(dlg.Create(sample::IDD_SAMPLE));
    RegisterClipboardFormat("V_DEV_CHN_DRAG");  // the one name the dialog asks for
    UINT before = RegisterWindowMessage("portui-probe-before");
    std::vector<std::pair<QString, QByteArray>> formats;
    for (int i = 0; i < 20000; ++i) formats.emplace_back(QStringLiteral("FOREIGN_%1").arg(i), QByteArray("x"));
    EXPECT_EQ(FeedDrop(dlg, formats, QPoint(10, 10), DROPEFFECT_COPY, MK_LBUTTON, DropOrigin::OtherProcess),
              DROPEFFECT_NONE);
    UINT after = RegisterWindowMessage("portui-probe-after");
    EXPECT_EQ(after, before + 1);
    EXPECT_EQ(GetClipboardFormatName(after - 1), QString("portui-probe-before"));
    dlg.DestroyWindow();
}

TEST_F(Queue, RunPostedInsideAPostedHandlerReturnsWhenOnlyItIsLeft) {
    qint64 inner = -1;
    wnd.onMessage = [&] {
        wnd.onMessage = nullptr;
        QElapsedTimer t;
        t.start();
        RunPosted(60000);
        inner = t.elapsed();
    };
    wnd.PostMessage(kMsg, 0, 0);
    RunPosted();
    ASSERT_GE(inner, 0);
    EXPECT_LT(inner, 30000);  // not the whole time-out
}

// Jobs sliced on the GUI thread share each turn of the loop: a slice ends at its own
// length or at the turn's share, never before the floor, and the next turn of the loop
// (or a turn gone stale without one) gives a whole share again.
TEST(TurnShare, SlicesOfOneTurnShareItsBudget) {
    App();
    using std::chrono::milliseconds;
    RunPosted();  // whatever turn an earlier test left is over
    const auto t0 = std::chrono::steady_clock::now() + std::chrono::hours(1);
    static_assert(kTurnShare == milliseconds(4), "the cases below are worked out for a share of 4 ms");
    struct Step {
        int atMs, wantedMs, endsAtMs;
        bool loopTurnsFirst;
        const char* what;
    };
    const Step steps[] = {
        {0, 3, 3, false, "the first slice of a turn takes what it wants"},
        {0, 8, 4, false, "but no more than the share"},
        {1, 2, 3, false, "a later slice within the share takes its own length"},
        {3, 3, 4, false, "a slice the share cuts ends with the share"},
        {5, 3, 6, false, "past the share a slice still gets the floor"},
        {5, 0, 5, false, "a slice that wants nothing gets nothing"},
        {12, 8, 16, true, "the loop came round: a new turn"},
        {13, 2, 15, false, "within the new turn's share"},
        {80, 3, 83, false, "a turn that never came round goes stale"},
    };
    for (const Step& s : steps) {
        if (s.loopTurnsFirst) RunPosted();
        const auto end = SliceDeadlineAt(t0 + milliseconds(s.atMs), milliseconds(s.wantedMs));
        EXPECT_EQ(end, t0 + milliseconds(s.endsAtMs)) << s.what;
    }
}

// The work the operator waits for takes its own length in any turn and leaves the
// slices after it in that turn the floor; while the operator's own work has the loop it
// keeps to the floor too.
TEST(TurnShare, AnAwaitedSliceTakesItsLengthAndSpendsTheTurnsShare) {
    App();
    using std::chrono::milliseconds;
    RunPosted();
    const auto t0 = std::chrono::steady_clock::now() + std::chrono::hours(1);
    static_assert(kTurnShare == milliseconds(4), "the cases below are worked out for a share of 4 ms");
    struct Step {
        int atMs, wantedMs;
        bool awaited, loopTurnsFirst, yieldFirst;
        int endsAtMs;
        const char* what;
    };
    const Step steps[] = {
        {0, 8, true, false, false, 8, "an awaited slice beginning a turn takes its whole length"},
        {8, 3, false, false, false, 9, "a slice after it in the turn gets the floor"},
        {10, 3, false, true, false, 13, "the next turn shares as before"},
        {12, 8, true, false, false, 20, "an awaited slice past what is left of the share still takes its length"},
        {30, 8, true, true, true, 31, "while the operator's work has the loop it keeps to the floor"},
        {30, 0, true, false, false, 30, "one that wants nothing gets nothing"},
    };
    for (const Step& s : steps) {
        if (s.loopTurnsFirst) RunPosted();
        const auto at = t0 + milliseconds(s.atMs);
        if (s.yieldFirst) YieldSlicesToOperatorAt(at);
        const auto end = s.awaited ? AwaitedSliceDeadlineAt(at, milliseconds(s.wantedMs))
                                   : SliceDeadlineAt(at, milliseconds(s.wantedMs));
        EXPECT_EQ(end, t0 + milliseconds(s.endsAtMs)) << s.what;
    }
    RunPosted();
}

// The operator's heavy work comes first: for a while after it every slice takes only
// the floor, and then the turns share as before.
TEST(TurnShare, SlicesKeepToTheFloorForAWhileAfterTheOperatorsWork) {
    App();
    using std::chrono::milliseconds;
    RunPosted();
    // (in the past: the while is over for the cases that follow)
    const auto t0 = std::chrono::steady_clock::now() - std::chrono::hours(1);
    YieldSlicesToOperatorAt(t0);
    const struct {
        int atMs, wantedMs, endsAtMs;
        const char* what;
    } steps[] = {
        {0, 8, 1, "in the operator's turn a slice gets the floor"},
        {30, 8, 31, "and in the turns after it"},
        {59, 0, 59, "a slice that wants nothing gets nothing"},
        {60, 8, 64, "the while is over: a whole share"},
    };
    for (const auto& s : steps) {
        RunPosted();
        EXPECT_EQ(SliceDeadlineAt(t0 + milliseconds(s.atMs), milliseconds(s.wantedMs)), t0 + milliseconds(s.endsAtMs))
            << s.what;
    }
    YieldSlicesToOperatorAt(t0 + milliseconds(100));
    YieldSlicesToOperatorAt(t0 + milliseconds(90));  // an earlier claim does not shorten a later one
    EXPECT_EQ(SliceDeadlineAt(t0 + milliseconds(155), milliseconds(8)), t0 + milliseconds(156));
    RunPosted();
}

// A slice timed on the millisecond tick gets its whole length when the turn's share
// has room for it: the budget is not a millisecond short for the time it took to work
// it out.
TEST(TurnShare, ABudgetInMillisecondsIsTheWholeLengthWhenTheShareHasRoom) {
    App();
    for (const uint32_t wanted : {1u, 3u, uint32_t(kTurnShare.count())}) {
        RunPosted();  // a new turn: the share is whole
        EXPECT_EQ(SliceBudgetMs(wanted), wanted) << "the first slice of a turn, wanting " << wanted << " ms";
    }
    EXPECT_EQ(SliceBudgetMs(0), 1u) << "never less than one tick";
}

// The test programs make an application, end it and make another: the call that was to
// end a turn went with the first one, and the turns of the second still end when its
// loop comes round (not only when they go stale). The number of slices that did not
// begin a turn of their own.
int SlicesInAStaleTurnAfterANewApplication() {
    using std::chrono::milliseconds;
    static int argc = 1;
    static char name[] = "fleetdesk-turn-share";
    static char* argv[] = {name, nullptr};
    const auto t0 = std::chrono::steady_clock::now() + std::chrono::hours(1);
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    SliceDeadlineAt(t0, milliseconds(8));  // a turn begins; its end is queued
    app.reset();
    app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::processEvents();
    int wrong = 0;
    for (const int atMs : {20, 30, 40}) {
        // each slice comes after the new loop came round: a turn of its own
        const auto end = SliceDeadlineAt(t0 + milliseconds(atMs), kTurnShare);
        if (end != t0 + milliseconds(atMs) + kTurnShare) {
            std::fprintf(stderr, "the slice at %d ms ends at %lld ms\n", atMs,
                         static_cast<long long>(std::chrono::duration_cast<milliseconds>(end - t0).count()));
            ++wrong;
        }
        QCoreApplication::processEvents();
    }
    return wrong;
}

TEST(TurnShare, TurnsEndWithTheLoopOfANewApplication) {
    // in a process of its own: the other cases share one application
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(SlicesInAStaleTurnAfterANewApplication()), testing::ExitedWithCode(0), "");
}
