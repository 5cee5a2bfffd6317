/*
 * Steps that a long scripted run uses to drive the fleet client through its own windows: picking
 * vehicles, choosing tree menu commands, searching recordings, sending texts, sending offline
 * configurations and changing the language. Most steps select a tree row first, because
 * TreeCommand right-clicks whatever row is selected. A command that opens a modal dialog does not
 * return until that dialog closes, so the step queues a script for the dialog beforehand and the
 * script does the work inside it. Problems are reported through day.Fail, which does not stop the
 * step by itself; results come back as return values.
 */
#include "day_steps.h"

#include <QtCore/QRect>

#include <algorithm>
#include <set>

#include "client/app/main_launchers.h"
#include "client/app/main_tools.h"
#include "client/controls/dlg_loading.h"
#include "client/devcmd/config/dlg_paramer_conf.h"
#include "client/devcmd/dlg_cmd_send.h"
#include "client/devcmd/offline/dlg_ofl_task.h"
#include "client/devcmd/offline/dlg_send_offline_dev_conf.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/record/dlg_rec_search.h"
#include "client/record/dlg_rec_search_condition.h"
#include "client/record/dlg_rec_search_info.h"
#include "client/settings/window/dlg_sys_param.h"
#include "client/settings/window/dlg_system_set.h"
#include "client/settings/window/page_base.h"
#include "client/windows/window_registry.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/controls/check_tree_ctrl.h"
#include "foundation/language.h"
#include "port/ui/testing/uitest.h"

namespace fde2e {

using portui::CDialog;
using portui::CWnd;
using portui::UINT;

namespace {

// Null when there is no main window or it has no device pane, so callers test the result before
// touching the tree.
fddevtree::CDlgPaneDev* DevPane(const Day& day) {
    return day.main ? static_cast<fddevtree::CDlgPaneDev*>(day.main->GetPaneDev()) : nullptr;
}

// Failure messages are built as std::string, while window texts are QString.
std::string Str(const QString& s) { return s.toStdString(); }

}  // namespace

// Looks the text up in the client's current language, so a check against a window's text does not
// depend on which language is in use.
QString LangText(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

// Looks for a visible loading window among the live dialogs, matching on the template id. A
// loading window that exists but is hidden does not count as waiting.
bool Waiting() {
    for (const portui::DialogEntry& e : portui::LiveDialogs()) {
        auto* d = dynamic_cast<CDialog*>(CWnd::FromHandle(e.dialog));
        if (d && d->dlgTemplate().id == fdclient::CDlgLoading::IDD && d->IsWindowVisible()) return true;
    }
    return false;
}

// Finds the vehicle's tree item and makes it the selected row, which TreeCommand then works on.
// Work posted by the selection change is run before returning, so a command that follows meets a
// settled pane. A vehicle without an item is reported and gives false.
bool SelectVehicle(const Day& day, int vehicleId) {
    fddevtree::CDlgPaneDev* pane = DevPane(day);
    const portui::HTREEITEM item = pane ? fddevtree::CDevCtrlMgr::Instance().FindDevItem(&pane->Tree(), fleetbase::VehicleId(vehicleId)) : nullptr;
    if (!item) {
        day.Fail("vehicle " + std::to_string(vehicleId) + " is not in the tree");
        return false;
    }
    pane->Tree().SelectItem(item);
    uitest::RunPosted();
    return true;
}

// Precondition: the wanted row is already selected. Nothing is returned, so a caller that needs to
// know whether the command took effect must look at its result, as InParamDialog does with its
// opened flag.
void TreeCommand(const Day& day, UINT command) {
    const std::string what = "menu command " + std::to_string(command);
    fddevtree::CDlgPaneDev* pane = DevPane(day);
    if (!pane) {
        day.Fail(what + ": no device pane");
        return;
    }
    // the selected row scrolled into view and right-clicked on its label: the tree's own
    // menu comes up for that row and the command is chosen in it with the keyboard (the
    // menu's choice reaches the pane as the menu sends it)
    fdui::CDGTreeCtrl& tree = pane->Tree();
    const portui::HTREEITEM item = tree.GetSelectedItem();
    if (!item) {
        day.Fail(what + ": no row is selected");
        return;
    }
    // Scrolling comes before the rectangle is read, since it moves the row; a rectangle taken
    // earlier would put the click on another row.
    tree.EnsureVisible(item);
    uitest::RunPosted();
    const QRect label = tree.GetItemRect(item);  // the row's label, in the tree's client coordinates
    if (label.isEmpty()) {
        day.Fail(what + ": the selected row is not shown");
        return;
    }
    // The row's identity is noted before the click, so that it can be compared with the row the
    // menu was really built for.
    const devtree_dialogs::DevPaneSel row = pane->SelOf(item);
    // The list of shown menus grows over the run, so the count before the click is also the index
    // of the first new menu: with 4 menus recorded so far, this row's menu is menus[4].
    const size_t menusBefore = uitest::ShownMenus().size();
    // The choice is queued before the click, because the menu comes up while the click and its
    // posted work are being handled.
    uitest::ChooseNextMenu(command);
    uitest::RightClick(tree, label.center());
    uitest::RunPosted();
    const std::vector<std::vector<UINT>> menus = uitest::ShownMenus();
    if (menus.size() == menusBefore) {
        day.Fail(what + ": a right click on the selected row showed no menu");
        return;
    }
    const devtree_dialogs::DevPaneSel menuFor = pane->MenuItemNow();
    // A mismatch is reported but the function goes on, so the check of the offered commands below
    // still runs.
    if (menuFor.kind != row.kind || menuFor.id != row.id || menuFor.channel != row.channel)
        day.Fail(what + ": the menu was built for another row");
    const std::vector<UINT>& offered = menus[menusBefore];  // the row's menu (a command may show others)
    if (std::find(offered.begin(), offered.end(), command) == offered.end())
        day.Fail(what + ": the row's menu does not offer it (" + std::to_string(offered.size()) + " items)");
}

QString ItemText(CWnd& parent, UINT id) {
    CWnd* w = parent.GetDlgItem(id);
    return w ? w->GetWindowText() : QStringLiteral("<none>");
}

// Replaces the control's whole text. A missing control gives false without a failure being
// reported; that is left to the caller.
bool TypeInto(CWnd& parent, UINT id, const QString& text) {
    CWnd* w = parent.GetDlgItem(id);
    if (!w) return false;
    w->SetWindowText(text);
    return true;
}

// Scans the ids upwards, both ends included, and stops once count are found. With ids 2, 4 and 5
// online, a call for 1 to 5 with count 2 gives {2, 4}. The result is shorter than count when too
// few are online, so callers must check its size.
std::vector<int> OnlineVehicles(int first, int last, size_t count) {
    std::vector<int> ids;
    for (int id = first; id <= last && ids.size() < count; ++id) {
        const FleetHandle vehicle = COMMONMGRVEHI_FindDvsDeviceByID(id);
        const FleetHandle device = vehicle ? COMMONVEHICLE_GetDevInfo(vehicle, 1) : FleetHandle(0);
        if (device && COMMONDEV_GetDevInt(device, 15) != 0) ids.push_back(id);
    }
    return ids;
}

// Opens the parameter dialog for the selected row, waits until ready accepts the plug-in's view,
// then runs body while the dialog is still open. The references given to body are valid only
// during that call. The result is true when the dialog opened and the view became ready; it says
// nothing of how body fared.
bool InParamDialog(const Day& day, UINT command, const std::function<bool(CWnd&)>& ready,
                   const std::function<void(fdcfg::CDlgParamerConf&, CWnd&)>& body, const std::function<void()>& modals) {
    bool opened = false, shown = false;
    // Queued before TreeCommand, which opens the dialog. The script holds references to locals
    // here, so an unused one is cleared after the command rather than left for a later dialog.
    uitest::ScriptNextModal(
        [&](CDialog& d) {
            auto* dlg = dynamic_cast<fdcfg::CDlgParamerConf*>(&d);
            if (!dlg) {
                day.Fail("the command opened dialog " + std::to_string(d.dlgTemplate().id));
                d.EndDialog(portui::IDCANCEL);
                return;
            }
            opened = true;
            // Runs before the wait, so that scripts it queues are in place for dialogs that come
            // up while the view is loading.
            if (modals) modals();
            CWnd* view = nullptr;
            shown = uitest::RunUntil(
                [&] {
                    // The view is looked up again on each pass, as it may not exist yet when the
                    // dialog opens; ready is called only once there is a view.
                    CWnd* frame = dlg->GetDlgItem(fdcfg::CDlgParamerConf::IDC_FRAME);
                    view = frame ? frame->GetDlgItem(1000) : nullptr;
                    return view && ready(*view);
                },
                30000);
            uitest::RunPosted();
            // Leftover scripts from modals() are dropped here; otherwise the first dialog opened
            // by body would be answered by one of them.
            uitest::ClearModalScripts();
            if (!shown)
                day.Fail(std::string("the plug-in's view did not show the device's parameters (plug-in ") +
                         (dlg->plugin() ? "chosen" : "none") + ", view " + (view ? "made" : "missing") + ", " +
                         (Waiting() ? "waiting" : "not waiting") + ")");
            else
                body(*dlg, *view);
            uitest::ClearModalScripts();
            // The body may already have closed the dialog, so it is ended only if its window
            // exists and its modal loop still runs. Without this the command below would not
            // return.
            if (d.GetSafeHwnd() && d.IsRunningModal()) d.EndDialog(portui::IDCANCEL);
        },
        180000);
    TreeCommand(day, command);
    uitest::ClearModalScripts();
    if (!opened) day.Fail("menu command " + std::to_string(command) + " opened no parameter dialog");
    return opened && shown;
}

// ---- recordings ----

int SearchRecordings(const Day& day, const std::vector<int>& vehicles,
                     const std::function<void(int, fdrecord::CDlgRecSearchInfo&)>& each) {
    // The search controls are reached through the recording page, so the layout is switched first
    // and the page must be visible before anything is searched.
    day.main->SwitchLayout(5, 0);
    fdrecord::CDlgRecSearch* rec = day.main->GetDlgRecSearch();
    if (!rec || !rec->IsWindowVisible()) {
        day.Fail("the recording page did not open");
        return 0;
    }
    fdrecord::CDlgRecSearchCondition& cond = *rec->GetSearchCondition();
    fdrecord::CDlgRecSearchInfo& info = *rec->GetSearchInfo();
    int found = 0;
    for (int vehicle : vehicles) {
        cond.SetSearchDevice(fleetbase::VehicleId(vehicle), -1);
        cond.OnSearch();
        // A search that does not end stops the whole run of vehicles: the total so far is returned
        // and the remaining vehicles are not searched.
        if (!uitest::RunUntil([&] { return !cond.IsSearching(); }, 60000)) {
            day.Fail("the search for vehicle " + std::to_string(vehicle) + " did not end");
            return found;
        }
        // An empty result is a failure, yet the callback still runs and the loop goes on to the
        // next vehicle.
        if (info.results().size() == 0) day.Fail("no recordings of vehicle " + std::to_string(vehicle));
        if (each) each(vehicle, info);
        // Adds up over the vehicles: searches with 3 and 5 results return 8.
        found += info.results().size();
    }
    return found;
}

// ---- a text to many vehicles ----

namespace {

// Null when there are no main tools, no tool window, or the tool's window is of another class;
// callers test for it.
fddevcmd::CDlgCmdSend* CmdSend(const Day& day) {
    IToolWindow* tool = day.main->GetMainTools() ? day.main->GetMainTools()->launchers().Ensure(ToolId::CmdSend) : nullptr;
    return tool ? dynamic_cast<fddevcmd::CDlgCmdSend*>(tool->Wnd()) : nullptr;
}

}  // namespace

// Ticks exactly the given vehicles, opens the fleet's text command, sends the text and waits for
// the rows to fill. The result separates rows listed, rows with some answer, and rows whose answer
// is the success text.
TextAnswers SendText(const Day& day, const std::vector<int>& vehicles, const QString& text, int waitMs) {
    TextAnswers a;
    fddevtree::CDlgPaneDev* pane = DevPane(day);
    if (!pane) {
        day.Fail("no device pane");
        return a;
    }
    fdui::CDGTreeCtrl& tree = pane->Tree();
    // the whole fleet unticked with the root's "uncheck all", then the vehicles ticked
    const portui::HTREEITEM root = fddevtree::CDevCtrlMgr::GetLastRootItem(&tree);
    if (!root) {
        day.Fail("the tree has no fleet");
        return a;
    }
    // TreeCommand acts on the selected row, so the root must be selected for the command to reach
    // the whole fleet.
    tree.SelectItem(root);
    TreeCommand(day, 33302);
    // A tick left from earlier would put vehicles that were not asked for into the command
    // window's list.
    if (fdui::CCheckTreeOps::GetCheckIndex(tree, root) != int(fdui::kTreeUnchecked)) day.Fail("uncheck all left ticks");
    std::set<int> ticked;
    for (int id : vehicles) {
        const portui::HTREEITEM item = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&tree, fleetbase::VehicleId(id));
        if (!item) {
            day.Fail("vehicle " + std::to_string(id) + " is not in the tree");
            continue;
        }
        // A tree item keeps its state image index in bits 12 to 15 of its state, hence the shift
        // of the check value.
        tree.SetItemCheck(item, fdui::kTreeChecked << 12);
        // Being a set, it counts a vehicle given twice once, and vehicles missing from the tree
        // are left out. It is what the command window's list is compared with.
        ticked.insert(id);
        // the operator's clicks come one after the other: the program's own work between
        // them runs
        if (ticked.size() % 20 == 0) uitest::RunPosted();
    }
    uitest::RunPosted();

    // The fleet's text command: the command window lists the ticked vehicles' recorders.
    tree.SelectItem(root);
    TreeCommand(day, 32898);
    fddevcmd::CDlgCmdSend* dlg = CmdSend(day);
    if (!dlg || !dlg->IsWindowVisible()) {
        day.Fail("the fleet's text command opened no command window");
        return a;
    }
    a.rows = dlg->list().GetItemCount();
    std::set<int> listed;
    for (int row = 0; row < a.rows; ++row) {
        // Each row carries a recorder's id, which is mapped back to its vehicle. With three
        // vehicles ticked, one of them with two recorders, there are 4 rows but 3 entries in
        // listed, so the sets still match.
        const FleetHandle vehicle = COMMONMGRVEHI_FindVechicleFromDevID(int(dlg->list().GetItemData(row)));
        if (vehicle) listed.insert(COMMONVEHICLE_GetDevInt(vehicle, 1));
    }
    if (listed != ticked)
        day.Fail(std::to_string(a.rows) + " rows for " + std::to_string(listed.size()) + " vehicles, " +
                 std::to_string(ticked.size()) + " ticked");

    // The text goes to every listed recorder; each row shows its answer.
    dlg->SetDlgItemText(fddevcmd::CDlgCmdSend::IDC_TEXT, text);
    dlg->SendMessage(portui::WM_COMMAND, portui::IDOK, 0);
    // Counts rows with text in the answer column, whatever it says; a refusal counts as answered
    // too.
    auto answered = [&] {
        int n = 0;
        for (int row = 0; row < a.rows; ++row)
            n += !dlg->list().GetItemText(row, fddevcmd::CDlgCmdSend::kAnswer).isEmpty();
        return n;
    };
    // Running out of time is reported, but the counts below are still taken, so the caller sees
    // how far the sending got. With no rows the wait ends at once, as 0 equals 0.
    if (!uitest::RunUntil([&] { return answered() == a.rows; }, waitMs))
        day.Fail(std::to_string(answered()) + " of " + std::to_string(a.rows) + " answered");
    a.answered = answered();
    const QString done = LangText(69514);
    // Success is recognised by the text the row shows, so it has to be compared in the client's
    // current language.
    for (int row = 0; row < a.rows; ++row) a.done += dlg->list().GetItemText(row, fddevcmd::CDlgCmdSend::kAnswer) == done;
    return a;
}

CWnd* TextWindow(const Day& day) { return CmdSend(day); }

// Only hides the window; it is not destroyed here.
void HideTextWindow(const Day& day) {
    if (fddevcmd::CDlgCmdSend* dlg = CmdSend(day)) dlg->ShowWindow(portui::SW_HIDE);
}

// ---- an offline configuration ----

bool SetVehicleOnline(const Day& day, int vehicleId, bool online, int waitMs) {
    // A vehicle may have several recorders, so the ids of all of them are collected and each is
    // switched at the simulator. The step then waits for the client itself to show the new state.
    const FleetHandle vehicle = COMMONMGRVEHI_FindDvsDeviceByID(vehicleId);
    FleetHandle* devices = nullptr;
    int count = 0;
    if (vehicle) COMMONVEHICLE_GetDevList(vehicle, &devices, count);
    std::vector<std::string> idnos;
    for (int i = 0; i < count; ++i)
        if (const char* idno = COMMONDEV_GetIDNOForChar(devices[i])) idnos.emplace_back(idno);
    // The list was handed out by the library and goes back through its own release call; the ids
    // have been copied into strings by then.
    if (devices) LIBCOMMON_Release(devices);
    const std::string what = "vehicle " + std::to_string(vehicleId) + (online ? " online" : " offline");
    if (idnos.empty()) {
        day.Fail("no recorders of " + what);
        return false;
    }
    for (const std::string& idno : idnos)
        if (!day.console || !day.console((online ? "online " : "offline ") + idno)) {
            // The first refusal ends the step. Recorders switched before it stay switched, so the
            // vehicle can be left partly changed.
            day.Fail("the simulator did not take " + idno + (online ? " online" : " offline"));
            return false;
        }
    // The simulator taking the command is not enough: later steps rely on the client's view, so
    // its own vehicle state is polled until it agrees.
    if (!uitest::RunUntil([&] { return (COMMONVEHICLE_GetDevInt(vehicle, 17) != 0) == online; }, waitMs)) {
        day.Fail("the client does not show " + what);
        return false;
    }
    return true;
}

namespace {

bool NameShown(CWnd& view) {
    return view.GetDlgItem(kChannelNameBox) && !ItemText(view, kChannelNameBox).isEmpty() && !Waiting();
}

}  // namespace

// Opens the model vehicle's parameters, types the name and sends them to the target through the
// offline sender. Three dialogs are nested: parameters, sender, vehicle picker, each with a script
// queued by the one outside it. Returns the sent file's name, or an empty string if the sending
// did not get that far.
std::string SendOfflineConfiguration(const Day& day, int model, int target, const QString& name, const char* screen) {
    std::string sentFile;
    if (!SelectVehicle(day, model)) return sentFile;
    InParamDialog(day, 32915, NameShown, [&](fdcfg::CDlgParamerConf& dlg, CWnd& view) {
        TypeInto(view, kChannelNameBox, name);
        bool opened = false;
        uitest::ScriptNextModal(
            [&](CDialog& d) {
                auto* sender = dynamic_cast<fdofl::CDlgSendOfflineDevConf*>(&d);
                if (!sender) {
                    day.Fail("save to devices opened dialog " + std::to_string(d.dlgTemplate().id));
                    d.EndDialog(portui::IDCANCEL);
                    return;
                }
                opened = true;
                // the target vehicle picked from the fleet and ticked
                uitest::ScriptNextModal(
                    [&](CDialog& p) {
                        auto* picker = dynamic_cast<::CDlgDevList*>(&p);
                        // the operator picks the vehicle in the search box while a large
                        // fleet still fills the tree: it is selected once its item is in
                        if (picker) picker->SelectDevice(fleetbase::VehicleId(target));
                        if (picker && !uitest::RunUntil([&] { return !picker->Filling(); }, 60000))
                            day.Fail("the device picker's tree did not fill");
                        // Searched only after the wait for filling, since the item may not exist
                        // earlier. A dialog of the wrong class leaves the item null as well, so
                        // one test below covers both cases.
                        const portui::HTREEITEM item =
                            picker ? fddevtree::CDevCtrlMgr::Instance().FindDevItem(&picker->Tree(), fleetbase::VehicleId(target)) : nullptr;
                        if (item && picker->Tree().GetSelectedItem() != item)
                            day.Fail("the vehicle picked in the search box is not selected");
                        if (!item) {
                            day.Fail("vehicle " + std::to_string(target) + " could not be picked");
                            p.EndDialog(portui::IDCANCEL);
                            return;
                        }
                        picker->Tree().SetItemCheck(item, fdui::kTreeChecked << 12);
                        uitest::Click(*picker, portui::IDOK);
                    },
                    60000);
                // The click opens the picker, which the script queued above answers; afterwards
                // the sender's list should hold the vehicle.
                uitest::Click(*sender, fdofl::COflSendBase::IDC_ADD);
                uitest::RunPosted();
                uitest::ClearModalScripts();
                // The count is tested first, so row 0 is read only when it exists.
                if (sender->devices().GetItemCount() != 1 ||
                    COMMONVEHICLE_GetDevInt(FleetHandle(sender->devices().GetItemData(0)), 1) != target) {
                    day.Fail("the sender lists " + std::to_string(sender->devices().GetItemCount()) +
                             " vehicles, not the one picked");
                } else {
                    uitest::Click(*sender, portui::IDOK);  // send
                    if (!uitest::RunUntil(
                            [&] {
                                return !sender->working() &&
                                       sender->currentStep() == fdofl::COflSendBase::IDC_STEP_FINISH;
                            },
                            60000))
                        day.Fail("the offline send did not finish");
                    else if (sender->devices().GetItemText(0, fdofl::COflSendBase::kState) != LangText(40217))
                        day.Fail("the sender's row says \"" +
                                 Str(sender->devices().GetItemText(0, fdofl::COflSendBase::kState)) + "\"");
                    else
                        sentFile = sender->record().fileName;
                    // Taken after a failed send as well as a good one, so the picture shows the
                    // state the sender ended in.
                    if (screen) day.Screen(screen);
                }
                uitest::Click(*sender, portui::IDCANCEL);  // close
                uitest::RunPosted();
                // If the close button did not end the sender, it is ended here; the parameter
                // dialog's script is waiting for it to return.
                if (sender->GetSafeHwnd() && sender->IsRunningModal()) sender->EndDialog(portui::IDCANCEL);
            },
            120000);
        uitest::Click(dlg, fdcfg::CDlgParamerConf::IDC_SAVE_DEVICES);
        uitest::RunPosted();
        uitest::ClearModalScripts();
        if (!opened) day.Fail("save to devices opened no offline sender");
    });
    return sentFile;
}

// Opens the vehicle's offline task window, reads its title and file name and closes it again. The
// shown flag tells a window that never opened from one with empty texts.
OfflineTaskShown ShowOfflineTask(const Day& day, int vehicle, const char* screen) {
    OfflineTaskShown shown;
    if (!SelectVehicle(day, vehicle)) return shown;
    uitest::ScriptNextModal(
        [&](CDialog& d) {
            auto* dlg = dynamic_cast<fdofl::CDlgOflTask*>(&d);
            if (!dlg) {
                day.Fail("the offline task command opened dialog " + std::to_string(d.dlgTemplate().id));
                d.EndDialog(portui::IDCANCEL);
                return;
            }
            shown.shown = true;
            // On a timeout the title and file are still read, so they may be what the window held
            // before the task arrived.
            if (!uitest::RunUntil([&] { return !dlg->busy(); }, 30000)) day.Fail("the offline task was not read");
            shown.title = dlg->GetWindowText();
            shown.file = ItemText(*dlg, fdofl::CDlgOflTask::IDC_FILE);
            if (screen) day.Screen(screen);
            uitest::Click(*dlg, fdofl::CDlgOflTask::IDC_CANCEL);
            uitest::RunPosted();
            if (d.GetSafeHwnd() && d.IsRunningModal()) d.EndDialog(portui::IDCANCEL);
        },
        60000);
    TreeCommand(day, 33119);
    uitest::ClearModalScripts();
    if (!shown.shown) day.Fail("the device menu's offline task opened no window");
    return shown;
}

QString ReadChannelName(const Day& day, int vehicle, const char* screen) {
    QString name = QStringLiteral("<none>");
    if (!SelectVehicle(day, vehicle)) return name;
    InParamDialog(day, 32915, NameShown, [&](fdcfg::CDlgParamerConf&, CWnd& view) {
        name = ItemText(view, kChannelNameBox);
        if (screen) day.Screen(screen);
    });
    return name;
}

// ---- settings ----

bool ChooseLanguage(const Day& day, int language, const char* screen) {
    const fdwindows::WindowEntry* entry = fdwindows::FindWindow("system-settings");
    if (!entry || !entry->open) {
        day.Fail("no system settings in the program's windows");
        return false;
    }
    bool opened = false, taken = false;
    uitest::ScriptNextModal(
        [&](CDialog& d) {
            auto* dlg = dynamic_cast<fdsettings::CDlgSystemSet*>(&d);
            fdsettings::CDlgSysParam* page = dlg ? dlg->GetParamPage() : nullptr;
            portui::CComboBox* lang = page ? fdsettings::Combo(*page, fdsettings::CDlgSysParam::IDC_LANG) : nullptr;
            opened = dlg != nullptr;
            // The language is a zero-based index into the list, so index 2 needs at least 3
            // entries. A missing dialog, page or list ends up here too, reported as 0 languages.
            if (!lang || lang->GetCount() <= language) {
                day.Fail("the settings window offers " + std::to_string(lang ? lang->GetCount() : 0) + " languages");
            } else {
                lang->SetCurSel(language);
                if (screen) day.Screen(screen);
                uitest::Click(*page, fdsettings::kIdSave);
                uitest::RunPosted();
                // The settings count as taken when saving closed the window; one still running
                // after the click and its posted work did not accept them.
                taken = !d.IsRunningModal();
            }
            // The close is posted, not handled on the spot, so it is dealt with after this script
            // has returned.
            if (d.GetSafeHwnd() && d.IsRunningModal()) d.PostMessage(portui::WM_CLOSE);
        },
        60000);
    // Called directly through the window registry, not through a menu. The script queued above
    // must already be waiting, as it acts on the dialog opened here.
    entry->open(*day.main);
    uitest::RunPosted();
    uitest::ClearModalScripts();
    if (!opened) day.Fail("the settings menu opened no system settings");
    else if (!taken) day.Fail("the system settings did not take the language");
    return opened && taken;
}

}  // namespace fde2e
