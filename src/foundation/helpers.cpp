/*
 * General helpers for paths and files, starting processes, text formatting and splitting,
 * conversion into caller buffers, and date arithmetic. Most stand alone, but the time functions
 * build on each other: SYSTEMTIME fields become a day count through DaysFromCivil, then seconds or
 * 100-nanosecond units since 1601, and CivilFromDays leads back. Failure is reported through the
 * return value, and the formatter and the two FILETIME conversions leave their output untouched in
 * that case. The buffer conversions cut a text that is too long instead of failing.
 */
#include "foundation/helpers.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <ctime>
#include <limits>
#include <thread>

#include "port/codepage.h"
#include "port/paths.h"
#include "port/tick.h"

extern char** environ;

// ---------------------------------------------------------------------------
// Paths and files

std::string GetModuleDir(void* module) {
    // A null module stands for the program itself.
    if (module == nullptr) {
        return port::GetAppDir();
    }
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        return {};
    }
    if (map->l_name == nullptr || map->l_name[0] == '\0') {
        return port::GetAppDir();  // the handle of the program itself
    }
    char resolved[PATH_MAX];
    // Resolves symbolic links, so the result is the folder of the real file and not of a link to
    // it.
    if (realpath(map->l_name, resolved) == nullptr) {
        return {};
    }
    std::string path(resolved);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    // Keeps the slash: "/opt/app/libx.so" gives "/opt/app/", and a file name can be appended
    // directly.
    return path.substr(0, slash + 1);
}

std::string GetAppDir() { return port::GetAppDir(); }

// Returns 1 only if the path was there already. A call that has just created the folder returns 0
// as well, so 0 does not mean failure; callers that need to know must check afterwards. The first
// part of a relative path has to exist, because a name without a slash is not created.
int CreateDirectoryRecursive(const std::string& path) {
    if (path.empty()) {
        return 0;
    }
    if (IsFileExist(path)) {
        return 1;
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return 0;
    }
    // A slash at position 0 means the parent is the root, which needs no creating, so the
    // recursion ends there.
    if (slash > 0) {
        CreateDirectoryRecursive(path.substr(0, slash));
    }
    ::mkdir(path.c_str(), 0777);  // the umask decides the final mode
    return 0;
}

// True for folders as well as files. access follows symbolic links, so a link whose target is gone
// counts as missing.
bool IsFileExist(const std::string& path) { return !path.empty() && ::access(path.c_str(), F_OK) == 0; }

// Returns 0 for a file that is missing, cannot be opened, is empty or is not a regular file, so 0
// alone does not tell these apart.
int32_t GetFileLength(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return 0;
    }
    int32_t length = 0;
    struct stat st {};
    // A folder can be opened for reading here; it has no length.
    if (::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode) && ::fseeko(file, 0, SEEK_END) == 0) {
        const off_t end = ::ftello(file);
        if (end > 0) {
            // Capped to fit the return type: a 3 GiB file reports 2147483647.
            length = end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end);
        }
    }
    std::fclose(file);
    return length;
}

// True means the child was started; its exit code is not passed on. The arguments reach the
// program as they are, with no shell in between, so they need no quoting.
bool RunProcess(const std::string& program, const std::vector<std::string>& args) {
    if (program.empty()) {
        return false;
    }
    // Holds pointers into program and args, which must stay unchanged until the spawn call
    // returns. The two extra places are for the program name and the closing null.
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return false;
    }
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // Only the standard descriptors go to the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The child starts with no blocked signals and default actions, whatever
    // this process has changed for itself.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Without these flags the mask and the default set stored above would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // A bare name is looked up through PATH; a name with a slash is used as the path it is.
    const bool searchPath = program.find('/') == std::string::npos;
    const int rc = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                              : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The spawn functions return the error number directly instead of setting errno.
    if (rc != 0) {
        return false;
    }
    // Nobody waits for the child; reap it when it ends so it leaves no zombie.
    std::thread([pid] {
        // The status is fetched only to release the process entry. An interrupted wait is
        // repeated, since giving up would leave the zombie.
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

// ---------------------------------------------------------------------------
// Texts

bool IsAllDigits(std::wstring_view text) {
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            return false;
        }
    }
    // An empty text also ends up here and counts as all digits, so callers that need a number must
    // check for empty first.
    return true;
}

// Gives 32 upper-case hex digits without dashes or braces, in byte order.
std::wstring MakeGuidString() {
    uint8_t bytes[16] = {};
    size_t got = 0;
    while (got < sizeof(bytes)) {
        // May deliver fewer bytes than asked for, so the loop continues from where the last call
        // stopped.
        const ssize_t n = ::getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (errno != EINTR) {
            break;
        }
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4 (random)
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 1
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring text;
    text.reserve(32);
    for (uint8_t b : bytes) {
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 0x0F]);
    }
    return text;
}

// Appends to out without clearing it, and adds at least one piece. Empty pieces are kept,
// including the last: "a,,b," gives "a", "", "b" and "", and an empty text gives one empty piece.
void SplitString(std::string_view text, char separator, std::vector<std::string>& out) {
    size_t start = 0;
    for (size_t pos = text.find(separator); pos != std::string_view::npos; pos = text.find(separator, start)) {
        out.emplace_back(text.substr(start, pos - start));
        start = pos + 1;
    }
    out.emplace_back(text.substr(start));
}

// Unlike SplitString, drops an empty last piece: "a,,b," gives "a", "" and "b", and an empty text
// adds nothing.
void SplitStringW(std::wstring_view text, wchar_t separator, std::vector<std::wstring>& out) {
    size_t start = 0;
    for (size_t pos = text.find(separator); pos != std::wstring_view::npos; pos = text.find(separator, start)) {
        out.emplace_back(text.substr(start, pos - start));
        start = pos + 1;
    }
    if (start < text.size()) {
        out.emplace_back(text.substr(start));
    }
}

namespace {

enum class LengthPrefix { kNone, kChar, kShort, kLong, kLongLong, kLongDouble, kIntMax, kSize, kPtrDiff };

// Walks the conversions of a printf format, taking each argument off `args` by
// its type so that '*' widths and precisions can be checked. False for a format
// the formatter does not accept.
bool CheckFormat(const char* format, va_list args) {
    // The types taken here must match what vsnprintf takes for the same conversion, or a later '*'
    // would be read from the wrong argument.
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            continue;
        }
        ++p;
        if (*p == '%') {
            // "%%" prints a percent sign and takes no argument.
            continue;
        }
        while (*p == '-' || *p == '+' || *p == '0' || *p == ' ' || *p == '#') {
            ++p;
        }
        if (*p == '*') {
            // A '*' width is an int argument that comes before the value. printf would read a
            // negative one as left alignment; here it is refused.
            if (va_arg(args, int) < 0) {
                return false;
            }
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') {
                ++p;
            }
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                // printf would treat a negative precision as if none were given; here it is
                // refused too.
                if (va_arg(args, int) < 0) {
                    return false;
                }
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') {
                    ++p;
                }
            }
        }
        LengthPrefix length = LengthPrefix::kNone;
        switch (*p) {
            case 'h':
                length = LengthPrefix::kShort;
                // Looks one character further to tell "h" from "hh"; p ends on the conversion
                // letter either way.
                if (*++p == 'h') {
                    length = LengthPrefix::kChar;
                    ++p;
                }
                break;
            case 'l':
                length = LengthPrefix::kLong;
                if (*++p == 'l') {
                    length = LengthPrefix::kLongLong;
                    ++p;
                }
                break;
            case 'q': length = LengthPrefix::kLongLong; ++p; break;
            case 'L': length = LengthPrefix::kLongDouble; ++p; break;
            case 'j': length = LengthPrefix::kIntMax; ++p; break;
            case 'z': length = LengthPrefix::kSize; ++p; break;
            case 't': length = LengthPrefix::kPtrDiff; ++p; break;
            default: break;
        }
        switch (*p) {
            case 'c':
            case 'C':
                // A wide character travels as wint_t, a plain one as int after promotion.
                if (length == LengthPrefix::kLong || *p == 'C') {
                    (void)va_arg(args, wint_t);
                } else {
                    (void)va_arg(args, int);
                }
                break;
            case 's':
            case 'S':
            // Only the pointer is taken; neither it nor the text behind it is checked.
            case 'p':
                (void)va_arg(args, void*);
                break;
            case 'd':
            case 'i':
            case 'o':
            case 'u':
            case 'x':
            case 'X':
                switch (length) {
                    case LengthPrefix::kLong: (void)va_arg(args, long); break;
                    case LengthPrefix::kLongLong: (void)va_arg(args, long long); break;
                    case LengthPrefix::kIntMax: (void)va_arg(args, intmax_t); break;
                    case LengthPrefix::kSize: (void)va_arg(args, size_t); break;
                    case LengthPrefix::kPtrDiff: (void)va_arg(args, ptrdiff_t); break;
                    // Covers "h" and "hh" as well, because char and short arguments are promoted
                    // to int when passed through "...".
                    default: (void)va_arg(args, int); break;
                }
                break;
            // A float arrives as a double, so only "L" changes the type. Just these four letters
            // are accepted; others such as 'E' or 'a' fall to the default case.
            case 'e':
            case 'f':
            case 'g':
            case 'G':
                if (length == LengthPrefix::kLongDouble) {
                    (void)va_arg(args, long double);
                } else {
                    (void)va_arg(args, double);
                }
                break;
            // A format that ends in the middle of a conversion, such as "50%", arrives here with
            // the terminator, and returning keeps the loop from stepping past it.
            default:
                // Unknown conversions, positional arguments and %n (which would
                // write through an argument) are refused.
                return false;
        }
    }
    return true;
}

}  // namespace

// Goes through the arguments three times: to check the format, to measure the text and to write
// it. A va_list is used up by one pass, so the first two work on copies. Returns the length in
// bytes, or -1 with out unchanged.
int FormatStdString(std::string& out, const char* format, ...) {
    if (format == nullptr) {
        return -1;
    }
    va_list args;
    va_start(args, format);
    va_list check;
    va_copy(check, args);
    const bool ok = CheckFormat(format, check);
    va_end(check);
    if (!ok) {
        va_end(args);
        return -1;
    }
    va_list measure;
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed < 0) {
        va_end(args);
        return -1;
    }
    // Built apart from out, so an argument may point into out's own text.
    std::string result(static_cast<size_t>(needed), '\0');
    // The extra byte is the string's own terminator, which vsnprintf overwrites with another zero.
    const int written = std::vsnprintf(result.data(), result.size() + 1, format, args);
    va_end(args);
    if (written != needed) {
        return -1;
    }
    out = std::move(result);
    return written;
}

void DebugTrace(const wchar_t* format, ...) {
    // Read on each call; without a non-empty value nothing is formatted or written.
    const char* on = std::getenv("FLEETDESK_DEBUG_TRACE");
    if (format == nullptr || on == nullptr || on[0] == '\0') {
        return;
    }
    wchar_t buffer[512] = {};
    va_list args;
    va_start(args, format);
    std::vswprintf(buffer, 512, format, args);  // a longer text is cut
    va_end(args);
    // vswprintf returns an error instead of a length when the text does not fit, so its result is
    // not relied on and the end is set here.
    buffer[511] = L'\0';
    std::string line = port::WideToUtf8(buffer);
    line.push_back('\n');
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
}

// ---------------------------------------------------------------------------
// Conversions into caller buffers

namespace {

// Returns the characters stored including the terminator: "abcdef" with destChars 4 stores "abc"
// and returns 4. destChars must be at least 1, or the subtraction below would wrap to a huge
// count.
int CopyWide(const std::wstring& text, wchar_t* dest, int destChars) {
    // A wchar_t holds a whole code point here, so any cut is on a character.
    const size_t count = std::min(text.size(), static_cast<size_t>(destChars - 1));
    std::wmemcpy(dest, text.data(), count);
    dest[count] = L'\0';
    return static_cast<int>(count + 1);
}

// Does not know the size of dest, so callers must first cut the text to one byte less than the
// buffer.
int CopyNarrow(std::string_view text, char* dest) {
    std::memcpy(dest, text.data(), text.size());
    dest[text.size()] = '\0';
    return static_cast<int>(text.size() + 1);
}

}  // namespace

// 0 means a missing pointer or an empty buffer. A converted empty text returns 1, for its
// terminator.
int Utf8ToWide(const char* source, wchar_t* dest, int destChars) {
    if (source == nullptr || dest == nullptr || destChars <= 0) {
        return 0;
    }
    return CopyWide(port::Utf8ToWide(source), dest, destChars);
}

int AnsiToWide(const char* source, wchar_t* dest, int destChars) {
    if (source == nullptr || dest == nullptr || destChars <= 0) {
        return 0;
    }
    return CopyWide(port::AnsiToWide(source), dest, destChars);
}

int WideToAnsi(const wchar_t* source, char* dest, int destBytes) {
    if (source == nullptr || dest == nullptr || destBytes <= 0) {
        return 0;
    }
    const std::string text = port::WideToAnsi(source);
    // The cut happens after the conversion because the limit counts bytes of the target encoding;
    // one byte is kept for the terminator.
    return CopyNarrow(port::TruncateAnsi(text, static_cast<size_t>(destBytes - 1)), dest);
}

int WideToUtf8(const wchar_t* source, char* dest, int destBytes) {
    if (source == nullptr || dest == nullptr || destBytes <= 0) {
        return 0;
    }
    const std::string text = port::WideToUtf8(source);
    return CopyNarrow(port::TruncateUtf8(text, static_cast<size_t>(destBytes - 1)), dest);
}

int Utf8ToAnsi(const char* source, char* dest, int destBytes) {
    if (source == nullptr || dest == nullptr || destBytes <= 0) {
        return 0;
    }
    const std::string text = port::Utf8ToAnsi(source);
    return CopyNarrow(port::TruncateAnsi(text, static_cast<size_t>(destBytes - 1)), dest);
}

// ---------------------------------------------------------------------------
// Time

bool IsTickElapsed(uint32_t storedTick, uint32_t ms) {
    // Unsigned subtraction gives the elapsed time across a wrap of the counter.
    return static_cast<uint32_t>(port::GetTickCount() - storedTick) >= ms;
}

// The year is padded with spaces and the other fields with zeros, as in "2024-03-05 07:08:09";
// milliseconds are left out.
std::string FormatSystemTime(const SYSTEMTIME& time) {
    char text[64];
    std::snprintf(text, sizeof(text), "%4d-%02d-%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond);
    return text;
}

namespace {

// FILETIME counts in steps of 100 nanoseconds.
constexpr int64_t kUnitsPerSecond = 10'000'000;
constexpr int64_t kUnitsPerMs = 10'000;
constexpr int64_t kSecondsPerDay = 86'400;

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // Counts years from March, so that a leap day is the last day of its year and does not shift
    // the months after it. January and February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    // Day within the March-based year: 1 March gives 0 and 1 April gives 31.
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 moves the origin from 0000-03-01 to
    // 1970-01-01. For 1970-01-01 itself: era 4, yoe 369, doy 306 and doe 135080, so 584388 +
    // 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil. Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, which
// is 1 January; the last line then moves 1969 on to 1970.
void CivilFromDays(int64_t days, int64_t& year, int64_t& month, int64_t& day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    // Takes out the leap days already passed before dividing by 365; without that, days late in
    // the era would land in the following year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// Negative (-134774), because 1601 lies before 1970; subtracting it moves a day count to the 1601
// origin, adding it moves back.
const int64_t kDays1601 = DaysFromCivil(1601, 1, 1);

// Seconds since 1601-01-01 of the fields, with out-of-range fields carried over.
int64_t SecondsSince1601(const SYSTEMTIME& t) {
    int64_t year = t.wYear;
    int64_t month0 = static_cast<int64_t>(t.wMonth) - 1;
    // Rounds down for negative months too: month 14 of 2023 becomes February 2024, and month 0
    // becomes December of the year before.
    year += month0 >= 0 ? month0 / 12 : (month0 - 11) / 12;
    month0 -= (month0 >= 0 ? month0 / 12 : (month0 - 11) / 12) * 12;
    // Counts days on from the first of the month, so 31 April becomes 1 May and day 0 the last day
    // of the previous month.
    const int64_t days = DaysFromCivil(year, month0 + 1, 1) + static_cast<int64_t>(t.wDay) - 1 - kDays1601;
    return days * kSecondsPerDay + static_cast<int64_t>(t.wHour) * 3600 + static_cast<int64_t>(t.wMinute) * 60 +
           t.wSecond;
}

}  // namespace

bool SystemTimeToFileTime(const SYSTEMTIME& time, FILETIME& out) {
    const int64_t seconds = SecondsSince1601(time);
    // Dates before 1601 give a negative count, and a count near the top would overflow when
    // multiplied below.
    if (seconds < 0 || seconds > std::numeric_limits<int64_t>::max() / kUnitsPerSecond - 1) {
        return false;
    }
    const uint64_t units = static_cast<uint64_t>(seconds * kUnitsPerSecond + time.wMilliseconds * kUnitsPerMs);
    out.dwLowDateTime = static_cast<uint32_t>(units);
    out.dwHighDateTime = static_cast<uint32_t>(units >> 32);
    return true;
}

bool FileTimeToSystemTime(const FILETIME& time, SYSTEMTIME& out) {
    const uint64_t units = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // Values with the top bit set are refused, so the arithmetic below can be signed.
    if (units > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return false;
    }
    const int64_t seconds = static_cast<int64_t>(units / kUnitsPerSecond);
    const int64_t days = seconds / kSecondsPerDay + kDays1601;
    const int64_t secondOfDay = seconds % kSecondsPerDay;
    int64_t year = 0;
    int64_t month = 0;
    int64_t day = 0;
    CivilFromDays(days, year, month, day);
    if (year > 0xFFFF) {
        return false;
    }
    out.wYear = static_cast<uint16_t>(year);
    out.wMonth = static_cast<uint16_t>(month);
    out.wDay = static_cast<uint16_t>(day);
    // The count is negative before 1970, and so is its remainder; adding 7 corrects that. Sunday
    // is 0, so day -1 gives (-1 + 7 + 4) % 7 = 3, a Wednesday.
    out.wDayOfWeek = static_cast<uint16_t>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    out.wHour = static_cast<uint16_t>(secondOfDay / 3600);
    out.wMinute = static_cast<uint16_t>(secondOfDay / 60 % 60);
    out.wSecond = static_cast<uint16_t>(secondOfDay % 60);
    out.wMilliseconds = static_cast<uint16_t>(units % kUnitsPerSecond / kUnitsPerMs);
    return true;
}

// If the time cannot be converted or the result leaves the valid range, dest ends up as a plain
// copy of time, with no other sign of failure.
SYSTEMTIME& AddSecondsToSystemTime(SYSTEMTIME& dest, const SYSTEMTIME& time, int64_t seconds) {
    const SYSTEMTIME source = time;  // dest and time may be the same object
    dest = source;
    FILETIME ft;
    if (!SystemTimeToFileTime(source, ft)) {
        return dest;
    }
    const int64_t units = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    constexpr int64_t kMaxSeconds = std::numeric_limits<int64_t>::max() / kUnitsPerSecond;
    // Checked before the multiplication, which could otherwise overflow.
    if (seconds > kMaxSeconds || seconds < -kMaxSeconds) {
        return dest;
    }
    const int64_t delta = seconds * kUnitsPerSecond;
    // The left test comes first so that the sum on the right cannot overflow. A sum below 0 would
    // be a date before 1601.
    if ((delta > 0 && units > std::numeric_limits<int64_t>::max() - delta) || units + delta < 0) {
        return dest;
    }
    const uint64_t result = static_cast<uint64_t>(units + delta);
    FILETIME moved{static_cast<uint32_t>(result), static_cast<uint32_t>(result >> 32)};
    SYSTEMTIME converted;
    if (FileTimeToSystemTime(moved, converted)) {
        dest = converted;
    }
    return dest;
}

// Returns a minus b in whole seconds, held to the int32_t range. A difference of 900 ms in either
// direction gives 0.
int32_t DiffSystemTimeSeconds(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    const int64_t ms = (SecondsSince1601(a) - SecondsSince1601(b)) * 1000 +
                       (static_cast<int64_t>(a.wMilliseconds) - static_cast<int64_t>(b.wMilliseconds));
    const int64_t seconds = ms / 1000;  // truncated toward zero
    if (seconds > INT32_MAX) {
        return INT32_MAX;
    }
    if (seconds < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(seconds);
}

// Times less than one second apart compare as equal, so 0 does not mean that the fields are
// identical.
int CompareSystemTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    const int32_t diff = DiffSystemTimeSeconds(a, b);
    return diff < 0 ? -1 : (diff > 0 ? 1 : 0);
}

void GetLocalTime(SYSTEMTIME& out) {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local {};
    ::localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0. The fields and the milliseconds come from one
    // clock reading, so they belong to the same instant.
    out.wYear = static_cast<uint16_t>(local.tm_year + 1900);
    out.wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    out.wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
    out.wDay = static_cast<uint16_t>(local.tm_mday);
    out.wHour = static_cast<uint16_t>(local.tm_hour);
    out.wMinute = static_cast<uint16_t>(local.tm_min);
    out.wSecond = static_cast<uint16_t>(local.tm_sec);
    out.wMilliseconds = static_cast<uint16_t>(now.tv_nsec / 1'000'000);
}

// Reads the fields in the process's time zone and drops the milliseconds. mktime carries
// out-of-range fields over and returns -1 for a time it cannot represent.
int64_t SystemTimeToTime64(const SYSTEMTIME& localTime) {
    tm fields {};
    fields.tm_year = localTime.wYear - 1900;
    fields.tm_mon = localTime.wMonth - 1;
    fields.tm_mday = localTime.wDay;
    fields.tm_hour = localTime.wHour;
    fields.tm_min = localTime.wMinute;
    fields.tm_sec = localTime.wSecond;
    // Declares the fields to be standard time; a negative value would let mktime work out daylight
    // saving itself.
    fields.tm_isdst = 0;
    return static_cast<int64_t>(::mktime(&fields));
}
