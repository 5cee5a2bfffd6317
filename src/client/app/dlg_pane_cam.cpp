#include "dlg_pane_cam.h"

#include <QtGui/QPainter>

#include <algorithm>

#include "app_texts.h"
#include "dlg_pane_nav.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/common_settings.h"

namespace fdapp {

using namespace portui;

namespace {
struct Tab {
    UINT button;
    int pane;  // layout pane
    int text;
};
constexpr Tab kTabs[] = {{1014, 9, 33114}, {1007, 10, 33102}, {1005, 11, 33103}, {1006, 12, 25021}};
}  // namespace

CDlgPaneCam::CDlgPaneCam(CWnd* parent) : CDialog(200, parent) {
    for (const Tab& t : kTabs) {
        const int pane = t.pane;
        MapCommand(t.button, [this, pane] { SelectTab(pane); });
    }
    MapCommand(1004, [] {});
    MapCommand(1089, [] {});
}

CDlgPaneCam::~CDlgPaneCam() = default;

BOOL CDlgPaneCam::OnInitDialog() {
    CDialog::OnInitDialog();
    for (const Tab& t : kTabs) SetDlgItemText(t.button, AppText(t.text));
    SetDlgItemText(1004, AppText(33001));
    page_ = std::make_unique<CDlgDevStatus>();
    page_->CreatePane(this, 1500, true);
    Layout();
    return TRUE;
}

std::vector<int> CDlgPaneCam::ShownTabs() const {
    std::vector<int> v;
    for (const Tab& t : kTabs)
        if (COMMONLAYOUT_IsShowLayoutWnd(t.pane)) v.push_back(t.pane);
    return v;
}

void CDlgPaneCam::Layout() {
    if (!page_ || !page_->widget()) return;
    const QRect c = GetClientRect();
    const auto shown = ShownTabs();
    const bool edition11 = COMMONVERSION_IsVersions(11) != 0;
    const int n = static_cast<int>(shown.size());
    if (n == 0 && !edition11) {
        for (const Tab& t : kTabs)
            if (CWnd* b = GetDlgItem(t.button)) b->ShowWindow(SW_HIDE);
        page_->ShowWindow(SW_HIDE);
        if (onLayout) onLayout(0, QRect());
        return;
    }
    if (current_ == 0 || std::find(shown.begin(), shown.end(), current_) == shown.end())
        current_ = shown.empty() ? 0 : shown.front();
    CWnd* talk = GetDlgItem(1006);
    const int w = talk ? talk->GetWindowRect().width() : 60;
    int x = (c.width() - (n - 1) * 5 - n * w) / 2;
    for (const Tab& t : kTabs) {
        CWnd* b = GetDlgItem(t.button);
        if (!b) continue;
        const bool on = std::find(shown.begin(), shown.end(), t.pane) != shown.end() && n > 1;
        if (on) {
            const QRect r = b->GetWindowRect();
            b->MoveWindow(x, c.top(), r.width(), r.height());
            x += w + 5;
        }
        b->ShowWindow(on ? SW_SHOW : SW_HIDE);
    }
    const int y = c.top() + (n > 1 ? 22 : 0);
    page_->MoveWindow(c.left(), y, c.width(), std::max(0, c.height() - y));
    page_->ShowWindow(COMMONLAYOUT_IsShowLayoutWnd(8) ? SW_SHOW : SW_HIDE);
    if (onLayout) onLayout(COMMONLAYOUT_IsShowLayoutWnd(8) ? current_ : 0, QRect(c.left(), y, c.width(), std::max(0, c.height() - y)));
    for (const Tab& t : kTabs)
        if (t.pane == current_) page_->SetTitle(AppText(t.text));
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

void CDlgPaneCam::SetStatusDevice(int deviceId) { statusDevice_ = deviceId; }

void CDlgPaneCam::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    Layout();
}

void CDlgPaneCam::OnPaint(QPainter& dc) { COMMONUI_DrawDlgPaneCam(dc, GetClientRect()); }

void CDlgPaneCam::OnLButtonDown(UINT flags, QPoint p) { CDialog::OnLButtonDown(flags, p); }

}  // namespace fdapp
