#pragma once
// Crash reports: when the program dies of a fatal signal (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT) a text report with the signal, the faulting address
// and a backtrace is written to the "Mdump" folder under the data root, named
// "<prefix>_YYYY_MM_DD hh-mm-ss.crash.txt" after the local time; then the signal
// takes its default course, so the process ends as it would have without it.
#include <csignal>

// Installs the handler for the whole process (once, early, from the main thread:
// the alternate stack that lets a stack overflow be reported belongs to the
// installing thread). A null prefix names the reports "Application".
void InstallCrashDump(const char* prefix);

// The handler itself: writes the report with async-signal-safe calls only, then
// restores the default action and raises the signal again.
void CrashDumpFilter(int signal, siginfo_t* info, void* context);
