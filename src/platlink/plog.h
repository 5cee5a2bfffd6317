#pragma once
// Diagnostics of the library: log lines (level 1 progress, level 2 events) through
// the module's narrow log writer, and trace texts that never reach the log file.
namespace platlink {

void WriteLog(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Trace text (at most 511 characters), for a developer watching the process.
void Trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void SetLogModule();
void ReleaseLog();

}  // namespace platlink
