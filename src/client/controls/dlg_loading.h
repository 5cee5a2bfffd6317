#pragma once
// The loading popup: a small animated waiting picture shown over a window while the
// client waits. Modeless (ShowLoading / HideLoading), or modal with a wait event: it
// closes itself at the first timer tick after the event, or after the wait limit
// (20 s unless a setting shortens it). The wait thread shares only a small state
// object with the popup, so an early close never leaves it writing into a destroyed
// popup; the popup's destruction stops and joins it.
#include <memory>
#include <thread>

#include "foundation/controls/picture_ex.h"
#include "port/event.h"
#include "port/ui/portui.h"

namespace fdclient {

class CDlgLoading : public portui::CDialog {
public:
    enum { IDD = 342 };
    enum : portui::UINT { IDC_PICTURE = 1439, IDC_TEXT = 342 };
    static constexpr portui::UINT WM_LOADING_CLOSE = 0x2400;  // WM_USER + 8192
    static constexpr portui::UINT_PTR kTimerWait = 1;
    static constexpr int kDefaultWaitLimitMs = 20000;

    explicit CDlgLoading(portui::CWnd* parent = nullptr);
    ~CDlgLoading() override;

    // The event to wait for; takes effect when set before the window is initialised.
    // The popup shares the event with the caller, so either may go first.
    void SetWaitEvent(std::shared_ptr<port::Event> event) { event_ = std::move(event); }
    // Starts the animation when it is not playing, centres the popup over `wnd` and
    // shows it.
    void ShowLoading(portui::CWnd* wnd);
    // Stops the animation when it plays and hides the popup.
    void HideLoading();
    // Closes the popup with IDOK from any thread.
    void PostClose();

    // The longest wait for the event (tests shorten it); 20000 ms by default.
    static void SetWaitLimitMs(int ms);
    static int GetWaitLimitMs();

    bool IsWaitThreadRunning() const { return waiter_.joinable(); }
    fdui::CPictureEx& Picture() { return picture_; }

    portui::BOOL OnInitDialog() override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnDestroy() override;
    portui::BOOL OnCtlColor(portui::CTLCOLOR* cc, portui::CWnd* control, portui::UINT kind) override;

private:
    struct WaitState;
    void StopWaiter();

    fdui::CPictureEx picture_;
    std::shared_ptr<port::Event> event_;
    std::shared_ptr<WaitState> state_;
    std::thread waiter_;
};

}  // namespace fdclient
