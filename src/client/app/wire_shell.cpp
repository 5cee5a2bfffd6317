#include "client/devcmd/config/dlg_dev_config.h"
#include "client/record/dlg_rec_search.h"
#include "client/record/dlg_rec_search_info.h"
#include "app_msg_tip.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "main_window.h"
#include "session_areas.h"
#include "client/topbar/dlg_popup_contain.h"
#include "client/topbar/dlg_snapshot.h"
#include "client/topbar/dlg_top_tag.h"
#include "client/settings/window/dlg_system_set.h"
#include "main_tools.h"
#include "port/codepage.h"
#include "client/settings/window/dlg_system_setup.h"

#include <memory>

namespace fdapp {

using namespace portui;

namespace {
CDlgPaneEvent* EventPane(CCorvanaDlg& frame) { return static_cast<CDlgPaneEvent*>(frame.GetPaneEvent()); }

// The main window's pages and lists the event pane's buttons and plug-in alarms open.
class EventPaneShell final : public fdalarm::IEventPaneShell {
public:
    explicit EventPaneShell(CCorvanaDlg& frame) : f_(frame) {}

    // custom alarms of the plug-in page: its page, then the record
    void SendPluginPage(const _tagGPSVehicleAlarm& alarm, int subType) override {
        const int index = f_.GetWshPluginIndex();
        if (index < 0) return;
        f_.SwitchLayout(7, index);
        if (fdtopbar::CDlgPaneReport* page = f_.GetPluginPage(index)) page->SendPluginMsg(&alarm, subType);
    }
    void ShowShieldSettings() override { fdtopbar::RunAlarmShieldSettings(&f_, f_.AlarmEdition()); }
    void RefreshShieldPage() override {
        if (auto* setup = dynamic_cast<fdsettings::CDlgSystemSetup*>(f_.GetDlgSystemSetup())) setup->RefreshShieldPage();
    }
    // the event pane's media list button
    void ShowMediaList() override {
        if (CWnd* list = f_.GetDlgMediaList(); list && list->GetSafeHwnd()) {
            list->ShowWindow(SW_SHOW);
            list->BringWindowToTop();
        }
    }

private:
    CCorvanaDlg& f_;
};

// The snapshot viewer shows the event pane's picture rows.
class EventPaneSnapshot final : public fdalarm::IEventPaneSnapshot {
public:
    explicit EventPaneSnapshot(fdtopbar::CDlgSnapshot& snapshot) : snapshot_(snapshot) {}

    std::wstring SaveToCaptureFolder(fleetbase::VehicleId vehicle, int channel, const std::wstring& path) override {
        snapshot_.SetDevChn(vehicle, channel);
        snapshot_.SetCapturedFile(port::WideToUtf8(path));
        // the picture really filed; where it could not be, it stays where it was captured
        const std::string filed = snapshot_.SaveToCaptureFolder();
        return filed.empty() ? path : port::Utf8ToWide(filed);
    }
    void ShowPicture(fleetbase::VehicleId vehicle, int channel, const std::wstring& caption,
                     const std::wstring& path) override {
        snapshot_.SetDevChn(vehicle, channel);
        snapshot_.SetExtraTitle(QString::fromStdWString(caption));
        snapshot_.UpdateCaption();
        snapshot_.SetPicture(port::WideToUtf8(path));
        snapshot_.ShowWindow(SW_SHOW);
    }
    bool SnapshotVisible() override { return snapshot_.widget() && snapshot_.IsWindowVisible(); }

private:
    fdtopbar::CDlgSnapshot& snapshot_;
};

// The viewer's arrows step through the event pane's picture rows: the left arrow (+1)
// is the row below, the right one the row above.
class EventPaneRows final : public fdtopbar::ISnapshotRows {
public:
    explicit EventPaneRows(CDlgPaneEvent& events) : events_(events) {}
    void StepRow(int delta) override { events_.SelectEventRow(events_.GetSelectedEventRow() + delta); }

private:
    CDlgPaneEvent& events_;
};

// The recording list's local pictures open in the main window's picture view.
class RecordPictures final : public fdrecord::IRecordPictureViewer {
public:
    explicit RecordPictures(CCorvanaDlg& frame) : frame_(frame) {}
    void ShowPictures(const std::string& path, const std::vector<std::string>& all) override {
        if (!frame_.ShowPictures(path, all)) ShowMsgTipById(27114, QString(), 0, &frame_);
    }

private:
    CCorvanaDlg& frame_;
};
// The top bar's fence alarm window: the fence bindings, through the launchers.
class FenceBindings final : public fdtopbar::IFenceBindingsWindow {
public:
    explicit FenceBindings(CCorvanaDlg& frame) : frame_(frame) {}
    void ShowFenceBindings() override {
        if (CMainTools* tools = frame_.GetMainTools()) tools->launchers().ShowFenceAlarm();
    }

private:
    CCorvanaDlg& frame_;
};
}  // namespace

// What was wired, to unwire it.
struct ShellArea::State {
    fdtopbar::CDlgSnapshot* snapshot = nullptr;
    CDlgPaneEvent* events = nullptr;
    std::unique_ptr<EventPaneShell> shell;
    std::unique_ptr<EventPaneSnapshot> snapshotLink;
    std::unique_ptr<EventPaneRows> snapshotRows;
    std::unique_ptr<RecordPictures> recordPictures;
    fdrecord::CDlgRecSearchInfo* recordList = nullptr;
    fdtopbar::CDlgTopTag* topBar = nullptr;
    std::unique_ptr<FenceBindings> fenceBindings;
};

ShellArea::ShellArea(CCorvanaDlg& frame) : state_(std::make_unique<State>()) {
    State& s = *state_;
    fdtopbar::CDlgSnapshot* snapshot = frame.GetDlgSnapshot();
    CDlgPaneEvent* events = EventPane(frame);
    s.snapshot = snapshot;
    s.events = events && events->m_hWnd ? events : nullptr;
    if ((s.topBar = dynamic_cast<fdtopbar::CDlgTopTag*>(frame.GetDlgTopTag()))) {
        s.fenceBindings = std::make_unique<FenceBindings>(frame);
        s.topBar->LinkFenceBindings(s.fenceBindings.get());
    }
    // pictures of the recording page open in the client's picture view
    if (fdrecord::CDlgRecSearch* page = frame.GetDlgRecSearch())
        if (fdrecord::CDlgRecSearchInfo* list = page->GetSearchInfo()) {
            s.recordPictures = std::make_unique<RecordPictures>(frame);
            list->LinkPictures(s.recordPictures.get());
            s.recordList = list;
        }
    if (!s.events) return;
    // (the device picture and capture links are the alarm area's)
    s.shell = std::make_unique<EventPaneShell>(frame);
    s.events->LinkShell(s.shell.get());
    if (snapshot) {
        s.snapshotRows = std::make_unique<EventPaneRows>(*s.events);
        snapshot->Link(s.snapshotRows.get());
        s.snapshotLink = std::make_unique<EventPaneSnapshot>(*snapshot);
        s.events->LinkSnapshot(s.snapshotLink.get());
    }
}

ShellArea::~ShellArea() {
    State& s = *state_;
    if (s.topBar) s.topBar->LinkFenceBindings(nullptr);
    if (s.recordList) s.recordList->LinkPictures(nullptr);
    s.recordList = nullptr;
    s.recordPictures.reset();
    if (s.snapshot) s.snapshot->Link(nullptr);
    s.snapshot = nullptr;
    if (s.events) {
        s.events->LinkShell(nullptr);
        s.events->LinkSnapshot(nullptr);
    }
    s.events = nullptr;
    s.shell.reset();
    s.snapshotLink.reset();
    s.snapshotRows.reset();
}

void ShellArea::AddMissing(std::vector<std::string>& missing) const {
    if (!state_->topBar || !state_->topBar->IsFenceBindingsLinked()) missing.emplace_back("shell.fenceBindings");
    if (state_->snapshot && !state_->snapshot->IsLinked()) missing.emplace_back("shell.snapshotRows");
}

}  // namespace fdapp
