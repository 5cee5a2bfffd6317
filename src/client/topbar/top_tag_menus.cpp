// The top bar's menus: built on every opening from the current rights, layout and
// settings, opened when the pointer rests on a menu button and closed as soon as it
// leaves both the button and the menu; and the commands they carry.
#include <QtWidgets/QWidget>

#include "client/controls/msg_tip.h"
#include "client/menus/menu_manager.h"
#include "client/settings/about_dlg.h"
#include "client/settings/dlg_hotkey_set.h"
#include "dlg_logo_setup.h"
#include "alarm_launch.h"
#include "dlg_modify_usr_psw.h"
#include "dlg_popup_contain.h"
#include "dlg_top_tag.h"
#include "topbar_texts.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "outside/recview/recview.h"
#include "port/ui/menu_hover.h"

namespace fdtopbar {

using namespace portui;

namespace {
// A second system settings dialog is never opened while one is shown.
int g_systemSetFree = 1;
}  // namespace

int CDlgTopTag::MenuIndexOf(UINT id) {
    switch (id) {
    case 1005: return 0;
    case 1015: return 1;
    case 1016: return 2;
    case 1018: return 3;
    case 1017: return 4;
    default: return -1;
    }
}

UINT CDlgTopTag::ButtonOfMenu(int index) {
    static constexpr UINT ids[5] = {1005, 1015, 1016, 1018, 1017};
    return index >= 0 && index < 5 ? ids[index] : 0;
}

void CDlgTopTag::FillMenu(CMenu& menu, int index) {
    CMenuManager& mm = CMenuManager::Instance();
    switch (index) {
    case 0: mm.FillTopSystemMenu(menu); break;
    case 1: mm.FillTopViewMenu(menu, COMMONLAYOUT_GetCurLayoutType(), COMMONLAYOUT_GetCurLayoutSubType()); break;
    case 2: mm.FillTopSettingsMenu(menu); break;
    case 3:
        menu.AppendMenu(MF_STRING, 33253, Text(32500));
        menu.AppendMenu(MF_STRING, 33254, Text(32501));
        menu.AppendMenu(MF_STRING, 33255, Text(32502));
        break;
    case 4: menu.AppendMenu(MF_STRING, 57664, Text(33020)); break;
    default: break;
    }
}

void CDlgTopTag::OnMenuButtonHover(UINT buttonId) {
    const int index = MenuIndexOf(buttonId);
    if (index < 0 || openMenu_ >= 0) return;
    CWnd* button = GetDlgItem(buttonId);
    if (!button || !button->IsWindowVisible()) return;
    CMenu menu;
    menu.CreatePopupMenu();
    FillMenu(menu, index);
    openMenu_ = index;
    const HWND self = m_hWnd, buttonHwnd = button->m_hWnd;
    const QRect r = button->GetWindowRect();
    bool alive = true;
    {
        MenuHoverGuard guard([buttonHwnd] {
            CWnd* b = CWnd::FromHandle(buttonHwnd);
            return b ? b->GetWindowRect() : QRect();
        });
        // the button's own tip would lie over the menu it opened
        tips_.ToolTip().HideTooltip();
        menu.TrackPopupMenu(TPM_LEFTALIGN, r.left(), r.bottom() + 1, this);
        alive = CWnd::FromHandle(self) != nullptr;
        if (alive) menuRect_ = guard.menuRect();
    }
    if (!alive) return;  // the bar went while the menu ran
    openMenu_ = -1;
    ResetMenuButtons();
}

// The pointer's leaving a menu button is not told while a menu or a dialog holds the
// input: a button the pointer is no longer over goes back to its normal look, so it
// is not left lit and opens its menu on the next hover.
void CDlgTopTag::ResetMenuButtons() {
    const QPoint cursor = GetCursorPos();
    for (auto& m : menus_) {
        if (!m.GetSafeHwnd()) continue;
        if (m.IsHovering() && !m.GetWindowRect().contains(cursor)) m.OnMouseLeave();
        m.Invalidate();
    }
}

BOOL CDlgTopTag::OnCommand(WPARAM wParam, LPARAM lParam) {
    const HWND self = m_hWnd;
    const BOOL handled = CDialog::OnCommand(wParam, lParam);
    // a command may have run a dialog, or closed the main window with the bar
    if (CWnd::FromHandle(self) == this) ResetMenuButtons();
    return handled;
}

// ---- commands ------------------------------------------------------------------------

void CDlgTopTag::OnPasswordChange() {
    CDlgModifyUsrPsw dlg(MainWnd());
    dlg.SetUserName(host_.LoginUserName());
    dlg.SetAccountKind(host_.AccountKind());
    if (dlg.DoModal() != IDOK) return;
    host_.RequestRestart();
    if (CWnd* m = MainWnd()) m->PostMessage(WM_CLOSE);
}

void CDlgTopTag::OnExit() {
    if (fdclient::ShowMsgTipById(69308, QString(), 1) != IDOK) return;
    if (CWnd* m = MainWnd()) m->SendMessage(WM_CLOSE);
}

void CDlgTopTag::OnRestart() {
    if (fdclient::ShowMsgTipById(69307, QString(), 1) != IDOK) return;
    host_.RequestRestart();
    if (CWnd* m = MainWnd()) m->PostMessage(WM_CLOSE);
}

void CDlgTopTag::OnSystemSet() {
    if (!g_systemSetFree) return;
    g_systemSetFree = 0;
    host_.RunSystemSet(MainWnd());
    g_systemSetFree = 1;
}

void CDlgTopTag::OnLogoSetup() {
    CDlgLogoSetup dlg(MainWnd());
    dlg.SetNotifyWnd(this);
    dlg.DoModal();
}

void CDlgTopTag::OnJT809(int kind) {
    if (!jt809_) jt809_ = std::make_unique<CJT809Business>();
    jt809_->SetNotify(m_hWnd, WM_JT809_REPLY);
    if (jt809_->SendSimpleRequest(kind) != 0) fdclient::ShowMsgTip(QString::fromStdWString(IDIRErrorString(1)));
}

void CDlgTopTag::OnJT809Reply(LPARAM l) {
    auto* msg = reinterpret_cast<PLATLINK_MngMsg*>(l);
    if (!msg) return;
    // only the answer of the request waiting for it (the platform gives up a request
    // after a few seconds and says so with a result); an earlier one's is dropped
    const bool current = jt809_ && msg->hCmd && msg->hCmd == jt809_->handle();
    const int result = msg->nResult;
    PLATLINK_MCReleaseMsg(msg);
    if (!current) return;
    jt809_->ReleaseHandle();
    if (result != 0) fdclient::ShowMsgTip(QString::fromStdWString(IDIRErrorString(result)));
    else fdclient::ShowMsgTipById(82509);
}

void CDlgTopTag::MapMenuCommands() {
    auto layoutSaved = [this](int type) {
        SetLayout(type, 0);
        COMMONINI_WriteIniInt(76, type);
    };
    MapCommand(32774, [this] { SetLayout(1, 0); });
    MapCommand(32776, [this] { SetLayout(0, 0); });
    MapCommand(32772, [layoutSaved] { layoutSaved(3); });
    MapCommand(32828, [layoutSaved] { layoutSaved(2); });
    MapCommand(32937, [this] { SetLayout(4, 0); });
    MapCommand(32939, [this] { SetLayout(5, 0); });
    MapCommand(32940, [this] { SetLayout(7, 0); });
    MapCommandRange(40000, 40010, [this](UINT id) { SetLayout(7, int(id - 40000)); });
    MapCommand(32906, [this] {
        host_.ToggleFullScreen();
    });
    MapCommand(32910, [this] { OnPasswordChange(); });
    MapCommand(32872, [this] { OnExit(); });
    MapCommand(32917, [this] { OnRestart(); });
    MapCommand(32908, [this] { OnSystemSet(); });
    MapCommand(32887, [this] {
        int value = 0;
        CWnd* m = MainWnd();
        RECVIEW_ManageRec(m ? HWND(m->m_hWnd) : HWND(0), &value);
    });
    MapCommand(32871, [this] { RunAlarmSetup(MainWnd()); });
    MapCommand(32938, [this] { RunAlarmShieldSettings(MainWnd(), host_.AlarmEdition()); });
    MapCommand(32998, [this] { host_.RunDevConfigFuel(MainWnd()); });
    // (33023, the fence alarm window, is greyed with its reason: this system does not make it)
    MapCommand(33029, [this] { OnLogoSetup(); });
    MapCommand(33041, [this] {
        fdclient::CDlgHotkeySet dlg(MainWnd());
        dlg.DoModal();
    });
    MapCommand(57664, [this] {
        fdclient::CAboutDlg dlg(MainWnd());
        dlg.DoModal();
    });
    MapCommand(33253, [this] { OnJT809(6); });
    MapCommand(33254, [this] { OnJT809(7); });
    MapCommand(33255, [this] { OnJT809(8); });
    MapMessage(kMsgPasswordChange, [this](WPARAM, LPARAM) {
        OnPasswordChange();
        return LRESULT(0);
    });
    MapMessage(kMsgAboutBox, [this](WPARAM, LPARAM) {
        fdclient::CAboutDlg dlg(MainWnd());
        dlg.DoModal();
        return LRESULT(0);
    });
    MapMessage(kMsgFuelTable, [this](WPARAM, LPARAM) {
        host_.RunDevConfigFuel(MainWnd());
        return LRESULT(0);
    });
}

}  // namespace fdtopbar
