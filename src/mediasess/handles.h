#pragma once
// Handles of the library's objects: sessions (CIOBase) and file objects (searches
// and downloads). Handles are 32-bit values; 0 and -1 are never issued.
#include <cstdint>
#include <memory>

#include "mediasess/sess_base.h"

namespace mediasess {

// A search or a download: no thread-pool session, but one handle like the others.
class CFileObject {
public:
    virtual ~CFileObject() = default;
    // Stops whatever runs; called once when the handle is closed.
    virtual void Shutdown() = 0;
};

uint32_t AddSession(std::shared_ptr<CIOBase> session);
std::shared_ptr<CIOBase> FindSession(uint32_t h);
// Stops the session and forgets its handle; 1 for an unknown handle.
int CloseSession(uint32_t h);
template <typename T>
std::shared_ptr<T> FindAs(uint32_t h) {
    return std::dynamic_pointer_cast<T>(FindSession(h));
}

uint32_t AddObject(std::shared_ptr<CFileObject> object);
std::shared_ptr<CFileObject> FindObject(uint32_t h);
template <typename T>
std::shared_ptr<T> FindObjectAs(uint32_t h) {
    return std::dynamic_pointer_cast<T>(FindObject(h));
}
int CloseObject(uint32_t h);

bool LibraryInitialised();
// Library unload: the snapshot timer and the query queue end.
void ShutdownFamilies();

}  // namespace mediasess
