#pragma once
// Privileges granted to the logged-in user (less those denied on this machine)
// and the edition switches of the installation (Versions.ini beside the program).
// Both are tested in paint and timer paths: tests take a shared lock or read atomics.
#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fleetbase/settings/records.h"

namespace fleetbase {

// Numbers separated by ',', each read as the Windows integer rule; only numbers
// above 0 are kept, in order, duplicates included.
std::vector<int> ParsePrivilegeList(std::wstring_view text);

class CUserPrivilegeManger {
public:
    static CUserPrivilegeManger& Instance();

    void SetUserPrivilege(const _tagUserPrivilege& privilege);
    int IsPrivilege(int n) const;
    // Reloads the local deny list from settings item 128.
    void LoadLocalPrivilege();
    int GetMode() const;

private:
    CUserPrivilegeManger() = default;

    mutable std::shared_mutex mu_;
    std::vector<int> granted_;
    int mode_ = -1;
    std::vector<int> denied_;
};

class CVersionsMgr {
public:
    static CVersionsMgr& Instance();

    // Reads both masks from a versions file (a missing file, key or a negative value gives 0).
    void Load(const std::string& path);
    int IsVersions(int n) const;
    int IsSubVersions(int n) const;
    int IsVersions(int a, int b) const;

private:
    CVersionsMgr();

    std::atomic<uint32_t> mask_{0};
    std::atomic<uint32_t> subMask_{0};
};

}  // namespace fleetbase
