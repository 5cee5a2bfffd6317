#pragma once
// Folder shell/: the client's services without windows: event pool, feeds, post-login loader, HTTP, server flags.
//
// The post-login loader: downloads the user's data step by step through the
// platform client and stores it in the common library; at the end it hands the
// fleet to the fleet managers. It runs no thread of its own: each step is a
// download of the platform client whose callbacks run on that library's worker
// thread, store what arrives (and do the hand-over there, never on the owner's
// thread) and post a step message to the notify window. The owner starts the next
// step when the message arrives (CLoadSequence drives the login's order).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "fleetbase/fleet/bulk_arena.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/settings/records.h"
#include "platlink/platlink.h"
#include "port/winmsg.h"

// Step codes (wParam of the step message).
enum LoadStepCode : int {
    kLoadDone = 0,
    kLoadStepStarted = 1,
    kLoadFailed = 2,
    kLoadAppInfo = 3,
    kLoadFleet = 4,
    kLoadShields = 5,
    kLoadMapTab = 7,
    kLoadUserInfo = 12,
    kLoadStatus = 14,
    kLoadCustomQuery = 15,
    kLoadLineQuery = 16,
};
inline constexpr port::UINT kMsgLoginLoadStep = 0x1401;
inline constexpr port::UINT kMsgTaskLoadStep = 0x401;
inline constexpr uint32_t kUserInfoParts = 55;  // parts 0, 1, 2, 4 and 5
inline constexpr size_t kCustomRowSize = 1080;

// What the loader hands to parts of the program that are not its own. Called on the
// loader's thread: an implementation hands each value to the GUI thread.
class ILoaderLinks {
public:
    virtual ~ILoaderLinks() = default;
    // The map control's server address and load-position switch.
    virtual void MapServer(const std::wstring& host, int webPort) = 0;
    virtual void MapLoadPos(int on) = 0;
    // The alarm-shield page's window (edition 18), 0 when none.
    virtual port::HWND ShieldPage() = 0;
    // True when the fleet download's group records are left out: the edition the
    // program runs in carries no groups (edition 15). Asked for each group record.
    virtual bool FleetWithoutGroups() const = 0;
};

class CLoadThread {
public:
    // `links` (optional, outlives the loader): where the loader hands what it learns
    // for parts of the program that are not its own and asks what the edition leaves
    // out; without it (the load sequence run alone) nobody is told and the edition
    // bits of the common library answer.
    explicit CLoadThread(ILoaderLinks* links = nullptr);
    virtual ~CLoadThread();
    CLoadThread(const CLoadThread&) = delete;
    CLoadThread& operator=(const CLoadThread&) = delete;

    void SetNotify(port::HWND window, port::UINT message);

    void StartAppInfoLoad();
    void StartUserInfoLoad();
    void StartDeviceLoad();
    void StartArmShieldLoad();
    void StartMapTabLoad();
    void StartDriveStatusLoad();
    // False, without posting, when the loader holds no device.
    bool StartStatusLoad();
    void StartLineQuery();
    // False (and code 2 posted) when a text holds a comma: the query text is
    // "first,second,third,fourth,last" and a comma would shift its fields.
    bool StartCustomQuery(int last, int first, int second, const std::wstring& third, const std::wstring& fourth,
                          const int* ids, int idCount);
    void StopCustomQuery();
    // Stops the fleet and status downloads and deletes every object loaded so far
    // (on a worker thread, so a cancel returns at once).
    void StopDeviceLoad();

    // What the fleet download of newer servers does with its one batch (groups,
    // vehicles, relations): makes and keeps the objects. Called on the download's
    // thread; benchmarks build a canned batch with it. When `keep` holds the body
    // (unchanged while it lives), the objects read their records in place instead
    // of keeping copies.
    void AddFleetBatch(const void* body, size_t length, std::shared_ptr<const void> keep = {});

    std::vector<std::array<uint8_t, kCustomRowSize>> CustomRows() const;
    _tagGPSAppInfo AppInfo() const;
    int32_t AccountKind() const { return accountKind_.load(); }
    std::set<int32_t> Shields() const;
    size_t GroupCount() const { return groups_.size(); }
    size_t VehicleCount() const { return vehicles_.size(); }
    size_t DeviceCount() const { return devices_.size(); }
    // The links the loader was made with (null: none).
    const ILoaderLinks* Links() const { return links_; }

private:
    // callbacks (platform client threads)
    static void OnAppInfo(int type, void* record, void* user);
    static void OnUserInfo(int msg, int part, void* data, void* user);
    static void OnFleetBatch(int type, void* body, int length, void* user);
    static void OnFleetRecord(int type, void* record, void* user);
    static void OnShield(int type, void* record, void* user);
    static void OnMapTab(int type, void* record, void* user);
    static void OnDriveStatus(int type, void* record, void* user);
    static void OnStatus(int type, void* body, int length, void* user);
    static void OnLineMsg(int msg, int code, void* user);
    static void OnCustomMsg(int msg, int code, void* user);
    static void OnCustomRow(void* data, int length, void* user);
    static void OnIgnoredRow(void*, int, void*) {}
    static void OnIgnoredCount(intptr_t, void*) {}

    void Post(int code, intptr_t value = 0);
    bool SkipsGroups() const;
    void AddGroup(const uint8_t* record);
    FleetHandle MakeVehicle(const uint8_t* record);
    FleetHandle AddVehicle(const uint8_t* record);
    FleetHandle MakeDevice(const uint8_t* relation, FleetHandle vehicle);
    void AddDevice(const uint8_t* relation, FleetHandle vehicle, bool lookUpVehicle);
    void AddBatch(const struct FleetBatch& batch);
    void PrepareStatusRequest();
    void ApplyStatus(const uint8_t* body, size_t length);
    void HandOver();
    void DeleteLoaded();
    void CloseStatus();
    void CloseFleet();

    std::atomic<port::HWND> notifyWnd_{0};
    std::atomic<port::UINT> notifyMsg_{0};
    ILoaderLinks* links_ = nullptr;

    // Written by the fleet step, read by the status step; the owner never runs
    // both at once.
    struct IdnoHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::map<int32_t, FleetHandle> devices_;
    std::unordered_map<std::string, FleetHandle, IdnoHash, std::equal_to<>> deviceIdnos_;
    std::map<int32_t, FleetHandle> groups_;
    std::map<std::string, FleetHandle, std::less<>> vehicles_;
    // The objects of the fleet step come from one arena (made on the download's
    // thread, dropped when the step ends; the objects outlive it).
    std::unique_ptr<fleetbase::fleet::CBulkArena> arena_;
    std::vector<FleetHandle> owned_;  // every object created, for deletion
    std::vector<std::array<char, 32>> statusIdnos_;  // the status request, in device-map order
    std::vector<FleetHandle> statusDevices_;

    PLATLINK_HANDLE hAppInfo_ = 0, hUserInfo_ = 0, hFleet_ = 0, hShield_ = 0, hMapTab_ = 0, hDrive_ = 0, hCustom_ = 0,
                    hLine_ = 0;
    std::atomic<PLATLINK_HANDLE> hStatus_{0};
    std::thread handOver_;  // sets up the status download, or hands over a fleet without devices
    std::atomic<bool> fleetCancel_{false};
    std::atomic<bool> statusCancel_{false};
    uint32_t statusStartTick_ = 0;

    mutable std::mutex appLock_;
    _tagGPSAppInfo appInfo_{};
    std::atomic<int32_t> accountKind_{0};
    mutable std::mutex shieldLock_;
    std::set<int32_t> shields_;
    mutable std::mutex rowsLock_;
    std::vector<std::array<uint8_t, kCustomRowSize>> rows_;
};
