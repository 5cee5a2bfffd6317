/*
 * Formats printf-style messages and hands them to the CLogFileA singleton when its header exists
 * at build time, otherwise to stderr if FLEETDESK_TRACE is set.
 */
#include "platlink/plog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#if __has_include("foundation/log_file.h")
#include "foundation/log_file.h"
#define PLATLINK_HAVE_LOG_FILE 1
#endif

namespace platlink {

void WriteLog(int level, const char* fmt, ...) {
    char text[10240];
    va_list ap;
    va_start(ap, fmt);
    // Longer messages are cut to 10239 characters plus the terminator.
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
#ifdef PLATLINK_HAVE_LOG_FILE
    // Passed through "%s" because a percent sign in the finished text would otherwise be parsed
    // again.
    CLogFileA::GetInstance()->WriteLog(level, "%s", text);
#else
    if (std::getenv("FLEETDESK_TRACE")) std::fprintf(stderr, "libplatlink[%d] %s\n", level, text);
#endif
}

void Trace(const char* fmt, ...) {
    // Checked on each call, before any formatting work.
    if (!std::getenv("FLEETDESK_TRACE")) return;
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "%s\n", text);
}

void SetLogModule() {
#ifdef PLATLINK_HAVE_LOG_FILE
    CLogFileA::GetInstance()->SetModuleName("libplatlink");
#endif
}

void ReleaseLog() {
#ifdef PLATLINK_HAVE_LOG_FILE
    CLogFileA::ReleaseInstance();
#endif
}

}  // namespace platlink
