/*
 * Registers the dialog layouts of the transfer windows, carries platform callbacks to those
 * windows and keeps the rows of devices a transfer goes to. A window opens a relay and hands its
 * token to the platform; a callback looks the token up in a table shared by all relays, and a
 * message is posted to the window registered there. The target list keeps its rows, listed_ and
 * tokens_ in step, so a late outcome finds its row by token. AddDevice is the one place where rows
 * are made, whatever kind of target was given.
 */
#include "transfer_ui.h"

#include <QtWidgets/QFileDialog>
#include <QtWidgets/QWidget>

#include <mutex>
#include <unordered_map>

#include "client/devcmd/devcmd_ui.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "transfer_rules.h"

namespace fdtransfer {

using namespace portui;

namespace {

// Copied out of the table under the lock, so that posting needs neither the lock nor the relay
// object.
struct RelayTarget {
    port::HWND window = 0;
    UINT message = 0;
};
// Guards both the table and the counter below, because callbacks arrive on the platform's thread
// while windows open and close relays.
std::mutex g_relayLock;
std::unordered_map<uintptr_t, RelayTarget> g_relays;
// Starts at 1 because a token_ of 0 means closed. Numbers only count up, so a callback with an old
// token cannot reach a relay opened later.
uintptr_t g_nextRelay = 1;

}  // namespace

// Control ids are unique only within one template: 1004 is a button in the upgrade notice but a
// read-only edit in the traffic settings, and 1280 is a static there but the list in the
// statistics. The flag makes later calls return at once; it is a plain bool, so calls must come
// from one thread.
void RegisterTransferTemplates() {
    static bool done = false;
    if (done) return;
    done = true;
    using K = CtlKind;
    // upgrade notice
    RegisterDialogTemplate({392, 420, 300, QString(), DS_POPUP_FRAMELESS, {
        {1477, K::Static, QString(), 8, 26, 50, 10, 0, true},
        {1478, K::Combo, QString(), 60, 24, 100, 60, CBS_DROPDOWNLIST, true},
        {1000, K::Edit, QString(), 8, 24, 346, 12, ES_READONLY},
        {1004, K::Button, QString(), 358, 23, 54, 14},
        {1414, K::List, QString(), 8, 42, 404, 70, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL},
        {1041, K::List, QString(), 8, 118, 404, 140, LVS_REPORT | LVS_SHOWSELALWAYS},
        {1506, K::Static, QString(), 8, 262, 250, 10, 0, true},
        {1163, K::Static, QString(), 8, 276, 250, 10},
        {IDOK, K::DefButton, QString(), 300, 276, 54, 14},
        {IDCANCEL, K::Button, QString(), 358, 276, 54, 14}}});
    // firmware upgrade
    RegisterDialogTemplate({212, 420, 280, QString(), DS_POPUP_FRAMELESS, {
        {1000, K::Edit, QString(), 8, 24, 346, 12, ES_READONLY},
        {1004, K::Button, QString(), 358, 23, 54, 14},
        {1162, K::Static, QString(), 8, 40, 404, 10},
        {1539, K::Static, QString(), 8, 52, 404, 10},
        {1157, K::List, QString(), 8, 66, 404, 180, LVS_REPORT | LVS_SHOWSELALWAYS},
        {1163, K::Static, QString(), 8, 254, 230, 10},
        {1014, K::DefButton, QString(), 300, 254, 54, 14},
        {IDCANCEL, K::Button, QString(), 358, 254, 54, 14}}});
    // sending files to devices
    RegisterDialogTemplate({373, 420, 290, QString(), DS_POPUP_FRAMELESS, {
        {1477, K::Static, QString(), 8, 26, 50, 10},
        {1478, K::Combo, QString(), 60, 24, 120, 60, CBS_DROPDOWNLIST},
        {1000, K::Edit, QString(), 8, 42, 346, 12, ES_READONLY},
        {1004, K::Button, QString(), 358, 41, 54, 14},
        {1041, K::List, QString(), 8, 60, 404, 180, LVS_REPORT | LVS_SHOWSELALWAYS},
        {1506, K::Static, QString(), 8, 244, 404, 10},
        {1163, K::Static, QString(), 8, 264, 230, 10},
        {IDOK, K::DefButton, QString(), 300, 264, 54, 14},
        {IDCANCEL, K::Button, QString(), 358, 264, 54, 14}}});
    // mobile data traffic settings
    RegisterDialogTemplate({237, 330, 260, QString(), DS_POPUP_FRAMELESS, {
        {1283, K::GroupBox, QString(), 6, 22, 318, 74},
        {1273, K::Static, QString(), 14, 36, 90, 10},
        {1000, K::Edit, QString(), 106, 34, 60, 12, ES_READONLY},
        {1263, K::Static, QString(), 170, 36, 20, 10},
        {1274, K::Static, QString(), 14, 52, 90, 10},
        {1001, K::Edit, QString(), 106, 50, 60, 12, ES_READONLY},
        {1264, K::Static, QString(), 170, 52, 20, 10},
        {1275, K::Static, QString(), 14, 68, 90, 10},
        {1002, K::Edit, QString(), 106, 66, 60, 12, ES_READONLY},
        {1265, K::Static, QString(), 170, 68, 20, 10},
        {1261, K::Static, QString(), 14, 82, 90, 10},
        {1004, K::Edit, QString(), 106, 80, 60, 12, ES_READONLY},
        {1266, K::Static, QString(), 170, 82, 20, 10},
        {1286, K::GroupBox, QString(), 6, 100, 318, 124},
        {1276, K::Static, QString(), 14, 114, 90, 10},
        {1281, K::Combo, QString(), 106, 112, 60, 60, CBS_DROPDOWNLIST},
        {1277, K::Static, QString(), 14, 130, 90, 10},
        {1007, K::Edit, QString(), 106, 128, 60, 12, ES_NUMBER},
        {1267, K::Static, QString(), 170, 130, 20, 10},
        {1278, K::Static, QString(), 14, 146, 90, 10},
        {1005, K::Edit, QString(), 106, 144, 60, 12, ES_NUMBER},
        {1268, K::Static, QString(), 170, 146, 20, 10},
        {1262, K::Static, QString(), 14, 162, 90, 10},
        {1006, K::Edit, QString(), 106, 160, 60, 12, ES_NUMBER},
        {1269, K::Static, QString(), 170, 162, 20, 10},
        {1405, K::GroupBox, QString(), 196, 110, 122, 60},
        {1403, K::CheckBox, QString(), 202, 124, 110, 10},
        {1008, K::Edit, QString(), 202, 136, 40, 12, ES_NUMBER},
        {1404, K::CheckBox, QString(), 202, 150, 110, 10},
        {1009, K::Edit, QString(), 202, 162, 40, 12, ES_NUMBER},
        {1280, K::Static, QString(), 14, 180, 300, 10},
        {1279, K::Static, QString(), 14, 194, 300, 10},
        {1282, K::Static, QString(), 8, 228, 316, 10},
        {1014, K::Button, QString(), 8, 240, 54, 14, 0, true},
        {1015, K::Button, QString(), 66, 240, 54, 14, 0, true},
        {IDOK, K::DefButton, QString(), 150, 240, 54, 14},
        {3, K::Button, QString(), 208, 240, 54, 14},
        {IDCANCEL, K::Button, QString(), 266, 240, 54, 14}}});
    // correction of the month's use
    RegisterDialogTemplate({258, 220, 90, QString(), DS_POPUP_FRAMELESS, {
        {1304, K::Static, QString(), 8, 30, 70, 10},
        {1000, K::Edit, QString(), 80, 28, 90, 12},
        {1305, K::Static, QString(), 174, 30, 30, 10},
        {IDOK, K::DefButton, QString(), 100, 64, 52, 14},
        {IDCANCEL, K::Button, QString(), 160, 64, 52, 14}}});
    // mobile data traffic statistics
    RegisterDialogTemplate({253, 480, 300, QString(), DS_POPUP_FRAMELESS, {
        {1280, K::List, QString(), 8, 24, 464, 230, LVS_REPORT | LVS_SHOWSELALWAYS},
        {1287, K::Static, QString(), 8, 260, 300, 10},
        {1288, K::Static, QString(), 8, 270, 286, 10},
        {1089, K::Button, QString(), 360, 278, 54, 14},
        {IDOK, K::DefButton, QString(), 300, 278, 54, 14, 0, true},
        {IDCANCEL, K::Button, QString(), 418, 278, 54, 14}}});
}

// ---- relay ----

void* CTransferRelay::Open(port::HWND window, UINT message) {
    // Must come before the lock is taken: Close() locks the same mutex, which is not recursive,
    // and would deadlock below it.
    Close();
    std::lock_guard g(g_relayLock);
    token_ = g_nextRelay++;
    g_relays[token_] = RelayTarget{window, message};
    // The pointer is only the number in disguise and must not be dereferenced. A callback that
    // outlives the relay therefore touches no freed object.
    return reinterpret_cast<void*>(token_);
}

// Messages already in the window's queue stay there; with token_ at 0, Owns() turns them down. A
// second call finds 0 and returns.
void CTransferRelay::Close() {
    if (!token_) return;
    std::lock_guard g(g_relayLock);
    g_relays.erase(token_);
    token_ = 0;
}

// On a closed relay token_ is 0, which is never a key in the table, so nothing is posted.
void CTransferRelay::Post(int msg, int param) const {
    RelayTarget target;
    {
        std::lock_guard g(g_relayLock);
        const auto it = g_relays.find(token_);
        if (it == g_relays.end()) return;
        target = it->second;
    }
    // Posted after the lock is released. If the relay is closed in between, the message still goes
    // out, and the token in wParam lets the receiver reject it through Owns().
    port::PostMessage(target.window, target.message, WPARAM(token_), Pack(msg, param));
}

// Static, so it works from the token alone and never needs a live relay. Progress 57 is packed as
// message 3 in the upper half and 0x39 in the lower, 0x0000000300000039; a negative parameter
// fills only the lower half and leaves the message intact.
void CTransferRelay::OnMessage(int msg, int param, void* token) {
    const auto key = reinterpret_cast<uintptr_t>(token);
    RelayTarget target;
    {
        std::lock_guard g(g_relayLock);
        const auto it = g_relays.find(key);
        if (it == g_relays.end()) return;
        target = it->second;
    }
    port::PostMessage(target.window, target.message, WPARAM(key), Pack(msg, param));
}

// ---- target list ----

int CTargetList::markerColumn() const {
    // These numbers must match the columns the windows create. The marker stands to the right of
    // the status column that AddDevice fills: 1 for Notice and Upgrade, 2 for SendFile.
    switch (mode_) {
    case TargetMode::Notice: return 2;
    case TargetMode::Upgrade: return 4;
    case TargetMode::SendFile: return 3;
    }
    return 2;
}

// The row's text is itself the record of success, compared whole and case-sensitively, so any
// other text in the marker column counts as not done.
bool CTargetList::IsDone(int row) const {
    return list_.GetItemText(row, markerColumn()) == QLatin1String(kSuccessMarker.data(), qsizetype(kSuccessMarker.size()));
}

// False means that no row was added: the device is unknown, already listed, without a vehicle, or
// refused by the mode or the filter. The checks run before anything is changed.
bool CTargetList::AddDevice(fleetbase::DeviceId deviceId) {
    const FleetHandle dev = COMMONMGRDEV_FindDvsDeviceByID(deviceId.value);
    if (!dev || listed_.count(deviceId)) return false;
    const FleetHandle vehicle = fleetbase::VehicleOfDevice(deviceId);
    if (!vehicle) return false;
    // Notice and Upgrade need value 15 to be non-zero and value 50 to be zero; file sending skips
    // this test.
    if (mode_ != TargetMode::SendFile) {
        if (!COMMONDEV_GetDevInt(dev, 15) || COMMONDEV_GetDevInt(dev, 50)) return false;
    }
    if (filter_ && !filter_->AcceptsTarget(dev)) return false;
    const QString vehicleName = QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 1));
    const QString idno = QString::fromStdWString(COMMONDEV_GetDevStr(dev, 2));
    const bool withIdno = mode_ == TargetMode::Notice || COMMONSVRVER_IsSvrVerV7();
    // Vehicle "Truck 7" with number "10023" shows as "Truck 7(10023)". The two-argument arg()
    // fills both places in one pass, so a "%2" inside a vehicle name stays as it is.
    const QString text = withIdno ? QStringLiteral("%1(%2)").arg(vehicleName, idno) : vehicleName;
    const int row = list_.InsertItem(list_.GetItemCount(), text, COMMONDEVIMG_GetDevIcon(vehicle));
    // Leaves before listed_ and tokens_ are touched, so a device whose row could not be inserted
    // can be added again.
    if (row < 0) return false;
    // TokenOf reads the device id back from here, which keeps the link right when rows shift.
    list_.SetItemData(row, UINT_PTR(deviceId.value));
    switch (mode_) {
    case TargetMode::Notice: list_.SetItemText(row, 1, fddevcmd::Tx(40045)); break;
    case TargetMode::Upgrade: list_.SetItemText(row, 1, fddevcmd::Tx(27064)); break;
    case TargetMode::SendFile: list_.SetItemText(row, 2, fddevcmd::Tx(40045)); break;
    }
    listed_.insert(deviceId);
    // One counter serves the lists of all windows, so a token is unique across them too. It starts
    // at 1 because TokenOf returns 0 for no row.
    static uint64_t nextToken = 1;
    tokens_[deviceId] = nextToken++;
    return true;
}

uint64_t CTargetList::TokenOf(int row) const {
    if (row < 0 || row >= list_.GetItemCount()) return 0;
    const auto it = tokens_.find(fleetbase::DeviceId(int32_t(list_.GetItemData(row))));
    return it == tokens_.end() ? 0 : it->second;
}

// Searched anew each time because row numbers shift when rows are deleted. Token 0 is refused
// first, or it would match a row for which TokenOf finds no token.
int CTargetList::RowOf(uint64_t token) const {
    if (!token) return -1;
    for (int row = 0; row < list_.GetItemCount(); ++row)
        if (TokenOf(row) == token) return row;
    return -1;
}

// Devices that AddDevice refuses are skipped without notice, so a vehicle may add fewer rows than
// it has devices, or none.
void CTargetList::AddVehicleDevices(FleetHandle vehicle, bool onlyNoticeDevices) {
    FleetHandle* devices = nullptr;
    int count = 0;
    COMMONVEHICLE_GetDevList(vehicle, &devices, count);
    for (FleetHandle d : fddevcmd::TakeArray(devices, count))
        if (!onlyNoticeDevices || COMMONDEV_GetDevInt(d, 53)) AddDevice(fleetbase::DeviceIdOf(d));
}

void CTargetList::AddDevices(const fddevcmd::CmdTarget& target) {
    using Kind = fddevcmd::CmdTarget::Kind;
    CWaitCursor wait;
    // Redrawing stays off until the end of the method. A new branch must not return early, or the
    // list would stay frozen.
    list_.SetRedraw(FALSE);
    const bool notice = mode_ == TargetMode::Notice;
    FleetHandle* list = nullptr;
    int count = 0;
    if (target.kind() == Kind::kFleet) {
        if (notice) {
            // The notice walks the devices directly and keeps those with value 53 set; the other
            // modes walk the vehicles and take their devices.
            COMMONMGRDEV_GetAllDevMap(&list, count, 17, 17, 17);
            for (FleetHandle d : fddevcmd::TakeArray(list, count))
                if (COMMONDEV_GetDevInt(d, 53)) AddDevice(fleetbase::DeviceIdOf(d));
        } else {
            COMMONMGRVEHI_GetAllDevMap(&list, count, 1, 17, 17);
            for (FleetHandle v : fddevcmd::TakeArray(list, count)) AddVehicleDevices(v, false);
        }
    } else if (target.kind() == Kind::kGroup) {
        const int id = target.group();
        // A group id that fails the check leaves the list null and the count 0.
        if (COMMONMGRVEHI_CheckGroupID(id)) COMMONMGRVEHI_GetGroupAllDev(id, &list, count, 1, 17, 17);
        for (FleetHandle v : fddevcmd::TakeArray(list, count)) AddVehicleDevices(v, notice);
    } else if (target.kind() == Kind::kDevice) {
        // A single device skips the value 53 test even for the notice; AddDevice's own rules still
        // apply.
        AddDevice(target.device());
    } else if (target.kind() == Kind::kVehicle) {
        if (const FleetHandle v = fleetbase::VehicleHandle(target.vehicle())) AddVehicleDevices(v, notice);
    } else if (target.kind() == Kind::kVirtualGroup) {
        for (fleetbase::VehicleId vehicleId : fddevcmd::TargetVehicles(target, 17)) {
            const FleetHandle v = fleetbase::VehicleHandle(vehicleId);
            // An id in the virtual group may have no vehicle handle; it is passed over and the
            // rest are still added.
            if (!v) continue;
            if (notice && !COMMONVEHICLE_GetDevInt(v, 17)) continue;
            AddVehicleDevices(v, notice);
        }
    }
    list_.SetRedraw(TRUE);
}

// True says only that the data was a tree node, even if no device was added.
bool CTargetList::Drop(const fdui::COleDropInfo* info) {
    int32_t node[2] = {0, 0};
    if (!info || !info->GetFixedData(fddevcmd::DevNodeDragFormat(), node, sizeof node)) return false;
    AddDevices(fddevcmd::CmdTarget::FromTreeNode(node[0], node[1]));
    return true;
}

std::vector<uint64_t> CTargetList::Remove(bool all) {
    // Tokens are collected before the rows go, since TokenOf needs the row's item data and its
    // entry in tokens_.
    std::vector<uint64_t> removed;
    if (all) {
        for (int row = 0; row < list_.GetItemCount(); ++row) removed.push_back(TokenOf(row));
    } else {
        for (int row : list_.GetSelectedRows()) removed.push_back(TokenOf(row));
    }
    fddevcmd::DeleteListRows(list_, all, &listed_);
    // Relies on the call above having taken the removed devices out of listed_, so the two steps
    // must keep this order.
    std::erase_if(tokens_, [this](const auto& entry) { return listed_.count(entry.first) == 0; });
    return removed;
}

// ---- files and windows ----

QString ChooseExistingFile(CWnd* parent, const FileChooser& chooser, const std::string& filter) {
    const QString names = QString::fromStdString(FilterToNameFilters(filter));
    // A chooser that is set replaces the system dialog and gets the same converted filters.
    if (chooser) return chooser(names);
    return QFileDialog::getOpenFileName(parent ? parent->widget() : nullptr, QString(), QString(), names, nullptr,
                                        QFileDialog::ReadOnly);
}

void RestoreWindowsAfterPass(CWnd* dialog) {
    QWidget* w = dialog ? dialog->widget() : nullptr;
    if (!w) return;
    // Only a minimised owner is maximised; one that is already on screen keeps its size.
    if (QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr; owner && owner->isMinimized())
        owner->showMaximized();
    if (w->window()->isMinimized()) w->window()->showNormal();
}

// Built from the constant that IsDone compares with, so writing this text into the marker column
// makes the row count as done. The static keeps the returned reference valid.
const QString& DoneMarker() {
    static const QString s = QString::fromLatin1(kSuccessMarker.data(), qsizetype(kSuccessMarker.size()));
    return s;
}

}  // namespace fdtransfer
