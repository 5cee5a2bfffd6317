#pragma once
// What the top bar and its further-functions popup need of the main window and of
// the session. The main window implements it and hands itself to the bar when it
// makes it.
#include <QtCore/QString>

#include <string>

#include "port/ui/portui.h"

namespace fdalarm {
class IAlarmEdition;
}

namespace fdtopbar {

// The device fence bindings window (the fence alarm window of the Settings menu's
// 33023 and the further-functions button 1008), as the session's wiring links it to
// the top bar: refreshed, then shown centred in front.
class IFenceBindingsWindow {
public:
    virtual void ShowFenceBindings() = 0;

protected:
    ~IFenceBindingsWindow() = default;
};

class ITopTagHost {
public:
    // Shows the page of a layout type (7: the page plug-in of the sub-type).
    virtual void SwitchLayout(int type, int subType) = 0;
    virtual void ToggleFullScreen() = 0;
    // The program starts itself again once the main window has closed.
    virtual void RequestRestart() = 0;
    virtual QString LoginUserName() const = 0;
    // The account kind of the user information (1 shows the fence alarm button in
    // its edition, 2 refuses a password change).
    virtual int AccountKind() const = 0;
    // The web client's address with the session (the client-type mark adds "&ctype=1").
    virtual std::string WebUrlSession(int clientTypeMark) const = 0;
    // Modal windows of other areas: the system settings, the device configuration
    // frame on its fuel-sensor page.
    virtual void RunSystemSet(portui::CWnd* parent) = 0;
    virtual void RunDevConfigFuel(portui::CWnd* parent) = 0;
    // The session's edition the alarm shield window asks (null: none).
    virtual fdalarm::IAlarmEdition* AlarmEdition() const = 0;

protected:
    ~ITopTagHost() = default;
};

}  // namespace fdtopbar
