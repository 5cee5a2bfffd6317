#pragma once
// Release of a manager's replaced snapshot, never waiting on its readers.
#include <chrono>
#include <memory>

#include "fleetbase/fleetbase_export.h"

namespace fleetbase::fleet {

// Hands a snapshot still read by others to the releasing thread of the fleet, which
// drops it once its readers are done (or after `patience`, when the last reader frees
// it). The releasing thread finishes its snapshots before the program's end.
FLEETBASE_API void ReleaseSnapshotLater(std::shared_ptr<const void> snapshot, std::chrono::milliseconds patience);

// Drops `snapshot`: at once when nobody else reads it; otherwise the releasing thread
// drops it once the readers that picked it up before it was replaced are done, so that
// freeing it (and the last references to the objects it lists) falls neither to a
// reader in the middle of a lookup nor to the thread that replaced it (a reload on the
// GUI thread does not wait on a search running over the old fleet).
template <class T>
void ReleaseSnapshot(std::shared_ptr<T>& snapshot,
                     std::chrono::milliseconds patience = std::chrono::milliseconds(1000)) {
    if (!snapshot) return;
    if (snapshot.use_count() > 1) {
        ReleaseSnapshotLater(std::shared_ptr<const void>(std::move(snapshot)), patience);
        return;
    }
    snapshot.reset();
}

}  // namespace fleetbase::fleet
