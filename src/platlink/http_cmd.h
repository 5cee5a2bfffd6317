#pragma once
// HTTP command object: one request to the session server's /2/74 on a worker
// thread, retried on transport failures, one result to the callback.
#include <memory>
#include <mutex>
#include <string>

#include "foundation/thread_base.h"
#include "platlink/platlink.h"

namespace platlink {

// Owned by a shared_ptr (the handle table's): the worker keeps the command alive
// for its run, so the callback may stop or close its own command.
class CIHttpCmd : public std::enable_shared_from_this<CIHttpCmd> {
public:
    static constexpr size_t kMaxRequest = 2479;

    CIHttpCmd() = default;
    ~CIHttpCmd();
    CIHttpCmd(const CIHttpCmd&) = delete;
    CIHttpCmd& operator=(const CIHttpCmd&) = delete;

    // Builds the request; false when it does not fit the request buffer.
    bool Create(const char* tag, const char* query, const char* body);
    void SetCallback(void* user, FUNHttpCmdCB cb);
    int Start();
    int Stop();

    const std::string& tag() const { return tag_; }
    const std::string& request() const { return request_; }

private:
    void Run();
    int Attempt();
    void Deliver(int msg, const char* content);

    std::string tag_;
    int sock_ = -1;
    int attempts_ = 0;
    bool finished_ = false;
    std::string request_;
    std::string response_;
    std::recursive_mutex cbLock_;  // the callback may stop its own command
    FUNHttpCmdCB cb_ = nullptr;
    void* cbUser_ = nullptr;
    CThreadBase thread_;
};

}  // namespace platlink
