/*
 * Asks a yes/no question in a modal dialog and, when the check box is ticked, stores the answer as
 * two integer settings. AskCover creates the dialog, whose constructor first registers the
 * template; DoModal then ends through OnOK or OnCancel, which read the check box before deciding
 * whether to write. AskCover itself does not read those settings, so its caller must do so to
 * avoid asking again.
 */
#include "dlg_video_cover_tip.h"

#include "client/shell/lang_text.h"
#include "fleetbase/common_settings.h"

using namespace portui;

namespace {
constexpr int kSettingAskCover = 6;  // PREVIDEOCOVERTIP
constexpr int kSettingCover = 7;     // PREVIDEOCOVER
QString Text(int id) { return QString::fromStdWString(LangText(id)); }
}  // namespace

namespace {
// The template must exist before the base looks it up.
UINT Registered(UINT id) {
    RegisterMainToolsTemplates();
    return id;
}
}  // namespace

CDlgVideoCoverTip::CDlgVideoCoverTip(CWnd* parent) : CDlgPopupBase(Registered(IDD_VIDEO_COVER_TIP), parent) {}

BOOL CDlgVideoCoverTip::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    SetWindowText(Text(39701));
    SetDlgItemText(kIdNoAsk, Text(39703));
    SetDlgItemText(kIdQuestion, Text(39702));
    SetDlgItemText(IDOK, Text(10001));
    SetDlgItemText(IDCANCEL, Text(10003));
    return TRUE;
}

void CDlgVideoCoverTip::DoDataExchange(CDataExchange* dx) {
    CDlgPopupBase::DoDataExchange(dx);
    DDX_Check(dx, kIdNoAsk, noAsk_);
}

void CDlgVideoCoverTip::OnOK() {
    // Runs DoDataExchange in the saving direction; without it noAsk_ would still hold its value
    // from before the user touched the box.
    UpdateData(TRUE);
    if (noAsk_) {
        COMMONINI_WriteIniInt(kSettingAskCover, 0);
        COMMONINI_WriteIniInt(kSettingCover, 1);
    }
    EndDialog(IDOK);
}

void CDlgVideoCoverTip::OnCancel() {
    UpdateData(TRUE);
    if (noAsk_) {
        // Cancel turns the question off as well, but stores 0 for covering where OK stores 1.
        COMMONINI_WriteIniInt(kSettingAskCover, 0);
        COMMONINI_WriteIniInt(kSettingCover, 0);
    }
    EndDialog(IDCANCEL);
}

bool CDlgVideoCoverTip::AskCover(CWnd* parent) {
    CDlgVideoCoverTip dlg(parent);
    return dlg.DoModal() == IDOK;
}

void RegisterMainToolsTemplates() {
    // Constructing the dialog calls this each time, so the flag keeps both templates from being
    // registered again.
    static bool done = false;
    if (done) return;
    done = true;
    // Captions stay empty because OnInitDialog fills them in from the language texts.
    RegisterDialogTemplate({IDD_VIDEO_COVER_TIP, 200, 90, QString(), DS_POPUP_FRAMELESS, {
        {CDlgVideoCoverTip::kIdQuestion, CtlKind::Static, QString(), 12, 26, 176, 22},
        {CDlgVideoCoverTip::kIdNoAsk, CtlKind::CheckBox, QString(), 12, 52, 176, 10},
        {IDOK, CtlKind::DefButton, QString(), 76, 70, 54, 14},
        {IDCANCEL, CtlKind::Button, QString(), 136, 70, 54, 14},
    }});
    // talk panel (a child pane of the tool pane)
    RegisterDialogTemplate({163, 160, 200, QString(), WS_CHILD | WS_CLIPCHILDREN, {
        {1337, CtlKind::Radio, QString(), 8, 8, 46, 10},
        {1338, CtlKind::Radio, QString(), 56, 8, 46, 10},
        {1449, CtlKind::Radio, QString(), 104, 8, 50, 10},
        {1349, CtlKind::Static, QString(), 8, 140, 144, 10},
        {1342, CtlKind::Static, QString(), 8, 154, 144, 10},
        {1004, CtlKind::Button, QString(), 52, 172, 56, 14},
    }});
}
