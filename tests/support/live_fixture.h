/*
 * Drives the real video pane end to end: the client libraries talk over loopback to an in-process
 * session server and media server, while a fake host records what the pane reports. Process-wide
 * set-up (render library, short timings, command links) happens once per suite; servers, settings,
 * fleet and parent window are made anew for each test. A test then calls Login if it needs
 * platform commands and MakeArea for the pane, and runs the GUI loop so that queued events arrive.
 * TearDown takes it apart in a fixed order, widgets before servers.
 */
#pragma once
// The video area against the simulated platform and media server under a real X
// server, with the platform client logged in (PTZ and colour commands), local
// recordings written under the test's home, and the hooks of the main window, the
// device pane and the event pane recorded.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/shell/event_info.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/fake_video_host.h"
#include "client/video/video_platform.h"
#include "client/video/video_record.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "fleetsim_support.h"
#include "foundation/language.h"
#include "media_server.h"
#include "mediasess/mediasess.h"
#include "mediasess/timings.h"
#include "outside/recview/recview.h"
#include "platlink/platlink.h"
#include "platlink/timings.h"
#include "port/codepage.h"
#include "port/paths.h"
#include "port/ui/testing/uitest.h"
#include "server.h"
#include "support/temp_dir.h"
#include "support/video_fleet.h"

namespace fdtest {

// The platform client's pools end before the libraries under them unload.
class Video2PlatlinkEnvironment : public ::testing::Environment {
public:
    void TearDown() override { PLATLINK_UnInitialize(); }
};

class LiveVideo2 : public ::testing::Test {
protected:
    // Sizes both the simulator's fleet and the client's, so that ids match on the two sides: V1 to
    // V3 with D100 to D102.
    static constexpr int kVehicles = 3;

    // The two variables are set before the render library and the application start; the last
    // argument 0 leaves a value already given from outside in place.
    static void SetUpTestSuite() {
        ::setenv("FLEETDESK_VIDRENDER_NO_GL", "1", 0);
        ::setenv("QT_XCB_GL_INTEGRATION", "none", 0);
        // No handle is kept: RTLD_NODELETE holds the library until the process ends.
        dlopen((port::GetAppDir() + "plugin/MDVR/libstreamplay.so").c_str(), RTLD_NOW | RTLD_NODELETE);
        // The entry point is looked up by name, so a library or symbol that is not found skips
        // this step without failing the suite.
        if (void* render = dlopen("libvidrender.so", RTLD_NOW | RTLD_NODELETE))
            if (auto init = reinterpret_cast<int32_t (*)()>(dlsym(render, "VIDRENDER_Initialize"))) init();
        // The reference changes the library's own timings in place, and they stay changed for
        // later tests in this process.
        auto& t = mediasess::GetTimings();
        t.addrReplyMs = 600;
        t.addrRetryMs = 300;
        t.connectMs = 1000;
        t.firstReplyMs = 2000;
        t.purgeMs = 200;
        t.silenceMs = 3000;
        auto& p = platlink::GetTimings();
        p.loginSendWaitMs = 500;
        p.loginReplyWaitMs = 300;
        p.keepAliveMs = 500;
        p.mngScanMs = 50;
        p.mngResendMs = 1500;
        p.mngTimeoutMs = 4000;
        uitest::App();
        MEDIASESS_Initialize(0);
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        // Points the video code's platform calls at the real client library, so PTZ and colour
        // commands travel to the simulator.
        VideoPlatformLink& link = VideoPlatform();
        link.sendPtz = &PLATLINK_MCSendPtz;
        link.setVideoColor = &PLATLINK_MCSetVideoColor;
        link.releaseMsg = &PLATLINK_MCReleaseMsg;
        link.releaseHandle = &PLATLINK_MCReleaseHandle;
    }
    static void TearDownTestSuite() { CVideoDataRecv::Instance().Clear(); }

    void SetUp() override {
        ::setenv("FLEETDESK_HOME", home_.path().c_str(), 1);
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        COMMONCONFIG_Initialize(1);
        COMMONINI_WriteIniInt(36, 1);
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        // A failed ASSERT leaves SetUp, yet TearDown still runs; its Stop calls work because both
        // server pointers are filled before either server starts.
        ASSERT_TRUE(StartSimWithMedia(FourChannelFleet(kVehicles), sim, media));
        MEDIASESS_SetDirSvr("127.0.0.1", sim->port());
        MEDIASESS_SetSession("SESSION0001");
        LoadVideoFleet(kVehicles);
        recRoot = home_.path().string() + "/rec/";
        ASSERT_EQ(RECVIEW_Initialize(0, port::Utf8ToWide(recRoot).c_str(), 0, 0, 0), 0);

        host.onEvent = [this](_tagEventInfo* r) {
            // Posted from worker threads too: handed to the GUI thread like the pane's post.
            const std::wstring text = r->text;
            const int flag = r->flag;
            // The text and flag are copied first, since the record goes back to the pool here and
            // the queued call runs later.
            GetEventPool().Free(r);
            // events is thus changed on the GUI thread alone and needs no lock, but a test sees
            // new entries after it has run the event loop.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [this, text, flag] { events.emplace_back(text, flag); },
                Qt::QueuedConnection);
        };
        host.onDevicePane = [](port::UINT msg, port::WPARAM w, port::LPARAM l) {
            // Other messages to the device pane are dropped.
            if (msg != kMsgRecordFailure) return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [w, l] { CVideoRecord::Instance().OnRecordFailure(w, l); },
                Qt::QueuedConnection);
        };
        // as the wiring does: the recordings are linked before any starts
        CVideoRecord::Instance().Link(&host);
        parent = std::make_unique<portui::CWnd>();
        parent->Create(nullptr, QRect(0, 0, 1024, 700), 0, portui::WS_POPUP | portui::WS_VISIBLE);
    }

    void TearDown() override {
        CVideoRecord::Instance().Link(nullptr);
        KeepLoadedModules();
        // The pane goes before the window it was created in. It is also linked to host, which is
        // declared after it and so would be destroyed first if this were left to the destructor.
        area.reset();
        parent.reset();
        // Lets calls already queued run while the fixture they captured still exists.
        uitest::RunPosted(300);
        // Set at the end of Login, so tests that did not log in skip the client's shutdown.
        if (loggedIn) {
            PLATLINK_MCStopWork();
            PLATLINK_LogoutDirSvr();
            PLATLINK_RegLoginMsg(nullptr, nullptr);
        }
        RECVIEW_UnInitialize();
        CVideoDataRecv::Instance().Clear();
        media->Stop();
        sim->Stop();
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        COMMONMGRDEV_FreeDevInfo();
    }

    // The platform client logged in as admin, management commands running.
    void Login() {
        // Static because the callback is a plain function pointer and cannot capture. It outlives
        // the test, so each login clears it first.
        static std::atomic<bool> ok{false};
        ok = false;
        PLATLINK_RegLoginMsg(nullptr, [](int msg, void*) {
            if (msg == PLATLINK_LOGIN_OK) ok = true;
        });
        // A failed ASSERT returns from Login alone: the calling test goes on, with loggedIn still
        // false.
        ASSERT_EQ(PLATLINK_LoginDirSvr("127.0.0.1", sim->port(), "", "admin", "admin", 0), 0);
        ASSERT_TRUE(uitest::RunUntil([] { return ok.load(); }, 10000));
        PLATLINK_MCStartWork();
        loggedIn = true;
    }

    // The fixture owns the pane; a second call destroys the first one, and references to it become
    // invalid.
    CDlgPanePreview& MakeArea() {
        area = std::make_unique<CDlgPanePreview>();
        area->CreatePane(parent.get(), parent->GetClientRect());
        area->Link(&host);
        area->InitPages();
        uitest::RunPosted();
        return *area;
    }

    std::vector<std::filesystem::path> RecordedFiles() const {
        std::vector<std::filesystem::path> out;
        std::error_code ec;
        // With ec, a folder that does not exist yet gives the end iterator and so an empty list
        // instead of an exception. The order of the files is not fixed.
        for (auto it = std::filesystem::recursive_directory_iterator(recRoot, ec);
             it != std::filesystem::recursive_directory_iterator(); ++it)
            if (it->is_regular_file()) out.push_back(it->path());
        return out;
    }

    // Runs the GUI thread for `ms` milliseconds.
    static void RunFor(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // The clock check ends the wait; the limit is a second longer (300 gives 1300) so that it
        // does not cut in first.
        uitest::RunUntil([&] { return std::chrono::steady_clock::now() >= end; }, ms + 1000);
    }

    // Declared first and so destroyed last, which removes the folder after the other members are
    // gone.
    TempDir home_;
    std::string recRoot;
    std::unique_ptr<fleetsim::Server> sim;
    std::unique_ptr<fleetsim::MediaServer> media;
    std::unique_ptr<portui::CWnd> parent;
    std::unique_ptr<CDlgPanePreview> area;
    std::vector<std::pair<std::wstring, int>> events;
    fdvideotest::FakeVideoHost host;
    // These three are other names for host's own lists, so host must stay declared above them.
    std::vector<std::pair<int, int>>& marks = host.marks;
    std::vector<std::pair<int, std::wstring>>& tips = host.tips;
    std::vector<std::wstring>& popups = host.popups;
    bool loggedIn = false;
};

}  // namespace fdtest
