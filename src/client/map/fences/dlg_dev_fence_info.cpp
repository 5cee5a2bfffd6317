/*
 * Edits one fence binding and saves it to the platform for one or more devices. The caller sets
 * the record before the dialog opens, and its values are turned into a form that fills the
 * controls. On OK the controls are read back and validated, then written into the record and sent
 * with a list of device identities. A record that already names a device is saved for that device,
 * while one without asks the user to pick vehicles. The dialog stays open until the reply arrives
 * and closes with IDOK on success, after which the caller can read the saved record.
 */
#include <cstring>

#include "client/controls/msg_tip.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "dlg_dev_fence.h"
#include "fences_common.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "fleetbase/fleet/texts/common_texts.h"

using namespace portui;
using fenceui::Text;

namespace {

constexpr UINT kFence = 1487, kBegin = 1481, kEnd = 1482, kHidden = 1014;
constexpr UINT kArea[3] = {1488, 1238, 1239}, kSpeed[3] = {1240, 1241, 1242}, kPark[3] = {1243, 1244, 1245};
constexpr UINT kMaxSpeed = 1000, kOverTts = 1001, kPreSpeed = 1002, kPreTts = 1003, kMinSpeed = 1004,
               kLowTts = 1005, kParkDelay = 1006;

// Besides the fixed controls, this adds three rows of three radio buttons at x = 14, 100 and 186.
// WS_GROUP on the first of each row makes the rows separate groups, so a choice in one does not
// clear another.
bool RegisterTemplate() {
    std::vector<DlgItem> items = {
        {1474, CtlKind::Static, QString(), 8, 24, 70, 12},
        {kFence, CtlKind::Combo, QString(), 80, 22, 200, 120, CBS_DROPDOWNLIST},
        {1483, CtlKind::GroupBox, QString(), 8, 40, 272, 28},
        {1484, CtlKind::GroupBox, QString(), 8, 70, 272, 80},
        {1489, CtlKind::GroupBox, QString(), 8, 152, 272, 44},
        {1485, CtlKind::Static, QString(), 14, 98, 60, 12},
        {kMaxSpeed, CtlKind::Edit, QString(), 76, 96, 40, 13, ES_NUMBER},
        {1486, CtlKind::Static, QString(), 118, 98, 30, 12},
        {1490, CtlKind::Static, QString(), 150, 98, 50, 12},
        {kOverTts, CtlKind::Edit, QString(), 200, 96, 76, 13},
        {1491, CtlKind::Static, QString(), 14, 114, 60, 12},
        {kPreSpeed, CtlKind::Edit, QString(), 76, 112, 40, 13, ES_NUMBER},
        {1492, CtlKind::Static, QString(), 118, 114, 30, 12},
        {1493, CtlKind::Static, QString(), 150, 114, 50, 12},
        {kPreTts, CtlKind::Edit, QString(), 200, 112, 76, 13},
        {1494, CtlKind::Static, QString(), 14, 130, 60, 12},
        {kMinSpeed, CtlKind::Edit, QString(), 76, 128, 40, 13, ES_NUMBER},
        {1495, CtlKind::Static, QString(), 118, 130, 30, 12},
        {1496, CtlKind::Static, QString(), 150, 130, 50, 12},
        {kLowTts, CtlKind::Edit, QString(), 200, 128, 76, 13},
        {1497, CtlKind::Static, QString(), 14, 180, 60, 12},
        {kParkDelay, CtlKind::Edit, QString(), 76, 178, 40, 13, ES_NUMBER},
        {1498, CtlKind::Static, QString(), 118, 180, 30, 12},
        {1499, CtlKind::Static, QString(), 8, 202, 60, 12},
        {kBegin, CtlKind::DateTime, QString(), 76, 200, 60, 13},
        {1500, CtlKind::Static, QString(), 140, 202, 20, 12},
        {kEnd, CtlKind::DateTime, QString(), 162, 200, 60, 13},
        {kHidden, CtlKind::Button, QString(), 110, 222, 52, 14, 0, true},
        {IDOK, CtlKind::DefButton, QString(), 168, 222, 52, 14},
        {IDCANCEL, CtlKind::Button, QString(), 226, 222, 52, 14}};
    // three groups of three radios each
    for (const auto& [group, y] : {std::pair{kArea, 52}, std::pair{kSpeed, 82}, std::pair{kPark, 164}})
        for (int i = 0; i < 3; ++i)
            items.push_back({group[i], CtlKind::Radio, QString(), 14 + 86 * i, y, 80, 12, i == 0 ? WS_GROUP : 0u});
    RegisterDialogTemplate({IDD_DLG_DEV_FENCE_INFO, 288, 242, QString(), DS_POPUP_FRAMELESS, std::move(items)});
    return true;
}

// Turns seconds of the day into a value for the time controls; 3725 becomes 01:02:05. The date is
// just a carrier, as DaySeconds reads back the time alone: 1 * 3600 + 2 * 60 + 5 = 3725.
QDateTime OleTime(int s) { return QDateTime(QDate(2009, 1, 1), QTime(s / 3600, s % 3600 / 60, s % 60)); }
int DaySeconds(const QDateTime& t) { return t.time().hour() * 3600 + t.time().minute() * 60 + t.time().second(); }

}  // namespace

CDlgDevFenceInfo::CDlgDevFenceInfo(CWnd* parent) : CDlgPopupBase((RegisterTemplate(), IDD_DLG_DEV_FENCE_INFO), parent) {
    MapMessage(WM_DEVFENCE_MNG_REPLY, [this](WPARAM w, LPARAM) { return OnReply(w); });
}

CDlgDevFenceInfo::~CDlgDevFenceInfo() { ReleaseRequest(); }

BOOL CDlgDevFenceInfo::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    fences_.SubclassDlgItem(kFence, this);
    begin_.SubclassDlgItem(kBegin, this);
    end_.SubclassDlgItem(kEnd, this);
    begin_.SetFormat(QStringLiteral("HH:mm:ss"));
    end_.SetFormat(QStringLiteral("HH:mm:ss"));
    // The defaults span the whole day, 00:00:00 to 23:59:59. InitFromRecord runs afterwards and
    // replaces them when the record names a device.
    begin_.SetTime(OleTime(0));
    end_.SetTime(OleTime(86399));
    InitFromRecord();
    SetTexts();
    return TRUE;
}

// Offers markers and lines in one combo box, each entry carrying its map id, and then shows the
// record's values. Both arrays are handed over by the map library and must be released here once
// their entries are added.
void CDlgDevFenceInfo::InitFromRecord() {
    _tagGPSMapMarker* markers = nullptr;
    int count = 0;
    COMMONMYMAP_GetArrayMyMapMarker(&markers, count);
    for (int i = 0; i < count; ++i) {
        // The id is attached at the index AddString returns, so it stays with its name wherever
        // the entry is placed.
        const int at = fences_.AddString(QString::fromStdWString(COMMONMYMAP_GetMarkerName(&markers[i])));
        // Going through uint32_t keeps the 32 bits of the id unchanged, so the later cast to int
        // restores even a negative one: -1 is stored as 4294967295 and read back as -1.
        fences_.SetItemData(at, UINT_PTR(uint32_t(markers[i].nID)));
    }
    if (markers) LIBCOMMON_Release(markers);
    _tagGPSMapLine* lines = nullptr;
    count = 0;
    COMMONMYMAP_GetArrayMyMapLine(&lines, count);
    for (int i = 0; i < count; ++i) {
        const int at = fences_.AddString(QString::fromStdWString(COMMONMYMAP_GetMarkerName(lines[i].nID)));
        fences_.SetItemData(at, UINT_PTR(uint32_t(lines[i].nID)));
    }
    if (lines) LIBCOMMON_Release(lines);
    // If the record's fence is not among the entries, nothing is selected here, and ReadForm then
    // reports -1 unless the user chooses one.
    for (int i = 0; i < fences_.GetCount(); ++i)
        if (int(fences_.GetItemData(i)) == record_.nFenceID) fences_.SetCurSel(i);
    const DevFenceForm f = DevFenceFormOf(record_);
    // Each mode is 0, 1 or 2 and equals the position of its radio button, which ReadForm relies on
    // when reading it back.
    for (int i = 0; i < 3; ++i) {
        CheckDlgButton(kArea[i], f.areaMode == i);
        CheckDlgButton(kSpeed[i], f.speedMode == i);
        CheckDlgButton(kPark[i], f.parkMode == i);
    }
    SetDlgItemInt(kMaxSpeed, f.maxSpeed);
    SetDlgItemText(kOverTts, QString::fromStdU16String(f.overTts));
    SetDlgItemInt(kPreSpeed, f.preSpeed);
    SetDlgItemText(kPreTts, QString::fromStdU16String(f.preTts));
    SetDlgItemInt(kMinSpeed, f.minSpeed);
    SetDlgItemText(kLowTts, QString::fromStdU16String(f.lowTts));
    SetDlgItemInt(kParkDelay, f.parkDelay);
    // An empty device identity marks a new binding, whose times are left at the whole-day
    // defaults.
    if (record_.szDevIDNO[0]) {
        begin_.SetTime(OleTime(record_.nBeginSecond));
        end_.SetTime(OleTime(record_.nEndSecond));
    }
}

void CDlgDevFenceInfo::SetTexts() {
    const std::pair<UINT, int> texts[] = {
        {1474, 70200}, {1483, 70201}, {1488, 70202}, {1240, 70202}, {1243, 70202}, {1238, 70203}, {1241, 70203},
        {1244, 70203}, {1239, 70204}, {1242, 70204}, {1245, 70204}, {1484, 30035}, {1485, 31112}, {1486, 70205},
        {1492, 70205}, {1495, 70205}, {1490, 70207}, {1491, 70206}, {1493, 70208}, {1494, 31111}, {1496, 70209},
        {1489, 70210}, {1497, 70211}, {1498, 70212}, {1499, 70213}, {1500, 70214}, {kHidden, 30023},
        {IDOK, 30022}, {IDCANCEL, 10003}};
    for (const auto& [id, text] : texts) SetDlgItemText(id, Text(text));
    QString title = Text(70218);
    // The title names the device of an existing binding. The length is limited to 32 because the
    // field may be filled without a terminator.
    if (record_.szDevIDNO[0])
        title += "-" + QString::fromStdString(std::string(record_.szDevIDNO, strnlen(record_.szDevIDNO, 32)));
    SetWindowText(title);
}

// The form is filled completely before validation, so it holds the entered values even when the
// result is false.
bool CDlgDevFenceInfo::ReadForm(DevFenceForm& f) {
    const int sel = fences_.GetCurSel();
    f.fenceId = sel < 0 ? -1 : int(fences_.GetItemData(sel));
    // Returns the position of the first checked button in a group, or 0 when none is checked.
    auto mode = [this](const UINT (&ids)[3]) {
        for (int i = 0; i < 3; ++i)
            if (IsDlgButtonChecked(ids[i])) return i;
        return 0;
    };
    f.areaMode = mode(kArea);
    f.speedMode = mode(kSpeed);
    f.parkMode = mode(kPark);
    f.maxSpeed = GetDlgItemInt(kMaxSpeed);
    f.minSpeed = GetDlgItemInt(kMinSpeed);
    f.preSpeed = GetDlgItemInt(kPreSpeed);
    f.parkDelay = GetDlgItemInt(kParkDelay);
    f.overTts = GetDlgItemText(kOverTts).toStdU16String();
    f.preTts = GetDlgItemText(kPreTts).toStdU16String();
    f.lowTts = GetDlgItemText(kLowTts).toStdU16String();
    f.beginSecond = DaySeconds(begin_.GetTime());
    f.endSecond = DaySeconds(end_.GetTime());
    return ValidateDevFence(f);
}

// Cancel is left out on purpose of waiting: it stays usable during a save, and OnCancel then
// releases the request.
void CDlgDevFenceInfo::EnableControls(bool on) {
    for (UINT id : {kFence, kBegin, kEnd, kMaxSpeed, kOverTts, kPreSpeed, kPreTts, kMinSpeed, kLowTts, kParkDelay,
                    UINT(IDOK)})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
    for (int i = 0; i < 3; ++i)
        for (UINT id : {kArea[i], kSpeed[i], kPark[i]})
            if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
}

void CDlgDevFenceInfo::OnOK() {
    // A nonzero handle means a save is awaiting its reply, so a second OK is ignored.
    if (saving_) return;
    DevFenceForm form;
    if (!ReadForm(form)) {
        fdclient::ShowMsgTipById(90004);
        return;
    }
    // The controls are locked before the device picker opens, so every return below that does not
    // leave a request running has to enable them again.
    EnableControls(false);
    // Identities are packed into consecutive slots of 32 bytes, with count giving the number of
    // slots. Three devices take 96 bytes, the third starting at offset 64.
    std::vector<char> idnos;
    int count = 0;
    if (record_.szDevIDNO[0]) {
        idnos.assign(record_.szDevIDNO, record_.szDevIDNO + 32);
        count = 1;
    } else {
        CDlgDevList picker(this);
        picker.m_bMultiSelect = 1;
        picker.m_bShowChannels = 0;
        if (picker.DoModal() != IDOK) {
            EnableControls(true);
            return;
        }
        if (picker.m_lstCheckedDevs.empty()) {
            fdclient::ShowMsgTipById(40048);
            EnableControls(true);
            return;
        }
        for (const fleetbase::VehicleId picked : picker.m_lstCheckedDevs) {
            const FleetHandle v = fleetbase::VehicleHandle(picked);
            const FleetHandle dev = v ? COMMONVEHICLE_GetDevInfo(v, 1) : 0;
            // A picked vehicle that has no handle or no device is passed over and not counted.
            if (!dev) continue;
            const char* idno = COMMONDEV_GetIDNOForChar(dev);
            char slot[32] = {};
            // Copying at most 31 characters into a zeroed slot keeps a terminator at its end.
            if (idno) std::strncpy(slot, idno, 31);
            idnos.insert(idnos.end(), slot, slot + 32);
            ++count;
        }
        // The picks may all have been passed over, which is treated like an empty selection and
        // sends nothing.
        if (count == 0) {
            fdclient::ShowMsgTipById(40048);
            EnableControls(true);
            return;
        }
    }
    // The form goes into the record before sending, so GetRecord returns the saved values after
    // IDOK. If the save fails the record keeps them too, but EditBinding takes them over only on
    // IDOK.
    ApplyDevFenceForm(record_, form);
    // The reply is addressed to this window by handle and comes back as WM_DEVFENCE_MNG_REPLY,
    // handled in OnReply.
    if (PLATLINK_MCSetDevFence(&record_, idnos.data(), count, reinterpret_cast<void*>(uintptr_t(GetSafeHwnd())),
                               &DevFenceMngCallback, &saving_) != 0) {
        fdclient::ShowMsgTipById(69515);
        EnableControls(true);
    }
}

LRESULT CDlgDevFenceInfo::OnReply(WPARAM w) {
    // A reply already posted when its request was released finds no handle and is dropped.
    if (!saving_) return 0;
    ReleaseRequest();
    EnableControls(true);
    // After a failure the dialog stays open with its values, so the user can try again.
    if (w == 2) {
        fdclient::ShowMsgTipById(69515);
        return 0;
    }
    fdclient::ShowMsgTipById(39012);
    EndDialog(IDOK);
    return 0;
}

// Clearing the handle makes repeated calls harmless, as cancelling, destroying the window and the
// destructor each come through here.
void CDlgDevFenceInfo::ReleaseRequest() {
    if (saving_) PLATLINK_CMDReleaseHandle(saving_);
    saving_ = 0;
}

void CDlgDevFenceInfo::OnCancel() {
    ReleaseRequest();
    CDlgPopupBase::OnCancel();
}

void CDlgDevFenceInfo::OnDestroy() {
    ReleaseRequest();
    CDlgPopupBase::OnDestroy();
}
