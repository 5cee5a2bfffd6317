/*
 * Answers offline file and task requests on connections of main type 6 and keeps, per server,
 * which device has which task waiting. The file list is rebuilt on each call from the server's
 * finished uploads plus the files added through OfflineTasksAddFile, while tasks, results and
 * logged requests live in a Store guarded by one mutex. A task enters the pending map through a
 * set request. When OfflineTasksDeviceOnline is called for its device, the task is taken out, its
 * file is applied according to the kind, and it moves to the done list. The remaining functions
 * let a console or a test inspect, seed and reset that state.
 */
#include "offline_tasks.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <sstream>

#include "device_config.h"
#include "server.h"
#include "sim_util.h"

namespace fleetsim {
namespace {

// A file record in an answer is the 232-byte upload record with an id in front and a stored time
// behind, 256 bytes in all. Device ids in request lists take 32 bytes each.
constexpr size_t kUploadRec = 232, kFileRec = 256, kTaskRec = 100, kIdno = 32;
constexpr uint32_t kOfflineUploadKind = 7;
constexpr int32_t kSeededIds = 500000;  // ids of files put in by tests (above any upload's)

// A file as the requests see it. Files() builds these as copies, so changing one does not change
// the upload or the store.
struct OflFile {
    int32_t id = 0;
    std::vector<uint8_t> record;  // 232 bytes
    uint8_t stored[16] = {};      // SYSTEMTIME
    std::string content;
};

// The raw record is the only copy of the task's fields: number at 0, device at 4, kind at 44, file
// id at 48, creation time at 52.
struct OflTask {
    std::vector<uint8_t> record;  // 100 bytes
    bool done = false;
};

// All state of one server. Hold Lock() for every access, including reads, since even listing files
// can write to storedTimes.
struct Store {
    std::map<int32_t, OflFile> seeded;
    std::map<int32_t, std::vector<uint8_t>> storedTimes;  // upload id -> when first seen
    // A device has at most one waiting task; assigning a new one replaces the old without moving
    // it to `done`.
    std::map<std::string, OflTask> pending;               // device -> its task
    // A list and not a map, because one device can finish several tasks over time.
    std::vector<std::pair<std::string, OflTask>> done;
    std::map<std::string, std::string> wifiAreas;
    std::map<uint16_t, std::vector<std::vector<uint8_t>>> requests;
    int32_t nextTask = 1;
    int32_t nextSeeded = kSeededIds;
    // Nonzero makes the set commands (76, 78, 80, 86) fail with this code; the queries 72 and 74
    // still answer normally.
    int result = 0;
};

// Not recursive: a function here that holds it must not call another that takes it, such as
// OfflineTasksOf or SetOfflineTasksResult.
std::mutex& Lock() {
    static std::mutex m;
    return m;
}

// One store per server (and port: a new server at the same address starts empty).
std::map<std::pair<const Server*, uint16_t>, Store>& Stores() {
    static std::map<std::pair<const Server*, uint16_t>, Store> s;
    return s;
}

// Creates an empty store on first use. The reference stays valid while other stores are added, but
// not across ClearOfflineTasks, so use it only under Lock().
Store& StoreOf(Server& server) { return Stores()[{&server, server.port()}]; }

void NowTime(uint8_t* p) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // Field order is year, month, day of week, day, hour, minute, second, milliseconds, in local
    // time. tm counts years from 1900 and months from 0, hence the offsets.
    const uint16_t v[8] = {uint16_t(tm.tm_year + 1900), uint16_t(tm.tm_mon + 1), uint16_t(tm.tm_wday),
                           uint16_t(tm.tm_mday),        uint16_t(tm.tm_hour),    uint16_t(tm.tm_min),
                           uint16_t(tm.tm_sec),         0};
    for (int i = 0; i < 8; ++i) PutU16(p + 2 * i, v[i]);
}

// A SYSTEMTIME as one comparable number (the day of week and milliseconds left out).
uint64_t TimeKey(const uint8_t* p) {
    const uint64_t y = GetU16(p), mo = GetU16(p + 2), d = GetU16(p + 6), h = GetU16(p + 8), mi = GetU16(p + 10),
                   s = GetU16(p + 12);
    // Each factor exceeds the largest value of the field added after it, so keys sort like the
    // times: 10:00:00 adds 36000 and 09:59:59 adds 35999 on the same day. An all-zero time gives
    // 0, which the search takes as no time given.
    return ((((y * 13 + mo) * 32 + d) * 24 + h) * 60 + mi) * 60 + s;
}

std::string Lower(std::string s) {
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the cast.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every offline file: the uploads of kind 7 (id = upload slot + 1) and the seeded ones.
std::vector<OflFile> Files(Server& server, Store& store) {
    std::vector<OflFile> out;
    const auto uploads = server.data().uploads();
    for (size_t i = 0; i < uploads.size(); ++i) {
        const auto& u = uploads[i];
        // The size test comes before the kind is read, so a short request is never read past its
        // end. Skipped uploads still use up their slot number: with another kind in slot 0 and an
        // offline file in slot 1, the file's id is 2.
        if (!u.ended || u.request.size() < 40 + kUploadRec || GetU32(u.request.data()) != kOfflineUploadKind) continue;
        OflFile f;
        f.id = int32_t(i + 1);
        f.record.assign(u.request.begin() + 40, u.request.begin() + 40 + long(kUploadRec));
        // The time is fixed when an upload is first listed and reused afterwards; without this the
        // stored time would move with every request and time searches would shift.
        auto& when = store.storedTimes[f.id];
        if (when.empty()) {
            when.assign(16, 0);
            NowTime(when.data());
        }
        std::memcpy(f.stored, when.data(), 16);
        f.content.assign(u.data.begin(), u.data.end());
        out.push_back(std::move(f));
    }
    for (const auto& [id, f] : store.seeded) out.push_back(f);
    return out;
}

// Layout: id at 0, upload record at 4 to 235, four zero bytes, stored time at 240 to 255.
std::vector<uint8_t> FileRecord(const OflFile& f) {
    std::vector<uint8_t> r(kFileRec, 0);
    PutU32(r.data(), uint32_t(f.id));
    std::memcpy(&r[4], f.record.data(), kUploadRec);
    std::memcpy(&r[240], f.stored, 16);
    return r;
}

// The result points into `files`, so callers keep that vector in a named local for as long as they
// use it. Null when no file has the id.
const OflFile* FindFile(const std::vector<OflFile>& files, int32_t id) {
    for (const auto& f : files)
        if (f.id == id) return &f;
    return nullptr;
}

std::string Idno(const uint8_t* p, size_t n) { return Text(p, n); }

// A new task of `device` for the file.
OflTask NewTask(Store& store, const std::string& device, int32_t fileId, int32_t kind) {
    // Takes the next task number, so call it only under Lock(). Bytes 68 to 99 of the record stay
    // zero.
    OflTask t;
    t.record.assign(kTaskRec, 0);
    PutU32(t.record.data(), uint32_t(store.nextTask++));
    PutText(&t.record[4], 39, device);
    PutU32(&t.record[44], uint32_t(kind));
    PutU32(&t.record[48], uint32_t(fileId));
    NowTime(&t.record[52]);
    return t;
}

// Takes the fleet lock while Answer already holds Lock(). Code that holds the fleet lock must
// therefore not call into this file, or the two could deadlock.
bool KnownDevice(Server& server, const std::string& idno) {
    std::lock_guard g(server.fleetLock());
    for (const auto& v : server.fleet().vehicles)
        for (const auto& d : v.devices)
            if (d.idno == idno) return true;
    return false;
}

// The answer's body; `result` the header's result byte.
std::vector<uint8_t> Answer(Server& server, uint16_t cmd, const std::vector<uint8_t>& req, int& result) {
    std::vector<uint8_t> body;
    std::lock_guard g(Lock());
    Store& store = StoreOf(server);
    // Logged before any check, so OfflineTasksRequests also returns requests that are then
    // refused.
    store.requests[cmd].push_back(req);
    const bool set = cmd == 76 || cmd == 78 || cmd == 80 || cmd == 86;
    if (set && store.result) {
        result = store.result;
        return body;
    }
    // The set commands answer with a single 32-bit count of the tasks set or removed.
    auto affected = [&body](uint32_t n) {
        body.assign(4, 0);
        PutU32(body.data(), n);
    };
    // File search: kind at 0 (0 matches all), four values at 4, begin time at 20, end time at 36,
    // name filter at 52. The answer is a count followed by the 256-byte records.
    if (cmd == 72) {
        if (req.size() < 116) {
            result = 1;
            return body;
        }
        const uint32_t kind = GetU32(req.data());
        const std::string filter = Lower(Text(&req[52], 64));
        const bool timed = TimeKey(&req[20]) != 0 || TimeKey(&req[36]) != 0;
        std::vector<std::vector<uint8_t>> match;
        for (const auto& f : Files(server, store)) {
            const uint8_t* r = f.record.data();
            if (kind && GetU32(r + 108) != kind) continue;
            bool family = true;
            for (int i = 0; i < 4; ++i) family = family && r[112 + i] == uint8_t(GetU32(&req[4 + 4 * i]));
            if (!family) continue;
            // Both bounds are inclusive, and both apply as soon as either one is nonzero.
            if (timed && (TimeKey(f.stored) < TimeKey(&req[20]) || TimeKey(f.stored) > TimeKey(&req[36]))) continue;
            if (!filter.empty() && Lower(Text(r, 64)).find(filter) == std::string::npos) continue;
            match.push_back(FileRecord(f));
        }
        body.assign(4, 0);
        PutU32(body.data(), uint32_t(match.size()));
        for (const auto& m : match) body.insert(body.end(), m.begin(), m.end());
    } else if (cmd == 74) {
        if (req.size() < 44) {
            result = 1;
            return body;
        }
        auto it = store.pending.find(Idno(req.data(), 40));
        if (it == store.pending.end()) return body;  // no task: an empty body
        body = it->second.record;
        const auto files = Files(server, store);
        const OflFile* f = FindFile(files, int32_t(GetU32(&body[48])));
        std::vector<uint8_t> rec(kFileRec, 0);
        if (f) rec = FileRecord(*f);
        body.insert(body.end(), rec.begin(), rec.end());
    } else if (cmd == 76) {
        if (req.size() < kTaskRec) {
            result = 1;
            return body;
        }
        const std::string dev = Idno(&req[4], 40);
        if (dev.empty() || !KnownDevice(server, dev)) {
            result = 2;
            return body;
        }
        store.pending[dev] = NewTask(store, dev, int32_t(GetU32(&req[48])), int32_t(GetU32(&req[44])));
        affected(1);
    } else if (cmd == 86) {
        if (req.size() < 44) {
            result = 1;
            return body;
        }
        const int32_t fileId = int32_t(GetU32(req.data())), kind = int32_t(GetU32(&req[4]));
        const uint64_t n = GetU32(&req[8]);
        uint32_t count = 0;
        // The list ends at the stated count or at the last whole entry, whichever comes first: a
        // 108-byte request that claims 5 devices holds 2, since 44 + 2 * 32 = 108. The 64-bit
        // count keeps the product from wrapping.
        for (uint64_t i = 0; i < n && 44 + kIdno * (i + 1) <= req.size(); ++i) {
            const std::string dev = Idno(&req[44 + kIdno * i], kIdno);
            if (dev.empty()) continue;
            store.pending[dev] = NewTask(store, dev, fileId, kind);
            ++count;
        }
        affected(count);
    } else if (cmd == 78) {
        if (req.size() < 80) {
            result = 1;
            return body;
        }
        // Copies the waiting task of the device named at 0 to the devices listed from offset 80;
        // result 2 when that device has none.
        auto src = store.pending.find(Idno(req.data(), 40));
        if (src == store.pending.end()) {
            result = 2;
            return body;
        }
        // Read before the loop because the source device may itself be in the list, and its record
        // is then replaced.
        const int32_t fileId = int32_t(GetU32(&src->second.record[48])), kind = int32_t(GetU32(&src->second.record[44]));
        const uint64_t n = GetU32(&req[44]);
        uint32_t count = 0;
        for (uint64_t i = 0; i < n && 80 + kIdno * (i + 1) <= req.size(); ++i) {
            const std::string dev = Idno(&req[80 + kIdno * i], kIdno);
            if (dev.empty()) continue;
            store.pending[dev] = NewTask(store, dev, fileId, kind);
            ++count;
        }
        affected(count);
    } else if (cmd == 80) {
        const uint64_t n = req.size() >= 4 ? GetU32(req.data()) : 0;
        uint32_t count = 0;
        for (uint64_t i = 0; i < n && 4 + kIdno * (i + 1) <= req.size(); ++i)
            count += uint32_t(store.pending.erase(Idno(&req[4 + kIdno * i], kIdno)));
        affected(count);
    }
    return body;
}

// Reads and discards until the client closes, a stop is requested or 20 polls of up to 100 ms have
// passed, so the client gets time to take the answer and close first.
void DrainClient(int fd, const std::atomic<bool>& stop) {
    char buf[1024];
    for (int waited = 0; !stop && waited < 2000; waited += 100) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 100) > 0 && recv(fd, buf, sizeof buf, 0) <= 0) return;
    }
}

}  // namespace

// Offline tasks use connections only, so no datagram is claimed here.
bool OfflineTasksDatagram(Server&, const uint8_t*, size_t, const std::string&, const FeatureReply&) { return false; }

bool OfflineTasksConnection(Server& server, int fd, const uint8_t* head, const std::vector<uint8_t>& body,
                            const std::string&, const std::atomic<bool>& stop) {
    const uint8_t mainType = head[5];
    const uint16_t cmd = GetU16(head + 6);
    // Returning false before anything is sent leaves the connection untouched for another handler.
    if (mainType != 6 || !(cmd == 72 || cmd == 74 || cmd == 76 || cmd == 78 || cmd == 80 || cmd == 86)) return false;
    int result = 0;
    const std::vector<uint8_t> answer = Answer(server, cmd, body, result);
    // The reply carries the request's command plus one, so 72 is answered by 73. A failed request
    // gets the header alone, with body length 0.
    auto m = Message(mainType, uint16_t(cmd + 1), uint8_t(result), GetU16(head + 2), "", result ? 0 : answer.size());
    if (!result && !answer.empty()) std::memcpy(&m[kHead], answer.data(), answer.size());
    if (SendAll(fd, m.data(), m.size())) DrainClient(fd, stop);
    return true;
}

bool OfflineTasksConsole(Server& server, const std::string& line, std::string& answer) {
    std::istringstream in(line);
    std::string word, what;
    in >> word >> what;
    if (word != "ofl") return false;
    std::ostringstream out;
    if (what == "tasks") {
        // No lock is held at this point because OfflineTasksOf takes it; the "files" branch below
        // has to lock for itself.
        for (const auto& t : OfflineTasksOf(server))
            out << t.idno << " task " << t.taskNumber << " file " << t.fileId << " kind " << t.kind << ' '
                << (t.done ? "done" : "pending") << '\n';
    } else if (what == "files") {
        std::lock_guard g(Lock());
        Store& store = StoreOf(server);
        for (const auto& f : Files(server, store))
            out << f.id << ' ' << Text(f.record.data(), 64) << " kind " << GetU32(&f.record[108]) << ' '
                << Text(&f.record[116], 116) << '\n';
    } else if (what == "result") {
        int code = 0;
        in >> code;
        SetOfflineTasksResult(server, code);
        out << "offline set requests answer " << code << '\n';
    } else {
        return false;
    }
    answer = out.str();
    return true;
}

// Runs the device's waiting task, if there is one. The task counts as done even when its file is
// gone or its kind is neither 3 nor 4.
void OfflineTasksDeviceOnline(Server& server, const std::string& idno) {
    std::string config;
    // Kept apart from `config` so that an empty file is still passed on as a configuration.
    bool setConfig = false;
    {
        std::lock_guard g(Lock());
        Store& store = StoreOf(server);
        auto it = store.pending.find(idno);
        if (it == store.pending.end()) return;
        OflTask task = std::move(it->second);
        store.pending.erase(it);
        const int32_t fileId = int32_t(GetU32(&task.record[48]));
        const int32_t kind = int32_t(GetU32(&task.record[44]));
        const auto files = Files(server, store);
        if (const OflFile* f = FindFile(files, fileId)) {
            if (kind == 3) config = f->content, setConfig = true;
            if (kind == 4) store.wifiAreas[idno] = f->content;
        }
        task.done = true;
        store.done.emplace_back(idno, std::move(task));
    }
    // Called after the block above has released Lock(), using a copy of the content, so nothing in
    // that call runs under this file's mutex.
    if (setConfig) SetDeviceConfigFile(idno, config);
}

std::string OfflineTasksConsoleHelp() {
    return "ofl tasks\tprints the offline tasks of the devices (pending or done)\n"
           "ofl files\tprints the offline files the platform holds\n"
           "ofl result CODE\toffline task requests answer CODE (0: success)\n";
}

// Drops the state of all servers, including logged requests and forced results; numbering starts
// over at the next use.
void ClearOfflineTasks() {
    std::lock_guard g(Lock());
    Stores().clear();
}

std::vector<OfflineTaskState> OfflineTasksOf(Server& server) {
    std::lock_guard g(Lock());
    Store& store = StoreOf(server);
    const auto files = Files(server, store);
    std::vector<OfflineTaskState> out;
    auto add = [&](const std::string& idno, const OflTask& t) {
        OfflineTaskState s;
        s.idno = idno;
        s.taskNumber = int32_t(GetU32(t.record.data()));
        s.kind = int32_t(GetU32(&t.record[44]));
        s.fileId = int32_t(GetU32(&t.record[48]));
        s.done = t.done;
        if (const OflFile* f = FindFile(files, s.fileId)) s.fileName = Text(f->record.data(), 64);
        out.push_back(std::move(s));
    };
    // Waiting tasks come first in device order, then finished ones in the order they were
    // completed.
    for (const auto& [idno, t] : store.pending) add(idno, t);
    for (const auto& [idno, t] : store.done) add(idno, t);
    return out;
}

int32_t OfflineTasksAddFile(Server& server, const std::vector<uint8_t>& record, const std::string& content) {
    std::lock_guard g(Lock());
    Store& store = StoreOf(server);
    OflFile f;
    f.id = store.nextSeeded++;
    f.record.assign(kUploadRec, 0);
    // A shorter record is padded with zeros and a longer one cut at 232 bytes, so the fixed
    // offsets read elsewhere always exist.
    std::memcpy(f.record.data(), record.data(), std::min(record.size(), kUploadRec));
    NowTime(f.stored);
    f.content = content;
    const int32_t id = f.id;
    store.seeded[id] = std::move(f);
    return id;
}

std::string OfflineTasksWifiAreas(Server& server, const std::string& idno) {
    std::lock_guard g(Lock());
    Store& store = StoreOf(server);
    auto it = store.wifiAreas.find(idno);
    return it == store.wifiAreas.end() ? std::string() : it->second;
}

void SetOfflineTasksResult(Server& server, int result) {
    std::lock_guard g(Lock());
    StoreOf(server).result = result;
}

// Returns a copy, so the caller can go through it without the lock while further requests arrive.
std::vector<std::vector<uint8_t>> OfflineTasksRequests(Server& server, uint16_t command) {
    std::lock_guard g(Lock());
    Store& store = StoreOf(server);
    auto it = store.requests.find(command);
    return it == store.requests.end() ? std::vector<std::vector<uint8_t>>{} : it->second;
}

}  // namespace fleetsim
