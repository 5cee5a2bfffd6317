/*
 * Keeps one shared copy of each dialog hook and offers a checkable device list, together with a
 * modal dialog that lets the operator pick vehicles from it. The hook accessors return
 * function-local statics by reference, so whatever one caller assigns is what later callers get.
 * The device list stores each fleet handle in its row's item data, and the check boxes themselves
 * are the record of what is chosen. PickVehicles asks an installed picker first and otherwise runs
 * the dialog, whose OK handler copies the checked handles out.
 */
#include <QtCore/QString>

#include "client/fenceui/pending_dev_tree.h"
#include "client/fenceui/pending_event_pane.h"
#include "client/fenceui/pending_map_pane.h"
#include "client/fenceui/pending_point_editor.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/common_settings.h"
#include "foundation/language.h"

using namespace portui;

PendingMapPane& GetPendingMapPane() {
    static PendingMapPane p;
    return p;
}

PointEditorHook& GetPendingPointEditor() {
    static PointEditorHook hook;
    return hook;
}

PendingPanes& GetPendingPanes() {
    static PendingPanes p;
    return p;
}

CDlgDevTree::CDlgDevTree() = default;
CDlgDevTree::~CDlgDevTree() = default;

BOOL CDlgDevTree::CreateTree(CWnd* parent, const QRect& rect, UINT id) {
    if (!Create(parent, rect, id, WS_CHILD | WS_VISIBLE)) return FALSE;
    list_.Create(this, QRect(0, 0, rect.width(), rect.height()), 1, WS_CHILD | WS_VISIBLE);
    list_.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    list_.InsertColumn(0, QString::fromStdWString(CLanguage::GetInstance()->GetString(39907)), LVCFMT_LEFT,
                       rect.width() - 4);
    Reload();
    return TRUE;
}

void CDlgDevTree::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // A size message can arrive before CreateTree has made the list, hence the handle test.
    if (list_.GetSafeHwnd()) list_.MoveWindow(0, 0, cx, cy);
}

// Rebuilds the rows from the fleet library with every row checked, so checks made earlier are
// lost.
void CDlgDevTree::Reload() {
    list_.DeleteAllItems();
    FleetHandle* all = nullptr;
    int count = 0;
    COMMONMGRVEHI_GetAllDevMap(&all, count, 17, 4369, 17);
    for (int i = 0; i < count; ++i) {
        const int row = list_.InsertItem(list_.GetItemCount(), QString::fromStdWString(COMMONVEHICLE_GetDevStr(all[i], 1)));
        list_.SetItemData(row, all[i]);
        list_.SetCheck(row, TRUE);
    }
    // Only the array is released here; the handles live on as values in the rows.
    if (all) LIBCOMMON_Release(all);
}

std::vector<FleetHandle> CDlgDevTree::GetCheckedDevices() const {
    std::vector<FleetHandle> out;
    for (int i = 0; i < list_.GetItemCount(); ++i)
        if (list_.GetCheck(i)) out.push_back(FleetHandle(list_.GetItemData(i)));
    return out;
}

// Does not stop at the first match; an id that no row has changes nothing.
void CDlgDevTree::SetVehicleChecked(int vehicleId, bool checked) {
    for (int i = 0; i < list_.GetItemCount(); ++i)
        if (COMMONVEHICLE_GetDevInt(FleetHandle(list_.GetItemData(i)), 1) == vehicleId) list_.SetCheck(i, checked);
}

void CDlgDevTree::CheckAll(bool checked) {
    for (int i = 0; i < list_.GetItemCount(); ++i) list_.SetCheck(i, checked);
}

void CDlgDevTree::SelectVehicle(int vehicleId) {
    for (int i = 0; i < list_.GetItemCount(); ++i) {
        if (COMMONVEHICLE_GetDevInt(FleetHandle(list_.GetItemData(i)), 1) == vehicleId) {
            list_.SetSelected(i, true);
            list_.EnsureVisible(i);
        }
    }
}

namespace {

std::function<std::optional<std::vector<FleetHandle>>()>& PickerHook() {
    static std::function<std::optional<std::vector<FleetHandle>>()> hook;
    return hook;
}

constexpr UINT IDD_PENDING_DEV_LIST = 30990;

class CDlgPendingDevList : public CDialog {
public:
    // The comma expression registers the template before the base constructor receives its id.
    explicit CDlgPendingDevList(CWnd* parent) : CDialog((Register(), IDD_PENDING_DEV_LIST), parent) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        tree_.CreateTree(this, QRect(8, 8, 300, 320), 1000);
        // CreateTree leaves every row checked, while a pick has to start from none.
        tree_.CheckAll(false);
        SetWindowText(QString::fromStdWString(CLanguage::GetInstance()->GetString(39907)));
        return TRUE;
    }
    void OnOK() override {
        // Taken before the base class ends the dialog, so PickVehicles can read the result after
        // DoModal returns.
        chosen_ = tree_.GetCheckedDevices();
        CDialog::OnOK();
    }
    std::vector<FleetHandle> chosen_;

private:
    static void Register() {
        RegisterDialogTemplate({IDD_PENDING_DEV_LIST, 212, 190, QString(), WS_POPUP | WS_CAPTION,
                                {{IDOK, CtlKind::DefButton, QStringLiteral("OK"), 100, 172, 50, 14},
                                 {IDCANCEL, CtlKind::Button, QStringLiteral("Cancel"), 156, 172, 50, 14}}});
    }
    CDlgDevTree tree_;
};

}  // namespace

// No value means cancelled; an empty vector means OK was pressed with nothing checked.
std::optional<std::vector<FleetHandle>> PickVehicles(CWnd* parent) {
    if (PickerHook()) return PickerHook()();
    CDlgPendingDevList dlg(parent);
    if (dlg.DoModal() != IDOK) return std::nullopt;
    return dlg.chosen_;
}

void SetDevListPickerForTesting(std::function<std::optional<std::vector<FleetHandle>>()> picker) {
    // Setting an empty function brings the dialog back.
    PickerHook() = std::move(picker);
}
