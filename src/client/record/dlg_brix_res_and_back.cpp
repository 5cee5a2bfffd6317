/*
 * Shows two owner-drawn buttons and passes their clicks to the top bar, which does the page
 * switch. The mode given at construction is kept for the strip's life and decides which button
 * looks pushed. OnInitDialog attaches the button objects to the dialog's controls and styles them;
 * the page then places them with LayoutButtons.
 */
#include "dlg_brix_res_and_back.h"

#include "foundation/controls/path_manager.h"

#include <QtGui/QPainter>

#include "client/topbar/dlg_top_tag.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/editions.h"
#include "rec_ui_util.h"

using namespace portui;

namespace fdrecord {

namespace {
// The static local makes the registration run once, however many strips are built.
void RegisterTemplate() {
    static const bool done = [] {
        RegisterDialogTemplate({CDlgBrixResAndBack::IDD, 190, 34, QString(), WS_CHILD, {
            {CDlgBrixResAndBack::IDC_TRACK, CtlKind::Button, QString(), 0, 10, 90, 22, BS_OWNERDRAW},
            {CDlgBrixResAndBack::IDC_RECORD, CtlKind::Button, QString(), 96, 10, 90, 22, BS_OWNERDRAW}}});
        return true;
    }();
    (void)done;
}
}  // namespace

// The comma expression registers the template before the base class receives its IDD.
CDlgBrixResAndBack::CDlgBrixResAndBack(int mode, CWnd* parent)
    : CDialog((RegisterTemplate(), UINT(IDD)), parent), mode_(mode) {
    MapCommand(IDC_TRACK, [this] { OnTrackPlayback(); });
    MapCommand(IDC_RECORD, [this] { OnRecordPlayback(); });
}

CDlgBrixResAndBack::~CDlgBrixResAndBack() = default;

BOOL CDlgBrixResAndBack::OnInitDialog() {
    CDialog::OnInitDialog();
    // The controls exist only after the base OnInitDialog, so attaching comes after it.
    track_.SubclassDlgItem(IDC_TRACK, this);
    record_.SubclassDlgItem(IDC_RECORD, this);
    const COLORREF hover = COMMONVERSION_IsSubVersions(edition::kSubDark) ? 0x2A7FFF : 0x33FAF3;
    const std::string skin = fdui::CPathManager::Get().GetSkinPath();
    const std::string normal = skin + "btn_brix_track_res_normal.jpg", over = skin + "btn_brix_track_res_over.jpg";
    for (auto* b : {&track_, &record_}) {
        b->SetImages(normal.c_str(), over.c_str(), over.c_str());
        b->SetNormalTextColor(0xFFFFFF);
        b->SetHoverTextColor(hover);
    }
    track_.SetText(Tx(69301));
    record_.SetText(Tx(69311));
    SetLooks();
    return TRUE;
}

// Any mode other than 4 marks the record button, so exactly one is checked.
void CDlgBrixResAndBack::SetLooks() {
    track_.SetChecked(mode_ == 4);
    record_.SetChecked(mode_ != 4);
    Invalidate();
    record_.Invalidate();
    track_.Invalidate();
}

// Leaves 15 pixels above and 10 between the buttons: left 0 and width 210 give two of 100, the
// second at 110. Does nothing before the buttons have windows.
void CDlgBrixResAndBack::LayoutButtons(int left, int width) {
    if (!record_.GetSafeHwnd()) return;
    const int w = (width - 10) / 2;
    const int h = std::max(0, GetClientRect().height() - 15);
    track_.MoveWindow(left, 15, w, h);
    record_.MoveWindow(left + w + 10, 15, w, h);
}

// Restores the looks first: mode_ does not change on a click, so this strip keeps marking its own
// page.
void CDlgBrixResAndBack::OnTrackPlayback() {
    SetLooks();
    if (topTag_) topTag_->OnTrackPage();
}

void CDlgBrixResAndBack::OnRecordPlayback() {
    SetLooks();
    if (topTag_) topTag_->OnRecordPage();
}

void CDlgBrixResAndBack::OnPaint(QPainter& dc) { COMMONUI_DrawDlgRecSearch(dc, this); }

}  // namespace fdrecord
