#pragma once
// What the video area needs of the window that hosts it and of the other panes
// (main window, device pane, event pane, tool pane, navigation column). Every hook
// may be left empty: the video area then does nothing for it (a flag reads false).
// The main window fills these after it created the video area.
#include <QtGui/QImage>

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

#include "port/winmsg.h"

struct _tagEventInfo;

// A hook the media libraries' threads call while the GUI thread sets or clears it
// (the session's start and end): set, cleared, tested and called under its lock, so
// a call never runs a hook being replaced. The hook only posts; it must not set
// itself.
template <typename... Args>
class CPostHook {
public:
    CPostHook() = default;
    CPostHook(const CPostHook& other) : fn_(other.Get()) {}
    CPostHook& operator=(const CPostHook& other) {
        if (this != &other) Set(other.Get());
        return *this;
    }
    CPostHook& operator=(std::function<void(Args...)> fn) {
        Set(std::move(fn));
        return *this;
    }
    CPostHook& operator=(std::nullptr_t) {
        Set(nullptr);
        return *this;
    }
    explicit operator bool() const {
        std::lock_guard g(lock_);
        return bool(fn_);
    }
    // Calls the hook when one is set; false when none is (what was to be posted
    // stays the caller's).
    template <typename... A>
    bool TryCall(A&&... args) const {
        std::lock_guard g(lock_);
        if (!fn_) return false;
        fn_(std::forward<A>(args)...);
        return true;
    }
    template <typename... A>
    void operator()(A&&... args) const {
        TryCall(std::forward<A>(args)...);
    }

private:
    std::function<void(Args...)> Get() const {
        std::lock_guard g(lock_);
        return fn_;
    }
    void Set(std::function<void(Args...)> fn) {
        {
            std::lock_guard g(lock_);
            fn_.swap(fn);
        }
        // the hook replaced is destroyed outside the lock
    }
    mutable std::mutex lock_;
    std::function<void(Args...)> fn_;
};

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
    CPostHook<_tagEventInfo*> postEvent;
    CPostHook<void*> postSnapshot;
    std::function<void(int devId)> setEventDevice;
    // Device pane: a message (0x1405 icon refresh, 0x1406 a local recording's session
    // failed: hand wParam and lParam to CVideoRecord::OnRecordFailure, 0x1635 ...),
    // also from the media library's threads, so this hook only posts; locate a
    // device; select a device and open it.
    CPostHook<port::UINT, port::WPARAM, port::LPARAM> postDevicePane;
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
