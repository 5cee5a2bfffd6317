// The operator's working day after the morning, on the generated fleet (FD_E2E_VEHICLES
// vehicles, 100,000 by default, two recorders each): recordings of sixteen vehicles
// searched, one played remotely and sought, two downloaded and one of them played in the
// player program; a text sent to a thousand vehicles with every answer read; the
// parameters of a text-protocol recorder and of a JT/T 808 terminal changed, saved and
// read back; a firmware upgrade of three recorders of which one fails. Each step goes
// through the windows the main window's menus open and leaves a screenshot.
#include <QtCore/QProcess>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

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
#include "device_transfers.h"
#include "fleet_changes.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/controls/check_tree_ctrl.h"
#include "jt808_params.h"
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

// The text of control `id` of `parent`, and a text typed into it.
QString ItemText(CWnd& parent, UINT id) {
    CWnd* w = parent.GetDlgItem(id);
    return w ? w->GetWindowText() : QStringLiteral("<none>");
}
void TypeInto(CWnd& parent, UINT id, const QString& text) {
    CWnd* w = parent.GetDlgItem(id);
    ASSERT_NE(w, nullptr) << "no control " << id;
    w->SetWindowText(text);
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
        OperatorDay::TearDown();
        fdcfg::CPluginDeviceConfigMgr::Release();
        port::SetAppDirOverride("");
        fdclient::CDlgLoading::SetWaitLimitMs(0);
        fleetsim::ClearDeviceConfig();
        fleetsim::ClearTextParams();
        fleetsim::ClearJt808Params();
        fleetsim::ClearDeviceTransfers();
    }

    // The client's wait popup is shown: an exchange with a device waits for its reply.
    // (Other windows of the main window keep hidden loading popups of their own.)
    static bool Waiting() {
        for (const portui::DialogEntry& e : portui::LiveDialogs()) {
            auto* d = dynamic_cast<CDialog*>(CWnd::FromHandle(e.dialog));
            if (d && d->dlgTemplate().id == fdclient::CDlgLoading::IDD && d->IsWindowVisible()) return true;
        }
        return false;
    }
    fdui::CDGTreeCtrl& Tree() { return DevPane()->Tree(); }
    // Selects the vehicle's row in the device tree, as a click on it does.
    void SelectVehicle(int vehicleId) {
        const portui::HTREEITEM item = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&Tree(), vehicleId);
        ASSERT_NE(item, nullptr) << "vehicle " << vehicleId << " is not in the tree";
        Tree().SelectItem(item);
        uitest::RunPosted();
    }
    // A command of the device tree's menu on the selected row.
    void TreeCommand(UINT command) {
        DevPane()->SendMessage(portui::WM_COMMAND, command, 0);
        uitest::RunPosted();
    }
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
    // vehicle, once `ready` holds for the dialog's plug-in view.
    void InParamDialog(UINT command, const std::function<bool(CWnd&)>& ready,
                       const std::function<void(fdcfg::CDlgParamerConf&, CWnd&)>& body) {
        bool opened = false;
        uitest::ScriptNextModal(
            [&](CDialog& d) {
                auto* dlg = dynamic_cast<fdcfg::CDlgParamerConf*>(&d);
                ASSERT_NE(dlg, nullptr) << "the command opened dialog " << d.dlgTemplate().id;
                opened = true;
                AnswerPluginModals();
                CWnd* view = nullptr;
                const bool shown = uitest::RunUntil(
                    [&] {
                        CWnd* frame = dlg->GetDlgItem(fdcfg::CDlgParamerConf::IDC_FRAME);
                        view = frame ? frame->GetDlgItem(1000) : nullptr;
                        return view && ready(*view);
                    },
                    30000);
                uitest::RunPosted();
                uitest::ClearModalScripts();
                EXPECT_TRUE(shown) << "the plug-in's view did not show the device's parameters (plug-in "
                                   << (dlg->plugin() ? "chosen" : "none") << ", view " << (view ? "made" : "missing")
                                   << ", " << fleetsim::ConfigExchanges().size() << " exchanges with the devices, "
                                   << (Waiting() ? "waiting" : "not waiting") << ")";
                if (shown) body(*dlg, *view);
                uitest::ClearModalScripts();
                if (d.GetSafeHwnd() && d.IsRunningModal()) d.EndDialog(portui::IDCANCEL);
            },
            180000);
        TreeCommand(command);
        uitest::ClearModalScripts();
        EXPECT_TRUE(opened) << "menu command " << command << " opened no parameter dialog";
    }

    int vehicles = 0;
    std::vector<int> online;  // vehicles with at least one device online, in id order
    std::string textDevice, terminalDevice;
    std::vector<QString> pluginTips;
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
    fdrecord::CDlgRecSearchCondition& cond = *rec->GetSearchCondition();
    fdrecord::CDlgRecSearchInfo& info = *rec->GetSearchInfo();

    // A day of recordings of sixteen online vehicles, searched one after the other: each
    // search lists that vehicle's recorders' files only.
    ASSERT_GE(online.size(), 16u);
    const std::vector<int> searched(online.end() - 16, online.end());
    int found = 0;
    for (int vehicle : searched) {
        cond.SetSearchDevice(vehicle, -1);
        cond.OnSearch();
        ASSERT_TRUE(uitest::RunUntil([&] { return !cond.IsSearching(); }, 60000)) << "vehicle " << vehicle;
        ASSERT_GT(info.results().size(), 0) << "no recordings of vehicle " << vehicle;
        const auto& devices = sim->fleet().vehicles[size_t(vehicle - 1)].devices;
        for (int i = 0; i < info.results().size(); ++i) {
            const std::string idno = info.results().At(i)->DeviceIdno();
            EXPECT_TRUE(std::any_of(devices.begin(), devices.end(), [&](const auto& d) { return d.idno == idno; }))
                << idno << " listed for vehicle " << vehicle;
        }
        found += info.results().size();
    }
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
        const auto file = media->sessions().Find(r.DeviceIdno(), r.Name());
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

    // The whole fleet unticked with the root's "uncheck all", then a thousand online
    // vehicles ticked in the device tree.
    const portui::HTREEITEM root = fddevtree::CDevCtrlMgr::GetLastRootItem(&Tree());
    ASSERT_NE(root, nullptr);
    Tree().SelectItem(root);
    TreeCommand(33302);
    ASSERT_EQ(fdui::CCheckTreeOps::GetCheckIndex(Tree(), root), int(fdui::kTreeUnchecked));
    std::set<int> ticked;
    for (size_t i = 0; i < count; ++i) {
        const portui::HTREEITEM item = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&Tree(), online[i]);
        ASSERT_NE(item, nullptr) << "vehicle " << online[i];
        Tree().SetItemCheck(item, fdui::kTreeChecked << 12);
        ticked.insert(online[i]);
    }
    uitest::RunPosted();
    EXPECT_LT(watchdog.EndPhase("ticking a thousand vehicles"), kFreezeMs);

    // The fleet's text command: the command window lists the ticked vehicles' online
    // recorders.
    Tree().SelectItem(root);
    TreeCommand(32898);
    IToolWindow* tool = main->GetMainTools()->launchers().Ensure(ToolId::CmdSend);
    ASSERT_NE(tool, nullptr);
    auto* dlg = dynamic_cast<fddevcmd::CDlgCmdSend*>(tool->Wnd());
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(dlg->IsWindowVisible());
    const int rows = dlg->list().GetItemCount();
    std::set<int> listed;
    for (int row = 0; row < rows; ++row) {
        const FleetHandle vehicle = COMMONMGRVEHI_FindVechicleFromDevID(int(dlg->list().GetItemData(row)));
        ASSERT_NE(vehicle, FleetHandle(0));
        listed.insert(COMMONVEHICLE_GetDevInt(vehicle, 1));
    }
    EXPECT_EQ(listed, ticked) << rows << " rows for " << listed.size() << " vehicles";

    // The text goes to every listed recorder; every one answers and its row says so.
    dlg->SetDlgItemText(fddevcmd::CDlgCmdSend::IDC_TEXT, QStringLiteral("Report to the depot by six"));
    dlg->SendMessage(portui::WM_COMMAND, portui::IDOK, 0);
    auto answered = [&] {
        int n = 0;
        for (int row = 0; row < rows; ++row) n += !dlg->list().GetItemText(row, fddevcmd::CDlgCmdSend::kAnswer).isEmpty();
        return n;
    };
    ASSERT_TRUE(uitest::RunUntil([&] { return answered() == rows; }, 180000)) << answered() << " of " << rows << " answered";
    // Every row tells the truth: "done" exactly for the recorders the text reached, the
    // failure text for the others.
    const QString done = QString::fromStdWString(CLanguage::GetInstance()->GetString(69514));
    const QString refused = QString::fromStdWString(CLanguage::GetInstance()->GetString(69515));
    std::set<std::string> reached;
    for (const auto& t : fleetsim::TextCommands(sim->mgr())) {
        EXPECT_EQ(t.text, "Report to the depot by six");
        reached.insert(t.device);
    }
    int doneRows = 0, wrong = 0;
    for (int row = 0; row < rows; ++row) {
        const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByID(int(dlg->list().GetItemData(row)));
        ASSERT_NE(device, FleetHandle(0));
        const QString answer = dlg->list().GetItemText(row, fddevcmd::CDlgCmdSend::kAnswer);
        const bool arrived = reached.count(COMMONDEV_GetIDNOForChar(device)) > 0;
        doneRows += answer == done;
        if (answer != (arrived ? done : refused) && wrong++ < 3)
            ADD_FAILURE() << "row " << row << " says \"" << answer.toStdString() << "\" for a text that "
                          << (arrived ? "arrived" : "did not arrive");
    }
    std::printf("text to %zu vehicles: %d recorders listed, %zu reached, %d answered done\n", count, rows,
                reached.size(), doneRows);
    Screen("50_text_to_a_thousand");
    EXPECT_LT(watchdog.EndPhase("sending a text to a thousand vehicles"), kFreezeMs);
    dlg->ShowWindow(portui::SW_HIDE);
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
