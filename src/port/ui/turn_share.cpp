#include "port/ui/turn_share.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <algorithm>

namespace portui {

namespace {

using Clock = std::chrono::steady_clock;

struct Turn {
    bool open = false;
    bool markPending = false;  // the call that ends the turn is queued
    // the application whose loop runs that call: its queue goes with it, and a turn
    // begun under an application since ended is over
    QPointer<QCoreApplication> markedOn;
    Clock::time_point start;
};
thread_local Turn t_turn;
// The while the slices keep to the floor. Claims come in the order the clock was read;
// one apart from the last (read long before or after it) is a while of its own.
struct Yield {
    Clock::time_point from;
    Clock::time_point until;
};
thread_local Yield t_yield;

// The start of the turn the calling slice runs in: a new one when the loop has come
// round since the last slice (the call queued by that turn's first slice has run).
Clock::time_point TurnStart(Clock::time_point now) {
    if (t_turn.markPending && t_turn.markedOn.isNull()) t_turn = Turn{};
    if (!t_turn.open || now - t_turn.start > kStaleTurn) {
        t_turn.open = true;
        t_turn.start = now;
        // (a thread without a loop of its own never runs the call: its turns go stale)
        QCoreApplication* app = QCoreApplication::instance();
        if (!t_turn.markPending && app && QAbstractEventDispatcher::instance()) {
            t_turn.markPending = true;
            t_turn.markedOn = app;
            QTimer::singleShot(0, [] { t_turn = Turn{}; });
        }
    }
    return t_turn.start;
}

// The operator's own work has the loop: slices keep to the floor.
bool InOperatorsWhile(Clock::time_point now) { return now >= t_yield.from && now < t_yield.until; }

}  // namespace

Clock::time_point SliceDeadline(std::chrono::milliseconds wanted) { return SliceDeadlineAt(Clock::now(), wanted); }

void YieldSlicesToOperator() { YieldSlicesToOperatorAt(Clock::now()); }

void YieldSlicesToOperatorAt(Clock::time_point now) {
    const Clock::time_point until = now + kYieldToOperator;
    if (now <= t_yield.until && until >= t_yield.from) {
        // within or next to the while: it goes on (an earlier claim never shortens it)
        t_yield.from = std::min(t_yield.from, now);
        t_yield.until = std::max(t_yield.until, until);
        return;
    }
    t_yield = Yield{now, until};
}

Clock::time_point SliceDeadlineAt(Clock::time_point now, std::chrono::milliseconds wanted) {
    if (InOperatorsWhile(now)) return now + std::min(wanted, kSliceFloor);
    const Clock::time_point shareEnd = TurnStart(now) + kTurnShare;
    const Clock::time_point own = now + wanted;
    return std::min(own, std::max(shareEnd, now + std::min(wanted, kSliceFloor)));
}

Clock::time_point AwaitedSliceDeadline(std::chrono::milliseconds wanted) {
    return AwaitedSliceDeadlineAt(Clock::now(), wanted);
}

Clock::time_point AwaitedSliceDeadlineAt(Clock::time_point now, std::chrono::milliseconds wanted) {
    if (InOperatorsWhile(now)) return now + std::min(wanted, kSliceFloor);
    TurnStart(now);  // a turn it begins is shared by the slices after it
    return now + wanted;
}

uint32_t SliceBudgetMs(uint32_t wantedMs) {
    // one reading of the clock: a second one, later, would cut the whole length short
    const Clock::time_point now = Clock::now();
    const auto wanted = std::chrono::milliseconds(wantedMs);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(SliceDeadlineAt(now, wanted) - now);
    return static_cast<uint32_t>(std::clamp<int64_t>(left.count(), 1, std::max<int64_t>(1, wantedMs)));
}

}  // namespace portui
