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
#include <vector>

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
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
#include "sim_fleet.h"

namespace fdtest {

class VideoSim : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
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
        sim->SetDatagramHook([this](const uint8_t* d, size_t n, const auto& reply) {
            return media->HandleDatagram(d, n, reply);
        });
        MEDIASESS_SetDirSvr("127.0.0.1", sim->port());
        MEDIASESS_SetSession("SESSION0001");
        LoadClientFleet(vehicles_);
    }
    void TearDown() override {
        CVideoDataRecv::Instance().Clear();
        media->Stop();
        sim->Stop();
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        COMMONMGRDEV_FreeDevInfo();
    }

    // Lists the fleet's devices in the device manager too, as the platform's device
    // list does (vehicle i's device has id 10 * i, a number no vehicle of the fleet has).
    void ListDevices() {
        std::vector<FleetHandle> devices;
        for (int i = 1; i <= vehicles_; ++i)
            if (const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(i))
                if (const FleetHandle d = COMMONVEHICLE_GetDevInfo(v, 1)) devices.push_back(d);
        COMMONMGRDEV_UpdateDevInfo(devices.data(), int(devices.size()));
    }

    int vehicles_ = 1;
    fdtest::TempDir home_;
    std::unique_ptr<fleetsim::Server> sim;
    std::unique_ptr<fleetsim::MediaServer> media;
};

}  // namespace fdtest
