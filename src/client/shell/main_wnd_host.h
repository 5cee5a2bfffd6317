#pragma once
// Transitional: the few main-window hooks that code outside the alarm work still
// reads. The alarm work reaches the panes through typed links (alarm_links.h);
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
