#include "wiring.h"

#include "client/devtree/pane_links.h"
#include "client/menus/menu_manager.h"
#include "client/shell/main_wnd_host.h"
#include "client/video/video_host.h"

namespace fdapp {

void WireAll(CCorvanaDlg& frame) {
    WireDeviceTree(frame);
    WireVideo(frame);
    WireMaps(frame);
    WireAlarms(frame);
    WireShell(frame);
}

void UnwireAll() {
    UnwireShell();
    UnwireAlarms();
    UnwireMaps();
    UnwireVideo();
    UnwireDeviceTree();
}

std::vector<std::string> MissingLinks() {
    std::vector<std::string> missing;
    auto need = [&missing](const char* name, bool set) {
        if (!set) missing.emplace_back(name);
    };
    const fddevtree::CDevPaneLinks& tree = fddevtree::DevPaneLinks();
    need("devtree.preview", bool(tree.preview));
    need("devtree.refillChannelGroups", bool(tree.refillChannelGroups));
    need("devtree.addAlarm", bool(tree.addAlarm));
    need("devtree.addEvent", bool(tree.addEvent));
    need("devtree.updateVehiRunning", bool(tree.updateVehiRunning));
    need("devtree.addVehiRunning", bool(tree.addVehiRunning));
    need("devtree.addVehiRunningList", bool(tree.addVehiRunningList));
    need("devtree.delVehiRunning", bool(tree.delVehiRunning));
    need("devtree.addAllToMonitor", bool(tree.addAllToMonitor));
    need("devtree.removeAllFromMonitor", bool(tree.removeAllFromMonitor));
    need("devtree.clearVehiRunning", bool(tree.clearVehiRunning));
    need("devtree.markMonitoredInTree", bool(tree.markMonitoredInTree));
    need("devtree.refreshMonitorRows", bool(tree.refreshMonitorRows));
    need("devtree.locateVehiRunning", bool(tree.locateVehiRunning));
    need("devtree.resolveAddress", bool(tree.resolveAddress));
    need("devtree.addGroupToMonitor", bool(tree.addGroupToMonitor));
    need("devtree.removeGroupFromMonitor", bool(tree.removeGroupFromMonitor));
    need("devtree.addVirtualGroupToMonitor", bool(tree.addVirtualGroupToMonitor));
    need("devtree.removeVirtualGroupFromMonitor", bool(tree.removeVirtualGroupFromMonitor));
    need("devtree.setAlarmSubDevices", bool(tree.setAlarmSubDevices));
    need("devtree.raiseStateAlarm", bool(tree.raiseStateAlarm));
    need("devtree.showPopupTip", bool(tree.showPopupTip));
    need("devtree.addVehicleEvent", bool(tree.addVehicleEvent));
    need("devtree.systemSetup", bool(tree.systemSetup));
    need("devtree.setTrackVehicle", bool(tree.setTrackVehicle));
    need("devtree.setSearchDevice", bool(tree.setSearchDevice));
    need("devtree.setStatusDevice", bool(tree.setStatusDevice));
    need("devtree.reloadEdition", tree.reloadEdition != nullptr);
    const CVideoHost& video = VideoHost();
    need("video.isSoundOn", bool(video.isSoundOn));
    need("video.flipSound", bool(video.flipSound));
    need("video.stopAllSound", bool(video.stopAllSound));
    need("video.showPopupTip", bool(video.showPopupTip));
    need("video.showMsgTip", bool(video.showMsgTip));
    need("video.checkPrivilegeTip", bool(video.checkPrivilegeTip));
    need("video.captureDevicePicture", bool(video.captureDevicePicture));
    need("video.logo", bool(video.logo));
    need("video.reapplyRatio", bool(video.reapplyRatio));
    need("video.reapplyStreamMode", bool(video.reapplyStreamMode));
    need("video.runPollingManager", bool(video.runPollingManager));
    need("video.postEvent", bool(video.postEvent));
    need("video.postSnapshot", bool(video.postSnapshot));
    need("video.setEventDevice", bool(video.setEventDevice));
    need("video.postDevicePane", bool(video.postDevicePane));
    need("video.locateDevice", bool(video.locateDevice));
    need("video.updateDeviceAll", bool(video.updateDeviceAll));
    need("video.openDevice", bool(video.openDevice));
    need("video.startVoIP", bool(video.startVoIP));
    need("video.stopVoIP", bool(video.stopVoIP));
    need("video.setPtzChannel", bool(video.setPtzChannel));
    need("video.isFullScreen", bool(video.isFullScreen));
    need("video.askCover", bool(video.askCover));
    need("video.confirmStopVoIP", bool(video.confirmStopVoIP));
    need("video.runChannelGroupEditor", bool(video.runChannelGroupEditor));
    need("video.toggleFullScreen", bool(video.toggleFullScreen));
    need("video.colorPane", video.colorPane != port::HWND());
    const CMainWndHost& main = MainWndHost();
    need("main.addAlarm", bool(main.addAlarm));
    need("main.addPushRecord", bool(main.addPushRecord));
    need("main.addCustomAlarmRecord", bool(main.addCustomAlarmRecord));
    need("main.addVehiRunning", bool(main.addVehiRunning));
    need("main.locateVehiRunning", bool(main.locateVehiRunning));
    need("main.isVehiMonitored", bool(main.isVehiMonitored));
    need("main.delVehiRunning", bool(main.delVehiRunning));
    need("main.onDeviceOnline", bool(main.onDeviceOnline));
    need("main.updateDeviceAll", bool(main.updateDeviceAll));
    need("main.updateVehicleDevices", bool(main.updateVehicleDevices));
    need("main.isLastCtrlCode18", bool(main.isLastCtrlCode18));
    need("main.addRunningWatch", bool(main.addRunningWatch));
    need("main.removeRunningWatch", bool(main.removeRunningWatch));
    need("main.alarmPreview", bool(main.alarmPreview));
    need("main.closeAlarmPreviewAll", bool(main.closeAlarmPreviewAll));
    need("main.isSoundOn", bool(main.isSoundOn));
    need("main.soundOff", bool(main.soundOff));
    need("main.cmdReceived", bool(main.cmdReceived));
    need("main.mediaListAdd", bool(main.mediaListAdd));
    need("main.showMessageCentreEvent", bool(main.showMessageCentreEvent));
    need("main.showAlarmDeal", bool(main.showAlarmDeal));
    need("main.showMsgTip", bool(main.showMsgTip));
    need("main.showCountdownTip", bool(main.showCountdownTip));
    need("main.restoreIfMinimised", bool(main.restoreIfMinimised));
    need("main.showPushToTalk", bool(main.showPushToTalk));
    need("main.startVoIP", bool(main.startVoIP));
    need("main.onNewPicture", bool(main.onNewPicture));
    // (main.showPopupTip may stay empty: the program's own toast window shows the tip)
    need("main.mainWnd", main.mainWnd != port::HWND());
    need("main.eventPaneWnd", main.eventPaneWnd != port::HWND());
    const MenuQueries& menus = CMenuManager::Instance().Queries();
    need("menus.recording", bool(menus.recording));
    need("menus.talkingWith", bool(menus.talkingWith));
    need("menus.monitoring", bool(menus.monitoring));
    need("menus.previewWindow", bool(menus.previewWindow));
    need("menus.unavailable", bool(menus.unavailable));
    need("maps.trackVehicle", TrackVehicleLinked());
    need("video.edition", VideoEditionLinked());
    need("maps.playbackEdition", PlaybackEditionLinked());
    need("alarms.edition", AlarmEditionLinked());
    return missing;
}

}  // namespace fdapp
