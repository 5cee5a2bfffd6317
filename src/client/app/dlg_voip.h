#pragma once
// The talk page of the tool pane: talkback with one device, monitoring of a channel
// or a whole device, or a broadcast to several devices, started and stopped with one
// button; shows the target and the call's state, ends a call after the time limit
// (setting 34) and keeps the video sound and the call apart.
#include <memory>
#include <string>
#include <vector>

#include "client/controls/skin_png_dlg.h"
#include "client/video/voice_talkback.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "port/winmsg.h"

inline constexpr portui::UINT IDD_DLG_VOIP = 163;
// The voice objects' status messages to the panel (wParam the session's status).
inline constexpr portui::UINT kMsgMonitorStatus = 0x1400;
inline constexpr portui::UINT kMsgTalkbackStatus = 0x1401;
inline constexpr portui::UINT kMsgBroadcastStatus = 0x1402;

// What the device picker gave: a vehicle id and a channel (-1 none) for one target,
// or vehicle ids for a broadcast.
struct VoipPick {
    fleetbase::VehicleId vehicle;
    int channel = -1;
    std::vector<fleetbase::VehicleId> vehicles;
};

// What the talk page asks of the main window: its message tips, the video sound it
// turns off before a call, the push-to-talk window of a push-to-talk device, and the
// event pane its event records go to.
class IVoipLinks {
public:
    virtual ~IVoipLinks() = default;
    virtual void ShowMsgTip(const std::wstring& text) = 0;
    virtual bool IsSoundOn() const = 0;
    virtual void SoundOff() = 0;
    virtual void ShowPushToTalk(FleetHandle device) = 0;
    virtual port::HWND EventPaneWnd() const = 0;
};

class CDlgVoIP : public fdclient::CSkinPngDlg, private CVoiceTalkBackPemt::ITips {
public:
    enum Kind { kTalkback = 0, kMonitor = 1, kBroadcast = 2 };
    static constexpr portui::UINT kIdTalk = 1337, kIdMonitor = 1338, kIdBroadcast = 1449;
    static constexpr portui::UINT kIdStatus = 1342, kIdTarget = 1349, kIdButton = 1004;

    explicit CDlgVoIP(portui::CWnd* parent = nullptr);
    ~CDlgVoIP() override;

    // The main window's links (required; linked by the wiring once the panes exist,
    // unlinked with nullptr before they go).
    void Link(IVoipLinks* links) { links_ = links; }
    bool IsLinked() const { return links_ != nullptr; }
    IVoipLinks* Links() const { return links_; }

    // From the tool pane: kind 2 talkback, 3 monitoring of `channel`; true when started.
    bool StartCall(fleetbase::DeviceId device, int kind, int channel);
    // 1 when no call runs or the operator agreed to end it (text 25027), else 0.
    int ConfirmStop();
    // Button 1004.
    void OnStartStop();
    void StopCall();

    int kind() const { return kind_; }
    bool running() const { return running_; }
    fleetbase::DeviceId targetDevice() const { return device_; }
    int targetChannel() const { return channel_; }
    const std::vector<fleetbase::VehicleId>& broadcastList() const { return broadcast_; }
    std::wstring StatusText() const;
    std::wstring TargetText() const;
    // Which kinds are offered (layout panes 13, 14, 15).
    bool offered(int kind) const { return offered_[kind]; }

    portui::BOOL OnInitDialog() override;
    portui::BOOL OnCommand(portui::WPARAM wParam, portui::LPARAM lParam) override;
    portui::LRESULT WindowProc(portui::UINT message, portui::WPARAM wParam, portui::LPARAM lParam) override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnDestroy() override;

    // A broadcast target text from vehicle names ("," between, " ..." once longer than 15).
    static std::wstring JoinBroadcastNames(const std::vector<std::wstring>& names);

private:
    // The device picker: one vehicle or channel (talkback, monitoring), several
    // vehicles (broadcast); true on OK.
    bool Pick(int kind, VoipPick& pick);
    bool StartCurrent();
    void SetStatus(int textId);
    void SetStatusText(const std::wstring& text);
    void RefreshTarget();
    void SetRunningUi(bool running);
    void SelectKind(int kind);
    void ReadKind();
    void Tip(int textId);
    void SoundOffIfOn();
    void OnTalkbackStatus(int status);
    // Whether a talkback status means the talk is over (the device ended it, the
    // platform refused it, the session failed).
    static bool EndsTalk(int status);
    // The answer of a device call (edition 5's talkback).
    void ShowMsgTip(int textId, const std::wstring& text) override;

    IVoipLinks* links_ = nullptr;
    CVoiceTalkBackPemt deviceCalls_{*this};
    int kind_ = kTalkback;
    fleetbase::DeviceId device_;  // the call's device (talkback, monitoring)
    int channel_ = -1;
    std::vector<fleetbase::VehicleId> broadcast_;
    bool running_ = false;
    bool offered_[3] = {true, true, true};
    uint32_t startTick_ = 0;
    std::unique_ptr<fdui::CImgBase> image_;
};
