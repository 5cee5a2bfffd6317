#pragma once
// Who is logged in to which directory server, what the server said about itself
// (the application information record) and which generation of server it is.
// Stored by the login path on worker threads, read everywhere: guarded.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "fleetbase/settings/records.h"

namespace fleetbase {

class CAppInfo {
public:
    static CAppInfo& Instance();

    void SetLoginInfo(const wchar_t* server, uint16_t port, const wchar_t* company, const wchar_t* user,
                      const wchar_t* password);
    std::wstring GetDirSvrIP() const;
    uint16_t GetDirSvrPort() const;
    std::wstring GetLoginCmp() const;
    std::wstring GetLoginUsr() const;
    std::wstring GetLoginPwd() const;
    void SetAppInfo(const _tagGPSAppInfo& info);
    _tagGPSAppInfo GetAppInfo() const;
    int GetWebPort() const;
    // "http://host:port/": the web server of the record, else the directory server.
    std::wstring GetWebUrl() const;

private:
    CAppInfo() = default;

    mutable std::shared_mutex mu_;
    std::wstring dirSvr_;
    uint16_t dirPort_ = 0;
    std::wstring company_;
    std::wstring user_;
    std::wstring password_;
    _tagGPSAppInfo appInfo_{};
};

class CSvrVersion {
public:
    static CSvrVersion& Instance();
    void SetSvrVer(int version) { version_.store(version, std::memory_order_relaxed); }
    int GetSvrVer() const { return version_.load(std::memory_order_relaxed); }

private:
    CSvrVersion() = default;
    std::atomic<int> version_{0};
};

}  // namespace fleetbase
