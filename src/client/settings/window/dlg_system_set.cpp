#include "dlg_system_set.h"

#include <QtCore/QString>

#include "dlg_sys_map.h"
#include "dlg_sys_param.h"
#include "dlg_sys_video.h"
#include "fleetbase/common_settings.h"
#include "foundation/log_file.h"
#include "page_base.h"

namespace fdsettings {

using namespace portui;

namespace {

constexpr int kTitleBar = 28, kSide = 1, kBottom = 8;
constexpr int kSaveRight = 30, kSaveBottom = 50;

void RegisterTemplate() {
    static const bool done = [] {
        RegisterDialogTemplate({CDlgSystemSet::IDD, 480, 298, "", DS_POPUP_FRAMELESS, {}});
        return true;
    }();
    (void)done;
}

}  // namespace

CDlgSystemSet::CDlgSystemSet(CWnd* parent, ISettingsHost& host)
    : fdui::CDlgPopupBase((RegisterTemplate(), UINT(IDD)), parent), host_(host) {}

CDlgSystemSet::~CDlgSystemSet() = default;

BOOL CDlgSystemSet::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    param_ = std::make_unique<CDlgSysParam>(host_);
    video_ = std::make_unique<CDlgSysVideo>(host_);
    if (COMMONLAYOUT_IsShowLayoutWnd(1)) map_ = std::make_unique<CDlgSysMap>(host_);
    frame_ = std::make_unique<CDlgSystemSetMax>();
    frame_->AddPage(param_.get(), kTplSysParam, 39002);
    frame_->AddPage(video_.get(), kTplSysVideo, 39004);
    frame_->AddPage(map_.get(), kTplSysMap, 39015);
    SetWindowText(Text(39001));
    // the frame below the title bar, inside the border; it lays itself out in that
    // area so that the pages and their save buttons stay inside the visible part
    frame_->Create(CDlgSystemSetMax::IDD, this);
    const std::initializer_list<CSettingsPage*> pages{param_.get(), video_.get(), map_.get()};
    auto place = [&] {
        const QRect client = GetClientRect();
        const QRect area(kSide, kTitleBar, std::max(0, client.width() - 2 * kSide),
                         std::max(0, client.height() - kTitleBar - kBottom));
        frame_->MoveWindow(area);
        frame_->RecalcLayout();
        for (CSettingsPage* page : pages)
            if (page) page->PlaceSaveButton(kSaveRight, kSaveBottom);
    };
    place();
    frame_->ShowWindow(SW_SHOW);
    // the window's size is a minimum: it grows until every page holds its texts
    QSize grow;
    for (CSettingsPage* page : pages) {
        if (!page || !page->GetSafeHwnd()) continue;
        const QSize need = page->NeededSize(kSaveRight, kSaveBottom);
        const QRect have = page->GetClientRect();
        grow = grow.expandedTo(QSize(need.width() - have.width(), need.height() - have.height()));
    }
    if (grow.width() > 0 || grow.height() > 0) {
        const QRect w = GetWindowRect();
        MoveWindow(w.x(), w.y(), w.width() + std::max(0, grow.width()), w.height() + std::max(0, grow.height()));
        place();
        CenterWindow();
    }
    return TRUE;
}

void CDlgSystemSet::OnDestroy() {
    if (frame_ && frame_->GetSafeHwnd()) frame_->DestroyWindow();
    frame_.reset();
    for (CSettingsPage* page : std::initializer_list<CSettingsPage*>{param_.get(), video_.get(), map_.get()})
        if (page && page->GetSafeHwnd()) page->DestroyWindow();
    fdui::CDlgPopupBase::OnDestroy();
    // however the window went: a saved change that needs it restarts the program
    host_.RestartIfSettingsPending();
}

int RunSystemSet(CWnd* parent, ISettingsHost& host) {
    CDlgSystemSet dlg(parent, host);
    const int r = int(dlg.DoModal());
    return r;
}

int RunSystemSet(CWnd* mainWnd) {
    // the main window, or the first window from there up that is the settings host
    ISettingsHost* host = nullptr;
    for (CWnd* w = mainWnd; w && !host; w = w->GetParent()) host = dynamic_cast<ISettingsHost*>(w);
    if (!host) {
        CLogFileA::GetInstance()->WriteLog(1, "CDlgSystemSet: no settings host above the window it was opened from");
        return -1;
    }
    return RunSystemSet(mainWnd, *host);
}

}  // namespace fdsettings
