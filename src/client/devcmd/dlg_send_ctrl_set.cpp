#include "dlg_send_ctrl_set.h"

#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <memory>
#include <string>

#include "client/controls/fit_texts.h"
#include "client/controls/form_layout.h"
#include "client/controls/msg_tip.h"
#include "devcmd_templates.h"
#include "devcmd_text.h"
#include "devcmd_ui.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "platlink/platlink.h"
#include "port/codepage.h"

namespace fddevcmd {

using namespace portui;

namespace {

// Overwrites a text's characters in place before it goes.
void Wipe(QString& s) {
    std::fill(s.begin(), s.end(), QChar(u'\0'));
    s.clear();
}

// The password's bytes in the platform's code page; false when a character of it has
// no form there: the digest is of the password as the platform stores it, never of a
// stand-in for a character that code page lacks.
bool PasswordBytes(const QString& password, std::string& bytes) {
    return port::Utf8ToAnsiExact(password.toStdString(), bytes);
}

}  // namespace

CDlgSendCtrlSet::CDlgSendCtrlSet(CWnd* parent) : fdui::CDlgPopupBase((RegisterDevcmdTemplates(), UINT(IDD)), parent) {}

CDlgSendCtrlSet::~CDlgSendCtrlSet() { Wipe(password_); }

QString CDlgSendCtrlSet::TitleText() const {
    const FleetHandle vehicle = m_vehicleId.value > 0 ? fleetbase::VehicleHandle(m_vehicleId) : 0;
    return ControlTitle(type_, value_, vehicle ? QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 1)) : QString());
}

BOOL CDlgSendCtrlSet::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    passKeys_ = std::make_unique<fdclient::CPassKeysHold>(true, true);
    SetWindowText(TitleText());
    SetDlgItemText(1109, Tx(10102));
    SetDlgItemText(1019, Tx(10027));
    ok_.SubclassDlgItem(IDOK, this);
    cancel_.SubclassDlgItem(IDCANCEL, this);
    ok_.SetImages(nullptr, nullptr);
    cancel_.SetImages(nullptr, nullptr);
    ok_.SetText(Tx(10001));
    cancel_.SetText(Tx(10003));
    // the buttons' captions whole: the form keeps a button's width as its minimum
    for (fdui::CCxTextButton* b : {&ok_, &cancel_})
        if (QWidget* w = b->widget()) w->resize(std::max(w->width(), fdclient::TextNeedWidth(*b)), w->height());
    fdclient::FormLayout form;
    form.top = GetTitleHeight();
    form.fieldMinWidth = 140;
    form.rows = {{1019, 0}, {1109, IDC_PASSWORD}};
    form.buttons = {IDOK, IDCANCEL};
    fdclient::LayOutForm(*this, form);
    if (auto* box = static_cast<CEdit*>(GetDlgItem(IDC_PASSWORD))) {
        box->SetLimitText(128);
        box->SetFocus();
    }
    return FALSE;
}

void CDlgSendCtrlSet::OnOK() {
    QString text = GetDlgItemText(IDC_PASSWORD);
    if (text.isEmpty()) {
        fdclient::ShowMsgTipById(39733);
        return;
    }
    std::string bytes;
    const bool exact = PasswordBytes(text, bytes);
    std::fill(bytes.begin(), bytes.end(), '\0');
    if (!exact) {
        // refused with the field named; the password itself is never shown
        Wipe(text);
        fdclient::ShowMsgTip(Tx(40090).replace(QStringLiteral("%s"), Tx(10102)));
        if (CWnd* box = GetDlgItem(IDC_PASSWORD)) GotoDlgCtrl(box);
        return;
    }
    Wipe(password_);
    password_ = text;
    Wipe(text);
    // the edit's copy goes too
    if (CWnd* box = GetDlgItem(IDC_PASSWORD))
        if (auto* e = qobject_cast<QLineEdit*>(box->widget())) e->clear();
    EndDialog(IDOK);
}

BOOL CDlgSendCtrlSet::PreTranslateMessage(MSG* msg) {
    // Enter confirms and Esc cancels while the confirmation is open (the program keeps
    // both from other dialogs)
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        OnOK();
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        OnCancel();
        return TRUE;
    }
    return fdui::CDlgPopupBase::PreTranslateMessage(msg);
}

void CDlgSendCtrlSet::OnDestroy() {
    passKeys_.reset();
    fdui::CDlgPopupBase::OnDestroy();
}

uint32_t PackControlCode(int type, int value, int channel) {
    uint32_t code = uint32_t(type) & 0xFFFF;
    if (type == 9 || type == 10) code |= uint32_t(channel < 0 ? 98 : channel) << 16;
    else if (type == 13 || type == 14 || type == 18) code |= (uint32_t(value) & 0xFFFF) << 16;
    return code;
}

bool ConfirmAndSendControl(CWnd* parent, fleetbase::VehicleId vehicleId, const fleetbase::DeviceIdno& deviceIdno,
                           uint32_t code) {
    // a command that cannot go is said, whatever stopped it
    auto refused = [](int error) {
        fdclient::ShowMsgTip(QString::fromStdWString(IDIRErrorString(error)));
        return false;
    };
    if (deviceIdno.IsEmpty()) return refused(101);
    const int type = int(code & 0xFFFF);
    const int value = type == 13 || type == 14 || type == 18 ? int(code >> 16) : 0;
    CDlgSendCtrlSet dlg(parent);
    dlg.m_vehicleId = vehicleId;
    dlg.SetControl(type, value);
    if (dlg.DoModal() != IDOK) return false;
    std::string password;
    if (!PasswordBytes(dlg.GetPassword(), password)) {
        std::fill(password.begin(), password.end(), '\0');
        fdclient::ShowMsgTip(Tx(40090).replace(QStringLiteral("%s"), Tx(10102)));
        return false;
    }
    const int r = PLATLINK_MCSendCtrl(deviceIdno.c_str(), int(code), "", password.c_str());
    std::fill(password.begin(), password.end(), '\0');
    if (r != 0) return refused(r);
    return true;
}

}  // namespace fddevcmd
