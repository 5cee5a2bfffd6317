/*
 * Sends one short message to the SIM number of every listed vehicle, through that vehicle's own
 * device. AddDevice and AddTargets, which a tree drop also reaches, append rows that carry the
 * vehicle id, and listed_ keeps out duplicates. SendAll encodes the text once, then looks up
 * device and number afresh for each row and writes the call's immediate result there, so no reply
 * is awaited. The rows exist only after OnInitDialog has set up the list.
 */
#include "dlg_send_sms.h"

#include <algorithm>

#include "client/controls/msg_tip.h"
#include "client/devtree/dialogs/dlg_dev_user_info.h"
#include "client/devtree/virtual_group_mgr.h"
#include "devcmd_templates.h"
#include "devcmd_text.h"
#include "devcmd_ui.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/settings/records.h"
#include "platlink/platlink.h"
#include "port/codepage.h"

namespace fddevcmd {

using namespace portui;

namespace {
// The characters are overwritten first because clear() alone would not do so.
void Wipe(QString& s) {
    std::fill(s.begin(), s.end(), QChar(u'\0'));
    s.clear();
}
}  // namespace

CDlgSendSMS::CDlgSendSMS(CWnd* parent) : fdui::CDlgPopupBase((RegisterDevcmdTemplates(), UINT(IDD)), parent) {
    for (UINT m : {fdui::WM_DROPTARGET_DRAGENTER, fdui::WM_DROPTARGET_DRAGOVER})
        MapMessage(m, [](WPARAM w, LPARAM) {
            const auto* info = reinterpret_cast<const fdui::COleDropInfo*>(w);
            return LRESULT(info && info->m_pDataObject && info->m_pDataObject->IsDataAvailable(DevNodeDragFormat())
                               ? DROPEFFECT_COPY
                               : DROPEFFECT_NONE);
        });
    MapMessage(fdui::WM_DROPTARGET_DROP, [this](WPARAM w, LPARAM) { return OnDrop(w); });
    MapMessage(fdui::WM_DROPTARGET_DROPEX, [](WPARAM, LPARAM) { return LRESULT(DWORD(-1)); });
    MapCommand(kCmdRemoveSelected, [this] { DeleteListRows(list_, false, &listed_); });
    MapCommand(kCmdRemoveAll, [this] { DeleteListRows(list_, true, &listed_); });
    MapNotify(IDC_LIST, NM_RCLICK, [this](NMHDR*) {
        ShowRemoveMenu(list_, this);
        return LRESULT(0);
    });
}

// Wipes again for a window whose OnDestroy did not run; on empty strings it does nothing.
CDlgSendSMS::~CDlgSendSMS() { WipeLogin(); }

void CDlgSendSMS::WipeLogin() {
    Wipe(user_);
    Wipe(password_);
}

BOOL CDlgSendSMS::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    SetWindowText(Tx(61002));
    send_.SubclassDlgItem(IDOK, this);
    cancel_.SubclassDlgItem(IDCANCEL, this);
    send_.SetImages(nullptr, nullptr);
    cancel_.SetImages(nullptr, nullptr);
    send_.SetText(Tx(10001));
    cancel_.SetText(Tx(10003));
    list_.SubclassDlgItem(IDC_LIST, this);
    // There are no check boxes here: SendAll goes through every row.
    list_.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    list_.InsertColumn(kVehicle, Tx(20034), LVCFMT_LEFT, 100);
    list_.InsertColumn(kSim, Tx(61007), LVCFMT_LEFT, 100);
    list_.InsertColumn(kState, Tx(69516), LVCFMT_LEFT, 100);
    list_.InsertColumn(kKey, QStringLiteral("Relation"), LVCFMT_LEFT, 0);
    list_.InsertColumn(kStatus, QStringLiteral("Status"), LVCFMT_LEFT, 0);
    list_.SetKeyColumns(kKey, kStatus);
    drop_.Register(this);
    if (CWnd* box = GetDlgItem(IDC_TEXT)) box->SetFocus();
    // FALSE keeps the focus just set on the text box; TRUE would let the dialog choose the first
    // control.
    return FALSE;
}

// Uses the id held in the vehicle's own record, not the argument, for the duplicate test, the row
// and listed_, so the three agree.
bool CDlgSendSMS::AddDevice(fleetbase::VehicleId vehicleId) {
    const FleetHandle v = fleetbase::VehicleHandle(vehicleId);
    if (!v) return false;
    const fleetbase::VehicleId id(COMMONVEHICLE_GetDevInt(v, 1));
    if (listed_.count(id)) return false;
    const int row = list_.InsertItem(list_.GetItemCount(), QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 1)));
    if (row < 0) return false;
    list_.SetItemText(row, kSim, QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 4)));
    list_.SetItemData(row, UINT_PTR(id.value));
    list_.SetItemKey(row, uint32_t(id.value));
    listed_.insert(id);
    return true;
}

void CDlgSendSMS::AddTargets(const CmdTarget& target) {
    CWaitCursor wait;
    const std::vector<fleetbase::VehicleId> vehicles = TargetVehicles(target, 0x1111);
    list_.SetRedraw(FALSE);
    for (fleetbase::VehicleId vehicleId : vehicles) {
        const FleetHandle v = fleetbase::VehicleHandle(vehicleId);
        // These tests come before the login dialog, so the operator is not asked about a vehicle
        // that is unknown, listed already or recorded under another id.
        if (!v || COMMONVEHICLE_GetDevInt(v, 1) != vehicleId.value || listed_.count(vehicleId)) continue;
        if (!noAsk_) {
            // the device login, preset from the store; remembered for the next ones
            CDlgDevUserInfo login(this);
            login.PresetFromStore(vehicleId);  // the store keeps logins by vehicle
            login.SetShowApplyAll(true);
            // Cancelling keeps the login entered before, and the vehicle is still added below.
            if (login.DoModal() == IDOK) {
                WipeLogin();
                user_ = login.GetUserName();
                password_ = login.GetPassword();
                // The flag outlasts this call. If five vehicles are dropped and the second login
                // is applied to all, two dialogs open, five rows appear and later drops ask
                // nothing.
                if (login.IsApplyAll()) noAsk_ = true;
            }
        }
        AddDevice(vehicleId);
    }
    list_.SetRedraw(TRUE);
}

// Checks the whole input before the first row, so an empty or oversized text reaches no vehicle.
// After that a failing row only gets its own state, and the loop goes on with the next.
void CDlgSendSMS::SendAll(int utf8Flag) {
    const QString text = GetDlgItemText(IDC_TEXT);
    if (text.isEmpty()) return void(fdclient::ShowMsgTipById(39714));
    if (list_.GetItemCount() == 0) return void(fdclient::ShowMsgTipById(39715));
    // A negative flag takes the server's setting; 0 forces the plain call and any other value the
    // Ex call.
    const bool ex = (utf8Flag < 0 ? COMMONAPP_GetAppInfo().cUtf8 : utf8Flag) != 0;
    // Both calls carry the text in the system code page, and the platform keeps 140
    // bytes of it: the text goes whole and as typed, or not at all.
    FieldText narrow = EncodeFieldText(text.toStdWString(), false, kSmsTextMax);
    if (!narrow.fits())
        return void(fdclient::ShowMsgTip(FieldRefusal(kFieldShortMessage, narrow.exact, narrow.needed, narrow.limit)));
    for (int row = 0; row < list_.GetItemCount(); ++row) {
        const FleetHandle v = fleetbase::VehicleHandle(fleetbase::VehicleId(int32_t(list_.GetItemData(row))));
        // An unknown vehicle gives device 0 and so falls into the failure case below.
        const FleetHandle device = v ? COMMONVEHICLE_GetDevInfo(v, 1) : 0;
        // every row gets its result: one that cannot be sent to says why
        if (!device) {
            list_.SetItemText(row, kState, Tx(69515));
            continue;
        }
        const std::wstring simText = COMMONDEV_GetDevStr(device, 4);
        if (simText.empty()) {
            list_.SetItemText(row, kState, Tx(61010));
            continue;
        }
        // a number the platform would not carry as it is gets no message
        const FieldText sim = EncodeFieldText(simText, false, kSmsNumberMax);
        // Starts as a failure, so a number that does not fit shows the same state as a send the
        // platform refused.
        int r = 1;
        if (sim.fits()) {
            const char* idno = COMMONDEV_GetIDNOForChar(device);
            r = ex ? PLATLINK_MCSendSMSEx(idno, 0, sim.bytes.c_str(), narrow.bytes.c_str())
                   : PLATLINK_MCSendSMS(idno, 0, sim.bytes.c_str(), narrow.bytes.c_str());
        }
        // the platform took the message: whether the device's modem sent it comes later,
        // as the message centre's failure note; the row never claims it arrived
        list_.SetItemText(row, kState, Tx(r == 0 ? 61033 : 69515));
    }
    // The encoded text is overwritten only here because every row's send reads it.
    std::fill(narrow.bytes.begin(), narrow.bytes.end(), '\0');
    // The text box is not emptied, so the same message can be sent again.
    AppendRecordLog(GetDlgItem(IDC_LOG), text);
}

void CDlgSendSMS::OnOK() { SendAll(); }

// Only hides the window: rows and text are still there when it is shown again.
void CDlgSendSMS::OnCancel() { ShowWindow(SW_HIDE); }

LRESULT CDlgSendSMS::OnDrop(WPARAM w) {
    const auto* info = reinterpret_cast<const fdui::COleDropInfo*>(w);
    int32_t node[2] = {0, 0};
    if (!info || !info->GetFixedData(DevNodeDragFormat(), node, sizeof node)) return FALSE;
    // AddTargets may open login dialogs, so the drop is answered only once they are closed.
    AddTargets(CmdTarget::FromTreeNode(node[0], node[1]));
    return TRUE;
}

void CDlgSendSMS::OnDestroy() {
    drop_.Revoke();
    // The login is wiped with the window, even if the object lives on.
    WipeLogin();
    fdui::CDlgPopupBase::OnDestroy();
}

}  // namespace fddevcmd
