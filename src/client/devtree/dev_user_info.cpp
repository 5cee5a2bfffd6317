/*
 * Keeps the last login of each device: user names in memory and in a file of fixed-size records,
 * passwords in the secret store. Load must run before the other calls, because it sets the folder
 * that forms part of each secret's key and the path Save writes to. SetDevUser updates both places
 * and rewrites the whole file, while GetDevUser joins the two halves again.
 */
#include "dev_user_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "fleetbase/common_settings.h"
#include "foundation/log_file.h"
#include "fleetbase/settings/secret_store.h"
#include "port/codepage.h"
#include "port/paths.h"

namespace {

// Seven bytes leave room for the closing NUL in the 8-byte field.
std::string Narrow7(const std::wstring& text) {
    std::string s = port::WideToAnsi(text);
    if (s.size() > 7) s.resize(7);
    return s;
}

std::wstring Wide6(const std::string& narrow) {
    std::wstring w = port::AnsiToWide(narrow);
    if (w.size() > 6) w.resize(6);
    return w;
}

// The search stops at 8 bytes, so a field without a NUL is taken whole and does not run into the
// next one.
std::string Field(const uint8_t* p) {
    const void* nul = std::memchr(p, 0, 8);
    return std::string(reinterpret_cast<const char*>(p), nul ? static_cast<const uint8_t*>(nul) - p : 8);
}

}  // namespace

CDevUserInfo& CDevUserInfo::Instance() {
    static CDevUserInfo store;
    return store;
}

// The folder comes without trailing slashes, so "/data/login" and "/data/login/" give the same
// key, for example "devuser:/data/login:12" for vehicle 12.
std::wstring CDevUserInfo::SecretKey(fleetbase::VehicleId vehicle) const {
    return L"devuser:" + port::Utf8ToWide(folder_) + L":" + std::to_wstring(vehicle.value);
}

void CDevUserInfo::Load() {
    std::string folder = port::WideToUtf8(COMMONCONFIG_GetDevUserInfoPath());
    for (char& c : folder)
        if (c == '\\') c = '/';
    Load(folder);
}

void CDevUserInfo::Load(const std::string& folder) {
    users_.clear();
    folder_ = folder;
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    // An empty folder gives an empty path: nothing is read, and Save returns false while logins
    // still live in memory.
    path_ = folder.empty() ? std::string() : folder + (folder.back() == '/' ? "" : "/") + kFileName;
    if (path_.empty()) return;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::vector<uint8_t> bytes;
    uint8_t buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    ::close(fd);
    auto store = COMMONSECRET_GetStore();
    bool moved = false;
    // An incomplete record at the end is ignored: 50 bytes yield two records, and the last 10 are
    // dropped.
    for (size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
        int32_t number;
        std::memcpy(&number, &bytes[at], 4);
        const fleetbase::VehicleId id(number);
        if (users_.count(id)) continue;  // an id keeps its first record
        users_[id] = Field(&bytes[at + 4]);
        const std::string password = Field(&bytes[at + 12]);
        if (!password.empty() && store->Persistent() && store->Store(SecretKey(id), port::AnsiToWide(password)))
            moved = true;
    }
    if (moved) Save();  // the clear passwords leave the file
}

int CDevUserInfo::GetDevUser(fleetbase::VehicleId vehicle, std::wstring& user, std::wstring& password) const {
    auto it = users_.find(vehicle);
    if (it == users_.end()) return 0;
    user = Wide6(it->second);
    password.clear();
    // A password is cut twice, to 7 narrow bytes and then to 6 wide characters, so "abcdefgh"
    // comes back as "abcdef".
    if (auto secret = COMMONSECRET_GetStore()->Find(SecretKey(vehicle))) password = Wide6(Narrow7(*secret));
    return 1;
}

void CDevUserInfo::SetDevUser(fleetbase::VehicleId vehicle, const std::wstring& user, const std::wstring& password) {
    users_[vehicle] = Narrow7(user);
    auto store = COMMONSECRET_GetStore();
    const std::string pw = Narrow7(password);
    // Clearing the password has to erase the old secret, or GetDevUser would still find it.
    if (pw.empty()) store->Erase(SecretKey(vehicle));
    else store->Store(SecretKey(vehicle), port::AnsiToWide(pw));
    Save();
}

bool CDevUserInfo::Save() const {
    if (path_.empty()) return false;
    std::vector<uint8_t> bytes;
    for (const auto& [id, user] : users_) {
        uint8_t rec[kRecordSize] = {};
        std::memcpy(rec, &id.value, 4);
        // A name loaded from a field without a NUL can be 8 bytes long; cutting it to 7 keeps the
        // record's last name byte zero.
        std::memcpy(rec + 4, user.data(), std::min<size_t>(user.size(), 7));
        bytes.insert(bytes.end(), rec, rec + kRecordSize);
    }
    // written whole beside the file, then put in its place
    const std::string tmp = path_ + ".new";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool ok = fd >= 0;
    if (ok) {
        ok = bytes.empty() || ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
        // The call stands before "&& ok" so that fsync, and close below, run even after a failed
        // write. Syncing before the rename keeps the new name from pointing at data not yet on
        // disk.
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        ok = ok && ::rename(tmp.c_str(), path_.c_str()) == 0;
        if (!ok) ::unlink(tmp.c_str());
    }
    if (!ok) {
        const int err = errno;
        if (CLogFile* log = CLogFile::GetInstance())
            log->WriteLog(4, L"CDevUserInfo::Save %ls failed: %ls", port::Utf8ToWide(path_).c_str(),
                          port::Utf8ToWide(std::strerror(err)).c_str());
    }
    return ok;
}
