/*
 * Works in two halves that share the globals below. InstallCrashDump runs first and fills in the
 * prefix, folder and UTC offset, then points the fatal signals at CrashDumpFilter. When a signal
 * arrives, the thread that claims g_owner runs WriteReport, which builds the path and the header
 * in stack-held Text buffers and sends them out with plain write calls. The filter then puts the
 * default action back and raises the signal again.
 */
#include "foundation/crash_dump.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "foundation/helpers.h"
#include "port/paths.h"

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kPrefixMax = 100;
constexpr size_t kFolderMax = 3072;
constexpr size_t kAltStackSize = 256 * 1024;
constexpr int kMaxFrames = 64;
// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochOffset1601 = 11'644'473'600;

// Everything the handler needs is prepared at install time: it may not
// allocate, load libraries or take locks.
char g_prefix[kPrefixMax + 1] = "Application";
// Empty means that no usable folder was stored, and WriteReport then returns at once.
char g_folder[kFolderMax] = "";  // the dump folder without trailing '/'
// Taken at install because localtime_r may take locks, which rules it out in the handler.
long g_utcOffset = 0;            // local time minus UTC, seconds
alignas(16) char g_altStack[kAltStackSize];
// Kernel id of the thread that claimed the report, 0 while none has.
std::atomic<pid_t> g_owner{0};

// A small fixed buffer with hand-made number formatting.
class Text {
public:
    // A text that does not fit is cut silently; one byte stays free so that c_str() has room for
    // the terminator.
    void Add(const char* s) {
        while (*s != '\0' && used_ < sizeof(data_) - 1) {
            data_[used_++] = *s++;
        }
    }
    void AddChar(char c) {
        if (used_ < sizeof(data_) - 1) {
            data_[used_++] = c;
        }
    }
    // The digits come out lowest first and are then added in reverse. The width counts digits only
    // and pads with zeros: 7 with width 2 gives "07".
    void AddDec(int64_t value, int width = 0) {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        // Negating in unsigned arithmetic keeps the smallest int64_t well defined.
        uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        if (negative) {
            AddChar('-');
        }
        for (int i = n; i < width; ++i) {
            AddChar('0');
        }
        while (n > 0) {
            AddChar(digits[--n]);
        }
    }
    void AddHex(uintptr_t value) {
        static constexpr char kHex[] = "0123456789abcdef";
        Add("0x");
        // Starts at the top four bits (shift 60 for a 64-bit value), so leading zeros are kept and
        // the length is fixed.
        for (int shift = static_cast<int>(sizeof(value) * 8) - 4; shift >= 0; shift -= 4) {
            AddChar(kHex[(value >> shift) & 0xF]);
        }
    }
    const char* c_str() {
        data_[used_] = '\0';
        return data_;
    }
    size_t size() const { return used_; }

private:
    // Holds the longest report path: a folder of up to 3070 bytes, a prefix of up to 100 and about
    // 31 more for separators, stamp and extension.
    char data_[kFolderMax + 256] = {};
    size_t used_ = 0;
};

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

// Continues after a short or interrupted write and gives up on any other error, since the handler
// has nobody to report it to.
void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// "YYYY<d>MM<d>DD hh<c>mm<c>ss".
void AddStamp(Text& out, const SYSTEMTIME& t, char dateSep, char timeSep) {
    out.AddDec(t.wYear, 4);
    out.AddChar(dateSep);
    out.AddDec(t.wMonth, 2);
    out.AddChar(dateSep);
    out.AddDec(t.wDay, 2);
    out.AddChar(' ');
    out.AddDec(t.wHour, 2);
    out.AddChar(timeSep);
    out.AddDec(t.wMinute, 2);
    out.AddChar(timeSep);
    out.AddDec(t.wSecond, 2);
}

void WriteReport(int signal, const siginfo_t* info) {
    if (g_folder[0] == '\0') {
        return;
    }
    ::mkdir(g_folder, 0700);  // one level: the data root exists since install

    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t local = static_cast<int64_t>(now.tv_sec) + g_utcOffset;
    // Local time in 100-nanosecond units since 1601, the form FileTimeToSystemTime takes; that
    // conversion is pure arithmetic and so can run here.
    const uint64_t units = static_cast<uint64_t>(local + kEpochOffset1601) * 10'000'000u;
    FILETIME ft{static_cast<uint32_t>(units), static_cast<uint32_t>(units >> 32)};
    SYSTEMTIME t;
    if (!FileTimeToSystemTime(ft, t)) {
        return;
    }

    Text path;
    path.Add(g_folder);
    path.AddChar('/');
    path.Add(g_prefix);
    path.AddChar('_');
    AddStamp(path, t, '_', '-');
    path.Add(".crash.txt");

    // A second report within the same second replaces the first. O_NOFOLLOW makes the open fail if
    // the final name is a symbolic link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return;
    }
    Text head;
    head.Add("Signal: ");
    head.AddDec(signal);
    head.Add(" (");
    head.Add(SignalName(signal));
    head.Add(")\nCode: ");
    head.AddDec(info != nullptr ? info->si_code : 0);
    head.Add("\nAddress: ");
    head.AddHex(info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
    head.Add("\nProcess: ");
    head.AddDec(::getpid());
    head.Add("\nThread: ");
    head.AddDec(static_cast<int64_t>(::syscall(SYS_gettid)));
    head.Add("\nTime: ");
    AddStamp(head, t, '-', ':');
    head.Add("\nBacktrace:\n");
    // Written before the stack is walked, so the header is in the file even if the backtrace does
    // not succeed.
    WriteAll(fd, head.c_str(), head.size());

    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    // This variant writes straight to the descriptor; backtrace_symbols would allocate its result.
    if (count > 0) {
        ::backtrace_symbols_fd(frames, count, fd);
    }
    ::close(fd);
}

}  // namespace

void CrashDumpFilter(int signal, siginfo_t* info, void* /*context*/) {
    const int savedErrno = errno;
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    pid_t expected = 0;
    // If the exchange fails, expected holds the owner's id. A thread that finds its own id there
    // neither reports again nor waits.
    if (g_owner.compare_exchange_strong(expected, self)) {
        WriteReport(signal, info);
    } else if (expected != self) {
        // Another thread is writing its report: give it time to finish, then
        // end the usual way (its re-raised signal normally ends us first).
        for (int i = 0; i < 50 && g_owner.load() != 0; ++i) {
            // Fifty pauses of 100 ms limit the wait to about five seconds.
            timespec pause{0, 100'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signal, &dfl, nullptr);
    errno = savedErrno;
    // Delivered when the handler returns (the signal is blocked until then).
    ::raise(signal);
}

void InstallCrashDump(const char* prefix) {
    std::string name = port::CleanPathComponent(prefix != nullptr && prefix[0] != '\0' ? prefix : "Application");
    if (name.size() > kPrefixMax) {
        name.resize(kPrefixMax);
    }
    std::memcpy(g_prefix, name.c_str(), name.size() + 1);

    // Joined without a separator, so the data root has to end with '/'.
    std::string folder = port::GetDataRoot() + "Mdump";
    if (folder.size() < kFolderMax - 1) {
        std::memcpy(g_folder, folder.c_str(), folder.size() + 1);
    } else {
        g_folder[0] = '\0';
    }

    const time_t now = ::time(nullptr);
    tm local {};
    ::localtime_r(&now, &local);
    // Seconds east of UTC, so adding it to UTC gives local time: 3600 for UTC+1.
    g_utcOffset = local.tm_gmtoff;

    // The first backtrace loads the unwinder, which must not happen in the handler.
    void* frames[2];
    ::backtrace(frames, 2);

    stack_t stack {};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof(g_altStack);
    stack.ss_flags = 0;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = CrashDumpFilter;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Each of these signals stays blocked while the handler runs, so a second one cannot interrupt
    // a half-written report on the same thread.
    for (int sig : kFatalSignals) {
        sigaddset(&action.sa_mask, sig);
    }
    for (int sig : kFatalSignals) {
        ::sigaction(sig, &action, nullptr);
    }
}
