/*
 * Answers whether an alarm type is shielded by looking in two sets, the platform's list and the
 * local one. The local set mirrors a settings text: every change writes the text and parses it
 * back, so memory follows what the settings hold. Changes take change_ first and mu_ only briefly,
 * which keeps lookups from waiting for file work.
 */
#include "fleetbase/settings/alarm_shield.h"

#include "fleetbase/settings/config_ini.h"
#include "port/codepage.h"
#include "port/ini.h"

namespace fleetbase {

namespace {

constexpr int kItemShield = 118;

std::set<int> ParseShieldList(const std::wstring& text) {
    std::set<int> out;
    size_t start = 0;
    // The test is <= so that the empty item after a trailing comma still ends the loop through
    // `last`. "3,0,7,3" gives {3, 7}: numbers below 1 and repeats drop out.
    while (start <= text.size()) {
        size_t end = text.find(L',', start);
        const bool last = end == std::wstring::npos;
        if (last) end = text.size();
        const int n = port::ParseProfileInt(port::WideToUtf8(std::wstring_view(text).substr(start, end - start)));
        if (n > 0) out.insert(n);
        if (last) break;
        start = end + 1;
    }
    return out;
}

}  // namespace

CVMgrDeviceUserAlarmShield& CVMgrDeviceUserAlarmShield::Instance() {
    static CVMgrDeviceUserAlarmShield instance;
    return instance;
}

void CVMgrDeviceUserAlarmShield::SetListAlarmShield(const int* types, int count) {
    std::set<int> user;
    if (types)
        for (int i = 0; i < count; ++i) user.insert(types[i]);
    std::unique_lock lock(mu_);
    user_ = std::move(user);
}

void CVMgrDeviceUserAlarmShield::LoadLocalLocked() {
    // The settings are read before mu_ is taken; the caller must hold change_.
    std::set<int> local = ParseShieldList(CConfigNuvixINI::Instance().ReadIniStr(kItemShield));
    std::unique_lock lock(mu_);
    local_ = std::move(local);
}

void CVMgrDeviceUserAlarmShield::LoadLocalAlarmShield() {
    std::lock_guard change(change_);
    LoadLocalLocked();
}

int CVMgrDeviceUserAlarmShield::WriteLocked(const std::wstring& text) {
    const int result = CConfigNuvixINI::Instance().WriteIniStr(kItemShield, text);
    // Reloaded even after a failed write, so the set goes back to the stored list.
    LoadLocalLocked();
    return result;
}

int CVMgrDeviceUserAlarmShield::WriteAlarmShield(const std::wstring& text) {
    std::lock_guard change(change_);
    return WriteLocked(text);
}

int CVMgrDeviceUserAlarmShield::FindAlarmType(int type) const {
    std::shared_lock lock(mu_);
    return user_.count(type) || local_.count(type) ? 1 : 0;
}

// A value of -1 means no type. With {3, 7} stored, (5, -1) writes "3,5,7". change_ is held from
// the insert to the reload, so two callers can't overwrite each other's addition.
void CVMgrDeviceUserAlarmShield::AddAlarmType(int first, int second) {
    std::lock_guard change(change_);
    std::set<int> local;
    {
        std::unique_lock lock(mu_);
        if (first != -1) local_.insert(first);
        if (second != -1) local_.insert(second);
        local = local_;
    }
    std::wstring text;
    for (int type : local) {
        if (!text.empty()) text += L",";
        text += std::to_wstring(type);
    }
    WriteLocked(text);
}

std::set<int> CVMgrDeviceUserAlarmShield::GetLocalSet() const {
    std::shared_lock lock(mu_);
    return local_;
}

std::set<int> CVMgrDeviceUserAlarmShield::GetUserSet() const {
    std::shared_lock lock(mu_);
    return user_;
}

}  // namespace fleetbase
