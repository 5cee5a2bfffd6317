/*
 * Keeps the login data, the server's information record and the server generation for the whole
 * process. Login data and the record sit behind one shared lock, and getters return copies made
 * under it. The generation is a lone atomic number.
 */
#include "fleetbase/settings/app_info.h"

#include "port/codepage.h"

namespace fleetbase {

namespace {

std::wstring OrEmpty(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

// Overwrites the characters of a text that held a password before it changes.
void Wipe(std::wstring& text) {
    // Writing through a volatile pointer keeps the compiler from dropping the zeros as dead stores
    // before the clear.
    volatile wchar_t* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

}  // namespace

CAppInfo& CAppInfo::Instance() {
    static CAppInfo instance;
    return instance;
}

// Null texts are stored as empty ones.
void CAppInfo::SetLoginInfo(const wchar_t* server, uint16_t port, const wchar_t* company, const wchar_t* user,
                            const wchar_t* password) {
    std::unique_lock lock(mu_);
    dirSvr_ = OrEmpty(server);
    dirPort_ = port;
    company_ = OrEmpty(company);
    user_ = OrEmpty(user);
    // Wiped before the assignment, which could otherwise release the old buffer with the password
    // still in it.
    Wipe(password_);
    password_ = OrEmpty(password);
}

std::wstring CAppInfo::GetDirSvrIP() const {
    std::shared_lock lock(mu_);
    return dirSvr_;
}

uint16_t CAppInfo::GetDirSvrPort() const {
    std::shared_lock lock(mu_);
    return dirPort_;
}

std::wstring CAppInfo::GetLoginCmp() const {
    std::shared_lock lock(mu_);
    return company_;
}

std::wstring CAppInfo::GetLoginUsr() const {
    std::shared_lock lock(mu_);
    return user_;
}

std::wstring CAppInfo::GetLoginPwd() const {
    std::shared_lock lock(mu_);
    return password_;
}

void CAppInfo::SetAppInfo(const _tagGPSAppInfo& info) {
    std::unique_lock lock(mu_);
    appInfo_ = info;
}

_tagGPSAppInfo CAppInfo::GetAppInfo() const {
    std::shared_lock lock(mu_);
    return appInfo_;
}

int CAppInfo::GetWebPort() const {
    std::shared_lock lock(mu_);
    return appInfo_.nWebPort;
}

std::wstring CAppInfo::GetWebUrl() const {
    std::wstring host;
    int port = 0;
    {
        std::shared_lock lock(mu_);
        host = port::AnsiToWide(port::FieldText(appInfo_.szWebSvrIP, sizeof appInfo_.szWebSvrIP));
        // Only the host falls back to the directory server; the port is the record's in both
        // cases. Host and port are read under one lock, so they belong to the same state.
        if (host.empty()) host = dirSvr_;
        port = appInfo_.nWebPort;
    }
    return L"http://" + host + L":" + std::to_wstring(port) + L"/";
}

CSvrVersion& CSvrVersion::Instance() {
    static CSvrVersion instance;
    return instance;
}

}  // namespace fleetbase
