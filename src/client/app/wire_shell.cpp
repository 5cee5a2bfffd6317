#include "client/alarm/ui/dlg_pane_event.h"
#include "client/alarm/ui/pending_event_pane_hooks.h"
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
}  // namespace

void WireShell(CCorvanaDlg& frame) {
    fdshell3::CDlgSnapshot* snapshot = frame.GetDlgSnapshot();
    CDlgPaneEvent* events = EventPane(frame);
    g_snapshot = snapshot;
    g_shell4 = frame.GetShell4();
    EventPaneHooks& h = PendingEventPaneHooks();
    if (snapshot && events) {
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
    if (g_shell4) {
        CShell4* shell4 = g_shell4;
        // the main window's device picture of an alarm (type 130): downloaded, then
        // shown in the viewer
        h.showDevicePicture = [shell4](const _tagGPSVehicleAlarm& alarm) {
            shell4->launchers().ShowDevicePicture(alarm);
        };
        h.capturePicture = [shell4](int vehiId) { shell4->launchers().CaptureDevicePicture(vehiId, 0); };
    }
    if (g_shell4 && snapshot)
        g_shell4->launchers().showSnapshot = [snapshot](int devId, int, const std::string& path) {
            snapshot->SetDevChn(devId, 0);
            snapshot->SetPicture(path);
            snapshot->CenterWindow();
                snapshot->ShowWindow(SW_SHOW);
            };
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
    EventPaneHooks& h = PendingEventPaneHooks();
    h.saveToCaptureFolder = nullptr;
    h.showPicture = nullptr;
    h.snapshotVisible = nullptr;
    h.sendPluginPage = nullptr;
    h.showShieldSettings = nullptr;
    h.showDevicePicture = nullptr;
    h.capturePicture = nullptr;
}

}  // namespace fdapp
