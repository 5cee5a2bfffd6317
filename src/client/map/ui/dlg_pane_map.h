#pragma once
// Folder map/ui/: the map pane and its container, track playback, point list and charts.
//
// The map pane: one map window of the map control and the client's objects on it:
// vehicles under keys of the pane's own handle table, the user's markers, points and
// lines, administrative regions and live red tracking lines. Pane mode 1 is the main
// map (inside the map container), mode 0 the track window's map.
//
// Vehicle entries are handles (never addresses): the map key of an entry is its
// handle, so a key that comes back in a posted menu pick after the entry was deleted
// resolves to nothing.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_pane_host.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "fleetbase/map/map_records.h"
#include "outside/geomap/view/geomapview.h"
#include "platlink/platlink.h"
#include "port/handle_table.h"
#include "port/ui/portui.h"

class CDlgPaneMap : public portui::CDialog {
public:
    enum { IDD = 198 };
    static constexpr portui::UINT IDC_MAP_HOST = 1038;
    // messages the pane receives
    static constexpr portui::UINT WM_MAP_MENU = 0x2400;       // wparam key, lparam item << 16 | group
    static constexpr portui::UINT WM_MAP_CONFIG_REPLY = 0x2404;
    static constexpr portui::UINT WM_MAP_DISPATCH = 0x2407;    // wparam vehicle id
    static constexpr portui::UINT WM_MAP_FLUSH_DELETES = 0x2408;
    // messages sent to the parent
    static constexpr portui::UINT WM_MAP_RES_SEARCH = 0x2401;  // wparam alarm-marker key
    static constexpr portui::UINT WM_MAP_AREA_SEARCH = 0x2405;
    static constexpr portui::UINT WM_MAP_DISPATCH_POINT = 0x2406;  // wparam alarm-marker key
    static constexpr portui::UINT WM_MAP_SMS_DEVICE = 0x2403;  // wparam device handle
    // The main map's vehicle menu group that sends a short message to the vehicle.
    static constexpr int kMenuGroupSms = 6;
    static constexpr portui::UINT kCmdMapType0 = 32962, kCmdMapType1 = 32963, kCmdMapType3 = 32964;

    using EntryHandle = uint32_t;  // also the vehicle's map key; 0: none
    struct VehicleEntry {
        fleetbase::VehicleId vehicleId;  // none for an alarm marker
        uint32_t mapKey = 0;  // 0 while the vehicle is not on the map
        int menuFlag = 0;     // 0: the vehicle gets its map menu (made when it is opened)
        uint64_t shown = 0;   // digest of what the map shows for it (0: nothing yet)
        // Updated by position (MoveVehicle): its popup texts are made from the fleet
        // when the popup shows them. The mark the map draws (valid when `marked`):
        bool textsOnDemand = false;
        bool marked = false;
        int lonE6 = 0, latE6 = 0, direction = 0, icon = 0;
    };
    // A vehicle's position (millionths of a degree in the map's datum), its heading in
    // degrees and its map image (state colour); one without a position is not drawn.
    struct VehicleMark {
        int lonE6 = 0, latE6 = 0, heading = 0, icon = 0;
        bool placed = true;
    };
    // What the vehicle updates cost: map calls made and updates that changed nothing.
    struct VehicleStats {
        uint64_t inserted = 0, updated = 0, unchanged = 0;
    };

    explicit CDlgPaneMap(portui::CWnd* parent = nullptr);
    ~CDlgPaneMap() override;

    // The device a short message to the vehicle goes through (its first device, when
    // it has a SIM number); 0 when none.
    static FleetHandle SmsDevice(FleetHandle vehicle);
    void SetPaneMode(int mode) { mode_ = mode; }
    // The started main map pane (mode 1), null when none lives.
    static CDlgPaneMap* MainPane() { return mainPane_; }
    int GetPaneMode() const { return mode_; }
    // The session's side of the pane's commands (null: unlinked).
    void Link(IMapPaneHost* host) { host_ = host; }
    bool IsLinked() const { return host_ != nullptr; }

    void Start();
    portui::BOOL IsMapLoaded() const;
    MAP_HANDLE GetMapHandle() const { return map_; }

    // vehicles
    portui::BOOL AddVehicle(EntryHandle* entry, FleetHandle vehicle, int menuFlag);
    portui::BOOL InsertVehicle(EntryHandle entry, FleetHandle vehicle, int flag);
    portui::BOOL InsertVehicleEx(EntryHandle* entry, const std::wstring& name, int icon, int alarmType);
    portui::BOOL UpdateVehicle(EntryHandle entry, const std::wstring& name, const std::wstring& lon,
                               const std::wstring& lat, const std::wstring& speed, const std::wstring& time,
                               int direction, const std::wstring& status, int icon);
    // The vehicle's running state changed: its mark moves when it changed, and an open
    // popup of it is made again (the popup's texts are made only when they show).
    portui::BOOL MoveVehicle(EntryHandle entry, const VehicleMark& mark);
    portui::BOOL UpdateVehicleText(uint32_t key, const std::wstring& lon, const std::wstring& lat,
                                   const std::wstring& popup, const std::wstring& status);
    void ShowVehicle(EntryHandle entry);
    void SelectVehicle(uint32_t key);
    // The entry goes at once; its vehicle leaves the map with the others deleted in
    // the same turn of the event loop, in one batch and one repaint, at the end of
    // that turn (or before a vehicle is put on the map, whichever comes first).
    void DeleteVehicle(EntryHandle entry);
    // Takes the vehicles deleted so far off the map now.
    void FlushDeletes();
    // The entry of a handle (null for 0, a deleted or an unknown one).
    std::shared_ptr<VehicleEntry> FindEntry(EntryHandle entry) const { return entries_.Get(entry); }
    size_t EntryCount() const { return entries_.size(); }
    const VehicleStats& vehicleStats() const { return stats_; }

    // markers, points, lines and regions
    portui::BOOL InsertMarker(const _tagGPSMapMarker& marker, portui::BOOL point, portui::BOOL keep);
    portui::BOOL InsertLine(const _tagGPSMapLine& line, portui::BOOL keep);
    portui::BOOL InsertRegion(const _tagAdministrativeRegions& region);
    void DeleteMarker(int recordId);
    void DeleteLine(int recordId);
    void SelectMarker(int recordId, portui::BOOL point);
    void CenterOnLine(int recordId);
    // Centres the map on a box of positions (degrees in the map's datum) at the
    // largest zoom that shows all of it with a margin, street zoom at most.
    void FitView(double west, double south, double east, double north);
    void DeleteRegion(int regionId);
    void SelectRegion(int regionId);
    portui::BOOL IsRegionShown(int regionId) const { return regions_.count(regionId) != 0; }
    size_t MarkerCount() const { return markers_.size(); }
    size_t PointCount() const { return points_.size(); }
    size_t LineCount() const { return lines_.size(); }

    // live tracking lines
    portui::BOOL InsertVehicleTrack(fleetbase::VehicleId vehicle, const std::wstring& lon, const std::wstring& lat);
    void DeleteVehicleTrack(fleetbase::VehicleId vehicle);
    portui::BOOL IsVehicleTracked(fleetbase::VehicleId vehicle) const;

    void UpdateToolbar();
    // The area drawn for a vehicles-in-area search (code 4 of the drawing callback).
    const _tagGPSMapMarker& GetAreaSearch() const { return areaSearch_; }
    // The map-type list handed to the map control ("0,1,3" or the configured types).
    static std::wstring MapTypeList();

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnDestroy() override;
    portui::BOOL PreTranslateMessage(portui::MSG* msg) override;

    // The drawing callback's work (public for the map control's callback).
    void OnMapTool(int code, const std::wstring& t1, const std::wstring& t2, const std::wstring& t3);
    // Map type switch (menu commands and drawing code 8).
    void SwitchMapType(int type);

private:
    struct MarkerElem {
        _tagGPSMapMarker marker;
        int32_t id;
    };
    struct LineElem {
        std::unique_ptr<_tagGPSMapLine> line;
        int32_t id;
    };
    bool CreateMap();
    void ApplyToolbar();
    void LoadUserObjects();
    void OnMenuPick(uint32_t key, int group, int item);
    void OnVehicleMenu(FleetHandle vehicle, int group, int item);
    void OnConfigReply(PLATLINK_MngMsg* msg);
    void OnDispatch(fleetbase::VehicleId vehicle);
    void SaveView(const std::wstring& lon, const std::wstring& lat, const std::wstring& zoom);
    void SetVehicleMenu(uint32_t key, FleetHandle vehicle);
    std::wstring MarkerPopup(const _tagGPSMapMarker& marker) const;
    static void MenuCB(uint32_t key, int group, int item, void* user);
    static void MenuRequestCB(uint32_t key, void* user);
    static void TextRequestCB(uint32_t key, void* user);
    void LogInsertSummary();
    static void ToolCB(int code, const wchar_t* t1, const wchar_t* t2, const wchar_t* t3, void* user);
    static void ConfigCB(PLATLINK_MngMsg* msg, void* user);

    static CDlgPaneMap* mainPane_;
    int mode_ = 0;
    MAP_HANDLE map_ = 0;
    bool loaded_ = false;
    bool downloadPrompt_ = true;
    // The host for an operator's command; logs `what` when the pane is not linked.
    IMapPaneHost* Host(const char* what) const;

    IMapPaneHost* host_ = nullptr;
    port::HandleTable<VehicleEntry> entries_;
    std::vector<uint32_t> pendingDeletes_;  // map keys of deleted entries, still on the map
    std::list<MarkerElem> markers_;
    std::list<MarkerElem> points_;
    std::list<LineElem> lines_;
    std::map<int, int32_t> regions_;
    std::vector<std::pair<fleetbase::VehicleId, MAP_TRACK>> tracks_;
    _tagGPSMapMarker areaSearch_{};
    PLATLINK_HANDLE configRequest_ = 0;
    VehicleStats stats_;
    // insertions not logged yet (one summary line a second, not a line per vehicle)
    struct {
        uint64_t count = 0;
        fleetbase::VehicleId vehicleId;
        uint32_t key = 0;
        std::string name;
        int icon = 0;
    } unlogged_;
};
