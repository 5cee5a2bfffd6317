#pragma once
// One video window of a grid page: title bar, view and video area, its live player,
// its mode (idle, live, polling, device pictures or one picture), commands, context
// menu, drops, time limits, snapshot and disconnection reports.
#include <memory>
#include <string>

#include "client/record/media/picture_play.h"
#include "fleetbase/editions.h"
#include "pv_polling.h"
#include "pv_real_play.h"
#include "pv_title_wnd.h"
#include "pv_view_wnd.h"
#include "video_links.h"
#include "port/ui/portui.h"

class CDlgPaneView;
class CPVFrameWnd;

namespace fdvideo {


// The window type of the alarm picture window of the edition that has one.
inline constexpr int kAlarmPicWindowType = 101;

// What the video area asks of the customer edition it runs in (handed to the area when
// the session starts; none: no edition). Each operation acts only when its edition is
// on and returns whether it is, so that a caller skips its own path when the edition
// handled the case; the ownership queries and CloseAlarmPicList only need the list.
class IEditionBehaviours {
public:
    virtual ~IEditionBehaviours() = default;
    virtual int IsVersion() const = 0;
    // The grid's alarm picture window (control id 201, type 101, hidden, titled text
    // 16125, in picture mode); none outside the edition.
    virtual std::unique_ptr<CPVFrameWnd> CreateAlarmPicWnd(CDlgPaneView& view) = 0;
    // The alarm picture list goes, then the window (closed and deleted).
    virtual void DestroyAlarmPic(std::unique_ptr<CPVFrameWnd>& wnd) = 0;
    // Shown with `showCommand` in layout type 3 (map beside video), hidden otherwise.
    virtual int ShowAlarmPicWnd(CPVFrameWnd* wnd, int showCommand) = 0;
    virtual int MoveAlarmPicWnd(CPVFrameWnd* wnd, const QRect& rect) = 0;
    virtual int SetAlarmPicRatio(CPVFrameWnd* wnd, int ratio) = 0;
    virtual int RelayoutAlarmPic(CPVFrameWnd* wnd) = 0;
    virtual int StartAlarmPicPreview(CPVFrameWnd* wnd) = 0;
    // The vehicle's pictures in the alarm picture window.
    virtual int StartAlarmPicOf(CPVFrameWnd* wnd, fleetbase::VehicleId vehicleId) = 0;
    virtual int PassPicture(const _tagGPSFile& record, CPVFrameWnd* wnd) = 0;
    // The list is made on first use; the first window to ask owns it and starts its
    // worker (the result of the start); any other window gets 0.
    virtual int OpenAlarmPicList(CPVFrameWnd* wnd) = 0;
    // Stops the list's worker and clears its owner: the stop result, 0 without a list.
    virtual int CloseAlarmPicList() = 0;
    virtual int QueuePicture(const _tagGPSFile& record, CPVFrameWnd* wnd) = 0;
    virtual bool IsAlarmPicOwner(const CPVFrameWnd* wnd) const = 0;
    virtual bool IsAlarmPicStarted(const CPVFrameWnd* wnd) const = 0;
    virtual int DrawAlarmPic(QPainter& dc, const QRect& rect) = 0;
    virtual bool IsAlarmPicWnd(const CPVFrameWnd* wnd) const = 0;
    // The windows of the page's current group of four that show a vehicle other than
    // `vehicleId` close and forget their channel.
    virtual int CloseAlarmPicWnds(CDlgPaneView& view, fleetbase::VehicleId vehicleId) = 0;
};

}  // namespace fdvideo

// "This group has no online vehicle": a polling group with nothing to show.
inline constexpr int kTextGroupNoneOnline = 82053;
inline constexpr int kPVModeIdle = -1;
inline constexpr int kPVModeLive = 0;
inline constexpr int kPVModePolling = 1;
inline constexpr int kPVModePictures = 3;
inline constexpr int kPVModePicture = 4;

class CPVFrameWnd : public portui::CWnd, public IPVPlayOwner {
public:
    CPVFrameWnd(CDlgPaneView* grid, int index);
    ~CPVFrameWnd() override;

    // IPVPlayOwner
    port::HWND OwnerHwnd() const override { return m_hWnd; }
    unsigned long VideoNativeWnd() const override;
    void RouteStatusText(const std::wstring& text) override { SetStatusText(text); }
    void SetVideoText(const std::wstring& text) override;
    std::wstring VideoText() const override;
    int PageNumber() const override;
    int WindowIndex() const override { return m_nIndex; }
    int GridKind() const override;
    int FindOtherWindow(fleetbase::VehicleId vehicleId, int channel, int mainStream) const override;
    bool LiveSoundOn() const override;
    void MsgTip(int textId, const std::wstring& text) override;

    // What the window's area is linked to (null without an area or while unlinked).
    fdvideo::IVideoAreaHost* Host() const;
    // The privilege check with its refusal tip (the quiet test while unlinked).
    bool CheckPrivilege(int privilege) const;

    CDlgPaneView* Grid() const { return m_pGrid; }
    // The window's type (0, or kAlarmPicWindowType for the edition's alarm picture window).
    void SetWindowType(int type) { m_nType = type; }
    int WindowType() const { return m_nType; }
    void SetIndex(int index) { m_nIndex = index; }
    int Mode() const { return m_nMode; }
    bool IsBusy() const { return m_nMode != kPVModeIdle; }
    CPVRealPlay& RealPlay() { return *m_realPlay; }
    CPVPolling& Polling() { return *m_polling; }
    // Polling: start with the polling player's group (to polling mode), stop.
    int StartPolling();
    // Idle window: the polling player takes the group and the window polls it.
    int TakeGroup(const std::wstring& name);
    void StopPolling();
    bool IsPollingGroup(const std::wstring& name) const;
    // Group edits of the polled group reach the polling player.
    void OnGroupChannelAdded(const std::wstring& name, fleetbase::VehicleId vehicleId, int channel);
    void OnGroupChannelRemoved(const std::wstring& name, int position);
    // Local recording of the live channel (commands 32880 and 32882).
    void StartLocalRecord();
    void StopLocalRecord();
    bool IsRecording();
    CPVPlay* CurrentPlayer() const { return m_pCurPlay; }
    CPVTitleWnd& Title() { return m_title; }
    CPVViewWnd& View() { return m_view; }

    int StartPreview(fleetbase::VehicleId vehicleId, int channel, int mainStream, int kind);
    int ReopenLast();
    // Ends what the window shows. The edition's alarm picture window, when what ends
    // is a device's pictures it showed in between, shows the alarm pictures again.
    void ClosePreview();
    // The window is idle (mode -1): what it showed ends; an idle window stays as it is.
    void SetIdle();
    // An idle window's video surface, drawn by a session outside the window (the
    // playback view's): shown, or hidden for the window's background.
    void ShowVideoSurface(bool show);
    // A channel dropped on the window (a vehicle's channel; an unknown vehicle is refused).
    void DropChannel(fleetbase::VehicleId vehicleId, int channel);
    void DropGroup(const std::wstring& name);
    // The live channel the window shows (1) or remembers while idle (0).
    int GetChannel(fleetbase::VehicleId& vehicleId, int& channel, int* mainStream = nullptr);
    bool IsShowing(fleetbase::VehicleId vehicleId, int channel, int mainStream);
    void SetTitleText(const std::wstring& text);
    void SetStatusText(const std::wstring& text);
    void UpdateTitle();
    void SetDisplayRatio(int ratio);
    int DisplayRatio() const;
    void SetTimeLimit(int closeFlag, int seconds);
    void GetTimeLimit(int& closeFlag, int& seconds) const;
    void SetAlarmMark(int flag);
    int AlarmMark() const { return m_bAlarm; }
    void CheckTimeLimit(int flag);
    void RestartPreviewTick();
    void LoadLast();
    void SetChannel(fleetbase::VehicleId vehicleId, int channel, int mainStream);
    // Picture modes: what makes the slideshow and the single-picture viewer (the video
    // area's, outliving the window); without them (nullptr) the window has no picture modes.
    void SetPictureModes(const fdrecord::IPictureModes* modes);
    bool HasPictureModes() const { return m_slideshow && m_single; }
    const fdrecord::IPictureModes* PictureModes() const { return m_pModes; }
    // Idle window: the vehicle's pictures as they arrive (mode 3); 0 when the vehicle
    // is unknown or the window is busy.
    int StartPicturePreview(fleetbase::VehicleId vehicleId);
    // Idle or single-picture window: one picture file (mode 4); 0 when it does not load.
    int ShowPictureFile(const std::string& path);
    // Command 32966: the picture modes end and the window is idle again.
    void ClosePicture();
    // The vehicle's pictures in this window whatever it shows now (0 when it cannot).
    int StartPictureOf(fleetbase::VehicleId vehicleId);
    // A picture a device of the vehicle announced: the slideshow showing that vehicle
    // takes it (and the edition's alarm picture list when this window owns it).
    void OnNewPicture(fleetbase::VehicleId vehicleId, const _tagGPSFile& record);
    // The view's painting in the picture modes; false in the other modes.
    bool DrawPicture(QPainter& dc, const QRect& rect);
    fdrecord::IPictureShow* Slideshow() const { return m_slideshow.get(); }
    void ForgetChannel();
    void ForgetIfShowing(fleetbase::VehicleId vehicleId, int channel, int mainStream);
    void SaveChannel();
    void Select(int part);
    void SoundOn();
    void SoundOff();
    void Snapshot();
    void ShowContextMenu(int part, QPoint screen);
    void Relayout();
    void RedrawView();
    void ApplyStreamMode();
    void ApplyDelay();
    // Frames of the live decoder: given to it and shown (for figures).
    uint64_t PicturesShown() const;

    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    portui::BOOL PreTranslateMessage(portui::MSG* msg) override;

private:
    void ToIdle();
    void ToLive();
    void ToPolling();
    void ToPictures(int mode);
    // The picture modes end: slideshow stopped, picture forgotten, video area back.
    void LeavePictures();
    // ClosePreview without the alarm picture window's return to its pictures.
    void CloseShown();
    void OnDisconnect(CPVPlay* player, int status);
    void ShowSurfaceInTurn();
    void OnSwitchChannel(int channel);
    void OnMirror(int mode);

    fdvideo::IEditionBehaviours* Edition() const;

    CDlgPaneView* m_pGrid;
    int m_nIndex;
    int m_nType = 0;
    CPVPlay* m_pCurPlay = nullptr;
    std::unique_ptr<CPVRealPlay> m_realPlay;
    std::unique_ptr<CPVPolling> m_polling;
    int m_nMode = kPVModeIdle;
    CPVTitleWnd m_title;
    CPVViewWnd m_view;
    int m_nRatio = -1;
    int m_bTimeClose = 0;
    int m_nTimeSeconds = 30;
    int m_bAlarm = 0;
    bool m_bSurfaceStepQueued = false;  // a step that shows the surface waits for its turn
    // What the picture modes ask of this window.
    struct PictureFrame : fdrecord::IPictureFrame {
        explicit PictureFrame(CPVFrameWnd* w) : wnd(w) {}
        void RedrawView() override { wnd->RedrawView(); }
        void SetStatusText(const std::wstring& text) override { wnd->SetStatusText(text); }
        CPVFrameWnd* wnd;
    } m_pictureFrame{this};
    const fdrecord::IPictureModes* m_pModes = nullptr;
    std::unique_ptr<fdrecord::IPictureShow> m_slideshow;
    std::unique_ptr<fdrecord::IPictureFileView> m_single;
};

// The 552-byte snapshot record given to the event pane (its id field holds the vehicle id).
struct PVSnapshotRecord {
    uint8_t bytes[552];
};
void PutSnapshotRecord(PVSnapshotRecord& r, fleetbase::VehicleId vehicleId, int channel, const std::wstring& path);
