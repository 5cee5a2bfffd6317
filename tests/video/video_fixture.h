/*
 * Prepares the state each video test starts from and removes it afterwards. The suite set-up
 * shortens the timings and initialises the session library once, while SetUp builds the settings,
 * both servers and the client's fleet anew for each test. Session traffic is directed at the
 * platform server, which passes its datagrams on to the media server. The two fleet builders must
 * number vehicles and devices alike, or the client would ask for devices the servers do not know.
 */
#pragma once
// A simulated platform with its media server, a small fleet in the common library
// (vehicle 1 "V1" with device "D100", four channels) and the media session library
// pointed at it; texts from the English language file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "foundation/language.h"
#include "media_server.h"
#include "mediasess/mediasess.h"
#include "mediasess/timings.h"
#include "port/paths.h"
#include "port/ui/testing/uitest.h"
#include "server.h"
#include "support/temp_dir.h"
#include "client/video/pv_data_recv.h"

namespace fdtest {

inline fleetsim::Fleet SimFleet(int vehicles = 1) {
    fleetsim::Fleet f;
    for (int i = 1; i <= vehicles; ++i) {
        fleetsim::Vehicle v;
        v.id = i;
        v.idno = "V" + std::to_string(i);
        v.name = "Van " + std::to_string(i);
        fleetsim::Device d;
        // Device numbers run 99 ahead of the vehicle: vehicle 2 has "D101". LoadClientFleet
        // repeats this sum.
        d.idno = "D" + std::to_string(99 + i);
        d.channels.resize(4);
        d.online = true;
        v.devices.push_back(d);
        f.vehicles.push_back(v);
    }
    return f;
}

// The same vehicles in the common library's fleet model.
inline void LoadClientFleet(int vehicles = 1) {
    std::vector<FleetHandle> list;
    for (int i = 1; i <= vehicles; ++i) {
        const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
        _tagGPSDevInfo info;
        info.nID = i;
        const std::string idno = "V" + std::to_string(i);
        const std::string name = "Van " + std::to_string(i);
        // The names are far shorter than 31 characters, so strncpy fills the rest with zeros and
        // they stay terminated.
        std::strncpy(info.szIDNO, idno.c_str(), 31);
        std::strncpy(info.szName, name.c_str(), 31);
        info.nDevType = 1;
        COMMONVEHICLE_SetDevInfo(v, &info);
        COMMONVEHICLE_SetVehiIDNO(v, idno.c_str());
        const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
        _tagGPSVehiDevRelation r;
        r.nID = 10 * i;
        const std::string dev = "D" + std::to_string(99 + i);
        std::strncpy(r.szDevIDNO, dev.c_str(), 31);
        std::strncpy(r.szVehiIDNO, idno.c_str(), 31);
        // Four entries, to match the four channels SimFleet gives each device.
        std::strncpy(r.szChnList, "1,2,3,4", 39);
        r.nDevType = 1;
        COMMONDEV_SetDevRelationInfo(d, &r);
        COMMONVEHICLE_AddDevice(v, d);
        COMMONFACTORYDEV_DeleteObject(d);
        list.push_back(v);
    }
    // Unlike the device handles, the vehicles are not deleted here once handed over. TearDown
    // empties the manager instead.
    COMMONMGRVEHI_AdoptVehiInfo(list.data(), int(list.size()), nullptr, 0);
}

class VideoSim : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // This is a reference to the library's shared timings, so the values set here apply to the
        // whole suite. They are set before the library is initialised.
        auto& t = mediasess::GetTimings();
        t.addrReplyMs = 600;
        t.addrRetryMs = 300;
        t.connectMs = 1000;
        t.firstReplyMs = 2000;
        t.purgeMs = 200;
        t.silenceMs = 3000;
        uitest::App();
        MEDIASESS_Initialize(0);
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
    }
    static void TearDownTestSuite() {
        CVideoDataRecv::Instance().Clear();
        MEDIASESS_UnInitialize();
    }

    // The home variable must point at the temporary folder before the settings are initialised, so
    // that a test does not work in the real user's folders.
    void SetUp() override {
        ::setenv("FLEETDESK_HOME", home_.path().c_str(), 1);
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        COMMONCONFIG_Initialize(1);  // the user's folders (the remembered channels)
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        ASSERT_FALSE(COMMONCONFIG_GetPreviewPath().empty());
        sim = std::make_unique<fleetsim::Server>(SimFleet(vehicles_));
        media = std::make_unique<fleetsim::MediaServer>(SimFleet(vehicles_));
        ASSERT_TRUE(sim->Start());
        ASSERT_TRUE(media->Start());
        // The hook captures this and uses media, so media must exist before it is set and must
        // outlive the last datagram sim handles.
        sim->SetDatagramHook([this](const uint8_t* d, size_t n, const auto& reply) {
            return media->HandleDatagram(d, n, reply);
        });
        // Comes after Start, when the server is running and its port can be asked for.
        MEDIASESS_SetDirSvr("127.0.0.1", sim->port());
        MEDIASESS_SetSession("SESSION0001");
        LoadClientFleet(vehicles_);
    }
    // Receivers are cleared while the servers still run. Stopping media does not destroy it, so
    // the hook keeps a live object until sim has stopped too. The fleet manager is shared by the
    // whole process and is emptied so that vehicles do not carry over into the next test.
    void TearDown() override {
        CVideoDataRecv::Instance().Clear();
        media->Stop();
        sim->Stop();
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        COMMONMGRDEV_FreeDevInfo();
    }

    // SetUp reads this for both servers and the client's fleet, so a derived fixture has to change
    // it earlier, for example in its constructor.
    int vehicles_ = 1;
    fdtest::TempDir home_;
    std::unique_ptr<fleetsim::Server> sim;
    std::unique_ptr<fleetsim::MediaServer> media;
};

}  // namespace fdtest
