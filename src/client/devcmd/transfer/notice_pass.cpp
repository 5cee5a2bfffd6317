/*
 * Runs a list of notices on a detached worker that holds a shared reference to its pass, so the
 * pass outlives the window's own reference. Notify registers a numeric token, sends, and waits on
 * cv_; OnNoticeReply turns the token back into a pass and wakes it. g_tokensLock guards the token
 * map and lock_ the wait state, and the two are never held together.
 */
#include "notice_pass.h"

#include <chrono>
#include <thread>
#include <unordered_map>

namespace fdtransfer {
namespace {

// token of a send -> its pass (the pass may be gone: the reply is then dropped)
std::mutex g_tokensLock;
std::unordered_map<uintptr_t, std::weak_ptr<CNoticePass>> g_tokens;
// Starts at 1 because 0 in waiting_ means that no send is being waited for.
uintptr_t g_nextToken = 1;
std::atomic<uint32_t> g_nextPass{1};

}  // namespace

CNoticePass::CNoticePass(port::HWND window, std::vector<NoticeJob> jobs, int timeoutMs)
    : window_(window), jobs_(std::move(jobs)), timeoutMs_(timeoutMs), id_(g_nextPass++) {}

CNoticePass::~CNoticePass() = default;

std::shared_ptr<CNoticePass> CNoticePass::Start(port::HWND window, std::vector<NoticeJob> jobs, int timeoutMs) {
    // The shared_ptr must own the pass before the thread starts, since Notify calls
    // weak_from_this().
    std::shared_ptr<CNoticePass> pass(new CNoticePass(window, std::move(jobs), timeoutMs));
    std::thread([pass] { pass->Run(); }).detach();
    return pass;
}

void CNoticePass::Cancel() {
    // Set before taking the lock: a worker that has just tested its wait condition is then already
    // waiting when the notification comes, and cannot miss it.
    cancelled_ = true;
    std::lock_guard g(lock_);
    cv_.notify_all();
}

void CNoticePass::PostState(const NoticeJob& job, int text) const {
    port::PostMessage(window_, WM_NOTICE_STATE, port::WPARAM(job.token),
                      port::LPARAM((uint64_t(id_) << 32) | uint32_t(text)));
}

void CNoticePass::Drop(uint64_t token) {
    std::lock_guard g(lock_);
    dropped_.insert(token);
}

void CNoticePass::Run() {
    for (const NoticeJob& job : jobs_) {
        if (cancelled_) break;
        {
            std::lock_guard g(lock_);
            if (dropped_.count(job.token)) continue;
        }
        if (job.stateText) {
            PostState(job, job.stateText);
            continue;
        }
        PostState(job, 40051);
        const bool ok = Notify(job);
        // A send cut short by cancelling has no known outcome, so its row gets neither 40056 nor
        // 40057.
        if (cancelled_) break;
        PostState(job, ok ? 40056 : 40057);
    }
    // Cleared before the message is posted, so a window handling WM_NOTICE_DONE already sees
    // Running() as false.
    running_ = false;
    port::PostMessage(window_, WM_NOTICE_DONE, cancelled_ ? 0 : 1, port::LPARAM(id_));
}

bool CNoticePass::Notify(const NoticeJob& job) {
    if (!job.text) return false;
    uintptr_t token;
    {
        std::lock_guard g(g_tokensLock);
        token = g_nextToken++;
        g_tokens[token] = weak_from_this();
    }
    {
        // Set up before the call, because the reply may arrive on another thread before the call
        // returns; the wait then finds replied_ set and ends at once.
        std::lock_guard g(lock_);
        waiting_ = token;
        replied_ = false;
        result_ = -1;
    }
    void* user = reinterpret_cast<void*>(token);
    // Starts as a failure, so only a call that returns 0 leads to a wait.
    int sent = 1;
    switch (job.text->call) {
    case fddevcmd::TextCall::Send:
        sent = PLATLINK_MCSendText(job.device.c_str(), job.text->bytes.c_str(), user, &CNoticePass::OnNoticeReply);
        break;
    case fddevcmd::TextCall::SendEx:
        sent = PLATLINK_MCSendTextEx(job.device.c_str(), job.text->bytes.c_str(), user, &CNoticePass::OnNoticeReply);
        break;
    case fddevcmd::TextCall::SendMoreEx:
        sent = PLATLINK_MCSendTextMoreEx(job.device.c_str(), job.text->bytes.c_str(), user, &CNoticePass::OnNoticeReply);
        break;
    }
    bool ok = false;
    if (sent == 0) {
        std::unique_lock g(lock_);
        cv_.wait_for(g, std::chrono::milliseconds(timeoutMs_), [this] { return replied_ || cancelled_; });
        ok = replied_ && result_ == 0;
        waiting_ = 0;
    }
    std::lock_guard g(g_tokensLock);
    g_tokens.erase(token);
    return ok;
}

void CNoticePass::OnNoticeReply(PLATLINK_MngMsg* msg, void* user) {
    if (!msg) return;
    const auto token = reinterpret_cast<uintptr_t>(user);
    std::shared_ptr<CNoticePass> pass;
    {
        std::lock_guard g(g_tokensLock);
        if (const auto it = g_tokens.find(token); it != g_tokens.end()) {
            pass = it->second.lock();
            g_tokens.erase(it);
        }
    }
    // The result is copied before the message is released, and the release comes before the pass
    // check so that late replies are released too.
    const int result = msg->nResult;
    PLATLINK_MCReleaseMsg(msg);
    if (!pass) return;
    std::lock_guard g(pass->lock_);
    if (pass->waiting_ != token) return;  // its wait has ended
    pass->replied_ = true;
    pass->result_ = result;
    pass->cv_.notify_all();
}

}  // namespace fdtransfer
