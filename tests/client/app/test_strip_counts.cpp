// The bottom strip counts the fleet on a worker and shows the snapshot: after each step
// of a sequence of online, offline and lost changes its counts are those of the fleet
// as it stands (a lost vehicle is one offline longer than setting 67's hours). Below:
// the alarm state of a vehicle agrees between the device tree and the monitor list.
#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QWidget>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "client/app/app_templates.h"
#include "client/app/app_texts.h"
#include "client/app/dlg_real_bottom.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/status/fleet_tally.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "foundation/language.h"
#include "port/ui/testing/uitest.h"
#include "temp_dir.h"

namespace {

constexpr int kVehicles = 10;

std::string DevIdno(int i) {
    char b[32];
    std::snprintf(b, sizeof b, "SD%03d", i);
    return b;
}

class StripCounts : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::App();
        ::setenv("FLEETDESK_HOME", home.path().c_str(), 1);
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        fdapp::RegisterAppTemplates();
        COMMONINI_WriteIniInt(67, 24);  // offline for a day: lost
        COMMONSVRVER_SetSvrVer(1);
        std::vector<FleetHandle> vehicles, devices;
        _tagGPSDEVGroup gr;
        gr.nID = 1;
        std::snprintf(gr.szName, sizeof gr.szName, "Depot");
        const FleetHandle group = COMMONFACTORYGROUP_CreateObject();
        COMMONGROUP_SetGroupInfo(group, &gr);
        for (int i = 0; i < kVehicles; ++i) {
            char idno[32];
            std::snprintf(idno, sizeof idno, "SV%03d", i);
            _tagGPSDevInfo info;
            info.nID = 1 + i;
            std::memcpy(info.szIDNO, idno, std::strlen(idno));
            std::snprintf(info.szName, sizeof info.szName, "van %d", i);
            info.nDevType = 1;
            info.nGroupID = 1;
            info.ucChnCount = 1;
            const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
            COMMONVEHICLE_SetDevInfo(v, &info);
            COMMONVEHICLE_SetVehiIDNO(v, idno);
            _tagGPSVehiDevRelation r;
            r.nID = (1 + i) * 10;
            const std::string dev = DevIdno(i);
            std::memcpy(r.szDevIDNO, dev.data(), dev.size());
            std::memcpy(r.szVehiIDNO, idno, std::strlen(idno));
            std::strcpy(r.szChnList, "1");
            r.nDevType = 1;
            r.ucMainDev = 1;
            const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
            COMMONDEV_SetDevRelationInfo(d, &r);
            COMMONVEHICLE_AddDevice(v, d);
            devices.push_back(d);
            vehicles.push_back(v);
        }
        COMMONMGRVEHI_AdoptVehiInfo(vehicles.data(), kVehicles, &group, 1);
        COMMONMGRDEV_AdoptDevInfo(devices.data(), int(devices.size()));
        COMMONFACTORYGROUP_DeleteObject(group);
        ASSERT_TRUE(host.Create(nullptr, QRect(0, 0, 1200, 40), 0, portui::WS_POPUP));
        ASSERT_TRUE(strip.Create(fdapp::IDD_REAL_BOTTOM, &host));
    }
    void TearDown() override {
        fleetbase::status::CFleetCountBoard::Instance().SetServerLost(false);
        strip.DestroyWindow();
        host.DestroyWindow();
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        COMMONMGRDEV_FreeDevInfo();
    }
    static FleetHandle Device(int i) {
        return COMMONVEHICLE_GetDevice(COMMONMGRVEHI_FindDvsDeviceByID(1 + i), DevIdno(i).c_str());
    }
    // The device reports a position taken `hoursAgo` hours ago and is on- or offline.
    static void Report(int i, bool online, int hoursAgo) {
        const std::time_t t = std::time(nullptr) - std::time_t(hoursAgo) * 3600;
        std::tm tm{};
        localtime_r(&t, &tm);
        _GPSVehicleState s;
        std::snprintf(s.szDevIDNO, sizeof s.szDevIDNO, "%s", DevIdno(i).c_str());
        s.Gps.uiStatus1 = 1;
        s.Gps.nLongitude = 116400000;
        s.Gps.nLatitude = 39900000;
        s.Gps.Time = _tagGPSTime::Make(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        COMMONDEV_SetOnline(Device(i), online ? 1 : 0);
        COMMONVEHICLE_UpdateVehiRunning(COMMONMGRVEHI_FindDvsDeviceByID(1 + i), &s, 1);
    }
    fdapp::FleetCounts Refresh() {
        const int before = strip.countsReceived();
        strip.RefreshCounts();
        EXPECT_TRUE(uitest::RunUntil([&] { return strip.countsReceived() > before; }, 10000));
        return strip.counts();
    }
    fdtest::TempDir home;
    portui::CWnd host;
    fdapp::CDlgRealBottom strip;
};

TEST_F(StripCounts, TheShownCountsFollowTheFleetStepByStep) {
    struct Step {
        const char* what;
        int vehicle;
        bool online;
        int hoursAgo;
        int online_, lost;
    };
    const Step steps[] = {
        {"nothing reported", -1, false, 0, 0, 0},
        {"van 0 online", 0, true, 0, 1, 0},
        {"van 1 online", 1, true, 0, 2, 0},
        {"van 2 online", 2, true, 0, 3, 0},
        {"van 3 offline since two days", 3, false, 48, 3, 1},
        {"van 4 offline since an hour", 4, false, 1, 3, 1},
        {"van 1 goes offline, fresh position", 1, false, 0, 2, 1},
        {"van 3 back online", 3, true, 0, 3, 0},
        {"van 0 offline since three days", 0, false, 72, 2, 1},
        {"van 5 offline since 25 hours", 5, false, 25, 2, 2},
    };
    for (const Step& s : steps) {
        if (s.vehicle >= 0) Report(s.vehicle, s.online, s.hoursAgo);
        const fdapp::FleetCounts c = Refresh();
        EXPECT_EQ(c.total, kVehicles) << s.what;
        EXPECT_EQ(c.online, s.online_) << s.what;
        EXPECT_EQ(c.lost, s.lost) << s.what;
        // the rates shown are those of the counts
        EXPECT_FLOAT_EQ(fdapp::LostRate(c), float(s.lost) * 100.0f / kVehicles) << s.what;
        EXPECT_FLOAT_EQ(fdapp::OnlineRate(c, false), float(s.online_) * 100.0f / kVehicles) << s.what;
    }
}

// The strip counts again within a second of a change the fleet's board reports (not
// only every 15 s); while the platform's session is away it says so, with the time it
// went, in place of the counts, and the counts return the moment it is back.
TEST_F(StripCounts, AChangeIsCountedAtTheNextSecondAndALostServerIsSaid) {
    host.ShowWindow(portui::SW_SHOW);  // the timer counts for a strip in sight
    strip.ShowWindow(portui::SW_SHOW);
    Refresh();
    auto& board = fleetbase::status::CFleetCountBoard::Instance();
    Report(0, true, 0);
    Report(1, true, 0);
    board.MarkChanged();
    const int before = strip.countsReceived();
    ASSERT_TRUE(uitest::FireTimer(strip, 1));
    ASSERT_TRUE(uitest::RunUntil([&] { return strip.countsReceived() > before; }, 10000)) << "no count began";
    EXPECT_EQ(strip.counts().online, 2);
    // nothing changed: the next second counts nothing
    const int settled = strip.countsReceived();
    ASSERT_TRUE(uitest::FireTimer(strip, 1));
    uitest::RunPosted();
    EXPECT_EQ(strip.countsReceived(), settled);

    const QDateTime since(QDate(2026, 3, 4), QTime(5, 6, 7));
    board.SetServerLost(true, std::time_t(since.toSecsSinceEpoch()));
    uitest::Render(strip);
    EXPECT_EQ(strip.statisticsText(), fdapp::FormatServerLost(strip.counts(), since));
    EXPECT_TRUE(strip.statisticsText().contains(QStringLiteral("05:06:07")));
    EXPECT_FALSE(strip.statisticsText().contains(fdapp::AppText(39065) + QLatin1Char(':')));
    // a second report of the same loss keeps its first moment
    board.SetServerLost(true);
    EXPECT_EQ(board.LostSince(), std::time_t(since.toSecsSinceEpoch()));
    board.SetServerLost(false);
    uitest::Render(strip);
    EXPECT_EQ(strip.statisticsText(), fdapp::FormatStatistics(strip.counts(), false));
}

// A count source held at a gate: each count takes the next number as its total and
// waits (at most ten seconds, so that no test hangs) until the gate opens.
struct GatedCounts {
    static inline std::mutex mu;
    static inline std::condition_variable cv;
    static inline bool open = true;
    static inline int begun = 0;
    static fdapp::FleetCounts Count() {
        std::unique_lock lock(mu);
        const int n = ++begun;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(10), [] { return open; });
        fdapp::FleetCounts c;
        c.total = 100 * n;
        return c;
    }
    static void Close() {
        std::lock_guard lock(mu);
        open = false;
        begun = 0;
    }
    static void Open() {
        {
            std::lock_guard lock(mu);
            open = true;
        }
        cv.notify_all();
    }
    static bool WaitBegun(int n) {
        std::unique_lock lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(10), [n] { return begun >= n; });
    }
};

// A strip out of sight (its own window hidden, or its host's) counts nothing at its
// timer however the fleet changes; the moment it comes into sight it counts, once.
TEST_F(StripCounts, AStripOutOfSightCountsNothingUntilItIsShown) {
    struct Restore {
        ~Restore() { fdapp::CDlgRealBottom::SetCountSource(nullptr); }
    } restore;
    fdapp::CDlgRealBottom::SetCountSource(&GatedCounts::Count);
    GatedCounts::Close();
    GatedCounts::Open();  // counts from none, each let through
    auto begun = [] {
        std::lock_guard lock(GatedCounts::mu);
        return GatedCounts::begun;
    };
    auto& board = fleetbase::status::CFleetCountBoard::Instance();
    struct Case {
        const char* what;
        bool stripShown, hostShown;
    } hidden[] = {{"strip and host hidden", false, false}, {"strip shown in a hidden host", true, false},
                  {"strip hidden in a shown host", false, true}};
    for (const Case& c : hidden) {
        SCOPED_TRACE(c.what);
        strip.ShowWindow(c.stripShown ? portui::SW_SHOW : portui::SW_HIDE);
        host.ShowWindow(c.hostShown ? portui::SW_SHOW : portui::SW_HIDE);
        board.MarkChanged();
        ASSERT_TRUE(uitest::FireTimer(strip, 1));
        uitest::RunPosted();
        EXPECT_EQ(begun(), 0);
    }
    strip.ShowWindow(portui::SW_SHOW);  // into sight: the change is counted now
    ASSERT_TRUE(uitest::RunUntil([&] { return strip.countsReceived() == 1; }, 10000)) << "no count at the show";
    EXPECT_EQ(begun(), 1);
    EXPECT_EQ(strip.counts().total, 100);
    // in sight with nothing changed: neither the timer nor a show again counts
    ASSERT_TRUE(uitest::FireTimer(strip, 1));
    host.ShowWindow(portui::SW_HIDE);
    host.ShowWindow(portui::SW_SHOW);
    uitest::RunPosted();
    EXPECT_EQ(begun(), 1);
    // a change while in sight is counted at the next second
    board.MarkChanged();
    ASSERT_TRUE(uitest::FireTimer(strip, 1));
    ASSERT_TRUE(uitest::RunUntil([&] { return strip.countsReceived() == 2; }, 10000)) << "no count at the change";
    EXPECT_EQ(begun(), 2);
}

// A strip whose window goes while a count runs, or that is asked for a count before it
// has a window, counts again once its window is made: the count of the window that went
// is dropped, the new window's count is the one shown, and no request is left waiting
// for an answer that never comes.
TEST_F(StripCounts, AStripMadeAgainCountsAgainWhateverWasAskedOfItsWindowBefore) {
    struct Restore {
        ~Restore() {
            GatedCounts::Open();
            fdapp::CDlgRealBottom::SetCountSource(nullptr);
        }
    } restore;
    fdapp::CDlgRealBottom::SetCountSource(&GatedCounts::Count);
    struct Case {
        const char* what;
        bool countRunning;  // the window goes while a count runs (else: no window yet at the ask)
    } cases[] = {{"destroyed mid-count", true}, {"asked before its window", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fdapp::CDlgRealBottom lone;
        GatedCounts::Close();
        if (c.countRunning) {
            ASSERT_TRUE(lone.Create(fdapp::IDD_REAL_BOTTOM, &host));
            lone.RefreshCounts();
            ASSERT_TRUE(GatedCounts::WaitBegun(1));
            lone.DestroyWindow();
        } else {
            lone.RefreshCounts();  // no window: nothing to show a count in
        }
        ASSERT_TRUE(lone.Create(fdapp::IDD_REAL_BOTTOM, &host));
        const int before = lone.countsReceived();
        lone.RefreshCounts();
        GatedCounts::Open();
        ASSERT_TRUE(uitest::RunUntil([&] { return lone.countsReceived() > before; }, 10000)) << "no count came";
        uitest::RunPosted();
        EXPECT_EQ(lone.countsReceived(), before + 1);
        // the last count begun is the one shown (the first window's count went with it)
        std::lock_guard lock(GatedCounts::mu);
        EXPECT_EQ(lone.counts().total, 100 * GatedCounts::begun);
        EXPECT_GT(lone.counts().total, 0);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// A vehicle's alarm state as the logged-in main window shows it in three places: the
// device tree's "Vehicles in alarm" group (and the vehicle's tree icon), the alarm
// counter of the monitor header and the Alarm column of the vehicle's monitor row. The
// platform's running-state pushes raise and end the alarm after the tree was filled.

#include "app_fixture.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/devtree/virtual_group_mgr.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/ui/dev_image.h"
#include "sim_alarms.h"
#include "sub_server.h"

namespace {

class AlarmAgreement : public fdapptest::AppFixture {
protected:
    // What the window shows of one vehicle.
    struct Shown {
        bool inAlarmGroup = false;
        bool treeIconCurrent = false;  // the fleet tree's icon is the vehicle's icon now
        int headerAlarms = -1;
        bool hasRow = false;
        QString alarmColumn;
    };
    Shown Look(int vehicleId) const {
        Shown s;
        fddevtree::VirtualGroup* g = fddevtree::CVirtualGroupMgr::Instance().FindGroup(fddevtree::kGroupAlarm);
        s.inAlarmGroup = g && g->members.count(fleetbase::VehicleId(vehicleId)) != 0;
        const portui::HTREEITEM item = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&dev->Tree(), fleetbase::VehicleId(vehicleId));
        const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(vehicleId);
        s.treeIconCurrent = item && v && dev->GetItemImage(item) == COMMONDEVIMG_GetDevIcon(v);
        const std::vector<QString> header = events->HeaderTexts();
        if (header.size() > 3) s.headerAlarms = header[3].section(QLatin1Char(':'), -1).toInt();
        const int row = events->Monitor().IndexOf(fleetbase::VehicleId(vehicleId));
        s.hasRow = row >= 0;
        if (row >= 0) s.alarmColumn = events->MonitorList().GetItemText(row, 4);
        return s;
    }
    static std::string Describe(const Shown& s) {
        return "alarm group " + std::to_string(s.inAlarmGroup) + ", tree icon current " +
               std::to_string(s.treeIconCurrent) + ", header alarms " + std::to_string(s.headerAlarms) + ", row " +
               std::to_string(s.hasRow) + ", alarm column '" + s.alarmColumn.toStdString() + "'";
    }
    // The simulated devices of `vehicle` report (or stop reporting) an alarm in the
    // running states they push.
    void SetAlarm(const fleetsim::Vehicle& vehicle, bool alarm) {
        sub->WithMotion([&](fleetsim::FleetMotion& motion) {
            for (const fleetsim::Device& d : vehicle.devices) {
                const long i = motion.Find(d.idno);
                if (i >= 0) motion.mutable_device(size_t(i)).status2 = alarm ? 1u : 0u;
            }
        });
    }

    std::unique_ptr<fdapp::CCorvanaDlg> main;
    fddevtree::CDlgPaneDev* dev = nullptr;
    CDlgPaneEvent* events = nullptr;
    fleetsim::SubServer* sub = nullptr;
};

TEST_F(AlarmAgreement, TheTreeTheHeaderAndTheMonitorRowAgreeOnAVehiclesAlarm) {
    ::setenv("FLEETSIM_SUB_ALARM_MS", "0", 1);  // no alarm pushes of the simulator's own
    fleetsim::Fleet fleet = fdapptest::SampleFleet();
    const fleetsim::StateMix calm{};  // every vehicle online and driving, no alarm
    fleetsim::ApplyStateMix(fleet, calm);
    StartSim(fleet);
    sim->SetServerVersion(2);
    main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    dev = dynamic_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
    events = dynamic_cast<CDlgPaneEvent*>(main->GetPaneEvent());
    ASSERT_TRUE(dev && events);
    ASSERT_TRUE(uitest::RunUntil([&] { return dev->IsFilled(); }, 30000));
    sub = SubscribedSide({2});
    ASSERT_TRUE(sub) << "no running-state subscription";
    // the states stay as set here (no drift of the simulated fleet)
    fleetsim::ApplyStateMix(*sub, sim->fleet(), calm);
    // the vehicle with two devices, and a vehicle that stays calm
    const fleetsim::Vehicle& van = fleet.vehicles[2];
    const fleetsim::Vehicle& bus = fleet.vehicles[0];
    ASSERT_EQ(van.devices.size(), 2u);
    const FleetHandle vanHandle = COMMONMGRVEHI_FindDvsDeviceByIDNO(van.idno.c_str());
    const FleetHandle busHandle = COMMONMGRVEHI_FindDvsDeviceByIDNO(bus.idno.c_str());
    ASSERT_TRUE(vanHandle && busHandle);
    const int vanId = COMMONVEHICLE_GetDevInt(vanHandle, 1);
    const int busId = COMMONVEHICLE_GetDevInt(busHandle, 1);
    fddevtree::CVirtualGroupMgr& groups = fddevtree::CVirtualGroupMgr::Instance();
    auto memberOf = [&](int id) {
        fddevtree::VirtualGroup* g = groups.FindGroup(fddevtree::kGroupAlarm);
        const auto it = g ? g->members.find(fleetbase::VehicleId(id)) : decltype(g->members)::iterator{};
        return g && it != g->members.end() ? it->second : portui::HTREEITEM{};
    };
    auto sameMark = [&](int id) {
        const portui::HTREEITEM member = memberOf(id);
        const portui::HTREEITEM fleetItem = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&dev->Tree(), fleetbase::VehicleId(id));
        return member && fleetItem &&
               dev->Tree().GetItemState(member, portui::TVIS_STATEIMAGEMASK) ==
                   dev->Tree().GetItemState(fleetItem, portui::TVIS_STATEIMAGEMASK);
    };
    // the van in alarm before monitoring starts: its item in the alarm group then takes
    // the fleet item's check mark when the monitoring does
    SetAlarm(van, true);
    ASSERT_TRUE(uitest::RunUntil([&] { return memberOf(vanId) != nullptr; }, 30000)) << "the van never joined the alarm group";

    // the online vehicles are monitored (as the tree does at its start)
    events->AddAllToMonitor(1);
    ASSERT_TRUE(uitest::RunUntil([&] { return !events->BulkPending(); }, 30000));
    EXPECT_TRUE(uitest::RunUntil([&] { return sameMark(vanId); }, 10000))
        << "the member's check mark differs from the fleet item's";

    struct Step {
        const char* what;
        bool alarm;
    };
    for (const Step& step : {Step{"the van reports an alarm", true}, Step{"the van's alarm ends", false},
                             Step{"the van reports an alarm again", true}}) {
        SCOPED_TRACE(step.what);
        SetAlarm(van, step.alarm);
        Shown s;
        const bool agreed = uitest::RunUntil(
            [&] {
                s = Look(vanId);
                return s.hasRow && s.treeIconCurrent && s.inAlarmGroup == step.alarm &&
                       s.headerAlarms == (step.alarm ? 1 : 0) && s.alarmColumn.isEmpty() == !step.alarm;
            },
            30000);
        EXPECT_TRUE(agreed) << Describe(s);
        // the running states keep arriving: what follows a push is waited for, never
        // read at one instant that may fall between a state and its drawing
        if (step.alarm) {
            EXPECT_TRUE(uitest::RunUntil([&] { return sameMark(vanId); }, 10000))
                << "the member's check mark differs from the fleet item's";
        }
        EXPECT_TRUE(uitest::RunUntil(
            [&] { return (COMMONDEVIMG_GetDevCurState(vanHandle) == fleetbase::ui::kStateAlarm) == step.alarm; }, 10000));
        // the calm bus is in none of the three
        Shown calmBus;
        const bool calmDrawn = uitest::RunUntil(
            [&] {
                calmBus = Look(busId);
                return calmBus.treeIconCurrent;
            },
            10000);
        EXPECT_TRUE(calmDrawn) << Describe(calmBus);
        EXPECT_FALSE(calmBus.inAlarmGroup) << Describe(calmBus);
        EXPECT_TRUE(calmBus.alarmColumn.isEmpty()) << Describe(calmBus);
    }
    main->SendMessage(portui::WM_CLOSE);
    uitest::RunPosted();
}

}  // namespace

// ---------------------------------------------------------------------------
// The fleet's counts as the logged-in main window shows them: the device tree's fleet
// counter and the bottom strip agree with the fleet's one tally after every change
// (an alarm raised and ended, the platform's session lost and back). While
// the session is away the states are unknown: the tree shows "(?/total)", the strip
// says since when the server is lost, and no vehicle is counted offline for it.

#include <regex>

#include "client/app/dlg_bottom.h"
#include "fleetbase/fleet/status/fleet_tally.h"

namespace {

class FleetCountsAgree : public fdapptest::AppFixture {
protected:
    struct Shown {
        int treeOnline = -2, treeTotal = -1;  // -1 online: "?"
        fdapp::FleetCounts strip;
        fleetbase::status::FleetTally tally;
    };
    Shown Look() const {
        Shown s;
        const QString root = dev->Tree().GetItemText(fddevtree::CDevCtrlMgr::GetLastRootItem(&dev->Tree()));
        std::smatch m;
        const std::string text = root.toStdString();
        if (std::regex_search(text, m, std::regex(R"(\((\?|\d+)/(\d+)\)$)"))) {
            s.treeOnline = m[1] == "?" ? -1 : std::stoi(m[1]);
            s.treeTotal = std::stoi(m[2]);
        }
        s.strip = strip->counts();
        s.tally = fleetbase::status::TallyFleet();
        return s;
    }
    static std::string Describe(const Shown& s) {
        return "tree " + std::to_string(s.treeOnline) + "/" + std::to_string(s.treeTotal) + ", strip " +
               std::to_string(s.strip.online) + "/" + std::to_string(s.strip.total) + " alarm " +
               std::to_string(s.strip.alarm) + ", tally " + std::to_string(s.tally.online) + "/" +
               std::to_string(s.tally.total) + " alarm " + std::to_string(s.tally.alarm);
    }
    // Waits until the tree and the strip show the tally and it has `online` and `alarm`.
    void ExpectAgreement(const char* what, int online, int alarm) {
        SCOPED_TRACE(what);
        Shown s;
        const bool agreed = uitest::RunUntil(
            [&] {
                s = Look();
                return s.tally.online == online && s.tally.alarm == alarm && s.treeOnline == online &&
                       s.treeTotal == s.tally.total && s.strip.online == online && s.strip.total == s.tally.total &&
                       s.strip.alarm == alarm && s.strip.lost == s.tally.lost;
            },
            30000);
        EXPECT_TRUE(agreed) << Describe(s);
        // the strip draws the counts (no loss said)
        uitest::Render(*strip);
        EXPECT_EQ(strip->statisticsText().contains(Text(39065) + QStringLiteral(":%1").arg(online)), true)
            << strip->statisticsText().toStdString();
    }
    void SetSessionSilent(bool on) {
        sim->SetSilent(on);
        if (fleetsim::SubServer* side = fleetsim::SubSideOf(sim->udpSocket())) side->SetSilent(on);
    }
    void SetAlarm(const fleetsim::Vehicle& vehicle, bool alarm) {
        sub->WithMotion([&](fleetsim::FleetMotion& motion) {
            for (const fleetsim::Device& d : vehicle.devices) {
                const long i = motion.Find(d.idno);
                if (i >= 0) motion.mutable_device(size_t(i)).status2 = alarm ? 1u : 0u;
            }
        });
    }

    std::unique_ptr<fdapp::CCorvanaDlg> main;
    fddevtree::CDlgPaneDev* dev = nullptr;
    fdapp::CDlgRealBottom* strip = nullptr;
    fleetsim::SubServer* sub = nullptr;
};

TEST_F(FleetCountsAgree, TheTreeAndTheStripShowTheFleetsTallyThroughChangesAndALostServer) {
    ::setenv("FLEETSIM_SUB_ALARM_MS", "0", 1);  // no alarm pushes of the simulator's own
    fleetsim::Fleet fleet = fdapptest::SampleFleet();
    const fleetsim::StateMix calm{};
    fleetsim::ApplyStateMix(fleet, calm);
    StartSim(fleet);
    sim->SetServerVersion(2);
    main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    dev = dynamic_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
    ASSERT_TRUE(dev && main->GetDlgBottom());
    strip = main->GetDlgBottom()->GetRealBottom();
    ASSERT_TRUE(strip);
    ASSERT_TRUE(uitest::RunUntil([&] { return dev->IsFilled(); }, 30000));
    sub = SubscribedSide({2, 3});
    ASSERT_TRUE(sub) << "no running-state or alarm subscription";
    fleetsim::ApplyStateMix(*sub, sim->fleet(), calm);
    const int online = fleetsim::CountStates(fleet, calm).online;
    ASSERT_GT(online, 1);
    ExpectAgreement("after the login", online, 0);

    // an alarm on the vehicle with two devices
    const fleetsim::Vehicle& van = fleet.vehicles[2];
    SetAlarm(van, true);
    ExpectAgreement("an alarm", online, 1);
    SetAlarm(van, false);
    ExpectAgreement("the alarm ended", online, 0);

    // the online vehicles monitored: the event pane's header counts them
    CDlgPaneEvent* events = dynamic_cast<CDlgPaneEvent*>(main->GetPaneEvent());
    ASSERT_TRUE(events);
    events->AddAllToMonitor(1);
    ASSERT_TRUE(uitest::RunUntil([&] { return !events->BulkPending(); }, 30000));
    auto counter = [](const QString& word, int value) { return QStringLiteral("%1:%2").arg(word).arg(value); };
    // the header as the monitored rows count it, no loss said
    auto headerCountsRows = [&] {
        const std::vector<QString> h = events->HeaderTexts();
        return h.size() >= 3 && h[0] == counter(Text(10025), events->Monitor().Total()) &&
               h[1] == counter(Text(20012), events->Monitor().Counter(0)) &&
               h[2] == counter(Text(19994), events->Monitor().Counter(1));
    };
    EXPECT_TRUE(headerCountsRows());
    EXPECT_GT(events->Monitor().Total(), 0);

    // the session server goes silent: the loss is noticed and said; nothing is
    // counted offline for it
    const int offlineLines = main->offlineLines(), onlineLines = main->onlineLines();
    SetSessionSilent(true);
    ASSERT_TRUE(uitest::RunUntil([&] { return main->offlineLines() > offlineLines; }, 30000))
        << "the lost session was not noticed";
    const auto& board = fleetbase::status::CFleetCountBoard::Instance();
    EXPECT_TRUE(board.ServerLost());
    Shown lost;
    EXPECT_TRUE(uitest::RunUntil(
        [&] {
            lost = Look();
            return lost.treeOnline == -1 && lost.treeTotal == lost.tally.total;
        },
        10000))
        << Describe(lost);
    EXPECT_EQ(lost.tally.online, online) << "the last known states stay";
    EXPECT_TRUE(uitest::RunUntil(
        [&] {
            uitest::Render(*strip);
            return strip->statisticsText() ==
                   fdapp::FormatServerLost(strip->counts(), QDateTime::fromSecsSinceEpoch(board.LostSince()));
        },
        5000))
        << strip->statisticsText().toStdString();
    EXPECT_FALSE(strip->statisticsText().contains(Text(39065) + QLatin1Char(':')));
    // the event pane's header says it first, and its online and offline are unknown
    {
        const std::vector<QString> h = events->HeaderTexts();
        ASSERT_GE(h.size(), 4u);
        EXPECT_EQ(h[0], Text(39090).arg(QDateTime::fromSecsSinceEpoch(board.LostSince()).toString(QStringLiteral("HH:mm:ss"))));
        EXPECT_EQ(h[1], counter(Text(10025), events->Monitor().Total()));
        EXPECT_EQ(h[2], Text(20012) + QStringLiteral(":?"));
        EXPECT_EQ(h[3], Text(19994) + QStringLiteral(":?"));
        // too narrow: the unknown values stay whole
        std::vector<QString> fitted = h;
        const QFontMetrics fm(events->widget()->font());
        CDlgPaneEvent::FitStripTexts(fm, 200, fitted);
        EXPECT_TRUE(fitted[2].endsWith(QStringLiteral(":?"))) << fitted[2].toStdString();
        EXPECT_TRUE(fitted[3].endsWith(QStringLiteral(":?"))) << fitted[3].toStdString();
    }
    // the session server is back: the normal counts at once
    SetSessionSilent(false);
    ASSERT_TRUE(uitest::RunUntil([&] { return main->onlineLines() > onlineLines; }, 60000))
        << "the client did not log in again";
    EXPECT_FALSE(board.ServerLost());
    ExpectAgreement("the session back", online, 0);
    EXPECT_TRUE(headerCountsRows()) << events->HeaderTexts().front().toStdString();
    main->SendMessage(portui::WM_CLOSE);
    uitest::RunPosted();
}

}  // namespace
