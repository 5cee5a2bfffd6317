/*
 * Loads vehicles with one device each into the shared managers and gives tests a fixture that
 * already holds three of them. SetUp prepares settings, language and privileges before loading the
 * fleet, and TearDown empties the managers again. Message tips go to a hook that records the text
 * and returns the test's chosen answer, so no tip waits for a user.
 */
#pragma once
// A small fleet in the common library for the device tree's windows, texts from the
// English language file, and message tips answered by the test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/controls/msg_tip.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "fleetbase/settings/records.h"
#include "foundation/language.h"
#include "port/ui/testing/uitest.h"

namespace dialogstest {

struct VehicleSpec {
    int id;
    const char* idno;
    const char* name;
    const char* device;
    bool online;
    int group = 0;
    int channels = 4;
};

// The device id is ten times the vehicle id, so vehicle 3 has device 30. No group records are
// passed on, so a group number in a spec stays a bare number on the vehicle.
inline void LoadFleet(const std::vector<VehicleSpec>& specs) {
    std::vector<FleetHandle> list, devices;
    for (const auto& s : specs) {
        const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
        _tagGPSDevInfo info;
        info.nID = s.id;
        std::strncpy(info.szIDNO, s.idno, 31);
        std::strncpy(info.szName, s.name, 31);
        info.nDevType = 1;
        info.nGroupID = s.group;
        info.ucChnCount = uint8_t(s.channels);
        COMMONVEHICLE_SetDevInfo(v, &info);
        COMMONVEHICLE_SetVehiIDNO(v, s.idno);
        const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
        _tagGPSVehiDevRelation r;
        r.nID = 10 * s.id;
        std::strncpy(r.szDevIDNO, s.device, 31);
        std::strncpy(r.szVehiIDNO, s.idno, 31);
        std::string chn;
        for (int c = 1; c <= s.channels; ++c) chn += (c > 1 ? "," : "") + std::to_string(c);
        std::strncpy(r.szChnList, chn.c_str(), 39);
        r.nDevType = 1;
        COMMONDEV_SetDevRelationInfo(d, &r);
        COMMONDEV_SetOnline(d, s.online ? 1 : 0);
        COMMONVEHICLE_AddDevice(v, d);
        devices.push_back(d);  // the device manager takes the same devices
        list.push_back(v);
    }
    COMMONMGRVEHI_AdoptVehiInfo(list.data(), int(list.size()), nullptr, 0);
    COMMONMGRDEV_AdoptDevInfo(devices.data(), int(devices.size()));
}

inline FleetHandle Vehicle(int id) { return COMMONMGRVEHI_FindDvsDeviceByID(id); }

class FleetTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::App();
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        COMMONCONFIG_Initialize(1);
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        _tagUserPrivilege all;  // mode 0: every privilege
        COMMONPRIVILEGE_SetUserPrivilege(all);
        // The hook reads tipAnswer at each tip, so a test can change the answer between two steps.
        // It captures this fixture, which is why TearDown has to remove it.
        fdclient::SetMsgTipHookForTesting([this](const QString& text, const QString&, int) {
            tips.push_back(text);
            return tipAnswer;
        });
        // The orders differ on purpose of comparison: by plate text the ids run 3, 2, 1, by plain
        // name text 1, 3, 2. Vehicle 2 is the offline one, and vehicle 3 has 2 channels instead of
        // 4.
        LoadFleet({{1, "B-300", "Bus 10", "D300", true, 0},
                   {2, "B-100", "Van 2", "D100", false, 0},
                   {3, "A-200", "Bus 3", "D200", true, 0, 2}});
    }
    void TearDown() override {
        fdclient::SetMsgTipHookForTesting(nullptr);
        // Drops scripts a test queued but did not use, which would otherwise answer a dialog of
        // the next test.
        uitest::ClearModalScripts();
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        COMMONMGRDEV_FreeDevInfo();
    }
    QString Text(int id) const { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

    std::vector<QString> tips;
    int tipAnswer = 1;  // IDOK
};

}  // namespace dialogstest
