#include "foundation/log_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "port/codepage.h"
#include "port/ini.h"
#include "port/paths.h"
#include "port/tick.h"

namespace fdlog {

namespace {

constexpr int kDefaultLevel = 2;
constexpr int kDefaultSize = 5;
constexpr uint32_t kRereadMs = 60000;
constexpr off_t kSwitchBytes = 0x100000;
constexpr size_t kMaxLine = 10239;
constexpr size_t kMaxTag = 259;

std::atomic<uint32_t (*)()> gTickSource{nullptr};

uint32_t Tick() {
    auto source = gTickSource.load();
    return source != nullptr ? source() : port::GetTickCount();
}

// At least `ms` since `since`, across a wrap of the 32-bit counter.
bool TickElapsed(uint32_t since, uint32_t now, uint32_t ms) { return now - since >= ms; }

int ApplySizeRule(int size) { return (size < 6 || size > 1024) ? kDefaultSize : size; }

struct tm LocalNow() {
    time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    return t;
}

void FormatStamp(char* out, size_t size, const struct tm& t) {
    snprintf(out, size, "%4d-%02d-%02d %02d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
             t.tm_hour, t.tm_min, t.tm_sec);
}

struct ListedFile {
    std::string path;
    uint64_t size;
    time_t stamp;
};

// Files of the folder (everything but folders), oldest first; files with equal
// stamps stay in the order the listing returned them.
std::vector<ListedFile> ListFilesByDate(const std::string& folder, uint64_t* total) {
    std::vector<ListedFile> files;
    *total = 0;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return files;
    while (struct dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = folder + std::string(name);
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        uint64_t size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
        files.push_back({std::move(path), size, st.st_mtim.tv_sec});
        *total += size;
    }
    closedir(dir);
    std::stable_sort(files.begin(), files.end(),
                     [](const ListedFile& a, const ListedFile& b) { return a.stamp < b.stamp; });
    return files;
}

// Deletes a file unless a writer holds it open (writers keep a shared flock on
// their open file, in this process or another).
bool DeleteIfNotHeld(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            close(fd);
            return false;
        }
    }
    bool deleted = unlink(path.c_str()) == 0;
    if (fd >= 0) close(fd);
    return deleted;
}

void DeleteOldestFiles(const std::string& folder, int sizeMb) {
    const uint64_t limit = static_cast<uint64_t>(sizeMb) * 1048576u;
    uint64_t total = 0;
    std::vector<ListedFile> files = ListFilesByDate(folder, &total);
    if (total < limit) return;
    for (const ListedFile& file : files) {
        if (total < limit) break;
        if (DeleteIfNotHeld(file.path)) total -= file.size;
    }
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// What both builds share: settings, files, pruning and the line writer.
class LogCore {
public:
    LogCore() : moduleBase_(port::GetModuleBaseName()) {
        ReadSettings();
        lastRead_ = Tick();
    }
    ~LogCore() {
        Flush();
        CloseFile();
    }

    // Re-reads the settings once a minute; true when `level` is to be written.
    bool Accepts(int level) {
        uint32_t now = Tick();
        if (TickElapsed(lastRead_.load(), now, kRereadMs)) {
            ReadSettings();
            lastRead_ = now;
        }
        return level >= level_.load();
    }

    void SetModuleName(std::string_view tag) {
        std::string clean = CleanTag(tag);
        fileMu_.lock();
        tag_ = std::move(clean);
        LetGo();
    }

    // The tag as one file name component: valid UTF-8, no folder separators,
    // control or reserved characters, no "----" (the name's own separator), not
    // "." or ".."; an empty result is the default tag.
    static std::string CleanTag(std::string_view tag) {
        std::string text = port::IsValidUtf8(tag) ? std::string(tag) : port::WideToUtf8(port::Utf8ToWide(tag));
        text = std::string(port::TruncateUtf8(text, kMaxTag));
        for (char& c : text) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || b == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr) c = '_';
        }
        for (size_t at; (at = text.find("----")) != std::string::npos;) text.replace(at, 4, "-");
        if (text.empty() || text == "." || text == "..") return "unknow";
        return text;
    }

    int level() const { return level_.load(); }
    int size() const { return size_.load(); }
    // The open file, once every line handed in so far is in it; empty when none.
    std::string FilePath() {
        fileMu_.lock();
        WritePendingLocked();
        std::string path = fd_ >= 0 ? filePath_ : std::string();
        LetGo();
        return path;
    }

    // Hands one message to the file. The line is made here, stamped with the time of the
    // call; it is written at once when the file is free, else by the caller writing at
    // that moment before it lets the file go: no caller waits on another's disk.
    void WriteLine(std::string_view text) {
        std::string line = MakeLine(text);
        {
            std::lock_guard g(pendingMu_);
            pending_.push_back(std::move(line));
        }
        if (!fileMu_.try_lock()) return;  // the holder writes it before letting go
        WritePendingLocked();
        LetGo();
    }

    // Every queued line written (at exit and before the file is read).
    void Flush() {
        fileMu_.lock();
        WritePendingLocked();
        LetGo();
    }

private:
    // Lets the file go. Whoever holds the file, for whatever reason, looks at the queue
    // again after letting it go and writes what came in meanwhile (unless another thread
    // took the file, which then does the same), so a line queued while the file was held
    // is never left behind until the next line.
    void LetGo() {
        for (;;) {
            fileMu_.unlock();
            {
                std::lock_guard g(pendingMu_);
                if (pending_.empty()) return;
            }
            if (!fileMu_.try_lock()) return;
            WritePendingLocked();
        }
    }

    // The line as the file holds it: local date and time, the message cut on a character
    // boundary, CR LF.
    static std::string MakeLine(std::string_view text) {
        struct tm t = LocalNow();
        char prefix[64];
        int n = snprintf(prefix, sizeof prefix, "%04d-%02d-%02d   %02d:%02d:%02d   ", t.tm_year + 1900, t.tm_mon + 1,
                         t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        const size_t used = std::min(n < 0 ? size_t{0} : static_cast<size_t>(n), kMaxLine - 2);
        const std::string_view body = port::TruncateUtf8(text, kMaxLine - 2 - used);
        std::string line;
        line.reserve(used + body.size() + 2);
        line.append(prefix, used);
        line.append(body);
        line.append("\r\n");
        return line;
    }

    // Writes the queued lines, in the order they came; under fileMu_.
    void WritePendingLocked() {
        for (;;) {
            {
                std::lock_guard g(pendingMu_);
                if (pending_.empty()) return;
                writing_.swap(pending_);
            }
            for (const std::string& line : writing_) WriteFileLocked(line);
            writing_.clear();
        }
    }

    void WriteFileLocked(const std::string& line) {
        if (fd_ < 0 && !OpenFile()) return;  // the line is dropped; the next one retries
        struct stat st {};
        // Past 1 MB, or deleted under us by someone else: go on in a new file.
        if (fstat(fd_, &st) == 0 && (st.st_size > kSwitchBytes || st.st_nlink == 0)) {
            CloseFile();
            if (!OpenFile()) return;
        }
        WriteAll(fd_, line.data(), line.size());  // a write error is not reported
        bytes_ += static_cast<uint32_t>(line.size());
    }

    void ReadSettings() {
        const std::string path = port::GetAppDir() + "LOG.INI";
        level_ = port::GetProfileInt("LOG", "LEVEL", kDefaultLevel, path);
        size_ = ApplySizeRule(port::GetProfileInt("LOG", "SIZE", kDefaultSize, path));
    }

    bool OpenFile() {
        if (fd_ >= 0) return true;
        const std::string folder = port::GetDataRoot() + "Log/";
        DeleteOldestFiles(folder, size_.load());
        char openStamp[64];
        char nameStamp[64];
        FormatStamp(openStamp, sizeof openStamp, LocalNow());
        FormatStamp(nameStamp, sizeof nameStamp, LocalNow());
        std::string path = folder + moduleBase_ + "----" + tag_ + "----" + openStamp + "----" + nameStamp + ".log";
        port::MakeDirs(folder, 0700);
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return false;
        flock(fd, LOCK_SH | LOCK_NB);  // tells pruners that this file is in use
        struct stat st {};
        bytes_ = fstat(fd, &st) == 0 ? static_cast<uint32_t>(st.st_size) : 0;
        fd_ = fd;
        filePath_ = std::move(path);
        return true;
    }

    void CloseFile() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        bytes_ = 0;
    }

    const std::string moduleBase_;
    std::atomic<int> level_{kDefaultLevel};
    std::atomic<int> size_{kDefaultSize};
    std::atomic<uint32_t> lastRead_{0};
    std::string tag_ = "unknow";
    std::string filePath_;
    int fd_ = -1;
    uint32_t bytes_ = 0;
    std::mutex fileMu_;  // the file, its name and the lines being written
    std::vector<std::string> writing_;
    std::mutex pendingMu_;  // only the queue: held for a push or a swap
    std::vector<std::string> pending_;
};

namespace {

// Formats into `buf` (kChars wide); a message that does not fit is measured in a
// scratch buffer and cut to kChars - 1 characters.
std::wstring_view FormatWide(wchar_t* buf, size_t kChars, const wchar_t* fmt, va_list ap) {
    va_list aq;
    va_copy(aq, ap);
    int n = vswprintf(buf, kChars, fmt, aq);
    va_end(aq);
    if (n >= 0) return {buf, static_cast<size_t>(n)};
    // vswprintf cannot measure: retry in growing scratch space (rare).
    std::wstring scratch;
    for (size_t cap = kChars * 4; cap <= (size_t{1} << 22); cap *= 4) {
        scratch.resize(cap);
        va_copy(aq, ap);
        n = vswprintf(scratch.data(), cap, fmt, aq);
        va_end(aq);
        if (n >= 0) {
            size_t len = std::min(static_cast<size_t>(n), kChars - 1);
            wmemcpy(buf, scratch.data(), len);
            buf[len] = L'\0';
            return {buf, len};
        }
    }
    buf[0] = L'\0';
    return {};
}

std::string_view FormatNarrow(char* buf, size_t kChars, const char* fmt, va_list ap) {
    int n = vsnprintf(buf, kChars, fmt, ap);  // writes at most kChars - 1 bytes
    if (n < 0) {
        buf[0] = '\0';
        return {};
    }
    return port::TruncateUtf8(std::string_view(buf, std::min(static_cast<size_t>(n), kChars - 1)), kChars - 1);
}

std::mutex gInstanceMu;
std::atomic<CLogFile*> gWide{nullptr};
std::atomic<CLogFileA*> gNarrow{nullptr};

}  // namespace

void SetTickSourceForTesting(uint32_t (*tick)()) { gTickSource = tick; }

void WriteModuleLog(int level, const char* fmt, ...) {
    LogCore* core = nullptr;
    if (CLogFile* wide = gWide.load()) {
        core = wide->core_.get();
    } else {
        core = CLogFileA::GetInstance()->core_.get();
    }
    if (fmt == nullptr || !core->Accepts(level)) return;
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    std::string_view msg = FormatNarrow(text, sizeof text, fmt, ap);
    va_end(ap);
    core->WriteLine(msg);
}

}  // namespace fdlog

// ---- wide build ----

CLogFile::CLogFile() : core_(std::make_unique<fdlog::LogCore>()) {}
CLogFile::~CLogFile() = default;

CLogFile* CLogFile::GetInstance() {
    CLogFile* p = fdlog::gWide.load(std::memory_order_acquire);
    if (p != nullptr) return p;
    std::lock_guard guard(fdlog::gInstanceMu);
    p = fdlog::gWide.load(std::memory_order_relaxed);
    if (p == nullptr) {
        p = new CLogFile();
        fdlog::gWide.store(p, std::memory_order_release);
    }
    return p;
}

void CLogFile::ReleaseInstance() {
    std::lock_guard guard(fdlog::gInstanceMu);
    delete fdlog::gWide.exchange(nullptr);
}

void CLogFile::SetModuleName(const wchar_t* tag) {
    if (tag != nullptr) core_->SetModuleName(port::WideToUtf8(tag));
}

int CLogFile::WriteLog(int level, const wchar_t* fmt, ...) {
    if (fmt == nullptr || !core_->Accepts(level)) return level;
    // formatted by the caller's thread in its own buffer: only the file is shared
    const auto buf = std::make_unique_for_overwrite<wchar_t[]>(kBufferChars);
    va_list ap;
    va_start(ap, fmt);
    std::wstring_view msg = fdlog::FormatWide(buf.get(), kBufferChars, fmt, ap);
    va_end(ap);
    core_->WriteLine(port::WideToUtf8(msg));
    return level;
}

int CLogFile::GetLevel() const { return core_->level(); }
int CLogFile::GetSizeLimit() const { return core_->size(); }
std::string CLogFile::GetFilePath() const { return core_->FilePath(); }

// ---- 8-bit build ----

CLogFileA::CLogFileA() : core_(std::make_unique<fdlog::LogCore>()) {}
CLogFileA::~CLogFileA() = default;

CLogFileA* CLogFileA::GetInstance() {
    CLogFileA* p = fdlog::gNarrow.load(std::memory_order_acquire);
    if (p != nullptr) return p;
    std::lock_guard guard(fdlog::gInstanceMu);
    p = fdlog::gNarrow.load(std::memory_order_relaxed);
    if (p == nullptr) {
        p = new CLogFileA();
        fdlog::gNarrow.store(p, std::memory_order_release);
    }
    return p;
}

void CLogFileA::ReleaseInstance() {
    std::lock_guard guard(fdlog::gInstanceMu);
    delete fdlog::gNarrow.exchange(nullptr);
}

void CLogFileA::SetModuleName(const char* tag) {
    if (tag != nullptr) core_->SetModuleName(tag);
}

int CLogFileA::WriteLog(int level, const char* fmt, ...) {
    if (fmt == nullptr || !core_->Accepts(level)) return level;
    // formatted by the caller's thread in its own buffer: only the file is shared
    const auto buf = std::make_unique_for_overwrite<char[]>(kBufferChars);
    va_list ap;
    va_start(ap, fmt);
    std::string_view msg = fdlog::FormatNarrow(buf.get(), kBufferChars, fmt, ap);
    va_end(ap);
    core_->WriteLine(msg);
    return level;
}

int CLogFileA::GetLevel() const { return core_->level(); }
int CLogFileA::GetSizeLimit() const { return core_->size(); }
std::string CLogFileA::GetFilePath() const { return core_->FilePath(); }
