#pragma once
// The main window logged in to an in-process fleetsim with its media server, bound
// to the shared common library and platform client as the program is, so that the
// alarm plug-ins of the build's program folder see the same fleet: alarms raised by
// the simulator go through the real dispatch into the real event pane and its windows.
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>


#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/alarm/alarm_data_manager.h"
#include "client/alarm/alarm_plugin_mgr.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "app_fixture.h"
#include "client/app/app_msg_tip.h"
#include "client/app/app_templates.h"
#include "client/app/main_window.h"
#include "fleet.h"
#include "fleetsim_support.h"
#include "fleetbase/common_settings.h"
#include "foundation/language.h"
#include "media_server.h"
#include "platlink/platlink.h"
#include "port/profile.h"
#include "port/ui/testing/uitest.h"
#include "server.h"
#include "sim_alarms.h"
#include "sub_server.h"
#include "temp_dir.h"

namespace fdalarmdesk {

// the sample fleet and the platform client's end come with the main window's fixture
using fdapptest::SampleFleet;

class AlarmDesk : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::App();
        ::setenv("FLEETDESK_HOME", home.path().c_str(), 1);
        port::AppProfile::SetPathOverride(home.path().string() + "/profile.ini");
        fdapptest::PrepareProgram();
        PLATLINK_MCStartWork();  // as the application does when it starts
        fdapp::SetMsgTipRunner([this](const QString& text, int) {
            tips.push_back(text);
            return 1;
        });
        ::setenv("FLEETDESK_AUDIO_DEVICE", "null", 1);
        // the simulator raises only the alarms a test asks for
        ::setenv("FLEETSIM_SUB_ALARM_MS", "0", 1);
        COMMONSHIELD_SetListAlarmShield(nullptr, 0);
        COMMONSHIELD_WriteAlarmShield(L"");
        // the plug-ins of the build's program folder (the program finds them in its own)
        if (CAlarmPluginMgr::Instance().Count() == 0) {
            CAlarmPluginMgr::Setup s;
            s.root = FD_BIN_DIR "/plugin/alarm/";
            s.language = u"english";
            const std::string actions = FD_BUILD_DIR "/alarm_desk_actions/";
            std::filesystem::create_directories(actions);
            s.actionPath = QString::fromStdString(actions).toStdU16String();
            CAlarmPluginMgr::Instance().LoadPlugins(s);
        }
        ASSERT_GT(CAlarmPluginMgr::Instance().Count(), 0u) << "the alarm plug-ins are built into " FD_BIN_DIR;
    }
    void TearDown() override {
        // Every loaded module stays until the process ends, so that what the display
        // libraries and the plug-ins keep stays reachable for the leak checker.
        fdtest::KeepLoadedModules();
        if (main && main->m_hWnd) {
            main->SendMessage(portui::WM_CLOSE);
            uitest::RunPosted();
        }
        main.reset();
        if (media) media->Stop();
        fleetsim::SetRealSnapshots(false);
        fleetsim::ClearSnapshotRequests();
        COMMONSHIELD_SetListAlarmShield(nullptr, 0);
        fdapp::SetMsgTipRunner(nullptr);
        PLATLINK_MCStopWork();
        if (sim) sim->Stop();
        PLATLINK_RegLoginMsg(nullptr, nullptr);
        PLATLINK_LogoutDirSvr();
        uitest::ClearModalScripts();
        port::AppProfile::SetPathOverride("");
    }
    // The simulator of `fleet` (server generation 1 or 2) with its media server and
    // its web port.
    void StartPlatform(fleetsim::Fleet fleet, int generation) {
        ASSERT_TRUE(fdtest::StartSimWithMedia(fleet, sim, media));
        sim->SetServerVersion(uint16_t(generation));
        webPort = sim->StartWeb(true);
        ASSERT_GT(webPort, 0);
    }
    // Logs the administrator in and waits for the usable main window and the alarm
    // subscription.
    void LogIn() {
        main = std::make_unique<fdapp::CCorvanaDlg>();
        fdapp::LoginPrefill p;
        p.server = QStringLiteral("127.0.0.1");
        p.port = sim->port();
        p.user = QStringLiteral("admin");
        p.password = QStringLiteral("admin");
        p.autoLogin = true;
        main->SetPrefill(p);
        // the login runs modally: allowed to stay open while it logs in
        uitest::ScriptNextModal([](portui::CDialog&) {}, 60000);
        ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
        ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 60000)) << "login did not finish";
        uitest::RunPosted();
        _tagGPSAppInfo info;
        info.nWebPort = webPort;
        std::strcpy(info.szWebSvrIP, "127.0.0.1");
        COMMONAPP_SetAppInfo(info);
        ASSERT_TRUE(uitest::RunUntil(
            [&] {
                sub = fleetsim::SubSideOf(sim->udpSocket());
                return sub && sub->Subscribers(3) > 0;
            },
            20000))
            << "no alarm subscription";
        script = std::make_unique<fleetsim::AlarmScript>(sim->fleet());
    }
    CDlgPaneEvent& Pane() { return *static_cast<CDlgPaneEvent*>(main->GetPaneEvent()); }
    static CAlarmDataManager& Store() { return CAlarmDataManager::Instance(); }
    // Waits until the store holds `n` rows and the list shows them.
    bool WaitRows(int n, int ms = 15000) {
        const bool ok = uitest::RunUntil([&] { return Store().GetAlarmCount() == n; }, ms);
        Pane().FlushAlarmCount();
        return ok;
    }
    void SelectTab(portui::UINT list) {
        CEventTabBar* tabs = Pane().GetTabCtrl();
        tabs->OnLButtonDown(0, tabs->TabRect(Pane().TabIndex(list)).center());
        uitest::RunPosted();
    }
    // A click of the operator's left or right button on a row of a list.
    static void ClickRow(portui::CListCtrl& list, int row, Qt::MouseButton button = Qt::LeftButton) {
        QRect r;
        list.GetItemRect(row, &r, 0);
        auto* area = qobject_cast<QAbstractScrollArea*>(list.widget());
        QWidget* vp = area ? area->viewport() : list.widget();
        const QPoint local = vp->mapFrom(list.widget(), r.center());
        for (auto [type, buttons] :
             {std::pair{QEvent::MouseButtonPress, Qt::MouseButtons(button)}, {QEvent::MouseButtonRelease, Qt::MouseButtons()}}) {
            QMouseEvent e(type, QPointF(local), QPointF(vp->mapToGlobal(local)), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(vp, &e);
        }
        uitest::RunPosted();
    }
    // A double click of the operator on a row of a list.
    static void DoubleClickRow(portui::CListCtrl& list, int row) {
        QRect r;
        list.GetItemRect(row, &r, 0);
        auto* area = qobject_cast<QAbstractScrollArea*>(list.widget());
        QWidget* vp = area ? area->viewport() : list.widget();
        const QPoint local = vp->mapFrom(list.widget(), r.center());
        for (auto [type, buttons] : {std::pair{QEvent::MouseButtonPress, Qt::LeftButton},
                                     {QEvent::MouseButtonRelease, Qt::NoButton},
                                     {QEvent::MouseButtonDblClick, Qt::LeftButton},
                                     {QEvent::MouseButtonRelease, Qt::NoButton}}) {
            QMouseEvent e(type, QPointF(local), QPointF(vp->mapToGlobal(local)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
            QApplication::sendEvent(vp, &e);
        }
        uitest::RunPosted();
    }

    fdtest::TempDir home;
    std::unique_ptr<fleetsim::Server> sim;
    std::vector<QString> tips;
    std::unique_ptr<fleetsim::MediaServer> media;
    std::unique_ptr<fdapp::CCorvanaDlg> main;
    fleetsim::SubServer* sub = nullptr;
    std::unique_ptr<fleetsim::AlarmScript> script;
    int webPort = 0;
};

}  // namespace fdalarmdesk
