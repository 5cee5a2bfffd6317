#pragma once
// Diagnostics of the library: log lines (module "libsublink"), trace texts that
// never reach the log file, and the console trace on the standard output.
namespace sublink {

void WriteLog(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// "[yyyy-mm-dd hh:mm:ss.mmm] text\r\n" on the standard output.
void ConsoleTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void SetLogModule();
void ReleaseLog();

}  // namespace sublink
