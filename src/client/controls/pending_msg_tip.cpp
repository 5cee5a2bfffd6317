#include "client/controls/pending_msg_tip.h"

#include <QtWidgets/QLabel>

#include "client/settings/lang_text.h"

namespace fdclient::pending {
namespace {

void RegisterTemplate() {
    static const bool done = [] {
        using portui::CtlKind;
        portui::DlgItem ok{1, CtlKind::DefButton, "", 40, 90, 50, 16};
        portui::DlgItem no{7, CtlKind::Button, "", 100, 90, 50, 16};
        portui::DlgItem cancel{2, CtlKind::Button, "", 160, 90, 50, 16};
        ok.hidden = no.hidden = cancel.hidden = true;
        portui::RegisterDialogTemplate({CDlgMsgTip::IDD, 240, 114, "", portui::DS_POPUP_FRAMELESS, {
            {CDlgMsgTip::IDC_TEXT, CtlKind::Static, "", 66, 40, 164, 40}, ok, no, cancel}});
        return true;
    }();
    (void)done;
}

}  // namespace

CDlgMsgTip::CDlgMsgTip(int style, portui::CWnd* parent)
    : fdui::CDlgPopupBase((RegisterTemplate(), IDD), parent), style_(style) {
    MapCommand(7, [this] { EndDialog(portui::IDNO); });
}

CDlgMsgTip::~CDlgMsgTip() = default;

void CDlgMsgTip::SetMsg(const QString& text, const QString& caption) {
    text_ = text;
    caption_ = caption;
}

portui::BOOL CDlgMsgTip::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    ok_.SubclassDlgItem(1, this);
    cancel_.SubclassDlgItem(2, this);
    no_.SubclassDlgItem(7, this);
    for (auto* b : {&ok_, &cancel_, &no_}) b->SetImages(nullptr, nullptr);
    SetWindowText(caption_);
    // platform and device texts are shown as plain text
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(IDC_TEXT) ? GetDlgItem(IDC_TEXT)->widget() : nullptr)) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    SetDlgItemText(IDC_TEXT, text_);
    if (style_ == 1) {
        ok_.SetText(LangText(10001));
        cancel_.SetText(LangText(10003));
        ok_.ShowWindow(portui::SW_SHOW);
        cancel_.ShowWindow(portui::SW_SHOW);
    } else if (style_ == 3) {
        ok_.SetText(LangText(10028));
        no_.SetText(LangText(10029));
        cancel_.SetText(LangText(10003));
        ok_.ShowWindow(portui::SW_SHOW);
        no_.ShowWindow(portui::SW_SHOW);
        cancel_.ShowWindow(portui::SW_SHOW);
    } else {
        ok_.SetText(LangText(10001));
        ok_.ShowWindow(portui::SW_SHOW);
    }
    return portui::TRUE;
}

void CDlgMsgTip::OnCancel() {
    // a tip with only an OK button answers OK to Esc as well
    if (style_ == 1 || style_ == 3) EndDialog(portui::IDCANCEL);
    else EndDialog(portui::IDOK);
}

}  // namespace fdclient::pending
