/*
 * Gives shell tests a private profile path and English texts in SetUp, and removes its
 * process-wide hooks in TearDown. The common library starts once per process, so privileges and
 * fleets loaded by a test sit in global state that TearDown does not reset. Vehicle handles go
 * from MakeVehicle into LoadFleet, which passes them to the manager and then deletes them.
 */
#pragma once
// Windows of the shell with texts loaded, the common library started and message
// tips caught (text, style) instead of shown.
#include <gtest/gtest.h>

#include <QtCore/QString>

#include <cstring>
#include <string>
#include <vector>

#include "client/controls/msg_tip.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "foundation/language.h"
#include "port/profile.h"
#include "port/ui/testing/uitest.h"
#include "temp_dir.h"

namespace topbartest {

inline QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

inline void SetPrivileges(int mode, const char* list) {
    _tagUserPrivilege p;
    p.nMode = mode;
    std::strncpy(p.szPrivilege, list, sizeof p.szPrivilege - 1);
    COMMONPRIVILEGE_SetUserPrivilege(p);
}

// A vehicle of the common library with one device of `channels` channels.
inline FleetHandle MakeVehicle(int id, const char* idno, const char* name) {
    const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
    _tagGPSDevInfo info;
    info.nID = id;
    std::strncpy(info.szIDNO, idno, 31);
    std::strncpy(info.szName, name, 31);
    info.nDevType = 1;
    info.ucChnCount = 2;
    COMMONVEHICLE_SetDevInfo(v, &info);
    COMMONVEHICLE_SetVehiIDNO(v, idno);
    _tagGPSVehiDevRelation r;
    // Relation ids are spread by ten, so vehicle 3 gets relation 30 and different vehicles never
    // share one.
    r.nID = id * 10;
    std::strncpy(r.szDevIDNO, idno, 31);
    std::strncpy(r.szVehiIDNO, idno, 31);
    std::strcpy(r.szChnList, "1,2");
    r.nDevType = 1;
    r.ucMainDev = 1;
    const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
    COMMONDEV_SetDevRelationInfo(d, &r);
    COMMONVEHICLE_AddDevice(v, d);
    // Only the vehicle handle leaves this function, and its holder must delete it, as LoadFleet
    // does.
    COMMONFACTORYDEV_DeleteObject(d);
    return v;
}

class TopbarFixture : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::App();
        port::AppProfile::SetPathOverride(dir.str() + "profile.ini");
        CLanguage::GetInstance()->SetLangFile(std::string(FD_SOURCE_DIR) + "/res/Language/english");
        // The static initializer runs in the first SetUp of the process only, after the profile
        // path and language are set.
        static bool once = [] {
            LIBCOMMON_Initialize();
            COMMONCONFIG_Initialize(0);
            COMMONINI_Initialize();
            return true;
        }();
        (void)once;
        // The hook captures this fixture, so it must be cleared before the fixture dies. Style 1
        // gets `answer`; other styles get 1.
        fdclient::SetMsgTipHookForTesting([this](const QString& text, const QString&, int style) {
            tips.push_back(text);
            return style == 1 ? answer : 1;
        });
    }
    void TearDown() override {
        fdclient::SetMsgTipHookForTesting(nullptr);
        uitest::ClearModalScripts();
        port::AppProfile::SetPathOverride("");
    }
    // Takes over the handles: they are deleted after the update and must not be used by the test
    // again.
    void LoadFleet(std::vector<FleetHandle> fleet) {
        COMMONMGRVEHI_UpdateVehiInfo(fleet.data(), int(fleet.size()), nullptr, 0);
        for (FleetHandle v : fleet) COMMONFACTORYVEHI_DeleteObject(v);
    }

    fdtest::TempDir dir;
    std::vector<QString> tips;
    int answer = 1;  // what an OK/Cancel tip answers
};

}  // namespace topbartest
