// The map pane and its container: keys that go stale, vehicles placed and moved, the map-type list, markers and drawn objects, and the saved view
// that comes back at the next login.
#include "client/alarm/alarm_marker_manager.h"
#include "client/alarm/main_map_view.h"
#include "client/map/ui/dlg_pane_map_manager.h"
#include "client/shell/load_thread.h"
#include "fleetbase/common_map.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "platlink/platlink.h"
#include "map_ui_fixture.h"
#include "outside/geomap/view/map_widget.h"
#include "outside/geomap/view/popup_text.h"

namespace {

using mapuitest::PlatformFixture;

class MapPane : public PlatformFixture {
protected:
    void SetUp() override {
        PlatformFixture::SetUp();
        COMMONMAPCFG_SetUserMapConfig(0, nullptr);
        host_ = std::make_unique<portui::CWnd>();
        ASSERT_TRUE(host_->Create(nullptr, QRect(0, 0, 1000, 700), 0, portui::WS_VISIBLE));
        box_ = std::make_unique<CDlgPaneMapManager>();
        ASSERT_TRUE(box_->CreatePane(host_.get(), 310, true));
        box_->MoveWindow(QRect(0, 0, 1000, 700));
        pane_ = box_->GetMapPane();
        ASSERT_NE(pane_, nullptr);
        // The main map: with the user's map configuration loaded the container's
        // wait for it ends now, so its start runs once, here; a later start by the
        // container's own timer would make a second map in place of the one the test
        // fills. This fixture's layout has no map pane: the test arms the map's
        // creation itself, then the map is created and loaded.
        ASSERT_TRUE(uitest::FireTimer(*box_, CDlgPaneMapManager::kTimerAwaitLogin));
        pane_->SetTimer(5, 1000);
        ASSERT_TRUE(uitest::FireTimer(*pane_, 5));
        ASSERT_TRUE(uitest::FireTimer(*pane_, 1));
        ASSERT_TRUE(pane_->IsMapLoaded());
    }
    void TearDown() override {
        if (box_) box_->DestroyWindow();
        box_.reset();
        host_.reset();
        uitest::RunPosted(200);
        PlatformFixture::TearDown();
    }
    geomapview::MapWidget* Widget() { return geomapview::MapWidgetOf(pane_->GetMapHandle()); }
    static void Place(int vehiId, int lonE6, int latE6) {
        _GPSVehicleState s;
        std::snprintf(s.szDevIDNO, sizeof s.szDevIDNO, "D%d", 99 + vehiId);
        s.Gps.uiStatus1 = 1;
        s.Gps.nLongitude = lonE6;
        s.Gps.nLatitude = latE6;
        s.Gps.Time = _tagGPSTime::Make(2026, 12, 1, 8, 0, 0);
        COMMONVEHICLE_UpdateVehiRunning(COMMONMGRVEHI_FindDvsDeviceByID(vehiId), &s, 1);
    }

    std::unique_ptr<portui::CWnd> host_;
    std::unique_ptr<CDlgPaneMapManager> box_;
    CDlgPaneMap* pane_ = nullptr;
};

// The alarm markers put their entries on the main map pane.
struct AlarmMarkersOnPane final : IMainMapView {
    // the program's services, with every alarm placed and no geocoding
    struct PlacedServices final : CAlarmMarkerFleetServices {
        bool ValidPosition(const _tagGPSVehicleAlarm&) override { return true; }
        bool ParseAddresses() override { return false; }
    } services_;
    explicit AlarmMarkersOnPane(CDlgPaneMap& pane) : pane_(pane) {
        CAlarmMarkerManager::Instance().LinkMap(this);
        CAlarmMarkerManager::Instance().SetServices(services_);
    }
    ~AlarmMarkersOnPane() override {
        CAlarmMarkerManager::Instance().LinkMap(nullptr);
        CAlarmMarkerManager::Instance().SetServices(CAlarmMarkerManager::DefaultServices());
    }
    int InsertVehicleEx(const std::wstring& name, int icon, int type) override {
        CDlgPaneMap::EntryHandle e = 0;
        return pane_.InsertVehicleEx(&e, name, icon, type) ? int(e) : 0;
    }
    void DeleteVehicle(int id) override { pane_.DeleteVehicle(uint32_t(id)); }
    void UpdateVehicleText(int, const std::wstring&, const std::wstring&, const std::wstring&,
                           const std::wstring&) override {}
    void SelectVehicle(int) override {}
    int AddVehicle(fleetbase::VehicleId) override { return 0; }
    void UpdateVehicle(int, const VehicleMark&) override {}
    void ShowVehicle(int) override {}
    void InsertMarker(int, int, bool) override {}
    void DeleteMarker(int) override {}
    void InsertLine(int, bool) override {}
    void DeleteLine(int) override {}
    void SelectMarker(int, int) override {}
    void CenterOnLine(int) override {}
    bool IsRegionShown(int) override { return false; }
    void SelectRegion(int) override {}
    void InsertRegion(int) override {}
    void DeleteRegion(int) override {}
    CDlgPaneMap& pane_;
    // The marker of a new alarm (its map key).
    uint32_t Add(_tagGPSVehicleAlarm& a, uint64_t seq) {
        a.nAlarmType = 38;
        CAlarmMarkerManager::Instance().AddAlarm(&a, seq, L"somewhere");
        int id = 0;
        CAlarmMarkerManager::Instance().FindMarker(&a, &id);
        return uint32_t(id);
    }
};

TEST_F(MapPane, AMenuPickForADeletedEntryFindsNothing) {
    AlarmMarkersOnPane markers(*pane_);
    uitest::MessageSpy spy(box_->GetSafeHwnd(), {CDlgPaneMap::WM_MAP_DISPATCH_POINT});
    _tagGPSVehicleAlarm goneAlarm{}, keptAlarm{};
    const uint32_t gone = markers.Add(goneAlarm, 900001), kept = markers.Add(keptAlarm, 900002);
    ASSERT_NE(gone, 0u);
    ASSERT_NE(kept, 0u);
    EXPECT_NE(gone, kept);
    // a pick is posted, then the alarm and its entry go before the pane reads it
    port::PostMessage(pane_->GetSafeHwnd(), CDlgPaneMap::WM_MAP_MENU, gone, 0);
    CAlarmMarkerManager::Instance().RemoveAlarm(&goneAlarm, 900001);
    EXPECT_EQ(pane_->FindEntry(gone), nullptr);
    uitest::RunPosted(300);
    EXPECT_TRUE(spy.messages().empty());
    port::PostMessage(pane_->GetSafeHwnd(), CDlgPaneMap::WM_MAP_MENU, kept, 0);
    uitest::RunPosted(300);
    ASSERT_EQ(spy.messages().size(), 1u);
    EXPECT_EQ(spy.messages()[0].wParam, kept);
    // a new entry never takes the deleted one's key
    CDlgPaneMap::EntryHandle next = 0;
    ASSERT_TRUE(pane_->InsertVehicleEx(&next, L"alarm 3", 3, 1));
    EXPECT_NE(next, gone);
    // an entry that is no alarm marker has no alarm menu
    port::PostMessage(pane_->GetSafeHwnd(), CDlgPaneMap::WM_MAP_MENU, next, 0);
    uitest::RunPosted(300);
    EXPECT_EQ(spy.messages().size(), 1u);
    CAlarmMarkerManager::Instance().RemoveAlarm(&keptAlarm, 900002);
}

TEST_F(MapPane, ShownVehiclesArePlacedAndMoved) {
    Place(1, 116400000, 39900000);  // V2 has no position yet
    CDlgPaneMap::EntryHandle e1 = 0, e2 = 0;
    ASSERT_TRUE(pane_->AddVehicle(&e1, COMMONMGRVEHI_FindDvsDeviceByID(1), 0));
    pane_->ShowVehicle(e1);
    EXPECT_EQ(Widget()->vehicles().size(), 1u);
    const uint32_t key = pane_->FindEntry(e1)->mapKey;
    ASSERT_NE(key, 0u);
    const auto before = Widget()->vehicles().Find(key)->pos;
    EXPECT_TRUE(pane_->UpdateVehicle(e1, L"Van 1", L"116.500000", L"39.950000", L"", L"", 0, L"", 0));
    EXPECT_NE(before.x, Widget()->vehicles().Find(key)->pos.x);
    EXPECT_EQ(Widget()->vehicles().Find(key)->Text(0), QStringLiteral("Van 1"));
    // a second vehicle gets a key of its own; deleting it leaves the first
    ASSERT_TRUE(pane_->AddVehicle(&e2, COMMONMGRVEHI_FindDvsDeviceByID(2), 0));
    EXPECT_EQ(Widget()->vehicles().size(), 2u);
    pane_->DeleteVehicle(e2);
    uitest::RunPosted();  // the map takes the turn's deletions at its end
    EXPECT_EQ(Widget()->vehicles().size(), 1u);
    EXPECT_NE(Widget()->vehicles().Find(key), nullptr);
}

TEST_F(MapPane, VehiclesDeletedInOneTurnLeaveTheMapTogetherWithOneRepaint) {
    Place(1, 116400000, 39900000);
    Place(2, 116410000, 39910000);
    std::vector<CDlgPaneMap::EntryHandle> entries;
    for (int id : {1, 2}) {
        CDlgPaneMap::EntryHandle e = 0;
        ASSERT_TRUE(pane_->AddVehicle(&e, COMMONMGRVEHI_FindDvsDeviceByID(id), 0));
        const std::wstring lon = id == 1 ? L"116.400000" : L"116.410000";
        ASSERT_TRUE(pane_->UpdateVehicle(e, L"Van", lon, L"39.900000", L"", L"", 0, L"", 0));
        entries.push_back(e);
    }
    for (int i = 0; i < 20; ++i) {
        CDlgPaneMap::EntryHandle e = 0;
        ASSERT_TRUE(pane_->InsertVehicleEx(&e, L"alarm " + std::to_wstring(i), 3, 1));
        entries.push_back(e);
    }
    geomapview::MapWidget* w = Widget();
    ASSERT_EQ(w->vehicles().size(), entries.size());
    // the view over the two vehicles, whatever view an earlier test of the program left
    w->SetCentre(116.405, 39.905, 12);
    for (uint32_t key : {entries[0], entries[1]}) ASSERT_TRUE(w->IsShown(*w->vehicles().Find(key)));
    const uint64_t redraws = w->vehicleRedraws();
    for (CDlgPaneMap::EntryHandle e : entries) pane_->DeleteVehicle(e);
    for (CDlgPaneMap::EntryHandle e : entries) EXPECT_EQ(pane_->FindEntry(e), nullptr);
    uitest::RunPosted();
    EXPECT_EQ(w->vehicles().size(), 0u);
    EXPECT_EQ(w->vehicleRedraws(), redraws + 1) << "one repaint for the whole batch";

    // a vehicle put on the map again in the turn it was deleted in
    CDlgPaneMap::EntryHandle first = 0, again = 0;
    ASSERT_TRUE(pane_->AddVehicle(&first, COMMONMGRVEHI_FindDvsDeviceByID(1), 0));
    pane_->DeleteVehicle(first);
    ASSERT_TRUE(pane_->AddVehicle(&again, COMMONMGRVEHI_FindDvsDeviceByID(1), 0));
    EXPECT_EQ(w->vehicles().size(), 1u);
    EXPECT_EQ(w->vehicles().Find(first), nullptr);
    EXPECT_NE(w->vehicles().Find(again), nullptr);
    uitest::RunPosted();
    EXPECT_EQ(w->vehicles().size(), 1u);
}

TEST_F(MapPane, WithoutSetting104NoVehicleIsPutOnTheMap) {
    COMMONINI_WriteIniInt(104, 0);
    Place(1, 116400000, 39900000);
    CDlgPaneMap::EntryHandle e = 0;
    EXPECT_FALSE(pane_->AddVehicle(&e, COMMONMGRVEHI_FindDvsDeviceByID(1), 0));
    ASSERT_NE(e, 0u);  // the entry exists, off the map
    EXPECT_EQ(pane_->FindEntry(e)->mapKey, 0u);
    EXPECT_FALSE(pane_->UpdateVehicle(e, L"Van 1", L"116.4", L"39.9", L"", L"", 0, L"", 0));
    EXPECT_EQ(Widget()->vehicles().size(), 0u);
}

TEST_F(MapPane, TheMapTypeListFollowsSettings42And124) {
    EXPECT_EQ(CDlgPaneMap::MapTypeList(), L"0,1,3");
    COMMONINI_WriteIniInt(42, 2);
    COMMONINI_WriteIniStrEx(124, 0, L"0");
    COMMONINI_WriteIniStrEx(124, 1, L"3");
    EXPECT_EQ(CDlgPaneMap::MapTypeList(), L"0,3,");
}

TEST_F(MapPane, MarkersPointsAndDrawnObjects) {
    _tagGPSMapMarker circle{};
    circle.nID = 7;
    circle.nClass = 10;
    std::strcpy(circle.szName, "Depot");
    std::strcpy(circle.szLongitude, "116.4");
    std::strcpy(circle.szLatitude, "39.9");
    std::strcpy(circle.szColor, "00FF00");
    circle.sRadius = 500;
    ASSERT_TRUE(pane_->InsertMarker(circle, portui::FALSE, portui::TRUE));
    EXPECT_EQ(pane_->MarkerCount(), 1u);
    pane_->DeleteMarker(7);
    EXPECT_EQ(pane_->MarkerCount(), 0u);
    // a drawn point goes through the marker dialog to the point list and the event pane
    // (the session's side: the dialog answers OK with the drawn point)
    struct DrawingHost final : IMapPaneHost {
        int handed = 0;
        bool RunMarkerDialog(int code, const std::wstring& lon, const std::wstring& lat, const std::wstring&,
                             _tagGPSMapMarker& m, _tagGPSMapLine*) override {
            m.nID = 9;
            m.nClass = code;
            std::snprintf(m.szLongitude, sizeof m.szLongitude, "%ls", lon.c_str());
            std::snprintf(m.szLatitude, sizeof m.szLatitude, "%ls", lat.c_str());
            return true;
        }
        void AddEventMarker(const _tagGPSMapMarker& m) override { handed = m.nID; }
        void AddEventLine(const _tagGPSMapLine&) override {}
        void AlarmMarkerMenu(uint32_t, int) override {}
        void OpenLive(FleetHandle, int) override {}
        void Talkback(FleetHandle, FleetHandle) override {}
        void Monitor(FleetHandle, int) override {}
        void Snapshot(FleetHandle, int) override {}
        void DeviceCommand(FleetHandle, int) override {}
        void ToggleFullScreen() override {}
        bool DispatchHidden() override { return false; }
        void OpenDispatch(int, int, fleetbase::VehicleId, const std::wstring&) override {}
        void RestartClient() override {}
        void OpenUrl(const std::wstring&) override {}
    } host;
    pane_->Link(&host);
    const int& handed = host.handed;
    pane_->OnMapTool(1, L"116.41", L"39.91", L"");
    EXPECT_EQ(pane_->PointCount(), 1u);
    EXPECT_EQ(handed, 9);
    // drawn lists that do not fit the record are refused with a tip
    pane_->OnMapTool(3, std::wstring(300, L'1'), L"39.9", L"");
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], Word(80015));
    EXPECT_EQ(pane_->MarkerCount(), 0u);
    pane_->Link(nullptr);
}

TEST_F(MapPane, TheSavedViewComesBackAtTheNextLogin) {
    pane_->OnMapTool(7, L"116.523400", L"39.876500", L"13");
    ASSERT_FALSE(Word(69432).isEmpty());
    ASSERT_TRUE(uitest::RunUntil([&] { return !tips.empty() && tips.back() == Word(69432); }, 10000));
    uint8_t stored[144];
    ASSERT_TRUE(fleetsim::map2::LoadMapConfig("admin", stored));
    // a new session of the same user loads its configuration
    PLATLINK_LogoutDirSvr();
    COMMONMAPCFG_SetUserMapConfig(0, nullptr);
    ASSERT_TRUE(Login(1));
    CLoadThread loader;
    loader.SetNotify(host_->GetSafeHwnd(), kMsgLoginLoadStep);
    loader.StartUserInfoLoad();
    ASSERT_TRUE(uitest::RunUntil([] { return COMMONMAPCFG_GetUserMapConfig().nZoom != 0; }, 10000));
    const _tagUserMapConfig cfg = COMMONMAPCFG_GetUserMapConfig();
    EXPECT_EQ(cfg.nCentreLong, 116523400);
    EXPECT_EQ(cfg.nCentreLat, 39876500);
    EXPECT_EQ(cfg.nZoom, 13);
}

}  // namespace

namespace {

TEST(RunningStateMarkup, OnlyTheRunningStatesOwnTagsStayMarkup) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<span class =\"b\">Speed:</span>12 km/h<br/>", "<span class=\"b\">Speed:</span>12 km/h<br/>"},
        {"A&nbspB&nbsp;C", "A&nbsp;B&nbsp;C"},
        {"<font color=#ff0000>Alarm</font>", "<font color=\"#ff0000\">Alarm</font>"},
        {"<b>x</b><img src=/etc/x.png>", "&lt;b&gt;x&lt;/b&gt;&lt;img src=/etc/x.png&gt;"},
        {"<span class=\"c\">y</span>", "&lt;span class=&quot;c&quot;&gt;y</span>"},
        {"<font color=red onload=x>z</font>", "&lt;font color=red onload=x&gt;z</font>"},
        {"a & b < c > d", "a &amp; b &lt; c &gt; d"},
        {"AT&T &lt;ok&gt; &#65;", "AT&amp;T &lt;ok&gt; &#65;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(geomapview::RunningStateMarkup(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}

}  // namespace

namespace {

TEST_F(MapPane, APopupShowsTheRunningStateWithItsMarkupAndOtherTagsAsText) {
    Place(1, 116400000, 39900000);
    CDlgPaneMap::EntryHandle e = 0;
    ASSERT_TRUE(pane_->AddVehicle(&e, COMMONMGRVEHI_FindDvsDeviceByID(1), 0));
    const std::wstring state = L"<span class =\"b\">Driver:</span><i>Ann</i>&nbsp<br/>"
                               L"<span class =\"b\">Alarm:</span><font color=#ff0000>Overspeed</font>";
    ASSERT_TRUE(pane_->UpdateVehicle(e, L"Van 1", L"116.4", L"39.9", L"50 km/h", L"08:00", 0, state, 0));
    pane_->SelectVehicle(pane_->FindEntry(e)->mapKey);
    ASSERT_TRUE(Widget()->popupShown());
    const QString text = Widget()->popupText(), html = Widget()->popupHtml();
    EXPECT_TRUE(text.contains(QStringLiteral("Driver:<i>Ann</i>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Alarm:Overspeed"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("<span"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("&nbsp"))) << text.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("#ff0000"), Qt::CaseInsensitive)) << html.toStdString();
}

}  // namespace

namespace {

// Vehicle updates reach the map only when they change something, and redraw the map
// only when the vehicle is in view; an update never puts the vehicle in again.
TEST_F(MapPane, OnlyChangedVehiclesInViewAreRedrawn) {
    geomapview::MapWidget* w = Widget();
    w->SetCentre(116.45, 39.92, 12);
    CDlgPaneMap::EntryHandle a = 0, b = 0;
    ASSERT_TRUE(pane_->AddVehicle(&a, COMMONMGRVEHI_FindDvsDeviceByID(1), 0));
    ASSERT_TRUE(pane_->AddVehicle(&b, COMMONMGRVEHI_FindDvsDeviceByID(2), 0));
    // inserted but not placed yet: nothing to draw
    EXPECT_EQ(w->vehicleRedraws(), 0u);
    auto update = [&](CDlgPaneMap::EntryHandle e, const wchar_t* lon, const wchar_t* lat, const wchar_t* state) {
        return pane_->UpdateVehicle(e, L"", lon, lat, L"30 km/h", L"08:00", 90, state, 1);
    };
    ASSERT_TRUE(update(a, L"116.450000", L"39.920000", L"ACC on"));
    ASSERT_TRUE(update(b, L"116.460000", L"39.930000", L"ACC on"));
    const auto placed = pane_->vehicleStats();
    const uint64_t redraws = w->vehicleRedraws();
    EXPECT_EQ(placed.inserted, 2u);
    EXPECT_EQ(placed.updated, 2u);
    EXPECT_EQ(redraws, 2u);
    const uint32_t keyB = pane_->FindEntry(b)->mapKey;
    const auto posB = w->vehicles().Find(keyB)->pos;

    struct Step {
        const char* what;
        CDlgPaneMap::EntryHandle entry;
        const wchar_t *lon, *lat, *state;
        bool reachesMap, redraws;
    };
    const Step steps[] = {
        {"the same state again", a, L"116.450000", L"39.920000", L"ACC on", false, false},
        {"moved in view", b, L"116.470000", L"39.930000", L"ACC on", true, true},
        {"new state text in place", a, L"116.450000", L"39.920000", L"ACC off", true, true},
        {"moved far out of view", b, L"100.000000", L"30.000000", L"ACC on", true, true},  // it leaves the view
        {"moved about out of view", b, L"100.100000", L"30.000000", L"ACC on", true, false},
        {"unchanged out of view", b, L"100.100000", L"30.000000", L"ACC on", false, false},
    };
    uint64_t updated = placed.updated, unchanged = placed.unchanged, drawn = redraws;
    for (const Step& s : steps) {
        ASSERT_TRUE(update(s.entry, s.lon, s.lat, s.state)) << s.what;
        updated += s.reachesMap ? 1 : 0;
        unchanged += s.reachesMap ? 0 : 1;
        drawn += s.redraws ? 1 : 0;
        EXPECT_EQ(pane_->vehicleStats().updated, updated) << s.what;
        EXPECT_EQ(pane_->vehicleStats().unchanged, unchanged) << s.what;
        EXPECT_EQ(w->vehicleRedraws(), drawn) << s.what;
    }
    EXPECT_NE(w->vehicles().Find(keyB)->pos.x, posB.x);
    EXPECT_EQ(pane_->vehicleStats().inserted, 2u);
    EXPECT_EQ(w->vehicles().size(), 2u);
    // a vehicle that left the map is put in again by its next update, which then shows
    pane_->DeleteVehicle(a);
    CDlgPaneMap::EntryHandle again = 0;
    ASSERT_TRUE(pane_->AddVehicle(&again, COMMONMGRVEHI_FindDvsDeviceByID(1), 0));
    ASSERT_TRUE(update(again, L"116.450000", L"39.920000", L"ACC off"));
    EXPECT_EQ(pane_->vehicleStats().updated, updated + 1);
}

}  // namespace

namespace {

// Vehicles updated by position: only a changed mark reaches the map (and redraws it);
// a state changed in place makes an open popup of the vehicle again from the fleet,
// and the popup's texts are made only when a popup shows them.
TEST_F(MapPane, PositionUpdatesReachTheMapOnChangeAndThePopupFromTheFleet) {
    geomapview::MapWidget* w = Widget();
    w->SetCentre(116.45, 39.92, 12);
    Place(1, 116450000, 39920000);
    CDlgPaneMap::EntryHandle e = 0;
    ASSERT_TRUE(pane_->AddVehicle(&e, COMMONMGRVEHI_FindDvsDeviceByID(1), 0));
    const uint32_t key = pane_->FindEntry(e)->mapKey;
    ASSERT_NE(key, 0u);
    const auto start = pane_->vehicleStats();
    uint64_t updated = start.updated, unchanged = start.unchanged, drawn = w->vehicleRedraws();
    struct Step {
        const char* what;
        CDlgPaneMap::VehicleMark mark;
        bool ok, reachesMap;
    };
    const Step steps[] = {
        {"placed", {116450000, 39920000, 90, 1}, true, true},
        {"the same mark again", {116450000, 39920000, 90, 1}, true, false},
        {"moved", {116460000, 39920000, 90, 1}, true, true},
        {"new state colour in place", {116460000, 39920000, 90, 3}, true, true},
        {"no position", {0, 0, 0, 1, false}, false, false},
        {"out of range", {116460000, 95000000, 90, 1}, false, true},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(bool(pane_->MoveVehicle(e, s.mark)), s.ok) << s.what;
        updated += s.reachesMap ? 1 : 0;
        unchanged += (!s.reachesMap && s.ok) ? 1 : 0;
        drawn += s.reachesMap && s.ok ? 1 : 0;
        EXPECT_EQ(pane_->vehicleStats().updated, updated) << s.what;
        EXPECT_EQ(pane_->vehicleStats().unchanged, unchanged) << s.what;
        EXPECT_EQ(w->vehicleRedraws(), drawn) << s.what;
    }
    ASSERT_TRUE(pane_->MoveVehicle(e, {116460000, 39920000, 90, 1}));
    EXPECT_TRUE(w->vehicles().Find(key)->Text(1).isEmpty()) << "no popup: no texts made";

    // the popup shows the vehicle's state as the fleet has it when it opens ...
    pane_->SelectVehicle(key);
    ASSERT_TRUE(w->popupShown());
    EXPECT_TRUE(w->popupText().contains(QStringLiteral("2026-12-01 08:00:00"))) << w->popupText().toStdString();
    // ... and again when a new state in the same place is handed over
    _GPSVehicleState later;
    std::snprintf(later.szDevIDNO, sizeof later.szDevIDNO, "D100");
    later.Gps.uiStatus1 = 1;
    later.Gps.nLongitude = 116460000;
    later.Gps.nLatitude = 39920000;
    later.Gps.Time = _tagGPSTime::Make(2026, 12, 1, 9, 30, 0);
    COMMONVEHICLE_UpdateVehiRunning(COMMONMGRVEHI_FindDvsDeviceByID(1), &later, 1);
    const uint64_t redraws = w->vehicleRedraws();
    ASSERT_TRUE(pane_->MoveVehicle(e, {116460000, 39920000, 90, 1}));
    EXPECT_TRUE(w->popupText().contains(QStringLiteral("2026-12-01 09:30:00"))) << w->popupText().toStdString();
    EXPECT_EQ(w->vehicleRedraws(), redraws) << "nothing drawn changed";
}

// The saved view's answer is the one of the request still waited for: a reply of
// another command (an earlier save's, already on its way) neither says anything nor
// ends the wait, and the request's own answer still comes. A save the platform client
// refuses at once (no session) is said, never left without a word.
TEST_F(MapPane, ASavedViewTakesOnlyItsOwnAnswerAndARefusedSaveIsSaid) {
    pane_->OnMapTool(7, L"116.523400", L"39.876500", L"13");
    tips.clear();
    PLATLINK_MngMsg other{};  // one the platform client does not know: released as nothing
    other.hCmd = 0x7FFFFFF0;
    other.nResult = 22;
    pane_->SendMessage(CDlgPaneMap::WM_MAP_CONFIG_REPLY, portui::WPARAM(&other), 0);
    EXPECT_TRUE(tips.empty()) << "another command's reply was taken for the save";
    ASSERT_TRUE(uitest::RunUntil([&] { return !tips.empty(); }, 10000)) << "the save's own answer never came";
    EXPECT_EQ(tips.back(), Word(69432));
    // no session: the request cannot go
    PLATLINK_LogoutDirSvr();
    tips.clear();
    pane_->OnMapTool(7, L"116.5", L"39.8", L"12");
    uitest::RunPosted();
    ASSERT_FALSE(tips.empty()) << "a refused save said nothing";
    EXPECT_NE(tips.back(), Word(69433));
    EXPECT_NE(tips.back(), Word(69432));
}

}  // namespace
