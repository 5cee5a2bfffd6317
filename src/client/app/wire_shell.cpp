#include "client/alarm/ui/dlg_pane_event.h"
#include "client/app/corvana_dlg.h"
#include "client/app/wiring.h"
#include "client/shell3/dlg_popup_contain.h"
#include "client/shell3/dlg_snapshot.h"
#include "client/shell4/shell4.h"
#include "port/codepage.h"

namespace fdapp {

using namespace portui;

namespace {
CDlgPaneEvent* EventPane(CCorvanaDlg& frame) { return static_cast<CDlgPaneEvent*>(frame.GetPaneEvent()); }
// what was wired, to unwire it
fdshell3::CDlgSnapshot* g_snapshot = nullptr;
CShell4* g_shell4 = nullptr;
CDlgPaneEvent* g_events = nullptr;
}  // namespace

void WireShell(CCorvanaDlg& frame) {
    fdshell3::CDlgSnapshot* snapshot = frame.GetDlgSnapshot();
    CDlgPaneEvent* events = EventPane(frame);
    g_snapshot = snapshot;
    g_shell4 = frame.GetShell4();
    g_events = events && events->m_hWnd ? events : nullptr;
    if (g_shell4 && snapshot)
        g_shell4->launchers().showSnapshot = [snapshot](int devId, int, const std::string& path) {
            snapshot->SetDevChn(devId, 0);
            snapshot->SetPicture(path);
            snapshot->CenterWindow();
            snapshot->ShowWindow(SW_SHOW);
        };
    if (!g_events) return;
    // (the device picture and capture hooks are the alarm area's)
    EventPaneHooks& h = g_events->Hooks();
    if (snapshot) {
        // the viewer's arrows step through the event pane's picture rows
        snapshot->SetRowStepper([events](int delta) {
            // the left arrow (+1) is the row below, the right one the row above
            events->SelectEventRow(events->GetSelectedEventRow() + delta);
        });
        h.saveToCaptureFolder = [snapshot](int devId, int channel, const std::wstring& path) {
            snapshot->SetDevChn(devId, channel);
            snapshot->SetCapturedFile(port::WideToUtf8(path));
            snapshot->SaveToCaptureFolder();
            return snapshot->picturePath().empty() ? path : port::Utf8ToWide(snapshot->picturePath());
        };
        h.showPicture = [snapshot](int devId, int channel, const std::wstring& caption, const std::wstring& path) {
            snapshot->SetDevChn(devId, channel);
            snapshot->SetExtraTitle(QString::fromStdWString(caption));
            snapshot->UpdateCaption();
            snapshot->SetPicture(port::WideToUtf8(path));
            snapshot->ShowWindow(SW_SHOW);
        };
        h.snapshotVisible = [snapshot] { return snapshot->widget() && snapshot->IsWindowVisible(); };
    }
    // custom alarms of the plug-in page: its page, then the record
    h.sendPluginPage = [&frame](const _tagGPSVehicleAlarm& alarm, int subType) {
        const int index = frame.GetWshPluginIndex();
        if (index < 0) return;
        frame.SwitchLayout(7, index);
        if (fdshell3::CDlgPaneReport* page = frame.GetPluginPage(index)) page->SendPluginMsg(&alarm, subType);
    };
    h.showShieldSettings = [&frame] { fdshell3::RunAlarmShieldSettings(&frame); };
}

void UnwireShell() {
    if (g_snapshot) g_snapshot->SetRowStepper(nullptr);
    if (g_shell4) g_shell4->launchers().showSnapshot = nullptr;
    g_snapshot = nullptr;
    g_shell4 = nullptr;
    if (g_events) {
        EventPaneHooks& h = g_events->Hooks();
        h.saveToCaptureFolder = nullptr;
        h.showPicture = nullptr;
        h.snapshotVisible = nullptr;
        h.sendPluginPage = nullptr;
        h.showShieldSettings = nullptr;
    }
    g_events = nullptr;
}

}  // namespace fdapp
