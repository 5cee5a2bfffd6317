#include "dlg_other_set.h"

#include "alarm_launch.h"
#include "dlg_popup_contain.h"
#include "pending_shell_dialogs.h"
#include "topbar_templates.h"
#include "topbar_texts.h"
#include "shell_open.h"
#include "fleetbase/common_settings.h"
#include "foundation/controls/path_manager.h"
#include "outside/recview/recview.h"

namespace fdtopbar {

using namespace portui;

CDlgOtherSet::CDlgOtherSet(CWnd* parent) : CDlgPopupBase(TopbarTemplate(IDD_DLG_OTHER_SET), parent) {
    MapCommand(1004, [this] { RunAlarmSetup(GetParent()); });
    MapCommand(1007, [this] { RunAlarmShieldSettings(GetParent()); });
    MapCommand(1347, [this] { RunPendingDialog(GetPendingShellDialogs().systemSet, GetParent(), "CDlgSystemSet"); });
    MapCommand(1005, [this] {
        int value = 0;
        CWnd* p = GetParent();
        RECVIEW_ManageRec(p ? HWND(p->m_hWnd) : HWND(0), &value);
    });
    MapCommand(1009, [this] { OnWebClient(); });
    MapCommand(1008, [this] {
        if (GetPendingShellDialogs().fenceAlarm) GetPendingShellDialogs().fenceAlarm();
        ShowWindow(SW_HIDE);
    });
}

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

BOOL CDlgOtherSet::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    for (UINT id : {1004u, 1007u, 1347u, 1005u, 1009u, 1008u}) {
        Button(id).SubclassDlgItem(id, this);
        Button(id).SetOwnerDraw(true);
    }
    SetWindowText(Text(69313));
    if (CWnd* c = GetDlgItem(1370)) c->SetWindowText(Text(19993));
    if (CWnd* c = GetDlgItem(1371)) c->SetWindowText(Text(33001));
    if (CWnd* c = GetDlgItem(1372)) c->SetWindowText(QStringLiteral("Web"));
    const std::string skin = fdui::CPathManager::Get().GetSkinPath();
    const std::pair<UINT, const char*> images[] = {{1004, "dlg_other_btn_alarm"},  {1007, "dlg_other_btn_dis_alarm"},
                                                   {1347, "dlg_other_btn_sys"},    {1005, "dlg_other_btn_record"},
                                                   {1009, "dlg_other_btn_web_client"}, {1008, "dlg_other_btn_record"}};
    for (auto [id, name] : images)
        Button(id).SetImages((skin + name + ".jpg").c_str(), (skin + name + "_over.jpg").c_str());
    Button(1004).SetText(Text(30001));
    Button(1007).SetText(Text(69000));
    Button(1347).SetText(Text(39001));
    Button(1005).SetText(Text(33035));
    if (COMMONVERSION_IsVersions(12)) {
        for (UINT id : {1004u, 1007u, 1347u, 1005u}) Button(id).SetTextPos(-1, 85);
        if (CWnd* c = GetDlgItem(1372)) c->ShowWindow(SW_HIDE);
        web_.ShowWindow(SW_HIDE);
    } else {
        web_.SetText(Text(69317));
        fence_.SetText(Text(70215));
        for (UINT id : {1004u, 1007u, 1347u, 1005u, 1009u, 1008u}) Button(id).SetTextPos(-1, 66);
    }
    return TRUE;
}

void CDlgOtherSet::ApplyUserRights() {
    if (!COMMONPRIVILEGE_IsPrivilege(661)) alarm_.EnableWindow(FALSE);
    if (!COMMONLAYOUT_IsShowLayoutWnd(24)) {
        shield_.EnableWindow(FALSE);
        if (COMMONVERSION_IsVersions(0)) shield_.ShowWindow(SW_HIDE);
    }
    if (!COMMONPRIVILEGE_IsPrivilege(663)) system_.EnableWindow(FALSE);
    if (!COMMONPRIVILEGE_IsPrivilege(664)) record_.EnableWindow(FALSE);
    if (COMMONVERSION_IsVersions(11)) {
        if (CWnd* c = GetDlgItem(1372)) c->ShowWindow(SW_HIDE);
        record_.ShowWindow(SW_HIDE);
        web_.ShowWindow(SW_HIDE);
        fence_.ShowWindow(hooks_.accountKind && hooks_.accountKind() == 1 ? SW_SHOW : SW_HIDE);
    }
    if (COMMONVERSION_IsVersions(0)) {
        if (CWnd* c = GetDlgItem(1372)) c->ShowWindow(SW_HIDE);
        web_.ShowWindow(SW_HIDE);
    }
}

void CDlgOtherSet::OnWebClient() {
    const std::string url = hooks_.webUrlSession ? hooks_.webUrlSession(0) : std::string();
    // only a web address with a valid host is handed on; nothing is reported otherwise
    if (!OpenWebLink(QString::fromStdString(url))) Log(2, QStringLiteral("web client address refused"));
}

void CDlgOtherSet::OnSizeEx(UINT type, int cx, int cy) {
    CDlgPopupBase::OnSizeEx(type, cx, cy);
    if (GetParent() && widget()) CenterWindow();
}

}  // namespace fdtopbar
