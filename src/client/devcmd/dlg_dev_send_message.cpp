/*
 * Builds SMS command texts for vehicle devices and hands them to the platform client, from a list
 * dialog for several vehicles and a smaller dialog for one. In the list dialog, vehicles arrive
 * through AddDevices or a drop from the device tree, and AddVehicle gives each new row the login
 * last set by SetDevUser. OnOK builds the texts for the rows before the first is sent, then Reset
 * empties the list and hides the window. The one-vehicle dialog needs SetDevUser before it opens,
 * because its title and fields come from that vehicle. Both send through SendSmsCommand and
 * overwrite login text when finished with it.
 */
#include "dlg_dev_send_message.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

#include <algorithm>
#include <optional>

#include "client/controls/msg_tip.h"
#include "client/devtree/dialogs/dlg_dev_user_info.h"
#include "client/devtree/virtual_group_mgr.h"
#include "devcmd_templates.h"
#include "devcmd_text.h"
#include "devcmd_ui.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "foundation/helpers.h"
#include "platlink/platlink.h"
#include "port/codepage.h"

namespace fddevcmd {

using namespace portui;

namespace {

// Overwrites the characters before clearing, since clear() alone does not blank the buffer. The
// non-const begin() first detaches a shared QString, so wiping the pending login leaves a row's
// copy of the same text intact.
void Wipe(QString& s) {
    std::fill(s.begin(), s.end(), QChar(u'\0'));
    s.clear();
}
// The wide-string form matters for command texts and SmsFields: clear() only sets the length to
// zero and the old characters would stay in the buffer.
void Wipe(std::wstring& s) {
    std::fill(s.begin(), s.end(), L'\0');
    s.clear();
}

// A centre address the device can be pointed at: dotted IPv4 or a host name (checked
// by its form; names are not looked up here).
bool IsHostText(const QString& text) {
    static const QRegularExpression ipv4(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    // Each label has 1 to 63 characters and neither starts nor ends with a hyphen; the lookahead
    // limits the whole name to 253. Empty text does not match.
    static const QRegularExpression name(
        QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    if (const auto m = ipv4.match(text); m.hasMatch()) {
        for (int i = 1; i <= 4; ++i)
            if (m.captured(i).toInt() > 255) return false;
        return true;
    }
    // The name pattern alone would accept digits and dots, so an incomplete address such as 10.0.1
    // is turned away by the second test.
    return name.match(text).hasMatch() && !text.contains(QRegularExpression(QStringLiteral("^[0-9.]+$")));
}

// toInt() also accepts a sign or surrounding blanks, so the digit test is needed as well: "+80"
// converts to 80 but is refused. Leading zeros pass within five characters, so "00080" is accepted
// and "000080" is not.
bool IsPortText(const QString& text) {
    bool ok = false;
    const int port = text.toInt(&ok);
    return ok && !text.isEmpty() && text.size() <= 5 && port >= 1 && port <= 65535 &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// Sends one command text; false (with a tip) when it is not sendable or the platform
// client did not take it (`refused` gets its result then, and the caller says it).
bool SendSmsCommand(const char* idno, int value, const std::string& sim, std::wstring text, int* refused = nullptr) {
    // The length is counted in wide characters, before narrowing. This tip and the one for a
    // failed narrowing are shown even when the caller passed `refused`, which covers only the
    // platform client's result.
    if (text.size() > kSmsCommandMax) {
        fdclient::ShowMsgTip(TxNumber(61031, int(kSmsCommandMax)));
        Wipe(text);
        return false;
    }
    std::optional<std::string> narrow = ExactNarrow(text, false);
    // The wide copy is finished with once narrowed, so it is blanked before the result is looked
    // at; that way the failure path below is covered too.
    Wipe(text);
    if (!narrow) {
        fdclient::ShowMsgTip(FieldRefusal(kFieldShortMessage, false, 0, 0));
        return false;
    }
    const int r = PLATLINK_MCSendSMSEx(idno, value, sim.c_str(), narrow->c_str());
    // The narrow text is blanked whether or not the call succeeded; only the numeric result is
    // needed from here on.
    std::fill(narrow->begin(), narrow->end(), '\0');
    // a command the platform client did not take is said, never taken for sent
    if (r != 0) {
        // `refused` is written only on failure, so a caller that loops over several sends keeps
        // the last non-zero result: results 0, 5, 0, 7 leave 7.
        if (refused) *refused = r;
        else fdclient::ShowMsgTip(QString::fromStdWString(IDIRErrorString(r)));
        return false;
    }
    return true;
}

}  // namespace

void OpenSmsCommandHelp() {
    const std::wstring lang = COMMONLANG_GetCurrentLangFile();
    QString path = QString::fromStdString(GetAppDir()) + QStringLiteral("SendMessageDoc");
    // Chinese and English select their own PDF; with another language file the path stays at
    // SendMessageDoc itself.
    if (lang == L"chinese") path += QStringLiteral("/chinese.pdf");
    else if (lang == L"english") path += QStringLiteral("/english.pdf");
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// ---- restart, centre address, mobile data ----

CDlgDevSendMessage::CDlgDevSendMessage(CWnd* parent)
    : fdui::CDlgPopupBase((RegisterDevcmdTemplates(), UINT(IDD)), parent) {
    MapCommand(3, [] { OpenSmsCommandHelp(); });
    MapCommand(kCmdRemoveSelected, [this] { DeleteRows(false); });
    MapCommand(kCmdRemoveAll, [this] { DeleteRows(true); });
    MapNotify(IDC_LIST, NM_RCLICK, [this](NMHDR*) {
        ShowRemoveMenu(list_, this);
        return LRESULT(0);
    });
    // GetCurSel gives -1 when nothing is selected; the lower bound turns that into kind 0, so
    // kind_ remains a valid choice for ShowKindControls and OnOK.
    MapControl(IDC_KIND, CBN_SELCHANGE, [this] {
        if (auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_KIND))) kind_ = std::max(0, c->GetCurSel());
        ShowKindControls();
    });
    // While dragging, only the presence of the device-tree format is tested. The kind of node is
    // not read until OnDrop.
    for (UINT m : {fdui::WM_DROPTARGET_DRAGENTER, fdui::WM_DROPTARGET_DRAGOVER})
        MapMessage(m, [](WPARAM w, LPARAM) {
            const auto* info = reinterpret_cast<const fdui::COleDropInfo*>(w);
            return LRESULT(info && info->m_pDataObject && info->m_pDataObject->IsDataAvailable(DevNodeDragFormat())
                               ? DROPEFFECT_COPY
                               : DROPEFFECT_NONE);
        });
    MapMessage(fdui::WM_DROPTARGET_DROP, [this](WPARAM w, LPARAM) { return OnDrop(w); });
    // In MFC's convention a DropEx result of -1 means the extended drop was not handled and the
    // plain drop should follow, which is where OnDrop does the work.
    MapMessage(fdui::WM_DROPTARGET_DROPEX, [](WPARAM, LPARAM) { return LRESULT(DWORD(-1)); });
}

// A dialog destroyed without a Reset can still hold row logins and a pending one, so they are
// blanked here as well.
CDlgDevSendMessage::~CDlgDevSendMessage() {
    for (auto& [id, login] : logins_) Wipe(login.user), Wipe(login.password);
    Wipe(pendingUser_);
    Wipe(pendingPassword_);
}

// Sets up the texts, the choices and the list. The kind box starts at kind_ rather than at 0, so a
// SetMessageType made before the window exists takes effect here. The address starts as the
// directory server's, whereas Reset later puts a different default there.
BOOL CDlgDevSendMessage::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    SetWindowText(Tx(61002));
    const std::pair<UINT, int> labels[] = {{1228, 61029}, {1266, 61030}, {1214, 61003}, {1217, 61024}, {1218, 61025},
                                           {1219, 61013}, {1221, 27032}, {1229, 61005}, {1212, 61006}, {1213, 61007},
                                           {1220, 61026}, {1265, 61027}};
    for (auto [id, text] : labels) SetDlgItemText(id, Tx(text));
    send_.SubclassDlgItem(IDOK, this);
    cancel_.SubclassDlgItem(IDCANCEL, this);
    help_.SubclassDlgItem(3, this);
    for (auto* b : {&send_, &cancel_, &help_}) b->SetImages(nullptr, nullptr);
    send_.SetText(Tx(10001));
    cancel_.SetText(Tx(10003));
    help_.SetText(Tx(61028));
    if (auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_KIND))) {
        for (int t : {16074, 61013, 61014}) c->AddString(Tx(t));
        c->SetCurSel(kind_);
    }
    if (auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_MOBILE))) {
        for (int t : {61022, 61023}) c->AddString(Tx(t));
        c->SetCurSel(0);
    }
    if (auto* e = static_cast<CEdit*>(GetDlgItem(IDC_PHONE))) e->SetLimitText(11);
    SetDlgItemText(1000, QStringLiteral("0"));
    SetDlgItemText(1001, QStringLiteral("0"));
    const std::wstring server = COMMONAPP_GetDirSvrIP();
    SetDlgItemText(1002, QString::fromStdWString(server));
    SetDlgItemText(1003, QStringLiteral("8501"));
    list_.SubclassDlgItem(IDC_LIST, this);
    images_.Create(18, 16);
    COMMONDEVIMG_InitDevStateImgList(images_);
    list_.SetImageList(&images_, LVSIL_SMALL);
    list_.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    // Only the vehicle column has a width. The user and password columns are zero wide and
    // AddVehicle puts no text in them: the logins are held in logins_, not in the list control.
    list_.InsertColumn(kVehicle, Tx(39782), LVCFMT_LEFT, std::max(120, list_.GetClientRect().width()));
    list_.InsertColumn(kUser, Tx(10101), LVCFMT_LEFT, 0);
    list_.InsertColumn(kPassword, Tx(10102), LVCFMT_LEFT, 0);
    drop_.Register(this);
    ShowKindControls();
    return TRUE;
}

// Shows the fields of the current kind and hides those of the other two: kind 1 shows 1219, 1002,
// 1220 and 1003 and hides the delay and mobile data fields. It must run after each change of
// kind_, or the visible fields would not match the command OnOK builds.
void CDlgDevSendMessage::ShowKindControls() {
    static const std::pair<int, std::vector<UINT>> groups[] = {
        {0, {1217, 1000, 1218, 1001}}, {1, {1219, 1002, 1220, 1003}}, {2, {1221, 1222}}};
    for (const auto& [k, ids] : groups)
        for (UINT id : ids)
            if (CWnd* c = GetDlgItem(id)) c->ShowWindow(k == kind_ ? SW_SHOW : SW_HIDE);
}

// Out-of-range kinds are brought to the nearest valid one: -1 becomes 0 and 5 becomes 2. The
// selection is set by code here, so the fields are refreshed explicitly instead of relying on the
// box's change notification.
void CDlgDevSendMessage::SetMessageType(int kind) {
    kind_ = std::clamp(kind, 0, 2);
    if (auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_KIND))) c->SetCurSel(kind_);
    ShowKindControls();
}

// The vehicle id is not used: the login is kept as pending and goes to the rows added from now on,
// until another call or Reset replaces it. Rows already listed keep theirs.
void CDlgDevSendMessage::SetDevUser(fleetbase::VehicleId, const QString& user, const QString& password) {
    Wipe(pendingUser_);
    Wipe(pendingPassword_);
    pendingUser_ = user;
    pendingPassword_ = password;
}

// Adds one row with the pending login; false when the vehicle is unknown, already listed, or the
// row could not be inserted. Two keys are in use: listed_ holds vehicle ids to stop duplicates,
// while the row's item data and logins_ use the device id. DeleteRows and OnOK rely on that item
// data to find the login again.
bool CDlgDevSendMessage::AddVehicle(fleetbase::VehicleId vehicleId) {
    const FleetHandle v = fleetbase::VehicleHandle(vehicleId);
    if (!v || listed_.count(vehicleId)) return false;
    const fleetbase::DeviceId mainDevice(COMMONVEHICLE_GetDevInt(v, 11));
    const int row = list_.InsertItem(list_.GetItemCount(), QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 1)),
                                     COMMONDEVIMG_GetDevIcon(v));
    // Nothing has been recorded yet at this point, so a failed insertion leaves listed_ and
    // logins_ untouched.
    if (row < 0) return false;
    list_.SetItemData(row, UINT_PTR(mainDevice.value));
    RowLogin& login = logins_[mainDevice];
    // An entry for this device may already exist, so its old login is blanked before being
    // replaced.
    Wipe(login.user);
    Wipe(login.password);
    login = RowLogin{pendingUser_, pendingPassword_};
    listed_.insert(vehicleId);
    return true;
}

// The whole target shares the pending login, and no login is asked for here. Vehicles already
// listed are skipped by AddVehicle, so repeating a target adds no second rows. Redrawing is off
// during the loop so the list is not repainted for each row.
void CDlgDevSendMessage::AddDevices(const CmdTarget& target) {
    CWaitCursor wait;
    const std::vector<fleetbase::VehicleId> vehicles = TargetVehicles(target, 17);
    list_.SetRedraw(FALSE);
    for (fleetbase::VehicleId v : vehicles) AddVehicle(v);
    list_.SetRedraw(TRUE);
}

// The dragged data is a pair of node kind and id. Kinds 1 and 2 add several vehicles with the
// pending login, kind 3 is a single vehicle whose login may be asked for first, and other kinds
// are resolved through CmdTarget. FALSE is returned only when the data cannot be read; a drop that
// adds no row still returns TRUE.
LRESULT CDlgDevSendMessage::OnDrop(WPARAM w) {
    const auto* info = reinterpret_cast<const fdui::COleDropInfo*>(w);
    int32_t node[2] = {0, 0};
    if (!info || !info->GetFixedData(DevNodeDragFormat(), node, sizeof node)) return FALSE;
    if (node[0] != 3) {
        if (node[0] == 1) {
            CWaitCursor wait;
            FleetHandle* list = nullptr;
            int count = 0;
            COMMONMGRVEHI_GetAllDevMap(&list, count, 17, 0x1111, 17);
            // Vehicles whose value 53 is non-zero are left out here; the group branch below has no
            // such test.
            for (FleetHandle v : TakeArray(list, count))
                if (!COMMONVEHICLE_GetDevInt(v, 53)) AddVehicle(fleetbase::VehicleIdOf(v));
        } else if (node[0] == 2) {
            FleetHandle* list = nullptr;
            int count = 0;
            if (COMMONMGRVEHI_CheckGroupID(node[1])) COMMONMGRVEHI_GetGroupAllDev(node[1], &list, count, 1, 17, 17);
            for (FleetHandle v : TakeArray(list, count)) AddVehicle(fleetbase::VehicleIdOf(v));
        } else {
            AddDevices(CmdTarget::FromTreeNode(node[0], node[1]));
        }
        return TRUE;
    }
    const fleetbase::VehicleId dropped(node[1]);  // a vehicle node
    const FleetHandle v = fleetbase::VehicleHandle(dropped);
    // Tested before the login dialog, so the operator is not asked about a vehicle that would not
    // be added anyway.
    if (!v || listed_.count(dropped)) return TRUE;
    if (!noAsk_) {
        CDlgDevUserInfo login(this);
        login.PresetFromStore(dropped);  // the store keeps logins by vehicle
        login.SetShowApplyAll(true);
        if (login.DoModal() == IDOK) {
            SetDevUser(dropped, login.GetUserName(), login.GetPassword());
            // From here until Reset, dropped vehicles take this login without a question, because
            // the pending login stays in place after AddVehicle has copied it.
            if (login.IsApplyAll()) noAsk_ = true;
        }
    }
    // Reached whatever the login dialog returned: after a cancel the row takes the pending login
    // as it stood before.
    AddVehicle(dropped);
    return TRUE;
}

// Removes rows together with their logins and their entries in listed_, so a removed vehicle can
// be added again.
void CDlgDevSendMessage::DeleteRows(bool all) {
    std::vector<int> rows;
    if (all) {
        for (int i = 0; i < list_.GetItemCount(); ++i) rows.push_back(i);
    } else {
        rows = list_.GetSelectedRows();
    }
    std::sort(rows.begin(), rows.end());
    // Rows go from the bottom up because a deletion shifts the rows below it: with rows 1 and 3
    // selected, deleting 1 first would turn 3 into 2. The item data must be read before the row is
    // deleted, since it is the key to the login.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const fleetbase::DeviceId device(int32_t(list_.GetItemData(*it)));
        if (auto l = logins_.find(device); l != logins_.end()) {
            Wipe(l->second.user);
            Wipe(l->second.password);
            logins_.erase(l);
        }
        if (const FleetHandle v = fleetbase::VehicleOfDevice(device)) listed_.erase(fleetbase::VehicleIdOf(v));
        list_.DeleteItem(*it);
    }
    // A vehicle whose device no longer resolves is not erased in the loop, so emptying the list
    // also clears the set; otherwise that vehicle would still count as listed.
    if (all) listed_.clear();
}

// Returns the dialog to an empty state and hides it instead of ending it, so the same window
// serves the next use. The kind and the mobile data choice are kept. The port becomes 0, which
// IsPortText refuses, so a centre address command needs a port typed in first.
void CDlgDevSendMessage::Reset() {
    DeleteRows(true);
    SetDlgItemText(1000, QStringLiteral("0"));
    SetDlgItemText(1001, QStringLiteral("0"));
    SetDlgItemText(1002, QStringLiteral("127.0.0.1"));
    SetDlgItemText(1003, QStringLiteral("0"));
    CheckDlgButton(IDC_RECEIPT, 0);
    SetDlgItemText(IDC_PHONE, QString());
    noAsk_ = false;
    Wipe(pendingUser_);
    Wipe(pendingPassword_);
    ShowWindow(SW_HIDE);
}

// Works in two passes: checks and builds a text for each usable row, then sends them. Any refusal
// in the first pass returns with the dialog and its list as they were, so the operator can correct
// the field and try again. The user and password in the shared SmsFields are filled per row and
// blanked before the next.
void CDlgDevSendMessage::OnOK() {
    SmsFields f;
    f.receipt = IsDlgButtonChecked(IDC_RECEIPT) != 0;
    f.phone = GetDlgItemText(IDC_PHONE).toStdWString();
    f.closeDelay = GetDlgItemText(1000).toStdWString();
    f.restartDelay = GetDlgItemText(1001).toStdWString();
    // Blanks around a pasted address or port would fail the checks below, which match the entire
    // text.
    f.address = GetDlgItemText(1002).trimmed().toStdWString();
    f.port = GetDlgItemText(1003).trimmed().toStdWString();
    if (auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_MOBILE))) f.mobileChoice = std::max(0, c->GetCurSel());
    if (list_.GetItemCount() == 0) {
        fdclient::ShowMsgTipById(61016);
        return;
    }
    if (f.receipt && f.phone.empty()) {
        fdclient::ShowMsgTipById(61008);
        return;
    }
    const SmsCommand kind = kind_ == 0 ? SmsCommand::Restart : kind_ == 1 ? SmsCommand::SetCentre : SmsCommand::MobileData;
    if (kind == SmsCommand::SetCentre) {
        if (!IsHostText(QString::fromStdWString(f.address))) {
            fdclient::ShowMsgTipById(61001);
            if (CWnd* c = GetDlgItem(1002)) c->SetFocus();
            return;
        }
        if (!IsPortText(QString::fromStdWString(f.port))) {
            fdclient::ShowMsgTipById(61000);
            if (CWnd* c = GetDlgItem(1003)) c->SetFocus();
            return;
        }
    }
    // every text is built before the first goes: a field the device would split, or a
    // text too long for the device, stops the run with nothing sent
    struct Out {
        std::string idno, sim;
        std::wstring text;
    };
    std::vector<Out> out;
    for (int row = 0; row < list_.GetItemCount(); ++row) {
        const fleetbase::DeviceId deviceId(int32_t(list_.GetItemData(row)));
        const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByID(deviceId.value);
        // A row whose device is gone, or whose SIM text is empty or cannot be narrowed exactly, is
        // passed over without stopping the run for the others.
        if (!device) continue;
        const std::string sim = ExactNarrow(COMMONDEV_GetDevStr(device, 4), false).value_or(std::string());
        if (sim.empty()) continue;
        const RowLogin& login = logins_[deviceId];
        f.user = login.user.toStdWString();
        f.password = login.password.toStdWString();
        const bool clean = SmsFieldsClean(kind, f);
        // A text is built only from fields that passed the check. Otherwise it stays empty, and
        // the choice of tip below tests `clean` first, so the operator hears about the field
        // rather than the length.
        std::wstring text = clean ? BuildSmsCommand(kind, f) : std::wstring();
        Wipe(f.user);
        Wipe(f.password);
        // the command goes as typed: a character the code page cannot hold stops the run
        const bool exact = clean && ExactNarrow(text, false).has_value();
        if (!clean || text.size() > kSmsCommandMax || !exact) {
            fdclient::ShowMsgTip(!clean                           ? Tx(61032)
                                 : text.size() > kSmsCommandMax ? TxNumber(61031, int(kSmsCommandMax))
                                                                : FieldRefusal(kFieldShortMessage, false, 0, 0));
            Wipe(text);
            // Texts already built for earlier rows carry logins too, so they are blanked before
            // the run is given up.
            for (Out& o : out) Wipe(o.text);
            return;
        }
        out.push_back(Out{COMMONDEV_GetIDNOForChar(device), sim, std::move(text)});
    }
    // a command the platform client did not take is said once for the run
    int refused = 0;
    // A refusal does not stop the loop: the remaining rows are still sent, and the last refusal's
    // result is the one shown. Moving the text hands the buffer to SendSmsCommand, which blanks
    // it.
    for (Out& o : out) SendSmsCommand(o.idno.c_str(), SmsCommandValue(kind), o.sim, std::move(o.text), &refused);
    if (refused) fdclient::ShowMsgTip(QString::fromStdWString(IDIRErrorString(refused)));
    Reset();
}

// Cancelling discards the rows and logins as well as the typed fields, but leaves the window alive
// and hidden.
void CDlgDevSendMessage::OnCancel() { Reset(); }

// The drop target is revoked while the window still exists. The image list is a member of this
// dialog, so it is taken off the control before the base class finishes the teardown.
void CDlgDevSendMessage::OnDestroy() {
    drop_.Revoke();
    if (list_.GetSafeHwnd()) list_.SetImageList(nullptr, LVSIL_SMALL);
    fdui::CDlgPopupBase::OnDestroy();
}

// ---- query state, change number ----

CDlgDevSendMsgModNum::CDlgDevSendMsgModNum(CWnd* parent)
    : fdui::CDlgPopupBase((RegisterDevcmdTemplates(), UINT(IDD)), parent) {
    MapCommand(3, [] { OpenSmsCommandHelp(); });
}

CDlgDevSendMsgModNum::~CDlgDevSendMsgModNum() {
    Wipe(user_);
    Wipe(password_);
    Wipe(sent_);
}

// Unlike in the list dialog, the vehicle id is kept here: OnInitDialog and OnOK both look the
// vehicle up by it.
void CDlgDevSendMsgModNum::SetDevUser(fleetbase::VehicleId vehicleId, const QString& user, const QString& password) {
    vehicleId_ = vehicleId;
    user_ = user;
    password_ = password;
}

// One template serves two commands: with kind_ 1 the state choice is shown and the number field
// hidden, otherwise the reverse. A vehicle that is not found leaves its name out of the title;
// OnOK refuses to send in that case.
BOOL CDlgDevSendMsgModNum::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    const FleetHandle v = fleetbase::VehicleHandle(vehicleId_);
    SetWindowText(Tx(61002) + QStringLiteral("-") + (v ? QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 1)) : QString()));
    const std::pair<UINT, int> labels[] = {{1228, 61029}, {1266, 61030}, {1214, 61003}, {1211, 61004}, {1229, 61005},
                                           {1212, 61006}, {1213, 61007}, {1221, 27032}, {1265, 61027}};
    for (auto [id, text] : labels) SetDlgItemText(id, Tx(text));
    ok_.SubclassDlgItem(IDOK, this);
    cancel_.SubclassDlgItem(IDCANCEL, this);
    help_.SubclassDlgItem(3, this);
    for (auto* b : {&ok_, &cancel_, &help_}) b->SetImages(nullptr, nullptr);
    ok_.SetText(Tx(10001));
    cancel_.SetText(Tx(10003));
    help_.SetText(Tx(61028));
    if (auto* c = static_cast<CComboBox*>(GetDlgItem(1216))) {
        for (int t : {61011, 61012}) c->AddString(Tx(t));
        c->SetCurSel(kind_);
    }
    if (auto* c = static_cast<CComboBox*>(GetDlgItem(1215))) {
        c->AddString(QStringLiteral("VIDEO"));
        c->AddString(QStringLiteral("3G"));
        c->SetCurSel(0);
    }
    if (auto* e = static_cast<CEdit*>(GetDlgItem(1001))) e->SetLimitText(11);
    const bool query = kind_ == 1;
    for (UINT id : {1221u, 1215u})
        if (CWnd* c = GetDlgItem(id)) c->ShowWindow(query ? SW_SHOW : SW_HIDE);
    for (UINT id : {1211u, 1014u})
        if (CWnd* c = GetDlgItem(id)) c->ShowWindow(query ? SW_HIDE : SW_SHOW);
    if (!query && v) SetDlgItemText(1014, QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 2)));
    // A state query has to be answered to a phone, so the receipt box is ticked and locked; for a
    // number change the operator chooses.
    CheckDlgButton(1212, query ? 1 : 0);
    if (CWnd* c = GetDlgItem(1212)) c->EnableWindow(query ? FALSE : TRUE);
    return TRUE;
}

// A query needs a phone number; a number change needs the new number, and a phone only when the
// receipt is ticked. The vehicle is looked up again because it may have gone while the dialog was
// open. Each refusal before the send leaves the dialog open for correction.
void CDlgDevSendMsgModNum::OnOK() {
    SmsFields f;
    f.receipt = IsDlgButtonChecked(1212) != 0;
    f.phone = GetDlgItemText(1001).toStdWString();
    f.number = GetDlgItemText(1014).trimmed().toStdWString();
    if (auto* c = static_cast<CComboBox*>(GetDlgItem(1215))) f.stateKind = std::max(0, c->GetCurSel());
    const bool query = kind_ == 1;
    const FleetHandle v = fleetbase::VehicleHandle(vehicleId_);
    if (query && f.phone.empty()) return void(fdclient::ShowMsgTipById(61008));
    if (!query && f.number.empty()) return void(fdclient::ShowMsgTipById(61009));
    if (!query && f.receipt && f.phone.empty()) return void(fdclient::ShowMsgTipById(61008));
    if (!v || COMMONVEHICLE_GetDevStr(v, 4).empty()) return void(fdclient::ShowMsgTipById(61010));
    const _tagGPSDevInfo* info = COMMONVEHICLE_GetDeviceInfo(v);
    if (!info) {
        EndDialog(IDOK);
        return;
    }
    f.user = user_.toStdWString();
    f.password = password_.toStdWString();
    const SmsCommand kind = query ? SmsCommand::QueryState : SmsCommand::ChangeNumber;
    const bool clean = SmsFieldsClean(kind, f);
    std::wstring text = clean ? BuildSmsCommand(kind, f) : std::wstring();
    // Blanked before the check of `clean`, so the early return leaves no login in the field set.
    Wipe(f.user);
    Wipe(f.password);
    if (!clean) return void(fdclient::ShowMsgTip(Tx(61032)));
    // The records hold fixed-size character fields; strnlen stops at the field's end even when the
    // text fills it with no terminating zero.
    const std::string idno(info->szIDNO, strnlen(info->szIDNO, sizeof info->szIDNO));
    const std::string sim(info->szSIM, strnlen(info->szSIM, sizeof info->szSIM));
    // The text is passed as a copy because SendSmsCommand blanks what it receives. The original
    // moves to sent_ only once the platform client has taken the command; after a refusal, which
    // the helper has already shown, the dialog stays open.
    if (!SendSmsCommand(idno.c_str(), 9, sim, text)) return;
    sent_ = std::move(text);
    EndDialog(IDOK);
}

}  // namespace fddevcmd
