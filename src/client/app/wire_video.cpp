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
#include "session_areas.h"
#include "client/controls/msg_tip.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/devtree/dialogs/dlg_pane_channel_group_add.h"
#include "client/shell/vehicle_running.h"
#include "client/messages/popup_toast.h"
#include "main_tools.h"
#include "client/shell/lang_text.h"
#include "tool_pane_pages.h"
#include "client/shell/event_info.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/dlg_video_cover_tip.h"
#include "client/video/pv_frame_wnd.h"
#include "client/video/timer_manager.h"
#include "client/video/video_links.h"
#include "client/video/voice_talkback.h"
#include "client/record/dlg_rec_playback.h"
#include "client/record/dlg_rec_playback_control.h"
#include "client/record/dlg_rec_search.h"
#include "app_msg_tip.h"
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

class VideoAreaHost;

// What the menus ask the video area: the state of the recordings, the talkback and
// the monitoring, and which window shows a channel (a shown channel's menu offers to
// close it).

class VideoMenuLinks final : public IMenuLiveMedia, public IMenuPreviewWindows {
public:
    explicit VideoMenuLinks(CCorvanaDlg& frame) : frame_(frame) {}
    bool TalkingWith(MenuHandle device) const override {
        return device && CVoiceTalkback::Instance().IsDevice(COMMONDEV_GetDevStr(device, 2));
    }
    bool Monitoring(fleetbase::DeviceId device, int channel) const override {
        return CVoiceMonitor::Instance().IsDevice(device, channel);
    }
    bool Recording(fleetbase::VehicleId vehicle, int channel, int stream) const override {
        return CVideoRecord::Instance().Find(vehicle, channel, stream) != nullptr;
    }
    // `device` is a device of the vehicle whose channels the menu lists; the windows
    // show the vehicle's channels.
    int PreviewWindow(MenuHandle device, int channel, int stream) const override {
        CDlgPanePreview* video = frame_.GetPanePreview();
        int number = 0;
        if (!device || !video || !video->GetSafeHwnd()) return -1;
        const fleetbase::VehicleId vehicle = fleetbase::VehicleIdOf(fleetbase::VehicleOfDevice(fleetbase::DeviceIdOf(device)));
        if (!vehicle.IsValid()) return -1;
        return video->FindPreviewWindow(vehicle, channel, stream, number) ? number : -1;
    }

private:
    CCorvanaDlg& frame_;
};

// What the area keeps while the session runs: the tool pane's pages and the main
// window's sound flag (live sound on in the video area).
struct VideoWiring {
    ~VideoWiring();
    CToolPanePages pages;
    CDlgPaneCam* cam = nullptr;
    CDlgPanePreview* video = nullptr;  // the area handed the session's edition
    bool soundOn = false;
    std::unique_ptr<VideoAreaHost> host;  // what the area and its recordings are linked to
    std::unique_ptr<VideoMenuLinks> menus;  // linked into the menu manager for the session
    fdrecord::CDlgRecPlaybackControl* playbackBar = nullptr;  // the recording page's bar, its captures linked
};

// The control bar of the recording page's own playback pane (null without one).
fdrecord::CDlgRecPlaybackControl* PlaybackBar(CCorvanaDlg& frame) {
    fdrecord::CDlgRecSearch* search = frame.GetDlgRecSearch();
    fdrecord::CDlgRecPlayback* pane = search ? search->GetOwnPlayback() : nullptr;
    return pane ? pane->bar() : nullptr;
}

// The vehicle a video window shows, when the fleet has it (the windows are opened
// with vehicle ids: device tree, channel groups, alarms, remembered channels); none
// for an id no vehicle has.
fleetbase::VehicleId KnownVehicle(fleetbase::VehicleId vehicle) {
    return fleetbase::VehicleHandle(vehicle) ? vehicle : fleetbase::VehicleId();
}

// The picture idle video windows show: the skin's logo (null when the skin has none).
QImage LoadVideoLogo() {
    const QString folder = QString::fromStdString(fdui::CPathManager::Get().GetSkinPath());
    return QImage(folder + QStringLiteral("video_bk_logo.png"));
}

// The talk page starts a call for a device (kind 2 talkback, 3 monitoring) and is
// brought to the front when its tab is offered.
bool StartCall(VideoWiring* w, fleetbase::DeviceId device, int kind, int channel) {
    CDlgVoIP* voip = w->pages.voip();
    if (!voip) return false;
    if (w->cam && COMMONLAYOUT_IsShowLayoutWnd(CToolPanePages::kPaneTalk))
        w->cam->SelectTab(CToolPanePages::kPaneTalk);
    voip->StartCall(device, kind, channel);
    return true;
}

// What the video area, its local recordings and the playback bar's captures ask of
// the main window and the other panes. The panes it names are
// taken when the session wires; the posts (also called from the media and recording
// threads) only post to window handles taken then.
class VideoAreaHost final : public fdvideo::IVideoAreaHost,
                            public IRecordingHost,
                            public fdrecord::CDlgRecPlaybackControl::ISnapshotSink {
public:
    VideoAreaHost(CCorvanaDlg& frame, VideoWiring& w) : frame_(frame), w_(w), logo_(LoadVideoLogo()) {
        video_ = frame.GetPanePreview();
        if (auto* events = static_cast<CDlgPaneEvent*>(frame.GetPaneEvent()); events && events->m_hWnd) {
            events_ = events;
            eventsWnd_ = port::HWND(events->m_hWnd);
        }
        if (auto* dev = static_cast<fddevtree::CDlgPaneDev*>(frame.GetPaneDev()); dev && dev->m_hWnd) {
            dev_ = dev;
            devWnd_ = port::HWND(dev->m_hWnd);
        }
        tools_ = frame.GetMainTools();
    }

    // The panes the session needs that were not there when it wired.
    void AddMissing(std::vector<std::string>& missing) const {
        if (!events_) missing.emplace_back("video.eventPane");
        if (!dev_) missing.emplace_back("video.devicePane");
        if (!tools_) missing.emplace_back("video.mainTools");
    }

    // main window
    bool IsSoundOn() const override { return w_.soundOn; }
    void FlipSound() override { w_.soundOn = !w_.soundOn; }
    void StopAllSound() override {
        if (video_) video_->StopSoundAll();
    }
    void ShowPopupTip(const std::wstring& title, const std::wstring& text) override { ::ShowPopupTip(text, title); }
    void ShowMsgTip(int, const std::wstring& text) override {
        fdapp::ShowMsgTip(QString::fromStdWString(text), QString(), 0);
    }
    bool CheckPrivilegeTip(int privilege) override { return fdclient::CheckPrivilegeTip(privilege) != 0; }
    void CaptureDevicePicture(fdvideo::VehicleId vehicle) override {
        if (tools_) tools_->launchers().CaptureDevicePicture(vehicle, 0);
    }
    QImage Logo() const override { return logo_; }
    void ReapplyRatio() override {
        if (video_) video_->ResetDisplayRatioAll();
    }
    void ReapplyStreamMode() override {
        if (video_) video_->ApplyStreamModeAll();
    }
    void RunPollingManager(int index) override {
        if (tools_) tools_->launchers().ShowViewMgr(index);
    }
    bool IsFullScreen() const override { return COMMONLAYOUT_IsShowLayoutWnd(18) != 0; }
    void ToggleFullScreen() override { frame_.ToggleFullScreen(); }
    bool AskCover() override { return CDlgVideoCoverTip::AskCover(); }
    bool RunChannelGroupEditor() override {
        CDlgPaneChannelGroupAdd editor(&frame_, video_);
        editor.DoModal();
        return editor.IsChanged();
    }

    // event pane: posted (some come from worker threads)
    bool PostEvent(_tagEventInfo* record) override {
        return eventsWnd_ && port::PostMessage(eventsWnd_, 0x500, reinterpret_cast<port::WPARAM>(record), 0);
    }
    // a window's snapshot goes to the event pane's capture list, which owns it then
    bool PostSnapshot(PVSnapshotRecord* record) override {
        static_assert(sizeof(CDlgPaneEvent::PictureRecord) == sizeof(PVSnapshotRecord));
        static_assert(std::is_trivially_copyable_v<CDlgPaneEvent::PictureRecord>);
        if (!eventsWnd_ || !record) return false;
        auto* picture = new CDlgPaneEvent::PictureRecord;
        std::memcpy(static_cast<void*>(picture), record->bytes, sizeof record->bytes);
        if (!port::PostMessage(eventsWnd_, CDlgPaneEvent::kMsgPicture, port::WPARAM(picture), 0)) {
            delete picture;
            return false;
        }
        delete record;
        return true;
    }
    void SetEventDevice(fdvideo::VehicleId vehicle) override {
        if (events_) events_->SetVideoVehicle(KnownVehicle(vehicle));
    }

    // device pane; the posts also come from the media and recording threads
    void PostDevicePane(port::UINT msg, port::WPARAM wp, port::LPARAM lp) override {
        if (devWnd_) port::PostMessage(devWnd_, msg, wp, lp);
    }
    void LocateDevice(fdvideo::VehicleId vehicle) override {
        if (const fleetbase::VehicleId known = KnownVehicle(vehicle); dev_ && known.IsValid()) dev_->LocateDevice(known);
    }
    // all channels of the window's vehicle: its own item is selected (also when one of
    // its channels was) and opened as a double click would, with setting 17
    void OpenDevice(fdvideo::VehicleId vehicle) override {
        const fleetbase::VehicleId known = KnownVehicle(vehicle);
        if (!dev_ || !known.IsValid()) return;
        dev_->LocateDevice(known);
        dev_->PreviewSelected(COMMONINI_ReadIniInt(17));
    }
    void UpdateDeviceAll(fdvideo::VehicleId vehicle, int mark) override {
        if (const FleetHandle handle = fleetbase::VehicleHandle(vehicle); dev_ && handle)
            dev_->UpdateDeviceAll(handle, 0, mark);
    }

    // tool pane
    void StartVoIP(fdvideo::DeviceId device, int kind, int channel) override {
        StartCall(&w_, device, kind, channel);
    }
    void StopVoIP(fdvideo::DeviceId) override {
        CDlgVoIP* voip = w_.pages.voip();
        if (!voip) return;
        if (w_.cam && COMMONLAYOUT_IsShowLayoutWnd(CToolPanePages::kPaneTalk))
            w_.cam->SelectTab(CToolPanePages::kPaneTalk);
        if (voip->running()) voip->StopCall();
    }
    bool ConfirmStopVoIP() override { return !w_.pages.voip() || w_.pages.voip()->ConfirmStop() == 1; }
    void SetPtzChannel(int light, int wiper, int) override {
        if (w_.pages.ptz()) w_.pages.ptz()->SetPTZStatus(light, wiper);
    }

private:
    CCorvanaDlg& frame_;
    VideoWiring& w_;
    const QImage logo_;
    CDlgPanePreview* video_ = nullptr;
    CDlgPaneEvent* events_ = nullptr;
    port::HWND eventsWnd_ = port::HWND();
    fddevtree::CDlgPaneDev* dev_ = nullptr;
    port::HWND devWnd_ = port::HWND();
    CMainTools* tools_ = nullptr;
};

VideoWiring::~VideoWiring() = default;

void WireVideoArea(CCorvanaDlg& frame, VideoWiring* w) {
    CDlgPanePreview* video = frame.GetPanePreview();
    w->host = std::make_unique<VideoAreaHost>(frame, *w);
    VideoAreaHost* host = w->host.get();
    // the recordings post from their threads: linked before any starts
    CVideoRecord::Instance().Link(host);
    if ((w->playbackBar = PlaybackBar(frame))) w->playbackBar->Link(host);
    if (video) {
        video->Link(host);
        if (CDlgPaneColor* color = w->pages.color()) video->LinkColorPane(port::HWND(color->GetSafeHwnd()));
    }
    // the PTZ and colour pages reach the selected page of the video area
    if (video) {
        if (CDlgPanePtz* ptz = w->pages.ptz()) ptz->Link(video);
        if (CDlgPaneColor* color = w->pages.color()) color->Link(video);
    }
    // the capture hot key (its stored setting applied) captures from the video area;
    // the hot-key dialog edits this entry
    if (video && video->GetSafeHwnd()) fdclient::InstallCaptureHotKey(video->GetSafeHwnd());
}

}  // namespace

struct VideoArea::State final : VideoWiring {};

VideoArea::VideoArea(CCorvanaDlg& frame) : state_(std::make_unique<State>()) {
    // the session starts with no recording or hot key left of an earlier one
    CVideoRecord::Instance().CloseAll();
    CVideoRecord::Instance().Link(nullptr);
    fdclient::CHotKeyManager::Get().RemoveAll();
    VideoWiring* w = state_.get();
    // the menus ask the recordings, the talkback and the monitoring for their state,
    // and the video area which window shows a channel
    w->menus = std::make_unique<VideoMenuLinks>(frame);
    CMenuManager::Instance().LinkLiveMedia(w->menus.get());
    CMenuManager::Instance().LinkPreviewWindows(w->menus.get());
    CDlgPaneNav* nav = frame.GetPaneNav();
    w->cam = nav ? nav->GetPaneCam() : nullptr;
    if (w->cam && w->cam->m_hWnd && w->pages.Create(w->cam)) {
        w->cam->Link(&w->pages);
        w->cam->Start();  // lays the tool pane out again, now with its pages
    }
    WireVideoArea(frame, w);
    // the video area's edition: its pages ask it (the alarm picture window)
    if (CDlgPanePreview* video = frame.GetPanePreview()) {
        CDlgPaneView::SetAreaEdition(video, &CVersionForUndefine::Instance());
        w->video = video;
    }
}

CDlgVoIP* VideoArea::TalkPage() const { return state_->pages.voip(); }

bool VideoArea::LiveSoundOn() const { return state_->soundOn; }

void VideoArea::LiveSoundOff() {
    VideoWiring* w = state_.get();
    if (CDlgPanePreview* video = w->video) {
        video->StopSoundAll();
        for (int p = 0; p < video->PageCount(); ++p)
            if (CDlgPaneView* page = video->GetPageView(p)) page->UpdateSoundButton();
    }
    w->soundOn = false;
}

bool VideoArea::StartDeviceCall(fleetbase::DeviceId device, int kind, int channel) {
    return StartCall(state_.get(), device, kind, channel);
}

void VideoArea::StopDeviceCall() {
    VideoWiring* w = state_.get();
    CDlgVoIP* voip = w->pages.voip();
    if (!voip) return;
    if (w->cam && COMMONLAYOUT_IsShowLayoutWnd(CToolPanePages::kPaneTalk)) w->cam->SelectTab(CToolPanePages::kPaneTalk);
    if (voip->running()) voip->StopCall();
}

bool VideoArea::EditionLinked() const {
    const VideoWiring* w = state_.get();
    return w->video && CDlgPaneView::AreaEdition(w->video);
}

VideoArea::~VideoArea() {
    VideoWiring* w = state_.get();
    // the recordings and timed entries of the session end first: their callbacks
    // still reach the main window through the links cleared below
    CVideoRecord::Instance().CloseAll();
    CVideoRecord::Instance().Link(nullptr);
    fdclient::CHotKeyManager::Get().RemoveAll();
    if (w->playbackBar) w->playbackBar->Link(nullptr);
    if (w->menus) {
        CMenuManager::Instance().LinkLiveMedia(nullptr);
        CMenuManager::Instance().LinkPreviewWindows(nullptr);
    }
    if (w->video) {
        w->video->Link(nullptr);
        w->video->LinkColorPane(port::HWND());
        CDlgPaneView::SetAreaEdition(w->video, nullptr);
    }
    if (CDlgPaneColor* color = w->pages.color()) color->Link(nullptr);
    if (CDlgPanePtz* ptz = w->pages.ptz()) ptz->Link(nullptr);
    if (w->cam) w->cam->Link(nullptr);
    w->pages.Destroy();
}

void VideoArea::AddMissing(std::vector<std::string>& missing) const {
    auto need = [&missing](const char* name, bool set) {
        if (!set) missing.emplace_back(name);
    };
    const VideoWiring* w = state_.get();
    need("video.wiring", bool(w->host));
    if (w->host) w->host->AddMissing(missing);
    need("video.area", w->video && w->video->IsLinked());
    need("video.colorPane", w->video && w->video->ColorPane() != port::HWND());
    need("video.colorPage", w->pages.color() && w->pages.color()->IsLinked());
    need("video.toolPane", !w->cam || w->cam->IsLinked());  // a made pane is linked
    need("video.ptzPage", !w->pages.ptz() || w->pages.ptz()->IsLinked());  // a made page is linked
    need("video.recordings", CVideoRecord::Instance().IsLinked());
    need("video.playbackSnapshots", w->playbackBar && w->playbackBar->IsLinked());
    const CMenuManager& menus = CMenuManager::Instance();
    need("menus.liveMedia", menus.IsLiveMediaLinked());
    need("menus.previewWindows", menus.ArePreviewWindowsLinked());
    need("menus.unavailable", menus.IsUnavailableLinked());
}

}  // namespace fdapp
