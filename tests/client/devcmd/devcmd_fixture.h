/*
 * Holds a test base class whose SetUp builds the same list of vehicle specs twice, as objects in
 * the client's process-wide managers and as data of a local simulator server. It then logs the
 * platform client in to that server and waits until a callback has set a flag. Message boxes are
 * answered by a hook that collects their texts, so a test can compare what the user was told. The
 * client's state outlives a single test, which is why TearDown undoes it step by step.
 */
#pragma once
// A small fleet in the common library and the same fleet at an in-process simulator
// the platform client is logged in to; texts from the English language file and
// message tips answered by the test.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/msg_tip.h"
#include "device_commands.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/gps_records.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "fleetbase/settings/records.h"
#include "foundation/language.h"
#include "platlink/mng_cmd.h"
#include "platlink/platlink.h"
#include "port/ui/testing/uitest.h"
#include "server.h"
#include "support/temp_dir.h"

namespace devcmdtest {

// The text pointers are not owned, so what they point to must live until both fleets are built;
// DefaultFleet uses string literals.
struct VehicleSpec {
    int id;
    const char* idno;
    const char* name;
    const char* device;
    const char* sim;
    bool online = true;
    bool text = true;  // the device takes text messages (ability bit 3)
    bool militia = false;  // device type 2, protocol 2
    double lng = 0, lat = 0;  // a running position when not 0
};

// The order matters to derived fixtures: OflTest changes the entry at index 1 and counts on it
// being D200.
inline std::vector<VehicleSpec> DefaultFleet() {
    return {{1, "V1", "Van 1", "D100", "13800000001"},
            {2, "V2", "Van 2", "D200", "13800000002"},
            {3, "V3", "Van 3", "D300", "13800000003"}};
}

// The client's fleet model: vehicle i has device 10 * i.
inline void LoadClientFleet(const std::vector<VehicleSpec>& specs) {
    std::vector<FleetHandle> list, devices;
    for (const auto& s : specs) {
        const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
        _tagGPSDevInfo info;
        info.nID = s.id;
        // strncpy writes no terminator when the text reaches the limit, so spec texts must stay
        // shorter than 31 characters, and the SIM shorter than 15.
        std::strncpy(info.szIDNO, s.idno, 31);
        std::strncpy(info.szName, s.name, 31);
        std::strncpy(info.szSIM, s.sim, 15);
        info.nDevType = 1;
        info.ucChnCount = 4;
        COMMONVEHICLE_SetDevInfo(v, &info);
        COMMONVEHICLE_SetVehiIDNO(v, s.idno);
        const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
        _tagGPSVehiDevRelation r;
        r.nID = 10 * s.id;
        std::strncpy(r.szDevIDNO, s.device, 31);
        std::strncpy(r.szVehiIDNO, s.idno, 31);
        std::strncpy(r.szSIM, s.sim, 15);
        std::strncpy(r.szChnList, "1,2,3,4", 39);
        // Shifts bind tighter than the bitwise or, so this gives 1 + 8 + 32 = 41 with text
        // messages and 1 without.
        r.uiAbility = s.text ? (1u | 1u << 3 | 1u << 5) : 1u;
        r.nDevType = s.militia ? 2 : 1;
        r.ucProtocol = s.militia ? 2 : 0;
        r.ucMainDev = 1;
        COMMONDEV_SetDevRelationInfo(d, &r);
        COMMONDEV_SetOnline(d, s.online ? 1 : 0);
        COMMONVEHICLE_AddDevice(v, d);
        devices.push_back(d);
        list.push_back(v);
    }
    COMMONMGRVEHI_AdoptVehiInfo(list.data(), int(list.size()), nullptr, 0);
    COMMONMGRDEV_AdoptDevInfo(devices.data(), int(devices.size()));
    // list[i] still belongs to specs[i] because the first loop pushes one handle for each spec and
    // skips none.
    for (size_t i = 0; i < specs.size(); ++i) {
        // Both values must be 0 to skip the position, so a vehicle at longitude 113.5 and latitude
        // 0 still gets one.
        if (specs[i].lng == 0 && specs[i].lat == 0) continue;
        _GPSVehicleState state;
        std::strncpy(state.szDevIDNO, specs[i].device, 31);
        // Degrees become millionths of a degree: 113.5 is stored as 113500000. The cast cuts off
        // any remaining fraction instead of rounding.
        state.Gps.nLongitude = int32_t(specs[i].lng * 1e6);
        state.Gps.nLatitude = int32_t(specs[i].lat * 1e6);
        COMMONVEHICLE_UpdateVehiRunning(list[i], &state, 1);
    }
}

// Text ability, militia type and position are not carried over; a test that sets them changes the
// client's side alone.
inline fleetsim::Fleet SimFleetOf(const std::vector<VehicleSpec>& specs) {
    fleetsim::Fleet f;
    fleetsim::User admin;
    admin.name = "admin";
    admin.password = "admin";
    f.users.push_back(admin);
    for (const auto& s : specs) {
        fleetsim::Vehicle v;
        v.id = s.id;
        v.idno = s.idno;
        v.name = s.name;
        fleetsim::Device d;
        d.idno = s.device;
        d.sim = s.sim;
        // Four channels, to agree with ucChnCount and the channel list "1,2,3,4" on the client's
        // side.
        d.channels.resize(4);
        d.online = s.online;
        v.devices.push_back(d);
        f.vehicles.push_back(v);
    }
    return f;
}

// A derived fixture that holds objects built on *sim must release them before it calls this
// TearDown, as OflTest does with devtree_.
class DevCmdTest : public ::testing::Test {
protected:
    // The fleet both sides share; a test may change it before SetUp runs.
    virtual std::vector<VehicleSpec> Fleet() const { return DefaultFleet(); }

    void SetUp() override {
        uitest::App();
        ::setenv("FLEETDESK_HOME", home_.path().c_str(), 1);  // settings written stay in the test's folder
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        COMMONAPP_SetLoginInfo(L"127.0.0.1", 1, L"", L"admin", L"admin");
        COMMONCONFIG_Initialize(1);
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        // The hook captures this, so it must be removed before the fixture is destroyed. Its
        // answer of 1 stands for the first button.
        fdclient::SetMsgTipHookForTesting([this](const QString& text, const QString&, int) {
            tips.push_back(text);
            return 1;
        });
        LoadClientFleet(Fleet());
        // Fleet() is called a second time here, so an override has to return the same list on each
        // call.
        sim = std::make_unique<fleetsim::Server>(SimFleetOf(Fleet()));
        ASSERT_TRUE(sim->Start());
        // Registered before the login starts, so that a quick answer is not missed. The lambda
        // captures nothing and gets the fixture through the user pointer.
        PLATLINK_RegLoginMsg(this, [](int msg, void* user) {
            if (msg == PLATLINK_LOGIN_OK) static_cast<DevCmdTest*>(user)->loggedIn = true;
        });
        // A result of 0 means just that the login was started; its success arrives through the
        // callback, awaited below for up to 10 seconds.
        ASSERT_EQ(PLATLINK_LoginDirSvr("127.0.0.1", sim->port(), "", "admin", "admin", 0), 0);
        ASSERT_TRUE(uitest::RunUntil([this] { return loggedIn.load(); }, 10000));
        PLATLINK_MCStartWork();
    }
    // GoogleTest also calls this after a fatal failure in SetUp, so the steps must cope with a
    // login that never finished.
    void TearDown() override {
        // These answers are not tied to a server object and would otherwise carry over into the
        // next test.
        fleetsim::ClearDeviceCommandAnswers();
        fleetsim::ClearUserTransparent();
        fleetsim::SetTextOptions(-1, -1);
        PLATLINK_MCStopWork();
        platlink::CIMngCmdMgr::Destroy();
        PLATLINK_LogoutDirSvr();
        // The registered user pointer is this fixture, so it is withdrawn before the object goes.
        PLATLINK_RegLoginMsg(nullptr, nullptr);
        if (sim) sim->Stop();
        fdclient::SetMsgTipHookForTesting(nullptr);
        uitest::ClearModalScripts();
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        COMMONMGRDEV_FreeDevInfo();
    }
    static QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

    fdtest::TempDir home_;
    std::unique_ptr<fleetsim::Server> sim;
    std::atomic<bool> loggedIn{false};
    std::vector<QString> tips;
};

}  // namespace devcmdtest
