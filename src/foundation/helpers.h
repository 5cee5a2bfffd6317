#pragma once
// Small free functions every module uses: the program folder, folder creation,
// file tests, starting a process, GUID texts, tick and calendar-time arithmetic,
// splitting strings, printf-style formatting into a std::string, code-page
// conversions into caller buffers and debug trace output.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A calendar date and time split into fields (local time unless a caller says
// otherwise). wDayOfWeek: 0 = Sunday.
struct SYSTEMTIME {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// A point in time as a count of 100-nanosecond units since 1601-01-01 00:00,
// split into two 32-bit halves.
struct FILETIME {
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;
};

// ---------------------------------------------------------------------------
// Paths and files (separators are '/'; texts are UTF-8)

// The folder of a loaded module, resolved to its real path, with a trailing '/'.
// `module` is a handle from dlopen, or null for the program itself. Empty when the
// module's file is unknown.
std::string GetModuleDir(void* module);

// The program folder with a trailing '/'. Settings, skins, plug-ins and the
// other resources shipped with the program are found under it.
std::string GetAppDir();

// Creates a folder and, first, its missing parents (a trailing '/' is allowed).
// Returns 1 at once when the path already exists; otherwise 0, also when the
// folders were created. A path without '/' that does not exist is not created.
int CreateDirectoryRecursive(const std::string& path);

// True when a file or folder exists at `path`.
bool IsFileExist(const std::string& path);

// The size of a regular file in bytes (at most INT32_MAX); 0 when it cannot be opened.
int32_t GetFileLength(const std::string& path);

// Starts `program` with the arguments `args` (not including the program name)
// and the caller's environment and folder; no shell is involved and no
// descriptor other than 0, 1 and 2 is passed on. A program name without '/' is
// searched in PATH. The child is reaped in the background. True when it started.
bool RunProcess(const std::string& program, const std::vector<std::string>& args);

// ---------------------------------------------------------------------------
// Texts

// True for an empty text or when every character is one of 0..9.
bool IsAllDigits(std::wstring_view text);

// A new random GUID as 32 upper-case hexadecimal digits without separators.
std::wstring MakeGuidString();

// Appends to `out` each piece before a separator and then the rest after the
// last separator, even when empty ("a,b," gives a, b and "").
void SplitString(std::string_view text, char separator, std::vector<std::string>& out);
// As SplitString, but an empty rest is not appended ("a,b," gives a and b).
void SplitStringW(std::wstring_view text, wchar_t separator, std::vector<std::wstring>& out);

// printf into `out`. Returns the length of the result, or -1, leaving `out`
// unchanged, for a null format, a negative '*' width or precision, or a
// conversion that is not one of c C s S d i o u x X p e f g G (with the length
// prefixes hh h l ll L q j z t and the flags - + 0 blank #).
int FormatStdString(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Formats at most 511 characters (use %ls for wide texts) and writes them with a
// line break to stderr when the environment variable FLEETDESK_DEBUG_TRACE is set.
void DebugTrace(const wchar_t* format, ...);

// ---------------------------------------------------------------------------
// Conversions into caller buffers. Each returns 0 when the source or the
// destination is null or the size is not positive; otherwise the count written
// including the terminating zero. A result that does not fit is cut on a
// character boundary. "Ansi" is the legacy code page of port/codepage.h.

int Utf8ToWide(const char* source, wchar_t* dest, int destChars);
int AnsiToWide(const char* source, wchar_t* dest, int destChars);
int WideToAnsi(const wchar_t* source, char* dest, int destBytes);
int WideToUtf8(const wchar_t* source, char* dest, int destBytes);
int Utf8ToAnsi(const char* source, char* dest, int destBytes);

// ---------------------------------------------------------------------------
// Time

// True when at least `ms` milliseconds have passed since `storedTick` (a value of
// port::GetTickCount()); a wrap of the 32-bit counter in between is allowed for.
bool IsTickElapsed(uint32_t storedTick, uint32_t ms);

// "YYYY-MM-DD hh:mm:ss" ("%4d-%02d-%02d %02d:%02d:%02d").
std::string FormatSystemTime(const SYSTEMTIME& time);

// Calendar arithmetic on the fields (no time zone involved). Fields out of range
// carry over into the next larger field. A result before 1601 or beyond the
// FILETIME range leaves the time unchanged.
bool SystemTimeToFileTime(const SYSTEMTIME& time, FILETIME& out);
bool FileTimeToSystemTime(const FILETIME& time, SYSTEMTIME& out);

// dest = time + seconds (negative: earlier); returns dest.
SYSTEMTIME& AddSecondsToSystemTime(SYSTEMTIME& dest, const SYSTEMTIME& time, int64_t seconds);
// (a - b) in whole seconds, truncated toward zero, limited to the int32 range.
int32_t DiffSystemTimeSeconds(const SYSTEMTIME& a, const SYSTEMTIME& b);
// -1 when a is earlier than b, 0 when equal to the second, 1 when later.
int CompareSystemTime(const SYSTEMTIME& a, const SYSTEMTIME& b);
// The current local time (localtime_r), milliseconds included.
void GetLocalTime(SYSTEMTIME& out);
// The calendar time (seconds since 1970, mktime) of a local time with daylight
// saving taken as not in force; milliseconds are dropped.
int64_t SystemTimeToTime64(const SYSTEMTIME& localTime);
