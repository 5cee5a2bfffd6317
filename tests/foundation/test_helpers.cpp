/*
 * Checks the free helper functions for paths, processes, text, buffer conversions and time against
 * literal expected values, often laid out as tables of cases. Output variables are often preset,
 * so that a refused call can be seen to leave them alone. Tests that need files create them in a
 * temporary folder, and the process tests start real programs and poll for the files these write
 * instead of assuming they have finished. Some tests change state of the whole process (working
 * directory, TZ, an environment variable) and put it back or clear it at their end, so they must
 * not run beside others in one process.
 */
#include "foundation/helpers.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "port/paths.h"
#include "port/tick.h"
#include "support/temp_dir.h"

namespace {

// Polls every 10 ms until the name exists or the time is up. True says only that the file is
// there, not that its content is complete, so a writer whose output is read afterwards has to
// rename a finished file into place.
bool WaitForFile(const std::string& path, int ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (::access(path.c_str(), F_OK) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Process ids whose parent is `parent` (zombies included), from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Only purely numeric names in /proc are processes; this also keeps std::stoi below from
        // throwing on a name such as "self".
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string stat = ReadFile("/proc/" + name + "/stat");
        // The program name stands in parentheses and may itself hold spaces or ')', so parsing
        // starts after the last one. From "12 (a) b) S 7" the rest is " S 7": state S, parent 7.
        const size_t close = stat.rfind(')');
        // A process can end between the directory listing and the read of its stat file; the text
        // is then empty, has no parenthesis, and the process is skipped.
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        fields >> state >> ppid;
        if (ppid == parent) {
            children.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return children;
}

bool IsDir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// wDayOfWeek is not assigned here, so tests that check it list the expected day separately.
SYSTEMTIME Time(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    SYSTEMTIME t;
    t.wYear = static_cast<uint16_t>(y);
    t.wMonth = static_cast<uint16_t>(mo);
    t.wDay = static_cast<uint16_t>(d);
    t.wHour = static_cast<uint16_t>(h);
    t.wMinute = static_cast<uint16_t>(mi);
    t.wSecond = static_cast<uint16_t>(s);
    t.wMilliseconds = static_cast<uint16_t>(ms);
    return t;
}

// Sets TZ for one test and restores it.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        // The text is copied because the pointer from getenv may no longer be valid once setenv
        // has changed the variable.
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
            had_ = true;
        }
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // The tzset call after the change makes the C library take up the restored zone; without it
    // later conversions could still use the test's zone.
    ~ScopedTimeZone() {
        if (had_) {
            ::setenv("TZ", old_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::string old_;
    // Tells a TZ that was unset from one set to an empty text, which old_ alone could not.
    bool had_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// Paths and files

TEST(HelpersPaths, CreateDirectoryRecursiveCreatesMissingLevels) {
    fdtest::TempDir dir;
    const std::string base = dir.str() + "a";
    ASSERT_EQ(::mkdir(base.c_str(), 0700), 0);

    // Two levels are missing here, and 0 reports that they were made. Asking again gives 1 because
    // the folder is already there, with or without the closing slash.
    EXPECT_EQ(CreateDirectoryRecursive(base + "/b/c/"), 0);
    EXPECT_TRUE(IsDir(base + "/b"));
    EXPECT_TRUE(IsDir(base + "/b/c"));
    EXPECT_EQ(CreateDirectoryRecursive(base + "/b/c/"), 1);
    EXPECT_EQ(CreateDirectoryRecursive(base + "/b/c"), 1);
    EXPECT_EQ(CreateDirectoryRecursive(base + "/x/y"), 0);
    EXPECT_TRUE(IsDir(base + "/x/y"));
}

// A name without any '/' gives 0 although no folder is made, so 0 alone does not prove that the
// folder exists.
TEST(HelpersPaths, CreateDirectoryRecursiveWithoutSeparatorCreatesNothing) {
    fdtest::TempDir dir;
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof(old)), nullptr);
    // The relative name is resolved against the working directory, so the test moves into its own
    // folder first. The directory belongs to the whole process and has to be put back at the end.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    EXPECT_EQ(CreateDirectoryRecursive("plainname"), 0);
    EXPECT_FALSE(IsFileExist("plainname"));
    EXPECT_EQ(CreateDirectoryRecursive(""), 0);
    ASSERT_EQ(::chdir(old), 0);
}

// Length 0 is the answer for an empty file, a missing one and a folder alike; only IsFileExist
// tells the missing one from the others.
TEST(HelpersPaths, FileExistenceAndLength) {
    fdtest::TempDir dir;
    const std::string file = dir.write("data.bin", std::string(1234, 'x'));
    const std::string empty = dir.write("empty.bin", "");
    struct Case {
        std::string path;
        bool exists;
        int32_t length;
    } cases[] = {
        {file, true, 1234},
        {empty, true, 0},
        {dir.str() + "missing", false, 0},
        {dir.str(), true, 0},  // a folder exists but has no length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsFileExist(c.path), c.exists);
        EXPECT_EQ(GetFileLength(c.path), c.length);
    }
}

TEST(HelpersPaths, ModuleAndProgramFolders) {
    const std::string app = GetAppDir();
    ASSERT_FALSE(app.empty());
    EXPECT_EQ(app.back(), '/');
    EXPECT_EQ(app, port::GetAppDir());
    // A null module handle stands for the program itself.
    EXPECT_EQ(GetModuleDir(nullptr), app);

    // RTLD_NOLOAD only hands out a handle to a library that is already loaded, as the C library is
    // in this process. The handle must stay open until GetModuleDir has used it.
    void* libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libc, nullptr);
    const std::string dir = GetModuleDir(libc);
    ::dlclose(libc);
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(IsFileExist(dir + "libc.so.6")) << dir;
}

// ---------------------------------------------------------------------------
// Processes

TEST(HelpersProcess, ArgumentsReachTheProgramUnparsed) {
    fdtest::TempDir dir;
    // Shell syntax in an argument is a plain file name here: a shell would have
    // substituted, split and run it.
    const std::string odd = dir.str() + "x $(echo z) `echo w`; y > *";
    // Two arguments show that each vector element arrives as one separate argument, even with
    // spaces inside.
    ASSERT_TRUE(RunProcess("/usr/bin/touch", {odd, dir.str() + "second"}));
    EXPECT_TRUE(WaitForFile(odd));
    EXPECT_TRUE(WaitForFile(dir.str() + "second"));
    EXPECT_FALSE(IsFileExist(dir.str() + "x z w"));
}

// A name without a slash is looked up in PATH, one with a slash is taken as it is. A program that
// cannot be found is reported to the caller as false, so the failure to start does not stay hidden
// in the child.
TEST(HelpersProcess, ProgramIsSearchedInPathOnlyWithoutSlash) {
    fdtest::TempDir dir;
    ASSERT_TRUE(RunProcess("touch", {dir.str() + "viapath"}));
    EXPECT_TRUE(WaitForFile(dir.str() + "viapath"));
    EXPECT_FALSE(RunProcess(dir.str() + "no-such-program", {}));
    EXPECT_FALSE(RunProcess("no-such-program-fleetdesk", {}));
    EXPECT_FALSE(RunProcess("", {}));
}

TEST(HelpersProcess, DescriptorsAreNotInheritedAndChildIsReaped) {
    fdtest::TempDir dir;
    const std::string held = dir.write("held", "x");
    const int fd = ::open(held.c_str(), O_RDONLY);  // deliberately without O_CLOEXEC
    // 0 to 2 are the standard streams, which a child normally has open anyway; only a higher
    // number can show whether a descriptor leaked.
    ASSERT_GE(fd, 3);
    const std::string out = dir.str() + "result";
    // The shell looks for the descriptor number in its own /proc/self/fd. It writes the answer to
    // a .tmp name and renames it, so WaitForFile cannot see the result file before its text is
    // complete.
    const std::string script = "if [ -e /proc/self/fd/" + std::to_string(fd) + " ]; then echo open; else echo closed; fi > '" +
                               out + ".tmp' && mv '" + out + ".tmp' '" + out + "'";
    ASSERT_TRUE(RunProcess("/bin/sh", {"-c", script}));
    ASSERT_TRUE(WaitForFile(out));
    ::close(fd);
    EXPECT_EQ(ReadFile(out), "closed\n");

    // The finished child leaves no zombie behind: soon no process of ours is left.
    bool reaped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!reaped && std::chrono::steady_clock::now() < deadline) {
        // ChildrenOf counts zombies too, so an empty list means the child has ended and has been
        // waited for. The loop is needed because the shell may still be running just after its mv
        // made the file visible. Any other child of the test process would keep the list from
        // becoming empty.
        reaped = ChildrenOf(::getpid()).empty();
        if (!reaped) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_TRUE(reaped);
}

// ---------------------------------------------------------------------------
// Texts

TEST(HelpersText, IsAllDigits) {
    struct Case {
        const wchar_t* text;
        bool expected;
    } cases[] = {
        {L"", true}, {L"0123456789", true}, {L"12a", false}, {L"-1", false},
        {L"+1", false}, {L" 1", false}, {L"1 ", false}, {L"\x0661", false},  // Arabic-Indic one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAllDigits(c.text), c.expected) << static_cast<const void*>(c.text);
    }
}

TEST(HelpersText, GuidStringsAreFreshUpperCaseHex) {
    const std::wstring a = MakeGuidString();
    const std::wstring b = MakeGuidString();
    // 32 digits means no dashes or braces. The size is asserted first, since the character loop
    // would pass on an empty text.
    ASSERT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
    for (wchar_t c : a) {
        EXPECT_TRUE((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F')) << static_cast<int>(c);
    }
}

// N separators give N + 1 pieces, empty ones included: "a,b," gives three and "" gives one. The
// pieces are appended, so what the vector held before stays in front.
TEST(HelpersText, SplitString) {
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    } cases[] = {
        {"a,b,", {"a", "b", ""}},
        {"", {""}},
        {"abc", {"abc"}},
        {",a,,b", {"", "a", "", "b"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> out{"kept"};
        SplitString(c.text, ',', out);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(out, expected) << c.text;
    }
}

// Unlike SplitString, the wide version drops an empty piece after the last separator: "a,b," gives
// two pieces, "," gives one empty piece and "" gives none. Empty pieces at the start or in the
// middle are kept.
TEST(HelpersText, SplitStringW) {
    struct Case {
        std::wstring text;
        std::vector<std::wstring> expected;
    } cases[] = {
        {L"a,b,", {L"a", L"b"}},
        {L"", {}},
        {L"abc", {L"abc"}},
        {L",a,,b", {L"", L"a", L"", L"b"}},
        {L",", {L""}},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> out;
        SplitStringW(c.text, L',', out);
        EXPECT_EQ(out, c.expected) << c.text.size();
    }
}

TEST(HelpersText, FormatStdStringFormats) {
    std::string out;
    // The result is the length of the text without a terminator. Here 2+1+2+1+5+1+3+1+2 = 18, with
    // 3.14159 rounded to one decimal and padded with zeros to width 5.
    EXPECT_EQ(FormatStdString(out, "%d-%s-%05.1f|%-3c|%x", 42, "ab", 3.14159, 'z', 255u), 18);
    EXPECT_EQ(out, "42-ab-003.1|z  |ff");
    // A star takes its number from the arguments: 4 is the width for 7, and 2 is the precision
    // that cuts "xyz" to "xy".
    EXPECT_EQ(FormatStdString(out, "%*d|%.*s|%lld|%zu|%%", 4, 7, 2, "xyz", -9000000000LL, size_t{12}), 24);
    EXPECT_EQ(out, "   7|xy|-9000000000|12|%");
    EXPECT_EQ(FormatStdString(out, "%ls", L"wide"), 4);
    EXPECT_EQ(out, "wide");
    // Long output is never cut.
    const std::string big(100000, 'q');
    EXPECT_EQ(FormatStdString(out, "<%s>", big.c_str()), 100002);
    EXPECT_EQ(out, "<" + big + ">");
    EXPECT_EQ(FormatStdString(out, "%s", ""), 0);
    EXPECT_EQ(out, "");
}

// A refused format gives -1 and leaves the output as it was, even when an earlier conversion in it
// is valid, as in "%d %y". Negative star widths are refused as well, although standard printf
// reads them as left alignment.
TEST(HelpersText, FormatStdStringRefusesBadFormats) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
    int written = 0;
    std::string out = "unchanged";
    EXPECT_EQ(FormatStdString(out, nullptr), -1);
    EXPECT_EQ(FormatStdString(out, "%*d", -3, 5), -1);
    EXPECT_EQ(FormatStdString(out, "%.*f", -1, 1.0), -1);
    EXPECT_EQ(FormatStdString(out, "%d %y", 1, 2), -1);
    EXPECT_EQ(FormatStdString(out, "%n", &written), -1);
    EXPECT_EQ(FormatStdString(out, "%1$d", 5), -1);
    EXPECT_EQ(FormatStdString(out, "abc%"), -1);
#pragma GCC diagnostic pop
    EXPECT_EQ(out, "unchanged");
    // Still 0, so %n was refused before it could store a count.
    EXPECT_EQ(written, 0);
}

TEST(HelpersText, DebugTraceWritesOnlyWhenSwitchedOn) {
    ::unsetenv("FLEETDESK_DEBUG_TRACE");
    testing::internal::CaptureStderr();
    // This silent call comes first on purpose: the same process switches the trace on afterwards,
    // which would have no effect if the setting were remembered from the first call.
    DebugTrace(L"hidden %d", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    ::setenv("FLEETDESK_DEBUG_TRACE", "1", 1);
    testing::internal::CaptureStderr();
    DebugTrace(L"value=%d name=%ls", 5, L"\u4e2d");
    // Wide text comes out as UTF-8, and the newline is added by DebugTrace.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "value=5 name=\xe4\xb8\xad\n");

    const std::wstring longText(2000, L'w');
    testing::internal::CaptureStderr();
    DebugTrace(L"%ls", longText.c_str());
    const std::string written = testing::internal::GetCapturedStderr();
    ::unsetenv("FLEETDESK_DEBUG_TRACE");
    // A trace line is cut to 511 characters and still gets its newline, in contrast to
    // FormatStdString, which does not cut.
    EXPECT_EQ(written, std::string(511, 'w') + "\n");
}

// ---------------------------------------------------------------------------
// Conversions into buffers

TEST(HelpersConvert, WideResultsAreCutToTheBuffer) {
    wchar_t wide[8];
    // The count includes the terminator: five characters give 6. With room for 3, two characters
    // and the terminator are kept and 3 is returned, the same as for a text that fits exactly, so
    // the count does not reveal a cut.
    EXPECT_EQ(Utf8ToWide("h\xc3\xa9llo", wide, 8), 6);
    EXPECT_EQ(std::wstring(wide), L"h\u00e9llo");
    EXPECT_EQ(Utf8ToWide("h\xc3\xa9llo", wide, 3), 3);
    EXPECT_EQ(std::wstring(wide), L"h\u00e9");
    EXPECT_EQ(AnsiToWide("\xd6\xd0\xce\xc4", wide, 8), 3);  // CP936
    EXPECT_EQ(std::wstring(wide), L"\u4e2d\u6587");
    EXPECT_EQ(Utf8ToWide("", wide, 8), 1);
    EXPECT_EQ(std::wstring(wide), L"");
}

TEST(HelpersConvert, NarrowResultsAreCutOnCharacters) {
    struct Case {
        const char* name;
        int (*convert)(const wchar_t*, char*, int);
        const wchar_t* source;
        int size;
        std::string expected;
    } cases[] = {
        {"utf8 fits", WideToUtf8, L"h\u00e9", 8, "h\xc3\xa9"},
        {"utf8 cut before a 2-byte char", WideToUtf8, L"h\u00e9", 3, "h"},
        {"utf8 exact", WideToUtf8, L"h\u00e9", 4, "h\xc3\xa9"},
        {"ansi fits", WideToAnsi, L"\u4e2d\u6587", 8, "\xd6\xd0\xce\xc4"},
        {"ansi cut on a double byte", WideToAnsi, L"\u4e2d\u6587", 4, "\xd6\xd0"},
        {"ansi size 1", WideToAnsi, L"\u4e2d", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[16];
        // The filler makes a write past the given size visible; each size in the table must stay
        // below 16 for the check at buffer[c.size] to be in range.
        std::memset(buffer, 'X', sizeof(buffer));
        EXPECT_EQ(c.convert(c.source, buffer, c.size), static_cast<int>(c.expected.size() + 1));
        EXPECT_EQ(std::string(buffer), c.expected);
        EXPECT_EQ(buffer[c.size], 'X');  // nothing written past the given size
    }
    char narrow[8];
    // Two characters take six bytes in UTF-8 but four in CP936, hence 5 with the terminator. With
    // size 4 three bytes are free, one whole character fits, and the result is 3.
    EXPECT_EQ(Utf8ToAnsi("\xe4\xb8\xad\xe6\x96\x87", narrow, 8), 5);
    EXPECT_EQ(std::string(narrow), "\xd6\xd0\xce\xc4");
    EXPECT_EQ(Utf8ToAnsi("\xe4\xb8\xad\xe6\x96\x87", narrow, 4), 3);
    EXPECT_EQ(std::string(narrow), "\xd6\xd0");
}

// 0 means that there was no source or no usable buffer. It differs from the 1 an empty source
// gives, where a terminator was written.
TEST(HelpersConvert, NullOrEmptyBuffersGiveZero) {
    wchar_t wide[4];
    char narrow[4];
    EXPECT_EQ(Utf8ToWide(nullptr, wide, 4), 0);
    EXPECT_EQ(Utf8ToWide("a", nullptr, 4), 0);
    EXPECT_EQ(Utf8ToWide("a", wide, 0), 0);
    EXPECT_EQ(AnsiToWide(nullptr, wide, 4), 0);
    EXPECT_EQ(WideToAnsi(L"a", narrow, -1), 0);
    EXPECT_EQ(WideToUtf8(nullptr, narrow, 4), 0);
    EXPECT_EQ(Utf8ToAnsi("a", nullptr, 4), 0);
}

// ---------------------------------------------------------------------------
// Time

TEST(HelpersTime, IsTickElapsed) {
    const uint32_t now = port::GetTickCount();
    // The subtraction is modulo 2^32: with a counter of 300 the stored value is 4294966596, and
    // the unsigned distance back to 300 is still 1000.
    EXPECT_TRUE(IsTickElapsed(now - 1000, 500));     // wraps when the counter is below 1000
    EXPECT_FALSE(IsTickElapsed(now - 1000, 60000));
    EXPECT_TRUE(IsTickElapsed(now, 0));
    // A stored value just past "now" means the counter wrapped almost all the way (a
    // minute ahead, so a busy machine's delay between the two readings does not matter).
    EXPECT_TRUE(IsTickElapsed(now + 60000, 0x7FFFFFFF));
}

TEST(HelpersTime, FormatSystemTime) {
    EXPECT_EQ(FormatSystemTime(Time(2024, 1, 5, 7, 8, 9, 999)), "2024-01-05 07:08:09");
    // A year below 1000 is padded with a blank, not a zero, unlike the other fields. Milliseconds
    // are not printed.
    EXPECT_EQ(FormatSystemTime(Time(999, 12, 31, 23, 59, 59)), " 999-12-31 23:59:59");
}

// Milliseconds are carried over unchanged and the day of the week is worked out anew, with 0 for
// Sunday. The last row fails and keeps the source's day, 0, while the row above it reaches the
// same date by calculation and gets 1, a Monday.
TEST(HelpersTime, AddSecondsToSystemTime) {
    struct Case {
        SYSTEMTIME from;
        int64_t seconds;
        SYSTEMTIME expected;
        int dayOfWeek;
    } cases[] = {
        {Time(2024, 2, 28, 23, 59, 59, 250), 1, Time(2024, 2, 29, 0, 0, 0, 250), 4},
        {Time(2023, 2, 28, 23, 59, 59), 1, Time(2023, 3, 1, 0, 0, 0), 3},
        {Time(2024, 1, 1, 0, 0, 0), -1, Time(2023, 12, 31, 23, 59, 59), 0},
        {Time(2000, 2, 29, 12, 0, 0), 366LL * 86400, Time(2001, 3, 1, 12, 0, 0), 4},
        {Time(1970, 1, 1), 0, Time(1970, 1, 1), 4},
        {Time(1601, 1, 1, 0, 0, 10), -10, Time(1601, 1, 1), 1},
        // Before 1601 there is nothing to represent: the time stays as it was.
        {Time(1601, 1, 1, 0, 0, 10), -11, Time(1601, 1, 1, 0, 0, 10), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatSystemTime(c.from) + " + " + std::to_string(c.seconds));
        SYSTEMTIME dest;
        const SYSTEMTIME& result = AddSecondsToSystemTime(dest, c.from, c.seconds);
        EXPECT_EQ(&result, &dest);
        EXPECT_EQ(FormatSystemTime(dest), FormatSystemTime(c.expected));
        // FormatSystemTime shows neither milliseconds nor the day of the week, so both need checks
        // of their own.
        EXPECT_EQ(dest.wMilliseconds, c.expected.wMilliseconds);
        EXPECT_EQ(dest.wDayOfWeek, c.dayOfWeek);
    }
    // Source and destination may be the same object.
    SYSTEMTIME same = Time(2024, 12, 31, 23, 0, 0);
    AddSecondsToSystemTime(same, same, 3600);
    EXPECT_EQ(FormatSystemTime(same), "2025-01-01 00:00:00");
}

// The difference includes milliseconds and is then cut towards zero: 1.100 s minus 0.900 s gives
// 0, and 0.100 s minus 1.900 s gives -1, not -2. CompareSystemTime follows that result, so times
// less than a second apart count as equal. The 400 years in the last rows are 12622780800 seconds,
// far beyond 32 bits.
TEST(HelpersTime, DiffAndCompareSystemTime) {
    struct Case {
        SYSTEMTIME a;
        SYSTEMTIME b;
        int32_t diff;
        int compare;
    } cases[] = {
        {Time(2024, 5, 1, 10, 0, 0, 900), Time(2024, 5, 1, 10, 0, 0, 100), 0, 0},
        {Time(2024, 5, 1, 10, 0, 1), Time(2024, 5, 1, 10, 0, 2), -1, -1},
        {Time(2024, 5, 1, 10, 0, 1, 100), Time(2024, 5, 1, 10, 0, 0, 900), 0, 0},
        {Time(2024, 5, 1, 10, 0, 0, 100), Time(2024, 5, 1, 10, 0, 1, 900), -1, -1},
        {Time(2024, 3, 1), Time(2024, 2, 28), 2 * 86400, 1},
        // Far apart: limited to the int range, never wrapped to the wrong sign.
        {Time(2100, 1, 1), Time(1700, 1, 1), INT32_MAX, 1},
        {Time(1700, 1, 1), Time(2100, 1, 1), INT32_MIN, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatSystemTime(c.a) + " - " + FormatSystemTime(c.b));
        EXPECT_EQ(DiffSystemTimeSeconds(c.a, c.b), c.diff);
        EXPECT_EQ(CompareSystemTime(c.a, c.b), c.compare);
    }
}

TEST(HelpersTime, SystemTimeToTime64TakesNoDaylightSaving) {
    {
        ScopedTimeZone tz("UTC0");
        EXPECT_EQ(SystemTimeToTime64(Time(2024, 1, 1, 0, 0, 0, 999)), 1704067200);
    }
    {
        // In a POSIX zone text the sign is reversed: CET-1 lies one hour ahead of UTC. So 01:00
        // local time here is the same moment as 00:00 in the block above.
        ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
        EXPECT_EQ(SystemTimeToTime64(Time(2024, 1, 1, 1, 0, 0)), 1704067200);
        // Summer time is not applied: 12:00 is read as 12:00 standard time (11:00 UTC).
        EXPECT_EQ(SystemTimeToTime64(Time(2024, 7, 1, 12, 0, 0)), 1719831600);
    }
}

TEST(HelpersTime, GetLocalTimeMatchesTheClock) {
    // SystemTimeToTime64 ignores summer time, so in a zone that has it the result could be an hour
    // off the clock; UTC avoids that.
    ScopedTimeZone tz("UTC0");
    // The same clock GetLocalTime reads: time() may answer from a coarser clock that
    // lags it by a tick, so across a second boundary it could read the earlier second.
    const auto realSeconds = [] {
        timespec ts {};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec;
    };
    // The two readings enclose the call, so the test holds even when a second passes in between.
    const time_t before = realSeconds();
    SYSTEMTIME now;
    GetLocalTime(now);
    const time_t after = realSeconds();
    const int64_t seconds = SystemTimeToTime64(now);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    SYSTEMTIME check;
    // Adding 0 seconds recalculates the day of the week from the date, which checks the one
    // GetLocalTime filled in.
    AddSecondsToSystemTime(check, now, 0);
    EXPECT_EQ(check.wDayOfWeek, now.wDayOfWeek);
}
