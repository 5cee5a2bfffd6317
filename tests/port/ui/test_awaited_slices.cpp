// The slices the operator waits for (the device tree's fill and count, the start check of
// the online vehicles) around the edges of the operator's while, in turns gone stale, on
// a thread without a loop of its own: each takes its whole length outside the while and
// the floor within it, and the slices after it in its turn keep to the floor.
#include <gtest/gtest.h>

#include <QtCore/QtGlobal>

#include <atomic>
#include <chrono>
#include <thread>

#include "port/ui/testing/uitest.h"
#include "port/ui/turn_share.h"

using namespace portui;
using namespace uitest;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::atomic<int> g_warnings{0};
void CountWarnings(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type != QtDebugMsg && type != QtInfoMsg) ++g_warnings;
}

struct Slice {
    int atMs, wantedMs;
    bool awaited, loopTurnsFirst;
    int endsAtMs;
    const char* what;
};

// The end of each slice, as `t0` plus milliseconds; the loop turned first where asked.
void Expect(Clock::time_point t0, const Slice* begin, const Slice* end, bool hasLoop) {
    for (const Slice* s = begin; s != end; ++s) {
        if (s->loopTurnsFirst && hasLoop) RunPosted();
        const auto at = t0 + milliseconds(s->atMs);
        const auto until = s->awaited ? AwaitedSliceDeadlineAt(at, milliseconds(s->wantedMs))
                                      : SliceDeadlineAt(at, milliseconds(s->wantedMs));
        EXPECT_EQ(until, t0 + milliseconds(s->endsAtMs))
            << s->what << " (ends at " << std::chrono::duration_cast<milliseconds>(until - t0).count() << " ms)";
    }
}

}  // namespace

TEST(AwaitedSlices, AroundTheOperatorsWhileAndInTurnsGoneStale) {
    App();
    RunPosted();
    static_assert(kTurnShare == milliseconds(4) && kStaleTurn == milliseconds(50) &&
                      kYieldToOperator == milliseconds(60),
                  "the cases below are worked out for a share of 4 ms, turns stale after 50 ms and a while of 60 ms");
    // (far ahead: no claim of this run's own input falls among these times)
    const auto t0 = Clock::now() + std::chrono::hours(2);
    YieldSlicesToOperatorAt(t0);
    const Slice slices[] = {
        {0, 8, true, true, 1, "the operator's turn: the floor"},
        {59, 8, true, true, 60, "the last moment of the while: the floor"},
        {59, 0, true, false, 59, "one that wants nothing gets nothing"},
        {60, 8, true, true, 68, "the while is over: the whole length"},
        {68, 3, false, false, 69, "a slice after it in its turn: the floor"},
        {100, 3, false, false, 101, "the same turn, 40 ms on: still the floor"},
        {111, 3, false, false, 114, "the turn gone stale without the loop coming round: a whole share"},
        {112, 8, true, false, 120, "an awaited slice past the share of a fresh turn: the whole length"},
        {120, 8, false, false, 121, "and the slice after it keeps to the floor"},
        {130, 8, false, true, 134, "the loop came round: a whole share"},
    };
    Expect(t0, std::begin(slices), std::end(slices), true);
    // a while begun later holds the awaited slices to the floor through it
    YieldSlicesToOperatorAt(t0 + milliseconds(200));
    const Slice held[] = {
        {205, 8, true, false, 206, "within the new while: the floor"},
        {259, 1, true, false, 260, "a slice wanting the floor gets it"},
        {260, 8, true, true, 268, "after it: the whole length"},
    };
    Expect(t0, std::begin(held), std::end(held), true);
    RunPosted();
}

// A thread with no loop of its own: its awaited slice begins a turn that no queued call
// can end (none is queued, nothing is said), the turn goes stale, and the GUI thread's
// turns are none of its business.
TEST(AwaitedSlices, OnAThreadWithoutALoopTheTurnGoesStale) {
    App();
    RunPosted();
    const auto t0 = Clock::now() + std::chrono::hours(3);
    g_warnings = 0;
    const QtMessageHandler before = qInstallMessageHandler(CountWarnings);
    std::thread worker([t0] {
        const Slice slices[] = {
            {0, 8, true, false, 8, "an awaited slice begins the thread's turn"},
            {8, 3, false, false, 9, "the slice after it in that turn: the floor"},
            {49, 3, false, false, 50, "still the same turn"},
            {51, 3, false, false, 54, "the turn gone stale: a whole share"},
            {60, 8, true, false, 68, "another awaited slice: its whole length"},
            {200, 8, true, false, 208, "long after: its whole length"},
        };
        Expect(t0, std::begin(slices), std::end(slices), false);
    });
    worker.join();
    RunPosted();
    qInstallMessageHandler(before);
    EXPECT_EQ(g_warnings, 0) << "a thread without a loop was asked to run a call";
    // the GUI thread's own turn is whole
    EXPECT_EQ(SliceDeadlineAt(t0 + milliseconds(1), milliseconds(8)), t0 + milliseconds(5));
    RunPosted();
}
