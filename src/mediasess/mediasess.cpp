#include "mediasess/mediasess.h"

#include <mutex>
#include <string>

namespace {
std::mutex g_lock;
std::string g_host;
unsigned short g_port = 0;
std::string g_session;
}  // namespace

MEDIASESS_API int MEDIASESS_SetDirSvr(const char* szHost, unsigned short usPort) {
    std::lock_guard guard(g_lock);
    g_host = szHost ? std::string(szHost).substr(0, 79) : std::string();
    g_port = usPort;
    return 0;
}

MEDIASESS_API int MEDIASESS_SetSession(const char* szSession) {
    std::lock_guard guard(g_lock);
    g_session = szSession ? std::string(szSession).substr(0, 39) : std::string();
    return 0;
}
