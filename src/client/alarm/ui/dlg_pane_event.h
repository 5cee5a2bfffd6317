#pragma once
// Folder alarm/ui/: the event pane and its lists, the handling, setup, linkage, picture and shield windows.
//
// The event pane: the strip along the bottom of the main window's content with one
// tab per list: the monitored vehicles, the alarms, the events, the device messages,
// the captured pictures, the user's map objects and the administrative regions. A
// header above the tabs counts the monitored vehicles by state. Other windows drop
// their notices here (events, alarms, pictures, addresses) and add vehicles to the
// monitoring. Every list is an owner-data list: rows live here, texts are made when
// a row is painted. GUI thread only; producers on other threads post.
#include <QtCore/QString>
#include <QtGui/QFontMetrics>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "client/alarm/alarm_data_manager.h"
#include "client/alarm/alarm_marker_manager.h"
#include "client/alarm/monitor_list.h"
#include "alarm_edition.h"
#include "dlg_alarm_deal.h"
#include "event_pane_links.h"
#include "event_tab_bar.h"
#include "xlist_ctrl_ex.h"
#include "client/controls/dlg_loading.h"
#include "client/controls/skin_png_dlg.h"
#include "client/shell/event_info.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/map/map_records.h"
#include "foundation/controls/cx_button.h"
#include "foundation/controls/ole_drop_target_ex.h"

class IMainMapView;


// The window that lays the event pane out: it follows a height the operator dragged
// the pane's top edge to (called while the drag runs).
class IEventPaneSizing {
public:
    virtual ~IEventPaneSizing() = default;
    virtual void EventPaneHeightDragged(int height) = 0;
};

class CDlgPaneEvent : public fdclient::CSkinPngDlg, private IAlarmDealOwner {
public:
    enum { IDD = 173 };
    enum : portui::UINT {
        IDC_ALARM_LIST = 1232, IDC_EVENT_LIST = 1043, IDC_DEVMSG_LIST = 1044, IDC_CAPTURE_LIST = 1045,
        IDC_MONITOR_LIST = 1046, IDC_MYMAP_LIST = 1047, IDC_REGION_LIST = 1048, IDC_HIDDEN_LIST = 1042,
        IDC_TAB = 1001, IDC_EXPORT = 1014, IDC_SHIELD = 1017, IDC_MEDIA = 1018, IDC_AUTO_SORT = 1401
    };
    // messages
    static constexpr portui::UINT kMsgTalkResult = 0x4FF, kMsgEvent = 0x500, kMsgAlarmAddress = 0x507,
                                  kMsgBuildTabs = 0x508, kMsgDeleteAlarm = 0x509, kMsgCaptureState = 0x7EA,
                                  kMsgPicture = 0x7EB, kMsgMarkerDeleted = 0x1650, kMsgRegionCount = 0x1652,
                                  kMsgRunning = 0x3401, kMsgVehicleAddress = 0x3402, kMsgIgnored = 0x3403,
                                  kMsgRefreshMapVehicle = 0x3404, kMsgAlarmHandled = 0x3406;
    static constexpr int kMaxEvents = 512, kMaxDevMessages = 512;
    static constexpr int kBusyThreshold = 500;
    static constexpr portui::UINT_PTR kTimerRefresh = 1;
    static constexpr portui::UINT_PTR kTimerAlarmCount = 2;  // the alarm list's row count, at most 10 times a second
    static constexpr portui::UINT_PTR kTimerRefreshStep = 3;  // the next slice of a monitor refresh round
    static constexpr uint32_t kCountPeriodMs = 100;
    static constexpr portui::UINT kMsgBulkStep = 0x3410;  // the next slice of a bulk monitor change
    // the periodic monitor refresh: a refresh round may take kRefreshBudgetMs in
    // all, in slices of at most kRefreshSliceMs, so the GUI thread turns between them
    // (the recount, the notices' refresh and the device pane's map placement can each
    // run a slice in the same turn)
    static constexpr uint32_t kRefreshSliceMs = 3;
    static constexpr portui::UINT kMsgRecountStep = 0x3412;  // the next slice of the recount of every row
    // the running-state notices: the changed vehicles' rows are refreshed in slices of
    // at most kRefreshSliceMs, each posting the next while notices are left
    static constexpr portui::UINT kMsgRunningStep = 0x3413;
    // the monitor list's row count after the start check's rows of a turn, set once
    static constexpr portui::UINT kMsgStartRowsCount = 0x3414;
    static constexpr int kBulkSlice = 4000;
    static constexpr uint32_t kBusyCapMs = 20000;
    static constexpr portui::COLORREF kRed = 0x0000FF;
    // border sizing: the edges as the window system numbers them, the height limits
    enum : int { kEdgeLeft = 1, kEdgeRight, kEdgeTop, kEdgeTopLeft, kEdgeTopRight, kEdgeBottom, kEdgeBottomLeft,
                 kEdgeBottomRight };
    static constexpr int kMinHeight = 180, kMaxHeight = 500, kBorderGrip = 4;

    // The talk result of 0x4FF and the picture record of 0x7EB (heap, posted).
    struct TalkResult {
        int32_t result = 0;
        fleetbase::DeviceId device;
        int32_t kind = 0;
    };
    struct PictureRecord {  // 552 bytes, posted as wParam of 0x7EB
        EventTime time;
        int32_t vehicleId = 0, channel = 0, textId = 0, flag = 0;  // the vehicle the picture was taken from
        char16_t path[260] = {};
    };
    // The pushed device record (1180 bytes; only these fields are read).
    struct PushRecord {
        char bytes[1180] = {};
    };
    // 0x3402: the address of a monitored vehicle
    struct VehicleAddress {
        int32_t result = 0;
        fleetbase::VehicleId vehicle;
        std::wstring address, city;
    };

    // The rectangle a drag of `edge` gives when it proposes `proposed` and the pane had
    // `last` at its last resize: the top edge sets the height within the limits, the
    // other edges keep the size.
    static QRect SizingRule(const QRect& proposed, const QRect& last, int edge);

    // `sizing` (optional, outlives the pane): the window that follows the dragged height;
    // without it the pane keeps the height it is given.
    explicit CDlgPaneEvent(portui::CWnd* parent = nullptr, IEventPaneSizing* sizing = nullptr);
    ~CDlgPaneEvent() override;

    // ---- events
    void AddEvent(_tagEventInfo* record, int switchTab);
    // ---- alarms
    void AddAlarm(const _tagGPSVehicleAlarm* record);
    // ---- monitored vehicles
    int AddVehiRunning(fleetbase::VehicleId vehicle, bool atTop = false, bool forceMap = false);
    // A row of the device tree's start check: classified by the recount that follows it.
    void AddStartRow(fleetbase::VehicleId vehicle);
    void AddVehiRunningList(const std::vector<fleetbase::VehicleId>& vehicles);
    void DelVehiRunning(fleetbase::VehicleId vehicle);
    void DelDevList(const std::vector<fleetbase::VehicleId>& vehicles);
    void ClearVehiRunning();
    const CMonitorList::Row* FindVehiRunning(fleetbase::VehicleId vehicle) { return monitor_.Find(vehicle); }
    void UpdateVehiRunning(fleetbase::VehicleId vehicle);
    void LocateVehiRunning(fleetbase::VehicleId vehicle);
    // The vehicle of the selected video window: its monitor row, when it has one,
    // becomes the selected row and is scrolled into view (the map stays).
    void SetVideoVehicle(fleetbase::VehicleId vehicle);
    fleetbase::VehicleId VideoVehicle() const { return videoVehicle_; }
    void RefreshMonitorRows();
    void MarkMonitoredInTree(const std::vector<fleetbase::VehicleId>& vehicles);
    // `deviceIds`: the devices the running-state channel watches
    void UpdateDeviceListStatus(const std::set<fleetbase::DeviceId>& deviceIds, uint32_t budgetMs);
    void ParseVehicleAddress(fleetbase::VehicleId vehicle);
    void AddGroupToMonitor(int group, int onlineMask);
    void RemoveGroupFromMonitor(int group, int onlineMask);
    void AddAllToMonitor(int online);
    void RemoveAllFromMonitor(int online);
    void AddVirtualGroupToMonitor(int group, int onlineMask);
    void RemoveVirtualGroupFromMonitor(int group, int onlineMask);
    // The fleet's vehicles of `onlineMask` join the monitoring; none in the edition
    // whose fleet carries no groups (see SetMonitorEdition).
    void AddEditionVehicles(int onlineMask);
    void RemoveDevsFromMonitor(int onlineMask);
    // ---- device messages and pictures (the pane owns the records)
    void AddPushRecord(std::unique_ptr<PushRecord> record);
    void AddCustomAlarmRecord(std::unique_ptr<_tagGPSVehicleAlarm> record);
    int GetSelectedEventRow() const;
    void SelectEventRow(int index);
    // ---- user map objects and regions
    void LoadMyMapLists();
    void AddMapMarker(const _tagGPSMapMarker& marker);
    void AddMapLine(const _tagGPSMapLine& line);
    void UpdateMapMarker(const _tagGPSMapMarker& marker);
    void UpdateMapLine(const _tagGPSMapLine& line);
    // ---- frame
    void ApplyLayout();
    void ShowV7Controls();
    void InvalidateTab();

    // The other panes and the main window's windows the pane calls, given by the main
    // window's wiring once its panes exist and taken back (null) before they go. The
    // program links all five (IsLinked); a pane made alone does without them.
    void LinkDevices(fdalarm::IEventPaneDevices* devices) { devices_ = devices; }
    void LinkDeviceCommands(fdalarm::IEventPaneDeviceCommands* commands) { commands_ = commands; }
    void LinkWindows(fdalarm::IEventPaneWindows* windows) { windows_ = windows; }
    void LinkShell(fdalarm::IEventPaneShell* shell) { shell_ = shell; }
    void LinkSnapshot(fdalarm::IEventPaneSnapshot* snapshot) { snapshot_ = snapshot; }
    bool IsLinked() const { return devices_ && commands_ && windows_ && shell_ && snapshot_; }
    // Names each link that is not set ("events.devices", "events.commands", "events.windows",
    // "events.shell", "events.snapshot").
    void AddMissingLinks(std::vector<std::string>& missing) const;
    // the links as they are (null when not set)
    fdalarm::IEventPaneDevices* Devices() const { return devices_; }
    fdalarm::IEventPaneDeviceCommands* DeviceCommands() const { return commands_; }
    fdalarm::IEventPaneWindows* Windows() const { return windows_; }
    fdalarm::IEventPaneShell* Shell() const { return shell_; }
    fdalarm::IEventPaneSnapshot* Snapshot() const { return snapshot_; }
    // The main map the monitored vehicles, alarm markers and map objects are drawn on
    // (optional: null draws nothing).
    void LinkMap(IMainMapView* map) {
        map_ = map;
        monitor_.LinkMap(map);
    }
    bool IsMapLinked() const { return map_ != nullptr; }
    // The alarm handling window of the alarm list, made on first use once the tabs
    // exist (null before).
    CDlgAlarmDeal* GetAlarmDeal();
    // Shows the alarm handling window (made when missing).
    void ShowAlarmDeal();

    // what tests and the main window look at
    CEventTabBar* GetTabCtrl() const { return tabs_.get(); }
    int TabIndex(portui::UINT listId) const;
    fdui::CXListCtrl& AlarmList() { return alarmList_; }
    // The edition whose own alarm commands (33137, 19982) the pane runs (none: no edition).
    void SetEdition(fdalarm::IAlarmEdition* edition) { edition_ = edition; }
    fdalarm::IAlarmEdition* Edition() const { return edition_; }
    // The edition whose fleet carries no groups, asked by AddEditionVehicles (none: not it).
    void SetMonitorEdition(const fdalarm::IMonitorEdition* edition) { monitorEdition_ = edition; }
    const fdalarm::IMonitorEdition* MonitorEdition() const { return monitorEdition_; }
    // The selected alarm row leaves the list (and the alarm markers); false when none.
    bool RemoveSelectedAlarm();
    // The selected alarm row's column 4 (its description) reads `text`; false when none.
    bool MarkSelectedAlarm(const std::wstring& text);
    fdui::CXListCtrl& EventList() { return eventList_; }
    fdui::CXListCtrl& DevMsgList() { return devMsgList_; }
    fdui::CXListCtrl& CaptureList() { return captureList_; }
    fdui::CXListCtrl& MonitorList() { return monitorList_; }
    CXListCtrlEx& MyMapList() { return myMapList_; }
    CXListCtrlEx& RegionList() { return regionList_; }
    CMonitorList& Monitor() { return monitor_; }
    int EventCount() const { return int(events_.size()); }
    // the text of an event line's column (0 time, 1 text, 2 record, 3 style)
    QString EventText(int row, int col) const;
    int DevMsgCount() const { return int(devMsgs_.size()); }
    int CaptureCount() const { return int(captures_.size()); }
    // The header texts ("%s:%d") in drawing order: the monitored rows and their
    // counts. While the platform's session is lost, first the line saying since when,
    // and "?" for online and offline (the rows keep their last known states).
    std::vector<QString> HeaderTexts() const;
    // Shortens the header texts to fit `room` pixels, if they do not: the longest
    // words are cut first (with an ellipsis), every number (or "?") stays whole.
    static void FitStripTexts(const QFontMetrics& fm, int room, std::vector<QString>& texts);
    // The current tab's list and caption (export).
    bool IsExportingMonitor() const { return exportingMonitor_; }
    // How often the busy indicator was shown, and whether bulk changes are still queued.
    int BusyShows() const { return busyShows_; }
    bool BulkPending() const { return !bulk_.empty(); }
    bool RecountPending() const { return recount_ != nullptr; }
    bool BusyVisible() const;
    // Applies a deferred row count of the alarm list now.
    void FlushAlarmCount() { ApplyAlarmCount(); }
    // Marks the monitor list as exported while `fn` reads it (no address requests).
    void WhileExporting(const std::function<void()>& fn);

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnDestroy() override;
    void DrawItems(QPainter& dc) override;
    portui::BOOL OnNotify(portui::WPARAM wParam, portui::LPARAM lParam, portui::LRESULT* result) override;
    void OnMouseMove(portui::UINT flags, QPoint p) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnLButtonUp(portui::UINT flags, QPoint p) override;
    // A window that takes the mouse (a modal dialog coming up) ends a sizing by the top edge.
    void OnCancelMode() override;

private:
    struct DevMsgRow {
        std::unique_ptr<PushRecord> push;
        std::unique_ptr<_tagGPSVehicleAlarm> alarm;
        QString texts[4];
    };
    struct CaptureRow {
        std::unique_ptr<PictureRecord> record;  // null for an unknown vehicle
        QString texts[7];
    };
    struct MapObjRow {
        int key = 0;  // 69109 point, 69110 line, 69111 marker
        int id = 0;
        bool checked = false;
        QString texts[8];
    };

    // border sizing (pane_event_sizing.cpp): the edge under a client point (0: none)
    int BorderEdge(QPoint client) const;
    QRect GetParentRect() const;
    // frame (dlg_pane_event.cpp)
    void MapMessages();
    void CreateLists();
    void BuildTabs();
    void SelectTab(int index);
    void OnTabChanged();
    void ShowCurrentList();
    void SetTabAlert(int tab);
    void LayoutPane();
    void ExportCurrent();
    void ClearEvents();
    void OnTalkResult(const TalkResult& r);
    void OnCaptureState(int state);
    _tagEventInfo* NewEvent(const std::wstring& text, int warning);
    // Shows a menu of (command, text number) items at the cursor; command 0 is a separator.
    void ShowListMenu(const std::vector<std::pair<portui::UINT, int>>& items);
    portui::LRESULT OnDrop(portui::UINT message, portui::WPARAM wParam);
    void OnDispInfo(portui::NMHDR* hdr);
    // alarms (pane_event_alarm.cpp)
    QString AlarmText(int row, int col);
    void OnAlarmClick(int row);
    void OnAlarmDblClick(int row);
    void OnAlarmMenu(int row);
    void OnAlarmCommand(portui::UINT id);
    void DeleteAlarmRow(int index);
    // Tells the alarm handling window to show row `index` (clamped) when it exists.
    void RefreshAlarmDeal(int index);
    void ApplyAlarmCount();
    // A new alarm went in at row 0: the rows the operator selected (and the selection
    // mark and focus) move down with their alarms; one pushed out at the end loses them.
    void FollowInsertedAlarm();
    void ClearAlarms();
    portui::LRESULT OnAlarmHandled(int flags, const char* identity);
    bool VehicleOfAlarm(const _tagGPSVehicleAlarm& a, FleetHandle* device, FleetHandle* vehicle) const;
    // monitor (pane_event_monitor.cpp)
    void SetupMonitor();
    QString MonitorText(int row, int col);
    void OnMonitorClick(int row);
    // Selects the vehicle's monitor row alone and scrolls it into view; false when
    // the vehicle is not monitored.
    bool SelectMonitorRow(fleetbase::VehicleId vehicle);
    void QueueBulk(bool add, std::vector<fleetbase::VehicleId> vehicles);
    void RunBulkStep();
    void OnVehicleAddress(const VehicleAddress& a);
    void OnMonitorTimer();
    void RunRefreshSlice();
    void RunRecountSlice(uint32_t serial);
    void RunRunningSlice();
    void SetMonitorCount();
    void OnRunningRecord(const _GPSVehicleState* state);
    // device messages and pictures (pane_event_msgs.cpp)
    void AddDevMsgRow(std::unique_ptr<DevMsgRow> row);
    QString DevMsgText(int row, int col) const;
    QString CaptureText(int row, int col) const;
    void OnPicture(std::unique_ptr<PictureRecord> record);
    void ShowCaptureRow(int row);
    void ClearMsgLists();
    // user map objects and regions (pane_event_mymap.cpp)
    void SetupMyMapColumns();
    void AppendMapObj(int key, const _tagGPSMapMarker* marker, const _tagGPSMapLine* line, bool checked);
    void FillMapObjTexts(MapObjRow& row, const _tagGPSMapMarker* marker, const _tagGPSMapLine* line);
    int FindMapObjRow(int id) const;
    QString MyMapText(int row, int col) const;
    QString RegionText(int row, int col) const;
    void OnMyMapClick(int row, int sub);
    void OnMyMapMenu(int row);
    void EditMapObj();
    void DeleteMapObj();
    void OnMarkerDeleted(void* reply);
    void ShowMapObj(const MapObjRow& row, bool show);
    void OnRegionClick(int row, int sub);
    void OnRegionMenu();
    // the handling window's list is empty: the alarm tab is refreshed
    void RefreshAlarms() override { AddAlarm(nullptr); }

    IEventPaneSizing* sizing_ = nullptr;
    fdalarm::IEventPaneDevices* devices_ = nullptr;
    fdalarm::IEventPaneDeviceCommands* commands_ = nullptr;
    fdalarm::IEventPaneWindows* windows_ = nullptr;
    fdalarm::IEventPaneShell* shell_ = nullptr;
    fdalarm::IEventPaneSnapshot* snapshot_ = nullptr;
    fdalarm::IAlarmEdition* edition_ = nullptr;
    const fdalarm::IMonitorEdition* monitorEdition_ = nullptr;
    fleetbase::VehicleId videoVehicle_{0};
    std::unique_ptr<CEventTabBar> tabs_;
    std::unique_ptr<CDlgAlarmDeal> deal_;
    fdui::CXListCtrl alarmList_, eventList_, devMsgList_, captureList_, monitorList_, hiddenList_;
    // the check boxes of the map object list (the row's own flag) and of the region list
    // (the main map shows the region)
    struct MyMapChecks final : IItemChecks {
        explicit MyMapChecks(const CDlgPaneEvent& p) : pane(p) {}
        int CheckOf(int row) const override;
        const CDlgPaneEvent& pane;
    } myMapChecks_{*this};
    struct RegionChecks final : IItemChecks {
        explicit RegionChecks(const CDlgPaneEvent& p) : pane(p) {}
        int CheckOf(int row) const override;
        const CDlgPaneEvent& pane;
    } regionChecks_{*this};
    CXListCtrlEx myMapList_{myMapChecks_}, regionList_{regionChecks_};
    fdui::CCxButton exportBtn_, shieldBtn_, mediaBtn_;
    fdui::COleDropTargetEx drop_;

    int tabMonitor_ = -1, tabAlarm_ = -1, tabEvent_ = -1, tabDevMsg_ = -1, tabCapture_ = -1, tabMyMap_ = -1,
        tabRegion_ = -1;
    std::deque<_tagEventInfo*> events_;
    std::deque<std::unique_ptr<DevMsgRow>> devMsgs_;
    std::deque<std::unique_ptr<CaptureRow>> captures_;
    int captureShown_ = -1;
    std::vector<MapObjRow> mapObjs_;
    int regionCount_ = 0;
    uint32_t pendingDelete_ = 0;  // the delete command waiting for its reply
    int pendingDeleteId_ = 0;     // and the map object it deletes
    uint32_t lastAlarmCount_ = 0;
    bool alarmCountPending_ = false;  // the platform's handle of the one deletion request

    // The fleet, the device tree, the map and the running-state channel as the
    // monitor list asks for them (pane_event_monitor.cpp).
    class MonitorSource final : public IMonitorSource {
    public:
        explicit MonitorSource(CDlgPaneEvent& pane) : pane_(pane) {}
        bool Exists(fleetbase::VehicleId vehicle) override;
        const _tagGPSVehicleGps* Gps(fleetbase::VehicleId vehicle) override;
        bool Online(fleetbase::VehicleId vehicle) override;
        bool Alarm(fleetbase::VehicleId vehicle, const _tagGPSVehicleGps& gps) override;
        bool ValidPosition(const _tagGPSVehicleGps& gps) override;
        bool Showable(const _tagGPSVehicleGps& gps) override;
        int MapImageAndIcon(fleetbase::VehicleId vehicle, int& treeIcon) override;
        bool IoNames() override;
        void MarkInTree(fleetbase::VehicleId vehicle, bool monitored) override;
        void UpdateTreeItem(fleetbase::VehicleId vehicle) override;
        void UpdateOnMap(int entry, fleetbase::VehicleId vehicle, uint64_t& handed) override;
        void CloseChannelIfIdle() override;
        uint32_t Tick() override;
        fleetbase::VehicleId VehicleOfDevice(fleetbase::DeviceId device) override;
        bool FreshRunning(fleetbase::DeviceId device) override;
        bool TreeIconDiffers(fleetbase::VehicleId vehicle, int icon) override;
        fleetbase::VehicleId VehicleOfHandle(FleetHandle vehicle) override;
        void KnownHandle(fleetbase::VehicleId vehicle, FleetHandle handle) override;

    private:
        CDlgPaneEvent& pane_;
        // The round asks for a device's vehicle and then whether the device's state is
        // fresh, one device after the other: the vehicle found first is taken again.
        fleetbase::DeviceId ownerDevice_;
        FleetHandle owner_{};
    };
    MonitorSource monitorSource_{*this};
    CMonitorList monitor_{monitorSource_};
    IMainMapView* map_ = nullptr;
    bool exportingMonitor_ = false;
    uint32_t lastRefresh_ = 0;
    // the fleet count board's change count the header was last drawn for
    uint64_t boardChanges_ = 0;
    // The header texts with the session lost since `lostSince` (0: not lost).
    std::vector<QString> HeaderTextsFor(std::time_t lostSince) const;
    // the recount of every row, on this thread a slice at a time: a fleet reload frees
    // the objects the rows are classified from, here and nowhere else
    struct RecountWork {
        CMonitorList::RecountJob job;  // the rows as they were when it began
        size_t next = 0;               // the first row not classified yet
        uint32_t serial = 0;           // the steps posted for it carry this
    };
    uint32_t recountSerial_ = 0;
    void StopRecount();
    std::shared_ptr<RecountWork> recount_;
    bool runningStepPosted_ = false;  // a kMsgRunningStep is on its way
    bool startRowsCountPosted_ = false;  // a kMsgStartRowsCount is on its way
    // What each monitored vehicle last handed to the map is kept in its row as a
    // digest of its state: while a refresh for pushed states runs (the notices'
    // slices, the periodic round) a vehicle whose digest is unchanged is not handed
    // again.
    bool stateDriven_ = false;
    // The vehicle a refresh for pushed states has just looked at (valid only within
    // one): its services ask for the same vehicle by id several times.
    struct {
        fleetbase::VehicleId id;
        FleetHandle vehicle{};
    } knownVehicle_;
    FleetHandle KnownVehicle(fleetbase::VehicleId vehicle);
    struct StateDriven {
        CDlgPaneEvent& pane;
        bool was;
        explicit StateDriven(CDlgPaneEvent& p) : pane(p), was(p.stateDriven_) {
            pane.stateDriven_ = true;
            if (!was) pane.knownVehicle_ = {};
        }
        ~StateDriven() {
            pane.stateDriven_ = was;
            if (!was) pane.knownVehicle_ = {};
        }
    };
    int32_t refreshLeftMs_ = -1;  // the running round's budget left; -1 when no round runs
    int refreshCollected_ = -1;   // vehicles the running round collected so far (-1: no batch yet)
    // One refresh batch without its log line (a round's slices); the log line.
    int RefreshBatch(const std::set<fleetbase::DeviceId>& deviceIds, uint32_t budgetMs);
    void LogRefresh(int collected);
    int busyShows_ = 0;
    struct BulkJob {
        bool add = true;
        std::vector<fleetbase::VehicleId> vehicles;
        size_t pos = 0;
    };
    std::deque<BulkJob> bulk_;
    uint32_t bulkStart_ = 0;
    std::unique_ptr<fdclient::CDlgLoading> loading_;
    QRect headerRect_;
    QRect lastRect_;  // in the parent, at the last resize
    int sizingEdge_ = 0;
    QRect sizingStart_;
    QPoint sizingAnchor_;
};
static_assert(sizeof(CDlgPaneEvent::PictureRecord) == 552);
