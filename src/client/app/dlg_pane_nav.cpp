/*
 * Builds the navigation column and keeps its children in place. OnInitDialog makes the tab buttons
 * and the panes, and RecalcLayout then places them from the rectangles that ComputeNavLayout
 * returns. The device and channel-group panes get the same rectangle, so OnTab switches between
 * them by visibility alone. Start sets started_, which RecalcLayout reads to give the tree the
 * room the tab buttons had.
 */
#include "dlg_pane_nav.h"

#include <QtGui/QPainter>

#include "app_texts.h"
#include "edition_behaviours.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/editions.h"
#include "foundation/controls/path_manager.h"

namespace fdapp {

using namespace portui;

// The range matches the ids OnInitDialog gives the buttons, 1004 + i, so one handler serves all
// three and tells them apart by id.
CDlgPaneNav::CDlgPaneNav(CWnd* parent) : CDialog(IDD_PANE_NAV, parent) {
    MapCommandRange(1004, 1006, [this](UINT id) { OnTab(id); });
}

CDlgPaneNav::~CDlgPaneNav() = default;

BOOL CDlgPaneNav::OnInitDialog() {
    CDialog::OnInitDialog();
    const std::string skin = fdui::CPathManager::Get().GetSkinPath();
    const bool e15 = edition::On(edition::kPwik), e18 = edition::On(edition::kFixedTop);
    const std::string normal = skin + (e18 ? "dev_tree_btn_normal.jpg" : "uinbut_terminal_monitor_normal.jpg");
    const std::string over = skin + (e18 ? "dev_tree_btn_normal_over.jpg" : "uinbut_terminal_monitor_over.jpg");
    const int texts[3] = {66006, 66007, edition::On(edition::kCallStatus) ? 70200 : 69100};
    for (int i = 0; i < 3; ++i) {
        tabs_[i].SubclassDlgItem(1004 + i, this);
        tabs_[i].SetImages(normal.c_str(), over.c_str());
        QString caption = AppText(texts[i]);
        // Only the first tab's caption changes here: it joins two texts in place of 66006.
        if (i == 0 && edition::On(edition::kTwoTextDeviceTab)) caption = AppText(1000) + AppText(1002);
        tabs_[i].SetText(caption);
        tabs_[i].SetTextPos(10, 0);
        // white captions (edition 15 in its own font)
        if (e15 || e18) {
            tabs_[i].SetNormalTextColor(0xFFFFFF);
            tabs_[i].SetHoverTextColor(0xFFFFFF);
        }
        if (e15) tabs_[i].SetFont(134, -13, 500, QStringLiteral("宋体"));
    }
    // Without edition kFramed the picture stays null, and Header() then returns nullptr.
    if (edition::On(edition::kFramed)) header_ = QImage(QString::fromStdString(skin + "page_left_top1-2.jpg"));
    tabs_[0].SetChecked(true);
    dev_ = std::make_unique<fddevtree::CDlgPaneDev>();
    dev_->CreatePane(this, 167, true);
    group_ = std::make_unique<CDlgPaneChannelGroup>();
    group_->CreatePane(this, 248, false);
    cam_ = std::make_unique<CDlgPaneCam>();
    cam_->Create(200, this);
    cam_->SetOwnerNav(this);
    cam_->ShowWindow(SW_SHOW);
    // In this edition the second tab and its pane are hidden, though both exist, so code that
    // moves or reloads the group pane needs no special case.
    if (edition::On(edition::kCallStatus)) {
        tabs_[1].ShowWindow(SW_HIDE);
        group_->ShowWindow(SW_HIDE);
    }
    // Sizing before this point had no effect, because RecalcLayout returns early until the tool
    // pane has its window.
    RecalcLayout();
    return TRUE;
}

// started_ must be set before the closing RecalcLayout, which otherwise would still keep a band
// free above the tree for the buttons hidden here.
void CDlgPaneNav::Start() {
    AppLog(2, QStringLiteral("DlgPaneNav Start"));
    started_ = true;
    if (dev_) dev_->Start();
    if (group_ && group_->widget()) group_->ReloadGroups();
    if (cam_) cam_->Start();
    for (auto& t : tabs_) t.ShowWindow(SW_HIDE);
    if (third_) third_->ShowWindow(SW_HIDE);
    RecalcLayout();
}

void CDlgPaneNav::SetStatusDevice(fleetbase::VehicleId vehicle) {
    if (cam_) cam_->SetStatusDevice(vehicle);
}

// Pane 8 is set first because RecalcLayout reads its state to decide whether the tools are
// expanded.
void CDlgPaneNav::ResetLayout() {
    COMMONLAYOUT_SetLayoutWnd(8);
    RecalcLayout();
}

void CDlgPaneNav::RecalcLayout() {
    // OnSize can call this while the dialog is still being built, so it waits for the two panes
    // the layout cannot do without; the others are checked one by one below.
    if (!dev_ || !dev_->widget() || !cam_ || !cam_->widget()) return;
    const QRect c = GetClientRect();
    const bool e11 = edition::On(edition::kCallStatus), e12 = edition::On(edition::kFramed),
               e18 = edition::On(edition::kFixedTop);
    const int w = tabs_[0].widget() ? tabs_[0].GetWindowRect().width() : 69;
    // Left edges of the three buttons. With w = 69, edition 12 gives 40, 109 and 178 (no gaps),
    // edition 18 gives 4, 75 and 146 (gaps of 2), and the rest use the fixed 5, 74 and 143.
    const int xs[3] = {e12 ? 40 : e18 ? 4 : 5, e12 ? w + 40 : e18 ? w + 6 : 74, e12 ? 2 * w + 40 : e18 ? 2 * w + 8 : 143};
    const std::string skin = e12 ? fdui::CPathManager::Get().GetSkinPath() : std::string();
    for (int i = 0; i < 3; ++i) {
        if (!tabs_[i].widget()) continue;
        const QRect r = tabs_[i].GetWindowRect();
        tabs_[i].MoveWindow(xs[i], 5, r.width(), r.height());
        if (e12) {
            // Edition 12 replaces the pictures set in OnInitDialog; the third button has a set of
            // its own.
            const char* kind = i < 2 ? "tab2" : "tab3";
            tabs_[i].SetImages((skin + kind + "_on.jpg").c_str(), (skin + kind + "_click.jpg").c_str());
        }
    }
    NavLayoutInput in;
    in.client = c;
    in.toolsExpanded = COMMONLAYOUT_IsShowLayoutWnd(8) != 0;
    in.toolTabs = 0;
    // Counts the shown panes, so with 9 and 11 shown and 10 and 12 off the layout gets 2.
    for (int pane = 9; pane <= 12; ++pane) in.toolTabs += COMMONLAYOUT_IsShowLayoutWnd(pane) ? 1 : 0;
    in.edition11 = e11, in.edition12 = e12, in.edition18 = e18;
    const NavLayout l = ComputeNavLayout(in);
    // below the tab buttons until the column has started
    QRect tree = l.tree;
    // With a client top of 0 and buttons 24 high, the tree starts at 32: 5 above the buttons, 3
    // below. The min keeps the top from passing the bottom in a very low column.
    if (!started_) tree.setTop(std::min(tree.bottom(), c.top() + 5 + tabs_[0].GetWindowRect().height() + 3));
    dev_->MoveWindow(tree);
    if (group_) group_->MoveWindow(tree);
    if (third_) third_->MoveWindow(tree);
    cam_->MoveWindow(l.tools);
    // Expanding shows the tool pane, but collapsing does not hide it here; it only gets the
    // smaller rectangle.
    if (in.toolsExpanded) cam_->ShowWindow(SW_SHOW);
    if (e12) SetWindowRoundRgn(this, 6, 6);
}

// Brings back the panes that ShowDevicePaneOnly hid. The tab buttons and the device pane keep the
// visibility they have.
void CDlgPaneNav::RecalcAndShowPanes() {
    RecalcLayout();
    if (cam_) cam_->ShowWindow(SW_SHOW);
    if (group_) group_->ShowWindow(SW_SHOW);
    if (third_) third_->ShowWindow(SW_SHOW);
}

void CDlgPaneNav::ShowDevicePaneOnly() {
    tabs_[1].ShowWindow(SW_HIDE);
    tabs_[2].ShowWindow(SW_HIDE);
    if (dev_ && dev_->widget()) {
        QRect r = dev_->GetWindowRect();
        const QPoint tl = ScreenToClient(r.topLeft());
        // Keeps the pane's corner and width and stretches it to the column's bottom: from y = 40
        // in a client 600 high it becomes 560 high. The next RecalcLayout puts the normal
        // rectangle back.
        dev_->MoveWindow(tl.x(), tl.y(), r.width(), GetClientRect().height() - tl.y());
        dev_->ShowWindow(SW_SHOW);
    }
    if (cam_) cam_->ShowWindow(SW_HIDE);
    if (group_) group_->ShowWindow(SW_HIDE);
    if (third_) third_->ShowWindow(SW_HIDE);
}

// The tool pane is left alone, as it stands below whichever pane is chosen.
void CDlgPaneNav::OnTab(UINT id) {
    if (dev_) dev_->ShowWindow(id == 1004 ? SW_SHOW : SW_HIDE);
    if (group_) group_->ShowWindow(id == 1005 ? SW_SHOW : SW_HIDE);
    if (third_) third_->ShowWindow(id == 1006 ? SW_SHOW : SW_HIDE);
    for (int i = 0; i < 3; ++i) {
        tabs_[i].SetChecked(UINT(1004 + i) == id);
        tabs_[i].Invalidate();
    }
}

void CDlgPaneNav::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    RecalcLayout();
}

void CDlgPaneNav::OnPaint(QPainter& dc) {
    const QRect c = GetClientRect();
    COMMONUI_DrawDlgPaneNav(dc, this);
    if (edition::On(edition::kFramed)) {
        // a framed column: dark rim, light inside, the header picture and two rules
        dc.save();
        dc.setRenderHint(QPainter::Antialiasing, true);
        const QRect outer = c.adjusted(0, 1, 0, -1);
        dc.setPen(Qt::NoPen);
        dc.setBrush(QColor(40, 21, 110));
        dc.drawRoundedRect(outer, 5, 5);
        dc.setBrush(QColor(222, 227, 233));
        dc.drawRoundedRect(outer.adjusted(5, 5, -5, -5), 5, 5);
        // Ends the antialiasing before the picture and the one-pixel rules are drawn.
        dc.restore();
        if (!header_.isNull()) dc.drawImage(QPoint(5, 5), header_);
        const int h = tabs_[2].widget() ? tabs_[2].GetWindowRect().height() : 0;
        dc.setPen(QColor(235, 235, 235));
        dc.drawLine(5, h + 3, 290, h + 3);
        dc.setPen(QColor(189, 189, 189));
        dc.drawLine(4, 49, 290, 49);
    }
    if (edition::On(edition::kFixedTop) && COMMONVERSION_IsSubVersions(edition::kSubDark)) {
        dc.setPen(QColor(130, 135, 144));
        dc.drawLine(c.topLeft(), c.topRight());
    }
}

// Only the windows go here, before the column's own; the pane objects live until the destructor,
// which is why other methods test widget() as well as the pointer.
void CDlgPaneNav::OnDestroy() {
    if (cam_ && cam_->widget()) cam_->DestroyWindow();
    if (dev_ && dev_->widget()) dev_->DestroyWindow();
    if (group_ && group_->widget()) group_->DestroyWindow();
    CDialog::OnDestroy();
}

}  // namespace fdapp
