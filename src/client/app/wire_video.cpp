// The video area, local recordings, the tool pane's PTZ, colour and talk pages and
// the alarm work's hooks into the other panes.
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <cstring>
#include <memory>
#include <type_traits>

#include "client/alarm/ui/dlg_pane_event.h"
#include "main_window.h"
#include "dlg_pane_cam.h"
#include "dlg_pane_nav.h"
#include "edition_behaviours.h"
#include "wiring.h"
#include "client/controls/msg_tip.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/devtree/dialogs/dlg_pane_channel_group_add.h"
#include "client/shell/vehicle_running.h"
#include "client/messages/popup_toast.h"
#include "main_tools.h"
#include "client/shell/main_wnd_host.h"
#include "tool_pane_pages.h"
#include "client/shell/event_info.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/dlg_video_cover_tip.h"
#include "client/video/pv_frame_wnd.h"
#include "client/video/timer_manager.h"
#include "client/video/video_host.h"
#include "client/video/video_record.h"
#include "client/menus/menu_manager.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "client/settings/hot_key.h"
#include "foundation/controls/path_manager.h"
#include "port/winmsg.h"

namespace fdapp {

namespace {

// What the wiring owns while the session runs: the tool pane's pages and the main
// window's sound flag (live sound on in the video area).
struct VideoWiring {
    CToolPanePages pages;
    CDlgPaneCam* cam = nullptr;
    CDlgPanePreview* video = nullptr;  // the area handed the session's edition
    bool soundOn = false;
};

std::unique_ptr<VideoWiring>& Wiring() {
    static std::unique_ptr<VideoWiring> wiring;
    return wiring;
}

int VehicleId(FleetHandle vehicle) { return vehicle ? COMMONVEHICLE_GetDevInt(vehicle, 1) : 0; }

// The vehicle id of the id a video window shows (the device pane and the event pane
// take vehicle ids). Windows are opened with vehicle ids (device tree, channel groups,
// alarms, remembered channels); on a first-generation server a vehicle is its own
// device, so the id is its device's too. An id no vehicle has is taken as a device id
// and names the vehicle that lists that device (second generation). 0 when unknown.
int VehicleOfVideoId(int id) {
    if (id <= 0) return 0;
    FleetHandle vehicle = COMMONMGRVEHI_FindDvsDeviceByID(id);
    if (!vehicle) vehicle = COMMONMGRVEHI_FindVechicleFromDevID(id);
    return VehicleId(vehicle);
}

// The picture idle video windows show: the skin's logo (null when the skin has none).
QImage LoadVideoLogo() {
    const QString folder = QString::fromStdString(fdui::CPathManager::Get().GetSkinPath());
    return QImage(folder + QStringLiteral("video_bk_logo.png"));
}

// The talk page starts a call for a device (kind 2 talkback, 3 monitoring) and is
// brought to the front when its tab is offered.
void StartCall(VideoWiring* w, int devId, int kind, int channel) {
    CDlgVoIP* voip = w->pages.voip();
    if (!voip) return;
    if (w->cam && COMMONLAYOUT_IsShowLayoutWnd(CToolPanePages::kPaneTalk))
        w->cam->SelectTab(CToolPanePages::kPaneTalk);
    voip->StartCall(devId, kind, channel);
}

void WireVideoArea(CCorvanaDlg& frame, VideoWiring* w) {
    CDlgPanePreview* video = frame.GetPanePreview();
    auto* dev = static_cast<fddevtree::CDlgPaneDev*>(frame.GetPaneDev());
    CVideoHost& h = VideoHost();
    // a window's snapshot goes to the event pane's capture list, which owns it then
    if (auto* events = static_cast<CDlgPaneEvent*>(frame.GetPaneEvent()); events && events->m_hWnd)
        h.postSnapshot = [wnd = port::HWND(events->m_hWnd)](void* record) {
            static_assert(sizeof(CDlgPaneEvent::PictureRecord) == sizeof(PVSnapshotRecord));
            static_assert(std::is_trivially_copyable_v<CDlgPaneEvent::PictureRecord>);
            std::unique_ptr<PVSnapshotRecord> shot(static_cast<PVSnapshotRecord*>(record));
            auto* picture = new CDlgPaneEvent::PictureRecord;
            std::memcpy(static_cast<void*>(picture), shot->bytes, sizeof shot->bytes);
            if (!port::PostMessage(wnd, CDlgPaneEvent::kMsgPicture, port::WPARAM(picture), 0)) delete picture;
        };
    // event lines of the video windows go to the event pane (posted: some come
    // from worker threads)
    if (auto* events = static_cast<CDlgPaneEvent*>(frame.GetPaneEvent()); events && events->m_hWnd)
        h.postEvent = [wnd = port::HWND(events->m_hWnd)](_tagEventInfo* record) {
            if (!port::PostMessage(wnd, 0x500, reinterpret_cast<port::WPARAM>(record), 0)) GetEventPool().Free(record);
        };
    h.askCover = [] { return CDlgVideoCoverTip::AskCover(); };
    h.isSoundOn = [w] { return w->soundOn; };
    h.flipSound = [w] { w->soundOn = !w->soundOn; };
    if (video) {
        h.stopAllSound = [video] { video->StopSoundAll(); };
        h.reapplyRatio = [video] { video->ResetDisplayRatioAll(); };
        h.reapplyStreamMode = [video] { video->ApplyStreamModeAll(); };
    }
    h.isFullScreen = [] { return COMMONLAYOUT_IsShowLayoutWnd(18) != 0; };
    h.toggleFullScreen = [&frame] { frame.ToggleFullScreen(); };
    h.showPopupTip = [](const std::wstring& title, const std::wstring& text) { ShowPopupTip(text, title); };
    h.checkPrivilegeTip = [](int privilege) { return fdclient::CheckPrivilegeTip(privilege) != 0; };
    h.logo = [logo = LoadVideoLogo()] { return logo; };
    if (auto* events = static_cast<CDlgPaneEvent*>(frame.GetPaneEvent()); events && events->m_hWnd)
        h.setEventDevice = [events](int id) { events->SetVideoDevice(VehicleOfVideoId(id)); };
    if (dev && dev->m_hWnd) {
        h.locateDevice = [dev](int id) {
            if (const int vehiId = VehicleOfVideoId(id)) dev->LocateDevice(vehiId);
        };
        // all channels of the window's vehicle: its own item is selected (also when one
        // of its channels was) and opened as a double click would, with setting 17
        h.openDevice = [dev](int id) {
            const int vehiId = VehicleOfVideoId(id);
            if (!vehiId) return;
            dev->LocateDevice(vehiId);
            dev->PreviewSelected(COMMONINI_ReadIniInt(17));
        };
        // also from the media and recording threads: only posted
        h.postDevicePane = [wnd = port::HWND(dev->m_hWnd)](port::UINT msg, port::WPARAM wp, port::LPARAM lp) {
            port::PostMessage(wnd, msg, wp, lp);
        };
        h.updateDeviceAll = [dev](int devId, int mark) {
            if (const FleetHandle vehicle = COMMONMGRVEHI_FindDvsDeviceByID(devId))
                dev->UpdateDeviceAll(vehicle, 0, mark);
        };
    }
    h.runChannelGroupEditor = [&frame] {
        CDlgPaneChannelGroupAdd editor(&frame);
        editor.DoModal();
        return editor.IsChanged();
    };
    h.confirmStopVoIP = [w] { return !w->pages.voip() || w->pages.voip()->ConfirmStop() == 1; };
    h.startVoIP = [w](int devId, int kind, int channel) { StartCall(w, devId, kind, channel); };
    h.stopVoIP = [w](int) {
        CDlgVoIP* voip = w->pages.voip();
        if (!voip) return;
        if (w->cam && COMMONLAYOUT_IsShowLayoutWnd(CToolPanePages::kPaneTalk))
            w->cam->SelectTab(CToolPanePages::kPaneTalk);
        if (voip->running()) voip->StopCall();
    };
    h.setPtzChannel = [w](int light, int wiper, int) {
        if (w->pages.ptz()) w->pages.ptz()->SetPTZStatus(light, wiper);
    };
    if (CMainTools* tools = frame.GetMainTools()) {
        h.runPollingManager = [tools](int index) { tools->launchers().ShowViewMgr(index); };
        h.captureDevicePicture = [tools](int devId) { tools->launchers().CaptureDevicePicture(devId, 0); };
    }
    // the PTZ and colour pages reach the selected page of the video area
    if (video) {
        if (CDlgPanePtz* ptz = w->pages.ptz())
            ptz->relay = [video](int code, int parameter, int speed) { return video->SendPtz(code, parameter, speed); };
        if (CDlgPaneColor* color = w->pages.color())
            color->relay = [video](const CDlgPaneColor::Record& r) { video->SetVideoColor(r.data()); };
    }
    // the capture hot key (its stored setting applied) captures from the video area;
    // the hot-key dialog edits this entry
    if (video && video->GetSafeHwnd()) fdclient::InstallCaptureHotKey(video->GetSafeHwnd());
}

}  // namespace

void WireVideo(CCorvanaDlg& frame) {
    UnwireVideo();
    auto w = std::make_unique<VideoWiring>();
    // the menus ask the recordings, the talkback and the monitoring for their state,
    // and the video area which window shows a channel (a shown channel's menu offers
    // to close it)
    InstallLiveMediaMenuQueries();
    CMenuManager::Instance().Queries().previewWindow = [&frame](MenuHandle device, int channel, int stream) {
        CDlgPanePreview* video = frame.GetPanePreview();
        int number = 0;
        if (!device || !video || !video->GetSafeHwnd()) return -1;
        return video->FindPreviewWindow(COMMONDEV_GetDevInt(device, 1), channel, stream, number) ? number : -1;
    };
    CDlgPaneNav* nav = frame.GetPaneNav();
    w->cam = nav ? nav->GetPaneCam() : nullptr;
    if (w->cam && w->cam->m_hWnd && w->pages.Create(w->cam)) {
        VideoWiring* raw = w.get();
        w->cam->onLayout = [raw](int pane, const QRect& page) { raw->pages.Place(pane, page); };
        w->cam->Start();  // lays the tool pane out again, now with its pages
    }
    WireVideoArea(frame, w.get());
    // the video area's edition: its pages ask it (the alarm picture window)
    if (CDlgPanePreview* video = frame.GetPanePreview()) {
        CDlgPaneView::SetAreaEdition(video, &CVersionForUndefine::Instance());
        w->video = video;
    }
    Wiring() = std::move(w);
}

bool LiveSoundOn() { return Wiring() && Wiring()->soundOn; }

void LiveSoundOff() {
    VideoWiring* w = Wiring().get();
    if (!w) return;
    if (CDlgPanePreview* video = w->video) {
        video->StopSoundAll();
        for (int p = 0; p < video->PageCount(); ++p)
            if (CDlgPaneView* page = video->GetPageView(p)) page->UpdateSoundButton();
    }
    w->soundOn = false;
}

void StartDeviceCall(int devId, int kind, int channel) {
    if (VideoWiring* w = Wiring().get()) StartCall(w, devId, kind, channel);
}

void StopDeviceCall(int /*devId*/) {
    VideoWiring* w = Wiring().get();
    CDlgVoIP* voip = w ? w->pages.voip() : nullptr;
    if (!voip) return;
    if (w->cam && COMMONLAYOUT_IsShowLayoutWnd(CToolPanePages::kPaneTalk)) w->cam->SelectTab(CToolPanePages::kPaneTalk);
    if (voip->running()) voip->StopCall();
}

bool VideoEditionLinked() {
    const VideoWiring* w = Wiring().get();
    return w && w->video && CDlgPaneView::AreaEdition(w->video);
}

void UnwireVideo() {
    std::unique_ptr<VideoWiring> w = std::move(Wiring());
    // the recordings and timed entries of the session end first: their callbacks
    // still reach the main window through the hooks cleared below
    CVideoRecord::Instance().CloseAll();
    CMenuManager::Instance().Queries().previewWindow = nullptr;
    fdclient::CHotKeyManager::Get().RemoveAll();
    CVideoHost& v = VideoHost();
    for (auto* hook : {&v.isSoundOn, &v.isFullScreen, &v.confirmStopVoIP, &v.runChannelGroupEditor}) *hook = nullptr;
    v.flipSound = nullptr;
    v.stopAllSound = nullptr;
    v.reapplyRatio = nullptr;
    v.reapplyStreamMode = nullptr;
    v.toggleFullScreen = nullptr;
    v.showPopupTip = nullptr;
    v.postDevicePane = nullptr;
    v.updateDeviceAll = nullptr;
    v.startVoIP = nullptr;
    v.stopVoIP = nullptr;
    v.setPtzChannel = nullptr;
    v.runPollingManager = nullptr;
    v.captureDevicePicture = nullptr;
    v.postSnapshot = nullptr;
    v.checkPrivilegeTip = nullptr;
    v.logo = nullptr;
    v.setEventDevice = nullptr;
    v.locateDevice = nullptr;
    v.openDevice = nullptr;
    v.postEvent = nullptr;
    v.askCover = nullptr;
    if (!w) return;
    if (w->video) CDlgPaneView::SetAreaEdition(w->video, nullptr);
    if (w->cam) w->cam->onLayout = nullptr;
    w->pages.Destroy();
}

void AddMissingVideoLinks(std::vector<std::string>& missing) {
    auto need = [&missing](const char* name, bool set) {
        if (!set) missing.emplace_back(name);
    };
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
    const MenuQueries& menus = CMenuManager::Instance().Queries();
    need("menus.recording", bool(menus.recording));
    need("menus.talkingWith", bool(menus.talkingWith));
    need("menus.monitoring", bool(menus.monitoring));
    need("menus.previewWindow", bool(menus.previewWindow));
    need("menus.unavailable", bool(menus.unavailable));
}

}  // namespace fdapp
