/*
 * Gives a player under test a real window as its owner: the constructor creates the window and
 * maps three messages to handlers, and the interface overrides read or write public fields that a
 * test can inspect or preset.
 */
#pragma once
// A window that owns players in tests: records what the players post to it and
// applies status texts as a video window does.
#include <atomic>
#include <string>
#include <vector>

#include "client/video/pv_play.h"
#include "port/ui/portui.h"

namespace fdtest {

class TestOwner : public portui::CWnd, public IPVPlayOwner {
public:
    TestOwner() {
        Create(nullptr, QRect(0, 0, 320, 240), 0, portui::WS_POPUP);
        MapMessage(kMsgPlayerDisconnect, [this](portui::WPARAM, portui::LPARAM l) {
            // Values are appended in arrival order, repeats included.
            disconnects.push_back(int(l));
            return 0;
        });
        MapMessage(kMsgPlayerStatusText, [](portui::WPARAM w, portui::LPARAM) {
            // WPARAM carries the player's address, so that player must still exist when the
            // message is handled.
            reinterpret_cast<CPVPlay*>(w)->ApplyStatusText();
            return 0;
        });
        MapMessage(kMsgDevPaneIconRefresh, [this](portui::WPARAM, portui::LPARAM) {
            ++iconRefreshes;
            return 0;
        });
    }
    // The window goes first, while the fields its handlers write through the captured this still
    // exist.
    ~TestOwner() override { DestroyWindow(); }
    port::HWND OwnerHwnd() const override { return m_hWnd; }
    unsigned long VideoNativeWnd() const override { return 0; }
    // Each call overwrites the last text.
    void RouteStatusText(const std::wstring& text) override { routed = text; }
    void SetVideoText(const std::wstring& text) override { videoText = text; }
    std::wstring VideoText() const override { return videoText; }
    int PageNumber() const override { return page; }
    int WindowIndex() const override { return index; }

    std::vector<int> disconnects;
    int iconRefreshes = 0;
    std::wstring routed, videoText;
    int page = 1, index = 0;
};

}  // namespace fdtest
