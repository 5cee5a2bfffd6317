// The operator's working day after the morning, on the generated fleet (FD_E2E_VEHICLES
// vehicles, 100,000 by default, two recorders each): recordings of sixteen vehicles
// searched, one played remotely and sought, two downloaded and one of them played in the
// player program; a text sent to a thousand vehicles with every answer read; the
// parameters of a text-protocol recorder and of a JT/T 808 terminal changed, saved and
// read back; a configuration queued for a recorder that is offline and carried out when
// it comes online; the language changed in the settings and the program restarted into
// it; a firmware upgrade of three recorders of which one fails. Each step
// goes through the windows the main window's menus open and leaves a screenshot.
#include <QtCore/QProcess>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/app/client_app.h"
#include "client/app/main_launchers.h"
#include "client/app/main_tools.h"
#include "client/controls/dlg_loading.h"
#include "client/devcmd/config/cfg_plugin.h"
#include "client/devcmd/config/dlg_paramer_conf.h"
#include "client/devcmd/dlg_cmd_send.h"
#include "client/devcmd/transfer/dlg_equipment_promote.h"
#include "client/devcmd/transfer/transfer_windows.h"
#include "client/record/dlg_rec_playback.h"
#include "client/record/dlg_rec_playback_control.h"
#include "client/record/dlg_rec_search.h"
#include "client/record/dlg_rec_search_condition.h"
#include "client/record/dlg_rec_search_info.h"
#include "client/record/rec_ui_util.h"
#include "device_commands.h"
#include "device_config.h"
#include "day_steps.h"
#include "device_transfers.h"
#include "fleet_changes.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/settings/privilege.h"
#include "foundation/controls/check_tree_ctrl.h"
#include "jt808_params.h"
#include "offline_tasks.h"
#include "port/ini.h"
#include "port/paths.h"
#include "recordings.h"
#include "scenario.h"
#include "text_params.h"

using namespace fde2e;
using portui::CDialog;
using portui::CWnd;
using portui::UINT;

namespace {

// The player program the recording page starts, kept so that the scenario can look at
// it and end it.
QProcess* g_player = nullptr;

bool StartPlayer(const std::string& program, const std::string& file) {
    g_player = new QProcess;
    g_player->setProcessChannelMode(QProcess::MergedChannels);
    g_player->start(QString::fromStdString(program), {QString::fromStdString(file)});
    return g_player->waitForStarted(10000);
}

void EndPlayer() {
    if (!g_player) return;
    if (g_player->state() != QProcess::NotRunning) {
        g_player->terminate();
        if (!g_player->waitForFinished(5000)) {
            g_player->kill();
            g_player->waitForFinished(5000);
        }
    }
    delete g_player;
    g_player = nullptr;
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The dialogs of the configuration plug-ins: a plug-in's message tip (its own dialog) and
// the texts it shows.
constexpr UINT kJt808TipDialog = 1008, kTextTipDialog = 1011, kTipText = 1001;
// The text plug-in's network page (dialog 1006 in its setup frame) with its main server
// port, and its read and save buttons.
constexpr UINT kTextNetworkPage = 1006, kTextServerPort = 1101, kTextGet = 1009, kTextSet = 1010;
// The JT/T 808 plug-in's device page with the city (parameter 0x0082, the only kind of
// parameter the page reads: its query asks for the registration parameters) and the
// heartbeat interval (0x0001, which the page sets but never reads).
constexpr UINT kJt808DevicePage = 20000 + 1000, kJt808City = 1033, kJt808Heartbeat = 1211;

class WorkDay : public OperatorDay {
protected:
    void SetUp() override {
        OperatorDay::SetUp();
        vehicles = EnvInt("FD_E2E_VEHICLES", 100000);
        fleetsim::Fleet fleet = fleetsim::GenerateFleet(1 + vehicles / 50, vehicles, 2, 4);
        fleetsim::ApplyOnlineMix(fleet, 60);
        // vehicle 1 carries a recorder that speaks the text-parameter protocol, vehicle 2
        // a JT/T 808 terminal; both are online
        fleetsim::Device& text = fleet.vehicles[0].devices[0];
        text.protocol = 1;
        text.factoryType = 10;
        text.online = true;
        fleetsim::Device& terminal = fleet.vehicles[1].devices[0];
        terminal.protocol = 6;
        terminal.online = true;
        textDevice = text.idno;
        terminalDevice = terminal.idno;
        fleetsim::SetJt808Terminal(terminalDevice);
        // two recorders of the day's file-mode configuration plug-in in the middle of the
        // fleet, both online: the first one's configuration is the operator's model, the
        // second one is taken offline
        for (int i = 0; i < 2; ++i) {
            fleetsim::Device& d = fleet.vehicles[size_t(vehicles / 2 + i)].devices[0];
            d.protocol = fde2e::kFileProtocol;
            d.factoryType = fde2e::kFileFactoryType;
            d.online = true;
            fileVehicles[i] = fleet.vehicles[size_t(vehicles / 2 + i)].id;
            fileDevices[i] = d.idno;
        }
        for (const auto& v : fleet.vehicles)
            for (const auto& d : v.devices)
                if (d.online) {
                    online.push_back(v.id);
                    break;
                }
        StartPlatform(std::move(fleet));
        sim->SetServerVersion(2);  // devices with their relations: protocols, abilities
        sim->GiveDevicesTextAbility();
        media->sessions().UseDatedCatalogue(fleetsim::TodayDate());
    }
    void TearDown() override {
        EndPlayer();
        fdrecord::SetPlayerRunnerForTesting(nullptr);
        devtree.reset();
        OperatorDay::TearDown();
        fdcfg::CPluginDeviceConfigMgr::Release();
        port::SetAppDirOverride("");
        fdclient::CDlgLoading::SetWaitLimitMs(0);
        fleetsim::ClearDeviceConfig();
        fleetsim::ClearTextParams();
        fleetsim::ClearJt808Params();
        fleetsim::ClearDeviceTransfers();
        fleetsim::ClearOfflineTasks();
        platlink::GetStatusTimings() = platlink::StatusTimings{};
        // the installation's editions again
        fleetbase::CVersionsMgr::Instance().Load(port::GetAppDir() + "Versions.ini");
    }

    // Selects the vehicle's row in the device tree, as a click on it does.
    void SelectVehicle(int vehicleId) { ASSERT_TRUE(fde2e::SelectVehicle(Steps(), vehicleId)); }
    // A command of the device tree's menu on the selected row.
    void TreeCommand(UINT command) { fde2e::TreeCommand(Steps(), command); }
    // The modal windows of one action in a configuration dialog: the client's wait popup
    // ends by itself, a plug-in's message tip is read and closed.
    void AnswerPluginModals(int count = 8) {
        for (int i = 0; i < count; ++i)
            uitest::ScriptNextModal(
                [this](CDialog& d) {
                    const UINT id = d.dlgTemplate().id;
                    if (id != kJt808TipDialog && id != kTextTipDialog) return;
                    CWnd* text = d.GetDlgItem(kTipText);
                    pluginTips.push_back(text ? text->GetWindowText() : QString());
                    d.EndDialog(portui::IDOK);
                },
                30000);
    }
    // Runs `body` inside the parameter dialog the tree's `command` opens on the selected
    // vehicle, once `ready` holds for the dialog's plug-in view; the plug-ins' modal
    // windows are answered.
    void InParamDialog(UINT command, const std::function<bool(CWnd&)>& ready,
                       const std::function<void(fdcfg::CDlgParamerConf&, CWnd&)>& body) {
        fde2e::InParamDialog(Steps(), command, ready, body, [this] { AnswerPluginModals(); });
    }

    // The day's steps on this main window: the simulator's console, screenshots, and
    // what they find wrong as failures of the test.
    fde2e::Day Steps() {
        fde2e::Day day;
        day.main = main.get();
        day.console = [this](const std::string& line) {
            if (!devtree) devtree = std::make_unique<fleetsim::DevTreeSim>(*sim);
            return devtree->HandleCommand(line);
        };
        day.screen = [this](const char* name) { Screen(name); };
        day.fail = [](const std::string& what) { ADD_FAILURE() << what; };
        day.tips = &tips;
        return day;
    }

    std::unique_ptr<fleetsim::DevTreeSim> devtree;
    int vehicles = 0;
    std::vector<int> online;  // vehicles with at least one device online, in id order
    std::string textDevice, terminalDevice;
    std::vector<QString> pluginTips;
    int fileVehicles[2] = {};
    std::string fileDevices[2];
};

// ---- recordings -------------------------------------------------------------------

TEST_F(WorkDay, RecordingsOfSixteenVehiclesPlayedSoughtDownloadedAndPlayedInThePlayer) {
    watchdog.Start();
    LogIn("admin", "admin", 180000);
    ASSERT_EQ(COMMONMGRVEHI_GetDeviceNum(), vehicles);
    EXPECT_LT(watchdog.EndPhase("logging in"), kFreezeMs);

    // The recording page from the top bar (layout 5), placed like the other pages.
    main->SwitchLayout(5, 0);
    fdrecord::CDlgRecSearch* rec = main->GetDlgRecSearch();
    ASSERT_NE(rec, nullptr);
    ASSERT_TRUE(rec->IsWindowVisible());
    fdrecord::CDlgRecSearchInfo& info = *rec->GetSearchInfo();

    // A day of recordings of sixteen online vehicles, searched one after the other: each
    // search lists that vehicle's recorders' files only.
    ASSERT_GE(online.size(), 16u);
    const std::vector<int> searched(online.end() - 16, online.end());
    const int found = fde2e::SearchRecordings(Steps(), searched, [&](int vehicle, fdrecord::CDlgRecSearchInfo& list) {
        const auto& devices = sim->fleet().vehicles[size_t(vehicle - 1)].devices;
        for (int i = 0; i < list.results().size(); ++i) {
            const std::string idno = list.results().At(i)->DeviceIdno().text;
            EXPECT_TRUE(std::any_of(devices.begin(), devices.end(), [&](const auto& d) { return d.idno == idno; }))
                << idno << " listed for vehicle " << vehicle;
        }
    });
    ASSERT_FALSE(HasFailure());
    std::printf("recordings found for 16 vehicles: %d\n", found);
    EXPECT_EQ(tips.size(), 0u) << tips.front().toStdString();
    Screen("40_recordings_found");
    EXPECT_LT(watchdog.EndPhase("searching recordings"), kFreezeMs);

    // The last vehicle's ten-second recording of its first channel, played remotely.
    fdrecord::CDlgRecPlayback* pane = rec->GetOwnPlayback();
    ASSERT_NE(pane, nullptr);
    fdrecord::CDlgRecPlaybackControl& bar = *pane->bar();
    int played = -1;
    for (int i = 0; i < info.results().size() && played < 0; ++i) {
        const fdrecord::CRecResult& r = *info.results().At(i);
        if (r.Name().rfind("N-", 0) == 0 && r.Channel() == 0 && r.file.nEndSecond - r.file.nBeginSecond == 10) played = i;
    }
    ASSERT_GE(played, 0) << "no short recording of the first channel";
    const std::string shownPath = dir.path().string() + "/shown.bmp";
    auto shown = [&] {
        std::filesystem::remove(shownPath);
        return bar.playback().CaptureBMP(&shownPath) == 0 ? ReadAll(shownPath) : std::string();
    };
    info.PlayRecord(played, 0);
    uitest::RunPosted();
    ASSERT_EQ(bar.playState(), fdrecord::CDlgRecPlaybackControl::kPlaying);
    std::string first;
    ASSERT_TRUE(uitest::RunUntil([&] { return !(first = shown()).empty(); }, 30000)) << "the playback shows no picture";
    Screen("41_remote_playback");

    // A seek to the middle of the file: the server is asked for second 5 and the
    // pictures go on from there.
    bar.timeSlider().SetPos(50);
    bar.SendMessage(portui::WM_HSCROLL, portui::MAKEWPARAM(portui::SB_ENDSCROLL, 50),
                    portui::LPARAM(bar.timeSlider().m_hWnd));
    ASSERT_TRUE(uitest::RunUntil(
        [&] {
            const auto c = media->sessions().stats().controls;
            return !c.empty() && c.back() == std::make_pair(2u, 5000u);
        },
        10000))
        << "the seek did not reach the server";
    EXPECT_TRUE(uitest::RunUntil([&] { return !shown().empty(); }, 10000)) << "no picture after the seek";
    uitest::Click(bar, fdrecord::CDlgRecPlaybackControl::IDC_STOP);
    uitest::RunPosted();
    EXPECT_EQ(bar.playState(), fdrecord::CDlgRecPlaybackControl::kStopped);
    EXPECT_LT(watchdog.EndPhase("playing a recording"), kFreezeMs);

    // Two recordings downloaded from the file list's menu: both arrive whole, equal to
    // the server's files.
    std::vector<int> rows;
    for (int i = 0; i < info.results().size() && rows.size() < 2; ++i) {
        const fdrecord::CRecResult& r = *info.results().At(i);
        if (r.RecordType() == 0 && r.file.nEndSecond - r.file.nBeginSecond < 60) rows.push_back(i);
    }
    ASSERT_EQ(rows.size(), 2u) << "two short recordings to download";
    std::vector<std::string> wanted;
    for (int row : rows) {
        const fdrecord::CRecResult& r = *info.results().At(row);
        const auto file = media->sessions().Find(r.DeviceIdno().text, r.Name());
        ASSERT_TRUE(file) << r.Name();
        wanted.emplace_back(file->bytes.begin(), file->bytes.end());
        info.ShowView(fdrecord::CDlgRecSearchInfo::kViewFiles);  // the file list's tab
        info.SetMenuRow(row);
        uitest::ScriptNextModal(uitest::EndWith(portui::IDOK));  // the whole span
        info.SendMessage(portui::WM_COMMAND, fdrecord::CDlgRecSearchInfo::ID_DOWNLOAD, 0);
        uitest::RunPosted();
        uitest::ClearModalScripts();
    }
    ASSERT_EQ(info.queue().size(), 2);
    ASSERT_TRUE(uitest::RunUntil(
        [&] {
            return info.queue().At(0)->state == fdrecord::kDownFinished &&
                   info.queue().At(1)->state == fdrecord::kDownFinished;
        },
        120000))
        << "the downloads did not finish";
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ReadAll(info.queue().At(i)->localPath), wanted[size_t(i)]) << info.queue().At(i)->localPath;
        EXPECT_EQ(info.DownCell(i, 4), QStringLiteral("100%"));
    }
    info.ShowView(fdrecord::CDlgRecSearchInfo::kViewDownloads);
    uitest::RunPosted();
    Screen("42_downloads_done");
    EXPECT_LT(watchdog.EndPhase("downloading"), kFreezeMs);

    // The first download played in the player program from the download list's menu:
    // the player opens the file and keeps playing it.
    fdrecord::SetPlayerRunnerForTesting(&StartPlayer);
    info.downloadList().SetItemState(0, portui::LVIS_SELECTED | portui::LVIS_FOCUSED,
                                     portui::LVIS_SELECTED | portui::LVIS_FOCUSED);
    info.SendMessage(portui::WM_COMMAND, fdrecord::CDlgRecSearchInfo::ID_PLAY_LOCAL, 0);
    uitest::RunPosted();
    ASSERT_NE(g_player, nullptr) << "the player program was not started"
                                 << (tips.empty() ? "" : (": " + tips.back().toStdString()));
    EXPECT_EQ(g_player->arguments(), QStringList{QString::fromStdString(info.queue().At(0)->localPath)});
    // (the player program plays the client's own local recordings; what it says of a
    // recording downloaded from a recorder is printed)
    uitest::RunUntil([] { return false; }, 3000);
    if (g_player->state() == QProcess::Running) Screen("43_player_program");
    std::printf("player program: %s %s\n", g_player->state() == QProcess::Running ? "playing" : "ended,",
                g_player->readAll().toStdString().c_str());
    EndPlayer();
    EXPECT_LT(watchdog.EndPhase("starting the player"), kFreezeMs);
    main->SwitchLayout(0, 0);
}

// ---- a text to a thousand vehicles -------------------------------------------------

TEST_F(WorkDay, TextToAThousandVehiclesAndEveryAnswer) {
    watchdog.Start();
    LogIn("admin", "admin", 180000);
    const size_t count = std::min<size_t>(1000, online.size());
    ASSERT_GE(count, 100u) << "too small a fleet";

    // A thousand online vehicles ticked in the device tree, the fleet's text command sent
    // to their recorders, every answer awaited.
    const fde2e::Day day = Steps();
    const std::vector<int> ticked(online.begin(), online.begin() + long(count));
    const fde2e::TextAnswers a = fde2e::SendText(day, ticked, QStringLiteral("Report to the depot by six"), 180000);
    ASSERT_EQ(a.answered, a.rows);
    auto* dlg = dynamic_cast<fddevcmd::CDlgCmdSend*>(fde2e::TextWindow(day));
    ASSERT_NE(dlg, nullptr);

    // Every row tells the truth: "done" exactly for the recorders the text reached, the
    // failure text for the others.
    const QString done = Text(69514), refused = Text(69515);
    std::set<std::string> reached;
    for (const auto& t : fleetsim::TextCommands(sim->mgr())) {
        EXPECT_EQ(t.text, "Report to the depot by six");
        reached.insert(t.device);
    }
    int wrong = 0;
    for (int row = 0; row < a.rows; ++row) {
        const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByID(int(dlg->list().GetItemData(row)));
        ASSERT_NE(device, FleetHandle(0));
        const QString answer = dlg->list().GetItemText(row, fddevcmd::CDlgCmdSend::kAnswer);
        const bool arrived = reached.count(COMMONDEV_GetIDNOForChar(device)) > 0;
        if (answer != (arrived ? done : refused) && wrong++ < 3)
            ADD_FAILURE() << "row " << row << " says \"" << answer.toStdString() << "\" for a text that "
                          << (arrived ? "arrived" : "did not arrive");
    }
    std::printf("text to %zu vehicles: %d recorders listed, %zu reached, %d answered done\n", count, a.rows,
                reached.size(), a.done);
    Screen("50_text_to_a_thousand");
    EXPECT_LT(watchdog.EndPhase("sending a text to a thousand vehicles"), kFreezeMs);
    fde2e::HideTextWindow(day);
}

// ---- device parameters ------------------------------------------------------------

TEST_F(WorkDay, ParametersOfATextRecorderAndAJt808TerminalSavedAndReadBack) {
    // the configuration plug-ins of the program folder (loaded as the session starts); a
    // wait popup gives up after 10 s
    port::SetAppDirOverride(FD_BIN_DIR "/");
    fdclient::CDlgLoading::SetWaitLimitMs(10000);
    watchdog.Start();
    LogIn("admin", "admin", 180000);
    EXPECT_LT(watchdog.EndPhase("logging in"), kFreezeMs);

    // The text-protocol recorder of vehicle 1: its main server port changed and saved,
    // then read from the device again.
    SelectVehicle(1);
    auto textPage = [](CWnd& view) -> CWnd* {
        CWnd* setup = view.GetDlgItem(1003);
        return setup ? setup->GetDlgItem(0xE000 + kTextNetworkPage) : nullptr;
    };
    const std::string before = fleetsim::TextParamValue(textDevice, "NETWORK_S", "MainServerPort").value_or("");
    InParamDialog(
        32915,
        [&](CWnd& view) {
            CWnd* page = textPage(view);
            return page && page->GetDlgItem(kTextServerPort) && !fleetsim::ConfigExchanges(textDevice).empty() &&
                   !Waiting();
        },
        [&](fdcfg::CDlgParamerConf&, CWnd& view) {
            CWnd& setup = *view.GetDlgItem(1003);
            CWnd& page = *textPage(view);
            EXPECT_EQ(ItemText(page, kTextServerPort).toStdString(), before) << "the port the device holds";
            TypeInto(page, kTextServerPort, QStringLiteral("7701"));
            AnswerPluginModals();
            uitest::Click(setup, kTextSet);
            uitest::RunPosted();
            EXPECT_TRUE(uitest::RunUntil(
                [&] { return fleetsim::TextParamValue(textDevice, "NETWORK_S", "MainServerPort") == "7701"; }, 20000))
                << "the device did not keep the new port";
            Screen("60_text_recorder_saved");
            // read back: what the device holds replaces what the field shows
            TypeInto(page, kTextServerPort, QStringLiteral("1"));
            AnswerPluginModals();
            uitest::Click(setup, kTextGet);
            uitest::RunPosted();
            EXPECT_TRUE(uitest::RunUntil([&] { return ItemText(page, kTextServerPort) == "7701"; }, 20000))
                << "read back: " << ItemText(page, kTextServerPort).toStdString();
        });
    EXPECT_LT(watchdog.EndPhase("configuring the text recorder"), kFreezeMs);

    // The JT/T 808 terminal of vehicle 2, from the JT/T 808 menu's parameter settings:
    // its city and heartbeat interval changed and set, then the city read from the
    // terminal again.
    SelectVehicle(2);
    auto devicePage = [](CWnd& view) { return view.GetDlgItem(kJt808DevicePage); };
    InParamDialog(
        33159,
        [&](CWnd& view) {
            CWnd* page = devicePage(view);
            return page && page->IsWindowVisible() && !ItemText(*page, kJt808City).isEmpty() && !Waiting();
        },
        [&](fdcfg::CDlgParamerConf&, CWnd& view) {
            CWnd& page = *devicePage(view);
            EXPECT_EQ(ItemText(page, kJt808City), QStringLiteral("300")) << "the city the terminal holds";
            TypeInto(page, kJt808City, QStringLiteral("301"));
            TypeInto(page, kJt808Heartbeat, QStringLiteral("45"));
            pluginTips.clear();
            AnswerPluginModals();
            uitest::Click(view, 1003);  // set
            uitest::RunPosted();
            const std::vector<uint8_t> heartbeat = {0, 0, 0, 45}, city = {0x01, 0x2D};
            EXPECT_TRUE(uitest::RunUntil(
                [&] {
                    auto params = fleetsim::Jt808Params(terminalDevice);
                    return params[0x0001] == heartbeat && params[0x0082] == city;
                },
                20000))
                << "the terminal did not keep the heartbeat interval and the city";
            EXPECT_TRUE(pluginTips.empty()) << pluginTips.front().toStdString();
            Screen("61_jt808_terminal_saved");
            TypeInto(page, kJt808City, QStringLiteral("1"));
            AnswerPluginModals();
            uitest::Click(view, 1002);  // get
            uitest::RunPosted();
            EXPECT_TRUE(uitest::RunUntil([&] { return ItemText(page, kJt808City) == "301"; }, 20000))
                << "read back: " << ItemText(page, kJt808City).toStdString();
            EXPECT_TRUE(pluginTips.empty()) << pluginTips.front().toStdString();
        });
    port::SetAppDirOverride("");
    EXPECT_LT(watchdog.EndPhase("configuring the terminal"), kFreezeMs);
}

// ---- an offline configuration ------------------------------------------------------

// The installation carries edition 21 (its parameter dialogs send to devices as offline
// tasks). A recorder is taken offline at the platform; the operator opens the parameter
// configuration of a recorder of the same kind, changes a value, saves it to the
// offline recorder as an offline task, sees the task pending in that recorder's offline
// task window, and once the recorder is online again sees the task gone and reads the
// new value from the recorder.
TEST_F(WorkDay, OfflineConfigurationQueuedAndCarriedOutWhenTheDeviceComesOnline) {
    const std::string versions = dir.path().string() + "/Versions.ini";
    std::ofstream(versions) << "[VERSIONS]\nClient=" << (1 << 21) << "\n";
    fleetbase::CVersionsMgr::Instance().Load(versions);
    ASSERT_EQ(COMMONVERSION_IsVersions(21), 1);
    fdclient::CDlgLoading::SetWaitLimitMs(10000);
    StatusPollEvery(1000);  // the client learns of devices going off and on line from its poll
    watchdog.Start();
    LogIn("admin", "admin", 180000);
    EXPECT_LT(watchdog.EndPhase("logging in"), kFreezeMs);
    const fde2e::Day day = Steps();
    const int model = fileVehicles[0], target = fileVehicles[1];
    const std::string& targetIdno = fileDevices[1];

    // The vehicle's recorders go offline at the platform; the tree says so.
    ASSERT_TRUE(fde2e::SetVehicleOnline(day, target, false));
    ASSERT_TRUE(fde2e::SelectVehicle(day, target));
    Screen("80_recorder_offline");

    // The model recorder's configuration with its first channel renamed, saved to the
    // offline recorder.
    const QString name = QStringLiteral("Rear door");
    const std::string file = fde2e::SendOfflineConfiguration(day, model, target, name, "81_offline_configuration_sent");
    ASSERT_FALSE(file.empty()) << "no offline configuration was sent";
    EXPECT_EQ(std::count(tips.begin(), tips.end(), Text(40220)), 1) << "the sender's closing tip";
    EXPECT_LT(watchdog.EndPhase("sending an offline configuration"), kFreezeMs);

    // Pending at the platform for that recorder, its configuration untouched; the
    // recorder's offline task window shows the task with the file.
    auto tasks = fleetsim::OfflineTasksOf(*sim);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].idno, targetIdno);
    EXPECT_EQ(tasks[0].kind, 3);
    EXPECT_FALSE(tasks[0].done);
    EXPECT_FALSE(fleetsim::DeviceConfigFile(targetIdno));
    fde2e::OfflineTaskShown shown = fde2e::ShowOfflineTask(day, target, "82_offline_task_pending");
    EXPECT_TRUE(shown.title.endsWith(Text(40112))) << shown.title.toStdString();
    EXPECT_EQ(shown.file.toStdString(), file);
    EXPECT_LT(watchdog.EndPhase("reading the offline task"), kFreezeMs);

    // Online again, the recorder fetches its task: done at the platform, and the window
    // shows no task any more.
    ASSERT_TRUE(fde2e::SetVehicleOnline(day, target, true));
    tasks = fleetsim::OfflineTasksOf(*sim);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_TRUE(tasks[0].done);
    shown = fde2e::ShowOfflineTask(day, target, "83_offline_task_done");
    EXPECT_TRUE(shown.title.endsWith(Text(40123))) << shown.title.toStdString();
    EXPECT_EQ(shown.file, QString());

    // The recorder's own configuration, read from it: the new name; the model keeps its own.
    EXPECT_EQ(fde2e::ReadChannelName(day, target, "84_offline_configuration_read_back"), name);
    EXPECT_EQ(fde2e::ReadChannelName(day, model), QStringLiteral("CH1"));
    EXPECT_LT(watchdog.EndPhase("reading the configuration back"), kFreezeMs);
}

// ---- a setting that needs a restart: the language -----------------------------------

// The installation's program folder with its languages and styles (the shipped
// Lang.ini and language files, the built UIStyle.ini) and a data folder of its own; the settings of a start are read as the
// program's start-up reads them.
class LanguageDay : public WorkDay {
protected:
    void SetUp() override {
        WorkDay::SetUp();
        if (const char* home = std::getenv("FLEETDESK_HOME")) oldHome = home;
        const std::string program = dir.path().string() + "/program/", data = dir.path().string() + "/data";
        std::filesystem::create_directories(program + "Language");
        std::filesystem::create_directories(data);
        std::filesystem::copy_file(FD_SOURCE_DIR "/res/app/Lang.ini", program + "Lang.ini");
        // the styles the skin build wrote beside the program
        std::filesystem::copy_file(FD_BIN_DIR "/UIStyle.ini", program + "UIStyle.ini");
        for (const char* lang : {"english", "chinese"})
            std::filesystem::copy_file(std::string(FD_SOURCE_DIR "/res/Language/") + lang, program + "Language/" + lang);
        ::setenv("FLEETDESK_HOME", data.c_str(), 1);
        port::SetAppDirOverride(program);
        StartProgram();
    }
    void TearDown() override {
        WorkDay::TearDown();
        if (oldHome.empty()) ::unsetenv("FLEETDESK_HOME");
        else ::setenv("FLEETDESK_HOME", oldHome.c_str(), 1);
        port::SetAppDirOverride("");
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
    }
    // The start-up's settings: folders, registry, the language chosen before.
    static void StartProgram() {
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        fdapp::CTavoClientApp::LoadLanguage();
    }
    // Texts of the language file `name` of the program folder, as the file holds them.
    static std::map<int, QString> FileTexts(const char* name) {
        std::map<int, QString> texts;
        const auto doc = port::IniDocument::Load(port::GetAppDir() + "Language/" + name);
        EXPECT_TRUE(doc) << name;
        if (const port::IniDocument::Section* section = doc ? doc->FindSection("STRING") : nullptr)
            for (const auto& e : section->entries)
                if (!e.key.empty() && std::isdigit(static_cast<unsigned char>(e.key[0])))
                    texts.emplace(std::atoi(e.key.c_str()), QString::fromStdString(e.value));
        return texts;
    }
    // The top bar's page tabs and menu buttons: control, text number.
    static constexpr std::pair<UINT, int> kCaptions[] = {{1004, 69309}, {1360, 69310}, {1361, 69311}, {1014, 69301},
                                                         {1005, 33001}, {1015, 33003}, {1016, 33008}};
    // Every caption of kCaptions as the language file `name` has it.
    void ExpectCaptionsOf(const char* name) {
        const std::map<int, QString> texts = FileTexts(name);
        CWnd* top = main->GetDlgTopTag();
        ASSERT_NE(top, nullptr);
        for (auto [id, text] : kCaptions) {
            const auto want = texts.find(text);
            ASSERT_NE(want, texts.end()) << name << " has no text " << text;
            EXPECT_EQ(ItemText(*top, id), want->second) << "control " << id << ", text " << text << " of " << name;
        }
    }
    // The settings window saves language `language`; the main window ends for the
    // restart, the program starts again and the operator logs in.
    void RestartInto(int language, const char* screen) {
        ASSERT_TRUE(fde2e::ChooseLanguage(Steps(), language, screen));
        ASSERT_TRUE(uitest::RunUntil([&] { return !main->GetSafeHwnd(); }, 30000)) << "the main window did not end";
        main.reset();
        if (recview) RECVIEW_UnInitialize();
        recview = false;
        StartProgram();
        LogIn("admin", "admin", 180000);
    }

    std::string oldHome;
};

TEST_F(LanguageDay, ASettingChangedAndTheProgramRestartedIntoAnotherLanguage) {
    watchdog.Start();
    LogIn("admin", "admin", 180000);
    ExpectCaptionsOf("english");
    EXPECT_LT(watchdog.EndPhase("logging in"), kFreezeMs);

    // The second language of the installation, chosen in the system settings: the
    // program asks to restart and ends; started again it shows the new language.
    RestartInto(1, "90_language_chosen");
    EXPECT_EQ(COMMONLANG_GetCurrentLangFile(), L"chinese");
    ExpectCaptionsOf("chinese");
    Screen("91_restarted_in_chinese");
    EXPECT_LT(watchdog.EndPhase("restarting into another language"), kFreezeMs);

    // And back.
    RestartInto(0, nullptr);
    EXPECT_EQ(COMMONLANG_GetCurrentLangFile(), L"english");
    ExpectCaptionsOf("english");
    EXPECT_LT(watchdog.EndPhase("restarting into the first language"), kFreezeMs);
}

// ---- firmware upgrade -------------------------------------------------------------

TEST_F(WorkDay, FirmwareUpgradeOfThreeRecordersWithOneFailure) {
    watchdog.Start();
    LogIn("admin", "admin", 180000);
    // Three online vehicles past the two special ones; each one's device menu adds its
    // recorder to the open upgrade window.
    std::vector<int> chosen;
    for (int id : online)
        if (id > 2 && chosen.size() < 3) chosen.push_back(id);
    ASSERT_EQ(chosen.size(), 3u);
    fdtransfer::CTransferWindows* windows = main->GetTransferWindows();
    ASSERT_NE(windows, nullptr);
    for (int id : chosen) {
        SelectVehicle(id);
        TreeCommand(32908);
    }
    fdtransfer::CDlgEquipmentPromote* dlg = windows->equipmentPromote();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(dlg->IsWindowVisible()) << "the device menu's upgrade opened no firmware window";
    ASSERT_EQ(dlg->devices().GetItemCount(), 3);
    std::vector<std::string> idnos;
    for (int row = 0; row < 3; ++row) {
        const FleetHandle d = COMMONMGRDEV_FindDvsDeviceByID(int(dlg->devices().GetItemData(row)));
        ASSERT_NE(d, FleetHandle(0));
        idnos.emplace_back(COMMONDEV_GetIDNOForChar(d));
    }

    // The firmware file the operator picks; the second recorder fails half-way.
    const std::string firmware = dir.path().string() + "/MDVR_V3.1_2026.bin";
    {
        const auto bytes = fleetsim::MakeTestFirmware("MDVR_V3.1");
        std::ofstream(firmware, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    dlg->SetFileChooser([&](const QString&) { return QString::fromStdString(firmware); });
    fleetsim::TransferSwitch fail;
    fail.failAtPercent = 50;
    fail.failCode = 5;
    fleetsim::SetTransferSwitch(idnos[1], fail);
    dlg->OnBrowse();
    dlg->OnUpgrade();
    ASSERT_TRUE(uitest::RunUntil([&] { return fleetsim::Transfers().size() == 3 && !dlg->Uploading() && !dlg->UpgradingDevice(); }, 120000))
        << fleetsim::Transfers().size() << " transfers";
    uitest::RunPosted(300);
    auto cell = [&](int row, int col) { return dlg->devices().GetItemText(row, col); };
    EXPECT_EQ(cell(0, 4), QStringLiteral("SUCCESS"));
    EXPECT_EQ(cell(2, 4), QStringLiteral("SUCCESS"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("50%"));
    EXPECT_EQ(cell(1, 3), QString::fromStdWString(GETErrorString(5)));
    EXPECT_NE(cell(1, 4), QStringLiteral("SUCCESS"));
    const auto done = fleetsim::Transfers();
    for (const auto& t : done) EXPECT_EQ(t.result, t.device == idnos[1] ? 5 : 0) << t.device;
    Screen("70_firmware_upgrade");
    EXPECT_LT(watchdog.EndPhase("upgrading firmware"), kFreezeMs);
    dlg->ShowWindow(portui::SW_HIDE);
}

}  // namespace
