/*
 * Formats the library's messages into fixed stack buffers and passes them to the shared log file,
 * the standard error stream or the terminal. Both traces do nothing unless FLEETDESK_TRACE is set,
 * which is looked up at each call.
 */
#include "sublink/sub_log.h"

#include <sys/time.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "foundation/log_file.h"

namespace sublink {

void WriteLog(int level, const char* fmt, ...) {
    char text[10240];
    va_list ap;
    va_start(ap, fmt);
    // A longer text is cut to 10239 characters and still ends in a zero.
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    // The finished text goes as an argument, since a percent sign in it would otherwise be read as
    // a format again.
    CLogFileA::GetInstance()->WriteLog(level, "%s", text);
}

void Trace(const char* fmt, ...) {
    if (!std::getenv("FLEETDESK_TRACE")) return;
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "%s\n", text);
}

// the time-stamped trace on the terminal, for a developer who asks for it (FLEETDESK_TRACE)
void ConsoleTrace(const char* fmt, ...) {
    if (!std::getenv("FLEETDESK_TRACE")) return;
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm t{};
    localtime_r(&tv.tv_sec, &t);
    std::printf("[%04d-%02d-%02d %02d:%02d:%02d.%03d] %s\r\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec, int(tv.tv_usec / 1000), text);
    std::fflush(stdout);
}

void SetLogModule() { CLogFileA::GetInstance()->SetModuleName("libsublink"); }

void ReleaseLog() { CLogFileA::ReleaseInstance(); }

}  // namespace sublink
