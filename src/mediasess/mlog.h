#pragma once
// Diagnostics of the library: log lines (level 1 connection progress, level 2 the
// others) through the module's narrow log writer, and trace texts for a developer
// watching the process (never in the log file).
namespace mediasess {

void WriteLog(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void SetLogModule();
void ReleaseLog();

}  // namespace mediasess
