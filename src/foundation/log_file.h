#pragma once
// Rolling per-module log files. One writer per module, created on first use:
// settings from "LOG.INI" in the program folder (section "LOG": LEVEL, default 2;
// SIZE in megabytes, default 5, a value below 6 or above 1024 becomes 5), one line
// per message with a local date and time prefix, a new file once the current one
// has passed 1 MB, and the oldest files of the log folder deleted while the
// folder holds more than SIZE megabytes. Files go to the "Log" folder under the
// data root (folder mode 0700, files 0600) and are named
//   <program>----<tag>----<open time>----<name time>.log
// with times as "YYYY-MM-DD hh-mm-ss". Lines are UTF-8 ending in CR LF, at most
// 10239 bytes, never cut inside a character.
//
// A line is made by the thread that writes it; a thread never waits on another's
// disk write: when the file is busy its line is queued and written, in order, by
// the thread holding the file before it lets it go (and before the file's path is
// handed out, and at exit).
//
// CLogFile takes wide printf formats (use %ls for wide arguments), CLogFileA
// takes 8-bit formats whose bytes are written as they are. Both share one core.
#include <cstdint>
#include <memory>
#include <string>

namespace fdlog {

class LogCore;

// Writes a line to the module's own log: through the wide writer when the module
// has created it, else through the 8-bit writer. For the foundation's own notes.
void WriteModuleLog(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Replaces the millisecond tick source behind the once-a-minute settings re-read
// (nullptr restores port::GetTickCount). For tests.
void SetTickSourceForTesting(uint32_t (*tick)());

}  // namespace fdlog

class CLogFile {
public:
    static constexpr int kBufferChars = 10240;

    static CLogFile* GetInstance();
    static void ReleaseInstance();

    // The tag used in file names from the next opened file on; default "unknow".
    void SetModuleName(const wchar_t* tag);
    // Writes one line when `level` is at least LEVEL; returns `level`.
    int WriteLog(int level, const wchar_t* fmt, ...);

    int GetLevel() const;
    int GetSizeLimit() const;     // megabytes
    std::string GetFilePath() const;  // the open file; empty when none

private:
    friend void fdlog::WriteModuleLog(int, const char*, ...);
    CLogFile();
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    std::unique_ptr<fdlog::LogCore> core_;
};

class CLogFileA {
public:
    static constexpr int kBufferChars = 10240;

    static CLogFileA* GetInstance();
    static void ReleaseInstance();

    void SetModuleName(const char* tag);
    int WriteLog(int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

    int GetLevel() const;
    int GetSizeLimit() const;
    std::string GetFilePath() const;

private:
    friend void fdlog::WriteModuleLog(int, const char*, ...);
    CLogFileA();
    ~CLogFileA();
    CLogFileA(const CLogFileA&) = delete;
    CLogFileA& operator=(const CLogFileA&) = delete;

    std::unique_ptr<fdlog::LogCore> core_;
};
