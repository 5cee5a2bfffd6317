/*
 * Builds the same small fleet twice, once as simulator data and once as client library objects,
 * and wraps both in a test fixture. The two builders share no code, only the same numbering, so a
 * change to ids, device names or channels in one must be made in the other. Each test starts its
 * own simulator, logs in, and only then loads the client fleet and begins recording tips. Teardown
 * detaches the tip hook before it stops the connection and the simulator.
 */
#pragma once
// A logged-in session against an in-process simulator whose vehicles are also in
// the common library's fleet, with message tips recorded instead of shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "client/controls/msg_tip.h"
#include "fleet.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "foundation/language.h"
#include "platlink/platlink.h"
#include "platlink/timings.h"
#include "port/ui/testing/uitest.h"
#include "server.h"

namespace fencestest {

// Vehicle i (1-based) "V<i>" with device "D<99 + i>" (device id 10 i), an area
// terminal (protocol 1, factory type 7), online, at (lon0 + 0.1 i, lat0).
inline constexpr double kLon0 = 113.5, kLat0 = 22.5;

inline fleetsim::Fleet SimFleet(int vehicles) {
    fleetsim::Fleet f;
    f.users.push_back(fleetsim::User{"admin", "admin"});
    for (int i = 1; i <= vehicles; ++i) {
        fleetsim::Vehicle v;
        v.id = i;
        v.idno = "V" + std::to_string(i);
        v.name = "Van " + std::to_string(i);
        fleetsim::Device d;
        d.idno = "D" + std::to_string(99 + i);
        d.channels.resize(1);
        d.online = true;
        // Degrees become integer millionths: vehicle 2 lands at about 113700000. The cast cuts
        // toward zero, so floating-point rounding can leave the value one unit lower.
        d.lng = int32_t((kLon0 + 0.1 * i) * 1e6);
        d.lat = int32_t(kLat0 * 1e6);
        v.devices.push_back(d);
        f.vehicles.push_back(v);
    }
    return f;
}

// `idnos`: vehicles whose identity text is not "V<i>".
inline void LoadClientFleet(int vehicles, const std::map<int, std::string>& idnos = {}) {
    std::vector<FleetHandle> list, devices;
    for (int i = 1; i <= vehicles; ++i) {
        const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
        _tagGPSDevInfo info;
        info.nID = i;
        // A renamed vehicle keeps its device name and ids, so it still pairs with the simulator's
        // device while its identity text differs from the simulator's "V<i>".
        const auto named = idnos.find(i);
        const std::string idno = named != idnos.end() ? named->second : "V" + std::to_string(i);
        const std::string name = "Van " + std::to_string(i);
        std::strncpy(info.szIDNO, idno.c_str(), 31);
        std::strncpy(info.szName, name.c_str(), 31);
        info.nDevType = 1;
        COMMONVEHICLE_SetDevInfo(v, &info);
        // Gets the whole text, while the struct above takes at most 31 characters of it.
        COMMONVEHICLE_SetVehiIDNO(v, idno.c_str());
        const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
        _tagGPSVehiDevRelation r;
        r.nID = 10 * i;
        const std::string dev = "D" + std::to_string(99 + i);
        std::strncpy(r.szDevIDNO, dev.c_str(), 31);
        std::strncpy(r.szVehiIDNO, idno.c_str(), 31);
        std::strncpy(r.szChnList, "1", 39);
        r.nDevType = 1;
        r.ucProtocol = 1;
        r.ucFactoryType = 7;
        r.nOnline = 1;
        COMMONDEV_SetDevRelationInfo(d, &r);
        COMMONVEHICLE_AddDevice(v, d);
        COMMONFACTORYDEV_DeleteObject(d);
        list.push_back(v);
        // the device list of the fleet download
        const FleetHandle own = COMMONFACTORYDEV_CreateObject(1);
        // A second object with the same relation data, because the handle d was already given up
        // above.
        COMMONDEV_SetDevRelationInfo(own, &r);
        devices.push_back(own);
    }
    // The arrays belong to local vectors and last only until this function returns; the objects
    // behind the handles are not deleted here.
    COMMONMGRVEHI_AdoptVehiInfo(list.data(), int(list.size()), nullptr, 0);
    COMMONMGRDEV_AdoptDevInfo(devices.data(), int(devices.size()));
}

// Coordinates are passed as text. The returned copy lets a test compare against the marker it
// added.
inline _tagGPSMapMarker AddClientMarker(int id, int cls, const char* name, const char* lons, const char* lats) {
    _tagGPSMapMarker m;
    m.nID = id;
    m.nClass = cls;
    std::strncpy(m.szName, name, 31);
    std::strncpy(m.szLongitude, lons, 255);
    std::strncpy(m.szLatitude, lats, 255);
    COMMONMYMAP_AddMapMarker(&m);
    return m;
}

class Session : public ::testing::Test {
protected:
    static constexpr int kVehicles = 3;

    // A failed ASSERT here skips the test body but TearDown still runs, which is why sim_ is
    // created before the first ASSERT.
    void SetUp() override {
        uitest::App();
        COMMONCONFIG_Initialize(0);
        CLanguage::GetInstance()->SetLangFile(std::string(FD_SOURCE_DIR) + "/res/Language/english");
        auto& t = platlink::GetTimings();
        // The timings are shared by the whole process, so they go back to defaults before the
        // short test values are set.
        t = platlink::Timings{};
        t.loginSendWaitMs = 500;
        t.loginReplyWaitMs = 300;
        t.keepAliveMs = 200;
        t.silenceMs = 3000;
        t.reloginMs = 300;
        t.loginPollMs = 50;
        sim_ = std::make_unique<fleetsim::Server>(SimFleet(kVehicles));
        ASSERT_TRUE(sim_->Start());
        PLATLINK_Initialize(0);
        // Static so the captureless callback can reach it, and therefore reset for each test. It
        // is atomic because the wait below only sleeps, so the callback has to arrive on another
        // thread.
        static std::atomic<bool> ok;
        ok = false;
        PLATLINK_RegLoginMsg(nullptr, [](int msg, void*) {
            if (msg == PLATLINK_LOGIN_OK) ok = true;
        });
        ASSERT_EQ(PLATLINK_LoginDirSvr(sim_->address().c_str(), sim_->port(), "", "admin", "admin", 0), 0);
        // Gives up after 1000 waits of 10 ms, about ten seconds.
        for (int i = 0; i < 1000 && !ok; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(ok.load());
        PLATLINK_MCStartWork();
        LoadClientFleet(kVehicles);
        fdclient::SetMsgTipHookForTesting([this](const QString& text, const QString&, int) {
            tips_.push_back(text);
            return answer_;
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it must be gone before the fixture is destroyed.
        fdclient::SetMsgTipHookForTesting({});
        PLATLINK_MCStopWork();
        PLATLINK_LogoutDirSvr();
        PLATLINK_RegLoginMsg(nullptr, nullptr);
        sim_->Stop();
        uitest::ClearModalScripts();
    }
    static void TearDownTestSuite() { PLATLINK_UnInitialize(); }

    static QString T(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }
    bool WaitTip(int id, int ms = 10000) { return WaitTip(T(id), ms); }
    // Succeeds at once if the text was recorded earlier in the test; clear tips_ first to wait for
    // a repeat.
    bool WaitTip(const QString& text, int ms = 10000) {
        return uitest::RunUntil([&] { return std::find(tips_.begin(), tips_.end(), text) != tips_.end(); }, ms);
    }

    std::unique_ptr<fleetsim::Server> sim_;
    std::vector<QString> tips_;
    // Returned by the hook for every tip, so set it before the action that shows one.
    int answer_ = 1;
};

}  // namespace fencestest
