/*
 * Gives each test a live login against a simulator in the same process. SetUp starts the
 * libraries, then the simulator, logs in and waits for the callback to set loggedIn; only then do
 * management commands start. TearDown undoes this in reverse and stops the simulator last. The
 * client library itself is shut down once, after all tests, by a global environment.
 */
#pragma once
// The platform client logged in to an in-process fleetsim as the administrator,
// English texts, a private data root and the message tips collected; with
// management commands started unless the test says otherwise.
#include <gtest/gtest.h>

#include <QtCore/QString>

#include <atomic>
#include <memory>
#include <vector>

#include "client/controls/msg_tip.h"
#include "fleetbase/common_settings.h"
#include "foundation/language.h"
#include "platlink/platlink.h"
#include "port/ui/testing/uitest.h"
#include "sim_fixture.h"
#include "support/temp_dir.h"

namespace fdalarmuitest {

// The platform client's pools end before the libraries under them unload.
class PlatlinkEnvironment : public ::testing::Environment {
public:
    void TearDown() override { PLATLINK_UnInitialize(); }
};
// Registered during static initialisation, before the tests run. Being inline, it is registered
// once per program however many sources include this header; GoogleTest owns and deletes the
// object.
inline ::testing::Environment* const kPlatlinkEnvironment =
    ::testing::AddGlobalTestEnvironment(new PlatlinkEnvironment);

class SimLoginTest : public ::testing::Test {
protected:
    explicit SimLoginTest(bool management = true) : management_(management) {}

    void SetUp() override {
        uitest::App();
        ::setenv("FLEETDESK_HOME", home.path().c_str(), 1);
        LIBCOMMON_Initialize();
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        fdtest::ShortTimings();
        PLATLINK_Initialize(0);
        sim = fdtest::StartSim();
        // Registered before the login call so that its result cannot be missed. The callback
        // carries this fixture's pointer, so TearDown has to clear it.
        PLATLINK_RegLoginMsg(this, [](int msg, void* user) {
            if (msg == PLATLINK_LOGIN_OK) static_cast<SimLoginTest*>(user)->loggedIn = true;
        });
        ASSERT_EQ(PLATLINK_LoginDirSvr(sim->address().c_str(), sim->port(), "", "admin", "admin", 0), 0);
        ASSERT_TRUE(fdtest::WaitFor([&] { return loggedIn.load(); }));
        if (management_) PLATLINK_MCStartWork();
        fdclient::SetMsgTipHookForTesting([this](const QString& text, const QString&, int) {
            tips.push_back(text);
            return 1;
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it goes before the members it writes to.
        fdclient::SetMsgTipHookForTesting({});
        if (management_) PLATLINK_MCStopWork();
        PLATLINK_LogoutDirSvr();
        PLATLINK_RegLoginMsg(nullptr, nullptr);
        sim.reset();
    }
    QString Text(int id) const { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

    fdtest::TempDir home;
    std::unique_ptr<fleetsim::Server> sim;
    std::atomic<bool> loggedIn{false};
    std::vector<QString> tips;

private:
    bool management_;
};

}  // namespace fdalarmuitest
