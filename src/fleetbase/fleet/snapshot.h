#pragma once
// Release of a manager's replaced snapshot by the thread that replaced it.
#include <chrono>
#include <memory>
#include <thread>

namespace fleetbase::fleet {

// Drops `snapshot` once the readers that picked it up before it was replaced are
// done with it, so that freeing it (and the last references to the objects it
// lists) falls to the caller and not to a reader in the middle of a lookup.
// Readers hold a snapshot for one call; after `patience` the reference is
// dropped anyway and the last reader frees it.
template <class T>
void ReleaseSnapshot(std::shared_ptr<T>& snapshot,
                     std::chrono::milliseconds patience = std::chrono::milliseconds(1000)) {
    if (!snapshot) return;
    const auto until = std::chrono::steady_clock::now() + patience;
    for (int spins = 0; snapshot.use_count() > 1 && std::chrono::steady_clock::now() < until; ++spins) {
        if (spins < 64) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    snapshot.reset();
}

}  // namespace fleetbase::fleet
