/*
 * Crashes forked child processes on purpose and checks the report each one leaves behind. The
 * parent sets FLEETDESK_HOME to a temporary folder and forks; the child inherits it, installs the
 * handler and dies in the chosen way. The parent then waits, compares the signal that ended the
 * child and reads the files under "Mdump". Report names carry the local time to the second, so the
 * clock is taken before the fork and after the wait, and the tests work with that span. The
 * fixture puts the variable back afterwards.
 */
#include "foundation/crash_dump.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "port/paths.h"
#include "support/temp_dir.h"

namespace {

enum class Crash { kBadWrite, kStackOverflow, kAbort, kBus, kIll, kFpe };

// Volatile, so the result of the recursion counts as used and the call cannot be dropped.
volatile int g_sink = 0;

// Uses up the stack: each call holds a volatile 1 KiB frame, so a stack of 8 MiB is gone after
// roughly 8000 calls. The INT_MAX exit only gives the function a formal end.
__attribute__((noinline)) int Recurse(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth == INT_MAX) {
        return 0;
    }
    // Adding after the call keeps this frame alive until the inner call returns; a plain tail call
    // could be turned into a loop that uses no stack.
    return Recurse(depth + 1) + frame[0];
}

[[noreturn]] void CrashNow(Crash how) {
    // If a signal does not end the child, it leaves through _exit, which skips the exit handlers
    // and buffers copied from the test process. The parent then sees signal 0.
    switch (how) {
        case Crash::kBadWrite: {
            // The page is mapped but allows no access, so the write faults on permission at a
            // page-aligned address. ReportNamesTheFaultingAddress depends on both facts.
            void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            *static_cast<volatile int*>(page) = 1;
            break;
        }
        // The ordinary stack is exhausted when this signal arrives, so the handler can only run on
        // a separate signal stack.
        case Crash::kStackOverflow:
            g_sink = Recurse(0);
            break;
        case Crash::kAbort: std::abort();
        case Crash::kBus: ::raise(SIGBUS); break;
        case Crash::kIll: ::raise(SIGILL); break;
        case Crash::kFpe: ::raise(SIGFPE); break;
    }
    ::_exit(3);  // not reached when the crash happened
}

struct CrashResult {
    int signal = 0;        // the signal that ended the child, 0 when it did not die of one
    time_t before = 0;     // wall clock around the crash
    time_t after = 0;
};

// The precise wall clock the report's name is taken from (time() reads a coarse
// clock that can still show the previous second).
time_t PreciseNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

// Runs a child that installs the handler with `prefix` and crashes. The data
// root of the child is `home`.
CrashResult RunCrashingChild(const std::string& home, const char* prefix, Crash how) {
    ::setenv("FLEETDESK_HOME", home.c_str(), 1);
    CrashResult result;
    result.before = PreciseNow();
    // The child works on a copy of the environment, so the data root has to be set before this
    // point.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Keeps the deliberate crashes from leaving core files; the limit is lowered in the child
        // alone.
        rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        InstallCrashDump(prefix);
        // Does not return, so the child cannot run on into the parent's half of this function.
        CrashNow(how);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.after = PreciseNow();
    // WTERMSIG has a meaning only when WIFSIGNALED holds; a normal exit is reported as 0.
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

std::vector<std::filesystem::path> Reports(const std::string& home) {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path folder = std::filesystem::path(home) / "Mdump";
    // A missing folder gives an empty list, so a test fails on its file count and not on an
    // exception from the iterator.
    if (std::filesystem::exists(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            files.push_back(entry.path());
        }
    }
    return files;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

unsigned Mode(const std::filesystem::path& path) {
    // Zeroed first, so a failed stat yields mode 0, which matches none of the expected modes.
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// The report name for a local time.
std::string NameAt(const std::string& prefix, time_t when) {
    tm local {};
    ::localtime_r(&when, &local);
    char name[128];
    std::snprintf(name, sizeof(name), "%s_%04d_%02d_%02d %02d-%02d-%02d.crash.txt", prefix.c_str(),
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return name;
}

class CrashDumpTest : public testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("FLEETDESK_HOME")) {
            savedHome_ = old;
        }
    }
    // RunCrashingChild changes the variable in the test process itself, so it would otherwise
    // carry over into later tests.
    void TearDown() override { ::setenv("FLEETDESK_HOME", savedHome_.c_str(), 1); }

    fdtest::TempDir home_;
    std::string savedHome_;
};

}  // namespace

TEST_F(CrashDumpTest, FatalSignalsWriteAReportAndStillEndTheProcess) {
    struct Case {
        const char* name;
        Crash how;
        int signal;
    } cases[] = {
        {"bad write", Crash::kBadWrite, SIGSEGV}, {"stack overflow", Crash::kStackOverflow, SIGSEGV},
        {"abort", Crash::kAbort, SIGABRT},        {"bus", Crash::kBus, SIGBUS},
        {"illegal", Crash::kIll, SIGILL},         {"arithmetic", Crash::kFpe, SIGFPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own folder; with a shared one the count of exactly one report would
        // fail from the second case on.
        fdtest::TempDir home;
        const CrashResult crash = RunCrashingChild(home.str(), "unit_test", c.how);
        // The handler must not swallow the crash: after writing, the process still has to die of
        // the original signal.
        EXPECT_EQ(crash.signal, c.signal);

        const auto files = Reports(home.str());
        ASSERT_EQ(files.size(), 1u);
        const std::string name = files[0].filename();
        bool nameMatches = false;
        // Any second between the two clock readings is accepted, since the crash may fall just
        // after a change of second.
        for (time_t t = crash.before; t <= crash.after; ++t) {
            nameMatches = nameMatches || name == NameAt("unit_test", t);
        }
        EXPECT_TRUE(nameMatches) << name;

        const std::string report = ReadFile(files[0]);
        EXPECT_NE(report.find("Signal: " + std::to_string(c.signal) + " ("), std::string::npos) << report;
        EXPECT_NE(report.find("\nAddress: 0x"), std::string::npos) << report;
        const size_t trace = report.find("\nBacktrace:\n");
        ASSERT_NE(trace, std::string::npos) << report;
        // The heading with its two line breaks is 12 characters long, so a larger size means that
        // something follows it.
        EXPECT_GT(report.size(), trace + 12) << "no frames: " << report;
        EXPECT_EQ(Mode(files[0]), 0600u);
        EXPECT_EQ(Mode(files[0].parent_path()), 0700u);
    }
}

TEST_F(CrashDumpTest, ReportNamesTheFaultingAddress) {
    const CrashResult crash = RunCrashingChild(home_.str(), "addr", Crash::kBadWrite);
    ASSERT_EQ(crash.signal, SIGSEGV);
    const auto files = Reports(home_.str());
    ASSERT_EQ(files.size(), 1u);
    const std::string report = ReadFile(files[0]);
    // The faulting page is page-aligned, so the address ends in three zero digits.
    const std::regex address("\nAddress: 0x[0-9a-f]{13}000\n");
    // The pattern wants 16 hex digits, so the address is padded to full 64-bit width; a 4096 byte
    // page is 0x1000, hence the three zeros.
    EXPECT_TRUE(std::regex_search(report, address)) << report;
    EXPECT_NE(report.find("Code: 2\n"), std::string::npos) << report;  // SEGV_ACCERR
}

TEST_F(CrashDumpTest, DefaultAndUnsafePrefixes) {
    const std::string cleaned = port::CleanPathComponent("../escape");
    struct Case {
        const char* prefix;
        std::string expected;
    } cases[] = {
        {nullptr, "Application"},
        {"", "Application"},
        {"velmor_debug", "velmor_debug"},
        {"../escape", cleaned},  // stays a name inside the dump folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        fdtest::TempDir home;
        ASSERT_EQ(RunCrashingChild(home.str(), c.prefix, Crash::kAbort).signal, SIGABRT);
        const auto files = Reports(home.str());
        ASSERT_EQ(files.size(), 1u);
        const std::string name = files[0].filename();
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test.
        EXPECT_EQ(name.rfind(c.expected + "_", 0), 0u) << name;
        EXPECT_FALSE(std::filesystem::exists(home.path() / "escape"));
    }
}

TEST_F(CrashDumpTest, ACrashInTheSameSecondReplacesTheReport) {
    // Leave long stale files under every name the crash can take.
    const std::filesystem::path folder = home_.path() / "Mdump";
    std::filesystem::create_directories(folder);
    // Far longer than the report is expected to be, so a file overwritten without being truncated
    // would still end in these letters.
    const std::string stale(100000, 'Z');
    const time_t now = ::time(nullptr);
    for (time_t t = now - 1; t <= now + 5; ++t) {
        std::ofstream(folder / NameAt("same", t), std::ios::binary) << stale;
    }
    const CrashResult crash = RunCrashingChild(home_.str(), "same", Crash::kAbort);
    ASSERT_EQ(crash.signal, SIGABRT);
    // Stale files exist only up to now + 5; a later crash would have taken a fresh name and tested
    // nothing.
    ASSERT_LE(crash.after, now + 5);
    int rewritten = 0;
    for (const auto& file : Reports(home_.str())) {
        const std::string content = ReadFile(file);
        // Untouched files begin with the filler, so this start marks the one file the crash
        // replaced.
        if (content.rfind("Signal: ", 0) == 0) {
            ++rewritten;
            EXPECT_EQ(content.find('Z'), std::string::npos) << "stale bytes left behind";
        }
    }
    EXPECT_EQ(rewritten, 1);
}
