/*
 * Sends one prepared HTTP request to the session server from a worker thread and reports at most
 * one outcome to a callback. Create builds the request and Start launches Run, which repeats
 * Attempt until it succeeds, overflows the buffer or uses up the retries, then parses the
 * collected response and calls Deliver. The request, response and socket are used by the worker
 * without a lock, so Create has to come before Start; the callback fields are shared and guarded
 * by cbLock_.
 */
#include "platlink/http_cmd.h"

#include <chrono>
#include <ctime>

#include "platlink/dir_login.h"
#include "platlink/http_text.h"
#include "platlink/plog.h"
#include "platlink/sock_ops.h"
#include "platlink/timings.h"

namespace platlink {

CIHttpCmd::~CIHttpCmd() {
    Stop();
    CloseSocket(sock_);
}

bool CIHttpCmd::Create(const char* tag, const char* query, const char* body) {
    tag_ = tag ? std::string(tag).substr(0, 31) : std::string();
    request_ = BuildHttpRequest(2, 74, query ? query : "", body ? body : "", std::time(nullptr));
    return request_.size() <= kMaxRequest;
}

void CIHttpCmd::SetCallback(void* user, FUNHttpCmdCB cb) {
    std::lock_guard g(cbLock_);
    cb_ = cb;
    cbUser_ = user;
}

int CIHttpCmd::Start() {
    if (thread_.HasThread()) return 1;
    return thread_.StartKeepingAlive(weak_from_this().lock(), [this] { Run(); }) ? 0 : 1;
}

int CIHttpCmd::Stop() {
    {
        // Taking cbLock_ waits for a callback running on another thread, and clearing cb_ first
        // means that a worker still finishing finds nobody to call.
        std::lock_guard g(cbLock_);
        cb_ = nullptr;
        cbUser_ = nullptr;
    }
    thread_.Stop();
    return 0;
}

void CIHttpCmd::Deliver(int msg, const char* content) {
    std::lock_guard g(cbLock_);
    Trace("CIHttpCmd::CallHttpCmdCB [nMsg:%d, szContent:%s]", msg, content ? content : "(null)");
    if (cb_) cb_(msg, content, cbUser_);
}

int CIHttpCmd::Attempt() {
    const Timings& t = GetTimings();
    std::string host;
    uint16_t port;
    CIDirLogin::Instance().GetSessionServer(host, port);
    sock_ = ConnectTcp(host.c_str(), port, t.httpConnectMs);
    if (sock_ < 0) return PLATLINK_ERR_UNREACHABLE;
    if (SendAll(sock_, request_.data(), request_.size(), t.httpSendMs) != int(request_.size())) {
        CloseSocket(sock_);
        return PLATLINK_ERR_UNREACHABLE;
    }
    auto now = [] { return std::chrono::steady_clock::now(); };
    auto lastData = now();
    bool complete = false;
    while (!thread_.IsStopping() && !complete) {
        char buf[kReadPiece];
        int n = RecvSome(sock_, buf, sizeof buf, 200);
        if (n < 0) {
            Trace("CIHttpCmd::RecvFromSvr Disconnect");
            CloseSocket(sock_);
            return PLATLINK_ERR_LOST;
        }
        if (n == 0) {
            // The limit counts silence since the last received piece, not the whole transfer, so a
            // slow response that keeps arriving is not cut off.
            if (now() - lastData >= std::chrono::milliseconds(t.httpSilenceMs)) {
                Trace("CIHttpCmd::RecvFromSvr Timeout");
                CloseSocket(sock_);
                return PLATLINK_ERR_LOST;
            }
            continue;
        }
        lastData = now();
        if (response_.size() + size_t(n) > kHttpBufferSize) {
            // A response larger than the buffer cannot be delivered whole.
            WriteLog(2, "CIHttpCmd::ProcessRecvHttp response longer than %zu bytes", kHttpBufferSize);
            CloseSocket(sock_);
            return PLATLINK_ERR_HTTP_TOO_LONG;
        }
        response_.append(buf, size_t(n));
        complete = HttpResponseComplete(response_);
        finished_ = complete;
        Trace("CIHttpCmd::RecvFromSvr [Finished:%d, HttpResp:%s]", complete ? 1 : 0, response_.c_str());
        WriteLog(2, "CIHttpCmd::ProcessRecvHttp [szContent:%s]", response_.c_str());
    }
    CloseSocket(sock_);
    return 0;
}

void CIHttpCmd::Run() {
    int result = 1;
    for (;;) {
        if (thread_.WaitForStop(10)) return;
        // With a retry count of 3, before runs 0, 1, 2 for three attempts; at 3 the loop ends and
        // the last result is reported.
        const int before = attempts_++;
        if (before >= GetRetryCount() || finished_) break;
        response_.clear();
        finished_ = false;
        result = Attempt();
        if (result == 0 || result == PLATLINK_ERR_HTTP_TOO_LONG) break;
    }
    // Attempt also returns 0 when a stop request ends its read loop, so a partial response has to
    // be dropped here before it is parsed.
    if (thread_.IsStopping()) return;
    if (result != 0) {
        Deliver(result, nullptr);
        return;
    }
    auto resp = ParseHttpResponse(response_);
    if (!resp) {
        Deliver(PLATLINK_ERR_NOT_HTTP, nullptr);
        return;
    }
    // Any status other than 200 is reported as 1, still with its body; the text belongs to resp
    // and is gone once the callback returns.
    Deliver(resp->status == 200 ? 0 : 1, resp->body.c_str());
}

}  // namespace platlink
