#pragma once
// The operator's steps of a working day, as the operator takes them through the main
// window's tree, menus and dialogs: the tests of the day run them and check the
// platform's side too, the day's benchmark runs them while it measures the GUI thread.
// A step tells what it found wrong through the day's Fail (no test framework here).
#include <QtCore/QString>

#include <functional>
#include <string>
#include <vector>

#include "client/app/main_window.h"
#include "port/ui/portui.h"

namespace fdcfg {
class CDlgParamerConf;
}
namespace fdrecord {
class CDlgRecSearchInfo;
}

namespace fde2e {

// The main window of the day and what the steps need around it.
struct Day {
    fdapp::CCorvanaDlg* main = nullptr;
    // A line of the simulator's console ("offline IDNO", "online IDNO"); false when it
    // was not taken.
    std::function<bool(const std::string&)> console;
    // A screenshot of what the screen shows now (the benchmark takes none).
    std::function<void(const char*)> screen;
    // Called with each thing a step found wrong.
    std::function<void(const std::string&)> fail;
    // The message tips shown so far (the program's tip runner fills it).
    const std::vector<QString>* tips = nullptr;

    void Fail(const std::string& what) const {
        if (fail) fail(what);
    }
    void Screen(const char* name) const {
        if (screen) screen(name);
    }
};

// ---- the main window ----

// The language text of `id`.
QString LangText(int id);
// The client's wait popup is shown: an exchange with a device waits for its reply.
bool Waiting();
// Selects the vehicle's row in the device tree, as a click on it does.
bool SelectVehicle(const Day& day, int vehicleId);
// A command chosen in the menu a right click on the device tree's selected row shows.
void TreeCommand(const Day& day, portui::UINT command);
// The text of control `id` of `parent` ("<none>" without it), and a text put into it.
QString ItemText(portui::CWnd& parent, portui::UINT id);
bool TypeInto(portui::CWnd& parent, portui::UINT id, const QString& text);
// Up to `count` vehicles whose main device the client shows online, from id `first` up
// to `last`, in id order.
std::vector<int> OnlineVehicles(int first, int last, size_t count);

// Runs `body` inside the parameter dialog the tree's `command` opens on the selected
// vehicle, once `ready` holds for the dialog's plug-in view (control 1000 of its
// frame); `modals` scripts the modal windows of one action in it. False when no
// parameter dialog opened or its view did not get ready.
bool InParamDialog(const Day& day, portui::UINT command, const std::function<bool(portui::CWnd&)>& ready,
                   const std::function<void(fdcfg::CDlgParamerConf&, portui::CWnd&)>& body,
                   const std::function<void()>& modals = {});

// ---- recordings ----

// A day of recordings of each vehicle searched on the recording page (switched to),
// one after the other; `each` looks at each vehicle's results. The number of files
// found over all (each vehicle must have some).
int SearchRecordings(const Day& day, const std::vector<int>& vehicles,
                     const std::function<void(int vehicle, fdrecord::CDlgRecSearchInfo&)>& each = {});

// ---- a text to many vehicles ----

struct TextAnswers {
    int rows = 0;     // recorders the command window listed
    int answered = 0; // rows with an answer
    int done = 0;     // rows answered "done"
};
// The fleet unticked, `vehicles` ticked in the tree, the fleet's text command sent to
// them all; waits up to `waitMs` for every row's answer. The listed vehicles must be
// the ticked ones.
TextAnswers SendText(const Day& day, const std::vector<int>& vehicles, const QString& text, int waitMs);
// The command window of the last SendText (hidden again by HideTextWindow).
portui::CWnd* TextWindow(const Day& day);
void HideTextWindow(const Day& day);

// ---- an offline configuration ----

// Recorders served by the day's configuration plug-in in file mode (see
// e2e_cfgplug.cpp): text-protocol recorders (their menu offers the offline task) of
// factory type 57; its page shows the first channel's name in this box.
inline constexpr int kFileProtocol = 1, kFileFactoryType = 57;
inline constexpr portui::UINT kChannelNameBox = 1102;

// Takes every recorder of the vehicle offline or online at the simulator and waits up
// to `waitMs` until the client shows the vehicle so (it learns it from its status poll).
bool SetVehicleOnline(const Day& day, int vehicleId, bool online, int waitMs = 30000);
// The parameter configuration of `model`'s recorder from the device menu: its first
// channel's name changed to `name` and, with "save to devices", sent to `target`'s
// recorder as an offline configuration (needs edition 21). The offline file's name,
// empty when the send did not finish.
std::string SendOfflineConfiguration(const Day& day, int model, int target, const QString& name,
                                     const char* screen = nullptr);
// The offline task window of `vehicle`'s recorder from the device menu: its title's
// state (text 40112 pending, 40123 none) and the file it shows; false when no window.
struct OfflineTaskShown {
    bool shown = false;
    QString title, file;
};
OfflineTaskShown ShowOfflineTask(const Day& day, int vehicle, const char* screen = nullptr);
// The first channel's name the parameter configuration of `vehicle`'s recorder reads
// from the recorder; "<none>" when it could not.
QString ReadChannelName(const Day& day, int vehicle, const char* screen = nullptr);

// ---- settings ----

// System settings from the top bar's settings menu: the language combo set to entry
// `language`, saved, the restart question answered by the program's message tip
// runner. True when the window took the choice and closed; the main window then ends
// itself for the restart (the new language is read at the next start).
bool ChooseLanguage(const Day& day, int language, const char* screen = nullptr);

}  // namespace fde2e
