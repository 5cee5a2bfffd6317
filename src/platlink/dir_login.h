#pragma once
// Directory login and session keeping: the login object with its worker thread,
// and the device-change notice.
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <atomic>
#include <string>
#include <vector>

#include "foundation/thread_base.h"
#include "platlink/platlink.h"

namespace platlink {

inline constexpr size_t kLoginRequestSize = 468;
inline constexpr size_t kLoginReplyMinSize = 294;  // through the server version at 292
inline constexpr size_t kWireNameMax = 31;         // user name and the text ahead of it
inline constexpr char kClientVersionText[] = "V3.0.1.2 120109";

enum LoginResultByte : uint8_t { kLoginAccepted = 0, kLoginRedirect = 8 };

// A login reply as the client reads it.
struct LoginReply {
    uint8_t result = 0;
    uint16_t seq = 0;
    std::string session;                  // at 52, at most 39 characters
    std::array<uint8_t, 200> redirect{};  // the address block (record from byte 4), at 96
    uint16_t redirectPort = 0;            // at 290
    uint16_t serverVersion = 0;           // at 292
};

// Reads a login reply datagram: nullopt unless it is a well-formed 1/2 whose total
// length is the datagram's length; an accepting or redirecting reply must carry the
// whole reply body.
std::optional<LoginReply> ParseLoginReply(const uint8_t* data, size_t length);

// The login request body and header (468 bytes).
std::vector<uint8_t> BuildLoginRequest(const std::string& session, uint16_t seq, const std::string& prefix,
                                       const std::string& user, const std::string& digest, int kind,
                                       int serverVersion);

class CIDirDev {
public:
    static CIDirDev& Instance();
    static void Destroy();
    void Register(void* user, FUNDevChangeCB cb);
    void Notify(int kind);

private:
    std::mutex lock_;
    FUNDevChangeCB cb_ = nullptr;
    void* user_ = nullptr;
};

class CIDirLogin {
public:
    static CIDirLogin& Instance();
    static void Destroy();

    CIDirLogin();
    ~CIDirLogin();
    CIDirLogin(const CIDirLogin&) = delete;
    CIDirLogin& operator=(const CIDirLogin&) = delete;

    void RegLoginMsg(void* user, FUNLoginMsgCB cb);
    int Login(const char* host, uint16_t port, const char* prefix, const char* user, const char* password,
              int kind);
    int Logout();
    // The session's password changed on the server (its digest): a login again after
    // the server was lost sends it.
    void PasswordChanged(const std::string& digest);
    bool GetDirSvr(std::string& host, uint16_t& port, std::string& session) const;
    std::string GetSession() const;
    void SetUserSvrInfo(const char* host, uint16_t port);
    int GetSvrVersion() const;
    bool IsLoggedIn() const;
    // The session server that later requests go to.
    void GetSessionServer(std::string& host, uint16_t& port) const;
    // How many times a login was accepted so far (the first login and every login
    // again after the server was lost): what was read before a newer one is stale.
    uint64_t LoginCount() const { return logins_.load(); }

private:
    void Run();
    int Attempt();
    int HandleReply(const LoginReply& reply, std::string& targetHost, uint16_t& targetPort, bool& redirected);
    void HandlePush(const uint8_t* data, size_t length, const sockaddr_in& from);
    void SendBare(uint16_t command);
    void Deliver(int msg);
    int WaitDatagram(uint8_t* buf, size_t size, sockaddr_in& from, uint32_t timeoutMs);
    void Wake();
    void StopWorker();

    CThreadBase thread_;
    int sock_ = -1;
    int wakeFd_ = -1;

    mutable std::mutex cbLock_;
    FUNLoginMsgCB cb_ = nullptr;
    void* cbUser_ = nullptr;

    mutable std::mutex lock_;  // the fields below, read by callers' threads
    std::string dirHost_;
    uint16_t dirPort_ = 0;
    std::string svrHost_;
    uint16_t svrPort_ = 0;
    std::string prefix_;
    std::string user_;
    std::string digest_;
    std::vector<std::string> list_;
    size_t listUsed_ = 0;
    int kind_ = 1;
    std::string session_;
    bool loggedIn_ = false;
    bool reloginAllowed_ = false;
    bool reloginNow_ = false;
    uint16_t seq_ = 0;
    int svrVersion_ = 0;
    std::atomic<uint64_t> logins_{0};
};

int CheckLogin(const char* user, const char* password, const char* host, uint16_t port);
int CheckOnline(const char* user, const char* host, uint16_t port);
int FreePresetGet(const char* devIdno, int channel, const char* host, uint16_t port, int* count);

}  // namespace platlink
