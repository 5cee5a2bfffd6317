#include "client/devcmd/config/dlg_dev_config.h"
#include "client/record/dlg_rec_search_info.h"
#include "app_msg_tip.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "main_window.h"
#include "wiring.h"
#include "client/topbar/dlg_popup_contain.h"
#include "client/topbar/dlg_snapshot.h"
#include "client/settings/window/dlg_system_set.h"
#include "main_tools.h"
#include "port/codepage.h"

namespace fdapp {

using namespace portui;

namespace {
CDlgPaneEvent* EventPane(CCorvanaDlg& frame) { return static_cast<CDlgPaneEvent*>(frame.GetPaneEvent()); }
// what was wired, to unwire it
fdtopbar::CDlgSnapshot* g_snapshot = nullptr;
CDlgPaneEvent* g_events = nullptr;
}  // namespace

void WireShell(CCorvanaDlg& frame) {
    fdtopbar::CDlgSnapshot* snapshot = frame.GetDlgSnapshot();
    CDlgPaneEvent* events = EventPane(frame);
    g_snapshot = snapshot;
    g_events = events && events->m_hWnd ? events : nullptr;
    // pictures of the recording page open in the client's picture view
    fdrecord::CDlgRecSearchInfo::SetPictureViewer([&frame](const std::string& path, const std::vector<std::string>& all) {
        if (!frame.ShowPictures(path, all)) ShowMsgTipById(27114, QString(), 0, &frame);
    });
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
        if (fdtopbar::CDlgPaneReport* page = frame.GetPluginPage(index)) page->SendPluginMsg(&alarm, subType);
    };
    h.showShieldSettings = [&frame] { fdtopbar::RunAlarmShieldSettings(&frame); };
    // the event pane's media list button
    h.showMediaList = [&frame] {
        if (CWnd* list = frame.GetDlgMediaList(); list && list->GetSafeHwnd()) {
            list->ShowWindow(SW_SHOW);
            list->BringWindowToTop();
        }
    };
}

void UnwireShell() {
    fdrecord::CDlgRecSearchInfo::SetPictureViewer(nullptr);
    if (g_snapshot) g_snapshot->SetRowStepper(nullptr);
    g_snapshot = nullptr;
    if (g_events) {
        EventPaneHooks& h = g_events->Hooks();
        h.saveToCaptureFolder = nullptr;
        h.showPicture = nullptr;
        h.snapshotVisible = nullptr;
        h.sendPluginPage = nullptr;
        h.showShieldSettings = nullptr;
        h.showMediaList = nullptr;
    }
    g_events = nullptr;
}

}  // namespace fdapp
