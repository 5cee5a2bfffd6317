// The track window against the simulated platform: a one-day query of 20,000
// points, its progress, cache file, drawing, playback speeds, the point list and
// its export; a cached file replayed with the platform gone; a stopped query whose
// points must not join the next one; failures after a stop; the distance mode of
// each query.
#include <unzip.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <string>

#include "client/controls/list_excel_export.h"
#include "client/map/track_cache.h"
#include "client/map/ui/dlg_pane_track_info.h"
#include "client/map/ui/dlg_pane_track_new.h"
#include "fleetbase/common_map.h"
#include "fleetbase/settings/privilege.h"
#include "foundation/controls/global_font.h"
#include "foundation/controls/path_manager.h"
#include "map_ui_fixture.h"
#include "outside/geomap/view/map_widget.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "port/codepage.h"
#include "port/ini.h"

namespace {

using mapuitest::PlatformFixture;

class TrackWindow : public PlatformFixture {
protected:
    void SetUp() override {
        PlatformFixture::SetUp();
        host_ = std::make_unique<portui::CWnd>();
        ASSERT_TRUE(host_->Create(nullptr, QRect(0, 0, 1280, 800), 0, portui::WS_VISIBLE));
        win_ = std::make_unique<CDlgPaneTrackNew>();
        ASSERT_TRUE(win_->CreatePane(host_.get(), 259, true));
        win_->MoveWindow(QRect(0, 0, 1280, 800));
        // The map of the track window: the login's loader has delivered the user's map
        // configuration (none stored) and the window's wait for it ends now, so its
        // start runs once, here; a later start by the window's own timer would make
        // a second map and leave the drawn track behind on the first. This fixture's
        // layout has no map pane: the test arms the map's creation itself, then the
        // map is created and loaded.
        COMMONMAPCFG_SetUserMapConfig(0, nullptr);
        ASSERT_TRUE(uitest::FireTimer(*win_, CDlgPaneTrackNew::kTimerAwaitLogin));
        win_->GetMapPane()->SetTimer(2, 1000);
        ASSERT_TRUE(uitest::FireTimer(*win_->GetMapPane(), 2));
        ASSERT_TRUE(uitest::FireTimer(*win_->GetMapPane(), 1));
        ASSERT_TRUE(win_->GetMapPane()->IsMapLoaded());
        ctl_ = win_->GetTrackBackControl();
        ASSERT_NE(ctl_, nullptr);
    }
    void TearDown() override {
        if (win_) win_->DestroyWindow();
        win_.reset();
        host_.reset();
        // a save handed over by this test ends here, not in the next test's count
        CFileGPS::Instance().WaitSaved();
        uitest::RunPosted(200);
        PlatformFixture::TearDown();
    }

    static SYSTEMTIME Day(int h, int m, int s) {
        SYSTEMTIME t{};
        t.wYear = 2026, t.wMonth = 12, t.wDay = 1, t.wHour = uint16_t(h), t.wMinute = uint16_t(m), t.wSecond = uint16_t(s);
        return t;
    }
    FleetHandle Vehicle(int id) const { return COMMONMGRVEHI_FindDvsDeviceByID(id); }
    bool Query(int vehicle, int ms = 60000) {
        ctl_->SearchTrack(Vehicle(vehicle), Day(0, 0, 0), Day(23, 59, 59));
        return uitest::RunUntil([&] { return !ctl_->Search().IsSearching(); }, ms);
    }
    geomapview::MapTrack* MainTrack() {
        auto* w = geomapview::MapWidgetOf(win_->GetMapPane()->GetMapHandle());
        auto it = w->tracks().find(ctl_->MainTrack());
        return it == w->tracks().end() ? nullptr : it->second.get();
    }

    std::unique_ptr<portui::CWnd> host_;
    std::unique_ptr<CDlgPaneTrackNew> win_;
    CDlgPaneTrackBackControl* ctl_ = nullptr;
};

int CountSheetRows(const std::string& path) {
    unzFile z = unzOpen(path.c_str());
    if (!z) return -1;
    int rows = -1;
    if (unzLocateFile(z, "xl/worksheets/sheet1.xml", 0) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
        std::string xml;
        char buf[65536];
        int n;
        while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0) xml.append(buf, size_t(n));
        unzCloseCurrentFile(z);
        rows = 0;
        for (size_t at = xml.find("<row "); at != std::string::npos; at = xml.find("<row ", at + 1)) ++rows;
    }
    unzClose(z);
    return rows;
}

TEST_F(TrackWindow, OneDayOfTwentyThousandPointsIsCachedDrawnPlayedListedAndExported) {
    fleetsim::map2::TrackShape shape;
    shape.points = 20000;
    fleetsim::map2::SetTrackShape(shape);
    ASSERT_TRUE(Query(1));
    // everything the search's end posted (list, charts, play state) is handled before
    // the playback starts: a message left for later would act on the drawn track
    uitest::RunPosted(60000);
    CTrackData& data = ctl_->Data();
    ASSERT_EQ(data.Count(), 20000u);
    EXPECT_EQ(win_->GetTrackInfo()->SpeedChart().Total(), 20000);  // the announced total reached the charts
    EXPECT_EQ(ctl_->ProgressPos(), 100);
    EXPECT_TRUE(tips.empty());
    // the cache file: head and one record per point
    const std::string file = CFileGPS::Instance().Folder() + data.cacheName;
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(std::filesystem::file_size(file), 60u + 160u * 20000u);
    EXPECT_EQ(win_->GetTrackInfo()->List().GetItemCount(), 20000);

    // playback: speed 5 is a step every 200 ms; the first step draws the first block
    struct {
        int speed, period;
    } speeds[] = {{1, 1000}, {10, 100}, {5, 200}};
    for (auto s : speeds) {
        ctl_->SetSpeed(s.speed);
        EXPECT_EQ(ctl_->Period(), s.period);
    }
    ctl_->OnPlay();
    ASSERT_EQ(ctl_->PlayState(), 1);
    ASSERT_NE(MainTrack(), nullptr);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(uitest::FireTimer(*ctl_, CDlgPaneTrackBackControl::kTimerPlay));
    EXPECT_EQ(ctl_->PlayIndex(), 5);  // five steps of 200 ms: one second of playback
    EXPECT_EQ(MainTrack()->points.size(), 10000u);
    EXPECT_EQ(ctl_->NextPush(), 10000);
    // the next block is drawn when the playback reaches it
    ctl_->SetProgress(10000);
    ASSERT_TRUE(uitest::FireTimer(*ctl_, CDlgPaneTrackBackControl::kTimerPlay));
    EXPECT_EQ(MainTrack()->points.size(), 20000u);
    // paused before anything runs the event loop again: the play timer runs on real time
    ctl_->Pause();
    EXPECT_EQ(ctl_->PlayState(), 2);

    std::filesystem::create_directories(FD_SCREENS_DIR);
    uitest::Render(*win_).save(QStringLiteral(FD_SCREENS_DIR "map2_track_window.png"));
    // a row chosen in the list moves the vehicle marker to its point
    const _VehicleTrack_S& p = *data.Points()[15000];
    const std::wstring when = FormatGpsTimeEx(Vonvert2SystemTime(p.Gps.Time));
    port::PostMessage(win_->GetSafeHwnd(), CDlgPaneTrackBackControl::WM_TRACK_SHOW_POINT, 15000, 0);
    auto markerTime = [&]() -> std::wstring {
        const geomapview::MapTrack* track = MainTrack();
        if (!track) return L"(no track)";
        const auto it = track->markers.find(CDlgPaneTrackBackControl::kVehicleMarker);
        return it == track->markers.end() ? L"(no marker)" : it->second.time.toStdWString();
    };
    EXPECT_TRUE(uitest::RunUntil([&] { return markerTime() == when; }));
    EXPECT_EQ(markerTime(), when);

    // export of every row
    const std::string out = (home_.path() / "track.xlsx").string();
    CListExcelExport::SetSaveDialog([&](const QString&, const QString&, const QString&, QString* path) {
        *path = QString::fromStdString(out);
        return true;
    });
    port::PostMessage(win_->GetSafeHwnd(), CDlgPaneTrackBackControl::WM_TRACK_EXPORT, 0, 0);
    uitest::RunPosted(5000);
    CListExcelExport::SetSaveDialog({});
    EXPECT_EQ(CountSheetRows(out), 20001);  // heading and 20,000 points
}

// After a query the map shows the whole track (its stray point too) at the largest
// zoom that holds it; a query the user stopped leaves the view be.
TEST_F(TrackWindow, TheMapIsFittedToAQueriedTrackOnce) {
    MAP_HANDLE map = win_->GetMapPane()->GetMapHandle();
    auto* w = geomapview::MapWidgetOf(map);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(MAP_SetCenter(map, L"10.0", L"50.0", 15, 0), 0);  // far from the fleet
    fleetsim::map2::TrackShape shape;
    shape.points = 2000;
    shape.jumpAt = 1500;
    shape.invalidEvery = 400;
    fleetsim::map2::SetTrackShape(shape);
    ASSERT_TRUE(Query(1));
    uitest::RunPosted(300);
    const geomapview::ViewState v = w->view();
    double minX = 1e18, maxX = -1e18, minY = 1e18, maxY = -1e18;
    size_t inside = 0, valid = 0;
    for (const _VehicleTrack_S* p : ctl_->Data().Points()) {
        if (!IsValidGPS(p->Gps) || p->nUnValid) continue;
        ++valid;
        const auto world = w->ToWorld(std::wcstod(GetLang(p->Gps).c_str(), nullptr), std::wcstod(GetLat(p->Gps).c_str(), nullptr));
        const double x = v.ScreenX(world.x), y = v.ScreenY(world.y);
        inside += x >= 0 && x <= v.width && y >= 0 && y <= v.height;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    ASSERT_GT(valid, 1000u);
    EXPECT_EQ(inside, valid);
    // One zoom step closer would not hold it.
    EXPECT_TRUE(maxX - minX > v.width / 2.0 - 32 || maxY - minY > v.height / 2.0 - 32)
        << "zoom " << v.zoom << ", track " << maxX - minX << " x " << maxY - minY;
    // Centred.
    EXPECT_NEAR((minX + maxX) / 2, v.width / 2.0, 2.0);
    EXPECT_NEAR((minY + maxY) / 2, v.height / 2.0, 2.0);
    // Playing it draws it where the view already is.
    ctl_->OnPlay();
    ASSERT_TRUE(uitest::FireTimer(*ctl_, CDlgPaneTrackBackControl::kTimerPlay));
    uitest::RunPosted(300);
    EXPECT_EQ(w->view().zoom, v.zoom);
    EXPECT_NEAR(w->view().cx, v.cx, 1.0);
    EXPECT_NEAR(w->view().cy, v.cy, 1.0);
    ASSERT_TRUE(uitest::RunUntil([&] { return w->IsBaseReady(); }, 30000));
    std::filesystem::create_directories(FD_SCREENS_DIR);
    uitest::Render(*win_).save(QStringLiteral(FD_SCREENS_DIR "map2_track_fitted.png"));
    ctl_->OnStop();

    // The user looks elsewhere; a query the user stops fits nothing.
    ASSERT_EQ(MAP_SetCenter(map, L"10.0", L"50.0", 15, 0), 0);
    shape.pacingUs = 300;
    fleetsim::map2::SetTrackShape(shape);
    ctl_->SearchTrack(Vehicle(2), Day(0, 0, 0), Day(23, 59, 59));
    ASSERT_TRUE(uitest::RunUntil([&] { return ctl_->Data().Count() > 100; }, 20000));
    ctl_->OnSearch();
    uitest::RunPosted(300);
    EXPECT_NEAR(w->view().CentreLon(), 10.0, 1e-3);
    EXPECT_EQ(w->view().zoom, 15);
}

TEST_F(TrackWindow, ACachedTrackReplaysWithThePlatformGone) {
    fleetsim::map2::TrackShape shape;
    shape.points = 300;
    shape.invalidEvery = 50;
    fleetsim::map2::SetTrackShape(shape);
    COMMONINI_WriteIniInt(99, 1);
    ASSERT_TRUE(Query(2));
    const std::string name = ctl_->Data().cacheName;
    ASSERT_EQ(ctl_->Data().Count(), 300u);
    // the cache file is written off the window's thread
    ASSERT_EQ(CFileGPS::Instance().WaitSaved(), 0);
    ctl_->Clear();
    ASSERT_EQ(ctl_->Data().Count(), 0u);
    sim->Stop();
    sim.reset();
    ASSERT_TRUE(ctl_->OpenTrackFile(name));
    EXPECT_EQ(ctl_->Data().Count(), 300u);
    EXPECT_EQ(ctl_->PlayState(), 1);
    EXPECT_EQ(ctl_->TrackVehicle(), fleetbase::VehicleId(2));
    ASSERT_TRUE(uitest::FireTimer(*ctl_, CDlgPaneTrackBackControl::kTimerPlay));
    ASSERT_NE(MainTrack(), nullptr);
    // invalid stretches are left out of the line and bridged in red, one per stretch
    EXPECT_EQ(MainTrack()->points.size(), 300u - 6u * 3u);
    EXPECT_EQ(ctl_->RedTracksUsed(), 5);  // the last stretch runs to the end: nothing closes it
    ctl_->OnStop();
    EXPECT_EQ(ctl_->MainTrack(), 0u);
    EXPECT_EQ(ctl_->RedTracksMade(), 0);
}

// A cached file names its vehicle by the vehicle's id, whatever the server: a file
// whose points carry no identity text still replays as that vehicle's track.
TEST_F(TrackWindow, ACachedTrackIsTheVehicleItsFileNamesOnEveryServer) {
    std::vector<_VehicleTrack_S> store(3);
    std::vector<_VehicleTrack_S*> points;
    for (size_t i = 0; i < store.size(); ++i) {
        store[i].Gps.nLongitude = 116300000 + int(i) * 100;
        store[i].Gps.nLatitude = 39900000;
        points.push_back(&store[i]);
    }
    ASSERT_TRUE(CFileGPS::Instance().SaveTrack(fleetbase::VehicleId(2), "Van 2", "van2.gps", points));
    for (const int version : {1, 2}) {
        SCOPED_TRACE(version);
        COMMONSVRVER_SetSvrVer(version);
        ctl_->SetTrackVehicle(fleetbase::VehicleId(1));
        ASSERT_EQ(ctl_->TrackVehicle(), fleetbase::VehicleId(1));
        ASSERT_TRUE(ctl_->OpenTrackFile("van2.gps"));
        EXPECT_EQ(ctl_->TrackVehicle(), fleetbase::VehicleId(2));
        ctl_->OnStop();
    }
}

TEST_F(TrackWindow, AStoppedQueryLeavesNoPointInTheNextOne) {
    fleetsim::map2::TrackShape slow;
    slow.points = 20000;
    slow.pacingUs = 300;
    fleetsim::map2::SetTrackShape(slow);
    ctl_->SearchTrack(Vehicle(1), Day(0, 0, 0), Day(23, 59, 59));
    ASSERT_TRUE(uitest::RunUntil([&] { return ctl_->Data().Count() > 200; }, 20000));
    ctl_->OnSearch();  // the search button stops the running query
    fleetsim::map2::TrackShape quick;
    quick.points = 40;
    fleetsim::map2::SetTrackShape(quick);
    ASSERT_TRUE(Query(2));
    uitest::RunPosted(60000);
    const CTrackData& data = ctl_->Data();
    ASSERT_EQ(data.Count(), 40u);
    for (const _VehicleTrack_S* p : data.Points()) EXPECT_STREQ(p->szVehiIDNO, "V2");
    EXPECT_TRUE(tips.empty());
}

TEST_F(TrackWindow, FailuresAreReportedUnlessTheUserStoppedThatQuery) {
    fleetsim::map2::TrackShape broken;
    broken.points = 2000;
    broken.failAfter = 10;
    fleetsim::map2::SetTrackShape(broken);
    ASSERT_TRUE(Query(1));
    uitest::RunPosted(300);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_TRUE(tips[0].startsWith(Word(39620) + ":")) << tips[0].toStdString();
    tips.clear();
    // a query the user stops: nothing said; the next query's failure is said again
    fleetsim::map2::TrackShape slow;
    slow.points = 20000;
    slow.pacingUs = 300;
    fleetsim::map2::SetTrackShape(slow);
    ctl_->SearchTrack(Vehicle(1), Day(0, 0, 0), Day(23, 59, 59));
    ASSERT_TRUE(uitest::RunUntil([&] { return ctl_->Data().Count() > 20; }, 20000));
    ctl_->OnSearch();
    uitest::RunPosted(300);
    EXPECT_TRUE(tips.empty());
    fleetsim::map2::SetTrackShape(broken);
    ASSERT_TRUE(Query(1));
    uitest::RunPosted(300);
    EXPECT_EQ(tips.size(), 1u);
}

// A parking point at index 1000 gets a fixed marker of its own: the moving vehicle
// marker (id 1000) goes on to the next point and the parking marker stays.
TEST_F(TrackWindow, AFixedMarkerAtPointThousandIsNotTheVehicleMarker) {
    fleetsim::map2::TrackShape shape;
    shape.points = 1100;
    shape.parkingEvery = 2000;  // parked at point 1000
    fleetsim::map2::SetTrackShape(shape);
    ASSERT_TRUE(Query(1));
    uitest::RunPosted(60000);
    const CTrackData& data = ctl_->Data();
    ASSERT_EQ(data.Count(), 1100u);
    ASSERT_NE(data.Points()[1000]->Gps.uiStatus1 & (1u << 13), 0u);
    ctl_->OnPlay();
    ASSERT_EQ(ctl_->PlayState(), 1);
    ctl_->SetProgress(998);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(uitest::FireTimer(*ctl_, CDlgPaneTrackBackControl::kTimerPlay));
    ASSERT_EQ(ctl_->PlayIndex(), 1002);
    ctl_->Pause();
    auto timeOf = [&](int index) {
        return QString::fromStdWString(FormatGpsTimeEx(Vonvert2SystemTime(data.Points()[size_t(index)]->Gps.Time)));
    };
    const auto& markers = MainTrack()->markers;
    ASSERT_TRUE(markers.count(CDlgPaneTrackBackControl::kVehicleMarker));
    EXPECT_EQ(markers.at(CDlgPaneTrackBackControl::kVehicleMarker).time, timeOf(1001));
    int parkingMarkers = 0;
    for (const auto& [id, m] : markers)
        if (id != CDlgPaneTrackBackControl::kVehicleMarker && m.time == timeOf(1000)) ++parkingMarkers;
    EXPECT_EQ(parkingMarkers, 1);
}

// The bubble that opens on the first point goes along with the vehicle while the track
// plays: it shows the current point's time where the vehicle is.
TEST_F(TrackWindow, TheBubbleFollowsThePlayedPoint) {
    fleetsim::map2::TrackShape shape;
    shape.points = 60;
    fleetsim::map2::SetTrackShape(shape);
    ASSERT_TRUE(Query(1));
    uitest::RunPosted(60000);
    const CTrackData& data = ctl_->Data();
    ASSERT_EQ(data.Count(), 60u);
    auto* w = geomapview::MapWidgetOf(win_->GetMapPane()->GetMapHandle());
    auto timeOf = [&](int index) {
        return QString::fromStdWString(FormatGpsTimeEx(Vonvert2SystemTime(data.Points()[size_t(index)]->Gps.Time)));
    };
    ctl_->OnPlay();
    ASSERT_EQ(ctl_->PlayState(), 1);
    for (int step = 0; step < 12; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(uitest::FireTimer(*ctl_, CDlgPaneTrackBackControl::kTimerPlay));
        const int shown = ctl_->PlayIndex() - 1;
        if (shown < 3) continue;  // past the start marker
        ASSERT_TRUE(w->popupShown());
        EXPECT_TRUE(w->popupText().contains(timeOf(shown))) << w->popupText().toStdString();
        EXPECT_EQ(MainTrack()->selectedMarker, CDlgPaneTrackBackControl::kVehicleMarker);
    }
    ctl_->Pause();
}

TEST_F(TrackWindow, EachQueryMeasuresByItsOwnFirstOdometer) {
    fleetsim::map2::TrackShape shape;
    shape.points = 100;
    shape.firstOdometerZero = 1;
    fleetsim::map2::SetTrackShape(shape);
    ASSERT_TRUE(Query(1));
    EXPECT_EQ(ctl_->Data().Rules().distanceMode, 1);
    EXPECT_GT(ctl_->Data().Points().back()->nLiCheng, 0);
    shape.firstOdometerZero = 0;
    fleetsim::map2::SetTrackShape(shape);
    ASSERT_TRUE(Query(1));
    EXPECT_EQ(ctl_->Data().Rules().distanceMode, 0);
    EXPECT_EQ(ctl_->Data().Points().back()->nLiCheng, 99 * 30);  // the odometer's 30 m a point
    // too short a track: said, nothing kept
    shape.points = 1;
    fleetsim::map2::SetTrackShape(shape);
    ASSERT_TRUE(Query(1));
    uitest::RunPosted(300);
    EXPECT_EQ(ctl_->Data().Count(), 0u);
    ASSERT_FALSE(tips.empty());
    EXPECT_EQ(tips.back(), Word(39621));
}

}  // namespace

namespace {

void SetEditions(const std::filesystem::path& dir, long mask) {
    const std::string path = (dir / "Versions.ini").string();
    port::WriteProfileString("VERSIONS", "Client", std::to_string(mask), path);
    port::FlushProfileCache();
    fleetbase::CVersionsMgr::Instance().Load(path);
}

QRect ClientRectOf(portui::CWnd& parent, portui::UINT id) {
    portui::CWnd* w = parent.GetDlgItem(id);
    if (!w) return {};
    QRect r = w->GetWindowRect();
    r.moveTopLeft(parent.ScreenToClient(r.topLeft()));
    return r;
}

TEST_F(TrackWindow, EditionsTwelveAndEighteenLayTheControlOutAnew) {
    // the pictures the control and the point list load are in the skin
    for (const char* name : {"track_control_play.jpg", "track_control_play_over.jpg", "track_control_pause.jpg",
                             "track_control_pause_over.jpg", "track_control_stop.jpg", "Track_control_del.jpg",
                             "Track_control_export_over.jpg", "Track_control_save.jpg", "track_control_bk.png",
                             "midiaplay1_buttom6-1.jpg", "midiaplay1_buttom6-1-1.jpg", "midiaplay1_buttom6-2-1.jpg",
                             "brix_btn_bk.jpg", "brix_btn_bk_unenable.jpg", "playback_tab.jpg", "tab5_on.jpg"})
        EXPECT_TRUE(std::filesystem::exists(fdui::CPathManager::Get().GetSkinPath() + name)) << name;
    // the play button's tip follows the play state
    EXPECT_EQ(ctl_->PlayTip(), Word(39605));

    struct Case {
        int edition;
        portui::UINT anchor;  // the picture buttons' row lies below it
    } cases[] = {{12, 1369}, {18, 1330}};
    for (const Case& c : cases) {
        SetEditions(home_.path(), 1L << c.edition);
        CDlgPaneTrackNew win;
        ASSERT_TRUE(win.CreatePane(host_.get(), 259, true));
        win.MoveWindow(QRect(0, 0, 1280, 800));
        CDlgPaneTrackBackControl& ctl = *win.GetTrackBackControl();
        const QRect column = ctl.GetWindowRect();
        if (c.edition == 12) {
            EXPECT_EQ(column.width(), 290) << "a 300-pixel column inset by 5";
            EXPECT_TRUE(ctl.GetDlgItem(1090)->IsWindowVisible());
            EXPECT_TRUE(ctl.GetDlgItem(1091)->IsWindowVisible());
            EXPECT_FALSE(ctl.GetDlgItem(1406)->IsWindowVisible()) << "no speed slider";
        } else {
            EXPECT_EQ(column.width(), CDlgPaneTrackNew::kStripWidth);
            EXPECT_EQ(win.ScreenToClient(column.topLeft()).y(), CDlgPaneTrackNew::kStripHeight);
            EXPECT_FALSE(ctl.GetDlgItem(1090)->IsWindowVisible());
        }
        const QRect anchor = ClientRectOf(ctl, c.anchor);
        int x = -1;
        for (portui::UINT id : {1135u, 1062u, 1005u, 1230u, 1004u}) {
            const QRect r = ClientRectOf(ctl, id);
            EXPECT_EQ(r.top(), anchor.bottom() + 6) << c.edition << " " << id;
            EXPECT_GT(r.left(), x) << c.edition << " " << id;  // in a row, left to right
            x = r.right();
        }
        win.DestroyWindow();
    }
    SetEditions(home_.path(), 0);
}

// Nothing of the control's button row and of the point list's tabs is cut: the
// playback buttons draw their pictures at the pictures' size, the tabs are as wide as
// their captions, and every one lies inside its window.
TEST_F(TrackWindow, PlaybackButtonsAndListTabsAreShownWhole) {
    const QImage picture(QString::fromStdString(fdui::CPathManager::Get().GetSkinPath() + "track_control_stop.jpg"));
    ASSERT_FALSE(picture.isNull());
    const QRect control = ctl_->GetClientRect();
    for (portui::UINT id : {1135u, 1062u, 1005u, 1230u, 1004u}) {
        portui::CWnd* b = ctl_->GetDlgItem(id);
        ASSERT_NE(b, nullptr) << id;
        EXPECT_EQ((b->GetStyle() & 0xF), portui::UINT(portui::BS_OWNERDRAW)) << id << " draws its picture";
        const QRect r = ClientRectOf(*ctl_, id);
        EXPECT_EQ(r.size(), picture.size()) << id;
        EXPECT_TRUE(control.contains(r)) << id;
    }
    CDlgPaneTrackInfo* info = win_->GetTrackInfo();
    const QFontMetrics captions(fdui::CGlobalFont::GetNormalFont()->qfont());
    for (portui::UINT id : {CDlgPaneTrackInfo::IDC_TAB_LIST, CDlgPaneTrackInfo::IDC_TAB_SPEED, CDlgPaneTrackInfo::IDC_TAB_FUEL}) {
        portui::CWnd* tab = info->GetDlgItem(id);
        ASSERT_NE(tab, nullptr) << id;
        const QString caption = tab->GetWindowText();
        EXPECT_FALSE(caption.isEmpty()) << id;
        EXPECT_GE(ClientRectOf(*info, id).width(), captions.horizontalAdvance(caption)) << caption.toStdString();
    }
}

}  // namespace
