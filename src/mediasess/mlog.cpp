/*
 * Formats printf-style messages into fixed stack buffers, then passes them to the shared log
 * singleton or to stderr.
 */
#include "mediasess/mlog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "foundation/log_file.h"

namespace mediasess {

void WriteLog(int level, const char* fmt, ...) {
    char text[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    CLogFileA::GetInstance()->WriteLog(level, "%s", text);
}

void Trace(const char* fmt, ...) {
    // Looked up once, at the first call; a variable set later has no effect, and an empty value
    // still counts as on.
    static const bool on = std::getenv("FLEETDESK_TRACE") != nullptr;
    if (!on) return;
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "%s\n", text);
}

void SetLogModule() { CLogFileA::GetInstance()->SetModuleName("libmediasess"); }
void ReleaseLog() { CLogFileA::ReleaseInstance(); }

}  // namespace mediasess
