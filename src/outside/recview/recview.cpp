// Local recordings: the writer thread, the recordings' queues and the searches.
#include "outside/recview/recview.h"
#include "outside/recview/recview_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/streamplay/rec_file.h"
#include "port/codepage.h"
#include "port/handle_table.h"
#include "port/paths.h"
#include "viddecoder/rec_name.h"

namespace {

// Checked against `Lib::open` in RECVIEW_OpenRecHandle, so the 65th simultaneous recording is
// refused; a closed one gives its place back before its file is finished.
constexpr size_t kMaxOpen = 64;
constexpr size_t kQueueLimit = 8u << 20;  // bytes waiting for the disk, per recording
constexpr uint32_t kTagHead = 1;
constexpr uint32_t kTagKey = 0x63643030;  // the player's key-frame tag

using Clock = std::chrono::steady_clock;

// Written frames' buffers a recording keeps for reuse (a second of video).
constexpr size_t kSpareBuffers = 32;
// Limits the capacity of each kept buffer, so one recording holds back at most 32 * 512 KiB = 16
// MiB; a larger buffer is freed after its frame has been written.
constexpr size_t kSpareBytes = 512 * 1024;

struct Frame {
    std::vector<uint8_t> bytes;
    uint32_t tag = 0;
    uint64_t stamp = 0;
};

// One recording, shared between the handle table and the writer's `ready` list, so it outlives its
// handle until the writer has finished the file. The delivering thread touches only the queue side
// under `qmu`; the writer thread owns the file side. Reports run under `cbMu` and never under
// `qmu`, so a callback may feed frames.
class Rec {
public:
    std::string folder;  // the day's folder
    int channel = 0;
    int type = 0;
    // Local time that goes into the file name; OpenFile may move it forward by a few seconds when
    // the name is taken.
    SYSTEMTIME start{};
    // Steady clock base of the frame stamps, so changing the system time during a recording does
    // not bend them.
    Clock::time_point started = Clock::now();

    // the queue, guarded by qmu
    std::mutex qmu;
    std::deque<Frame> queue;
    // Sum of the byte sizes in `queue`, without the batch the writer has already taken out; it
    // must change together with `queue` or the limit drifts.
    size_t queued = 0;
    // Whoever turns this from false to true must call Schedule, once `qmu` is released. This keeps
    // a recording in `ready` at most once.
    bool scheduled = false;  // in the writer's list or being written
    bool closing = false;
    bool dropping = false;   // after an overrun, until the next key frame
    bool overrunReported = false;
    // buffers of written frames kept for the next frames (no allocation and no fresh
    // pages on the delivering thread once the recording runs)
    std::vector<std::vector<uint8_t>> spare;

    // the file, only touched by the writer thread (and the path under pathMu)
    streamplay::RecWriter writer;
    // `failed` is final: later frames are discarded and no second failure is reported. `opened`
    // stays true after a write error, so Finish still closes and renames what reached the disk.
    bool opened = false, failed = false, reportedOk = false, framesWritten = false;
    std::mutex pathMu;
    std::string path;

    // the report callback; recursive so a callback may unregister itself
    std::recursive_mutex cbMu;
    RECVIEW_RecMsgCB cb = nullptr;
    void* user = nullptr;

    // The lock is held during the call, so whoever changes the callback from another thread waits
    // until a running report has returned.
    void Report(int32_t result) {
        std::lock_guard g(cbMu);
        if (cb) cb(result, 0, user);
    }
    std::string Path() {
        std::lock_guard g(pathMu);
        return path;
    }
};

struct Search;

// Process-wide state under two locks: `mu` guards the initialised state, root, open list and
// thread object; `wmu` guards the writer's list, `finishing` and `stop`. Where they nest, `wmu` is
// the inner one, under `mu` or under a recording's `qmu`; taking either of those while holding
// `wmu` could deadlock.
struct Lib {
    std::mutex mu;
    bool initialised = false;
    std::string root;  // with a trailing '/'

    std::mutex wmu;
    std::condition_variable wcv;
    std::condition_variable idle;
    std::deque<std::shared_ptr<Rec>> ready;
    size_t finishing = 0;  // closed recordings whose files are not finished yet
    bool stop = false;
    std::thread writerThread;

    port::HandleTable<Rec> recs;
    std::vector<RECVIEW_HANDLE> open;  // guarded by mu
    port::HandleTable<Search> searches;

    // A process that ends without uninitialising the library: the writer is told to
    // stop and joined (a joinable thread destroyed at exit ends the process).
    ~Lib() {
        {
            std::lock_guard w(wmu);
            stop = true;
        }
        wcv.notify_all();
        if (writerThread.joinable()) writerThread.join();
    }
};

// Built on first use, which the language makes thread safe, and destroyed at process exit, where
// ~Lib joins the writer.
Lib& L() {
    static Lib lib;
    return lib;
}

std::string Narrow(const wchar_t* w) { return w ? port::WideToUtf8(w) : std::string(); }

// Recording and searching both build the day folder here, so the format must stay common to them:
// 2024, 3, 5 gives "2024-03-05".
std::string DayFolderName(int y, int m, int d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

// The recordings folder from the caller's text: an absolute folder as given, a
// relative one (or a Windows-style "\a\b\") under the data root's Record folder,
// component by component cleaned.
std::string RootFrom(const std::string& text) {
    // Repeated separators add no empty component. "/home/op/rec/" gives home, op, rec joined to
    // "/", while "\a\b\" starts with a backslash, so a and b go under Record. If the join is
    // refused, the base folder itself is used.
    std::vector<std::string> parts;
    std::string cur;
    for (char c : text) {
        if (c == '/' || c == '\\') {
            if (!cur.empty()) parts.push_back(port::CleanPathComponent(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(port::CleanPathComponent(cur));
    const bool absolute = !text.empty() && text[0] == '/';
    const std::string base = absolute ? std::string("/") : port::GetDataRoot() + "Record";
    auto joined = port::SafeJoin(base, parts);
    std::string root = joined ? *joined : base;
    if (root.empty() || root.back() != '/') root += '/';
    return root;
}

// A recording's name: the start and the end written so far (the end is the start's
// time while it is being written).
std::string NameFor(const Rec& r, const SYSTEMTIME& end) { return viddec::MakeRecName(r.start, end, r.channel, r.type); }

// Creates the day folder and the file, on the writer thread at the first queued frame; a recording
// that never gets a frame leaves no file.
bool OpenFile(Rec& r) {
    if (!port::MakeDirs(r.folder)) return false;
    // Never write over a file: a recording of the same channel and second moves on.
    SYSTEMTIME start = r.start;
    // Tries five names: the start second, then one to four seconds later. Each step counts from
    // the saved `start`, so 10:00:00 leads to 10:00:04 at most, and the original time is put back
    // if all five fail.
    for (int i = 0; i < 5; ++i) {
        const std::string path = r.folder + NameFor(r, r.start);
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 && r.writer.Open(path)) {
            std::lock_guard g(r.pathMu);
            r.path = path;
            return true;
        }
        AddSecondsToSystemTime(r.start, start, i + 1);
    }
    r.start = start;
    return false;
}

// Closes the file and renames it from start-start to start-end, the end being the local time at
// this moment.
void Finish(Rec& r) {
    if (!r.opened) return;
    r.writer.Close();
    SYSTEMTIME end{};
    GetLocalTime(end);
    const std::string from = r.Path();
    const std::string to = r.folder + NameFor(r, end);
    // RENAME_NOREPLACE makes the kernel refuse when the target exists, with no gap between check
    // and rename. On refusal the file keeps its first name and `path` stays as it is, so `path`
    // still names the real file.
    if (to != from && ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        std::lock_guard g(r.pathMu);
        r.path = to;
    }
    r.opened = false;
}

void WriteOne(Rec& r, Frame& f) {
    if (r.failed) return;
    if (!r.opened) {
        if (!OpenFile(r)) {
            r.failed = true;
            r.Report(RECVIEW_REC_OPEN_FAILED);
            return;
        }
        r.opened = true;
    }
    bool ok;
    // Only a head that comes before the first written frame becomes the file's user head; a later
    // one is stored in sequence as an ordinary frame.
    if (f.tag == kTagHead && !r.framesWritten) {
        ok = r.writer.SetUserHead(f.bytes.data(), f.bytes.size());
    } else {
        ok = r.writer.WriteFrame(f.bytes.data(), f.bytes.size(), f.tag, f.stamp);
        r.framesWritten = r.framesWritten || ok;
    }
    if (!ok) {
        r.failed = true;
        r.Report(RECVIEW_REC_WRITE_FAILED);
    } else if (!r.reportedOk && r.framesWritten) {
        // Success is reported once, after the first real frame; a stored head alone does not
        // count.
        r.reportedOk = true;
        r.Report(RECVIEW_REC_OK);
    }
}

// Writes what the recording has queued; finishes it when it is closed and empty.
void Drain(const std::shared_ptr<Rec>& r) {
    for (;;) {
        std::deque<Frame> batch;
        bool overrun = false;
        {
            std::lock_guard g(r->qmu);
            // The empty test and the clearing of `scheduled` share one hold of `qmu`. A frame
            // queued just afterwards sees false and schedules the recording again; with two
            // separate locks it could stay in the queue unwritten.
            if (r->queue.empty()) {
                r->scheduled = false;
                if (!r->closing) return;
            }
            // Takes the whole queue in one step, so the slow disk work runs without `qmu` and
            // RECVIEW_InputRecData waits only for this swap. The limit then counts new frames from
            // zero.
            batch.swap(r->queue);
            r->queued = 0;
            if (r->dropping && !r->overrunReported) overrun = r->overrunReported = true;
        }
        if (overrun) r->Report(RECVIEW_REC_OVERRUN);
        for (Frame& f : batch) WriteOne(*r, f);
        if (!batch.empty()) {
            std::lock_guard g(r->qmu);
            for (Frame& f : batch)
                if (r->spare.size() < kSpareBuffers && f.bytes.capacity() <= kSpareBytes)
                    r->spare.push_back(std::move(f.bytes));
        }
        if (batch.empty()) {  // closed and written out
            // The file must be closed and renamed before the count drops, because
            // RECVIEW_UnInitialize takes zero to mean that every file is finished.
            Finish(*r);
            std::lock_guard g(L().wmu);
            --L().finishing;
            L().idle.notify_all();
            return;
        }
    }
}

// A single thread serves all recordings in the order they were scheduled. `wmu` is released around
// Drain, which does disk work and takes `wmu` itself.
void WriterLoop() {
    Lib& lib = L();
    std::unique_lock l(lib.wmu);
    for (;;) {
        lib.wcv.wait(l, [&] { return lib.stop || !lib.ready.empty(); });
        // Testing the list rather than `stop` means recordings already scheduled are still drained
        // after a stop request.
        if (lib.ready.empty()) return;  // stopping and nothing left
        std::shared_ptr<Rec> r = std::move(lib.ready.front());
        lib.ready.pop_front();
        l.unlock();
        Drain(r);
        l.lock();
    }
}

// Call it without holding `wmu`. The list entry holds a reference, so the recording survives the
// removal of its handle.
void Schedule(const std::shared_ptr<Rec>& r) {
    std::lock_guard g(L().wmu);
    L().ready.push_back(r);
    L().wcv.notify_one();
}

// Closes a recording: no report after this returns; the writer finishes the file.
void CloseRec(const std::shared_ptr<Rec>& r) {
    {
        // Waits for a report running on the writer thread; when the close comes from inside that
        // report, the recursive mutex lets it through.
        std::lock_guard g(r->cbMu);
        r->cb = nullptr;
        r->user = nullptr;
    }
    {
        // counted before the writer can see the close, so it never finishes uncounted
        std::lock_guard g(L().wmu);
        ++L().finishing;
    }
    bool schedule = false;
    {
        std::lock_guard g(r->qmu);
        if (!r->closing) {
            r->closing = true;
            // If the recording is already scheduled, the writer will see `closing` at its next
            // empty check and finish it, so a second list entry is not needed.
            schedule = !r->scheduled;
            r->scheduled = true;
        } else {
            // This close had been counted although an earlier one owns the finishing; left in
            // place, the extra count would keep RECVIEW_UnInitialize waiting forever.
            std::lock_guard w(L().wmu);
            --L().finishing;
            return;
        }
    }
    if (schedule) Schedule(r);
}

// ---------------------------------------------------------------------------
// Searches

struct Search {
    std::recursive_mutex cbMu;
    RECVIEW_SearchMsgCB msgCb = nullptr;
    void* msgUser = nullptr;
    RECVIEW_SearchDataCB dataCb = nullptr;
    void* dataUser = nullptr;
    std::atomic<bool> stop{false};
    std::thread thread;

    ~Search() { Stop(); }
    void Stop() {
        stop = true;
        if (!thread.joinable()) return;
        // Called from one of the search's own callbacks, a join would wait for itself, so the
        // thread is detached and ends at its next check of `stop`. From any other thread the join
        // guarantees that no callback follows.
        if (thread.get_id() == std::this_thread::get_id()) thread.detach();
        else thread.join();
    }
};

// Reads a recording name of one or two channel digits.
bool ReadName(const std::string& path, _tagRecFileInfo& info) {
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // 43 characters is the one-digit form, 44 the two-digit form with its digits at 35 and 36 and
    // ".grec" at 39.
    if (name.size() == 43) return viddec::ParseRecName(path, info);
    if (name.size() != 44 || name.compare(39, 5, ".grec") != 0 || !isdigit(name[35]) || !isdigit(name[36]))
        return false;
    // the two-digit form: read it as the one-digit form, then take the channel
    std::string one = name.substr(0, 35) + "1" + name.substr(37);
    if (!viddec::ParseRecName("/" + one, info)) return false;
    // The name counts channels from 1 and the result from 0: digits "12" give channel 11.
    info.channel = (name[35] - '0') * 10 + (name[36] - '0') - 1;
    return true;
}

void RunSearch(std::shared_ptr<Search> s, std::string folder, int channel, int type, int beginSecond, int endSecond) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
        ::closedir(d);
    } else if (errno != ENOENT && errno != ENOTDIR) {
        // a day without recordings has no folder; any other refusal is a failure
        const int error = errno;
        // The error number was saved first, since locking and the callback may change errno.
        std::lock_guard g(s->cbMu);
        if (!s->stop && s->msgCb) s->msgCb(RECVIEW_SEARCH_FAILED, error, s->msgUser);
        return;
    }
    // readdir gives no useful order; sorting makes the reports come in name order.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        if (s->stop) return;
        const std::string path = folder + n;
        struct stat st {};
        // Skips "." and "..", other folders, and files that vanished since the listing.
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        _tagRecFileInfo info{};
        if (!ReadName(path, info)) continue;
        if (channel >= 0 && info.channel != channel) continue;
        if (type >= 0 && info.alarm != type) continue;
        const int b = info.start.wHour * 3600 + info.start.wMinute * 60 + info.start.wSecond;
        int e = info.end.wHour * 3600 + info.end.wMinute * 60 + info.end.wSecond;
        // Start 23:59:50 and end 00:00:10 give b = 86390 and e = 10, so e becomes 86399 and the
        // overlap test stays within the searched day.
        if (e < b) e = 24 * 3600 - 1;  // runs past midnight
        if (e < beginSecond || b > endSecond) continue;
        RECVIEW_LocalRecord rec{};
        const std::wstring wide = port::Utf8ToWide(path);
        const size_t k = std::min<size_t>(wide.size(), 259);
        std::wmemcpy(rec.path, wide.data(), k);
        rec.path[k] = 0;
        const size_t u = std::min(path.size(), sizeof rec.utf8Path - 1);
        std::memcpy(rec.utf8Path, path.data(), u);
        rec.utf8Path[u] = 0;
        rec.channel = info.channel;
        rec.fileLength = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(st.st_size);
        rec.recordType = info.alarm;
        rec.begin = info.start;
        rec.end = info.end;
        // The raw end is compared again to tell a clipped end from a real 23:59:59; only the
        // clipped one moves 86400 seconds on.
        if (e == 24 * 3600 - 1 && info.end.wHour * 3600 + info.end.wMinute * 60 + info.end.wSecond < b)
            AddSecondsToSystemTime(rec.end, info.end, 24 * 3600);  // the next day
        // Held during the callback, so replacing a callback waits for the running one; `stop` is
        // read again because the wait may have been long.
        std::lock_guard g(s->cbMu);
        if (s->stop) return;
        if (s->dataCb) s->dataCb(&rec, s->dataUser);
    }
    std::lock_guard g(s->cbMu);
    if (!s->stop && s->msgCb) s->msgCb(RECVIEW_SEARCH_FINISHED, 0, s->msgUser);
}

}  // namespace

namespace recview {

std::string CurrentRoot() {
    std::lock_guard g(L().mu);
    return L().initialised ? L().root : std::string();
}

bool IsBeingWritten(const std::string& path) {
    std::vector<RECVIEW_HANDLE> open;
    {
        std::lock_guard g(L().mu);
        // Copies the handles so that `mu` is free during the lookups; a handle closed meanwhile is
        // simply not found and skipped.
        open = L().open;
    }
    for (RECVIEW_HANDLE h : open)
        if (auto r = L().recs.Get(h); r && r->Path() == path) return true;
    return false;
}

}  // namespace recview

RECVIEW_API int32_t RECVIEW_Initialize(uint32_t, const wchar_t* folder, int32_t, int32_t, int32_t) {
    Lib& lib = L();
    const std::string root = RootFrom(Narrow(folder));
    {
        std::lock_guard g(lib.mu);
        if (lib.initialised && lib.root == root) return 0;
    }
    // Must run without `mu`, which it locks itself. It also leaves `writerThread` empty, and
    // assigning a new thread over a joinable one would end the process.
    RECVIEW_UnInitialize();
    std::lock_guard g(lib.mu);
    lib.root = root;
    {
        std::lock_guard w(lib.wmu);
        // Still true from the previous shutdown; the new writer would otherwise exit as soon as
        // its list was empty.
        lib.stop = false;
    }
    lib.writerThread = std::thread(WriterLoop);
    lib.initialised = true;
    return 0;
}

// Must not be called from a recording report: those run on the writer thread, which this function
// waits for and joins.
RECVIEW_API int32_t RECVIEW_UnInitialize() {
    Lib& lib = L();
    std::vector<RECVIEW_HANDLE> open;
    std::thread writer;
    {
        std::lock_guard g(lib.mu);
        if (!lib.initialised) return 0;
        lib.initialised = false;
        open.swap(lib.open);
        writer = std::move(lib.writerThread);
    }
    for (RECVIEW_HANDLE h : open)
        if (auto r = lib.recs.Remove(h)) CloseRec(r);
    {
        std::unique_lock w(lib.wmu);
        // The writer has to keep running until every closed recording is finished; only then is it
        // told to stop.
        lib.idle.wait(w, [&] { return lib.finishing == 0; });
        lib.stop = true;
        lib.wcv.notify_all();
    }
    if (writer.joinable()) writer.join();
    return 0;
}

RECVIEW_API int32_t RECVIEW_SetLanguage(const wchar_t*) { return 0; }

RECVIEW_API int32_t RECVIEW_OpenRecHandle(const wchar_t* identity, int32_t, int32_t channel, int32_t recordType,
                                          RECVIEW_HANDLE* handle) {
    if (!handle) return 1;
    *handle = 0;
    const std::string id = Narrow(identity);
    if (id.empty() || channel < 0 || channel > 98) return 1;
    Lib& lib = L();
    // Held from the limit check to the push, so two callers cannot both take the last place and
    // RECVIEW_UnInitialize cannot miss a new handle.
    std::lock_guard g(lib.mu);
    if (!lib.initialised || lib.open.size() >= kMaxOpen) return 1;
    auto r = std::make_shared<Rec>();
    r->channel = channel;
    // Any nonzero type is stored as 1, so 5 becomes an alarm recording.
    r->type = recordType == 0 ? 0 : 1;
    GetLocalTime(r->start);
    r->start.wMilliseconds = 0;
    auto folder = port::SafeJoin(lib.root, {port::CleanPathComponent(id),
                                            DayFolderName(r->start.wYear, r->start.wMonth, r->start.wDay)});
    if (!folder) return 1;
    r->folder = *folder + "/";
    {
        std::lock_guard p(r->pathMu);
        // A provisional path, so RECVIEW_GetFileName has an answer before the file exists;
        // OpenFile replaces it if it had to use a later second.
        r->path = r->folder + NameFor(*r, r->start);
    }
    const RECVIEW_HANDLE h = lib.recs.Add(r);
    if (!h) return 1;
    lib.open.push_back(h);
    *handle = h;
    return 0;
}

RECVIEW_API int32_t RECVIEW_SetRecMsgCB(RECVIEW_HANDLE handle, void* user, RECVIEW_RecMsgCB callback) {
    auto r = L().recs.Get(handle);
    if (!r) return 1;
    std::lock_guard g(r->cbMu);
    r->cb = callback;
    r->user = callback ? user : nullptr;
    return 0;
}

RECVIEW_API int32_t RECVIEW_InputRecData(RECVIEW_HANDLE handle, const uint8_t* data, int32_t length, uint32_t frameType,
                                         int32_t, int32_t) {
    if (!data || length <= 0 || uint32_t(length) > streamplay::kMaxFrame) return 1;
    auto r = L().recs.Get(handle);
    if (!r) return 1;
    const uint32_t tag = viddec::FrameTag(frameType);
    // the player's files stamp their frames in microseconds
    const uint64_t stamp =
        uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - r->started).count()) + 1;
    bool schedule = false;
    {
        std::lock_guard g(r->qmu);
        if (r->closing) return 1;
        if (r->dropping) {
            // Dropped frames still return 0. The key frame that ends the dropping goes through the
            // limit test below and starts a new drop if the queue is still full.
            if (tag != kTagKey) return 0;
            r->dropping = false;
        }
        // With 8,000,000 bytes queued, a frame of 400,000 would exceed 8,388,608 and is dropped. A
        // head passes this test whatever its size, but not the dropping check above.
        if (r->queued + size_t(length) > kQueueLimit && tag != kTagHead) {
            // the disk does not keep up: drop up to the next key frame
            r->dropping = true;
            r->overrunReported = false;
            if (!r->scheduled) schedule = r->scheduled = true;
        } else {
            std::vector<uint8_t> bytes;
            if (!r->spare.empty()) {
                bytes = std::move(r->spare.back());
                r->spare.pop_back();
            }
            // A reused buffer keeps its capacity, so a frame that fits is copied without
            // allocating.
            bytes.assign(data, data + length);
            r->queue.push_back(Frame{std::move(bytes), tag, stamp});
            r->queued += size_t(length);
            if (!r->scheduled) schedule = r->scheduled = true;
        }
    }
    if (schedule) Schedule(r);
    return 0;
}

RECVIEW_API int32_t RECVIEW_CloseRecHandle(RECVIEW_HANDLE handle) {
    Lib& lib = L();
    // Remove hands the recording to one caller only; a second close of the same handle returns 1.
    auto r = lib.recs.Remove(handle);
    if (!r) return 1;
    {
        std::lock_guard g(lib.mu);
        std::erase(lib.open, handle);
    }
    CloseRec(r);
    return 0;
}

RECVIEW_API int32_t RECVIEW_GetFileName(RECVIEW_HANDLE handle, wchar_t* out, int32_t chars) {
    if (!out || chars <= 0) return 1;
    out[0] = 0;
    auto r = L().recs.Get(handle);
    if (!r) return 1;
    const std::wstring wide = port::Utf8ToWide(r->Path());
    // Leaves room for the terminator: with `chars` = 1 the result is an empty string.
    const size_t k = std::min<size_t>(wide.size(), size_t(chars) - 1);
    std::wmemcpy(out, wide.data(), k);
    out[k] = 0;
    return 0;
}

RECVIEW_API int32_t RECVIEW_OpenSearchHandle(RECVIEW_HANDLE* handle) {
    if (!handle) return 1;
    *handle = L().searches.Add(std::make_shared<Search>());
    return *handle ? 0 : 1;
}

RECVIEW_API int32_t RECVIEW_SetSearchMsgCB(RECVIEW_HANDLE handle, void* user, RECVIEW_SearchMsgCB callback) {
    auto s = L().searches.Get(handle);
    if (!s) return 1;
    std::lock_guard g(s->cbMu);
    s->msgCb = callback;
    s->msgUser = user;
    return 0;
}

RECVIEW_API int32_t RECVIEW_SetSearchDataCB(RECVIEW_HANDLE handle, void* user, RECVIEW_SearchDataCB callback) {
    auto s = L().searches.Get(handle);
    if (!s) return 1;
    std::lock_guard g(s->cbMu);
    s->dataCb = callback;
    s->dataUser = user;
    return 0;
}

RECVIEW_API int32_t RECVIEW_StartSearch(RECVIEW_HANDLE handle, const wchar_t* identity, int32_t channel,
                                        int32_t recordType, int32_t year, int32_t month, int32_t day,
                                        int32_t beginSecond, int32_t endSecond) {
    auto s = L().searches.Get(handle);
    const std::string id = Narrow(identity);
    // A finished run leaves its thread joinable, so RECVIEW_StopSearch is needed before the handle
    // can search again. The day is not checked against the month: 2024-02-31 passes and normally
    // just finds no folder.
    if (!s || s->thread.joinable() || id.empty() || year < 1970 || year > 9999 || month < 1 || month > 12 ||
        day < 1 || day > 31)
        return 1;
    std::string root;
    {
        std::lock_guard g(L().mu);
        if (!L().initialised) return 1;
        root = L().root;
    }
    auto folder = port::SafeJoin(root, {port::CleanPathComponent(id), DayFolderName(year, month, day)});
    if (!folder) return 1;
    // Stop leaves the flag set, and the new run would end at once without this reset.
    s->stop = false;
    s->thread = std::thread(RunSearch, s, *folder + "/", channel, recordType, std::max(0, beginSecond),
                            std::min(24 * 3600 - 1, endSecond));
    return 0;
}

RECVIEW_API int32_t RECVIEW_StopSearch(RECVIEW_HANDLE handle) {
    auto s = L().searches.Get(handle);
    if (!s) return 1;
    s->Stop();
    return 0;
}

RECVIEW_API int32_t RECVIEW_CloseSearchHandle(RECVIEW_HANDLE handle) {
    // Removing the handle first keeps new calls from finding the search while Stop waits for its
    // thread.
    auto s = L().searches.Remove(handle);
    if (!s) return 1;
    s->Stop();
    return 0;
}
