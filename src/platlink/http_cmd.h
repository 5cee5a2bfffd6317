#pragma once
// HTTP command object: one request to the session server's /2/74 on a worker
// thread, retried on transport failures, one result to the callback.
#include <mutex>
#include <string>

#include "platlink/platlink.h"
#include "platlink/worker.h"

namespace platlink {

class CIHttpCmd {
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
    std::mutex cbLock_;
    FUNHttpCmdCB cb_ = nullptr;
    void* cbUser_ = nullptr;
    CThreadBase thread_;
};

}  // namespace platlink
