#pragma once
// Shielded alarm types: the user's list from the platform and the local list
// kept in settings item 118 (decimal numbers separated by ','). Tests take a
// shared lock; changes of the local list are serialised.
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>

namespace fleetbase {

class CVMgrDeviceUserAlarmShield {
public:
    static CVMgrDeviceUserAlarmShield& Instance();

    void SetListAlarmShield(const int* types, int count);
    void LoadLocalAlarmShield();
    int WriteAlarmShield(const std::wstring& text);
    int FindAlarmType(int type) const;
    void AddAlarmType(int first, int second);

    std::set<int> GetLocalSet() const;
    std::set<int> GetUserSet() const;

private:
    CVMgrDeviceUserAlarmShield() = default;
    void LoadLocalLocked();
    int WriteLocked(const std::wstring& text);

    std::mutex change_;  // serialises changes of the local list
    mutable std::shared_mutex mu_;
    std::set<int> user_;
    std::set<int> local_;
};

}  // namespace fleetbase
