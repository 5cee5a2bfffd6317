#pragma once
// What the event pane asks of the other panes and of the main window's windows (the
// device pane, the navigation pane, the main window's tool windows and commands, the
// snapshot viewer). Each hook stands for the named call of its window; the main
// window sets them once its panes exist and clears them before they go. An unset
// hook does nothing (or answers "no"), so the pane also works alone.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/alarm/alarm_record.h"

struct EventPaneHooks {
    // device pane (CDlgPaneDev / CVirtualGroupMgr)
    std::function<void(int vehiId)> selectDevice;                 // SelectDevice
    std::function<void(int vehiId)> locateDevice;                 // LocateDevice
    std::function<void(int vehiId, bool monitored)> updateTreeIcons;  // UpdateTreeIcons (state image 3 / 1)
    std::function<void(int vehiId)> updateDevice;                 // UpdateDevice
    std::function<int(int vehiId)> itemImage;                     // GetItemImage, -1 when none
    std::function<void(const std::set<int>& devices)> showDriverNames;
    std::function<void(const std::vector<int>& vehicles)> updateDeviceListStatus;
    std::function<int()> onlineVehicles;
    std::function<bool()> gpsSubscribed;                          // the tree has set up its GPS subscription
    std::function<void(int vehiId, int devId)> sendCtrlWithText;  // control code 18 dialog and send
    std::function<std::vector<int>()> pickDevices;                // CDlgDevList: chosen device ids, empty on cancel
    std::function<std::vector<int>(int group)> virtualGroupMembers;  // CVirtualGroupMgr::FindGroup
    // navigation pane
    std::function<void(int devId)> setStatusDevice;               // CDlgPaneNav::SetStatusDevice
    // main window (CCorvanaDlg) and its dialogs
    std::function<void(const _tagGPSVehicleAlarm&)> showAlarmPictures;  // CDlgAlarmPic: drop, centre, show, SetAlarm
    std::function<void(const _tagGPSVehicleAlarm&, int subType)> sendPluginPage;  // layout 7 + SendPluginMsg
    std::function<void(const _tagGPSVehicleAlarm&)> showDevicePicture;  // type 130
    std::function<void(const std::string& dispatchId, int x, int y, const std::vector<std::pair<std::wstring, int>>&)>
        dispatch;                                                 // CDlgSendCMD
    std::function<void(const _tagGPSVehicleAlarm&, int vehiId)> handlingReport;  // CDlgDB type 35
    std::function<void(int devId)> startListen;                   // CDlgPaneCam::StartVoIP kind 3 channel 0
    std::function<void(int vehiId)> capturePicture;               // CaptureDevicePicture channel 0
    std::function<void(int devId)> textMessage;                   // ShowCmdSend + CmdSendAddTarget / dispatch
    std::function<void()> showMediaList;
    std::function<void()> showShieldSettings;                     // the shield settings window
    std::function<void()> refreshShieldPage;
    std::function<void()> showAdminRegion;
    std::function<void(int markerId, int kind)> areaUpload;       // kind 0 add, 1 update, 2 remove
    std::function<void(int id, int kind)> editMapObject;          // CDlgMarkerPoint (1 marker/point, 2 line)
    // snapshot viewer (CDlgSnapshot): moves the file into the capture folder, the new path
    std::function<std::wstring(int devId, int channel, const std::wstring& path)> saveToCaptureFolder;
    std::function<void(int devId, int channel, const std::wstring& caption, const std::wstring& path)> showPicture;
    std::function<bool()> snapshotVisible;
    // the device channel the main window's picture capture is taking (device id, channel)
    std::function<std::pair<int, int>()> captureTarget;
};
