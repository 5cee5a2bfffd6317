/*
 * Fills the login settings form from the saved settings and the values the caller set, then checks
 * and stores what the operator leaves in it. SetServer and SetPort must come before the dialog is
 * initialised, since OnInitDialog copies both into the controls. OnOK reads the controls back,
 * writes port, web port and web map under settings 13, 14 and 15, and writes no setting for the
 * server: the caller fetches it through server().
 */
#include "dlg_login_set.h"

#include "client/controls/form_layout.h"
#include "client/controls/msg_tip.h"
#include "topbar_templates.h"
#include "topbar_texts.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/editions.h"

namespace fdtopbar {

using namespace portui;

CDlgLoginSet::CDlgLoginSet(CWnd* parent) : CDlgPopupBase(TopbarTemplate(IDD_LOGIN_SET), parent) {}

BOOL CDlgLoginSet::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    SetWindowText(Text(65015));
    auto item = [this](UINT id) { return GetDlgItem(id); };
    // The web port row is hidden, not removed: its edit is still filled below and read back in
    // OnOK, so the saved web port survives an OK.
    for (UINT id : {1465u, 1002u})
        if (CWnd* c = item(id)) c->ShowWindow(SW_HIDE);
    if (CWnd* c = item(1464)) c->SetWindowText(Text(10107));
    if (CWnd* c = item(1462)) c->SetWindowText(Text(61026));
    if (CWnd* c = item(1463)) c->SetWindowText(Text(61041));
    if (CWnd* c = item(1465)) c->SetWindowText(Text(61040));
    ok_.SubclassDlgItem(1, this);
    cancel_.SubclassDlgItem(2, this);
    ok_.SetWindowText(Text(10001));
    cancel_.SetWindowText(Text(10003));
    // A port set by the caller wins over the saved one: SetPort(9000) with 8000 saved shows 9000,
    // while 0 or less shows 8000.
    port_ = QString::number(shownPort_ > 0 ? shownPort_ : COMMONINI_ReadIniInt(13));
    webPort_ = QString::number(COMMONINI_ReadIniInt(14));
    webMap_ = QString::fromStdWString(COMMONINI_ReadIniStr(15));
    if (!COMMONVERSION_IsVersions(edition::kWebPortal))
        for (UINT id : {1463u, 1000u})
            if (CWnd* c = item(id)) c->ShowWindow(SW_HIDE);
    servers_.SubclassDlgItem(1578, this);
    if (COMMONVERSION_IsVersions(edition::kFixedTop) && COMMONVERSION_IsSubVersions(edition::kSubDark)) {
        servers_.SetSectionName("Nuvix-Ostrel-IP");
        servers_.SetEntryFormat("#%d");
        servers_.SetAutoSave(1);
        servers_.SetAutoRefresh(1);
        servers_.SetMaxCount(30);
        servers_.LoadList();
        servers_.RefreshList();
        servers_.ShowWindow(SW_SHOW);
        if (CWnd* c = item(1464)) c->ShowWindow(SW_SHOW);
        for (int i = 0; i < servers_.GetCount(); ++i) {
            const QString t = servers_.GetLBText(i);
            if (!server_.isEmpty() && t.startsWith(server_)) {
                servers_.SetCurSel(i);
                break;
            }
        }
    } else if (COMMONVERSION_IsVersions(edition::kFixedTop)) {
        servers_.ShowWindow(SW_HIDE);
        if (CWnd* c = item(1464)) c->ShowWindow(SW_HIDE);
    }
    // Set after the list is loaded and searched, so the edit shows the caller's server even when
    // no entry matched it.
    servers_.SetWindowText(server_);
    if (CWnd* c = item(1001)) c->SetWindowText(port_);
    if (CWnd* c = item(1002)) c->SetWindowText(webPort_);
    if (CWnd* c = item(1000)) c->SetWindowText(webMap_);
    fdclient::FormLayout form;
    form.top = GetTitleHeight();
    form.rows = {{1464, 1578}, {1462, 1001}, {1463, 1000}, {1465, 1002}};
    form.buttons = {1, 2};
    fdclient::LayOutForm(*this, form);
    return TRUE;
}

void CDlgLoginSet::OnOK() {
    auto text = [this](UINT id) {
        CWnd* c = GetDlgItem(id);
        return c ? c->GetWindowText().trimmed() : QString();
    };
    server_ = servers_.GetWindowText().trimmed();
    port_ = text(1001);
    webPort_ = text(1002);
    webMap_ = text(1000);
    bool ok = false;
    const int port = port_.toInt(&ok);
    // The check stands before the first write: "0", "65536", "abc" or an empty text leave all
    // three settings as they were and the dialog open.
    if (!ok || port < 1 || port > 65535) {
        fdclient::ShowMsgTipById(61000);
        return;
    }
    COMMONINI_WriteIniInt(13, port);
    COMMONINI_WriteIniInt(14, webPort_.toInt());  // as given: a text that is no number is 0
    COMMONINI_WriteIniStr(15, webMap_.toStdWString());
    EndDialog(IDOK);
}

}  // namespace fdtopbar
