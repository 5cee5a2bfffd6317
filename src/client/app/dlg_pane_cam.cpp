#include "dlg_pane_cam.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <algorithm>

#include "app_texts.h"
#include "edition_behaviours.h"
#include "dlg_pane_nav.h"
#include "client/settings/skin_path.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/common_settings.h"
#include "port/ui/dialog.h"

namespace fdapp {

using namespace portui;

namespace {

void RegisterCallStatusTemplate() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterDialogTemplate({IDD_PANE_CALL_STATUS, 189, 140, QString(), WS_CHILD | WS_CLIPCHILDREN, {
        {CDlgPaneCallStatus::IDC_CAPTION, CtlKind::Static, QString(), 34, 61, 103, 8}}});
}

UINT CallStatusTemplate() {
    RegisterCallStatusTemplate();
    return IDD_PANE_CALL_STATUS;
}

bool Edition11() { return COMMONVERSION_IsVersions(edition::kCallStatus) != 0; }

}  // namespace

// ---- the call status page ----

CDlgPaneCallStatus::CDlgPaneCallStatus(CWnd* parent) : CSkinPngDlg(CallStatusTemplate(), parent) {}

CDlgPaneCallStatus::~CDlgPaneCallStatus() = default;

BOOL CDlgPaneCallStatus::OnInitDialog() {
    CSkinPngDlg::OnInitDialog();
    background_.reset(fdui::CreateImgObject(1));
    if (background_ && background_->Load(fdclient::GetSkinPath() + "pan_cam_bg.png")) SetSkin(background_.get());
    SetDlgItemText(IDC_CAPTION, AppText(90003));
    // drawn over the skin: no background of its own
    if (CWnd* caption = GetDlgItem(IDC_CAPTION); caption && caption->widget()) {
        caption->widget()->setAttribute(Qt::WA_TranslucentBackground);
        if (auto* label = qobject_cast<QLabel*>(caption->widget())) label->setAlignment(Qt::AlignCenter);
    }
    return TRUE;
}

void CDlgPaneCallStatus::OnSize(UINT type, int cx, int cy) {
    CSkinPngDlg::OnSize(type, cx, cy);
    if (CWnd* caption = GetDlgItem(IDC_CAPTION)) {
        const QRect r = caption->GetWindowRect();
        caption->MoveWindow(0, std::max(0, (cy - r.height()) / 2), cx, r.height());
    }
}

void CDlgPaneCallStatus::OnDestroy() {
    SetSkin(nullptr);
    background_.reset();
    CSkinPngDlg::OnDestroy();
}

// ---- the tool pane ----

CDlgPaneCam::CDlgPaneCam(CWnd* parent) : CDialog(200, parent) {
    for (const ToolPaneTab& t : kToolPaneTabs) {
        const int pane = t.pane;
        MapCommand(t.button, [this, pane] { SelectTab(pane); });
    }
    MapCommand(kCallStatusTab.button, [this] { SelectTab(kToolPaneCallStatus); });
    MapCommand(1004, [] {});
}

CDlgPaneCam::~CDlgPaneCam() = default;

BOOL CDlgPaneCam::OnInitDialog() {
    CDialog::OnInitDialog();
    for (const ToolPaneTab& t : kToolPaneTabs) SetDlgItemText(t.button, AppText(t.text));
    // (the call status tab has no caption of its own: it takes its page's)
    SetDlgItemText(kCallStatusTab.button, AppText(90003));
    SetDlgItemText(1004, AppText(33001));
    status_ = std::make_unique<CDlgDevStatus>();
    status_->CreatePane(this, 1500, false);
    if (Edition11()) {
        callStatus_ = std::make_unique<CDlgPaneCallStatus>(this);
        if (callStatus_->Create(IDD_PANE_CALL_STATUS, this)) callStatus_->ShowWindow(SW_HIDE);
        else callStatus_.reset();
    }
    Layout();
    return TRUE;
}

std::vector<int> CDlgPaneCam::ShownTabs() const {
    std::vector<int> v;
    for (const ToolPaneTab& t : kToolPaneTabs)
        if (COMMONLAYOUT_IsShowLayoutWnd(t.pane)) v.push_back(t.pane);
    if (Edition11()) v.push_back(kToolPaneCallStatus);
    return v;
}

void CDlgPaneCam::ShowOwnPages(int pane, const QRect& page) {
    struct Own {
        int pane;
        CWnd* wnd;
    };
    const Own own[] = {{kToolPaneStatus, status_.get()}, {kToolPaneCallStatus, callStatus_.get()}};
    for (const Own& o : own) {
        if (!o.wnd || !o.wnd->GetSafeHwnd()) continue;
        if (o.pane == pane && !page.isEmpty()) {
            o.wnd->MoveWindow(page.x(), page.y(), page.width(), page.height());
            o.wnd->ShowWindow(SW_SHOW);
        } else {
            o.wnd->ShowWindow(SW_HIDE);
        }
    }
}

void CDlgPaneCam::Layout() {
    if (!status_ || !status_->widget()) return;
    const QRect c = GetClientRect();
    const auto shown = ShownTabs();
    const int n = static_cast<int>(shown.size());
    auto each = [](auto f) {
        for (const ToolPaneTab& t : kToolPaneTabs) f(t);
        f(kCallStatusTab);
    };
    if (n == 0) {
        each([this](const ToolPaneTab& t) {
            if (CWnd* b = GetDlgItem(t.button)) b->ShowWindow(SW_HIDE);
        });
        ShowOwnPages(0, QRect());
        if (onLayout) onLayout(0, QRect());
        return;
    }
    if (std::find(shown.begin(), shown.end(), current_) == shown.end()) current_ = shown.front();
    CWnd* talk = GetDlgItem(1006);
    const int w = talk ? talk->GetWindowRect().width() : 60;
    int x = (c.width() - (n - 1) * 5 - n * w) / 2;
    each([&](const ToolPaneTab& t) {
        CWnd* b = GetDlgItem(t.button);
        if (!b) return;
        const bool on = std::find(shown.begin(), shown.end(), t.pane) != shown.end() && n > 1;
        if (on) {
            const QRect r = b->GetWindowRect();
            b->MoveWindow(x, c.top(), r.width(), r.height());
            x += w + 5;
        }
        b->ShowWindow(on ? SW_SHOW : SW_HIDE);
    });
    const int y = c.top() + (n > 1 ? 22 : 0);
    const QRect page(c.left(), y, c.width(), std::max(0, c.height() - y));
    const int pane = COMMONLAYOUT_IsShowLayoutWnd(8) ? current_ : 0;
    ShowOwnPages(pane, page);
    if (onLayout) onLayout(pane, page);
    Invalidate();
}

void CDlgPaneCam::Start() { Layout(); }

void CDlgPaneCam::SelectTab(int pane) {
    if (!COMMONLAYOUT_IsShowLayoutWnd(8) && nav_) nav_->ResetLayout();
    current_ = pane;
    Layout();
}

void CDlgPaneCam::SetPtzChannel(int deviceId, int channel, int) {
    ptzDevice_ = deviceId;
    ptzChannel_ = channel;
}

void CDlgPaneCam::SetStatusDevice(int vehicleId) {
    statusDevice_ = vehicleId;
    if (status_ && status_->GetSafeHwnd()) status_->SetDevice(vehicleId);
}

void CDlgPaneCam::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    Layout();
}

void CDlgPaneCam::OnPaint(QPainter& dc) { COMMONUI_DrawDlgPaneCam(dc, GetClientRect()); }

void CDlgPaneCam::OnDestroy() {
    onLayout = nullptr;
    if (callStatus_ && callStatus_->GetSafeHwnd()) callStatus_->DestroyWindow();
    if (status_ && status_->GetSafeHwnd()) status_->DestroyWindow();
    CDialog::OnDestroy();
}

}  // namespace fdapp
