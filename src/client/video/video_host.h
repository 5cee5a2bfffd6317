#pragma once
// What the video area needs of the window that hosts it and of the other panes
// (main window, device pane, event pane, tool pane, navigation column). Every hook
// may be left empty: the video area then does nothing for it (a flag reads false).
// The main window fills these after it created the video area.
#include <QtGui/QImage>

#include <functional>
#include <string>

#include "port/winmsg.h"

struct _tagEventInfo;

struct CVideoHost {
    // Main window: the shared sound flag, its flip, "stop sound in every window".
    std::function<bool()> isSoundOn;
    std::function<void()> flipSound;
    std::function<void()> stopAllSound;
    // Main window: popup tip (title, text); message tip by text number with an
    // argument already formatted into it (the text itself).
    std::function<void(const std::wstring& title, const std::wstring& text)> showPopupTip;
    std::function<void(int textId, const std::wstring& text)> showMsgTip;
    // Main window: privilege check with its refusal tip (true: allowed). Empty: the
    // common library's privilege test without a tip.
    std::function<bool(int privilege)> checkPrivilegeTip;
    // Main window: device picture capture of a device id; the logo image.
    std::function<void(int devId)> captureDevicePicture;
    std::function<QImage()> logo;
    // Main window: every video window re-applies the ratio / the stream mode.
    std::function<void()> reapplyRatio;
    std::function<void()> reapplyStreamMode;
    // Main window: polling manager dialog for a window index.
    std::function<void(int index)> runPollingManager;
    // Event pane: a filled event record (posted as 0x500; local recordings report from
    // the recording library's thread, so this hook only posts); a snapshot record
    // (0x7EB, the pane owns it); the device of the selected window.
    std::function<void(_tagEventInfo* record)> postEvent;
    std::function<void(void* record)> postSnapshot;
    std::function<void(int devId)> setEventDevice;
    // Device pane: a message (0x1405 icon refresh, 0x1406 a local recording's session
    // failed: hand wParam and lParam to CVideoRecord::OnRecordFailure, 0x1635 ...),
    // also from the media library's threads, so this hook only posts; locate a
    // device; select a device and open it.
    std::function<void(port::UINT msg, port::WPARAM w, port::LPARAM l)> postDevicePane;
    std::function<void(int devId)> locateDevice;
    // Device pane: refresh a device's entry with (1) or without (0) the local
    // recording mark (UpdateDeviceAll with the vehicle, 0 and the mark).
    std::function<void(int devId, int mark)> updateDeviceAll;
    std::function<void(int devId)> openDevice;
    // Tool pane: start (kind 2 talkback, 3 monitoring) and end a call.
    std::function<void(int devId, int kind, int channel)> startVoIP;
    std::function<void(int devId)> stopVoIP;
    // Navigation column: the selected channel's two PTZ bits.
    std::function<void(int bit0, int bit1, int zero)> setPtzChannel;
    // Layout pane 18 (full screen) shown.
    std::function<bool()> isFullScreen;
    // The cover prompt; true on OK.
    std::function<bool()> askCover;
    // Talk panel: no call runs, or the operator agreed to end it (true).
    std::function<bool()> confirmStopVoIP;
    // The channel-group editor, modal; true when it changed something.
    std::function<bool()> runChannelGroupEditor;
    // Main window: full screen of the video area on or off.
    std::function<void()> toggleFullScreen;
    // The colour pane's window (it sets itself while it exists): told 0x402 when a
    // colour command ended or none was sent.
    port::HWND colorPane = port::HWND();
};

CVideoHost& VideoHost();
// A hook's answer or its default.
bool HostSoundOn();
bool HostCheckPrivilege(int privilege);
// The common library's privilege test, never a tip.
bool HostCheckPrivilegeQuiet(int privilege);
void HostMsgTip(int textId, const std::wstring& text);
// A language text with its first "%d" replaced by `n` (and "%s" by `s`).
std::wstring FormatText(int textId, int n);
std::wstring FormatTextStr(int textId, const std::wstring& s);
