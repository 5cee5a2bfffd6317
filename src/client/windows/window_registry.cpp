/*
 * Builds one fixed table of the program's windows and answers questions about it: lookup by key,
 * the operator's steps as text, and the whole table as Markdown. Small factories fill the entries,
 * each storing closures that take the host window at call time, so the table itself holds no
 * window pointers. Opening mostly ends in a posted WM_COMMAND to the top bar, the popup, the
 * device pane or the login dialog, which lets a modal dialog start its loop after the call has
 * returned. Device tree entries first select a suitable item, because their command acts on the
 * selection.
 */
#include "window_registry.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <typeinfo>

#include "client/app/main_window.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/pane/dlg_pane_dev.h"

namespace fdwindows {

using portui::CWnd;
using portui::UINT;

namespace {

// Gives null when the host is some other window, such as the login dialog, so callers test the
// result before using it.
fdapp::CCorvanaDlg* Main(CWnd& host) { return dynamic_cast<fdapp::CCorvanaDlg*>(&host); }

// The top bar's buttons and the commands its menus carry go to the bar; its menus
// are opened by hovering over the menu buttons and send the item's command there.
void ToTopBar(CWnd& host, UINT command) {
    if (fdapp::CCorvanaDlg* m = Main(host))
        if (CWnd* bar = m->GetDlgTopTag()) bar->PostMessage(portui::WM_COMMAND, command, 0);
}

// Command numbers have meaning only for the window that receives them: 1004 posted here goes to
// the popup, while the map-layout entry posts 1004 to the top bar.
void ToFurtherFunctions(CWnd& host, UINT command) {
    if (fdapp::CCorvanaDlg* m = Main(host))
        if (CWnd* popup = m->GetDlgOtherSet()) popup->PostMessage(portui::WM_COMMAND, command, 0);
}

// Leaves shown and select empty. Calling an empty std::function throws, so code that walks the
// table has to test these two first.
WindowEntry Menu(std::string key, std::string cls, std::vector<int> path, UINT command) {
    WindowEntry e;
    e.key = std::move(key);
    e.className = std::move(cls);
    e.reach = Reach::TopBarMenu;
    e.kind = Kind::ModalDialog;
    e.path = std::move(path);
    e.command = command;
    e.open = [command](CWnd& host) { ToTopBar(host, command); };
    return e;
}

// A layout of the main window's panes chosen with a tab of the top bar: the whole
// main window is what is looked at.
WindowEntry Page(std::string key, std::string cls, int caption, UINT command) {
    WindowEntry e;
    e.key = std::move(key);
    e.className = std::move(cls);
    e.reach = Reach::TopBarButton;
    e.kind = Kind::Pane;
    e.path = {caption};
    e.command = command;
    e.open = [command](CWnd& host) { ToTopBar(host, command); };
    // The layout is part of the main window, so this returns the host at once and does not tell
    // whether the posted command has been handled yet.
    e.shown = [](CWnd& host) { return &host; };
    return e;
}

// Null when the host is not the main window, or when its device pane is absent or of another type;
// dynamic_cast passes a null pointer through as null.
fddevtree::CDlgPaneDev* DevicePane(CWnd& host) {
    fdapp::CCorvanaDlg* m = Main(host);
    return m ? dynamic_cast<fddevtree::CDlgPaneDev*>(m->GetPaneDev()) : nullptr;
}

// The item of the device tree the menu is opened over: the first, in the tree's order,
// of the wanted kind whose menu offers the command.
portui::HTREEITEM FindMenuItem(fddevtree::CDlgPaneDev& pane, Reach reach, UINT command) {
    portui::CTreeCtrl& tree = pane.Tree();
    auto wanted = [&](portui::HTREEITEM item) {
        const int kind = pane.SelOf(item).kind;
        // DeviceMenu accepts vehicles only; every other reach value is treated as a group menu and
        // accepts groups and the whole fleet.
        if (reach == Reach::DeviceMenu ? kind != devtree_dialogs::DevPaneSel::kVehicle
                                       : kind != devtree_dialogs::DevPaneSel::kGroup &&
                                             kind != devtree_dialogs::DevPaneSel::kFleet)
            return false;
        // A new menu for each item, so entries built for one item cannot count as offered by the
        // next.
        portui::CMenu menu;
        pane.Commands().BuildMenu(menu, pane.SelOf(item));
        return MenuOffers(menu, command);
    };
    // Serves as the queue of the search. With roots A and B, and c and d under A, the visiting
    // order is A, B, c, d. The loop below goes by index because push_back may reallocate the
    // vector while it is being walked.
    std::vector<portui::HTREEITEM> todo;
    for (portui::HTREEITEM i = tree.GetRootItem(); i; i = tree.GetNextSiblingItem(i)) todo.push_back(i);
    // breadth first: groups before the vehicles in them
    for (size_t at = 0; at < todo.size(); ++at) {
        if (wanted(todo[at])) return todo[at];
        for (portui::HTREEITEM c = tree.GetChildItem(todo[at]); c; c = tree.GetNextSiblingItem(c)) todo.push_back(c);
    }
    return nullptr;
}

// An item of a right-button menu of the device tree: the item is selected, its menu
// is opened, and the menu's choice reaches the pane as the menu sends it (a posted
// command, for the item the menu was opened for).
WindowEntry TreeMenu(std::string key, std::string cls, Reach reach, Kind kind, std::vector<int> path, UINT command) {
    WindowEntry e;
    e.key = std::move(key);
    e.className = std::move(cls);
    e.reach = reach;
    e.kind = kind;
    e.path = std::move(path);
    e.command = command;
    // False when there is no device pane or no item offers the command. Otherwise the selection is
    // read back from the tree, so true means that the tree really holds the item found.
    e.select = [reach, command](CWnd& host) {
        fddevtree::CDlgPaneDev* pane = DevicePane(host);
        const portui::HTREEITEM item = pane ? FindMenuItem(*pane, reach, command) : nullptr;
        if (!item) return false;
        pane->Tree().SelectItem(item);
        pane->Tree().EnsureVisible(item);
        return pane->Tree().GetSelectedItem() == item;
    };
    // Takes its own copy of select, so that function must be assigned before this line. The
    // closure then works without referring to e, which is moved into the table later.
    e.open = [select = e.select, command](CWnd& host) {
        if (!select(host)) return;
        fddevtree::CDlgPaneDev* pane = DevicePane(host);
        if (!pane) return;
        portui::CMenu menu;
        // The menu is built but not displayed here; when building it yields nothing, no command is
        // posted.
        if (pane->BuildContextMenu(menu) <= 0) return;
        pane->PostMessage(portui::WM_COMMAND, command, 0);
    };
    // Looks the window up by class name at each call, so it gives null until the window is
    // visible. Modal entries keep shown empty.
    if (kind == Kind::Window) e.shown = [cls = e.className](CWnd&) { return FindShownWindow(cls); };
    return e;
}

// The order of the push_back calls is the order of the table's rows. Keys must differ, since a
// lookup by key stops at the first match.
std::vector<WindowEntry> Build() {
    std::vector<WindowEntry> v;
    {
        WindowEntry e;
        e.key = "login";
        e.className = "fdapp::CDlgLogin";
        e.reach = Reach::Login;
        e.kind = Kind::ModalDialog;
        // With an empty path and command 0, the table prints the key as this window's name and a
        // dash as its command.
        e.open = [](CWnd&) {};  // shown by the program's start
        e.shown = [](CWnd& login) { return &login; };
        v.push_back(std::move(e));
    }
    {
        WindowEntry e;
        e.key = "login-settings";
        e.className = "fdtopbar::CDlgLoginSet";
        e.reach = Reach::Login;
        e.kind = Kind::ModalDialog;
        e.path = {33008};
        e.command = 1005;
        // The closure carries its own 1005; e.command only feeds the table. Change both together.
        e.open = [](CWnd& login) { login.PostMessage(portui::WM_COMMAND, 1005, 0); };
        v.push_back(std::move(e));
    }
    {
        WindowEntry e;
        e.key = "top-bar";
        e.className = "fdtopbar::CDlgTopTag";
        e.reach = Reach::TopBarButton;
        e.kind = Kind::Pane;
        e.open = [](CWnd&) {};
        e.shown = [](CWnd& host) { return Main(host) ? Main(host)->GetDlgTopTag() : nullptr; };
        v.push_back(std::move(e));
    }
    // These four pages share the main window's class, so only the key tells them apart.
    v.push_back(Page("map-layout", "fdapp::CCorvanaDlg", 69309, 1004));
    v.push_back(Page("video-layout", "fdapp::CCorvanaDlg", 69310, 1360));
    v.push_back(Page("track-page", "fdapp::CCorvanaDlg", 69301, 1014));
    v.push_back(Page("recordings-page", "fdapp::CCorvanaDlg", 69311, 1361));
    {
        WindowEntry e;
        e.key = "further-functions";
        e.className = "fdtopbar::CDlgOtherSet";
        e.reach = Reach::TopBarButton;
        e.kind = Kind::Popup;
        e.path = {69313};
        e.command = 1363;
        e.open = [](CWnd& host) { ToTopBar(host, 1363); };
        // Returns the popup the main window holds, without testing here whether it is visible.
        e.shown = [](CWnd& host) { return Main(host) ? Main(host)->GetDlgOtherSet() : nullptr; };
        v.push_back(std::move(e));
    }
    v.push_back(Menu("change-password", "fdtopbar::CDlgModifyUsrPsw", {33001, 33042}, 32910));
    v.push_back(Menu("about", "fdclient::CAboutDlg", {33001, 33020}, 57664));
    v.push_back(Menu("system-settings", "fdsettings::CDlgSystemSet", {33008, 33032}, 32908));
    v.push_back(Menu("recording-management", "CDlgManageRec", {33008, 33035}, 32887));
    v.push_back(Menu("alarm-linkage", "CDlgAlarmSetup", {33008, 33018}, 32871));
    v.push_back(Menu("alarm-shield", "fdtopbar::CDlgPopupContain", {33008, 69000}, 32938));
    v.push_back(Menu("logo-setup", "fdtopbar::CDlgLogoSetup", {33008, 80009}, 33029));
    v.push_back(Menu("hot-keys", "fdclient::CDlgHotkeySet", {33008, 84603}, 33041));
    {
        // the further-functions popup's web client and fence buttons open no window
        // of this program; its other buttons open the settings windows above
        WindowEntry e = Menu("alarm-linkage-more", "CDlgAlarmSetup", {69313, 30001}, 1004);
        // Menu() has filled in the top bar's reach and open function; both are replaced, because
        // this command belongs to the popup.
        e.reach = Reach::FurtherFunctions;
        // The bar's 1363 is sent, not posted, so the bar has handled it before the popup's own
        // command is queued.
        e.open = [](CWnd& host) {
            if (fdapp::CCorvanaDlg* m = Main(host))
                if (CWnd* bar = m->GetDlgTopTag()) bar->SendMessage(portui::WM_COMMAND, 1363, 0);
            ToFurtherFunctions(host, 1004);
        };
        v.push_back(std::move(e));
    }
    // the device tree's menus
    using R = Reach;
    using K = Kind;
    // Paths of tree entries hold only the item's caption; ReachText puts the step for the device
    // tree's menu in front of it.
    v.push_back(TreeMenu("send-control", "fddevcmd::CDlgSendCtrlSet", R::DeviceMenu, K::ModalDialog, {20036}, 33027));
    v.push_back(TreeMenu("media-files", "fdrecord::CDlgTaskQuery", R::DeviceMenu, K::ModalDialog, {16126}, 33157));
    v.push_back(TreeMenu("parameter-settings", "fdcfg::CDlgParamerConf", R::DeviceMenu, K::ModalDialog, {16080}, 32915));
    v.push_back(TreeMenu("device-status", "CDlgDevInfo", R::DeviceMenu, K::Window, {16078}, 32903));
    v.push_back(TreeMenu("transparent-data", "fddevcmd::CDlgCmdSend", R::DeviceMenu, K::Window, {16124}, 33003));
    v.push_back(TreeMenu("send-file", "fdtransfer::CDlgSendFileToDev", R::DeviceMenu, K::Window, {40043}, 33013));
    v.push_back(TreeMenu("offline-task", "fdofl::CDlgOflTask", R::DeviceMenu, K::ModalDialog, {40100}, 33119));
    // a vehicle whose device takes no firmware file gets the upgrade notice window
    v.push_back(TreeMenu("upgrade", "fdtransfer::CDlgEquipmentPromote", R::DeviceMenu, K::Window, {16079}, 32908));
    // the terminal commands of a JT/T 808 vehicle
    v.push_back(TreeMenu("terminal-text", "CDlgDB", R::DeviceMenu, K::ModalDialog, {83015}, 33071));
    v.push_back(TreeMenu("terminal-vehicle-control", "CDlgDB", R::DeviceMenu, K::ModalDialog, {83022}, 33085));
    // Same caption and class as parameter-settings but another command, so the search selects a
    // vehicle whose menu offers 33159 instead of 32915.
    v.push_back(TreeMenu("terminal-parameters", "fdcfg::CDlgParamerConf", R::DeviceMenu, K::ModalDialog, {16080}, 33159));
    v.push_back(TreeMenu("group-send-command", "fddevcmd::CDlgCmdSend", R::GroupMenu, K::Window, {16076}, 32898));
    v.push_back(TreeMenu("group-fees", "CDlgDevCostsTotal", R::GroupMenu, K::Window, {10026}, 33004));
    return v;
}

QString ReachName(Reach r) {
    switch (r) {
    case Reach::Login: return QStringLiteral("login dialog");
    case Reach::TopBarButton: return QStringLiteral("top bar button");
    case Reach::TopBarMenu: return QStringLiteral("top bar menu");
    case Reach::FurtherFunctions: return QStringLiteral("further-functions popup");
    case Reach::DeviceMenu: return QStringLiteral("vehicle menu of the device tree");
    case Reach::GroupMenu: return QStringLiteral("group menu of the device tree");
    }
    return QString();
}

QString KindName(Kind k) {
    switch (k) {
    case Kind::ModalDialog: return QStringLiteral("dialog");
    case Kind::Popup: return QStringLiteral("popup");
    case Kind::Pane: return QStringLiteral("pane");
    case Kind::Window: return QStringLiteral("window");
    }
    return QString();
}

// A bare bar would end the table cell: "A|B" becomes "A\|B". The text is taken by value because
// replace changes it in place.
QString Cell(QString s) { return s.replace(QLatin1Char('|'), QStringLiteral("\\|")); }

}  // namespace

// Walks Qt's widgets, so it belongs on the GUI thread. If several visible windows have the class,
// the first one in Qt's list is returned.
CWnd* FindShownWindow(const std::string& className) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        CWnd* wnd = CWnd::FromWidget(w);
        if (!wnd) continue;
        int status = 0;
        // Compares the object's actual class, so a derived class does not match its base's name.
        // "N10fdtransfer17CDlgSendFileToDevE" demangles to "fdtransfer::CDlgSendFileToDev", which
        // is why the table needs fully qualified names. The buffer comes from malloc, hence
        // std::free.
        std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(*wnd).name(), nullptr, nullptr, &status),
                                                   std::free);
        if (status == 0 && name && className == name.get()) return wnd;
    }
    return nullptr;
}

bool MenuOffers(const portui::CMenu& menu, UINT command) {
    for (const portui::CMenu::Item& it : menu.items()) {
        // A greyed or disabled submenu is skipped together with everything under it, even if items
        // inside are enabled.
        if (it.flags & (portui::MF_GRAYED | portui::MF_DISABLED)) continue;
        // For a submenu only its contents count; the entry's own id is not compared.
        if (it.popup ? MenuOffers(*it.popup, command) : it.id == command && !(it.flags & portui::MF_SEPARATOR))
            return true;
    }
    return false;
}

const std::vector<WindowEntry>& Windows() {
    // Built on the first call and not changed afterwards, so references and the pointers from
    // FindWindow stay valid while the program runs.
    static const std::vector<WindowEntry> all = Build();
    return all;
}

const WindowEntry* FindWindow(const std::string& key) {
    for (const WindowEntry& e : Windows())
        if (e.key == key) return &e;
    return nullptr;
}

QString ReachText(const WindowEntry& e, const std::function<QString(int)>& text) {
    // For system-settings the steps are "Main window", text(33008) and text(33032); for
    // send-control they are "Main window", the vehicle menu's phrase and text(20036).
    QStringList steps;
    steps << (e.reach == Reach::Login ? QStringLiteral("Login") : QStringLiteral("Main window"));
    if (e.reach == Reach::DeviceMenu) steps << QStringLiteral("a vehicle's menu in the device tree");
    if (e.reach == Reach::GroupMenu) steps << QStringLiteral("a group's menu in the device tree");
    for (int n : e.path) steps << text(n);
    return steps.join(QStringLiteral(" › "));
}

std::string WindowTableMarkdown(const std::function<QString(int)>& text) {
    std::ostringstream out;
    out << "| Window | Class | Reached by | Through | Command | Kind |\n";
    out << "|---|---|---|---|---|---|\n";
    for (const WindowEntry& e : Windows()) {
        // The last caption names the window, so rows can share a name, as the two entries ending
        // in 16080 do.
        const QString name = e.path.empty() ? QString::fromStdString(e.key) : text(e.path.back());
        // Texts from the language file go through Cell; the class name is written as it is, which
        // works as long as no name in the table contains a bar.
        out << "| " << Cell(name).toStdString() << " | `" << e.className << "` | "
            << Cell(ReachText(e, text)).toStdString() << " | " << ReachName(e.reach).toStdString() << " | "
            << (e.command ? std::to_string(e.command) : std::string("–")) << " | " << KindName(e.kind).toStdString()
            << " |\n";
    }
    return out.str();
}

}  // namespace fdwindows
