/*
 * Answers privilege and edition tests from lists and masks held in memory. The granted list comes
 * from the login record and the denied list from the settings; both pass through
 * ParsePrivilegeList before the lock is taken and are then swapped in. IsPrivilege also asks
 * CVersionsMgr, whose first use reads Versions.ini.
 */
#include "fleetbase/settings/privilege.h"

#include <algorithm>
#include <mutex>

#include "fleetbase/settings/config_ini.h"
#include "port/codepage.h"
#include "port/ini.h"
#include "port/paths.h"

namespace fleetbase {

namespace {

constexpr int kItemLocalPrivilege = 128;
constexpr int kPrivilegeTrack = 613;
constexpr int kEditionTrackAlways = 13;

bool Contains(const std::vector<int>& list, int n) { return std::find(list.begin(), list.end(), n) != list.end(); }

}  // namespace

// For example "5,,0,12" gives 5 and 12: the empty piece is skipped and the 0 dropped.
std::vector<int> ParsePrivilegeList(std::wstring_view text) {
    std::vector<int> out;
    size_t start = 0;
    // The test includes the end position, so empty text or a trailing comma yields one last empty
    // piece and then stops.
    while (start <= text.size()) {
        size_t end = text.find(L',', start);
        const bool last = end == std::wstring_view::npos;
        if (last) end = text.size();
        const std::wstring_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            const int n = port::ParseProfileInt(port::WideToUtf8(piece));
            if (n > 0) out.push_back(n);
        }
        if (last) break;
        start = end + 1;
    }
    return out;
}

CUserPrivilegeManger& CUserPrivilegeManger::Instance() {
    static CUserPrivilegeManger instance;
    return instance;
}

void CUserPrivilegeManger::SetUserPrivilege(const _tagUserPrivilege& privilege) {
    std::vector<int> granted;
    if (privilege.nMode != 0) {
        const std::string_view text = port::FieldText(privilege.szPrivilege, sizeof privilege.szPrivilege);
        granted = ParsePrivilegeList(port::AnsiToWide(text));
    }
    // List and mode change under one lock, so a reader never pairs a new mode with an old list.
    std::unique_lock lock(mu_);
    granted_ = std::move(granted);
    mode_ = privilege.nMode;
}

// The order matters: a local denial beats even mode 0. Until the first SetUserPrivilege the mode
// is -1 and the list empty, so only 613 in edition 13 can pass.
int CUserPrivilegeManger::IsPrivilege(int n) const {
    std::shared_lock lock(mu_);
    if (Contains(denied_, n)) return 0;
    if (mode_ == 0) return 1;
    if (n == kPrivilegeTrack && CVersionsMgr::Instance().IsVersions(kEditionTrackAlways)) return 1;
    return Contains(granted_, n) ? 1 : 0;
}

void CUserPrivilegeManger::LoadLocalPrivilege() {
    std::vector<int> denied = ParsePrivilegeList(CConfigNuvixINI::Instance().ReadIniStr(kItemLocalPrivilege));
    std::unique_lock lock(mu_);
    denied_ = std::move(denied);
}

int CUserPrivilegeManger::GetMode() const {
    std::shared_lock lock(mu_);
    return mode_;
}

CVersionsMgr& CVersionsMgr::Instance() {
    static CVersionsMgr instance;
    return instance;
}

CVersionsMgr::CVersionsMgr() { Load(port::GetAppDir() + "Versions.ini"); }

void CVersionsMgr::Load(const std::string& path) {
    const int32_t mask = port::GetProfileInt("VERSIONS", "Client", 0, path);
    const int32_t sub = port::GetProfileInt("VERSIONS_SUB", "Client", 0, path);
    // Negative values become 0 before the cast, so bit 31 is never set. The masks are stored one
    // after the other, and a concurrent reader may see only the first one renewed.
    mask_.store(mask < 0 ? 0u : static_cast<uint32_t>(mask), std::memory_order_relaxed);
    subMask_.store(sub < 0 ? 0u : static_cast<uint32_t>(sub), std::memory_order_relaxed);
}

// The number is taken modulo 32 to keep the shift defined: 13 tests the bit worth 8192, and 45
// tests the same bit.
int CVersionsMgr::IsVersions(int n) const {
    return static_cast<int>((mask_.load(std::memory_order_relaxed) >> (static_cast<unsigned>(n) & 31u)) & 1u);
}

int CVersionsMgr::IsSubVersions(int n) const {
    return static_cast<int>((subMask_.load(std::memory_order_relaxed) >> (static_cast<unsigned>(n) & 31u)) & 1u);
}

int CVersionsMgr::IsVersions(int a, int b) const { return IsVersions(a) && IsSubVersions(b) ? 1 : 0; }

}  // namespace fleetbase

