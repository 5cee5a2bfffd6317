/*
 * Shows a panel of picture buttons that open other settings, each with a caption below that
 * follows its button's state. The constructor maps the button ids to their actions, partly through
 * the host. OnInitDialog attaches the buttons, creates the captions and builds the grid;
 * ApplyUserRights then narrows the panel by privileges and edition, and needs those controls to
 * exist. Code that shows, hides or disables a button must end with SyncCaptions, which carries the
 * state to the captions and fits the window to what is left.
 */
#include "dlg_other_set.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "alarm_launch.h"
#include "dlg_popup_contain.h"
#include "topbar_templates.h"
#include "topbar_texts.h"
#include "shell_open.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/editions.h"
#include "foundation/controls/path_manager.h"
#include "outside/recview/recview.h"

namespace fdtopbar {

using namespace portui;

namespace {
// The picture buttons in the order of their captions' control ids (1380 on).
constexpr UINT kTiles[6] = {1004, 1007, 1347, 1005, 1009, 1008};
// A caption's id is this plus the button's place in kTiles: button 1005 is at index 3, so its
// caption is 1383. Reordering kTiles renumbers the captions.
constexpr UINT kCaptionFirst = 1380;
// Gives -1 for an id that is no picture button; Caption turns that into a null pointer.
int TileIndex(UINT id) {
    for (int i = 0; i < 6; ++i)
        if (kTiles[i] == id) return i;
    return -1;
}
}  // namespace

CDlgOtherSet::CDlgOtherSet(ITopTagHost& host, CWnd* parent)
    : CDlgPopupBase(TopbarTemplate(IDD_DLG_OTHER_SET), parent), host_(host) {
    // The dialogs opened here and below get this panel's parent as their own parent, not the
    // panel.
    MapCommand(1004, [this] { RunAlarmSetup(GetParent()); });
    MapCommand(1007, [this] { RunAlarmShieldSettings(GetParent(), host_.AlarmEdition()); });
    MapCommand(1347, [this] { host_.RunSystemSet(GetParent()); });
    MapCommand(1005, [this] {
        int value = 0;
        CWnd* p = GetParent();
        RECVIEW_ManageRec(p ? HWND(p->m_hWnd) : HWND(0), &value);
    });
    MapCommand(1009, [this] { OnWebClient(); });
    MapCommand(1008, [this] {
        // The panel hides itself first, then hands over to the callback; without a callback it
        // just hides.
        ShowWindow(SW_HIDE);
        if (showFenceBindings_) showFenceBindings_();
    });
}

// Any id without a case yields the fence button, so a new tile needs its case here as well as its
// place in kTiles.
fdui::CCxButton& CDlgOtherSet::Button(UINT id) {
    switch (id) {
    case 1004: return alarm_;
    case 1007: return shield_;
    case 1347: return system_;
    case 1005: return record_;
    case 1009: return web_;
    default: return fence_;
    }
}

CStatic* CDlgOtherSet::Caption(UINT buttonId) {
    const int i = TileIndex(buttonId);
    return i < 0 ? nullptr : &captions_[size_t(i)];
}

BOOL CDlgOtherSet::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    // Attaching comes first: the pictures, tips and layout below work on the buttons' widgets.
    for (UINT id : kTiles) {
        Button(id).SubclassDlgItem(id, this);
        Button(id).SetOwnerDraw(true);
    }
    SetWindowText(Text(69313));
    if (CWnd* c = GetDlgItem(1370)) c->SetWindowText(Text(81007));
    if (CWnd* c = GetDlgItem(1371)) c->SetWindowText(Text(33001));
    if (CWnd* c = GetDlgItem(1372)) c->SetWindowText(Text(69318));
    const std::string skin = fdui::CPathManager::Get().GetSkinPath();
    const std::pair<UINT, const char*> images[] = {{1004, "dlg_other_btn_alarm"},  {1007, "dlg_other_btn_dis_alarm"},
                                                   {1347, "dlg_other_btn_sys"},    {1005, "dlg_other_btn_record"},
                                                   {1009, "dlg_other_btn_web_client"}, {1008, "dlg_other_btn_record"}};
    // Each name gives two files, for example dlg_other_btn_alarm.jpg and
    // dlg_other_btn_alarm_over.jpg. Buttons 1005 and 1008 share the same pictures and differ only
    // in their words.
    for (auto [id, name] : images)
        Button(id).SetImages((skin + name + ".jpg").c_str(), (skin + name + "_over.jpg").c_str());
    // the pictures carry no caption: each has its words under it and as its tip
    const std::pair<UINT, int> words[] = {{1004, 30001}, {1007, 69000}, {1347, 39001},
                                          {1005, 33035}, {1009, 69317}, {1008, 70215}};
    for (auto [id, text] : words) {
        const int i = TileIndex(id);
        CStatic& caption = captions_[size_t(i)];
        // The rectangle is only a start value; the grid places the caption in LayOut.
        caption.Create(this, QRect(0, 0, 60, 16), kCaptionFirst + UINT(i), WS_CHILD | WS_VISIBLE);
        caption.SetWindowText(Text(text));
        if (auto* l = qobject_cast<QLabel*>(caption.widget())) l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        if (Button(id).widget()) Button(id).widget()->setToolTip(Text(text));
    }
    // Done before LayOut, whose closing SyncCaptions then hides the web button's caption too.
    if (COMMONVERSION_IsVersions(edition::kFramed)) {
        if (CWnd* c = GetDlgItem(1372)) c->ShowWindow(SW_HIDE);
        web_.ShowWindow(SW_HIDE);
    }
    LayOut();
    return TRUE;
}

// Builds the grid once, from OnInitDialog: a Qt widget holds a single layout, so later changes go
// through SyncCaptions and not through a second call.
void CDlgOtherSet::LayOut() {
    QWidget* w = widget();
    if (!w) return;
    auto* grid = new QGridLayout(w);
    grid->setContentsMargins(16, GetTitleHeight() + 10, 16, 20);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(6);
    auto add = [&](CWnd* c, int row, int column, int span, Qt::Alignment align) {
        if (c && c->widget()) grid->addWidget(c->widget(), row, column, 1, span, align);
    };
    // a picture button keeps its picture's size
    for (UINT id : kTiles)
        if (QWidget* b = Button(id).widget()) b->setFixedSize(b->size());
    // three sections: a caption, then a row of pictures with their words under them
    const std::pair<UINT, std::vector<UINT>> sections[] = {
        {1370, {1004, 1007}}, {1371, {1347, 1005}}, {1372, {1009}}};
    // Every section takes three rows, for title, pictures and words: the titles land in rows 0, 3
    // and 6, and the loop ends with row 9.
    int row = 0;
    for (const auto& [title, tiles] : sections) {
        // a gap before every section but the first
        add(GetDlgItem(title), row, 0, 2, Qt::AlignLeft | Qt::AlignBottom);
        if (row > 0) grid->setRowMinimumHeight(row, 28);
        for (size_t i = 0; i < tiles.size(); ++i) {
            add(&Button(tiles[i]), row + 1, int(i), 1, Qt::AlignHCenter);
            add(Caption(tiles[i]), row + 2, int(i), 1, Qt::AlignHCenter);
            // the fence alarm button takes the recording button's place in its edition
            if (tiles[i] == 1005) {
                // Both buttons share one cell, row 4 and column 1, as do their captions in row 5.
                // Only the one that is shown is seen, so showing both at once would draw them over
                // each other.
                add(&Button(1008), row + 1, int(i), 1, Qt::AlignHCenter);
                add(Caption(1008), row + 2, int(i), 1, Qt::AlignHCenter);
            }
        }
        row += 3;
    }
    // The empty row after the last section takes the spare height and keeps the sections together
    // at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    SyncCaptions();
}

// A caption is shown and enabled with its picture button.
void CDlgOtherSet::SyncCaptions() {
    for (UINT id : kTiles) {
        CStatic* c = Caption(id);
        if (!c || !c->widget() || !Button(id).widget()) continue;
        // isHidden is the button's own flag and is right even before the dialog is on screen;
        // isVisible would be false then, and all captions would be hidden.
        c->widget()->setHidden(Button(id).widget()->isHidden());
        c->widget()->setEnabled(Button(id).widget()->isEnabled());
    }
    if (QWidget* w = widget(); w && w->layout()) {
        // The layout is worked out anew first, so the size hint leaves out what was just hidden.
        w->layout()->activate();
        const QSize need = w->layout()->sizeHint();
        w->setMinimumSize(need);
        // The window only grows: at 400x450 with a need of 360x500 it becomes 400x500.
        if (w->width() < need.width() || w->height() < need.height())
            w->resize(std::max(w->width(), need.width()), std::max(w->height(), need.height()));
    }
}

// Only takes rights away: a button disabled here is not enabled again by a later call, even if the
// privilege has come back.
void CDlgOtherSet::ApplyUserRights() {
    if (!COMMONPRIVILEGE_IsPrivilege(661)) alarm_.EnableWindow(FALSE);
    // The shield button depends on layout window 24 instead of a privilege, and in the reduced
    // edition it disappears instead of turning grey.
    if (!COMMONLAYOUT_IsShowLayoutWnd(24)) {
        shield_.EnableWindow(FALSE);
        if (COMMONVERSION_IsVersions(edition::kReduced)) shield_.ShowWindow(SW_HIDE);
    }
    if (!COMMONPRIVILEGE_IsPrivilege(663)) system_.EnableWindow(FALSE);
    if (!COMMONPRIVILEGE_IsPrivilege(664)) record_.EnableWindow(FALSE);
    if (COMMONVERSION_IsVersions(edition::kCallStatus)) {
        if (CWnd* c = GetDlgItem(1372)) c->ShowWindow(SW_HIDE);
        record_.ShowWindow(SW_HIDE);
        web_.ShowWindow(SW_HIDE);
        // Account kind 1 gets the fence button in the cell the hidden recording button leaves
        // free; for other accounts the cell stays empty.
        fence_.ShowWindow(host_.AccountKind() == 1 ? SW_SHOW : SW_HIDE);
    }
    if (COMMONVERSION_IsVersions(edition::kReduced)) {
        if (CWnd* c = GetDlgItem(1372)) c->ShowWindow(SW_HIDE);
        web_.ShowWindow(SW_HIDE);
    }
    SyncCaptions();
}

void CDlgOtherSet::OnWebClient() {
    const std::string url = host_.WebUrlSession(0);
    // only a web address with a valid host is handed on; nothing is reported otherwise
    if (!OpenWebLink(QString::fromStdString(url))) Log(2, QStringLiteral("web client address refused"));
}

// Centres the panel again after each size change, such as the growth in SyncCaptions. The checks
// cover size messages that come while there is no parent or widget.
void CDlgOtherSet::OnSizeEx(UINT type, int cx, int cy) {
    CDlgPopupBase::OnSizeEx(type, cx, cy);
    if (GetParent() && widget()) CenterWindow();
}

}  // namespace fdtopbar
