#pragma once
// Thread pool that steps objects.
//
// An object added to a pool has its RunOnce called again and again on the pool's
// threads, about every kTaskPoolStepMs milliseconds (or the object's own
// StepPeriodMs) and never twice at the same time. Objects measure their own periods
// with the tick count on each call; the pool only promises the period asked for, up
// to a second. An object that waits long between steps is woken early for new work
// with TASKPOOL_WakeTPThread. The pool never deletes an object.
//
//   TASKPOOL_Initialize();
//   TASKPOOL_HANDLE pool = TASKPOOL_StartTaskPool(2);      // 0 = failure
//   TASKPOOL_AddTPThread(pool, &obj);                     // RunOnce starts soon after
//   TASKPOOL_WakeTPThread(&obj);                          // the next RunOnce soon
//   TASKPOOL_DelTPThread(&obj);                           // no RunOnce runs after this
//   TASKPOOL_StopTaskPool(pool);                          // releases what it still holds
//   TASKPOOL_UnInitialize();
#include <atomic>
#include <cstdint>

#if defined(TASKPOOL_BUILDING)
#define TASKPOOL_API extern "C" __attribute__((visibility("default")))
#else
#define TASKPOOL_API extern "C"
#endif

typedef uint32_t TASKPOOL_HANDLE;

// Interval between two calls of one object's RunOnce (when it returns at once).
inline constexpr uint32_t kTaskPoolStepMs = 10;
// The longest pause between two steps an object can ask for.
inline constexpr uint32_t kTaskPoolMaxStepMs = 1000;

// Base of every object a pool steps. The two words belong to the pool while it
// holds the object: m_nHeld is non-zero exactly while the object is held (callers
// may read it to tell whether the object is running); m_nPool names the pool.
class CTaskPoolThreadBase {
public:
    CTaskPoolThreadBase() = default;
    virtual ~CTaskPoolThreadBase() = default;
    CTaskPoolThreadBase(const CTaskPoolThreadBase&) = delete;
    CTaskPoolThreadBase& operator=(const CTaskPoolThreadBase&) = delete;

    // One step of the object's work; the result is ignored. Must return quickly.
    virtual int RunOnce() = 0;
    // The pause before the next step, read after each step (under the pool's lock:
    // it must not block or call the pool): objects with little to do between events
    // ask for fewer wake-ups (clamped to 1..kTaskPoolMaxStepMs). Periods of 100 ms
    // and more fall on a grid of their length, so that such objects share wake-ups:
    // a step may then come up to one period early, never late.
    virtual uint32_t StepPeriodMs() const { return kTaskPoolStepMs; }

    bool IsHeldByPool() const { return m_nHeld.load() != 0; }

    std::atomic<uint32_t> m_nHeld{0};
    std::atomic<uint32_t> m_nPool{0};
};

// 0. Prepares the library (may be called more than once).
TASKPOOL_API int TASKPOOL_Initialize();
// 0. Stops every pool still running.
TASKPOOL_API int TASKPOOL_UnInitialize();
// Starts a pool of nThreadNum threads (at least 1, at most 64); its handle, 0 on failure.
TASKPOOL_API TASKPOOL_HANDLE TASKPOOL_StartTaskPool(int nThreadNum);
// Stops the pool: waits for running calls to end, releases every object still held
// (m_nHeld back to 0, nothing deleted) and joins the threads. 0, or 1 for an
// unknown handle. Must not be called from a RunOnce of that pool.
TASKPOOL_API int TASKPOOL_StopTaskPool(TASKPOOL_HANDLE hPool);
// Hands the object to the pool. 0; 1 for a null object, an unknown pool, or an
// object that a pool already holds.
TASKPOOL_API int TASKPOOL_AddTPThread(TASKPOOL_HANDLE hPool, CTaskPoolThreadBase* pObj);
// Makes the object's next step due now (or right after its running step) instead
// of after its period. 0; 1 when no pool holds the object. Any thread, a RunOnce
// included.
TASKPOOL_API int TASKPOOL_WakeTPThread(CTaskPoolThreadBase* pObj);
// Takes the object back. Once it returns, no RunOnce of the object runs and none
// will start. Called from the object's own RunOnce it returns at once (the running
// call is the caller's own and the last). 0; 1 when no pool holds the object.
TASKPOOL_API int TASKPOOL_DelTPThread(CTaskPoolThreadBase* pObj);
