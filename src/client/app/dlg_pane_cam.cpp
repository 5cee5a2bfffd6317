/*
 * Runs the tool pane: a row of tabs over one page area. A tab's command goes to SelectTab, which
 * stores the choice in current_ and calls Layout. Layout asks ShownTabs what the settings allow,
 * corrects current_ if its tab is gone, fits the tabs into the width and works out the page
 * rectangle. It hands the same pane number and rectangle to ShowOwnPages, for the two pages made
 * here, and to pages_ for the rest; pane 0 means that no page is shown.
 */
#include "dlg_pane_cam.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <algorithm>

#include "app_texts.h"
#include "client/controls/fit_texts.h"
#include "edition_behaviours.h"
#include "dlg_pane_nav.h"
#include "client/settings/skin_path.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/common_settings.h"
#include "port/ui/dialog.h"

namespace fdapp {

using namespace portui;

namespace {

// The flag makes repeated calls harmless, so each new page can ask for the template without
// registering it twice.
void RegisterCallStatusTemplate() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterDialogTemplate({IDD_PANE_CALL_STATUS, 189, 140, QString(), WS_CHILD | WS_CLIPCHILDREN, {
        {CDlgPaneCallStatus::IDC_CAPTION, CtlKind::Static, QString(), 34, 61, 103, 8}}});
}

// Called while the base class's constructor argument is evaluated, so the template is registered
// before the dialog is given its number.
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
    // The skin is set only when the picture loads. The base class is handed a plain pointer, while
    // background_ keeps the ownership.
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
        // Full width and centred vertically: with cy 140 and a caption 20 high, y is 60. When the
        // page is lower than the caption, y stays at 0 instead of going negative.
        caption->MoveWindow(0, std::max(0, (cy - r.height()) / 2), cx, r.height());
    }
}

void CDlgPaneCallStatus::OnDestroy() {
    // The skin is taken away before the picture is freed, so the base class is not left pointing
    // at a deleted object.
    SetSkin(nullptr);
    background_.reset();
    CSkinPngDlg::OnDestroy();
}

// ---- the tool pane ----

CDlgPaneCam::CDlgPaneCam(CWnd* parent) : CDialog(200, parent) {
    for (const ToolPaneTab& t : kToolPaneTabs) {
        // Copied so that the handler keeps the number itself and not a reference to the loop's
        // entry.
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
    // Measured before the Layout call below can resize the buttons; Layout uses it as the least
    // width a tab asks for.
    if (CWnd* talk = GetDlgItem(1006)) talkWidth_ = talk->GetWindowRect().width();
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

// The order matters: Layout falls back to the first entry when the current tab is no longer shown.
// The call status tab comes last.
std::vector<int> CDlgPaneCam::ShownTabs() const {
    std::vector<int> v;
    for (const ToolPaneTab& t : kToolPaneTabs)
        if (COMMONLAYOUT_IsShowLayoutWnd(t.pane)) v.push_back(t.pane);
    if (Edition11()) v.push_back(kToolPaneCallStatus);
    return v;
}

// Shows the page whose number matches and hides the other; an empty rectangle hides both. A page
// that was not made or has no window is skipped.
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
    // A size message can arrive before OnInitDialog has made the status page; such a pass does
    // nothing.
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
        if (pages_) pages_->OnLayout(0, QRect());
        return;
    }
    if (std::find(shown.begin(), shown.end(), current_) == shown.end()) current_ = shown.front();
    // each tab as wide as its caption, at least the talk button's template width
    CWnd* talk = GetDlgItem(1006);
    const int least = talk ? talkWidth_ : 60;
    struct Tab {
        CWnd* b;
        QString text;
        int textNeed;  // what the caption needs
        int need;      // what the tab takes when there is room
    };
    std::vector<Tab> tabs;
    each([&](const ToolPaneTab& t) {
        CWnd* b = GetDlgItem(t.button);
        if (!b) return;
        // A single shown page needs no tab, so with n at 1 every button is hidden and the page
        // takes the full height.
        const bool on = std::find(shown.begin(), shown.end(), t.pane) != shown.end() && n > 1;
        b->ShowWindow(on ? SW_SHOW : SW_HIDE);
        if (!on) return;
        const QString text = AppText(t.text ? t.text : 90003);
        // The full caption is put back on each pass, since an earlier, narrower pass may have left
        // a shortened one that would be measured instead.
        b->SetWindowText(text);
        const int textNeed = fdclient::TextNeedWidth(*b);
        tabs.push_back({b, text, textNeed, std::max(least, textNeed)});
    });
    const int gap = 5;
    const int room = std::max(0, c.width() - gap * (int(tabs.size()) - 1));
    // too narrow for all of them: the widest give way first, down to one width for all
    int cap = 0;
    for (const Tab& t : tabs) cap = std::max(cap, t.need);
    // With needs of 120, 80 and 60 in a width of 210, two gaps leave a room of 200. The limit
    // falls from 120 to 70, where 70 + 70 + 60 fits; the narrowest tab keeps its 60.
    auto total = [&tabs](int limit) {
        int sum = 0;
        for (const Tab& t : tabs) sum += std::min(t.need, limit);
        return sum;
    };
    while (cap > 1 && total(cap) > room) --cap;
    // Centres the row: the same three tabs in a width of 400 need 260 plus 10 for the gaps, so
    // they start at 65.
    int x = (c.width() - gap * (int(tabs.size()) - 1) - total(cap)) / 2;
    for (const Tab& t : tabs) {
        const int w = std::min(t.need, cap);
        const QRect r = t.b->GetWindowRect();
        t.b->MoveWindow(x, c.top(), w, r.height());
        x += w + gap;
        // A tab can be narrower than it asked for and still hold its caption, because need may
        // come from the least width. The tip of an earlier, shortened state is cleared.
        if (w >= t.textNeed) {
            if (t.b->widget()) t.b->widget()->setToolTip(QString());
            continue;
        }
        // cut short: the caption ends in an ellipsis and the tip shows it whole
        if (QWidget* bw = t.b->widget()) {
            const QFontMetrics fm(bw->font());
            // What the button needs around its text. With a need of 80 and a text 64 wide this is
            // 16, so a tab cut to 70 leaves 54 for the shortened caption.
            const int padding = t.textNeed - fm.horizontalAdvance(t.text);
            const QString shortText = fm.elidedText(t.text, Qt::ElideRight, std::max(0, w - padding));
            // When not even the ellipsis fits, elidedText can return nothing; the button then gets
            // a bare ellipsis instead of an empty caption.
            t.b->SetWindowText(shortText.isEmpty() ? QString(QChar(0x2026)) : shortText);
            bw->setToolTip(t.text);
        }
    }
    // The tab strip takes 22 only when there is a choice of pages.
    const int y = c.top() + (n > 1 ? 22 : 0);
    const QRect page(c.left(), y, c.width(), std::max(0, c.height() - y));
    // While layout window 8 is off, the tabs stay but no page is shown; current_ is kept for when
    // it is on again.
    const int pane = COMMONLAYOUT_IsShowLayoutWnd(8) ? current_ : 0;
    ShowOwnPages(pane, page);
    if (pages_) pages_->OnLayout(pane, page);
    Invalidate();
}

void CDlgPaneCam::Start() { Layout(); }

void CDlgPaneCam::SelectTab(int pane) {
    // ResetLayout has to come before Layout, which reads the same switch to decide whether the
    // chosen page is shown.
    if (!COMMONLAYOUT_IsShowLayoutWnd(8) && nav_) nav_->ResetLayout();
    current_ = pane;
    Layout();
}

void CDlgPaneCam::SetStatusDevice(fleetbase::VehicleId vehicle) {
    // Remembered even when the status page has no window and cannot be told.
    statusVehicle_ = vehicle;
    if (status_ && status_->GetSafeHwnd()) status_->SetDevice(vehicle);
}

void CDlgPaneCam::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    Layout();
}

void CDlgPaneCam::OnPaint(QPainter& dc) { COMMONUI_DrawDlgPaneCam(dc, GetClientRect()); }

void CDlgPaneCam::OnDestroy() {
    // Cleared first, so that a Layout set off during the teardown no longer calls out to the other
    // pages.
    pages_ = nullptr;
    if (callStatus_ && callStatus_->GetSafeHwnd()) callStatus_->DestroyWindow();
    if (status_ && status_->GetSafeHwnd()) status_->DestroyWindow();
    CDialog::OnDestroy();
}

}  // namespace fdapp
