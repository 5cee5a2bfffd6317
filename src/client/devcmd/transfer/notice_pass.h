#pragma once
// The upgrade notice pass on a worker thread: the devices are notified one after the
// other in list order, each send waiting up to its time limit for the device's own
// reply. Every reply is matched to the send it answers (by a token of that send), so a
// reply that comes after its wait ended changes nothing. The pass posts each row's
// state to the window and ends with one "done" message; cancelling it (the window
// closing) lets the worker finish without waiting for it.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "client/devcmd/devcmd_text.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "platlink/platlink.h"
#include "port/winmsg.h"

namespace fdtransfer {

// wParam: the target's token, lParam: the pass's id (high 32 bits) and the target's
// state text (low 32 bits: 40051 sending, 40056 done, 40057 failed, 39931 no
// vehicle, 10544 offline).
inline constexpr port::UINT WM_NOTICE_STATE = 0x0400 + 6410;
// The pass ended (wParam 1) or was cancelled (0); lParam: the pass's id.
inline constexpr port::UINT WM_NOTICE_DONE = 0x0400 + 6411;

struct NoticeJob {
    uint64_t token = 0;         // the target's row token (CTargetList)
    int stateText = 0;          // not 0: shown without sending (no vehicle, offline)
    fleetbase::DeviceIdno device;  // the device notified
    std::shared_ptr<const fddevcmd::DeviceText> text;  // the notice as the call takes it (shared by the jobs)
};

class CNoticePass : public std::enable_shared_from_this<CNoticePass> {
public:
    static std::shared_ptr<CNoticePass> Start(port::HWND window, std::vector<NoticeJob> jobs, int timeoutMs);
    ~CNoticePass();
    void Cancel();
    // A target taken out (its row removed): not notified unless its notice went already.
    void Drop(uint64_t token);
    bool Running() const { return running_; }
    // Tells this pass's messages from those of a pass before it.
    uint32_t Id() const { return id_; }
    static uint32_t IdOf(port::LPARAM stateMessage) { return uint32_t(uint64_t(stateMessage) >> 32); }
    static int StateOf(port::LPARAM stateMessage) { return int(uint32_t(uint64_t(stateMessage))); }

    // The platform's reply callback (its thread).
    static void OnNoticeReply(PLATLINK_MngMsg* msg, void* token);

private:
    CNoticePass(port::HWND window, std::vector<NoticeJob> jobs, int timeoutMs);
    void Run();
    // True when delivered: sends one job and waits for its reply.
    bool Notify(const NoticeJob& job);
    void PostState(const NoticeJob& job, int text) const;

    port::HWND window_;
    std::vector<NoticeJob> jobs_;
    int timeoutMs_;
    uint32_t id_;
    std::atomic<bool> cancelled_{false}, running_{true};
    std::mutex lock_;
    std::condition_variable cv_;
    std::unordered_set<uint64_t> dropped_;  // under lock_
    // the send being waited for: its token, and its outcome once replied
    uintptr_t waiting_ = 0;
    bool replied_ = false;
    int result_ = -1;
};

}  // namespace fdtransfer
