#pragma once
// A named mutex shared between processes of the same user: a lock file in the data
// root's "locks" folder held with flock. Opening it tells whether another process has
// it open already; Lock/Unlock give one owner at a time (any process, any object). A
// process that dies lets go of everything it held. Free of Qt.
#include <string>

namespace port {

class NamedMutex {
public:
    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Opens (creates) the mutex `name` (cleaned into a file name), not owned. False when
    // the lock files cannot be made.
    bool Open(const std::string& name);
    // True when another holder had it open when this one opened it.
    bool AlreadyExisted() const { return existed_; }
    bool IsOpen() const { return presenceFd_ >= 0; }
    // Waits at most `timeoutMs` (negative: without limit) to own it; false on time-out.
    bool Lock(int timeoutMs = -1);
    bool TryLock() { return Lock(0); }
    void Unlock();
    void Close();
    // The folder of the lock files (tests point it elsewhere; empty: the data root's).
    static void SetFolderOverride(const std::string& folder);

private:
    int presenceFd_ = -1;
    int ownerFd_ = -1;
    bool owned_ = false;
    bool existed_ = false;
};

}  // namespace port
