// Sliced jobs while the operator's own work has the loop: every slice still gets the
// floor (so a job goes on in every slice however often the operator comes back), a
// budget in milliseconds is never nothing, the while ends, and it belongs to the thread
// that asked for it.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include <chrono>
#include <functional>
#include <thread>

#include "port/ui/testing/uitest.h"
#include "port/ui/turn_share.h"

using namespace portui;
using namespace uitest;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Runs the loop until a slice that begins a turn of its own gets its whole length again
// (the operator's while is over): the cases after this one see turns shared as usual.
bool WhileIsOver() {
    return RunUntil(
        [] {
            RunPosted();
            return SliceBudgetMs(8) == uint32_t(kTurnShare.count());
        },
        2000);
}

}  // namespace

// The operator switches layouts or opens windows every 50 ms, so each while begins
// before the last one ended and the slices keep to the floor all along: a job that runs
// a slice a turn still does at least one step in every slice and comes to its end.
TEST(TurnYield, AJobGoesOnInEverySliceWhileTheOperatorKeepsComingBack) {
    App();
    RunPosted();
    constexpr int kSteps = 300;
    int done = 0;
    int slices = 0;
    int idleSlices = 0;   // slices that ended before doing a step
    int shortSlices = 0;  // slices given less than the floor
    int floorSlices = 0;  // slices kept to the floor (the operator's while held)
    bool finished = false;
    const auto step = [] {
        // a step of about 100 us
        const auto until = Clock::now() + std::chrono::microseconds(100);
        while (Clock::now() < until) {
        }
    };
    std::function<void()> slice = [&] {
        ++slices;
        const auto before = Clock::now();
        const auto deadline = SliceDeadline(milliseconds(8));
        if (deadline - before < kSliceFloor) ++shortSlices;
        if (deadline - before < milliseconds(2)) ++floorSlices;
        int here = 0;
        while (done < kSteps && Clock::now() < deadline) {
            step();
            ++done;
            ++here;
        }
        if (here == 0) ++idleSlices;
        if (done < kSteps) QTimer::singleShot(0, slice);
        else finished = true;
    };
    QTimer operatorScript;
    QObject::connect(&operatorScript, &QTimer::timeout, [] { YieldSlicesToOperator(); });
    YieldSlicesToOperator();
    operatorScript.start(50);
    QTimer::singleShot(0, slice);
    EXPECT_TRUE(RunUntil([&] { return finished; }, 20000)) << done << " of " << kSteps << " steps in " << slices
                                                            << " slices";
    operatorScript.stop();
    EXPECT_EQ(idleSlices, 0) << "of " << slices << " slices";
    EXPECT_EQ(shortSlices, 0) << "of " << slices << " slices";
    // (the operator held the loop: the slices were cut to the floor, not given a share)
    EXPECT_GT(floorSlices, 0);
    EXPECT_TRUE(WhileIsOver());
}

// A slice timed on the millisecond tick gets one tick while the operator has the loop,
// whatever it wanted (nothing included): never a budget of nothing, never more.
TEST(TurnYield, ABudgetInMillisecondsIsOneTickWhileTheOperatorHasTheLoop) {
    App();
    RunPosted();
    for (const uint32_t wanted : {0u, 1u, 3u, 8u, 1000u, 0xffffffffu}) {
        YieldSlicesToOperator();
        RunPosted();  // a new turn: the share alone would give it all
        EXPECT_EQ(SliceBudgetMs(wanted), 1u) << "wanting " << wanted << " ms";
    }
    EXPECT_TRUE(WhileIsOver()) << "the while ends";
}

// The while is the calling thread's: work on another thread does not cut the GUI
// thread's slices, and that thread's own slices keep to the floor.
TEST(TurnYield, TheWhileBelongsToTheThreadThatAskedForIt) {
    App();
    ASSERT_TRUE(WhileIsOver());
    Clock::duration onWorker{};
    std::thread([&] {
        YieldSlicesToOperator();
        const auto now = Clock::now();
        onWorker = SliceDeadlineAt(now, milliseconds(8)) - now;
    }).join();
    EXPECT_EQ(onWorker, kSliceFloor);
    RunPosted();
    const auto now = Clock::now();
    EXPECT_EQ(SliceDeadlineAt(now, milliseconds(8)), now + kTurnShare) << "the GUI thread's slices are whole";
    RunPosted();
}

// Around the while: a turn begun before it still goes stale, a while begun in a turn
// cuts that turn's slices at once, and once it is over the next slice begins a turn of
// its own with the whole share, later slices of that turn sharing it. The times are an
// hour back, after a while claimed on the real clock just now: a claim read apart from
// the last one is a while of its own, and the slices of its time see only it.
TEST(TurnYield, TurnsShareAsBeforeAroundTheWhile) {
    App();
    RunPosted();
    YieldSlicesToOperator();
    const auto t0 = Clock::now() - std::chrono::hours(1);
    static_assert(kTurnShare == milliseconds(4), "the cases below are worked out for a share of 4 ms");
    const struct {
        int atMs;
        bool yieldFirst, loopTurnsFirst;
        int wantedMs, endsAtMs;
        const char* what;
    } steps[] = {
        {-4, false, false, 8, 0, "a turn begins before the operator's work"},
        {0, true, false, 8, 1, "the operator's work in that turn: the floor at once"},
        {2, false, false, 0, 2, "a slice that wants nothing gets nothing"},
        {59, false, true, 3, 60, "the floor in the turns after it"},
        {60, false, false, 8, 64, "the while is over: a turn of its own, whole"},
        {62, false, false, 8, 64, "a later slice of that turn shares it"},
        {70, false, false, 8, 71, "past the share, the floor"},
        {80, true, true, 8, 81, "the operator again: the floor again"},
        {139, false, true, 8, 140, "up to the end of the new while"},
        {140, false, true, 3, 143, "and then whole again"},
    };
    for (const auto& s : steps) {
        if (s.loopTurnsFirst) RunPosted();
        if (s.yieldFirst) YieldSlicesToOperatorAt(t0 + milliseconds(s.atMs));
        EXPECT_EQ(SliceDeadlineAt(t0 + milliseconds(s.atMs), milliseconds(s.wantedMs)), t0 + milliseconds(s.endsAtMs))
            << s.what;
    }
    RunPosted();
}

// The operator's own input claims the loop as a layout switch does: a key pressed, a
// button pressed or double-clicked (and the wheel turned). A key let go, the pointer moving
// over a window and an input event the program sends itself leave the slices whole.
TEST(TurnYield, TheOperatorsPressesAndKeysClaimTheLoop) {
    App();
    QLineEdit box;
    box.resize(200, 24);
    box.show();
    const struct {
        const char* what;
        std::function<void()> input;
        bool claims;
    } cases[] = {
        {"a key pressed", [&] { QTest::keyPress(&box, Qt::Key_A); }, true},
        {"a button pressed", [&] { QTest::mousePress(&box, Qt::LeftButton); }, true},
        {"a double click", [&] { QTest::mouseDClick(&box, Qt::LeftButton); }, true},
        {"a key let go", [&] { QTest::keyRelease(&box, Qt::Key_A); }, false},
        {"the pointer moving", [&] { QTest::mouseMove(&box, QPoint(20, 10)); }, false},
        {"a key the program sends itself",
         [&] {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
             QCoreApplication::sendEvent(&box, &key);
         },
         false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WhileIsOver()) << c.what;
        c.input();
        RunPosted();  // a new turn: the share alone would give it all
        EXPECT_EQ(SliceBudgetMs(8), c.claims ? 1u : uint32_t(kTurnShare.count())) << c.what;
    }
    EXPECT_TRUE(WhileIsOver());
}
