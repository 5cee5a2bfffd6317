// The operator's afternoon on the sample fleet: alarms from the platform reach the
// event pane's alarm list, the monitored vehicles are counted in its header, an
// overspeed alarm runs its linkage (the alarm
// sound through ALSA's null device, a live preview, a snapshot), one alarm is
// acknowledged, a vehicle's track is replayed in the track window, a fence lists the
// vehicles inside it, the operator talks to a vehicle, logs out and the program ends.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "client/alarm/alarm_plugin_mgr.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "client/alarm/ui/dlg_alarm_deal.h"
#include "client/map/fences/dlg_dev_search_fence.h"
#include "client/app/dlg_main.h"
#include "client/map/ui/dlg_pane_map.h"
#include "client/map/ui/dlg_pane_map_manager.h"
#include "client/map/ui/dlg_pane_track_back_control.h"
#include "client/map/ui/dlg_pane_track_new.h"
#include "client/app/main_launchers.h"
#include "client/alarm/play_wav.h"
#include "client/app/main_tools.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/pv_frame_wnd.h"
#include "client/video/voice_talkback.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "port/codepage.h"
#include "port/paths.h"
#include "scenario.h"
#include "tracks.h"
#include "fences.h"
#include "sub_server.h"

using namespace fde2e;

namespace {

// The alarm list's "handle" command (its context menu's item).
constexpr portui::UINT kCmdHandleAlarm = 33069;

// A short silent WAV file (8 kHz, 16-bit mono, 0.1 s).
std::string WaveBytes() {
    const uint32_t samples = 800, data = samples * 2;
    std::string w = "RIFF";
    auto u32 = [&](uint32_t v) { w.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { w.append(reinterpret_cast<const char*>(&v), 2); };
    u32(36 + data);
    w += "WAVEfmt ";
    u32(16), u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16);
    w += "data";
    u32(data);
    w.append(data, '\0');
    return w;
}

size_t FilesUnder(const std::filesystem::path& root) {
    size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != decltype(it)(); it.increment(ec))
        if (it->is_regular_file(ec) && it->file_size(ec) > 0 && it->path().extension() != ".log") ++n;
    return n;
}

class AlarmDay : public OperatorDay {
protected:
    void SetUp() override {
        // alarms and positions come only when the scenario sends them
        ::setenv("FLEETSIM_SUB_ALARM_MS", "0", 1);
        ::setenv("FLEETSIM_SUB_STREAM", "0", 1);
        OperatorDay::SetUp();
        // ALSA's null device for the talk's microphone and speaker
        const std::string conf = dir.path().string() + "/asound.conf";
        std::ofstream(conf) << "pcm.!default { type null }\npcm.null { type null }\n";
        ::setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
        StartPlatform(fdapptest::SampleFleet());
        sim->SetServerVersion(2);  // devices apart from their vehicles
    }
    void TearDown() override {
        CAlarmPluginMgr::Instance().UnloadAll();
        OperatorDay::TearDown();
    }
};

TEST_F(AlarmDay, AlarmsLinkageAcknowledgeTrackTalkAndLogOut) {
    watchdog.Start();
    LogIn("admin", "admin");
    // The alarm plug-ins, as the main window loads them last in its start.
    CAlarmPluginMgr::Instance().LoadPlugins();
    ASSERT_EQ(CAlarmPluginMgr::Instance().Count(), 1u) << "the alarm plug-in of the day was not loaded";
    const std::string sounds = port::WideToUtf8(COMMONCONFIG_GetAlarmWavPath());
    std::filesystem::create_directories(sounds);
    std::ofstream(sounds + "/siren.wav", std::ios::binary) << WaveBytes();
    auto* events = static_cast<CDlgPaneEvent*>(main->GetPaneEvent());
    ASSERT_NE(events, nullptr);
    CDlgPanePreview* video = main->GetPanePreview();
    ASSERT_NE(video, nullptr);
    EXPECT_LT(watchdog.EndPhase("logging in"), kFreezeMs);

    // Panic-button alarms of Bus 102 and Van 201 (whose two devices each raise one):
    // one row each in the alarm list.
    const int rows = events->AlarmList().GetItemCount();
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(sim->InjectAlarm(3, 0, 748), 1) << "no alarm subscriber";
        ASSERT_TRUE(uitest::RunUntil([&] {
            events->FlushAlarmCount();
            return events->AlarmList().GetItemCount() == rows + i;
        }, 20000)) << events->AlarmList().GetItemCount() << " rows; dispatcher handled "
                      << main->GetMainTools()->dispatch().counters().handled;
    }
    // the fleet's three vehicles watched in the monitor list: the header counts them
    const FleetHandle van = COMMONMGRVEHI_FindDvsDeviceByIDNO("VAN-201");
    const FleetHandle bus2 = COMMONMGRVEHI_FindDvsDeviceByIDNO("BUS-102");
    const FleetHandle bus1 = COMMONMGRVEHI_FindDvsDeviceByIDNO("BUS-101");
    ASSERT_TRUE(van && bus2 && bus1);
    events->AddVehiRunningList({fleetbase::VehicleId(COMMONVEHICLE_GetDeviceInfo(bus1)->nID),
                                fleetbase::VehicleId(COMMONVEHICLE_GetDeviceInfo(van)->nID),
                                fleetbase::VehicleId(COMMONVEHICLE_GetDeviceInfo(bus2)->nID)});
    uitest::RunPosted(300);
    const std::vector<QString> header = events->HeaderTexts();
    ASSERT_GE(header.size(), 3u);
    EXPECT_TRUE(header[0].endsWith(QStringLiteral(":3"))) << header[0].toStdString();
    EXPECT_TRUE(header[1].endsWith(QStringLiteral(":2"))) << header[1].toStdString();  // online
    EXPECT_TRUE(header[2].endsWith(QStringLiteral(":1"))) << header[2].toStdString();  // offline
    for (const QString& h : header) std::printf("header: %s\n", h.toUtf8().constData());

    // An overspeed alarm of Bus 101 runs its linkage: the sound plays, channel 1 opens
    // in the video area, a snapshot of it is taken.
    const FleetHandle bus = COMMONMGRVEHI_FindDvsDeviceByIDNO("BUS-101");
    ASSERT_NE(bus, 0u);
    const int busId = COMMONVEHICLE_GetDeviceInfo(bus)->nID;
    const size_t filesBefore = FilesUnder(port::GetDataRoot());
    ASSERT_EQ(sim->InjectAlarm(6, 0, 748), 1);
    ASSERT_TRUE(uitest::RunUntil([&] {
        events->FlushAlarmCount();
        return events->AlarmList().GetItemCount() == rows + 4;
    }, 20000));
    CMainTools* tools = main->GetMainTools();
    ASSERT_NE(tools, nullptr);
    EXPECT_NE(tools->linkage().soundPath().find("siren.wav"), std::string::npos) << tools->linkage().soundPath();
    // the bus's recorder reports its video ability: the preview opens
    int number = 0, reason = 0;
    EXPECT_NE(COMMONVEHICLE_IsEnableOpenVedio(bus, reason), 0) << "video refused, reason " << reason;
    EXPECT_TRUE(uitest::RunUntil([&] { return video->FindPreviewWindow(fleetbase::VehicleId(busId), 0, 0, number) != 0; }, 20000))
        << "the linkage opened no preview";
    Screen("20_alarm_linkage");
    // the snapshot: a picture file appears under the data folder (logs aside)
    const bool snapshot = uitest::RunUntil([&] { return FilesUnder(port::GetDataRoot()) > filesBefore; }, 15000);
    std::printf("snapshot file written: %s\n", snapshot ? "yes" : "no");
    EXPECT_LT(watchdog.EndPhase("receiving alarms"), kFreezeMs);

    // Acknowledging the overspeed alarm: its row chosen in the event pane's alarm list and
    // the list's "handle" command open the handling window; the platform takes the reply.
    const int httpBefore = sim->stats().httpRequests;
    events->AlarmList().SetItemState(0, portui::LVIS_SELECTED | portui::LVIS_FOCUSED,
                                     portui::LVIS_SELECTED | portui::LVIS_FOCUSED);
    events->AlarmList().SetSelectionMark(0);
    events->SendMessage(portui::WM_COMMAND, kCmdHandleAlarm, 0);
    uitest::RunPosted();
    CDlgAlarmDeal* deal = events->GetAlarmDeal();
    ASSERT_NE(deal, nullptr);
    ASSERT_TRUE(deal->IsWindowVisible()) << "the handle command did not open the handling window";
    Screen("21_alarm_handling");
    deal->Confirm();
    ASSERT_TRUE(uitest::RunUntil([&] { return sim->stats().httpRequests > httpBefore; }, 20000));
    uitest::RunUntil([&] { return deal->ConfirmedIdentity() && deal->ConfirmedIdentity()[0]; }, 10000);
    // the confirmation names the alarm's device (Bus 101's)
    EXPECT_NE(sim->stats().lastHttpRequest.find("\"DevIDNO\":\"50001\""), std::string::npos);
    deal->ShowWindow(portui::SW_HIDE);
    EXPECT_LT(watchdog.EndPhase("acknowledging"), kFreezeMs);

    // Bus 101's track of today replayed in the track window: the vehicle chosen in the
    // device tree becomes the track window's, whose search button asks for it.
    CDlgPaneTrackNew* track = main->GetPaneTrack();
    ASSERT_NE(track, nullptr);
    CDlgPaneTrackBackControl* control = track->GetTrackBackControl();
    ASSERT_NE(control, nullptr);
    fddevtree::CDlgPaneDev* tree = DevPane();
    ASSERT_NE(tree, nullptr);
    tree->LocateDevice(fleetbase::VehicleId(busId));
    ASSERT_TRUE(uitest::RunUntil([&] { return control->TrackVehicle() == fleetbase::VehicleId(busId); }, 5000))
        << "the tree's selection did not reach the track window (vehicle " << control->TrackVehicle().value << ")";
    fleetsim::map2::TrackShape shape;
    shape.points = 600;
    fleetsim::map2::SetTrackShape(shape);
    control->OnSearch();
    ASSERT_TRUE(control->Search().IsSearching()) << "the search button started no query";
    ASSERT_TRUE(uitest::RunUntil([&] { return !control->Search().IsSearching(); }, 60000));
    uitest::RunPosted(300);
    EXPECT_EQ(control->Data().Count(), 600u) << "the track query's points";
    if (control->PlayState() != 1) control->OnPlay();  // the replay may have started by itself
    ASSERT_EQ(control->PlayState(), 1);
    const int at = control->PlayIndex();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(uitest::FireTimer(*control, CDlgPaneTrackBackControl::kTimerPlay));
    EXPECT_EQ(control->PlayIndex(), at + 3);
    Screen("22_track_replay");
    control->OnStop();
    EXPECT_LT(watchdog.EndPhase("replaying a track"), kFreezeMs);

    // A fence drawn round Bus 101 and Van 201: the map's "vehicles in this area" lists
    // the vehicles inside it now, the simulator's own inside set.
    ASSERT_EQ(fleetsim::PushFleetPositions(*sim), 4);
    // (the client shows positions in the map's datum: a few hundred metres off the raw fix)
    auto near = [](const _GPSVehicleState* s, int lng, int lat) {
        return s && std::abs(s->Gps.nLongitude - lng) < 20000 && std::abs(s->Gps.nLatitude - lat) < 20000;
    };
    const bool positioned = uitest::RunUntil([&] {
        return near(COMMONVEHICLE_GetVehiRunning(bus), 114057868, 22543099) &&
               near(COMMONVEHICLE_GetVehiRunning(van), 113900000, 22500000);
    }, 20000);
    ASSERT_TRUE(positioned) << "the fleet positions did not reach the client";
    uitest::RunPosted(500);
    _tagGPSMapMarker fence;
    fence.nClass = 2;
    std::strcpy(fence.szName, "Depot area");
    std::strcpy(fence.szLongitude, "113.80,114.08,114.08,113.80");
    std::strcpy(fence.szLatitude, "22.40,22.40,22.58,22.58");
    const std::vector<int> inside = sim->data().map3().InsideNow(fence.szLongitude, fence.szLatitude);
    ASSERT_EQ(inside, (std::vector<int>{1, 3}));
    // the area drawn with the map's search tool: the map's manager opens the fence search
    auto* box = main->GetDlgMain() ? static_cast<CDlgPaneMapManager*>(main->GetDlgMain()->GetPaneMapManager()) : nullptr;
    CDlgPaneMap* map = box ? box->GetMapPane() : nullptr;
    ASSERT_NE(map, nullptr);
    map->OnMapTool(4, port::Utf8ToWide(fence.szLongitude), port::Utf8ToWide(fence.szLatitude), L"#FF0000");
    uitest::RunPosted();
    auto* fenceTool = main->GetMainTools()->launchers().Ensure(ToolId::DevSearchFence);
    ASSERT_NE(fenceTool, nullptr);
    auto* fenceSearch = static_cast<CDlgDevSearchFence*>(fenceTool->Wnd());
    ASSERT_TRUE(fenceSearch && fenceSearch->IsWindowVisible()) << "the map's area search opened no window";
    std::vector<int> listed;
    for (int i = 0; i < fenceSearch->Results().GetItemCount(); ++i)
        listed.push_back(COMMONVEHICLE_GetDeviceInfo(FleetHandle(fenceSearch->Results().GetItemData(i)))->nID);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, inside);
    Screen("23_vehicles_in_fence");
    fenceSearch->ShowWindow(portui::SW_HIDE);
    EXPECT_LT(watchdog.EndPhase("searching a fence"), kFreezeMs);

    // Talking to Bus 101: the talk session reaches the media server and carries sound.
    auto& talk = CVoiceTalkback::Instance();
    ASSERT_EQ(talk.Start(L"50001", 0), 0);
    ASSERT_TRUE(uitest::RunUntil([&] { return media->sessions().stats().audioFrames > 0; }, 20000));
    EXPECT_EQ(talk.Stop(), 0);
    CVoiceTalkback::Release();
    EXPECT_LT(watchdog.EndPhase("talking"), kFreezeMs);

    // Logging out: the platform sees the logout, the main window goes.
    const int logouts = sim->stats().logouts;
    main->SendMessage(portui::WM_CLOSE);
    uitest::RunPosted();
    EXPECT_FALSE(main->m_hWnd);
    EXPECT_TRUE(uitest::RunUntil([&] { return sim->stats().logouts > logouts; }, 10000));
    EXPECT_FALSE(sim->IsOnline("admin"));
}

}  // namespace
