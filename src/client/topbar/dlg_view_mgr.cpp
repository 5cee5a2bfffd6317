/*
 * Lets the operator look at and reorder a polling list for one video window, in a modal dialog
 * that runs once at a time. Run passes the window index in before DoModal, since OnInitDialog
 * selects it in the window box. The device tree is filled and refreshed by the shared CDevCtrlMgr,
 * so it is registered on opening and must be removed on destruction. In-place edits of the list
 * come back as two messages, which restrict editing to the dwell column and check the typed
 * number.
 */
#include "dlg_view_mgr.h"

#include <algorithm>

#include "client/devtree/dev_ctrl_mgr.h"
#include "topbar_templates.h"
#include "topbar_texts.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/ui/common_ui.h"

namespace fdtopbar {

using namespace portui;

namespace {
// Needed because DoModal keeps dispatching messages, so the opening command can arrive again while
// the dialog is up.
bool g_running = false;
}

CDlgViewMgr::CDlgViewMgr(CWnd* parent) : CDlgPopupBase(TopbarTemplate(IDD_VIEW_MGR), parent) {
    MapControl(1026, CBN_SELCHANGE, [this] {
        // The rows belong to the window chosen before, so they are dropped when another is picked.
        list_.DeleteAllItems();
        if (auto* c = dynamic_cast<CComboBox*>(GetDlgItem(1026))) wndIndex_ = c->GetCurSel();
    });
    MapCommand(1004, [this] { AddSelectedChannel(); });
    MapCommand(1005, [] {});
    MapCommand(1082, [this] { MoveRow(-1); });
    MapCommand(1014, [this] { MoveRow(+1); });
    MapNotify(1025, NM_DBLCLK, [this](NMHDR*) {
        AddSelectedChannel();
        return LRESULT(0);
    });
    // Column 3, the dwell time, is the one column that answers 1 here.
    MapMessage(kMsgEditQuery, [](WPARAM, LPARAM l) { return LRESULT(l == 3 ? 1 : 0); });
    MapMessage(kMsgEditEnd, [](WPARAM w, LPARAM l) {
        auto* item = reinterpret_cast<LVITEM*>(w);
        auto* out = reinterpret_cast<QString*>(l);
        int value = 0;
        // The checked number replaces the typed text, so " 090 " is handed back as "90"; a refused
        // text leaves the output string untouched.
        if (!item || !out || item->iSubItem != 3 || !AcceptDwell(item->pszText, value)) return LRESULT(0);
        *out = QString::number(value);
        return LRESULT(1);
    });
}

int CDlgViewMgr::Run(CWnd* parent, int windowIndex) {
    if (g_running) return 0;
    g_running = true;
    CDlgViewMgr dlg(parent);
    dlg.SetWndIndex(windowIndex);
    const int r = int(dlg.DoModal());
    g_running = false;
    return r;
}

CTreeCtrl* CDlgViewMgr::tree() const { return dynamic_cast<CTreeCtrl*>(GetDlgItem(1025)); }

BOOL CDlgViewMgr::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    SetWindowText(Text(16118));
    const std::pair<UINT, int> texts[] = {{1082, 16116}, {1014, 16117}, {1028, 16101}, {1031, 16103},
                                          {1033, 16104}, {1030, 16105}, {1032, 16106}};
    for (auto [id, t] : texts)
        if (CWnd* c = GetDlgItem(id)) c->SetWindowText(Text(t));
    if (auto* windows = dynamic_cast<CComboBox*>(GetDlgItem(1026))) {
        // windows per side as the video pages have them: 1 to 10
        const int side = std::clamp(COMMONINI_ReadIniInt(80), 1, 10);
        // The setting is a side length: 4 lists 16 windows, while 0 is raised to 1 and lists a
        // single one.
        for (int i = 1; i <= side * side; ++i) windows->AddString(Text(16102) + QString::number(i));
        windows->SetCurSel(wndIndex_);
    }
    if (CTreeCtrl* t = tree()) {
        t->ModifyStyle(0, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS);
        // The tree uses this image list without a visible transfer of ownership, so the dialog
        // keeps it as a member.
        images_ = std::make_unique<CImageList>();
        images_->Create(18, 16);
        COMMONDEVIMG_InitDevStateImgList(*images_);
        t->SetImageList(images_.get(), 0);
        // the device tree filler fills it and keeps it up to date; channel items
        // come when a vehicle is opened
        fddevtree::CDevCtrlMgr& mgr = fddevtree::CDevCtrlMgr::Instance();
        mgr.AddTreeCtrl(t, Text(11003), 1, 1, this);
        mgr.FillDeviceInfoEx(t, Text(11003), 1, 1, 0, 1);
    }
    list_.SubclassDlgItem(1029, this);
    // Both message numbers must match the handlers mapped in the constructor.
    list_.m_uEditQueryMsg = kMsgEditQuery;
    list_.m_uEndEditMsg = kMsgEditEnd;
    list_.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const std::pair<int, int> cols[] = {{16109, 60}, {16110, 80}, {16111, 50}, {16112, 50}};
    for (int i = 0; i < 4; ++i) list_.InsertColumn(i, Text(cols[i].first), LVCFMT_CENTER, cols[i].second);
    if (CWnd* e = GetDlgItem(1432)) e->SetWindowText(QStringLiteral("60"));
    // The same limits as in AcceptDwell; change them together.
    if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(1410))) spin->SetRange(15, 300);
    if (auto* type = dynamic_cast<CComboBox*>(GetDlgItem(1027))) {
        type->AddString(Text(16107));
        type->AddString(Text(16108));
        type->SetCurSel(1);
    }
    return TRUE;
}

void CDlgViewMgr::OnDestroy() {
    // The manager goes on updating registered trees, so this one is taken out before the base
    // class handles the destruction.
    if (CTreeCtrl* t = tree()) fddevtree::CDevCtrlMgr::Instance().DelCtrl(t);
    CDlgPopupBase::OnDestroy();
}

bool CDlgViewMgr::IsChannelItem(int image, int selectedImage) {
    return image == selectedImage && image >= 5 && image <= 9;
}

bool CDlgViewMgr::AcceptDwell(const QString& text, int& value) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // Both ends are allowed: "15" and "300" pass, "14", "301" and an empty text fail, and on
    // failure the caller's value stays as it was.
    if (!ok || v < 15 || v > 300) return false;
    value = v;
    return true;
}

bool CDlgViewMgr::AddSelectedChannel() {
    CTreeCtrl* t = tree();
    if (!t) return false;
    HTREEITEM item = t->GetSelectedItem();
    int image = -1, selected = -1;
    if (!item || !t->GetItemImage(item, image, selected) || !IsChannelItem(image, selected)) return false;
    // only a channel is accepted; the list stays as the operator built it
    return true;
}

void CDlgViewMgr::MoveRow(int delta) {
    const int row = list_.GetNextItem(-1, LVNI_SELECTED);
    const int other = row + delta;
    // The row needs its own test: with nothing selected it is -1, and moving down would give 0, a
    // valid-looking neighbour.
    if (row < 0 || other < 0 || other >= list_.GetItemCount()) return;
    // The texts of the two rows are swapped column by column; the items themselves stay in place,
    // so any item data would not move along.
    for (int col = 0; col < 4; ++col) {
        const QString a = list_.GetItemText(row, col), b = list_.GetItemText(other, col);
        list_.SetItemText(row, col, b);
        list_.SetItemText(other, col, a);
    }
    list_.SetItemState(row, 0, LVIS_SELECTED);
    // The selection follows the moved texts, so pressing the button again moves the same entry
    // further.
    list_.SetItemState(other, LVIS_SELECTED, LVIS_SELECTED);
}

}  // namespace fdtopbar
