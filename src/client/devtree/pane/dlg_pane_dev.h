#pragma once
// Folder devtree/pane/: the device pane: live status, selection, monitoring, reload, its menu and commands.
//
// The device pane: the fleet tree at the left of the main window with its search box.
// It keeps every vehicle's online state and icon live from the vehicle-status poll
// and the online alarms, keeps the groups' "(online/total)" counters, re-sorts
// changed groups on a timer, selects the online vehicles for monitoring shortly after
// start, drives the other panes from its selection and check boxes, and reloads the
// fleet when the platform announces a change (selection and scroll kept).
#include <QtCore/QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "group_counters.h"
#include "status_batch.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/dialogs/dev_pane_commands.h"
#include "client/devtree/dialogs/dev_pane_launch.h"
#include "client/devtree/pane_links.h"
#include "foundation/controls/check_tree_ctrl.h"
#include "foundation/mutex_lock.h"
#include "port/ui/portui.h"

struct _tagGPSVehicleAlarm;
struct _tagGPSDeviceIDNO;
struct PLATLINK_MngMsg;
class CDlgDevCombobox;
namespace fdtopbar {
class CJT809Business;
}
class CDlgPanePreview;

namespace fddevtree {

inline constexpr portui::UINT IDD_PANE_DEV = 167;
inline constexpr portui::UINT IDC_DEV_TREE = 1001;

// Messages the pane receives.
inline constexpr portui::UINT WM_DEV_DRAGDATA = 0x1500, WM_DEV_CONTEXTMENU = 0x1501, WM_DEV_STATUS = 0x1502,
                              WM_DEV_CHANGED = 0x1503, WM_DEV_APPLYDOWN = 0x1504, WM_DEV_DOWNENDED = 0x1505,
                              WM_DEV_UPDATE = 0x1405, WM_DEV_RECFAILED = 0x1406, WM_DEV_CHECK = 0x1408,
                              WM_DEV_SELECTREQ = 0x1409, WM_DEV_COMBO_SEL = 0x1633, WM_DEV_DROP_SEL = 0x1634,
                              WM_DEV_CLEARALARM = 0x1635, WM_DEV_MNGREPLY = 0x1636, WM_DEV_RENAMED = 0x1651,
                              WM_DEV_CLEARDEVICES = 0x2400;
inline constexpr portui::UINT_PTR kTimerDownApply = 2, kTimerResort = 3, kTimerRecount = 4, kTimerGpsSlice = 5,
                                   kTimerMapSlice = 6, kTimerGpsCount = 7, kTimerGpsStart = 255;
inline constexpr uint32_t kGpsStartMs = 500;  // from the start to the monitoring set-up
// The longest the start's check of the online vehicles may take in all.
inline constexpr std::chrono::milliseconds kGpsCheckBudget{3000};
inline constexpr int kRecountMs = 100;
inline constexpr int kResortSliceMs = 25;  // the longest re-sort step
// The longest step of the map placement after the start's check: it runs beside the
// event pane's recount and refreshes, whose steps share the same turns of the loop.
inline constexpr int kMapPlaceSliceMs = 3;
// The longest step of the start's check of the online vehicles and of its count of
// those left: they run after the fill, beside the same jobs.
inline constexpr int kCheckSliceMs = 8;
// A group's re-sort that places more changed items than this, or sorts the group
// whole, goes to a worker when the group has kSortOnWorker children or more.
inline constexpr size_t kPlaceHereMax = 256, kSortOnWorker = 4096;

// Selection kinds.
inline constexpr int kSelFleet = 1, kSelGroup = 2, kSelVehicle = 3, kSelVirtual = 4;

class CDlgPaneDev : public portui::CDialog {
public:
    explicit CDlgPaneDev(portui::CWnd* parent = nullptr);
    ~CDlgPaneDev() override;

    // The pane's collaborators, linked by the wiring once the panes exist and
    // unlinked (null) before they go; `links` outlives the link.
    void Link(const DevPaneLinks* links) { links_ = links; }
    bool IsLinked() const { return links_ != nullptr; }

    // Makes the pane as a child of the navigation column (hidden when !visible).
    portui::BOOL CreatePane(portui::CWnd* parent, portui::UINT id, bool visible);
    void Start();

    // ---- live status
    // Refills the tree a slice at a time; the counters, the status devices and the
    // virtual groups follow once it is full (FillDone).
    void LoadDevInfo();
    // True once the tree is full with its counters and, after the start or a reload,
    // the monitoring and running-state subscriptions are in place: the point from
    // which the operator can work with the pane. FillCount counts the fills ended.
    bool IsFilled() const { return filled_ && !subscribing_; }
    int FillCount() const { return fillCount_; }
    // Runs `fn` when the tree is next full (at once when it is full now).
    void WhenFilled(std::function<void()> fn);
    void OnDeviceOnline(const _tagGPSVehicleAlarm& record);
    void UpdateDeviceAll(FleetHandle vehicle, int statusOnly, int noResort);
    void UpdateDevice(FleetHandle vehicle);
    void UpdateDeviceListStatus(const std::set<fleetbase::VehicleId>& vehicles, const std::map<fleetbase::VehicleId, portui::HTREEITEM>& items);
    void InitGPSSubscription(bool reload);
    // The time the start's check of the online vehicles may take in all (kGpsCheckBudget
    // unless set). The online vehicles it leaves unchecked are counted afterwards: the
    // log and the operator are told how many were not put under monitoring.
    void SetGpsCheckBudget(std::chrono::milliseconds budget) { gpsCheckBudget_ = budget; }
    void UpdateGroupCounts();
    void RequestRecount();
    // The platform's session was lost (true: the states are unknown from now on: the
    // counters show "(?/total)", the icons their last known state, the fleet's count
    // board the loss) or is back (false: the counts return at once and the next
    // status poll brings the states back without an online alarm for each vehicle).
    void SetServerLost(bool lost);
    bool IsServerLost() const { return serverLost_; }

    // ---- selection and check boxes
    FleetHandle GetSelVehicle(int& channel) const;
    FleetHandle GetSelGroup() const;
    bool GetSelKind(int& id, int& kind) const;
    void SelectByKind(int id, int kind);
    int GetItemImage(portui::HTREEITEM item) const;
    portui::BOOL SetItemCheck(portui::HTREEITEM item, portui::UINT state, portui::UINT mask, bool propagate);
    bool HasCheckBoxes() const;
    void GetAllDevItems(std::map<fleetbase::VehicleId, portui::HTREEITEM>& items, std::vector<std::string>& idnos) const;
    void ShowNameSuffixes(const std::set<fleetbase::DeviceId>& devices);
    void SelectDevice(fleetbase::VehicleId vehicle);
    void LocateDevice(fleetbase::VehicleId vehicle);
    void SetSelectionLock(bool on) { selectionLock_ = on; }
    void SetMenuOff(bool on) { menuOff_ = on; }
    fleetbase::VehicleId GetLastSelVehicle() const { return lastSelVehicle_; }

    // ---- menu, commands, drag and live video
    // The target an item stands for (fleet, group, vehicle, channel, virtual group).
    devtree_dialogs::DevPaneSel SelOf(portui::HTREEITEM item) const;
    // The context menu of the selected item at a screen point; the number of items.
    int ShowContextMenu(QPoint screen);
    // Fills `menu` for the selected item and keeps that item as the one the menu's
    // commands act on (whatever the selection is when one is chosen); the number of
    // items.
    int BuildContextMenu(portui::CMenu& menu);
    // A command of the last menu built, for that menu's item: found again in the tree
    // by its ids; an item that has gone (the tree reloaded meanwhile), or no menu
    // built, does nothing and tells the operator so.
    void OnMenuCommand(portui::UINT id);
    // The item the last menu was built for, as it is now; kind none when it has gone.
    devtree_dialogs::DevPaneSel MenuItemNow() const;
    // That item's tree item (null when it has gone).
    portui::HTREEITEM ItemOfMenu() const;
    void PreviewSelected(int stream);
    // Live video of a vehicle's or channel's item (nothing for other kinds).
    void PreviewItem(const devtree_dialogs::DevPaneSel& sel, int stream);
    void PreviewChannel(fleetbase::VehicleId vehicle, int channel, int stream);
    void SendCtrl(int code, int extra);
    // A control code for a vehicle's main device, whatever the selection; false (nothing
    // sent) when the fleet has no such vehicle.
    bool SendCtrlTo(fleetbase::VehicleId vehicle, int code, int extra);
    bool IsLastCtrlCode18() const { return commands_.IsLastCtrlCode18(); }
    devtree_dialogs::CDevPaneCommands& Commands() { return commands_; }
    const devtree_dialogs::CDevPaneCommands& Commands() const { return commands_; }
    // The tip over a tree point (client coordinates): the local recording file of a
    // channel item, else empty.
    QString HoverTipText(QPoint client) const;
    const QString& HoverTip() const { return hoverTip_; }
    void OnTreeHover(QPoint client, QPoint screen);
    // The JT808 library's vehicle-call reply: an event row (or a tip without a vehicle).
    void OnVehicleCallReply(const fleetbase::DeviceIdno& device, int result);
    // The business request to the superior platform whose reply the pane waits for;
    // a reply of any other command is dropped.
    void AwaitBusinessReply(std::weak_ptr<fdtopbar::CJT809Business> business) { business_ = std::move(business); }
    void OnManagementReply(PLATLINK_MngMsg* msg);
    void OnVehicleRenamed(FleetHandle vehicle);
    std::string LocalRecordFile(fleetbase::VehicleId vehicle, int channel) const;

    // ---- reload after device changes
    void StartDevDown();
    void CloseDevDown();
    // Refills the tree from the fleet the managers hold now. The monitoring list keeps
    // its vehicles but `goneVehicles` (the vehicles that left the fleet); it is
    // emptied when `dropMonitoring`.
    void ReloadDevices(std::vector<fleetbase::VehicleId> goneVehicles = {}, bool dropMonitoring = false);
    void UpdateVehicleDevices(FleetHandle oldVehicle, FleetHandle newVehicle);
    bool IsDownloading() const { return downRunning_; }
    int DownEndKind() const { return endKind_.load(); }

    fdui::CDGTreeCtrl& Tree() { return tree_; }
    const fdui::CDGTreeCtrl& Tree() const { return tree_; }
    CDlgDevCombobox* SearchBox() const { return search_.get(); }
    const CGroupCounters& Counters() const { return counters_; }
    size_t ResortQueueSize() const { return resort_.size(); }
    // A big group's order is being worked out on a worker (its result comes back
    // through the event loop; the group's later changes wait for it).
    bool IsSortingOnWorker() const { return sortJob_ != nullptr; }
    // Where a re-sort leaves this thread (kPlaceHereMax, kSortOnWorker); tests send a
    // small group's re-sorts to the worker with it.
    void SetWorkerSort(size_t placeHereMax, size_t sortOnWorker) {
        placeHereMax_ = placeHereMax;
        sortOnWorker_ = sortOnWorker;
    }
    const CStatusApplier& StatusApplier() const { return applier_; }
    // A status batch is being applied (its records on a worker, then its online
    // changes here a slice at a time); later batches wait their turn.
    bool IsApplyingStatus() const { return applying_ || !heldBatches_.empty(); }

    // Library callbacks (any thread): copy and post.
    static void StatusCB(const void* states, const void* tail, int count, void* user);
    static void DevChangeCB(int kind, void* user);
    static void DevDownCB(int kind, void* record, void* user);
    static void DevStatusCB(int kind, void* record, void* user);

    portui::BOOL OnInitDialog() override;
    portui::BOOL PreTranslateMessage(portui::MSG* msg) override;
    int OnCreate() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnDestroy() override;

private:
    void InitTree();
    void InitCommands();
    bool OnPaneLaunch(const std::string& name, const devtree_dialogs::LaunchTarget& target);
    // Whether the fleet, group or virtual group of a target has a vehicle online (else offline).
    bool AnyVehicleInState(const devtree_dialogs::LaunchTarget& target, bool online) const;
    portui::LRESULT OnTreeDblClk();
    void OnMsgDeviceStatusChange(std::unique_ptr<StatusBatch> batch);
    // The devices of the status poll, read and tabled on a worker.
    struct StatusDevices {
        StatusDevices() = default;
        StatusDevices(const StatusDevices&) = delete;
        StatusDevices& operator=(const StatusDevices&) = delete;
        ~StatusDevices();
        _tagGPSDeviceIDNO* all = nullptr;
        int count = 0;
        std::vector<std::string> idnos;
        std::vector<char> packed;  // the identities for the alarm feed, 32 bytes each
        std::unique_ptr<CStatusApplier::Prepared> prepared;
    };
    void FillDone(int serial);
    void CountSlice(int serial);
    void StatusDevicesReady(int serial, StatusDevices& devices);
    // The monitoring set-up's steps: the online vehicles checked in tree order a
    // slice at a time, then the running-state devices on a worker, then the end.
    void GpsCheckSlice(int serial);
    // After a check that ran out of time: the online vehicles it left, counted a slice
    // at a time, then told once.
    void GpsCountLeftSlice(int serial);
    // The item after `i` in the walk over the fleet's groups and vehicles (null at the end).
    portui::HTREEITEM NextWalkItem(portui::HTREEITEM i, portui::HTREEITEM fleetRoot) const;
    void GpsSubscribeDevices(int serial, bool reload);
    void StartRunningChannel(int serial, bool reload);
    void RunningChannelReady(int serial, bool reload);
    void GpsEnd(int serial, bool reload);
    void StopGpsWorker();
    void JoinApply();
    // A batch read on the worker: its running states stored here a slice at a time,
    // then its online changes.
    void StoreStates(const std::shared_ptr<CollectedBatch>& batch, size_t from);
    void ApplyChanges(const std::shared_ptr<std::vector<OnlineChange>>& changes, size_t from);
    // 0x1406: the local recorder's packed (device, channel, stream, serial, reason).
    void OnRecordingFailed(portui::WPARAM w, portui::LPARAM l);
    void OnTimerResort();
    void ScrollTo(int pos);
    portui::LRESULT OnCustomDraw(portui::NMHDR* hdr);
    // selection and checks
    void ApplySelection();
    void OnCheckChanged(portui::HTREEITEM item, int image);
    void CheckWithoutReport(portui::HTREEITEM item, portui::UINT state);
    // reload
    void OnDevDown(int kind, const void* record);
    void OnApplyDown(int kind);
    void DeleteBuilt();
    void ForgetChannel(fleetbase::VehicleId vehicle, int channel, bool& pollTouched);
    void RemoveChannelItem(FleetHandle vehicle, portui::HTREEITEM item, int index, bool& pollTouched);
    void SyncChannelName(FleetHandle oldVehicle, FleetHandle newVehicle, portui::HTREEITEM item, int index,
                         bool& pollTouched);
    QString RootText() const;
    CDlgPanePreview* Preview() const;
    // The links; null (and logged, naming `what`) while the pane is not linked.
    const DevPaneLinks* Links(const char* what) const;

    fdui::CDGTreeCtrl tree_;
    std::unique_ptr<CDlgDevCombobox> search_;
    portui::CImageList images_;
    portui::CImageList stateImages_;
    std::atomic<uint32_t> hwnd_{0};  // for the library threads

    // live status
    uint32_t vsHandle_ = 0;
    uint32_t devStatusHandle_ = 0;
    // groups to sort again: their changed items, or the whole group when unknown
    struct Resort {
        std::vector<portui::HTREEITEM> moved;
        bool whole = false;
    };
    std::map<portui::HTREEITEM, Resort> resort_;
    void QueueResort(portui::HTREEITEM parent, portui::HTREEITEM moved);
    // Re-sorts a group now or hands it to the worker; false when it must wait (its
    // group or another big one is on the worker).
    bool ResortGroup(portui::HTREEITEM parent, const Resort& r);
    // A whole sort on the worker: the children as they were when it began, the keys
    // read and sorted there; the tree takes the order if its children are unchanged.
    struct SortJob {
        portui::HTREEITEM parent = nullptr;
        std::vector<portui::HTREEITEM> items;
        std::vector<portui::LPARAM> data;
        std::vector<uint32_t> order;  // indexes into items
        std::atomic<bool> cancel{false};
    };
    std::shared_ptr<SortJob> sortJob_;
    size_t placeHereMax_ = kPlaceHereMax, sortOnWorker_ = kSortOnWorker;
    std::thread sortWorker_;
    void SortDone(const std::shared_ptr<SortJob>& job);
    // Joins the worker of the order (its posts then find the pane gone).
    void StopTreeWorkers();
    CGroupCounters counters_;
    CStatusApplier applier_;
    bool recountPending_ = false;
    bool programmatic_ = false;
    bool ignoreCheck_ = false;
    bool gpsDone_ = false;
    bool selectionLock_ = false;
    bool menuOff_ = false;
    bool started_ = false;
    bool serverLost_ = false;
    bool quietOnline_ = false;  // online changes of the first poll after the server's return
    fleetbase::VehicleId lastSelVehicle_;

    // sliced fill and monitoring set-up
    bool filled_ = false;
    bool subscribing_ = false;
    bool gpsTimerPending_ = false;  // the start's monitoring timer follows the first fill
    uint32_t startTick_ = 0;        // when Start ran: the monitoring set-up waits 500 ms from it
    int gpsRedo_ = -1;              // a set-up cut by a refill: run again (0 start, 1 reload)
    int gpsSerial_ = 0;
    // The running-state channel's set-up of a subscription round (it takes every device,
    // whatever the start's check finds, so it runs on its worker while the check walks):
    // the round whose channel was started, and whether that set-up is over.
    int channelSerial_ = 0;
    bool channelReady_ = false;
    bool rowsReady_ = false;  // the round's monitor rows are made (the check is over)
    int loadSerial_ = 0;
    int fillCount_ = 0;
    struct GpsWalk {
        portui::HTREEITEM next = nullptr;
        std::chrono::steady_clock::duration spent{};
        int serial = 0;  // the subscription round the next slice belongs to
        std::vector<fleetbase::VehicleId> monitored;  // the vehicles the walk put under monitoring
        int left = 0;  // online vehicles found after the time ran out
    } gpsWalk_;
    std::chrono::milliseconds gpsCheckBudget_ = kGpsCheckBudget;
    // After the set-up's subscription: its monitored vehicles put on the map a slice
    // at a time (a state that does not change afterwards would never place them).
    struct MapWalk {
        std::vector<fleetbase::VehicleId> ids;
        size_t next = 0;
        int serial = 0;
    } mapWalk_;
    void MapPlaceSlice(int serial);
    void ShowNamesFromStart();  // the tree scrolled back to the start of its names
    std::thread gpsWorker_;
    std::thread devicesWorker_;
    std::thread applyWorker_;
    bool applying_ = false;  // a status batch is being applied
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<std::unique_ptr<StatusBatch>> heldBatches_;
    std::vector<std::function<void()>> afterFill_;

    // menu and commands
    devtree_dialogs::CDevPaneCommands commands_;
    // the item the last menu was built for (its handle is not kept: only its ids)
    devtree_dialogs::DevPaneSel menuItem_;
    // the commands that stay in the pane, asked first
    struct PaneLauncher final : devtree_dialogs::IWindowLauncher {
        explicit PaneLauncher(CDlgPaneDev& p) : pane(p) {}
        bool LaunchWindow(const std::string& name, const devtree_dialogs::LaunchTarget& t) override {
            return pane.OnPaneLaunch(name, t);
        }
        CDlgPaneDev& pane;
    } paneLauncher_{*this};
    // what the channel icons of the tree show, asked by the tree's manager
    struct ChannelStates final : IChannelStates {
        explicit ChannelStates(const CDlgPaneDev& p) : pane(p) {}
        ChannelState QueryChannelState(fleetbase::VehicleId vehicle, int channel) const override;
        const CDlgPaneDev& pane;
    } channelStates_{*this};
    const DevPaneLinks* links_ = nullptr;
    std::weak_ptr<fdtopbar::CJT809Business> business_;
    QString hoverTip_;

    // reload after device changes
    uint32_t devDown_ = 0;
    bool downRunning_ = false;
    std::atomic<int> endKind_{0};
    CMutexLock downLock_;
    bool downWithoutGroups_ = false;  // the edition's answer when the download started (under downLock_)
    std::map<int, FleetHandle> builtDevices_;
    std::map<int, FleetHandle> builtGroups_;
    std::map<std::string, FleetHandle> builtVehicles_;
};

}  // namespace fddevtree
