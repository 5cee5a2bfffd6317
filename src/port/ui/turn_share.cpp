#include "port/ui/turn_share.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <algorithm>

namespace portui {

namespace {

using Clock = std::chrono::steady_clock;

struct Turn {
    bool open = false;
    bool markPending = false;  // the call that ends the turn is queued
    Clock::time_point start;
};
thread_local Turn t_turn;

// The start of the turn the calling slice runs in: a new one when the loop has come
// round since the last slice (the call queued by that turn's first slice has run).
Clock::time_point TurnStart(Clock::time_point now) {
    if (!t_turn.open || now - t_turn.start > kStaleTurn) {
        t_turn.open = true;
        t_turn.start = now;
        if (!t_turn.markPending && QCoreApplication::instance()) {
            t_turn.markPending = true;
            QTimer::singleShot(0, [] { t_turn = Turn{}; });
        }
    }
    return t_turn.start;
}

}  // namespace

Clock::time_point SliceDeadline(std::chrono::milliseconds wanted) { return SliceDeadlineAt(Clock::now(), wanted); }

Clock::time_point SliceDeadlineAt(Clock::time_point now, std::chrono::milliseconds wanted) {
    const Clock::time_point shareEnd = TurnStart(now) + kTurnShare;
    const Clock::time_point own = now + wanted;
    return std::min(own, std::max(shareEnd, now + std::min(wanted, kSliceFloor)));
}

uint32_t SliceBudgetMs(uint32_t wantedMs) {
    const auto wanted = std::chrono::milliseconds(wantedMs);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(SliceDeadline(wanted) - Clock::now());
    return static_cast<uint32_t>(std::clamp<int64_t>(left.count(), 1, std::max<int64_t>(1, wantedMs)));
}

}  // namespace portui
