#pragma once
// The player base: one decoder play handle of the decoding front bound to a video
// window's video area, fed with the frames of a shared live session. Status and
// frames arrive on the media library's threads and the display callback on the
// decoding front's thread; whatever must touch a window is posted to the owner.
#include <QtCore/QRect>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "pv_data_recv.h"
#include "outside/streamplay/streamplay.h"
#include "port/winmsg.h"

namespace portui {
class CMenu;
}

// What a player needs of the window that shows it (GUI-thread calls only, except
// OwnerHwnd which is a plain value).
class IPVPlayOwner {
public:
    virtual ~IPVPlayOwner() = default;
    virtual port::HWND OwnerHwnd() const = 0;
    // The native window the decoder draws into (0 when none).
    virtual unsigned long VideoNativeWnd() const = 0;
    // Routes a status or title text by the window's mode.
    virtual void RouteStatusText(const std::wstring& text) = 0;
    // The video area's own text.
    virtual void SetVideoText(const std::wstring& text) = 0;
    virtual std::wstring VideoText() const = 0;
    // Where the window sits: page number (1-based), index in the page, grid kind.
    virtual int PageNumber() const { return 0; }
    virtual int WindowIndex() const { return 0; }
    virtual int GridKind() const { return 0; }
    // The 1-based number of another window of the current page that shows the live
    // channel (main flag), 0 when none.
    virtual int FindOtherWindow(fleetbase::VehicleId vehicleId, int channel, int mainStream) const {
        (void)vehicleId, (void)channel, (void)mainStream;
        return 0;
    }
    // The shared live sound flag of the area the window sits in (false without one).
    virtual bool LiveSoundOn() const { return false; }
    // A message tip through the area's host (nowhere without one).
    virtual void MsgTip(int textId, const std::wstring& text) {
        (void)textId, (void)text;
    }
};

// Messages a player posts to its owner.
inline constexpr port::UINT kMsgPlayerDisconnect = 0x1400;  // wParam player, lParam status
inline constexpr port::UINT kMsgPlayerStatusText = 0x1410;  // wParam player: apply the stored status text
inline constexpr port::UINT kMsgDevPaneIconRefresh = 0x1405;

class CPVPlay : public CPVDataProc {
public:
    explicit CPVPlay(IPVPlayOwner* owner);
    ~CPVPlay() override;

    void OnMessage(int status) override;
    void OnData(const void* buffer, int length, int frameType, int extra1, int extra2) override;

    virtual int Stop() { return 1; }
    virtual void PlaySound();
    virtual void StopSound();
    virtual void SetVolume(int volume);
    virtual void AppendMenu(portui::CMenu& menu, int& position) { (void)menu, (void)position; }
    // The live channel the player shows (vehicle and channel); 0 when it shows none.
    virtual int GetChannel(fleetbase::VehicleId& vehicleId, int& channel) { (void)vehicleId, (void)channel; return 0; }
    virtual void OnDisplay(void* dc, int width, int height);
    virtual QRect GetZoomRect() { return {}; }
    virtual int CaptureBMP(const std::wstring& path) { (void)path; return 0; }
    virtual int SetColorParams(int b, int c, int s, int h, int m);
    virtual int GetColorParams(int& b, int& c, int& s, int& h);
    virtual void ShowOSD(fleetbase::VehicleId vehicleId);

    // Opens the decoder on the calling thread.
    int OpenPlay(int stream, fleetbase::VehicleId vehicleId);
    // GUI thread: reads the window and texts, then opens the decoder on a worker; the
    // stream mode, delay, mirroring, volume and sound asked for meanwhile follow it.
    int OpenPlayAsync(int stream, fleetbase::VehicleId vehicleId);
    // True while a decoder asked for by OpenPlayAsync is being made.
    bool IsOpening();
    // Closes the decoder (waiting for one being made) and leaves the session.
    void ClosePlay();
    // GUI thread: the decoder reads its surface's size again (once the window system
    // has what the GUI thread asked of it) and draws its last picture at that size, or
    // draws its last picture again, on a worker after the decoder's other jobs: the
    // display's round trips and the decoder's drawing never hold the GUI thread up.
    // One of each waits at most; none without a decoder (one being made draws at the
    // surface's size when it is made); those waiting go when the decoder closes.
    void AdjustSurfaceLater();
    void RedrawSurfaceLater();
    int StartPlay(fleetbase::VehicleId vehicleId, int channel, int stream);
    void ApplyStreamMode();
    void ApplyStreamMode(int fluency);
    void ApplyDelay();
    void SetMirror(int mode);
    // Stores the text (any thread) and asks the owner to apply it on the GUI thread.
    void SetStatusText(const std::wstring& text);
    // GUI thread: applies the stored status text to the video area.
    void ApplyStatusText();
    std::wstring GetStatusText();
    void SetTitle(fleetbase::VehicleId vehicleId, int channel, const wchar_t* prefix = nullptr);
    void AppendSoundItem(portui::CMenu& menu);
    void AppendSnapshotItem(portui::CMenu& menu);
    // A rectangle of the video area in picture coordinates; false while no picture.
    bool ToPictureRect(const QRect& area, const QSize& areaSize, QRect& out);
    void SetZoomRect(const QRect& picture, bool shown, int style);

    bool IsSoundOn() const { return m_bSound != 0; }
    bool IsPictureShown() const { return m_bPicShown != 0; }
    uint32_t DecoderHandle() const { return m_hPlay; }
    fleetbase::VehicleId Vehicle() const { return m_vehicleId; }
    int Channel() const { return m_nChannel; }
    int StreamIndex() const { return m_nStream; }
    IPVPlayOwner* Owner() const { return m_pOwner; }
    // Frames given to the decoder and pictures shown (for the owner's figures).
    uint64_t FramesIn() const { return m_framesIn.load(); }
    uint64_t VideoFramesIn() const { return m_videoIn.load(); }
    uint64_t PicturesShown() const { return m_picturesShown.load(); }
    // Times the decoder turned the stream down (damaged data) and the window waited
    // for the next key frame.
    uint64_t DecodeResets() const { return m_decodeResets.load(); }

protected:
    // What the decoder is opened with, read on the thread that asks for it.
    struct OpenSpec {
        int stream = 1;
        fleetbase::VehicleId vehicleId;
        unsigned long wnd = 0;
        int bufferSize = 0, rgb16 = 0;
        std::vector<std::string> osd;  // the on-screen lines, empty when none
    };
    OpenSpec MakeOpenSpec(int stream, fleetbase::VehicleId vehicleId);
    static uint32_t OpenDecoder(const OpenSpec& spec);
    void CommitDecoder(uint32_t handle, const OpenSpec& spec);
    static std::vector<std::string> OsdLines(fleetbase::VehicleId vehicleId);
    void ApplyOsdLocked(const std::vector<std::string>& lines);

    // The native window the decoder draws into (asked of the owner: GUI thread).
    virtual unsigned long PlayWnd() { return m_pOwner ? m_pOwner->VideoNativeWnd() : 0; }
    // The key-frame rule while waiting: true when the frame is dropped.
    virtual bool DropWhileWaiting(int frameType) const;
    void JoinSession(fleetbase::VehicleId vehicleId, int channel, int stream);

    IPVPlayOwner* m_pOwner;
    int m_bSound = 0;
    CMutexLock m_lockPlay;
    uint32_t m_hPlay = 0;
    // Under the player lock: a decoder being made, and what was asked of it meanwhile
    // (0 or -1: nothing).
    bool m_bOpening = false;
    int m_nWantMode = 0, m_nWantDelayMin = -1, m_nWantDelayMax = -1, m_nWantMirror = -1, m_nWantVolume = -1;
    std::atomic<int> m_bPicShown{0};
    int m_nPicWidth = 0, m_nPicHeight = 0;
    CMutexLock m_lockZoom;
    int m_bZoomShown = 0, m_nZoomStyle = 0;
    QRect m_rcZoom;
    CMutexLock m_lockStatus;
    std::wstring m_strStatus;
    fleetbase::VehicleId m_vehicleId;  // the live channel: vehicle, channel, stream index
    int m_nChannel = 0, m_nStream = 1;
    int m_bWaitKey = 0;
    std::atomic<uint64_t> m_framesIn{0};
    std::atomic<uint64_t> m_videoIn{0};
    std::atomic<uint64_t> m_picturesShown{0};
    std::atomic<uint64_t> m_decodeResets{0};

private:
    void PostSurfaceJob(bool redraw);
    // Under the player lock: an adjust or a redraw queued and not started.
    bool m_bAdjustQueued = false, m_bRedrawQueued = false;
    // The display callback (which makes the decoding front convert every picture to
    // 32-bit pixels and back) is registered only while something is drawn over the
    // picture: a status text or the zoom rectangle. Pictures are counted and measured
    // by the decode callback, which sees the decoder's planes without a copy.
    void UpdateDisplayCallback();
    void OnPicture(int width, int height);
    static void DecExCB(const STREAMPLAY_Picture* picture, void* user);
    std::atomic<uint32_t> m_hDisplay{0};
    std::atomic<bool> m_bDisplayOn{false};
    static void DisplayCB(void* dc, int32_t w, int32_t h, uint32_t, uint32_t, int32_t, int32_t, void* user);
};
