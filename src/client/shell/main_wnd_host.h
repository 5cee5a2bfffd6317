#pragma once
// Transitional: the main-window hooks that the talk page, the JT/T 808 windows and
// the device tree's wiring still read (filled by WireMainHost, cleared by
// UnwireMainHost). The alarm work, the launchers and the message centre reach the
// panes through typed links (alarm_links.h, main_launchers.h, message_centre.h);
// the language helpers are in lang_text.h.
#include <functional>
#include <string>

#include "client/shell/lang_text.h"
#include "fleetbase/fleet/common_fleet.h"
#include "port/winmsg.h"

struct CMainWndHost {
    port::HWND mainWnd = 0;
    port::HWND eventPaneWnd = 0;
    std::function<void(const std::wstring& text)> showMsgTip;
    std::function<bool()> isSoundOn;
    std::function<void()> soundOff;
    std::function<void(int devId, int kind, int channel)> startVoIP;
    std::function<int(int type, int reason, bool modal, int argument, const std::wstring& text1,
                      const std::wstring& text2)>
        showCountdownTip;
    std::function<void(FleetHandle device)> showPushToTalk;
};

CMainWndHost& MainWndHost();
