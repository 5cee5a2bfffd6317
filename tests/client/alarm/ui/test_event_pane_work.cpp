// The event pane's work against the fleet and the geocoder: the monitor tab's recount
// of every row against a fleet reloaded while it runs (the rows are classified from
// the objects of the fleet there is when each slice runs, never from objects a
// reload freed), the dispatch target of a custom alarm in millionths of a degree
// after the datum conversion, geocoded alarm addresses reaching the handling
// window, and the fleet's vehicles joining the monitoring unless the pane's edition
// carries no groups.
#include <gtest/gtest.h>

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <functional>
#include <vector>

#include "client/alarm/alarm_data_manager.h"
#include "client/alarm/alarm_marker_manager.h"
#include "client/alarm/ui/dlg_alarm_deal.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "fake_event_pane_links.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/status/fleet_tally.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/settings/privilege.h"
#include "platlink/platlink.h"
#include "port/ini.h"
#include "port/ui/testing/uitest.h"
#include "temp_dir.h"

namespace {

using namespace portui;

class PlatlinkEnvironment : public ::testing::Environment {
public:
    void TearDown() override { PLATLINK_UnInitialize(); }
};
::testing::Environment* const kPlatlinkEnvironment = ::testing::AddGlobalTestEnvironment(new PlatlinkEnvironment);

// Vehicles 1..n, one device each ("D<i>", id 10 * i) with a running state; a vehicle
// is online when i % every == 0. The objects of the fleet before are freed.
void LoadFleet(int n, int every) {
    std::vector<FleetHandle> list;
    for (int i = 1; i <= n; ++i) {
        const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
        _tagGPSDevInfo info;
        info.nID = i;
        std::snprintf(info.szIDNO, 32, "V%d", i);
        std::snprintf(info.szName, 32, "Van %d", i);
        info.nDevType = 1;
        COMMONVEHICLE_SetDevInfo(v, &info);
        COMMONVEHICLE_SetVehiIDNO(v, info.szIDNO);
        const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
        _tagGPSVehiDevRelation r;
        r.nID = 10 * i;
        std::snprintf(r.szDevIDNO, 32, "D%d", i);
        std::snprintf(r.szVehiIDNO, 32, "V%d", i);
        std::strncpy(r.szChnList, "1,2", 39);
        r.nDevType = 1;
        COMMONDEV_SetDevRelationInfo(d, &r);
        COMMONVEHICLE_AddDevice(v, d);
        COMMONFACTORYDEV_DeleteObject(d);
        list.push_back(v);
    }
    COMMONMGRVEHI_AdoptVehiInfo(list.data(), int(list.size()), nullptr, 0);
    for (int i = 1; i <= n; ++i) {
        const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(i);
        char idno[32];
        std::snprintf(idno, 32, "D%d", i);
        _GPSVehicleState s;
        std::snprintf(s.szDevIDNO, sizeof s.szDevIDNO, "%s", idno);
        COMMONVEHICLE_UpdateVehiRunning(v, &s, 1);
        if (i % every == 0) COMMONDEV_SetOnline(COMMONVEHICLE_GetDevice(v, idno), 1);
    }
}

TEST(MonitorRecount, AFleetReloadedDuringTheRecountIsCountedAsItIsNow) {
    uitest::App();
    COMMONCONFIG_Initialize(0);
    COMMONINI_Initialize();
    constexpr int kVehicles = 20000;
    LoadFleet(kVehicles, 2);
    CDlgPaneEvent pane;
    ASSERT_TRUE(pane.Create(CDlgPaneEvent::IDD, nullptr));
    pane.SendMessage(CDlgPaneEvent::kMsgBuildTabs);
    std::vector<fleetbase::VehicleId> ids;
    for (int i = 1; i <= kVehicles; ++i) ids.emplace_back(i);
    pane.AddVehiRunningList(ids);
    ASSERT_TRUE(uitest::RunUntil([&] { return !pane.BulkPending(); }, 30000));
    ASSERT_EQ(pane.Monitor().Count(), kVehicles);
    // the rows were classified as they were added: a recount under the same fleet (the
    // start's) classifies none of them again
    const uint32_t classified = pane.Monitor().Classifications();
    const int online = pane.Monitor().Counter(0);
    pane.RefreshMonitorRows();
    ASSERT_TRUE(uitest::RunUntil([&] { return !pane.RecountPending(); }, 30000));
    EXPECT_EQ(pane.Monitor().Classifications(), classified);
    EXPECT_EQ(pane.Monitor().Counter(0), online);
    // each round: a recount, at once a reload with another share online
    for (int every : {3, 4, 5}) {
        SCOPED_TRACE(every);
        pane.RefreshMonitorRows();
        LoadFleet(kVehicles, every);
        EXPECT_TRUE(pane.RecountPending());  // it runs in slices on this thread
        ASSERT_TRUE(uitest::RunUntil([&] { return !pane.RecountPending(); }, 30000));
        EXPECT_EQ(pane.Monitor().Counter(0), kVehicles / every);
        EXPECT_EQ(pane.Monitor().Counter(0) + pane.Monitor().Counter(1), kVehicles);
    }
    // a recount begun again drops the steps of the first
    pane.RefreshMonitorRows();
    pane.RefreshMonitorRows();
    ASSERT_TRUE(uitest::RunUntil([&] { return !pane.RecountPending(); }, 30000));
    EXPECT_EQ(pane.Monitor().Counter(0), kVehicles / 5);
    pane.DestroyWindow();
    COMMONMGRDEV_FreeDevInfo();
}

class EventPaneWork : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::App();
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        LoadFleet(3, 1);
        CAlarmDataManager::Instance().Clear();
        ASSERT_TRUE(pane_.Create(CDlgPaneEvent::IDD, nullptr));
        pane_.MoveWindow(0, 0, 900, 300);
        pane_.ShowWindow(SW_SHOW);
        pane_.SendMessage(CDlgPaneEvent::kMsgBuildTabs);
    }
    void TearDown() override {
        CAlarmMarkerManager::Instance().SetServices(CAlarmMarkerManager::DefaultServices());
        CAlarmDataManager::Instance().Clear();
        pane_.DestroyWindow();
        COMMONMGRDEV_FreeDevInfo();
    }
    static _tagGPSVehicleAlarm Alarm(int type, int subType, int lng, int lat) {
        static int n = 0;
        _tagGPSVehicleAlarm a{};
        std::snprintf(a.szDevIDNO, 32, "D1");
        std::snprintf(a.szGuid, 36, "w%d", ++n);
        a.nAlarmType = int16_t(type);
        a.nAlarmSubType = int16_t(subType);
        a.Gps.nLongitude = lng;
        a.Gps.nLatitude = lat;
        return a;
    }
    void DoubleClickAlarm(int row) {
        NMITEMACTIVATE act{};
        act.hdr.hwndFrom = pane_.AlarmList().m_hWnd;
        act.hdr.idFrom = CDlgPaneEvent::IDC_ALARM_LIST;
        act.hdr.code = NM_DBLCLK;
        act.iItem = row;
        pane_.SendMessage(WM_NOTIFY, CDlgPaneEvent::IDC_ALARM_LIST, LPARAM(&act));
    }
    CDlgPaneEvent pane_;
};

// A custom alarm's dispatch points at the alarm's place in the dispatch datum, in
// millionths of a degree.
TEST_F(EventPaneWork, DispatchTargetIsTheAlarmsPlaceInMillionths) {
    struct Case {
        const char* where;
        int lng, lat;
        bool shifted;  // the datums differ there
    };
    const Case cases[] = {{"inside the datum's area", 116397128, 39916527, true},
                          {"far outside it", -74006000, 40712800, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        CAlarmDataManager::Instance().Clear();
        const _tagGPSVehicleAlarm a = Alarm(113, 0, c.lng, c.lat);
        pane_.AddAlarm(&a);
        pane_.FlushAlarmCount();
        ASSERT_EQ(pane_.AlarmList().GetItemCount(), 1);
        fdtest::FakeEventPaneDevices devices;
        fdtest::FakeEventPaneWindows windows;
        devices.picked = {fleetbase::DeviceId(10)};
        pane_.LinkDevices(&devices);
        pane_.LinkWindows(&windows);
        DoubleClickAlarm(0);
        pane_.LinkDevices(nullptr);
        pane_.LinkWindows(nullptr);
        ASSERT_EQ(windows.dispatches.size(), 1u);
        const int x = windows.dispatches[0].x, y = windows.dispatches[0].y;
        // the datums differ by at most a few hundredths of a degree
        EXPECT_LT(std::abs(x - c.lng), 20000) << x;
        EXPECT_LT(std::abs(y - c.lat), 20000) << y;
        double wantX = c.lng / 1000000.0, wantY = c.lat / 1000000.0;
        EXPECT_EQ(x != c.lng || y != c.lat, c.shifted);
        if (COMMONGPSCONVERT_Convert(1, wantX, wantY, 2, &wantX, &wantY) == 0) {
            EXPECT_LE(std::abs(x - std::lround(wantX * 1000000.0)), 1);
            EXPECT_LE(std::abs(y - std::lround(wantY * 1000000.0)), 1);
        }
    }
}

// A geocoder's answer for an alarm reaches the handling window showing that alarm.
TEST_F(EventPaneWork, GeocodedAddressReachesTheHandlingWindow) {
    // every position is valid and the geocoder keeps its requests (TearDown gives the
    // markers the program's services back)
    struct Geocoder final : CAlarmMarkerFleetServices {
        std::vector<int> requests;
        bool ValidPosition(const _tagGPSVehicleAlarm&) override { return true; }
        bool ParseAddresses() override { return true; }
        bool RequestAddress(int request, int, int) override {
            requests.push_back(request);
            return true;
        }
    } geocoder;
    std::vector<int>& requests = geocoder.requests;
    CAlarmMarkerManager::Instance().SetServices(geocoder);
    const _tagGPSVehicleAlarm a = Alarm(5, 0, 116397128, 39916527);
    pane_.AddAlarm(&a);
    pane_.FlushAlarmCount();
    ASSERT_EQ(requests.size(), 1u);
    CDlgAlarmDeal* deal = pane_.GetAlarmDeal();
    ASSERT_NE(deal, nullptr);
    pane_.ShowAlarmDeal();
    ASSERT_TRUE(deal->IsWindowVisible());
    deal->ShowAlarm(0);
    ASSERT_FALSE(deal->DetailText().contains(QStringLiteral("Harbour Road 7")));
    auto answer = std::make_unique<CAlarmMarkerManager::AddressResult>();
    answer->request = requests[0];
    answer->address = L"Harbour Road 7";
    port::PostRecord(pane_.m_hWnd, CDlgPaneEvent::kMsgAlarmAddress, 0, std::move(answer));
    uitest::RunPosted();
    EXPECT_TRUE(deal->DetailText().contains(QStringLiteral("Harbour Road 7"))) << deal->DetailText().toStdString();
    deal->ShowWindow(SW_HIDE);
}

// The header counts the fleet's states: the pane's refresh tick redraws it once the
// fleet's count board moved (the session lost or back, a state changed), and a tick
// with nothing moved draws nothing.
TEST_F(EventPaneWork, TheHeaderIsRedrawnAtTheTickAfterTheFleetsCountsMoved) {
    COMMONINI_WriteIniInt(92, 0);  // no position refresh rounds: the tick only looks at the board
    struct PaintCount : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++n;
            return false;
        }
    } paints;
    pane_.widget()->installEventFilter(&paints);
    auto& board = fleetbase::status::CFleetCountBoard::Instance();
    auto tick = [&] {
        EXPECT_TRUE(uitest::FireTimer(pane_, CDlgPaneEvent::kTimerRefresh));
        uitest::RunPosted();
    };
    tick();  // the board as it stands
    ASSERT_TRUE(uitest::RunUntil([&] { return pane_.widget()->isVisible(); }));
    paints.n = 0;
    tick();
    EXPECT_EQ(paints.n, 0) << "nothing moved";
    struct Step {
        const char* what;
        bool lost;
    };
    for (const Step& step : {Step{"the session lost", true}, Step{"the session back", false}}) {
        SCOPED_TRACE(step.what);
        board.SetServerLost(step.lost, 1000);
        paints.n = 0;
        tick();
        EXPECT_TRUE(uitest::RunUntil([&] { return paints.n > 0; }, 5000));
        EXPECT_EQ(pane_.HeaderTexts().size(), step.lost ? 8u : 7u);
    }
    board.MarkChanged();
    paints.n = 0;
    tick();
    EXPECT_TRUE(uitest::RunUntil([&] { return paints.n > 0; }, 5000)) << "a state changed";
    pane_.widget()->removeEventFilter(&paints);
}

// The edition the wiring hands the pane for its monitoring, answering as told.
struct MonitorEdition final : fdalarm::IMonitorEdition {
    explicit MonitorEdition(int on) : on_(on) {}
    int IsVersion() const override {
        ++asked;
        return on_;
    }
    mutable int asked = 0;

private:
    const int on_;
};

// The fleet's vehicles join the monitoring unless the pane's edition is the one
// without groups; the pane asks its edition, never the edition bits (set here to the
// opposite answer), and without an edition it is not that edition.
TEST_F(EventPaneWork, TheFleetsVehiclesJoinTheMonitoringUnlessThePanesEditionCarriesNoGroups) {
    fdtest::TempDir dir;
    auto setBit15 = [&](bool on) {
        const std::string path = dir.str() + "Versions.ini";
        port::WriteProfileString("VERSIONS", "Client", std::to_string(on ? 1 << edition::kPwik : 0), path);
        port::FlushProfileCache();
        fleetbase::CVersionsMgr::Instance().Load(path);
    };
    struct Case {
        const char* name;
        int edition;  // -1: none handed in
        bool bit15;
        int added;
    } cases[] = {
        {"the edition without groups, the bit off", 1, false, 0},
        {"another edition, the bit on", 0, true, 3},
        {"no edition, the bit on", -1, true, 3},
        {"no edition, the bit off", -1, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setBit15(c.bit15);
        std::unique_ptr<MonitorEdition> e = c.edition < 0 ? nullptr : std::make_unique<MonitorEdition>(c.edition);
        pane_.SetMonitorEdition(e.get());
        pane_.ClearVehiRunning();
        ASSERT_EQ(pane_.Monitor().Count(), 0);
        pane_.AddEditionVehicles(0x11);
        ASSERT_TRUE(uitest::RunUntil([&] { return !pane_.BulkPending(); }, 5000));
        EXPECT_EQ(pane_.Monitor().Count(), c.added);
        if (e) {
            EXPECT_EQ(e->asked, 1);
        }
        pane_.SetMonitorEdition(nullptr);
    }
    setBit15(false);
}

}  // namespace

namespace {

// The start check's rows take the list's row count once, after the turn: whatever
// happens to the rows in that turn, the list never shows more rows than the monitor
// has, and after the turn it shows all of them.
TEST_F(EventPaneWork, TheStartChecksRowsCountInTheListAfterTheTurnWhateverHappensMeanwhile) {
    struct Case {
        const char* name;
        std::function<void(CDlgPaneEvent&)> meanwhile;
        int rows;
    } cases[] = {
        {"nothing", [](CDlgPaneEvent&) {}, 3},
        {"a row removed", [](CDlgPaneEvent& p) { p.DelVehiRunning(fleetbase::VehicleId{2}); }, 2},
        {"the rows cleared", [](CDlgPaneEvent& p) { p.ClearVehiRunning(); }, 0},
        {"cleared, then one added by the check again",
         [](CDlgPaneEvent& p) {
             p.ClearVehiRunning();
             p.AddStartRow(fleetbase::VehicleId{3});
         },
         1},
        {"a bulk removal of them all", [](CDlgPaneEvent& p) { p.RemoveAllFromMonitor(1); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pane_.ClearVehiRunning();
        uitest::RunPosted();
        ASSERT_EQ(pane_.MonitorList().GetItemCount(), 0);
        for (int id = 1; id <= 3; ++id) pane_.AddStartRow(fleetbase::VehicleId{id});
        EXPECT_LE(pane_.MonitorList().GetItemCount(), pane_.Monitor().Count());
        c.meanwhile(pane_);
        EXPECT_LE(pane_.MonitorList().GetItemCount(), pane_.Monitor().Count());
        ASSERT_TRUE(uitest::RunUntil([&] { return !pane_.BulkPending(); }, 5000));
        uitest::RunPosted();
        EXPECT_EQ(pane_.Monitor().Count(), c.rows);
        EXPECT_EQ(pane_.MonitorList().GetItemCount(), c.rows);
        // each row the list shows is the monitor's row there
        for (int row = 0; row < pane_.MonitorList().GetItemCount(); ++row)
            EXPECT_NE(pane_.Monitor().At(row), nullptr) << row;
    }
}

}  // namespace
