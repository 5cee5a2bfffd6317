#pragma once
// Feature objects of the exported interface: every object that an Open export
// creates lives in one handle table; a handle of another kind resolves to nothing.
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/thread_base.h"

#include "port/handle_table.h"

namespace platlink {

// Every feature object is owned by a shared_ptr (the handle table's). Its worker
// keeps it alive for its run, so a callback may close its own handle: the object
// is then ended by the reaper, never under its running worker.
class CFeature : public std::enable_shared_from_this<CFeature> {
public:
    virtual ~CFeature() = default;
    // Ends the object's work (its worker is stopped and waited for; called on the
    // worker itself, only asked to stop).
    virtual void Shutdown() = 0;

protected:
    // Starts `body` on `thread` with the object kept alive until it returns; 1 when
    // the thread runs.
    int StartWorker(CThreadBase& thread, std::function<void()> body) {
        return thread.StartKeepingAlive(weak_from_this().lock(), std::move(body));
    }
};

port::HandleTable<CFeature>& Features();

template <typename T>
std::shared_ptr<T> GetFeature(uint32_t handle) {
    return std::dynamic_pointer_cast<T>(Features().Get(handle));
}

template <typename T>
uint32_t AddFeature(std::shared_ptr<T> object) {
    return Features().Add(std::static_pointer_cast<CFeature>(std::move(object)));
}

// Stops and removes any feature object; 1 for an unknown handle.
int CloseFeature(uint32_t handle);

}  // namespace platlink
