/*
 * Builds the content page's child panes and places them by the current layout type. OnInitDialog
 * creates the navigation, map, video and event panes, and RecalcLayout does nothing until all four
 * have windows. Each layout pass gathers settings and edition switches into a MainLayoutInput, has
 * ComputeMainLayout turn them into rectangles, and then shows, hides or reparents the panes
 * accordingly. Start belongs after the login has loaded the user's data, since the event tabs and
 * the settings container depend on the session.
 */
#include "dlg_main.h"

#include "client/devcmd/config/dlg_oil_resistance.h"

#include <QtGui/QPainter>

#include "app_texts.h"
#include "app_msg_tip.h"
#include "client/topbar/dlg_top_tag.h"
#include "client/video/dlg_pane_preview.h"
#include "main_window.h"
#include "client/alarm/ui/dlg_alarm_shield_set.h"
#include "client/alarm/ui/dlg_linkage_alarm.h"
#include "client/settings/window/dlg_system_setup.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/editions.h"

namespace fdapp {

using namespace portui;

namespace {
constexpr int kIniLeftWidth = 69, kIniShowRealRun = 114, kIniMultiScreen = 90;
}

CDlgMain::CDlgMain(CWnd* parent) : CDialog(IDD_MAIN_CONTENT, parent) {}

// Defined here because the header only forward-declares several of the types held by unique_ptr,
// and deleting them needs the full types.
CDlgMain::~CDlgMain() = default;

BOOL CDlgMain::OnInitDialog() {
    CDialog::OnInitDialog();
    control_ = std::make_unique<CDlgControl>();
    if (!control_->Create(IDD_CONTROL, this)) control_.reset();
    else control_->ShowWindow(SW_SHOW);
    map_ = std::make_unique<CDlgPaneMapManager>();
    map_->CreatePane(this, 310, true);
    // The video area is linked to the main window and the other panes by the wiring
    // once they all exist.
    video_ = std::make_unique<CDlgPanePreview>();
    if (!video_->CreatePane(this, QRect(0, 0, 640, 480), 186)) video_.reset();
    // The pane gets this page as its sizing interface, so a drag of its top edge comes back
    // through EventPaneHeightDragged and ends in a new layout pass.
    event_ = std::make_unique<CDlgPaneEvent>(nullptr, static_cast<IEventPaneSizing*>(this));
    if (!event_->Create(CDlgPaneEvent::IDD, this)) event_.reset();
    RecalcLayout();
    return TRUE;
}

// The settings container of layout type 6: the client's pages with the alarm linkage
// and shield pages, made when the session first shows it (which pages it has depends
// on the logged-in session).
void CDlgMain::MakeSystemSetup() {
    // Without the expected parent nothing is made and system_ stays empty, so a later layout pass
    // of type 6 tries again.
    auto* host = dynamic_cast<CCorvanaDlg*>(GetParent());
    if (!host) return;
    linkagePage_ = std::make_unique<CDlgLinkageAlarm>();
    shieldPage_ = std::make_unique<CDlgAlarmShiledSet>(nullptr, host->AlarmEdition());
    fdsettings::CDlgSystemSetup::OtherPages others;
    others.linkage = linkagePage_.get();
    others.shield = shieldPage_.get();
    // the fuel-sensor tables (edition 18 shows them among the settings pages)
    fuelPage_ = std::make_unique<fdcfg::CDlgOilResistance>();
    others.fuel = fuelPage_.get();
    fdsettings::CDlgSystemSetup::IOtherPageActions& actions = *this;
    // The container is given plain pointers to the pages made above, so those pages have to
    // outlive it. The member order in the header sees to that.
    system_ = std::make_unique<fdsettings::CDlgSystemSetup>(*host, others, actions);
    if (!system_->Create(fdsettings::CDlgSystemSetup::IDD, this)) {
        system_.reset();
        return;
    }
    system_->ShowWindow(SW_HIDE);
    system_->MarkPagesEmbedded();
}

void CDlgMain::LoadFuelTable() {
    // The fuel page is empty until MakeSystemSetup has run.
    if (fuelPage_) fuelPage_->LoadFromServer();
}

void CDlgMain::LayoutShield() {
    // The page object can exist before its window does, so both are checked.
    if (shieldPage_ && shieldPage_->GetSafeHwnd()) shieldPage_->RecalcLayout();
}

void CDlgMain::Start() {
    // Set before the RecalcLayout at the end, which makes the settings container only once this
    // flag is true.
    started_ = true;
    if (video_) video_->InitPages();
    if (control_) control_->StartNav();
    // The tabs depend on the user's functions and rights (the monitor tab on the map
    // pane being shown), which the login has loaded by now, not when it was accepted.
    if (event_ && event_->widget()) {
        event_->SendMessage(CDlgPaneEvent::kMsgBuildTabs, 0, 0);
        event_->ApplyLayout();
        event_->ShowWindow(SW_SHOW);
    }
    RecalcLayout();
}

// An empty rectangle is how the layout says "not shown": the pane is hidden and keeps its old
// place. A pane that is null or has no window is skipped.
void CDlgMain::Place(CWnd* pane, const QRect& r) {
    if (!pane || !pane->widget()) return;
    if (r.isEmpty()) {
        pane->ShowWindow(SW_HIDE);
        return;
    }
    pane->MoveWindow(r);
    pane->ShowWindow(SW_SHOW);
}

// Leaves a pane that is already a child of this page alone, so every layout pass can call it.
void CDlgMain::BringBack(CWnd* pane, bool restyle) {
    if (!pane || !pane->widget()) return;
    if (pane->GetParent() != this) {
        pane->SetParent(this);
        if (restyle) pane->ModifyStyle(WS_POPUP, WS_CHILD);
    }
}

QRect CDlgMain::GetMonitorRect(const QRect& monitor) {
    return DeflateMonitor(monitor, COMMONINI_ReadIniInt(109), COMMONINI_ReadIniInt(110), COMMONINI_ReadIniInt(111),
                          COMMONINI_ReadIniInt(112));
}

void CDlgMain::PopOutToMonitor(CWnd* pane) {
    if (!pane || !pane->widget()) return;
    if (pane->GetParent() != nullptr) {
        pane->SetParent(nullptr);
        pane->ModifyStyle(WS_CHILD, WS_POPUP);
    }
    const auto monitors = EnumMonitors();
    if (monitors.empty()) return;
    // The last monitor is only the fallback; the loop replaces it with the first one that is not
    // the primary.
    const MONITORINFO* pick = &monitors.back();
    for (const auto& m : monitors)
        if (!m.primary) {
            pick = &m;
            break;
        }
    pane->MoveWindow(GetMonitorRect(pick->rcMonitor), FALSE);
    pane->ShowWindow(SW_SHOW);
}

void CDlgMain::RecalcLayout() {
    if (!event_ || !map_ || !control_ || !video_) return;
    if (!event_->widget() || !map_->widget() || !control_->widget() || !video_->widget()) return;
    MainLayoutInput in;
    in.client = GetClientRect();
    in.layoutType = COMMONLAYOUT_GetCurLayoutType();
    in.leftWidth = COMMONINI_ReadIniInt(kIniLeftWidth);
    in.showEvents = COMMONINI_ReadIniInt(kIniShowRealRun) != 0;
    in.eventHeight = eventHeight_;
    in.edition12 = COMMONVERSION_IsVersions(edition::kFramed) != 0;
    in.edition18 = COMMONVERSION_IsVersions(edition::kFixedTop) != 0;
    in.fullScreen = COMMONLAYOUT_IsShowLayoutWnd(18) != 0;
    // Both conditions are needed: with two monitors but the setting at 0, the map and the video
    // area both stay inside this page.
    in.secondMonitor = GetSystemMetrics(SM_CMONITORS) > 1 && COMMONINI_ReadIniInt(kIniMultiScreen) != 0;
    const MainLayout l = ComputeMainLayout(in);
    last_ = l;
    if (in.edition18 && control_->GetPaneNav()) {
        if (in.layoutType == 6) control_->GetPaneNav()->ShowDevicePaneOnly();
        else control_->GetPaneNav()->RecalcAndShowPanes();
    }
    Place(control_.get(), l.left);
    // Made at most once, on the first pass of type 6 after Start. If creation fails, system_ is
    // empty again and the next such pass retries.
    if (started_ && in.layoutType == 6 && !system_) MakeSystemSetup();
    if (system_) {
        // Place may just have hidden the container, so its pages are laid out only if it is
        // visible afterwards.
        Place(system_.get(), l.system);
        if (system_->IsWindowVisible()) system_->LayoutPages();
    }
    if (in.secondMonitor) {
        // Only one pane goes out at a time, and the map is asked first. The other one is brought
        // back under this page before it is placed, because its rectangle is in this page's
        // coordinates.
        if (l.mapOnSecond) {
            PopOutToMonitor(map_.get());
            BringBack(video_.get(), true);
            Place(video_.get(), l.video);
        } else if (l.videoOnSecond) {
            PopOutToMonitor(video_.get());
            BringBack(map_.get(), true);
            Place(map_.get(), l.map);
        }
    } else {
        BringBack(video_.get(), false);
        BringBack(map_.get(), false);
        Place(video_.get(), l.video);
        Place(map_.get(), l.map);
    }
    Place(event_.get(), l.events);
    // beside the map (type 3) the video pages stand in one column; types 0 and 2 (and
    // the video area brought back from a second monitor) leave it
    const int t = in.layoutType;
    // For example, columnMode_ starts at -1. Type 3 on one monitor gives 1 and switches the pages
    // to a column; going on to type 6 keeps 1, so nothing is called; type 0 then gives 0 and
    // switches back. The pages are told only when the value changes.
    const int column = (!in.secondMonitor && t == 3) ? 1 : (t == 0 || t == 2) ? 0 : columnMode_;
    if (column != columnMode_ && column >= 0) {
        columnMode_ = column;
        video_->SetColumnModeAll(column != 0);
    }
}

void CDlgMain::HidePanes() {
    if (video_) video_->ShowWindow(SW_HIDE);
    if (map_) map_->ShowWindow(SW_HIDE);
}

void CDlgMain::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    RecalcLayout();
}

void CDlgMain::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    if (show) RecalcLayout();
}

void CDlgMain::OnPaint(QPainter& dc) {
    dc.fillRect(GetClientRect(), COMMONVERSION_IsVersions(edition::kFramed) ? QColor(255, 255, 255) : QColor(160, 156, 156));
}

// Only the windows end here; the pane objects live on until this page's destructor, so the
// pointers stay valid for calls in between.
void CDlgMain::OnDestroy() {
    // panes that went to a second screen are top-level windows: destroyed here too
    for (CWnd* w : std::initializer_list<CWnd*>{event_.get(), video_.get(), control_.get(), map_.get(), system_.get()})
        if (w && w->widget()) w->DestroyWindow();
    CDialog::OnDestroy();
}

}  // namespace fdapp
