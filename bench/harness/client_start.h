#pragma once
// The client started in a benchmark's process as the program starts it: the
// display library (the test application object, which answers the login dialog's
// modal run and keeps the process's windows), then the program's own start-up
// (fdapp::CTavoClientApp::StartUp) with the build's program folder (its skin,
// language files and plug-ins), and the main window logging in to a server as the
// program's --login does.
//
//   fdbench::ClientStart client("alarm-storm");
//   auto main = client.NewMainWindow(sim.port());
//   main->Create(fdapp::IDD_MAIN_WINDOW, nullptr);
//   bool usable = client.RunUntilUsable(*main, 180000);
//   ...
//   client.Close(std::move(main));
//
// What differs from the program, because a benchmark runs without an operator:
// message tips print their text and answer OK instead of waiting for a click; the
// data root is a fresh temporary folder; audio goes to the null device.
#include <memory>
#include <string>

#include "client/app/main_window.h"

namespace fdapp {
class CTavoClientApp;
}

namespace fdbench {

// The program binds the platform client as a shared library, where the video
// windows find its control calls by name; a benchmark binds it into itself and
// hands them over here.
void LinkVideoPlatform();
// Message tips print their text and answer OK (no operator to click).
void PrintMessageTips();

class ClientStart {
public:
    // `name` names the temporary data root (/tmp/<name>-XXXXXX, removed at the end).
    // One a process.
    explicit ClientStart(const std::string& name);
    // The program's shutdown; the skin's picture helper is waited for, since the
    // application object stays alive until the process ends.
    ~ClientStart();
    ClientStart(const ClientStart&) = delete;
    ClientStart& operator=(const ClientStart&) = delete;

    // A main window that logs in as soon as it is made (the login dialog prefilled
    // with fleetsim's administrator on 127.0.0.1:`port`, its modal run answered);
    // not yet made: the caller times Create.
    std::unique_ptr<fdapp::CCorvanaDlg> NewMainWindow(int port, int loginTimeoutMs = 180000);
    // Usable: the main window started and the device pane full, counted and its
    // monitoring subscriptions in place.
    static bool Usable(fdapp::CCorvanaDlg& main);
    // Turns the event loop until the window is usable; false after `timeoutMs`.
    static bool RunUntilUsable(fdapp::CCorvanaDlg& main, int timeoutMs);
    // Closes the window as the operator's close does and lets its work end.
    void Close(std::unique_ptr<fdapp::CCorvanaDlg> main);

    fdapp::CTavoClientApp& app() { return *app_; }

private:
    std::unique_ptr<fdapp::CTavoClientApp> app_;
    std::string home_;
};

}  // namespace fdbench
