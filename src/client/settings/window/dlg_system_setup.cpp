/*
 * Joins three pages it makes itself and up to three made elsewhere in one frame that fills its
 * client area, and passes messages between them and the settings host. The frame is fitted again
 * whenever the container's size changes. The container's own pages reload stored values when the
 * program shows it, and a pending restart is settled when a close request arrives or the window is
 * destroyed. MarkPagesEmbedded reaches only pages that OnInitDialog has made, so it must come
 * after creation.
 */
#include "dlg_system_setup.h"

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

#include "dlg_sys_map.h"
#include "dlg_sys_param.h"
#include "dlg_sys_video.h"
#include "fleetbase/common_settings.h"
#include "page_base.h"

namespace fdsettings {

using namespace portui;

namespace {

constexpr int kSaveInset = 20;

void RegisterTemplate() {
    static const bool done = [] {
        RegisterDialogTemplate({CDlgSystemSetup::IDD, 642, 280, "", WS_CHILD, {}});
        return true;
    }();
    (void)done;
}

}  // namespace

CDlgSystemSetup::CDlgSystemSetup(ISettingsHost& host, OtherPages others, IOtherPageActions& actions)
    : CDialog((RegisterTemplate(), UINT(IDD)), nullptr), host_(host), others_(others), actions_(actions) {
    MapMessage(kMsgVehicleChosen, [this](WPARAM, LPARAM value) {
        // The vehicle travels in lParam, and wParam goes on as 0. A page without a window is
        // skipped and does not get the message later.
        for (CDialog* page : {others_.linkage, others_.fuel})
            if (page && page->GetSafeHwnd()) page->PostMessage(kMsgVehicleRelay, 0, value);
        return LRESULT(0);
    });
    // The frame sends this when the resistance page is shown, so the table is asked for at each
    // selection of that tab.
    MapMessage(kMsgOilPageShown, [this](WPARAM, LPARAM) {
        actions_.LoadFuelTable();
        return LRESULT(0);
    });
}

CDlgSystemSetup::~CDlgSystemSetup() = default;

// An event filter runs before the widget handles the event, so the flag is set ahead of the
// widget's own show handling. Returning false lets the event continue to it.
bool CDlgSystemSetup::ShowOrigin::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Show) spontaneous = event->spontaneous();
    return false;
}

BOOL CDlgSystemSetup::OnInitDialog() {
    CDialog::OnInitDialog();
    if (widget()) widget()->installEventFilter(&showOrigin_);
    param_ = std::make_unique<CDlgSysParam>(host_);
    video_ = std::make_unique<CDlgSysVideo>(host_);
    if (COMMONLAYOUT_IsShowLayoutWnd(1)) map_ = std::make_unique<CDlgSysMap>(host_);
    frame_ = std::make_unique<CDlgSystemSetMax>();
    frame_->AddPage(param_.get(), kTplSysParam, 39002);
    frame_->AddPage(video_.get(), kTplSysVideo, 39004);
    frame_->AddPage(map_.get(), kTplSysMap, 39015);
    // Keys shift when an earlier page is null: with the map page this one gets key 3, without it
    // key 2. Code that looks for a page should compare templateId, not a fixed key.
    frame_->AddPage(others_.linkage, 409, 30003);
    frame_->AddPage(others_.shield, kTplShield, 81015);
    frame_->AddPage(others_.fuel, kTplOilResistance, 27086);
    frame_->Create(CDlgSystemSetMax::IDD, this);
    frame_->ShowWindow(SW_SHOW);
    Relayout();
    return TRUE;
}

void CDlgSystemSetup::Relayout() {
    // Covers a size change that comes before OnInitDialog has made the frame or after OnDestroy
    // has dropped it.
    if (!frame_ || !frame_->GetSafeHwnd()) return;
    frame_->MoveWindow(GetClientRect());
    // The frame has no size handler of its own, so moving it alone would leave the strip and pages
    // at their old size.
    frame_->RecalcLayout();
}

void CDlgSystemSetup::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    // the container shows again: its pages show what is stored now (a tab switch
    // inside it reaches no show here and keeps the operator's unsaved edits)
    if (!show || showOrigin_.spontaneous) return;
    for (CSettingsPage* page : std::initializer_list<CSettingsPage*>{param_.get(), video_.get(), map_.get()})
        if (page && page->GetSafeHwnd()) page->ReadValues();
}

void CDlgSystemSetup::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    Relayout();
}

// The buttons are placed from each page's size at the moment of the call. Relayout does not do
// this, so call it after the container has its new size.
void CDlgSystemSetup::LayoutPages() {
    for (CSettingsPage* page : std::initializer_list<CSettingsPage*>{param_.get(), video_.get(), map_.get()})
        if (page && page->GetSafeHwnd()) page->PlaceSaveButton(kSaveInset, kSaveInset);
    if (others_.shield && others_.shield->GetSafeHwnd()) actions_.LayoutShield();
}

void CDlgSystemSetup::MarkPagesEmbedded() {
    for (CSettingsPage* page : std::initializer_list<CSettingsPage*>{param_.get(), video_.get(), map_.get()})
        if (page) page->SetEmbedded(true);
}

void CDlgSystemSetup::RefreshShieldPage() {
    CDialog* shield = others_.shield;
    // Without the visibility test, a shield page on an unselected tab would be shown over the
    // selected page.
    if (!shield || !shield->GetSafeHwnd() || !shield->IsWindowVisible()) return;
    shield->ShowWindow(SW_HIDE);
    shield->ShowWindow(SW_SHOW);
}

// The request takes three steps: the page posts WM_CLOSE to the frame, the frame posts it to this
// container, and it ends here.
void CDlgSystemSetup::OnClose() {
    // A page saved a change that needs a restart and the operator agreed: the program
    // restarts now. The embedded page itself never closes (it would only leave an
    // empty area in the main window).
    host_.RestartIfSettingsPending();
}

void CDlgSystemSetup::OnDestroy() {
    // The filter is a member of this object, so it is detached while the widget still exists.
    if (widget()) widget()->removeEventFilter(&showOrigin_);
    // The frame goes before the pages because its records hold plain pointers to them.
    if (frame_ && frame_->GetSafeHwnd()) frame_->DestroyWindow();
    frame_.reset();
    for (CDialog* page : std::initializer_list<CDialog*>{param_.get(), video_.get(), map_.get()})
        if (page && page->GetSafeHwnd()) page->DestroyWindow();
    CDialog::OnDestroy();
    host_.RestartIfSettingsPending();
}

}  // namespace fdsettings
