#pragma once
// A recursive lock object and the scoped guard that holds it for a block.
#include <mutex>

class CMutexLock {
public:
    CMutexLock();
    virtual ~CMutexLock();
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

    // Recursive for the owning thread: every Lock needs its own Unlock.
    void Lock();
    void Unlock();

private:
    std::recursive_mutex mu_;
};

// Holds a CMutexLock from construction to destruction. A null lock is allowed:
// then nothing is locked and nothing is released.
class CAutoLock {
public:
    explicit CAutoLock(CMutexLock* lock);
    virtual ~CAutoLock();
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CMutexLock* lock_;
};
