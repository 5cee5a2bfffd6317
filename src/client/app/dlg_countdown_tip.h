#pragma once
// A small popup that acts by itself when its ten-second countdown runs out: a
// device's call request (kind 2), a forced logout (3) and an idle logout (4).
#include "foundation/controls/dlg_popup_base.h"

namespace fdapp {

inline constexpr portui::UINT IDD_COUNTDOWN_TIP = 160;
inline constexpr portui::UINT kMsgCallAccepted = 0x1406;

// What the tip does to the program when it acts.
class ICountdownActions {
public:
    virtual ~ICountdownActions() = default;
    // Closes every dialog of the program, the main window included.
    virtual void CloseAll() = 0;
    // Restarts the idle watch.
    virtual void TouchInput() = 0;
};

class CDlgCountdownTip : public fdui::CDlgPopupBase {
public:
    enum Kind { kCall = 2, kForcedLogout = 3, kIdleLogout = 4 };
    // `actions` outlives the tip.
    explicit CDlgCountdownTip(ICountdownActions& actions, portui::CWnd* parent = nullptr);

    void SetType(int kind);
    void SetLoginState(int state) { loginState_ = state; }
    void SetParam(int value) { value_ = value; }
    void SetText1(const QString& t) { text1_ = t; }
    void SetText2(const QString& t) { text2_ = t; }
    // Where OK of a call request is posted (the main window).
    void SetMainWindow(portui::HWND main) { main_ = main; }

    int SecondsLeft() const { return seconds_; }
    // A modeless tip made on the heap deletes itself when its window goes.
    void SetAutoDelete(bool on) { autoDelete_ = on; }
    void PostNcDestroy() override {
        if (autoDelete_) delete this;
    }
    // The notice of the forced-logout kind for a login state.
    static int ForcedLogoutText(int loginState);

    portui::BOOL OnInitDialog() override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void ApplyTexts();
    void ShowCountdown();
    void CloseAll();

    int seconds_ = 10;
    int kind_ = 0;
    int value_ = 0;
    QString text1_, text2_;
    int loginState_ = 0;
    portui::HWND main_ = 0;
    ICountdownActions& actions_;
    bool autoDelete_ = false;
};

}  // namespace fdapp
