#pragma once
// Work the GUI thread does a slice at a time (a fill, a walk of the fleet, a refresh of
// rows) shares one budget per turn of the event loop. Each job keeps its own slices
// short, but jobs running at once each took a whole slice in the same turn, and that
// turn was as long as all their slices together. A slice now ends at its own length or
// when the turn's share is spent, whichever comes first, and never before a short floor:
// every job still goes on in every turn, and the jobs of one turn together take about
// the share.
//
// A turn begins with the first slice after the loop came round (a call queued by that
// slice marks the end of its turn) and lasts at most kStaleTurn without coming round,
// for code that runs slices without a loop.
#include <chrono>
#include <cstdint>

#include "port/ui/portui_export.h"

namespace portui {

inline constexpr std::chrono::milliseconds kTurnShare{4};
inline constexpr std::chrono::milliseconds kSliceFloor{1};
inline constexpr std::chrono::milliseconds kStaleTurn{50};
// How long slices keep to the floor after the operator's own heavy work.
inline constexpr std::chrono::milliseconds kYieldToOperator{60};

// The time a slice that would take `wanted` ends by. On the thread that runs the slices.
PORTUI_EXPORT std::chrono::steady_clock::time_point SliceDeadline(std::chrono::milliseconds wanted);
// The same, as a length in whole milliseconds (at least one), for slices timed on the
// millisecond tick.
PORTUI_EXPORT uint32_t SliceBudgetMs(uint32_t wantedMs);
// The operator's own heavy work (a layout switched, live windows opened) has the loop:
// its turn and the turns that lay out and draw what it changed come first, and until
// kYieldToOperator has passed each slice takes only the floor (the jobs still go on).
// On the thread that runs the slices.
PORTUI_EXPORT void YieldSlicesToOperator();
// The same as of `now`: a claim within or next to the while makes it longer, one apart
// from it (a clock read long before or after) begins a while of its own.
PORTUI_EXPORT void YieldSlicesToOperatorAt(std::chrono::steady_clock::time_point now);
// A slice of the work the operator waits for before the window is of use (the device
// tree filled and counted, the start check of the online vehicles) takes its own length
// whatever is left of the turn's share, and spends the share of the slices after it in
// that turn. While the operator's own work has the loop it keeps to the floor as any
// other slice does.
PORTUI_EXPORT std::chrono::steady_clock::time_point AwaitedSliceDeadline(std::chrono::milliseconds wanted);
PORTUI_EXPORT std::chrono::steady_clock::time_point AwaitedSliceDeadlineAt(std::chrono::steady_clock::time_point now,
                                                                           std::chrono::milliseconds wanted);
// SliceDeadline as of `now` (the clock read by the caller).
PORTUI_EXPORT std::chrono::steady_clock::time_point SliceDeadlineAt(std::chrono::steady_clock::time_point now,
                                                                    std::chrono::milliseconds wanted);

}  // namespace portui
