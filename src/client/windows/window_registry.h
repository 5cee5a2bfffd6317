#pragma once
// Every window (dialog or pane) the operator can open, with how it is reached from
// the main window (the steps' texts, the command id the last step sends and which
// window receives it) and how to open it the way the program's own menu or button
// does. Used by the window walk, for screenshots and for the documentation's table
// of windows.
#include <QtCore/QString>

#include <functional>
#include <string>
#include <vector>

#include "port/ui/portui.h"

namespace fdwindows {

// Where the last step's command goes.
enum class Reach {
    Login,             // the login dialog, before the main window starts
    TopBarButton,      // a button of the top bar
    TopBarMenu,        // an item of a top bar menu (the menu sends it to the bar)
    FurtherFunctions,  // a button of the further-functions popup
    DeviceMenu,        // an item of a vehicle's right-button menu in the device tree
    GroupMenu,         // an item of a group's (or the whole fleet's) menu in the device tree
};

// A modal dialog runs its own loop; a popup, a pane and a window (modeless, of its
// own) are shown and the program goes on.
enum class Kind { ModalDialog, Popup, Pane, Window };

struct WindowEntry {
    std::string key;        // unique, file-name safe ("system-settings")
    std::string className;  // the window's class
    Reach reach = Reach::TopBarMenu;
    Kind kind = Kind::ModalDialog;
    // Text numbers of the steps an operator takes from the main window (or from the
    // login dialog): a button's or menu's caption, then the item's.
    std::vector<int> path;
    portui::UINT command = 0;  // what the last step sends (0: the window is always shown)
    // Opens the window as the program's own menu or button does. `host` is the main
    // window (fdapp::CCorvanaDlg), or the login dialog for Reach::Login. A modal
    // dialog opens in a nested loop after the call returns (the command is posted).
    std::function<void(portui::CWnd& host)> open;
    // Popups, panes and windows: the window once open (modal dialogs are the modal one).
    std::function<portui::CWnd*(portui::CWnd& host)> shown;
    // Tree menus: selects the first item of the device tree (a vehicle for DeviceMenu,
    // a group or the fleet for GroupMenu) whose menu offers the command, as the
    // operator does before opening the menu; false when no item does.
    std::function<bool(portui::CWnd& host)> select;
};

// The shown top-level window of a class (as the registry names it), else nullptr.
portui::CWnd* FindShownWindow(const std::string& className);
// True when the menu or one of its submenus offers the command, enabled.
bool MenuOffers(const portui::CMenu& menu, portui::UINT command);

// The registry, in the order an operator meets the windows.
const std::vector<WindowEntry>& Windows();
const WindowEntry* FindWindow(const std::string& key);

// The steps as the operator reads them, e.g. "Settings › System settings".
QString ReachText(const WindowEntry& e, const std::function<QString(int)>& text);
// The table of windows as Markdown: window, class, how it is reached, command id,
// kind. `text` gives a text number's words (the language file's).
std::string WindowTableMarkdown(const std::function<QString(int)>& text);

}  // namespace fdwindows
