/*
 * Asks for the name of a new channel group and adds it to the group store. OnOK runs the checks in
 * order: an empty name, a name the store would cut, then a name already taken. Each failure shows
 * a tip and keeps the dialog open; only a name that passes them all reaches AddGroup and name_.
 */
#include "dlg_pane_channel_add.h"

#include "client/controls/dlg_row_layout.h"
#include "client/controls/msg_tip.h"
#include "dialogs_util.h"
#include "channel_groups.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/mgr_channel_group.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/editions.h"
#include "port/codepage.h"

using namespace portui;
using devtree_dialogs::Tx;

namespace {

void RegisterTemplate() {
    static const bool done = [] {
        RegisterDialogTemplate({CDlgPaneChannelAdd::IDD, 200, 80, QString(), DS_POPUP_FRAMELESS, {
            {1270, CtlKind::Static, QString(), 10, 30, 50, 10},
            {CDlgPaneChannelAdd::IDC_NAME, CtlKind::Edit, QString(), 62, 28, 128, 12},
            {CDlgPaneChannelAdd::IDC_OK, CtlKind::DefButton, QString(), 80, 58, 52, 14},
            {CDlgPaneChannelAdd::IDC_CANCEL, CtlKind::Button, QString(), 138, 58, 52, 14}}});
        return true;
    }();
    (void)done;
}

}  // namespace

CDlgPaneChannelAdd::CDlgPaneChannelAdd(CWnd* parent) : fdui::CDlgPopupBase((RegisterTemplate(), UINT(IDD)), parent) {
    // The buttons have control ids of their own instead of IDOK and IDCANCEL, so their commands
    // are routed to OnOK and OnCancel here.
    MapCommand(IDC_OK, [this] { OnOK(); });
    MapCommand(IDC_CANCEL, [this] { OnCancel(); });
}

CDlgPaneChannelAdd::~CDlgPaneChannelAdd() = default;

BOOL CDlgPaneChannelAdd::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    SetWindowText(Tx(66002));
    SetDlgItemText(1270, Tx(66003));
    if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_NAME))) edit->SetLimitText(kMaxChars);
    ok_.SubclassDlgItem(IDC_OK, this);
    cancel_.SubclassDlgItem(IDC_CANCEL, this);
    ok_.SetImages(nullptr, nullptr);
    cancel_.SetImages(nullptr, nullptr);
    ok_.SetText(Tx(10001));
    cancel_.SetText(Tx(10003));
    if (COMMONVERSION_IsVersions(edition::kFramed)) ArrangeCtrlsInRow(this, 2, 10, 5, 33, {&ok_, &cancel_});
    return TRUE;
}

void CDlgPaneChannelAdd::OnOK() {
    // Surrounding blanks are dropped first, so a name of blanks only counts as empty.
    const QString typed = GetDlgItemText(IDC_NAME).trimmed();
    if (typed.isEmpty()) {
        fdclient::ShowMsgTipById(66000);
        return;
    }
    // the store keeps at most 31 bytes of the name in the ANSI code page: a name that
    // fits the box in characters but not the store (a Chinese character takes two) is
    // refused naming the field, never stored cut
    const std::wstring whole = typed.toStdWString();
    const std::wstring name = devtree_dialogs::StoredGroupName(whole);
    if (name != whole) {
        QString tip = Tx(40095).replace(QStringLiteral("%s"), Tx(66003));
        // Each pass fills the first %d still left, so the order of the two numbers matters: 16
        // Chinese characters give 32 and then 31.
        for (const size_t n : {port::WideToAnsi(whole).size(), size_t(31)})
            tip.replace(tip.indexOf(QStringLiteral("%d")), 2, QString::number(n));
        fdclient::ShowMsgTip(tip);
        if (CWnd* w = GetDlgItem(IDC_NAME)) GotoDlgCtrl(w);
        return;
    }
    CMgrChannelGroup& store = CMgrChannelGroup::Instance();
    // The search uses the stored form of the name, which equals the typed one after the check
    // above.
    if (store.FindGroup(name)) {
        fdclient::ShowMsgTipById(66001);
        return;
    }
    // A group that could not be saved is reported, but the dialog still closes with OK and the
    // caller gets the name.
    if (store.AddGroup(name) == CMgrChannelGroup::kNotSaved) fdclient::ShowMsgTipById(40064);
    name_ = QString::fromStdWString(name);
    EndDialog(IDOK);
}
