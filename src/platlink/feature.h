#pragma once
// Feature objects of the exported interface: every object that an Open export
// creates lives in one handle table; a handle of another kind resolves to nothing.
#include <cstdint>
#include <memory>

#include "port/handle_table.h"

namespace platlink {

class CFeature {
public:
    virtual ~CFeature() = default;
    // Ends the object's work (its worker is stopped and waited for).
    virtual void Shutdown() = 0;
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
