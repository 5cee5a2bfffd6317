#pragma once
// The login's order of the loader's steps. The owner (the login dialog) sets
// itself as the loader's notify window, calls Begin, and hands every step message
// to OnStep on its own thread; OnStep starts the next step, or posts the next code
// to the owner itself where a step is skipped.
#include <cstdint>
#include <vector>

#include "load_thread.h"

class CLoadSequence {
public:
    enum class State { Idle, Loading, Done, Failed };

    CLoadSequence(CLoadThread& loader, port::HWND owner, int clientVersion);

    // Sets the owner as the notify window (message 0x1401) and starts the first step.
    void Begin();
    // One step message (wParam code, lParam value).
    State OnStep(int code, intptr_t value);
    State state() const { return state_; }
    // A server that offers a newer client than this one marks an upgrade pending.
    bool UpgradePending() const { return upgradePending_; }
    // The codes received so far, in order.
    const std::vector<int>& Codes() const { return codes_; }

private:
    void PostSelf(int code);

    CLoadThread& loader_;
    port::HWND owner_;
    int clientVersion_;
    State state_ = State::Idle;
    bool upgradePending_ = false;
    std::vector<int> codes_;
};
