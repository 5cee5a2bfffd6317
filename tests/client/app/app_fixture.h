#pragma once
// The main window against an in-process fleetsim: texts loaded, templates
// registered, message tips caught, the login dialog's modal run allowed.
#include <gtest/gtest.h>

#include <QtCore/QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "client/app/app_templates.h"
#include "client/app/main_window.h"
#include "client/app/app_msg_tip.h"
#include "fleet.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/settings/privilege.h"
#include "foundation/language.h"
#include "platlink/platlink.h"
#include "platlink/timings.h"
#include "port/ini.h"
#include "port/profile.h"
#include "port/ui/testing/uitest.h"
#include "server.h"
#include "sub_server.h"
#include "temp_dir.h"

namespace fdapptest {

inline fleetsim::Fleet SampleFleet() {
    std::string err;
    auto f = fleetsim::LoadFleet(std::string(FD_SOURCE_DIR) + "/tools/fleetsim/fleets/sample.json", &err);
    EXPECT_TRUE(f) << err;
    return f ? *f : fleetsim::Fleet{};
}

// The sample fleet with devices able to do more than record: Bus 101's recorder (50001)
// and Van 201's JT/T 808 terminal (50003) take commands, cut and restore oil and power
// and talk push-to-talk (ability bits 1 to 4 beside a recorder's; the newer generation
// reads them); Van 201's other device (50004) stays without them.
inline fleetsim::Fleet AbleFleet() {
    fleetsim::Fleet f = SampleFleet();
    constexpr int64_t kAble = 0x161 | 0x1E;
    for (fleetsim::Vehicle& v : f.vehicles)
        for (fleetsim::Device& d : v.devices)
            if (d.idno == "50001" || d.idno == "50003") d.ability = kAble;
    f.IndexDevices();
    return f;
}

// The platform client's pools end before the libraries under them unload.
class PlatlinkEnvironment : public ::testing::Environment {
public:
    void TearDown() override { PLATLINK_UnInitialize(); }
};
inline ::testing::Environment* const kPlatlinkEnvironment =
    ::testing::AddGlobalTestEnvironment(new PlatlinkEnvironment);

// What the application object does before its main window: the English texts, the
// window templates, the common library (once a process) and the platform client.
inline void PrepareProgram() {
    CLanguage::GetInstance()->SetLangFile(std::string(FD_SOURCE_DIR) + "/res/Language/english");
    fdapp::RegisterAppTemplates();
    static bool once = [] {
        LIBCOMMON_Initialize();
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        return true;
    }();
    (void)once;
    PLATLINK_Initialize(0);
}

class AppFixture : public ::testing::Test, protected fdapp::IMainWindowWatch {
protected:
    // the login of the main window MakeMain made, kept for the test to drive
    void Login(fdapp::CDlgLogin& l) override { login = &l; }
    void Started() override {}

    void SetUp() override {
        uitest::App();
        auto& t = platlink::GetTimings();
        t = platlink::Timings{};
        t.loginSendWaitMs = 500;
        t.loginReplyWaitMs = 300;
        t.keepAliveMs = 200;
        t.silenceMs = 3000;
        t.reloginMs = 300;
        t.loginPollMs = 50;
        port::AppProfile::SetPathOverride(dir.path().string() + "/profile.ini");
        PrepareProgram();
        fdapp::SetMsgTipRunner([this](const QString& text, int) {
            tips.push_back(text);
            if (onTip) onTip();
            return 1;
        });
    }
    void TearDown() override {
        fdapp::SetMsgTipRunner(nullptr);
        if (sim) sim->Stop();
        PLATLINK_RegLoginMsg(nullptr, nullptr);
        PLATLINK_LogoutDirSvr();
        uitest::ClearModalScripts();
        port::AppProfile::SetPathOverride("");
    }
    void StartSim(fleetsim::Fleet fleet) {
        sim = std::make_unique<fleetsim::Server>(std::move(fleet));
        ASSERT_TRUE(sim->Start(0, "127.0.0.1"));
    }
    // A main window whose login is filled with `user` and `password` and pressed.
    std::unique_ptr<fdapp::CCorvanaDlg> MakeMain(const char* user, const char* password) {
        fdapp::IMainWindowWatch* watch = this;
        auto main = std::make_unique<fdapp::CCorvanaDlg>(nullptr, watch);
        fdapp::LoginPrefill p;
        p.server = QStringLiteral("127.0.0.1");
        p.port = sim->port();
        p.user = QString::fromUtf8(user);
        p.password = QString::fromUtf8(password);
        p.autoLogin = true;
        main->SetPrefill(p);
        // the login runs modally: allowed to stay open while the test drives it
        uitest::ScriptNextModal([](portui::CDialog&) {}, 60000);
        return main;
    }
    QString Text(int id) const { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }
    // Versions.ini with these edition bits, read as the program reads it at start.
    void SetEdition(uint32_t mask) {
        const std::string path = dir.path().string() + "/Versions.ini";
        port::WriteProfileString("VERSIONS", "Client", std::to_string(int32_t(mask)), path);
        port::FlushProfileCache();
        fleetbase::CVersionsMgr::Instance().Load(path);
    }
    // The simulator's subscription side once the client subscribed to each of these
    // kinds (2 running states, 3 alarms); null when it did not within `ms`.
    fleetsim::SubServer* SubscribedSide(std::initializer_list<int> kinds, int ms = 20000) {
        fleetsim::SubServer* side = nullptr;
        auto all = [&] {
            side = fleetsim::SubSideOf(sim->udpSocket());
            if (!side) return false;
            for (int kind : kinds)
                if (side->Subscribers(kind) <= 0) return false;
            return true;
        };
        return uitest::RunUntil(all, ms) ? side : nullptr;
    }

    fdtest::TempDir dir;
    std::unique_ptr<fleetsim::Server> sim;
    std::vector<QString> tips;
    std::function<void()> onTip;
    fdapp::CDlgLogin* login = nullptr;
};

}  // namespace fdapptest
