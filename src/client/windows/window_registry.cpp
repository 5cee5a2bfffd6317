#include "window_registry.h"

#include <sstream>

#include "client/app/main_window.h"

namespace fdwindows {

using portui::CWnd;
using portui::UINT;

namespace {

fdapp::CCorvanaDlg* Main(CWnd& host) { return dynamic_cast<fdapp::CCorvanaDlg*>(&host); }

// The top bar's buttons and the commands its menus carry go to the bar; its menus
// are opened by hovering over the menu buttons and send the item's command there.
void ToTopBar(CWnd& host, UINT command) {
    if (fdapp::CCorvanaDlg* m = Main(host))
        if (CWnd* bar = m->GetDlgTopTag()) bar->PostMessage(portui::WM_COMMAND, command, 0);
}

void ToFurtherFunctions(CWnd& host, UINT command) {
    if (fdapp::CCorvanaDlg* m = Main(host))
        if (CWnd* popup = m->GetDlgOtherSet()) popup->PostMessage(portui::WM_COMMAND, command, 0);
}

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
    e.shown = [](CWnd& host) { return &host; };
    return e;
}

std::vector<WindowEntry> Build() {
    std::vector<WindowEntry> v;
    {
        WindowEntry e;
        e.key = "login";
        e.className = "fdapp::CDlgLogin";
        e.reach = Reach::Login;
        e.kind = Kind::ModalDialog;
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
        e.shown = [](CWnd& host) { return Main(host) ? Main(host)->GetDlgOtherSet() : nullptr; };
        v.push_back(std::move(e));
    }
    v.push_back(Menu("change-password", "fdtopbar::CDlgModifyUsrPsw", {33001, 33042}, 32910));
    v.push_back(Menu("about", "fdclient::CAboutDlg", {33001, 33020}, 57664));
    v.push_back(Menu("system-settings", "fdsettings::CDlgSystemSet", {33008, 33032}, 32908));
    v.push_back(Menu("recording-management", "CDlgManageRec", {33008, 33035}, 32887));
    v.push_back(Menu("alarm-linkage", "fdtopbar::CDlgAlarmSetup", {33008, 33018}, 32871));
    v.push_back(Menu("alarm-shield", "fdtopbar::CDlgPopupContain", {33008, 69000}, 32938));
    v.push_back(Menu("logo-setup", "fdtopbar::CDlgLogoSetup", {33008, 80009}, 33029));
    v.push_back(Menu("hot-keys", "fdclient::CDlgHotkeySet", {33008, 84603}, 33041));
    {
        // the further-functions popup's web client and fence buttons open no window
        // of this program; its other buttons open the settings windows above
        WindowEntry e = Menu("alarm-linkage-more", "fdtopbar::CDlgAlarmSetup", {69313, 30001}, 1004);
        e.reach = Reach::FurtherFunctions;
        e.open = [](CWnd& host) {
            if (fdapp::CCorvanaDlg* m = Main(host))
                if (CWnd* bar = m->GetDlgTopTag()) bar->SendMessage(portui::WM_COMMAND, 1363, 0);
            ToFurtherFunctions(host, 1004);
        };
        v.push_back(std::move(e));
    }
    return v;
}

QString ReachName(Reach r) {
    switch (r) {
    case Reach::Login: return QStringLiteral("login dialog");
    case Reach::TopBarButton: return QStringLiteral("top bar button");
    case Reach::TopBarMenu: return QStringLiteral("top bar menu");
    case Reach::FurtherFunctions: return QStringLiteral("further-functions popup");
    }
    return QString();
}

QString KindName(Kind k) {
    switch (k) {
    case Kind::ModalDialog: return QStringLiteral("dialog");
    case Kind::Popup: return QStringLiteral("popup");
    case Kind::Pane: return QStringLiteral("pane");
    }
    return QString();
}

QString Cell(QString s) { return s.replace(QLatin1Char('|'), QStringLiteral("\\|")); }

}  // namespace

const std::vector<WindowEntry>& Windows() {
    static const std::vector<WindowEntry> all = Build();
    return all;
}

const WindowEntry* FindWindow(const std::string& key) {
    for (const WindowEntry& e : Windows())
        if (e.key == key) return &e;
    return nullptr;
}

QString ReachText(const WindowEntry& e, const std::function<QString(int)>& text) {
    QStringList steps;
    steps << (e.reach == Reach::Login ? QStringLiteral("Login") : QStringLiteral("Main window"));
    for (int n : e.path) steps << text(n);
    return steps.join(QStringLiteral(" › "));
}

std::string WindowTableMarkdown(const std::function<QString(int)>& text) {
    std::ostringstream out;
    out << "| Window | Class | Reached by | Through | Command | Kind |\n";
    out << "|---|---|---|---|---|---|\n";
    for (const WindowEntry& e : Windows()) {
        const QString name = e.path.empty() ? QString::fromStdString(e.key) : text(e.path.back());
        out << "| " << Cell(name).toStdString() << " | `" << e.className << "` | "
            << Cell(ReachText(e, text)).toStdString() << " | " << ReachName(e.reach).toStdString() << " | "
            << (e.command ? std::to_string(e.command) : std::string("–")) << " | " << KindName(e.kind).toStdString()
            << " |\n";
    }
    return out.str();
}

}  // namespace fdwindows
