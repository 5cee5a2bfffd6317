// The main window against fleetsim: its panes and their links, layouts, pages, keys and editions.
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "app_fixture.h"
#include "client/app/dlg_pane_cam.h"
#include "client/app/dlg_pane_nav.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "client/app/app_texts.h"
#include "client/app/dlg_countdown_tip.h"
#include "client/app/dlg_real_bottom.h"
#include "client/app/wiring.h"
#include "client/alarm/play_wav.h"
#include "client/controls/dlg_dev_combobox.h"
#include "client/menus/menu_manager.h"
#include "client/video/video_record.h"
#include "client/app/client_app.h"
#include "client/devcmd/transfer/dlg_equipment_promote.h"
#include "client/devcmd/transfer/transfer_windows.h"
#include "device_transfers.h"
#include "client/controls/fit_texts.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/map/track_cache.h"
#include "client/map/ui/dlg_pane_track_back_control.h"
#include "client/map/ui/dlg_pane_track_new.h"
#include "client/record/dlg_brix_res_and_back.h"
#include "client/record/dlg_rec_playback.h"
#include "client/record/dlg_rec_search.h"
#include "client/record/dlg_rec_search_info.h"
#include "client/shell/vehicle_running.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/dlg_pane_view.h"
#include "client/video/pv_frame_wnd.h"
#include "client/settings/window/dlg_sys_param.h"
#include "client/settings/window/dlg_system_set.h"
#include "client/settings/window/dlg_system_setup.h"
#include "client/topbar/dlg_logo_setup.h"
#include "client/topbar/plugin_report_mgr.h"
#include "client/topbar/topbar_files.h"
#include "fleetbase/settings/privilege.h"
#include "foundation/controls/path_manager.h"
#include "fleetbase/settings/secret_store.h"
#include "port/codepage.h"
#include "port/winmsg.h"
#include "port/ini.h"
#include "port/paths.h"

#include <filesystem>
#include <fstream>
#include <map>

using namespace fdapptest;
using namespace portui;

TEST_F(AppFixture, AdminLogsInAndTheMainWindowFillsTheWorkArea) {
    StartSim(SampleFleet());
    // the operator's own server settings (the common settings live as long as the
    // process: set here, whatever an earlier test left)
    COMMONINI_WriteIniStr(12, L"10.1.2.3");
    COMMONINI_WriteIniInt(13, 6605);
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    EXPECT_FALSE(main->IsWindowVisible());  // hidden until the login is through
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    EXPECT_TRUE(tips.empty()) << (tips.empty() ? "" : tips[0].toStdString());
    EXPECT_TRUE(main->IsWindowVisible());
    EXPECT_EQ(main->GetWindowRect(), GetWorkArea());
    // every pane is there and placed
    ASSERT_NE(main->GetDlgMain(), nullptr);
    ASSERT_NE(main->GetPaneNav(), nullptr);
    EXPECT_TRUE(main->GetPaneNav()->started());
    ASSERT_NE(main->GetPaneDev(), nullptr);
    ASSERT_NE(main->GetPaneEvent(), nullptr);
    auto* events = dynamic_cast<CDlgPaneEvent*>(main->GetPaneEvent());
    ASSERT_NE(events, nullptr);
    EXPECT_NE(events->GetTabCtrl(), nullptr) << "the login built the event pane's tabs";
    ASSERT_NE(main->GetDlgMediaList(), nullptr);
    EXPECT_FALSE(main->GetDlgMediaList()->IsWindowVisible()) << "the media list waits until it is asked for";
    ASSERT_NE(main->GetDlgBottom(), nullptr);
    EXPECT_TRUE(main->GetDlgBottom()->IsWindowVisible());
    EXPECT_EQ(main->GetLoginUser(), QStringLiteral("admin"));
    EXPECT_NE(main->userFolder().find("admin_127.0.0.1"), std::string::npos);
    const auto& l = main->GetDlgMain()->lastLayout();
    EXPECT_FALSE(l.left.isEmpty());
    EXPECT_EQ(main->onlineLines(), 1);
    // the event pane reads the device tree once the tree is filled: icons, check marks
    // of monitored vehicles, the periodic refresh's go-ahead
    auto* dev = static_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
    ASSERT_TRUE(uitest::RunUntil([&] { return dev->IsFilled(); }, 30000));
    ASSERT_TRUE(events->IsLinked());
    fdalarm::IEventPaneDevices& h = *events->Devices();
    EXPECT_TRUE(h.GpsSubscribed());
    EXPECT_GE(h.ItemImage(fleetbase::VehicleId(1)), 0) << "vehicle 1 has a tree item";
    EXPECT_EQ(h.ItemImage(fleetbase::VehicleId(987654)), -1);
    EXPECT_EQ(h.OnlineVehicles(), COMMONMGRVEHI_GetOnlineDeviceNum());
    // the link drops and comes back: an offline line in warning style, then an online
    // line, each on top of the event list
    const int before = events->EventCount();
    main->SendMessage(fdapp::kMsgLoginState, 2);
    ASSERT_EQ(events->EventCount(), before + 1);
    EXPECT_EQ(events->EventText(0, 1), fdapp::AppText(31051));
    EXPECT_EQ(events->EventText(0, 3), QStringLiteral("Warning"));
    main->SendMessage(fdapp::kMsgLoginState, 0);
    ASSERT_EQ(events->EventCount(), before + 2);
    EXPECT_EQ(events->EventText(0, 1), fdapp::AppText(31052));
    EXPECT_NE(events->EventText(0, 3), QStringLiteral("Warning"));
    EXPECT_EQ(events->EventText(1, 1), fdapp::AppText(31051));
    // the users list remembers the login; the server and port the command line named
    // are used for this run, not saved as the operator's settings
    fdapp::FlushLoginStore();
    EXPECT_EQ(port::AppProfile::GetString("Nuvix-Ostrel-IP", "#1"), "");
    EXPECT_EQ(port::AppProfile::GetString("Nuvix-Ostrel-User", "#1"), "admin");
    EXPECT_EQ(COMMONINI_ReadIniInt(13), 6605);
    EXPECT_EQ(COMMONINI_ReadIniStr(12), L"10.1.2.3");
    // closing ends cleanly
    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
    EXPECT_FALSE(main->m_hWnd);
}

// The session's start sets every link between the panes through the program's own
// wiring, and its end clears them.
TEST_F(AppFixture, EveryLinkBetweenThePanesIsSetWhileTheSessionRuns) {
    StartSim(SampleFleet());
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    ASSERT_NE(main->Wiring(), nullptr);
    std::string missing;
    for (const std::string& link : main->Wiring()->MissingLinks()) missing += link + " ";
    EXPECT_EQ(missing, "");
    main->DestroyWindow();
    EXPECT_EQ(main->Wiring(), nullptr) << "the session's links go with it";
    // and what the program's own services were handed is taken back
    const CMenuManager& menus = CMenuManager::Instance();
    EXPECT_FALSE(menus.IsLiveMediaLinked() || menus.ArePreviewWindowsLinked() || menus.IsUnavailableLinked());
    EXPECT_FALSE(IsVehicleSearchListsRegistered());
    EXPECT_FALSE(CVideoRecord::Instance().IsLinked());
    EXPECT_FALSE(CPlayWav::Instance().IsLinked());
    main.reset();
}

TEST_F(AppFixture, LayoutsSetTheVideoColumnAndActivationRestartsTheRecordingList) {
    StartSim(SampleFleet());
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000));
    CDlgPanePreview* video = main->GetPanePreview();
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->GetCurPageView(), nullptr);
    // the map beside the video: one column of video windows; video and map split, or
    // video alone: the grid again
    struct {
        int type;
        bool column;
    } layouts[] = {{3, true}, {2, false}, {3, true}, {0, false}};
    for (const auto& l : layouts) {
        main->SwitchLayout(l.type, 0);
        EXPECT_EQ(video->GetCurPageView()->ColumnMode(), l.column) << l.type;
    }
    // the program comes back to the front on the recording page: its list repaints
    fdrecord::CDlgRecSearch* rec = main->GetDlgRecSearch();
    ASSERT_TRUE(rec && rec->GetSearchInfo() && rec->GetSearchInfo()->GetSafeHwnd());
    main->SwitchLayout(5, 0);
    rec->GetSearchInfo()->KillTimer(fdrecord::CDlgRecSearchInfo::kTimerRepaint);
    main->SendMessage(WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_FALSE(rec->GetSearchInfo()->HasTimer(fdrecord::CDlgRecSearchInfo::kTimerRepaint));
    main->SendMessage(WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_TRUE(rec->GetSearchInfo()->HasTimer(fdrecord::CDlgRecSearchInfo::kTimerRepaint));
    // on another page activation does nothing there
    main->SwitchLayout(0, 0);
    rec->GetSearchInfo()->KillTimer(fdrecord::CDlgRecSearchInfo::kTimerRepaint);
    main->SendMessage(WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_FALSE(rec->GetSearchInfo()->HasTimer(fdrecord::CDlgRecSearchInfo::kTimerRepaint));
    // the monitored vehicles' running-state channel ends with the window
    ASSERT_TRUE(uitest::RunUntil([] { return CVehicleRunning::Instance().IsOpen(); }, 10000));
    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
    EXPECT_FALSE(CVehicleRunning::Instance().IsOpen());
}

TEST_F(AppFixture, BottomBarButtonsFollowTheLayout) {
    StartSim(SampleFleet());
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000));
    fdapp::CDlgBottom* bottom = main->GetDlgBottom();
    COMMONLAYOUT_SetCurLayoutType(1, 0);
    bottom->UpdateButtons();
    const bool swapShown = COMMONLAYOUT_IsShowLayoutWnd(1) && COMMONLAYOUT_IsShowLayoutWnd(2);
    if (swapShown) {
        EXPECT_EQ(bottom->TipOf(1091), 19989);
        bottom->SendMessage(WM_COMMAND, 1091, 0);
        EXPECT_EQ(COMMONLAYOUT_GetCurLayoutType(), 3);
        EXPECT_EQ(COMMONINI_ReadIniInt(76), 3);
        EXPECT_EQ(bottom->TipOf(1091), 19988);
    }
    // the event pane button toggles settings item 114 and the layout follows
    const int before = COMMONINI_ReadIniInt(114);
    bottom->SendMessage(WM_COMMAND, 1014, 0);
    EXPECT_NE(COMMONINI_ReadIniInt(114), before);
    EXPECT_EQ(bottom->TipOf(1014), COMMONINI_ReadIniInt(114) ? 19990 : 19991);
    EXPECT_EQ(main->GetDlgMain()->lastLayout().events.isEmpty(), COMMONINI_ReadIniInt(114) == 0);
    // layout type 4: the lower pane and swap buttons go
    COMMONLAYOUT_SetCurLayoutType(4, 0);
    bottom->UpdateButtons();
    EXPECT_FALSE(bottom->GetDlgItem(1004)->IsWindowVisible());
    EXPECT_FALSE(bottom->GetDlgItem(1091)->IsWindowVisible());
    COMMONLAYOUT_SetCurLayoutType(0, 0);
    // the strip's counts arrive from the worker
    fdapp::CDlgRealBottom* strip = bottom->GetRealBottom();
    const int got = strip->countsReceived();
    strip->RefreshCounts();
    ASSERT_TRUE(uitest::RunUntil([&] { return strip->countsReceived() > got; }, 10000));
    EXPECT_EQ(strip->counts().total, 3);
    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
}

TEST_F(AppFixture, PagePluginsSnapshotViewerAndFurtherFunctionsAreWired) {
    StartSim(SampleFleet());
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    EXPECT_NE(main->GetDlgOtherSet(), nullptr);
    ASSERT_NE(main->GetDlgTopTag(), nullptr);
    EXPECT_EQ(main->GetDlgTopTag()->GetWindowRect().height(), fdtopbar::CDlgTopTag::GetBarHeight());
    EXPECT_EQ(main->GetDlgMain()->GetWindowRect().top(),
              main->GetDlgTopTag()->GetWindowRect().bottom() + 1) << "the pages start under the bar";

    // the test page plug-in of the program's folder: its page comes on first use, is
    // placed like the other pages, gets its calls, and is reused afterwards
    fdtopbar::CPluginReportMgr& plugins = fdtopbar::CPluginReportMgr::Instance();
    int index = -1;
    for (int i = 0; i < plugins.GetCount(); ++i)
        if (plugins.GetFileName(i).find("libclientext_test.so") != std::string::npos) index = i;
    ASSERT_GE(index, 0) << "the test plug-in is not in the program's plug-in folder";
    EXPECT_EQ(main->GetPluginPage(index), nullptr);
    main->SwitchLayout(7, index);
    fdtopbar::CDlgPaneReport* page = main->GetPluginPage(index);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsWindowVisible());
    EXPECT_FALSE(main->GetDlgMain()->IsWindowVisible());
    EXPECT_EQ(page->GetWindowRect(), main->GetDlgMain()->GetWindowRect());
    EXPECT_EQ(page->plugin(), plugins.GetEntity(index));
    EXPECT_NE(page->view(), nullptr) << "the plug-in opened its view in the page";
    main->SwitchLayout(0, 0);
    EXPECT_FALSE(page->IsWindowVisible());
    EXPECT_TRUE(main->GetDlgMain()->IsWindowVisible());
    main->SwitchLayout(7, index);
    EXPECT_EQ(main->GetPluginPage(index), page);
    EXPECT_TRUE(page->IsWindowVisible());
    // a plug-in number that is not loaded shows no page
    main->SwitchLayout(7, plugins.GetCount());
    EXPECT_FALSE(page->IsWindowVisible());
    main->SwitchLayout(0, 0);

    // the event pane shows a picture row in the snapshot viewer
    fdtopbar::CDlgSnapshot* snapshot = main->GetDlgSnapshot();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_FALSE(snapshot->IsWindowVisible());
    const std::string picture = dir.path().string() + "/row.png";
    QImage img(32, 24, QImage::Format_RGB32);
    img.fill(Qt::green);
    ASSERT_TRUE(img.save(QString::fromStdString(picture)));
    auto* events = static_cast<CDlgPaneEvent*>(main->GetPaneEvent());
    ASSERT_NE(events, nullptr);
    ASSERT_NE(events->Snapshot(), nullptr);
    ASSERT_NE(events->Shell(), nullptr);
    events->Snapshot()->ShowPicture(fleetbase::VehicleId(1), 0, L"Snapshot 1/1", port::Utf8ToWide(picture));
    EXPECT_TRUE(snapshot->IsWindowVisible());
    EXPECT_EQ(snapshot->picturePath(), picture);
    EXPECT_TRUE(events->Snapshot()->SnapshotVisible());
    // the viewer's arrows step through the event pane's rows
    EXPECT_TRUE(snapshot->IsLinked());

    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
    EXPECT_FALSE(main->m_hWnd);
    // nothing points at the windows that went
    if (main->GetPaneEvent() == events) {
        EXPECT_EQ(events->Snapshot(), nullptr);
        EXPECT_EQ(events->Shell(), nullptr);
    }
    if (main->GetDlgSnapshot() == snapshot) {
        EXPECT_FALSE(snapshot->IsLinked());
    }
}

// The event pane names devices (the alarm's, the picture's); the tool pane's status
// page and the snapshot viewer show the vehicle the device is mounted in, also when
// that vehicle has a second device whose number is no vehicle's.
TEST_F(AppFixture, EventPaneDevicesReachTheStatusPageAndViewerAsTheirVehicle) {
    StartSim(SampleFleet());
    sim->SetServerVersion(2);  // the devices come with their own numbers
    auto main = MakeMain("admin", "admin");
    struct Close {
        std::unique_ptr<fdapp::CCorvanaDlg>& m;
        ~Close() {
            if (m && m->GetSafeHwnd()) m->SendMessage(WM_CLOSE);
            uitest::RunPosted();
        }
    } close{main};
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    auto* dev = static_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
    ASSERT_TRUE(uitest::RunUntil([&] { return dev->IsFilled(); }, 30000));
    auto* events = static_cast<CDlgPaneEvent*>(main->GetPaneEvent());
    ASSERT_TRUE(events && events->IsLinked() && events->Snapshot());
    // device 31: the second device of vehicle 3 "Van 201"
    const fleetbase::DeviceId second(31);
    ASSERT_EQ(fleetbase::VehicleOfDevice(second), fleetbase::VehicleHandle(fleetbase::VehicleId(3)));
    const fleetbase::VehicleId van(COMMONVEHICLE_GetDevInt(fleetbase::VehicleOfDevice(second), 1));
    events->Devices()->SetStatusDevice(van);
    ASSERT_NE(main->GetPaneNav()->GetPaneCam(), nullptr);
    EXPECT_EQ(main->GetPaneNav()->GetPaneCam()->statusVehicle(), fleetbase::VehicleId(3));
    const std::string picture = dir.path().string() + "/row.png";
    QImage img(32, 24, QImage::Format_RGB32);
    img.fill(Qt::green);
    ASSERT_TRUE(img.save(QString::fromStdString(picture)));
    events->Snapshot()->ShowPicture(van, 0, L"", port::Utf8ToWide(picture));
    fdtopbar::CDlgSnapshot* snapshot = main->GetDlgSnapshot();
    EXPECT_EQ(snapshot->vehicle(), fleetbase::VehicleId(3));
    const QString name = QString::fromStdWString(COMMONVEHICLE_GetDevStr(fleetbase::VehicleHandle(fleetbase::VehicleId(3)), 1));
    EXPECT_TRUE(snapshot->GetWindowText().startsWith(name + QLatin1Char('-'))) << snapshot->GetWindowText().toStdString();
}

// The pages an operator reaches from the top bar: the settings window from the
// further-functions popup (the System menu calls the same slot), the recording page
// (layout 5) and the settings container of the main page's system page.
TEST_F(AppFixture, SettingsRecordingAndSystemPagesAreReachable) {
    StartSim(SampleFleet());
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";

    bool settingsShown = false;
    uitest::ScriptNextModal([&](portui::CDialog& d) {
        settingsShown = dynamic_cast<fdsettings::CDlgSystemSet*>(&d) != nullptr;
        d.EndDialog(IDCANCEL);
    });
    ASSERT_NE(main->GetDlgOtherSet(), nullptr);
    main->GetDlgOtherSet()->SendMessage(WM_COMMAND, 1347, 0);
    EXPECT_TRUE(settingsShown) << "the settings window did not open";
    EXPECT_EQ(uitest::UnusedModalScripts(), 0);

    // the session's track cache has its folder of this server and user
    EXPECT_NE(CFileGPS::Instance().Folder().find("GPSData/"), std::string::npos) << CFileGPS::Instance().Folder();

    fdrecord::CDlgRecSearch* rec = main->GetDlgRecSearch();
    ASSERT_NE(rec, nullptr);
    EXPECT_FALSE(rec->IsWindowVisible());
    main->SwitchLayout(5, 0);
    EXPECT_TRUE(rec->IsWindowVisible());
    EXPECT_FALSE(main->GetDlgMain()->IsWindowVisible());
    EXPECT_EQ(rec->GetWindowRect(), main->GetDlgMain()->GetWindowRect()) << "placed like the other pages";
    EXPECT_NE(rec->GetSearchCondition(), nullptr);
    // a downloaded picture the page is handed shows in its playback window's picture mode
    {
        const std::string picture = dir.path().string() + "/downloaded.png";
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(Qt::blue);
        ASSERT_TRUE(img.save(QString::fromStdString(picture)));
        ASSERT_NE(rec->GetOwnPlayback(), nullptr);
        CPVFrameWnd* window = rec->GetOwnPlayback()->view()->GetFrameWnd(0);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(port::PostRecord(rec->GetSafeHwnd(), fdrecord::kMsgShowPicture, 0,
                                     std::make_unique<std::wstring>(port::Utf8ToWide(picture))));
        EXPECT_TRUE(uitest::RunUntil([&] { return window->Mode() == kPVModePicture; }, 5000));
        // a display ratio changed in the settings reaches the playback view as well
        window->SetDisplayRatio(2);
        const int ratio = COMMONINI_ReadIniInt(25);
        COMMONINI_WriteIniInt(25, 1);
        main->ReapplyVideoSettings();
        EXPECT_EQ(window->DisplayRatio(), 1);
        COMMONINI_WriteIniInt(25, ratio);
    }

    // the system page (shown by layout 6 in edition 18) is the settings container,
    // made when first shown: its pages follow the session (the map page with the map)
    EXPECT_EQ(main->GetDlgSystemSetup(), nullptr);
    main->SwitchLayout(6, 0);
    EXPECT_FALSE(rec->IsWindowVisible());
    auto* system = dynamic_cast<fdsettings::CDlgSystemSetup*>(main->GetDlgSystemSetup());
    ASSERT_NE(system, nullptr);
    EXPECT_NE(system->GetParamPage(), nullptr);
    EXPECT_NE(system->GetVideoPage(), nullptr);
    ASSERT_TRUE(COMMONLAYOUT_IsShowLayoutWnd(1));
    EXPECT_NE(system->GetMapPage(), nullptr) << "the settings were made before the session showed its map";
    main->SwitchLayout(3, 0);
    EXPECT_FALSE(system->IsWindowVisible());

    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
    EXPECT_FALSE(main->m_hWnd);
}

// The system page's settings (layout 6, edition 18) keep the operator's unsaved edits
// while the main window is minimised and restored; shown anew (another layout and
// back) they read what is stored.
TEST_F(AppFixture, RestoringTheMainWindowKeepsUnsavedSettingsEdits) {
    const std::string path = dir.path().string() + "/Versions.ini";
    auto editions = [&path](long mask) {
        port::WriteProfileString("VERSIONS", "Client", std::to_string(mask), path);
        port::WriteProfileString("VERSIONS_SUB", "Client", "0", path);
        port::FlushProfileCache();
        fleetbase::CVersionsMgr::Instance().Load(path);
    };
    editions(1L << 18);
    StartSim(SampleFleet());
    auto main = MakeMain("admin", "admin");
    struct Close {
        std::unique_ptr<fdapp::CCorvanaDlg>& m;
        std::function<void(long)> editions;
        ~Close() {
            if (m && m->GetSafeHwnd()) m->SendMessage(WM_CLOSE);
            uitest::RunPosted();
            editions(0);
        }
    } close{main, editions};
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    main->SwitchLayout(6, 0);
    auto* system = dynamic_cast<fdsettings::CDlgSystemSetup*>(main->GetDlgSystemSetup());
    ASSERT_NE(system, nullptr);
    fdsettings::CDlgSysParam* param = system->GetParamPage();
    ASSERT_NE(param, nullptr);
    ASSERT_TRUE(system->IsWindowVisible());
    const QString stored = param->GetDlgItemText(fdsettings::CDlgSysParam::IDC_LOST_HOURS);
    const QString edited = stored == QStringLiteral("77") ? QStringLiteral("78") : QStringLiteral("77");
    param->SetDlgItemText(fdsettings::CDlgSysParam::IDC_LOST_HOURS, edited);
    main->ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(uitest::RunUntil([&] { return main->widget()->isMinimized(); }, 5000));
    main->ShowWindow(SW_RESTORE);
    ASSERT_TRUE(uitest::RunUntil([&] { return !main->widget()->isMinimized(); }, 5000));
    uitest::RunPosted();
    EXPECT_EQ(param->GetDlgItemText(fdsettings::CDlgSysParam::IDC_LOST_HOURS), edited);
    // another layout and back: the page is shown anew and reads the stored value
    main->SwitchLayout(3, 0);
    main->SwitchLayout(6, 0);
    EXPECT_EQ(param->GetDlgItemText(fdsettings::CDlgSysParam::IDC_LOST_HOURS), stored);
}

namespace {
// Counts the Enter and Esc presses that reach a control.
class EnterEscCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Escape) ++count;
        }
        return false;
    }
    int count = 0;
};

void PressKey(QWidget* to, int key) {
    const QString text = key == Qt::Key_Return ? QStringLiteral("\r") : QString(QChar(27));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &release);
    QCoreApplication::processEvents();
}
}  // namespace

// Enter and Esc typed into an edit of the main window's panes reach the edit, and Enter
// in full screen leaves it; the keys that reach a pane itself close neither the pane
// nor the main window. (What no control takes goes no further in the program: its
// application object's dialog key guard.)
TEST_F(AppFixture, EnterAndEscReachTheEditsOfThePanes) {
    StartSim(SampleFleet());
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    main->SwitchLayout(4, 0);
    CDlgPaneTrackNew* track = main->GetPaneTrack();
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(track->IsWindowVisible());
    CDlgPaneTrackBackControl* control = track->GetTrackBackControl();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->IsWindowVisible());

    for (CWnd* pane : std::initializer_list<CWnd*>{control, track})
        for (int key : {Qt::Key_Return, Qt::Key_Escape}) PressKey(pane->widget(), key);
    EXPECT_TRUE(control->IsWindowVisible() && track->IsWindowVisible()) << "a pane closed on a key";
    EXPECT_TRUE(main->m_hWnd && main->IsWindowVisible());

    CWnd* interval = control->GetDlgItem(1000);
    ASSERT_TRUE(interval && interval->widget());
    QWidget* edit = interval->widget()->focusProxy() ? interval->widget()->focusProxy() : interval->widget();
    EnterEscCounter seen;
    edit->installEventFilter(&seen);
    edit->setFocus();
    QCoreApplication::processEvents();
    struct Case {
        bool fullScreen;
        int key;
    };
    for (const Case& c : {Case{false, Qt::Key_Return}, Case{false, Qt::Key_Escape}, Case{true, Qt::Key_Return}}) {
        SCOPED_TRACE(::testing::Message() << "full screen " << c.fullScreen << ", key " << c.key);
        if (c.fullScreen && !COMMONLAYOUT_IsShowLayoutWnd(18)) main->ToggleFullScreen();
        const int before = seen.count;
        PressKey(edit, c.key);
        EXPECT_EQ(seen.count, before + 1) << "the edit did not get the key";
        EXPECT_FALSE(COMMONLAYOUT_IsShowLayoutWnd(18)) << "full screen stayed on";
        EXPECT_TRUE(main->m_hWnd && main->IsWindowVisible());
        EXPECT_TRUE(track->IsWindowVisible());
    }
    edit->removeEventFilter(&seen);

    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
    EXPECT_FALSE(main->m_hWnd);
}

// A restart asked with a close that is refused (a firmware upgrade still runs) is
// dropped with it: the plain exit afterwards does not start the program again. A
// restart whose close goes ahead does.
TEST_F(AppFixture, ARefusedCloseDropsTheRestartItWasAskedWith) {
    StartSim(SampleFleet());
    const std::string firmware = dir.path().string() + "/MDVR_V3.1_2026.bin";
    {
        const std::vector<uint8_t> bytes = fleetsim::MakeTestFirmware("MDVR_V3.1");
        std::ofstream(firmware, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    fleetsim::TransferSwitch slow;
    slow.stepDelayMs = 200;
    slow.steps = 20;
    for (const auto& v : sim->fleet().vehicles)
        for (const auto& d : v.devices) fleetsim::SetTransferSwitch(d.idno, slow);

    for (const bool refusedFirst : {true, false}) {
        SCOPED_TRACE(refusedFirst ? "a refused close, then a plain exit" : "a restart that goes ahead");
        fdapp::CTavoClientApp app;
        auto main = std::make_unique<fdapp::CCorvanaDlg>(&app);
        fdapp::LoginPrefill p;
        p.server = QStringLiteral("127.0.0.1");
        p.port = sim->port();
        p.user = QStringLiteral("admin");
        p.password = QStringLiteral("admin");
        p.autoLogin = true;
        main->SetPrefill(p);
        uitest::ScriptNextModal([](portui::CDialog&) {}, 60000);
        ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
        if (refusedFirst) {
            fdtransfer::CTransferWindows* transfers = main->GetTransferWindows();
            ASSERT_NE(transfers, nullptr);
            transfers->ShowEquipmentPromote();
            fdtransfer::CDlgEquipmentPromote* upgrade = transfers->equipmentPromote();
            ASSERT_NE(upgrade, nullptr);
            upgrade->SetFileChooser([&](const QString&) { return QString::fromStdString(firmware); });
            upgrade->AddDevices(fddevcmd::CmdTarget::Fleet());
            upgrade->OnBrowse();
            upgrade->OnUpgrade();
            ASSERT_TRUE(uitest::RunUntil([&] { return upgrade->UpgradingDevice(); }, 30000)) << "no upgrade ran";
            main->RequestRestart();
            main->SendMessage(WM_CLOSE);
            uitest::RunPosted();
            ASSERT_TRUE(main->m_hWnd) << "the close went ahead while the upgrade ran";
            EXPECT_FALSE(app.restart());
            upgrade->OnUpgrade();  // stopped: the tip is answered OK
            ASSERT_TRUE(uitest::RunUntil([&] { return !transfers->IsBusy(); }, 30000));
        } else {
            main->RequestRestart();
        }
        main->SendMessage(WM_CLOSE);
        uitest::RunPosted();
        EXPECT_FALSE(main->m_hWnd);
        EXPECT_EQ(app.restart(), !refusedFirst);
        main.reset();
    }
}

// Edition 18: the track page and the recording page each carry the strip that
// switches between them; its recording button on the track page opens the recording
// page through the top bar.
TEST_F(AppFixture, Edition18PagesSwitchThroughTheirStrip) {
    const std::string path = dir.path().string() + "/Versions.ini";
    port::WriteProfileString("VERSIONS", "Client", std::to_string(1L << 18), path);
    port::WriteProfileString("VERSIONS_SUB", "Client", "0", path);
    port::FlushProfileCache();
    fleetbase::CVersionsMgr::Instance().Load(path);
    StartSim(SampleFleet());
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    fdrecord::CDlgBrixResAndBack* strip = main->GetTrackStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->mode(), 4);
    main->SwitchLayout(4, 0);
    EXPECT_TRUE(strip->IsWindowVisible());
    strip->SendMessage(WM_COMMAND, fdrecord::CDlgBrixResAndBack::IDC_RECORD, 0);
    uitest::RunPosted();
    EXPECT_EQ(COMMONLAYOUT_GetCurLayoutType(), 5);
    ASSERT_NE(main->GetDlgRecSearch(), nullptr);
    EXPECT_TRUE(main->GetDlgRecSearch()->IsWindowVisible());
    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
    port::WriteProfileString("VERSIONS", "Client", "0", path);
    port::FlushProfileCache();
    fleetbase::CVersionsMgr::Instance().Load(path);
}

// Edition 11: the tool pane adds the call status tab after the layout's tabs; its
// button shows the call status page alone.
TEST_F(AppFixture, Edition11ToolPaneHasTheCallStatusTab) {
    const std::string path = dir.path().string() + "/Versions.ini";
    auto editions = [&path](long mask) {
        port::WriteProfileString("VERSIONS", "Client", std::to_string(mask), path);
        port::WriteProfileString("VERSIONS_SUB", "Client", "0", path);
        port::FlushProfileCache();
        fleetbase::CVersionsMgr::Instance().Load(path);
    };
    editions(1L << 11);
    StartSim(SampleFleet());
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    fdapp::CDlgPaneCam* cam = main->GetPaneNav() ? main->GetPaneNav()->GetPaneCam() : nullptr;
    ASSERT_NE(cam, nullptr);
    const std::vector<int> tabs = cam->ShownTabs();
    ASSERT_FALSE(tabs.empty());
    EXPECT_EQ(tabs.back(), fdapp::kToolPaneCallStatus);
    ASSERT_NE(cam->callStatusPage(), nullptr);
    if (COMMONLAYOUT_IsShowLayoutWnd(8)) {
        cam->SendMessage(WM_COMMAND, fdapp::kCallStatusTab.button, 0);
        uitest::RunPosted();
        EXPECT_TRUE(cam->callStatusPage()->IsWindowVisible());
        EXPECT_FALSE(cam->statusPage()->IsWindowVisible());
        portui::CWnd* caption = cam->callStatusPage()->GetDlgItem(fdapp::CDlgPaneCallStatus::IDC_CAPTION);
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->GetWindowText(), fdapp::AppText(90003));
    }
    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
    editions(0);
}

// The tool pane's tabs (status, PTZ, colour, talk) under the device tree: each as wide
// as its caption; a pane too narrow for all of them shortens the longest first, with
// an ellipsis and the whole caption as the tab's tip, and a wide pane gives them back.
TEST_F(AppFixture, ToolPaneTabsTakeTheirCaptionsWidthsAndShortenOnlyWhenThePaneIsNarrow) {
    StartSim(SampleFleet());
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    fdapp::CDlgPaneCam* cam = main->GetPaneNav() ? main->GetPaneNav()->GetPaneCam() : nullptr;
    ASSERT_TRUE(cam && cam->widget());
    struct Shown {
        portui::CWnd* button;
        QString caption;
    };
    auto shown = [&] {
        std::vector<Shown> out;
        for (const fdapp::ToolPaneTab& t : fdapp::kToolPaneTabs)
            if (portui::CWnd* b = cam->GetDlgItem(t.button); b && b->IsWindowVisible())
                out.push_back({b, fdapp::AppText(t.text)});
        return out;
    };
    QWidget* pane = cam->widget();
    const QSize before = pane->size();
    for (int width : {1000, 150, 1000}) {
        SCOPED_TRACE(width);
        pane->resize(width, before.height());
        uitest::RunPosted();
        const auto tabs = shown();
        ASSERT_GT(tabs.size(), 1u);
        int right = -1, cut = 0;
        for (const Shown& t : tabs) {
            const QRect g = t.button->widget()->geometry();
            EXPECT_GT(g.left(), right) << "tabs overlap";
            right = g.right();
            if (t.button->GetWindowText() == t.caption) {
                EXPECT_GE(g.width(), fdclient::TextNeedWidth(*t.button)) << t.caption.toStdString();
                EXPECT_TRUE(t.button->widget()->toolTip().isEmpty());
            } else {
                ++cut;
                const QString shortText = t.button->GetWindowText();
                EXPECT_TRUE(shortText.endsWith(QChar(0x2026))) << shortText.toStdString();
                EXPECT_EQ(t.button->widget()->toolTip(), t.caption);
            }
        }
        EXPECT_LE(right, width - 1) << "a tab outside the pane";
        if (width == 150) {
            EXPECT_GT(cut, 0);
        } else {
            EXPECT_EQ(cut, 0);
        }
    }
    pane->resize(before);
    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
}
