#pragma once
// Folder devtree/: the fleet tree model (filler, adaptors, virtual groups, login store); dialogs/ its dialogs, pane/ the device pane.
//
// The device control manager: turns the fleet (groups, vehicles, channels) into the
// items of every registered tree and list and keeps them up to date.
//
// Tree conventions every fleet tree follows:
//   item            item data                     image and selected image
//   fleet root      the root data (id maps)       0, 0 (the LAST root item)
//   group           group handle                  1, 1
//   vehicle         vehicle handle                device icon 15..114
//   channel         channel index (0-based)       channel icon 5..14
// Vehicle images: 15 + 10 x (icon type - 1) + state, state 1 offline. Channel items
// are made when their vehicle is first expanded (the vehicle shows its expand button
// before); EnsureChannels makes them on demand.
#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dev_ctrl.h"
#include "dev_tree_fill.h"
#include "item_index.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/static_object.h"
#include "foundation/mutex_lock.h"

namespace fddevtree {

inline constexpr int kImageRoot = 0, kImageGroup = 1, kImageChnFirst = 5, kImageChnLast = 14, kImageDevFirst = 15,
                     kImageDevLast = 114;
inline constexpr int kRootText = 11003;  // the fleet root's text
inline constexpr int kSuffixNone = 20085;
inline constexpr int kFillSliceMs = 8;  // the longest step of a sliced fill

// Runs `fn` once the event loop turns, on a zero timer: in turn with the other timers
// (a chain of posted calls would run two steps between two timer turns).
void RunNextTurn(std::function<void()> fn);

// The indexes kept in the fleet root's item data.
// What a channel's icon shows: a local recording of it (and whether it runs), or
// the current video page showing it.
struct ChannelState {
    bool recording = false, running = false, shown = false;
};

// Who knows the channels' states: the device pane answers for the local recorder
// and the video area.
class IChannelStates {
public:
    virtual ~IChannelStates() = default;
    virtual ChannelState QueryChannelState(fleetbase::VehicleId vehicle, int channel) const = 0;
};

struct DevRootData {
    CItemIndex groups;    // group id -> item
    CItemIndex vehicles;  // vehicle id -> item
};

class CDevCtrlMgr : public fdui::CStaticObject<CDevCtrlMgr> {
public:
    CDevCtrlMgr();
    ~CDevCtrlMgr() override;

    // Registration. A tree is not filled here: callers fill it first or wait for the
    // next ReFillDevInfo.
    void AddTreeCtrl(portui::CTreeCtrl* tree, const QString& rootText, int withChannels, int followStatus,
                     void* owner, int option = 0);
    void AddListCtrl(portui::CListCtrl* list, void* owner);
    // Frees the tree's root data, deletes its items and forgets the view.
    void DelCtrl(portui::CWnd* control);
    void DelCtrlView(portui::CWnd* control);
    int ViewCount() const { return static_cast<int>(views_.size()); }

    // The device pane's tree: vehicles in alarm filled into it join virtual group 2.
    void SetPaneTree(portui::CTreeCtrl* tree) { paneTree_ = tree; }
    portui::CTreeCtrl* GetPaneTree() const { return paneTree_; }

    void ReFillDevInfo(portui::CWnd* control = nullptr);
    // As ReFillDevInfo for every view, but the tree `sliced` fills a slice at a time
    // (StartFill); `done` runs when it is full (at once when it is no view).
    void ReFillDevInfoSliced(portui::CTreeCtrl* sliced, std::function<void()> done);
    void UpdateDeviceAll(FleetHandle vehicle, portui::HTREEITEM* parent, int statusOnly, int noResort);
    void FillDeviceInfoEx(portui::CTreeCtrl* tree, const QString& rootText, int withChannels, int followStatus,
                          int option, int withVehicles);

    // The same fill a slice at a time: the order is worked out on a worker thread, the
    // items are inserted on this thread in slices of about kFillSliceMs, the tree
    // showing a correct part of the fleet after each. `done` runs once the tree is
    // full. Another fill of the tree or DelCtrl cancels it (done is then not called,
    // except by FillDeviceInfoEx, which finishes the fill at once).
    void StartFill(portui::CTreeCtrl* tree, const QString& rootText, int withChannels, int withVehicles,
                   std::function<void()> done);
    void CancelFill(const portui::CTreeCtrl* tree);
    // At most this many steps per slice besides the time limit (0: the time alone);
    // tests cut a small fleet into many slices with it.
    void SetFillSliceSteps(int steps) { sliceSteps_ = steps; }
    int FillSliceSteps() const { return sliceSteps_; }
    bool IsFilling(const portui::CTreeCtrl* tree) const;

    portui::HTREEITEM FindDevItem(const portui::CTreeCtrl* tree, fleetbase::VehicleId vehicle) const;
    portui::HTREEITEM FindGroupItem(const portui::CTreeCtrl* tree, int groupId) const;
    static portui::HTREEITEM GetLastRootItem(const portui::CTreeCtrl* tree);
    // The root data of a filled tree, null otherwise.
    DevRootData* GetRootData(const portui::CTreeCtrl* tree) const;

    // Inserts a vehicle item (and, with channels, its expand button) last under parent.
    portui::HTREEITEM InsertDevItem(portui::CTreeCtrl* tree, portui::HTREEITEM parent, FleetHandle vehicle,
                                    int withChannels, int registerItem);
    // Makes the channel items of a vehicle item that has none yet.
    void EnsureChannels(portui::CTreeCtrl* tree, portui::HTREEITEM vehicleItem);
    void UpdateDevItem(FleetHandle vehicle, portui::CTreeCtrl* tree, portui::HTREEITEM* parent, int noResort);
    // 1 when the vehicle's image went from an offline image to another or back.
    int UpdateDevIcon(FleetHandle vehicle, portui::CTreeCtrl* tree, portui::HTREEITEM item);
    int GetChnIcon(FleetHandle vehicle, int channel) const;
    // The channels' states for their icons. Optional: the device pane links itself
    // while its tree is the pane tree (null unlinks); without it every channel is idle.
    void LinkChannelStates(const IChannelStates* states) { channelStates_ = states; }
    bool IsChannelStatesLinked() const { return channelStates_ != nullptr; }
    void SortChildren(portui::CTreeCtrl* tree, portui::HTREEITEM item);
    // The same after a few children changed their place in the order (an online
    // change): the others are in order already, so only the moved ones are placed,
    // each by a binary search that reads a few keys, and moved alone while they are
    // few. None known sorts the whole group.
    void ResortMoved(portui::CTreeCtrl* tree, portui::HTREEITEM item, const std::vector<portui::HTREEITEM>& moved);
    // The sibling comparator (item data of two items).
    static int SortTreeProc(portui::LPARAM data1, portui::LPARAM data2, portui::LPARAM sortParam);
    // The vehicle items of the tree by vehicle, and the identities of the online ones.
    void GetAllDevItems(const portui::CTreeCtrl* tree, std::map<fleetbase::VehicleId, portui::HTREEITEM>& items,
                        std::vector<std::string>& onlineIdnos) const;

    void ShowNameSuffix(FleetHandle vehicle, portui::CTreeCtrl* tree);
    void RestoreNames(portui::CTreeCtrl* tree);
    void ClearNameSuffixes();

    // Item kinds, from the item's images.
    static bool IsOfflineImage(int image) { return image > kImageDevFirst && (image - kImageDevFirst) % 10 == 1; }
    static bool IsDevItem(const portui::CTreeCtrl* tree, portui::HTREEITEM item);
    static bool IsGroupItem(const portui::CTreeCtrl* tree, portui::HTREEITEM item);
    static bool IsChnItem(const portui::CTreeCtrl* tree, portui::HTREEITEM item);
    static bool IsLastRootItem(const portui::CTreeCtrl* tree, portui::HTREEITEM item);
    static bool IsVirtualGroupItem(const portui::CTreeCtrl* tree, portui::HTREEITEM item);

private:
    struct FillJob;
    std::unique_ptr<FillJob> BeginFill(portui::CTreeCtrl* tree, const QString& rootText, int withChannels,
                                       int withVehicles);
    // Inserts the plan's next items until `until`; true when all are in.
    bool RunOps(FillJob& job, std::chrono::steady_clock::time_point until);
    void EndFill(FillJob& job);
    static void StopJob(FillJob& job);
    void ScheduleSlice(const portui::CTreeCtrl* tree, int serial);
    void RunSlice(const portui::CTreeCtrl* tree, int serial);
    void InstallExpandHandler(portui::CTreeCtrl* tree);
    CDevTreeCtrl* FindTreeView(const portui::CWnd* control) const;

    std::vector<std::unique_ptr<CDevCtrl>> views_;
    CMutexLock fillLock_;
    std::map<fleetbase::VehicleId, std::wstring> suffixes_;
    // root data by tree (the root item's data points at it)
    std::unordered_map<const portui::CTreeCtrl*, std::unique_ptr<DevRootData>> roots_;
    std::unordered_map<const portui::CTreeCtrl*, bool> expandHooked_;
    portui::CTreeCtrl* paneTree_ = nullptr;
    const IChannelStates* channelStates_ = nullptr;  // optional, see LinkChannelStates
    std::unordered_map<const portui::CTreeCtrl*, std::unique_ptr<FillJob>> jobs_;
    int fillSerial_ = 0;
    int sliceSteps_ = 0;
};

}  // namespace fddevtree
