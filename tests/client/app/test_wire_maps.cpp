// The map area in the real main window, logged in to the simulated platform: the
// monitor list and the alarm markers draw on the real main map, an area drawn on the
// track window's map opens the several-fences search and shows there, a replay
// request opens the real track page and queries, the map objects' dialogs open from
// the map and from the event pane, and nothing points at the panes once they are gone.
#include <QtCore/QDateTime>

#include <cstring>

#include "app_fixture.h"
#include "device_commands.h"
#include "client/devcmd/dlg_send_ctrl_set.h"
#include "client/alarm/ui/dlg_alarm_pic.h"
#include "client/alarm/alarm_marker_manager.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/map/fences/dlg_admin_region.h"
#include "client/map/fences/dlg_dev_search_fence.h"
#include "client/map/fences/dlg_dev_search_fence_multi.h"
#include "client/map/fences/dlg_fence_time.h"
#include "client/map/fences/dlg_marker_point.h"
#include "client/map/fences/fence_pane_links.h"
#include "fleetbase/common_map.h"
#include "client/map/ui/dlg_pane_map_manager.h"
#include "client/record/dlg_rec_search.h"
#include "client/record/dlg_rec_search_info.h"
#include "client/app/main_tools.h"
#include "client/app/tool_windows.h"
#include "client/map/ui/dlg_pane_track_info.h"
#include "client/map/ui/dlg_pane_track_new.h"
#include "fleetbase/common_map.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "outside/geomap/view/base_layer.h"
#include "outside/geomap/view/geomapview.h"
#include "outside/geomap/view/map_widget.h"
#include "port/codepage.h"
#include "port/ini.h"
#include "port/paths.h"
#include "fleetbase/settings/privilege.h"
#include "window_tips.h"

namespace {

using fdapptest::AppFixture;

class MapWiring : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        port::SetAppDirOverride(FD_BIN_DIR);
        if (edition_) {
            const std::string path = dir.path().string() + "/Versions.ini";
            port::WriteProfileString("VERSIONS", "Client", std::to_string(int32_t(1u << edition_)), path);
            port::FlushProfileCache();
            fleetbase::CVersionsMgr::Instance().Load(path);
        }
        StartSim(TestFleet());
        if (generation_ != 1) sim->SetServerVersion(uint16_t(generation_));
        main_ = MakeMain("admin", "admin");
        ASSERT_TRUE(main_->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return main_->started(); }, 30000)) << "login did not finish";
        PLATLINK_MCStartWork();  // the application object's part: map objects are management commands
        box_ = static_cast<CDlgPaneMapManager*>(main_->GetDlgMain()->GetPaneMapManager());
        ASSERT_NE(box_, nullptr);
        map_ = box_->GetMapPane();
        track_ = main_->GetPaneTrack();
        ASSERT_NE(map_, nullptr);
        ASSERT_NE(track_, nullptr);
        events_ = dynamic_cast<CDlgPaneEvent*>(main_->GetPaneEvent());
        ASSERT_NE(events_, nullptr);
    }
    void TearDown() override {
        if (main_ && main_->GetSafeHwnd()) main_->SendMessage(portui::WM_CLOSE);
        uitest::RunPosted();
        main_.reset();
        PLATLINK_MCStopWork();
        if (edition_) fleetbase::CVersionsMgr::Instance().Load(dir.path().string() + "/none/Versions.ini");
        AppFixture::TearDown();
    }
    virtual fleetsim::Fleet TestFleet() { return fdapptest::SampleFleet(); }
    // Both maps created and loaded (the main map first, the track map after it).
    bool MapsLoaded() {
        return uitest::RunUntil([&] { return map_->IsMapLoaded() && track_->GetMapPane()->IsMapLoaded(); }, 60000);
    }
    static FleetHandle FirstVehicle() {
        FleetHandle* all = nullptr;
        int count = 0;
        COMMONMGRVEHI_GetAllDevMap(&all, count, 0x11, 0x1111, 0xFFFF);
        const FleetHandle v = count > 0 ? all[0] : 0;
        if (all) LIBCOMMON_Release(all);
        return v;
    }

    CDlgDevSearchFence* FenceSearch() {
        IToolWindow* tool = main_->GetMainTools()->launchers().Ensure(ToolId::DevSearchFence);
        return tool ? dynamic_cast<CDlgDevSearchFence*>(tool->Wnd()) : nullptr;
    }
    fdrecord::CDlgRecSearchInfo* RecordList() {
        return main_->GetDlgRecSearch() ? main_->GetDlgRecSearch()->GetSearchInfo() : nullptr;
    }

    int edition_ = 0;  // the edition bit the program is started with (0: none)
    int generation_ = 1;  // the server generation the simulator reports
    std::unique_ptr<fdapp::CCorvanaDlg> main_;
    CDlgPaneMapManager* box_ = nullptr;
    CDlgPaneMap* map_ = nullptr;
    CDlgPaneTrackNew* track_ = nullptr;
    CDlgPaneEvent* events_ = nullptr;
};

TEST_F(MapWiring, MonitoredVehiclesAndAlarmMarkersLiveOnTheRealMainMap) {
    ASSERT_TRUE(MapsLoaded());
    const FleetHandle vehicle = FirstVehicle();
    ASSERT_NE(vehicle, 0u);
    const int vehiId = COMMONVEHICLE_GetDevInt(vehicle, 1);
    // (an online vehicle is monitored and on the map from the start: it leaves first)
    events_->DelVehiRunning(fleetbase::VehicleId(vehiId));
    const size_t before = map_->EntryCount();
    events_->AddVehiRunning(fleetbase::VehicleId(vehiId), true, true);
    ASSERT_NE(events_->FindVehiRunning(fleetbase::VehicleId(vehiId)), nullptr);
    // a click on a fence search's result row locates the vehicle: its monitor row and the map
    IFenceVehicleLinks* fenceLinks = FenceSearch() ? FenceSearch()->Links() : nullptr;
    ASSERT_NE(fenceLinks, nullptr) << "the main window's fence search is made with its links";
    fenceLinks->LocateVehiRunning(fleetbase::VehicleId(vehiId));
    ASSERT_NE(events_->FindVehiRunning(fleetbase::VehicleId(vehiId))->mapEntry, 0);
    const uint32_t entry = uint32_t(events_->FindVehiRunning(fleetbase::VehicleId(vehiId))->mapEntry);
    ASSERT_NE(map_->FindEntry(entry), nullptr) << "the monitor row's entry is the real map's";
    EXPECT_EQ(map_->FindEntry(entry)->vehicleId, fleetbase::VehicleId(vehiId));
    EXPECT_GT(map_->EntryCount(), before);
    // leaving the monitor list takes the vehicle off the map
    events_->DelVehiRunning(fleetbase::VehicleId(vehiId));
    EXPECT_EQ(map_->FindEntry(entry), nullptr);

    // an alarm marker is a map entry of its own, known to the marker store
    _tagGPSVehicleAlarm alarm{};
    alarm.nAlarmType = 38;
    // the program's services, with every alarm placed and no geocoding (kept for the
    // program's run: a failed check ends the test before it gives the markers theirs back)
    static struct PlacedServices final : CAlarmMarkerFleetServices {
        bool ValidPosition(const _tagGPSVehicleAlarm&) override { return true; }
        bool ParseAddresses() override { return false; }
    } services;
    CAlarmMarkerManager::Instance().SetServices(services);
    CAlarmMarkerManager::Instance().AddAlarm(&alarm, 990001, L"Depot");
    int marker = 0;
    ASSERT_TRUE(CAlarmMarkerManager::Instance().FindMarker(&alarm, &marker));
    ASSERT_NE(marker, 0);
    EXPECT_NE(map_->FindEntry(uint32_t(marker)), nullptr);
    CAlarmMarkerManager::Instance().RemoveAlarm(&alarm, 990001);
    EXPECT_EQ(map_->FindEntry(uint32_t(marker)), nullptr);
    CAlarmMarkerManager::Instance().SetServices(CAlarmMarkerManager::DefaultServices());
}

// The running states the platform pushes for a monitored vehicle (the simulator's
// vehicles drive round their routes, a state a second) move its mark on the main
// map and reach its popup while that is open; the popup's texts are made only when
// a popup shows them.
TEST_F(MapWiring, PushedStatesMoveTheMarkAndReachAnOpenPopup) {
    ASSERT_TRUE(MapsLoaded());
    // Bus 101 (vehicle 1) is online: monitored and on the main map
    uint32_t key = 0;
    ASSERT_TRUE(uitest::RunUntil(
        [&] {
            const CMonitorList::Row* row = events_->FindVehiRunning(fleetbase::VehicleId(1));
            const auto entry = row ? map_->FindEntry(uint32_t(row->mapEntry)) : nullptr;
            key = entry ? entry->mapKey : 0;
            return key != 0;
        },
        30000));
    geomapview::MapWidget* w = geomapview::MapWidgetOf(map_->GetMapHandle());
    ASSERT_NE(w, nullptr);
    auto state = [] {
        const _GPSVehicleState* s = COMMONVEHICLE_GetVehiRunning(COMMONMGRVEHI_FindDvsDeviceByID(1));
        return s ? s->Gps : _tagGPSVehicleGps{};
    };
    // the mark stands where the vehicle's state now puts it
    auto atItsState = [&] {
        const _tagGPSVehicleGps gps = state();
        const geomapview::MapVehicle* v = w->vehicles().Find(key);
        if (!v || !v->placed() || !gps.nLongitude) return false;
        const geomapview::WorldPt p = w->ToWorld(gps.nLongitude / 1e6, gps.nLatitude / 1e6);
        return v->pos.x == p.x && v->pos.y == p.y;
    };
    ASSERT_TRUE(uitest::RunUntil(atItsState, 10000));
    const geomapview::WorldPt start = w->vehicles().Find(key)->pos;
    ASSERT_TRUE(uitest::RunUntil([&] { return atItsState() && w->vehicles().Find(key)->pos.x != start.x; }, 10000))
        << "the mark follows the pushed states";
    EXPECT_TRUE(w->vehicles().Find(key)->Text(1).isEmpty()) << "no popup shows it: no texts made";

    // locating the vehicle opens its popup with the texts of its state then
    map_->SelectVehicle(key);
    ASSERT_TRUE(w->popupShown());
    const QString first = w->popupText();
    EXPECT_TRUE(first.contains(QStringLiteral("Bus 101"))) << first.toStdString();
    // the next states reach the open popup: it shows the vehicle's speed and time as
    // they are now
    auto showsItsState = [&] {
        const _tagGPSVehicleGps gps = state();
        const QString text = w->popupText();
        return text != first && text.contains(QString::fromStdWString(FormatGpsSpeedAndDirection(gps))) &&
               text.contains(QString::fromStdWString(FormatGpsTimeEx(Vonvert2SystemTime(gps.Time))));
    };
    EXPECT_TRUE(uitest::RunUntil(showsItsState, 10000)) << first.toStdString() << " / "
                                                        << w->popupText().toStdString();
    EXPECT_TRUE(w->popupText().contains(QStringLiteral("Bus 101")));
}

TEST_F(MapWiring, AGroupAddedToMonitoringFromTheTreeIsOnTheMapAtOnce) {
    ASSERT_TRUE(MapsLoaded());
    auto* pane = dynamic_cast<fddevtree::CDlgPaneDev*>(main_->GetPaneDev());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return pane->IsFilled(); }, 30000));
    // "North depot" (group 2): Bus 101 (online, with a position) and Bus 102; neither
    // is monitored before
    for (int id : {1, 2}) events_->DelVehiRunning(fleetbase::VehicleId(id));
    ASSERT_EQ(events_->FindVehiRunning(fleetbase::VehicleId(1)), nullptr);
    fdui::CDGTreeCtrl& tree = pane->Tree();
    const portui::HTREEITEM group = fddevtree::CDevCtrlMgr::Instance().FindGroupItem(&tree, 2);
    ASSERT_TRUE(group);
    tree.SelectItem(group);
    // the group's menu's "add to monitoring" (32783), as the menu posts it
    portui::CMenu menu;
    ASSERT_GT(pane->BuildContextMenu(menu), 0);
    pane->SendMessage(portui::WM_COMMAND, 32783, 0);
    uitest::RunPosted();
    // on the map at once, not at the vehicle's next state change
    for (int id : {1, 2}) {
        SCOPED_TRACE(id);
        const CMonitorList::Row* row = events_->FindVehiRunning(fleetbase::VehicleId(id));
        ASSERT_NE(row, nullptr) << "the group's vehicle is monitored";
        ASSERT_NE(row->mapEntry, 0);
        const auto entry = map_->FindEntry(uint32_t(row->mapEntry));
        ASSERT_NE(entry, nullptr) << "the monitor row's entry is the real map's";
        EXPECT_EQ(entry->vehicleId, fleetbase::VehicleId(id));
    }
}

TEST_F(MapWiring, AnAreaDrawnOnTheTrackMapIsSearchedAndShownThere) {
    ASSERT_TRUE(MapsLoaded());
    CDlgPaneMap* trackMap = track_->GetMapPane();
    const size_t before = trackMap->MarkerCount();
    // drawing code 4: the area search; the fence editor names it
    uitest::ScriptNextModal([](portui::CDialog& d) {
        ASSERT_NE(dynamic_cast<CDlgFenceTime*>(&d), nullptr);
        d.SetDlgItemText(1002, QStringLiteral("Yard"));
        d.OnOK();
    });
    trackMap->OnMapTool(4, L"114.05,114.07", L"22.53,22.55", L"FF0000");
    uitest::RunPosted(500);
    EXPECT_EQ(uitest::UnusedModalScripts(), 0);
    EXPECT_EQ(trackMap->MarkerCount(), before + 1) << "the area is drawn on the track window's map";
    auto* w = geomapview::MapWidgetOf(trackMap->GetMapHandle());
    ASSERT_NE(w, nullptr);
}

TEST_F(MapWiring, AReplayRequestOpensTheRealTrackPageAndQueries) {
    const FleetHandle vehicle = FirstVehicle();
    ASSERT_NE(vehicle, 0u);
    _tagTrackPlayInfo info;
    info.vehicle = COMMONVEHICLE_GetDevStr(vehicle, 1);
    const QDate today = QDate::currentDate();
    info.begin = {uint16_t(today.year()), uint16_t(today.month()), 0, uint16_t(today.day()), 0, 0, 0, 0};
    info.end = {uint16_t(today.year()), uint16_t(today.month()), 0, uint16_t(today.day()), 23, 59, 59, 0};
    ITrackReplayLinks* trackPage = RecordList() ? RecordList()->TrackPage() : nullptr;
    ASSERT_NE(trackPage, nullptr) << "the recording list is linked to the track page";
    trackPage->ReplayTrack(info);
    EXPECT_TRUE(track_->IsWindowVisible()) << "the top bar switched to the track page";
    CDlgPaneTrackBackControl* control = track_->GetTrackBackControl();
    EXPECT_EQ(control->TrackVehicle(), fleetbase::VehicleIdOf(vehicle));
    // the query of that vehicle's day started (its cache file is named after both)
    const std::string name = control->Data().cacheName;
    EXPECT_EQ(name.rfind(port::WideToUtf8(info.vehicle) + " ", 0), 0u) << name;
    EXPECT_NE(name.find(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString() + " 00-00-00~"),
              std::string::npos)
        << name;
}

// The administrative regions window the launchers make tells the real event pane's
// region list how many regions are shown; the track window's vehicle box hands its
// choice to the track playback.
TEST_F(MapWiring, TheRegionWindowAndTheTrackBoxReachTheirPanes) {
    IToolWindow* tool = main_->GetMainTools()->launchers().Ensure(ToolId::AdminRegion);
    ASSERT_NE(tool, nullptr);
    auto* regions = dynamic_cast<CDlgAdministrativeRegion*>(tool->Wnd());
    ASSERT_NE(regions, nullptr);
    ASSERT_NE(regions->Links(), nullptr) << "the main window's region window is made with its links";
    regions->Links()->RegionsChanged(3);
    ASSERT_TRUE(uitest::RunUntil([&] { return events_->RegionList().GetItemCount() == 3; }, 5000));

    const FleetHandle vehicle = FirstVehicle();
    ASSERT_NE(vehicle, 0u);
    const int vehiId = COMMONVEHICLE_GetDevInt(vehicle, 1);
    CDlgPaneTrackBackControl* control = track_->GetTrackBackControl();
    ASSERT_TRUE(control && control->VehicleBox());
    CDevSearchCombo& combo = control->VehicleBox()->Combo();
    combo.SetRows({{QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 1)), vehiId}});
    combo.SetCurSel(0);
    control->VehicleBox()->OnSelChange();
    EXPECT_EQ(control->TrackVehicle(), fleetbase::VehicleId(vehiId));
    EXPECT_EQ(control->GetDlgItemText(1133), QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 1)))
        << "the playback shows the chosen vehicle";
}

TEST_F(MapWiring, TheMapObjectDialogsOpenFromTheMapAndTheEventPane) {
    ASSERT_TRUE(MapsLoaded());
    // the platform's map objects come after the maps: the map shows the stored points first
    ASSERT_TRUE(uitest::RunUntil([&] {
        _tagGPSMapMarker* stored = nullptr;
        int count = 0;
        COMMONMYMAP_GetArrayMyMapPoint(&stored, count);
        if (count) LIBCOMMON_Release(stored);
        return count > 0 && map_->PointCount() == size_t(count);
    }, 30000)) << map_->PointCount() << " points on the map";
    // a point drawn on the main map: named in the marker dialog, stored by the
    // platform, kept on the map and listed by the event pane
    const size_t points = map_->PointCount();
    uitest::ScriptNextModal([](portui::CDialog& d) {
        ASSERT_NE(dynamic_cast<CDlgMarkerPoint*>(&d), nullptr);
        d.SetDlgItemText(1002, QStringLiteral("Gate"));
        d.OnOK();
    });
    map_->OnMapTool(1, L"114.06", L"22.54", L"");
    EXPECT_EQ(uitest::UnusedModalScripts(), 0);
    ASSERT_EQ(map_->PointCount(), points + 1);
    // the event pane's edit command opens the same dialog on the stored object
    _tagGPSMapMarker stored{};
    stored.nID = 4711;
    stored.nClass = 2;
    std::strcpy(stored.szName, "Depot");
    std::strcpy(stored.szLongitude, "114.05,114.06,114.07");
    std::strcpy(stored.szLatitude, "22.53,22.55,22.53");
    COMMONMYMAP_AddMapMarker(&stored);
    QString shownName;
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        shownName = d.GetDlgItemText(1002);
        d.EndDialog(portui::IDCANCEL);
    });
    auto* events = static_cast<CDlgPaneEvent*>(main_->GetPaneEvent());
    ASSERT_NE(events, nullptr);
    ASSERT_NE(events->Windows(), nullptr);
    events->Windows()->EditMapObject(4711, 1);
    EXPECT_EQ(shownName, QStringLiteral("Depot"));
}

TEST_F(MapWiring, NothingPointsAtThePanesOnceTheyAreGone) {
    EXPECT_TRUE(CAlarmMarkerManager::Instance().IsMapLinked());
    ASSERT_NE(RecordList(), nullptr);
    EXPECT_TRUE(RecordList()->IsLinked());
    EXPECT_TRUE(map_->IsLinked());
    EXPECT_TRUE(track_->IsLinked());
    auto* events = static_cast<CDlgPaneEvent*>(main_->GetPaneEvent());
    ASSERT_NE(events, nullptr);
    EXPECT_NE(events->Windows(), nullptr);
    // a point's recordings: the top bar opens the recording page
    track_->GetTrackInfo()->SendMessage(portui::WM_COMMAND, CDlgPaneTrackInfo::kCmdRecordSearch, 0);
    EXPECT_FALSE(track_->IsWindowVisible());
    main_->SendMessage(portui::WM_CLOSE);
    uitest::RunPosted();
    EXPECT_FALSE(CAlarmMarkerManager::Instance().IsMapLinked());
    if (main_->GetDlgRecSearch() && main_->GetDlgRecSearch()->GetSearchInfo()) {
        EXPECT_FALSE(main_->GetDlgRecSearch()->GetSearchInfo()->IsLinked());
    }
    if (main_->GetPaneEvent() == events) {
        EXPECT_EQ(events->Windows(), nullptr);
    }
}

// The sample fleet with a handheld of the simple kind in a vehicle of its own: a
// vehicle that only takes dispatches, online and placed.
class HandheldOnMap : public MapWiring {
protected:
    static constexpr int kHandheld = 4;
    fleetsim::Fleet TestFleet() override {
        fleetsim::Fleet fleet = fdapptest::SampleFleet();
        fleetsim::Vehicle cab;
        cab.id = kHandheld;
        cab.idno = "CAB-301";
        cab.name = "Cab 301";
        cab.group = 3;
        fleetsim::Device handheld;
        handheld.idno = "50005";
        handheld.type = fleetsim::Device::kMobileTerminal;
        handheld.protocol = 2;
        handheld.online = true;
        handheld.lng = 114060000;
        handheld.lat = 22545000;
        handheld.channels = {{"Cam", 0}};
        cab.devices.push_back(handheld);
        fleet.vehicles.push_back(cab);
        return fleet;
    }
    // The map key of the handheld's mark, once it is on the main map.
    uint32_t HandheldKey() {
        uint32_t key = 0;
        uitest::RunUntil(
            [&] {
                const CMonitorList::Row* row = events_->FindVehiRunning(fleetbase::VehicleId(kHandheld));
                const auto entry = row ? map_->FindEntry(uint32_t(row->mapEntry)) : nullptr;
                key = entry ? entry->mapKey : 0;
                return key != 0;
            },
            30000);
        return key;
    }
    // Right-clicks the mark and answers its menu with `choice` (0 dismisses it); the
    // commands it offered.
    std::vector<portui::UINT> RightClickMark(uint32_t key, portui::UINT choice) {
        geomapview::MapWidget* w = geomapview::MapWidgetOf(map_->GetMapHandle());
        if (!w) return {};
        map_->SelectVehicle(key);  // drawn alone, never inside a cluster
        w->Snapshot();
        for (const geomapview::VehicleItem& item : w->items()) {
            if (item.count != 1 || item.vehicle >= w->vehicles().all().size() ||
                w->vehicles().all()[item.vehicle].key != key)
                continue;
            const QPoint at(int(item.x), int(item.y));
            const size_t before = uitest::ShownMenus().size();
            uitest::ChooseNextMenu(choice);
            w->Pick(at, Qt::RightButton, w->mapToGlobal(at));
            uitest::RunPosted();
            const auto shown = uitest::ShownMenus();
            return shown.size() > before ? shown.back() : std::vector<portui::UINT>{};
        }
        ADD_FAILURE() << "the mark is not drawn";
        return {};
    }
    // The map control's command ids of a menu group: 1 + group * 256 + item.
    static bool OffersGroup(const std::vector<portui::UINT>& ids, int group) {
        return std::any_of(ids.begin(), ids.end(), [group](portui::UINT id) { return id && int(id - 1) / 256 == group; });
    }
    IToolWindow* Dispatch() { return main_->GetMainTools()->launchers().GetDlgSendCMD(); }
};

// Outside the call status edition the page has nothing to do with a dispatch-only
// vehicle's first command: the map does not offer it (its other commands stay).
TEST_F(HandheldOnMap, ADispatchOnlyVehicleIsNotOfferedACommandThatWouldDoNothing) {
    ASSERT_TRUE(MapsLoaded());
    const FleetHandle cab = fleetbase::VehicleHandle(fleetbase::VehicleId(kHandheld));
    ASSERT_NE(cab, 0u);
    ASSERT_TRUE(COMMONVEHICLE_GetDevInt(cab, 54) && !COMMONVEHICLE_GetDevInt(cab, 52) &&
                !COMMONVEHICLE_GetDevInt(cab, 55))
        << "the fixture's vehicle only dispatches";
    const uint32_t key = HandheldKey();
    ASSERT_NE(key, 0u) << "the handheld is on the main map";
    const std::vector<portui::UINT> offered = RightClickMark(key, 0);
    ASSERT_FALSE(offered.empty()) << "the handheld's mark has a menu";
    EXPECT_FALSE(OffersGroup(offered, 0));
    // a pick that comes all the same (a menu made before) opens nothing and sends
    // nothing the page would read as an alarm marker
    ASSERT_NE(Dispatch(), nullptr);
    map_->SendMessage(CDlgPaneMap::WM_MAP_MENU, portui::WPARAM(key), 0);
    uitest::RunPosted();
    EXPECT_FALSE(Dispatch()->Wnd() && Dispatch()->Wnd()->IsWindowVisible());
}

class HandheldOnMapCallStatus : public HandheldOnMap {
protected:
    HandheldOnMapCallStatus() { edition_ = edition::kCallStatus; }
};

// In the call status edition the same command opens the dispatch window for the
// vehicle, aimed at where it is.
TEST_F(HandheldOnMapCallStatus, TheDispatchCommandOpensTheDispatchWindowForTheVehicle) {
    ASSERT_TRUE(MapsLoaded());
    const uint32_t key = HandheldKey();
    ASSERT_NE(key, 0u);
    ASSERT_NE(Dispatch(), nullptr);
    ASSERT_FALSE(Dispatch()->Wnd() && Dispatch()->Wnd()->IsWindowVisible());
    const std::vector<portui::UINT> offered = RightClickMark(key, 1);  // group 0, its first item
    ASSERT_TRUE(OffersGroup(offered, 0));
    ASSERT_TRUE(uitest::RunUntil([&] { return Dispatch()->Wnd() && Dispatch()->Wnd()->IsWindowVisible(); }, 5000));
}

// The sample fleet on the newer generation, whose devices say what they can do.
class AbleFleetOnMap : public MapWiring {
protected:
    AbleFleetOnMap() { generation_ = 2; }
    fleetsim::Fleet TestFleet() override { return fdapptest::AbleFleet(); }
    // the map key of a monitored vehicle's mark, once it is on the main map
    uint32_t KeyOf(int vehicle) {
        uint32_t key = 0;
        uitest::RunUntil(
            [&] {
                const CMonitorList::Row* row = events_->FindVehiRunning(fleetbase::VehicleId(vehicle));
                const auto entry = row ? map_->FindEntry(uint32_t(row->mapEntry)) : nullptr;
                key = entry ? entry->mapKey : 0;
                return key != 0;
            },
            30000);
        return key;
    }
};

// A vehicle mark's Device submenus (group 4 the vehicle's device, 5 its JT/T 808
// terminal): cut and restore oil, power off and on run the vehicle control
// confirmation as the device pane's commands do, never "not available yet", for the
// device whose submenu was picked: Van 201's terminal has the abilities, its other
// device has none.
TEST_F(AbleFleetOnMap, DeviceSubmenusOilAndPowerRunTheControlConfirmation) {
    ASSERT_TRUE(MapsLoaded());
    events_->DelVehiRunning(fleetbase::VehicleId(3));
    events_->AddVehiRunning(fleetbase::VehicleId(3), true, true);
    const uint32_t key = KeyOf(3);
    ASSERT_NE(key, 0u) << "Van 201 is on the main map";
    const FleetHandle van = fleetbase::VehicleHandle(fleetbase::VehicleId(3));
    ASSERT_TRUE(COMMONDEV_GetDevInt(COMMONVEHICLE_GetDevInfo(van, 7), 60)) << "the terminal cuts oil";
    ASSERT_FALSE(COMMONDEV_GetDevInt(COMMONVEHICLE_GetDevInfo(van, 6), 60)) << "the other device does not";
    for (int item = 3; item <= 6; ++item) {
        SCOPED_TRACE(item);
        tips.clear();
        int confirmations = 0;
        fleetbase::VehicleId forVehicle;
        uitest::ScriptNextModal([&](portui::CDialog& d) {
            if (auto* ctrl = dynamic_cast<fddevcmd::CDlgSendCtrlSet*>(&d)) {
                ++confirmations;
                forVehicle = ctrl->m_vehicleId;
            }
            d.EndDialog(portui::IDCANCEL);
        });
        map_->SendMessage(CDlgPaneMap::WM_MAP_MENU, portui::WPARAM(key), portui::LPARAM(item) * 65536 + 5);
        uitest::RunPosted();
        uitest::ClearModalScripts();
        EXPECT_EQ(confirmations, 1) << "the control confirmation ran";
        EXPECT_EQ(forVehicle, fleetbase::VehicleId(3));
        for (const QString& tip : tips) EXPECT_FALSE(fdapptest::IsNoWindowTip(tip)) << tip.toStdString();
    }
    // confirmed, the command reaches the device whose submenu was picked, the terminal,
    // not the vehicle's other device
    const std::string terminal = COMMONDEV_GetIDNOForChar(COMMONVEHICLE_GetDevInfo(van, 7));
    ASSERT_NE(terminal, std::string(COMMONDEV_GetIDNOForChar(COMMONVEHICLE_GetDevInfo(van, 6)))) << "two devices";
    const size_t before = fleetsim::ControlCommands(sim->mgr()).size();
    uitest::ScriptNextModal([](portui::CDialog& d) {
        d.SetDlgItemText(fddevcmd::CDlgSendCtrlSet::IDC_PASSWORD, QStringLiteral("admin"));
        d.OnOK();
    });
    map_->SendMessage(CDlgPaneMap::WM_MAP_MENU, portui::WPARAM(key), portui::LPARAM(3) * 65536 + 5);
    uitest::RunPosted();
    uitest::ClearModalScripts();
    ASSERT_TRUE(uitest::RunUntil([&] { return fleetsim::ControlCommands(sim->mgr()).size() > before; }, 10000));
    EXPECT_EQ(fleetsim::ControlCommands(sim->mgr()).back().device, terminal);
}

// An alarm marker's menu groups 2 and 3 act on the clicked marker's alarm, whichever
// alarm came first: two alarms with pictures, each marker opens the picture window on
// its own alarm's pictures.
TEST_F(MapWiring, AlarmMarkerMenuActsOnTheClickedMarkersAlarm) {
    ASSERT_TRUE(MapsLoaded());
    static struct PlacedServices final : CAlarmMarkerFleetServices {
        bool ValidPosition(const _tagGPSVehicleAlarm&) override { return true; }
        bool ParseAddresses() override { return false; }
    } services;
    CAlarmMarkerManager& markers = CAlarmMarkerManager::Instance();
    markers.SetServices(services);
    _tagGPSVehicleAlarm first{}, second{};
    for (auto* a : {&first, &second}) a->nAlarmType = 38;
    std::strcpy(first.szDevIDNO, "50001");
    std::strcpy(first.szImgFile, "pics/first-alarm.jpg");
    std::strcpy(second.szDevIDNO, "50003");
    std::strcpy(second.szImgFile, "pics/second-alarm.jpg");
    markers.AddAlarm(&first, 990101, L"Depot");
    markers.AddAlarm(&second, 990102, L"Gate");
    int firstMarker = 0, secondMarker = 0;
    ASSERT_TRUE(markers.FindMarker(&first, &firstMarker) && markers.FindMarker(&second, &secondMarker));
    IToolWindow* tool = main_->GetMainTools()->launchers().GetDlgAlarmPic();
    auto* pictures = tool ? dynamic_cast<CDlgAlarmPic*>(tool->Wnd()) : nullptr;
    ASSERT_NE(pictures, nullptr);
    struct Case {
        int marker;
        const char* picture;
    } cases[] = {{secondMarker, "second-alarm.jpg"}, {firstMarker, "first-alarm.jpg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        pictures->ShowWindow(portui::SW_HIDE);
        map_->SendMessage(CDlgPaneMap::WM_MAP_MENU, portui::WPARAM(c.marker), 2);
        uitest::RunPosted();
        EXPECT_TRUE(pictures->IsWindowVisible());
        ASSERT_FALSE(pictures->Urls().isEmpty());
        EXPECT_TRUE(pictures->Urls().front().endsWith(QString::fromLatin1(c.picture)))
            << pictures->Urls().front().toStdString();
    }
    pictures->Close();
    markers.RemoveAlarm(&first, 990101);
    markers.RemoveAlarm(&second, 990102);
    markers.SetServices(CAlarmMarkerManager::DefaultServices());
}

}  // namespace
