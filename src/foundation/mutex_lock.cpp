/*
 * Forwards a recursive lock to std::recursive_mutex; the guard skips both locking and unlocking
 * when given a null pointer.
 */
#include "foundation/mutex_lock.h"

CMutexLock::CMutexLock() = default;
CMutexLock::~CMutexLock() = default;

void CMutexLock::Lock() { mu_.lock(); }
void CMutexLock::Unlock() { mu_.unlock(); }

CAutoLock::CAutoLock(CMutexLock* lock) : lock_(lock) {
    if (lock_ != nullptr) lock_->Lock();
}

CAutoLock::~CAutoLock() {
    if (lock_ != nullptr) {
        lock_->Unlock();
        lock_ = nullptr;
    }
}
