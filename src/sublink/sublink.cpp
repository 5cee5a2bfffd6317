#include "sublink/sublink.h"

#include <mutex>
#include <string>

namespace {
std::mutex g_lock;
std::string g_session;
}  // namespace

SUBLINK_API int SUBLINK_SetSession(const char* szSession) {
    std::lock_guard guard(g_lock);
    g_session = szSession ? std::string(szSession).substr(0, 39) : std::string();
    return 0;
}
