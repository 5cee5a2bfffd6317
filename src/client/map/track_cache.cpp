/*
 * Stores vehicle tracks as files in one folder per server and user, and lists, loads and deletes
 * them. InitPath must succeed first, since the other methods build their paths from folder_. A
 * save turns the points into a byte image, which WriteFile puts on disk either in the calling
 * thread or, through a queue, in a saver thread started on first use. Loading checks the head and
 * then reads records up to the end of the file, in a current or an older layout. saveLock_ guards
 * the queue, the saving flag and the failure count, but not folder_.
 */
#include "track_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>

#include "client/alarm/alarm_record.h"
#include "fleetbase/common_settings.h"
#include "port/codepage.h"
#include "port/paths.h"

namespace {

bool ReadAll(int fd, void* buf, size_t n) {
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        const ssize_t k = ::read(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        // A return of 0 is the end of the file, so a partly filled buffer also counts as failure;
        // LoadTrack ends its loops on this.
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

bool WriteAll(int fd, const void* buf, size_t n) {
    const auto* p = static_cast<const uint8_t*>(buf);
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        // A signal that arrives before any byte was written is no error; the same bytes are tried
        // again.
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

// A name the cache accepts from its callers: one clean component, or a folder and
// a file both clean (what the listing gives back).
bool IsCacheName(const std::string& name) {
    if (name.empty()) return false;
    const size_t slash = name.find('/');
    if (slash == std::string::npos) return port::CleanPathComponent(name) == name;
    const std::string dir = name.substr(0, slash), file = name.substr(slash + 1);
    // Folders starting with a dot are refused, as ListAll skips them too. "/a.gps" fails because
    // its folder part is empty.
    return !dir.empty() && dir[0] != '.' && port::CleanPathComponent(dir) == dir &&
           port::CleanPathComponent(file) == file;
}

// Closes the descriptor on every way out of a method; -1 means there is nothing to close.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

CFileGPS& CFileGPS::Instance() {
    static CFileGPS cache;
    return cache;
}

bool CFileGPS::InitPath() {
    return InitPath(port::WideToUtf8(COMMONCONFIG_GetAppDataPath()), port::WideToUtf8(COMMONAPP_GetDirSvrIP()),
                    port::WideToUtf8(COMMONAPP_GetLoginUsr()));
}

bool CFileGPS::InitPath(const std::string& dataPath, const std::string& server, const std::string& user) {
    auto folder = port::SafeJoin(dataPath, {"GPSData", port::CleanPathComponent(server + "-" + user)});
    if (!folder) return false;
    // The slash is needed because file names are appended to folder_ directly.
    folder_ = *folder + "/";
    return port::MakeDirs(folder_);
}

std::string CFileGPS::PathOf(const std::string& fileName) const { return folder_ + fileName; }

std::vector<uint8_t> CFileGPS::Serialize(fleetbase::VehicleId vehicle, const std::string& vehicleText,
                                         const std::vector<_VehicleTrack_S*>& points) const {
    // Zero-filled, so a short vehicle text is padded with zeros. In the head the magic stands at
    // 0, the text at 16 (40 bytes at most, without terminator when full) and the id at 56.
    std::vector<uint8_t> bytes(kHeadSize + points.size() * sizeof(_VehicleTrack_S), 0);
    std::memcpy(bytes.data(), kMagic, sizeof kMagic);
    std::memcpy(bytes.data() + 16, vehicleText.data(), std::min<size_t>(vehicleText.size(), 40));
    const int32_t id = vehicle.value;
    std::memcpy(bytes.data() + 56, &id, 4);
    uint8_t* at = bytes.data() + kHeadSize;
    for (const _VehicleTrack_S* p : points) {
        // One null point voids the whole image; both save methods take the empty result as
        // failure.
        if (!p) return {};
        std::memcpy(at, p, sizeof(_VehicleTrack_S));
        at += sizeof(_VehicleTrack_S);
    }
    return bytes;
}

bool CFileGPS::WriteFile(const std::string& folder, const std::string& fileName,
                         const std::vector<uint8_t>& bytes) const {
    const std::string name = port::CleanPathComponent(fileName);
    const std::string path = folder + name;
    struct stat st {};
    // lstat also finds a link whose target is gone, so such a name counts as taken.
    if (::lstat(path.c_str(), &st) == 0) return false;  // the first file of a span is kept
    // written whole under a temporary name, then renamed into place
    std::string tmp = folder + ".saving-XXXXXX";
    Fd f;
    // The temporary file lies in the same folder because a rename cannot cross file systems.
    // Without a ".gps" ending it stays out of ListAll if a crash leaves it behind.
    f.fd = ::mkstemp(tmp.data());
    if (f.fd < 0) return false;
    bool ok = WriteAll(f.fd, bytes.data(), bytes.size());
    // Flushed before the rename, so that after a crash the final name does not stand for data that
    // never reached the disk.
    ok = ok && ::fsync(f.fd) == 0;
    // The close comes first in the expression so that it runs even after a failed write; setting
    // -1 then keeps Fd from closing the number twice.
    ok = ::close(f.fd) == 0 && ok;
    f.fd = -1;
    // never over a file that appeared meanwhile
    ok = ok && ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

bool CFileGPS::SaveTrack(fleetbase::VehicleId vehicle, const std::string& vehicleText, const std::string& fileName,
                         const std::vector<_VehicleTrack_S*>& points) {
    if (points.empty() || folder_.empty() || fileName.empty()) return false;
    const std::vector<uint8_t> bytes = Serialize(vehicle, vehicleText, points);
    return !bytes.empty() && WriteFile(folder_, fileName, bytes);
}

bool CFileGPS::SaveTrackLater(fleetbase::VehicleId vehicle, const std::string& vehicleText, const std::string& fileName,
                              const std::vector<_VehicleTrack_S*>& points) {
    if (points.empty() || folder_.empty() || fileName.empty()) return false;
    // The points are copied into bytes here, so the caller may reuse them once this returns. The
    // folder is copied too: a later InitPath for another user does not redirect a queued save.
    Pending p{folder_, fileName, Serialize(vehicle, vehicleText, points)};
    if (p.bytes.empty()) return false;
    std::lock_guard g(saveLock_);
    saves_.push_back(std::move(p));
    // Tested and started under saveLock_, so two callers cannot both start a thread.
    if (!saver_.joinable()) saver_ = std::thread([this] { SaveLoop(); });
    saveCv_.notify_all();
    return true;
}

void CFileGPS::SaveLoop() {
    std::unique_lock l(saveLock_);
    for (;;) {
        saveCv_.wait(l, [this] { return stopSaving_ || !saves_.empty(); });
        // Tested after the wait rather than stopSaving_ itself, so a stop request still lets the
        // queue drain.
        if (saves_.empty()) return;  // stopping with nothing left
        Pending p = std::move(saves_.front());
        saves_.pop_front();
        // The entry has left the queue but is not on disk yet; this flag keeps WaitSaved waiting
        // meanwhile.
        saving_ = true;
        // Unlocked during the disk work so that SaveTrackLater can go on queueing.
        l.unlock();
        const bool ok = WriteFile(p.folder, p.fileName, p.bytes);
        l.lock();
        saving_ = false;
        if (!ok) ++failedSaves_;
        saveCv_.notify_all();
    }
}

int CFileGPS::WaitSaved() {
    std::unique_lock l(saveLock_);
    saveCv_.wait(l, [this] { return saves_.empty() && !saving_; });
    // Gives the failures since the previous call and resets the count, so each one is reported
    // once.
    return std::exchange(failedSaves_, 0);
}

CFileGPS::~CFileGPS() {
    {
        std::lock_guard g(saveLock_);
        stopSaving_ = true;  // what is queued is still written
    }
    saveCv_.notify_all();
    // Waits until the queue is written; the thread uses this object's members and must end before
    // they go.
    if (saver_.joinable()) saver_.join();
}

CFileGPS::Kind CFileGPS::ReadHead(int fd, fleetbase::VehicleId& vehicle, std::string& vehicleText) {
    uint8_t head[kHeadSize];
    // Reading exactly the head leaves the descriptor at the first record, where LoadTrack
    // continues. The outputs stay untouched when the result is kNone.
    if (!ReadAll(fd, head, sizeof head)) return Kind::kNone;
    Kind kind = Kind::kNone;
    if (std::memcmp(head, kMagic, sizeof kMagic) == 0) kind = Kind::kCurrent;
    else if (std::memcmp(head, kOldMagic, sizeof kOldMagic) == 0) kind = Kind::kOlder;
    if (kind == Kind::kNone) return kind;
    int32_t id = 0;
    std::memcpy(&id, head + 56, 4);
    vehicle = fleetbase::VehicleId(id);
    vehicleText = alarmrec::FieldText(reinterpret_cast<const char*>(head + 16), 40);
    return kind;
}

bool CFileGPS::ReadHeader(const std::string& fileName, fleetbase::VehicleId& vehicle) {
    if (!IsCacheName(fileName)) return false;
    Fd f;
    // O_NOFOLLOW makes the open fail when the file itself is a link.
    f.fd = ::open(PathOf(fileName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (f.fd < 0) return false;
    std::string text;
    return ReadHead(f.fd, vehicle, text) != Kind::kNone;
}

bool CFileGPS::LoadTrack(const std::string& fileName, std::vector<_VehicleTrack_S*>& points, fleetbase::VehicleId& vehicle,
                         std::string& vehicleText, CObjPool<_VehicleTrack_S>& pool, track::Rules& rules) {
    if (!IsCacheName(fileName)) return false;
    Fd f;
    f.fd = ::open(PathOf(fileName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (f.fd < 0) return false;
    const Kind kind = ReadHead(f.fd, vehicle, vehicleText);
    if (kind == Kind::kNone) return false;
    if (kind == Kind::kCurrent) {
        for (;;) {
            _VehicleTrack_S* r = pool.Alloc();
            // Records are read straight into pool objects. At the end of the file, or at a record
            // cut short, the last object goes back to the pool and the records before it still
            // count as a good load.
            if (!ReadAll(f.fd, r, sizeof *r)) {
                pool.Free(r);  // the unused last record
                break;
            }
            points.push_back(r);
        }
        return true;
    }
    std::vector<uint8_t> rec(kOldRecordSize);
    while (ReadAll(f.fd, rec.data(), rec.size())) {
        // The assignment below clears the record first, since only the position data and the
        // vehicle number are filled from the older layout.
        _VehicleTrack_S* r = pool.Alloc();
        *r = _VehicleTrack_S{};
        std::memcpy(&r->Gps, rec.data() + 72, sizeof r->Gps);
        const std::string idno = alarmrec::FieldText(reinterpret_cast<const char*>(rec.data() + 4), 31);
        std::memcpy(r->szVehiIDNO, idno.data(), idno.size());
        points.push_back(r);
        // Applied after the append, with the index of the new record, so the rules can see the
        // points before it.
        rules.Apply(points, points.size() - 1, track::Rules::kOlderFile);
    }
    return true;
}

bool CFileGPS::DeleteFile(const std::string& fileName) {
    // With an empty folder_ the name would be taken relative to the working directory.
    if (!IsCacheName(fileName) || folder_.empty()) return false;
    return ::unlink(PathOf(fileName).c_str()) == 0;
}

std::vector<CFileGPS::Listed> CFileGPS::ListAll() {
    std::vector<Listed> out;
    if (folder_.empty()) return out;
    // Adds the tracks of one folder to the result and returns the names of its subfolders.
    auto scan = [&](const std::string& rel) {
        std::vector<std::string> subdirs;
        DIR* d = ::opendir((folder_ + rel).c_str());
        if (!d) return subdirs;
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            struct stat st {};
            if (::lstat((folder_ + rel + name).c_str(), &st) != 0) continue;  // links are not followed
            if (S_ISDIR(st.st_mode)) {
                if (name[0] != '.') subdirs.push_back(name);
                continue;
            }
            // At least 5 bytes, so a file named just ".gps" is left out.
            if (!S_ISREG(st.st_mode) || name.size() < 5 || name.compare(name.size() - 4, 4, ".gps") != 0) continue;
            Listed l;
            l.name = rel + name;
            // A file with an unknown or incomplete head is left out of the list.
            if (!ReadHeader(l.name, l.vehicleId)) continue;
            std::tm tm{};
            const time_t t = st.st_mtime;
            localtime_r(&t, &tm);
            wchar_t buf[40];
            std::swprintf(buf, 40, L"%4d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                          tm.tm_hour, tm.tm_min, tm.tm_sec);
            l.written = buf;
            out.push_back(std::move(l));
        }
        ::closedir(d);
        return subdirs;
    };
    // The inner scan's subfolders are dropped, so the search goes one level deep, matching the
    // single folder that IsCacheName accepts in a name.
    for (const std::string& sub : scan("")) scan(sub + "/");
    return out;
}
