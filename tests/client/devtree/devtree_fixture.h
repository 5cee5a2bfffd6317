/*
 * Builds groups, vehicles and devices through the common library's calls, then lets a test fill a
 * real tree control and read its items back. The fixture points the settings at temporary folders,
 * sets editions and login, and creates the windows; it loads no fleet itself, so a test calls
 * LoadFleet before Fill. The managers are shared by the whole process, so what a test puts in them
 * stays until TearDown empties them. Vehicles and devices are found again by names and numbers
 * derived from the vehicle id, so a test need not keep handles.
 */
#pragma once
// A small fleet in the common library and a host window with a check tree, for the
// device tree's tests. Settings, editions and the login user are set per test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/virtual_group_mgr.h"
#include "fake_dev_pane_links.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "fleetbase/settings/config_ini.h"
#include "fleetbase/settings/privilege.h"
#include "foundation/controls/check_tree_ctrl.h"
#include "port/ini.h"
#include "port/paths.h"
#include "port/ui/testing/uitest.h"
#include "temp_dir.h"

namespace fdtest {

struct GroupDef {
    int id;
    int parent;
    std::string name;
};
// Each device of a vehicle gets the vehicle's full channel list, so 2 devices with 2 channels both
// list "1,2". The type goes into the vehicle's record only; its devices are loaded as type 1
// whatever it says.
struct VehicleDef {
    int id;
    std::string name;
    int group;
    int channels = 2;
    bool online = false;
    int type = 1;
    int devices = 1;
};

inline std::string Idno(int vehicleId) { return "V" + std::to_string(vehicleId); }
// The index must stay below 10: vehicle 1 with index 10 would give D20, the same as vehicle 2 with
// index 0. LoadFleet numbers the device ids by the same formula.
inline std::string DevIdno(int vehicleId, int index = 0) { return "D" + std::to_string(vehicleId * 10 + index); }

// Loads groups and vehicles into the common library's managers (vehicles and devices).
inline void LoadFleet(const std::vector<GroupDef>& groups, const std::vector<VehicleDef>& vehicles) {
    std::vector<FleetHandle> gl, vl;
    for (const GroupDef& g : groups) {
        _tagGPSDEVGroup r;
        r.nID = g.id;
        r.nParentID = g.parent;
        std::strncpy(r.szName, g.name.c_str(), 31);
        const FleetHandle h = COMMONFACTORYGROUP_CreateObject();
        COMMONGROUP_SetGroupInfo(h, &r);
        gl.push_back(h);
    }
    for (const VehicleDef& d : vehicles) {
        const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
        _tagGPSDevInfo info;
        info.nID = d.id;
        // the display name is read from either field, by server version
        std::strncpy(info.szIDNO, d.name.c_str(), 31);
        std::strncpy(info.szName, d.name.c_str(), 31);
        info.nDevType = d.type;
        info.nGroupID = d.group;
        info.ucChnCount = static_cast<uint8_t>(d.channels);
        COMMONVEHICLE_SetDevInfo(v, &info);
        COMMONVEHICLE_SetVehiIDNO(v, Idno(d.id).c_str());
        for (int i = 0; i < d.devices; ++i) {
            _tagGPSVehiDevRelation r;
            r.nID = d.id * 10 + i;
            std::strncpy(r.szDevIDNO, DevIdno(d.id, i).c_str(), 31);
            std::strncpy(r.szVehiIDNO, Idno(d.id).c_str(), 31);
            std::string chn;
            // Channel numbers start at 1 here, so 3 channels give "1,2,3". The copy below takes 39
            // characters, enough for 16 channels (38 characters); a longer list is cut.
            for (int c = 1; c <= d.channels; ++c) chn += (c > 1 ? "," : "") + std::to_string(c);
            std::strncpy(r.szChnList, chn.c_str(), 39);
            r.nDevType = 1;
            r.ucMainDev = i == 0;
            const FleetHandle dev = COMMONFACTORYDEV_CreateObject(1);
            COMMONDEV_SetDevRelationInfo(dev, &r);
            COMMONVEHICLE_AddDevice(v, dev);
            COMMONFACTORYDEV_DeleteObject(dev);
        }
        vl.push_back(v);
    }
    // Has to come before the lookups below, which find each vehicle by id in this manager. The
    // group handles are deleted afterwards, the vehicle handles are not.
    COMMONMGRVEHI_AdoptVehiInfo(vl.data(), int(vl.size()), gl.data(), int(gl.size()));
    for (FleetHandle g : gl) COMMONFACTORYGROUP_DeleteObject(g);
    // the device manager holds the vehicles' devices
    std::vector<FleetHandle> devices;
    for (const VehicleDef& d : vehicles) {
        const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(d.id);
        FleetHandle* list = nullptr;
        int count = 0;
        COMMONVEHICLE_GetDevList(v, &list, count);
        for (int i = 0; i < count; ++i) devices.push_back(list[i]);
        // Releases the array itself, once its handles have been copied out.
        if (count > 0) LIBCOMMON_Release(list);
    }
    COMMONMGRDEV_UpdateDevInfo(devices.data(), int(devices.size()));
    // Goes last, as it reaches the devices through the vehicle manager. Just index 0 is set
    // online: vehicle 3 with two devices gets D30 online, while D31 needs a SetOnline call with
    // index 1.
    for (const VehicleDef& d : vehicles)
        if (d.online) COMMONDEV_SetOnline(COMMONVEHICLE_GetDevice(COMMONMGRVEHI_FindDvsDeviceByID(d.id), DevIdno(d.id).c_str()), 1);
}

// The start's check of the online vehicles runs: monitoring at start is on and the map
// pane is shown (function byte 5, privilege 613 of mode 0: all granted).
inline void CheckOnlineAtStart() {
    COMMONINI_WriteIniInt(71, 1);
    _tagClientFunction function;
    function.cFunction[5] = 1;
    COMMONLAYOUT_SetClientFunction(&function);
    _tagUserPrivilege all;
    all.nMode = 0;
    COMMONPRIVILEGE_SetUserPrivilege(all);
    // A failure here returns from this helper only; the calling test is marked failed but runs on.
    ASSERT_TRUE(COMMONLAYOUT_IsShowLayoutWnd(1));
}

inline FleetHandle Vehicle(int id) { return COMMONMGRVEHI_FindDvsDeviceByID(id); }
inline FleetHandle Device(int vehicleId, int index = 0) {
    return COMMONVEHICLE_GetDevice(Vehicle(vehicleId), DevIdno(vehicleId, index).c_str());
}
inline void SetOnline(int vehicleId, bool online, int index = 0) {
    COMMONDEV_SetOnline(Device(vehicleId, index), online ? 1 : 0);
}

class DevTreeTest : public ::testing::Test {
protected:
    // the device pane's collaborators; a pane a test makes links to them
    FakeDevPaneLinks paneLinks_;
    // The folders are redirected and the profile cache flushed before the settings are
    // initialized, so that the first reads already go to this test's folders.
    void SetUp() override {
        uitest::App();
        ::setenv("FLEETDESK_HOME", home_.path().c_str(), 1);  // settings of one test only
        port::SetAppDirOverride(program_.str());
        port::FlushProfileCache();
        SetEditions(0);
        fleetbase::CConfigNuvixINI::Instance().Clear();
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        COMMONSVRVER_SetSvrVer(2);  // not V6
        Login(L"admin");
        COMMONCONFIG_Initialize(1);  // the user's folders, the tree information file among them
        ASSERT_TRUE(host_.Create(nullptr, QRect(0, 0, 400, 600), 0, portui::WS_POPUP));
        ASSERT_TRUE(tree_.Create(&host_, QRect(0, 0, 400, 600), 1001,
                                 portui::WS_CHILD | portui::WS_VISIBLE | portui::TVS_HASBUTTONS | portui::TVS_CHECKBOXES));
    }
    // Members are destroyed only after this returns, so the tree control still exists while the
    // control manager lets go of it. Emptying the managers keeps one test's vehicles out of the
    // next.
    void TearDown() override {
        fddevtree::CDevCtrlMgr::Instance().DelCtrl(&tree_);
        fddevtree::CVirtualGroupMgr::Instance().UnInit();
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        COMMONMGRDEV_UpdateDevInfo(nullptr, 0);
        fleetbase::CConfigNuvixINI::Instance().Clear();
        port::SetAppDirOverride("");
    }
    // The mask travels through a file: it is written in decimal to Versions.ini in the temporary
    // program folder, then loaded from there. A test can call this again to replace the mask 0
    // that SetUp leaves.
    void SetEditions(long mask) {
        const std::string path = program_.str() + "Versions.ini";
        port::WriteProfileString("VERSIONS", "Client", std::to_string(mask), path);
        port::FlushProfileCache();
        fleetbase::CVersionsMgr::Instance().Load(path);
    }
    void Login(const wchar_t* user) { COMMONAPP_SetLoginInfo(L"127.0.0.1", 6605, L"c", user, L""); }
    void Fill(int withChannels = 1) {
        fddevtree::CDevCtrlMgr::Instance().FillDeviceInfoEx(&tree_, QStringLiteral("Fleet"), withChannels, 1, 0, 1);
    }
    // Texts of an item's children.
    std::vector<QString> Children(portui::HTREEITEM item) const {
        // Walks one level only, in the tree's order; grandchildren are left out, and an item
        // without children gives an empty list.
        std::vector<QString> out;
        for (portui::HTREEITEM c = tree_.GetChildItem(item); c; c = tree_.GetNextSiblingItem(c))
            out.push_back(tree_.GetItemText(c));
        return out;
    }
    std::vector<QString> RootTexts() const { return Children(portui::TVI_ROOT); }
    portui::HTREEITEM Root() const { return fddevtree::CDevCtrlMgr::GetLastRootItem(&tree_); }
    portui::HTREEITEM Item(int vehicleId) const {
        return fddevtree::CDevCtrlMgr::Instance().FindDevItem(&tree_, fleetbase::VehicleId(vehicleId));
    }
    int Image(portui::HTREEITEM item) const {
        // Stays -1 if the tree does not fill it in, for example for an item it cannot find; the
        // selected image is read but dropped.
        int i = -1, s = -1;
        tree_.GetItemImage(item, i, s);
        return i;
    }

    TempDir home_;
    TempDir program_;
    // Declared before the tree so that it outlives it: members are destroyed in reverse order, the
    // child control first, then its parent, then the temporary folders.
    portui::CWnd host_;
    fdui::CDGTreeCtrl tree_;
};

}  // namespace fdtest
