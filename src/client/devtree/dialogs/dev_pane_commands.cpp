/*
 * Turns a selection in the device tree into a right-click menu and then turns the chosen command
 * id into an action. BuildMenu fills the menu and leaves behind the submenus, the device index and
 * the shown-stream flags, which OnCommand reads afterwards, so the menu must be built for a
 * selection before its command runs. OnCommand handles some ids itself, sends the control codes
 * through SendCtrl and looks up the others in a table of window names. Both table paths end in
 * Launch, which offers the request to the pane's handler, then to the linked launcher, and
 * otherwise shows a tip. Drag data, SMS targets and the opening of recordings work from the same
 * selection or vehicle ids.
 */
#include "dev_pane_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtCore/QUrl>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "client/controls/client_helpers.h"
#include "client/controls/msg_tip.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "channel_groups.h"
#include "dlg_all_dev_info.h"
#include "dlg_dev_user_info.h"
#include "dialogs_util.h"
#include "dev_pane_launch.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "foundation/log_file.h"
#include "client/devtree/virtual_group_mgr.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/video_record.h"
#include "port/codepage.h"
#include "port/paths.h"

using namespace portui;

namespace devtree_dialogs {
namespace {

CMenuManager& M() { return CMenuManager::Instance(); }
const IMenuRules& R() { return M().Rules(); }
// A null handle reads as 0 here and in the two helpers like it, so the menu rules below can test
// values without checking the handle first.
int Dv(MenuHandle d, int n) { return d ? R().Dev(d, n) : 0; }
int Vv(MenuHandle v, int n) { return v ? R().Veh(v, n) : 0; }
bool P(int n) { return R().Priv(n); }
bool E(int n) { return R().Edition(n); }
bool S(int n) { return R().SubEdition(n); }
bool L(int n) { return R().Layout(n); }
int I(int n) { return R().Ini(n); }
MenuHandle VD(MenuHandle v, int rule, int arg = 0) { return v ? R().VehDev(v, rule, arg) : 0; }

// The position is taken by reference and moves on by one, so entries added here and those added by
// the menu manager follow each other in the same menu.
void Item(CMenu& menu, int& pos, UINT id, int text) { menu.InsertMenu(UINT(pos++), MF_BYPOSITION | MF_STRING, id, Tx(text)); }

// commands whose windows belong to the recordings and device commands subsystems
const std::map<UINT, std::pair<const char*, int>>& Launched() {
    // Built once, on first use. The lambda lets the terminal command table be merged in before the
    // map becomes const.
    static const std::map<UINT, std::pair<const char*, int>> m = [] {
        std::map<UINT, std::pair<const char*, int>> x = {
            {32898, {"CmdSend", 0}},          {33122, {"CmdSend", 0}},          {33003, {"TransDataSend", 0}},
            {32915, {"ParamConfig", 0}},      {32999, {"ParamConfig", 1}},      {33159, {"ParamConfig808", 0}},
            {33032, {"DoDevStatus", 0}},      {33034, {"DoDevStatus", 1}},      {32933, {"GpsInterval", 0}},
            {32950, {"Dev3gConfig", 0}},      {32949, {"Dev3gFlowStatistic", 0}}, {33004, {"DevStatistics", 0}},
            {32908, {"DevUpgrade", 0}},       {33013, {"SendFileToDev", 0}},    {33266, {"AreaUpload", 0}},
            {33162, {"SendWifiAreaConf", 0}}, {33119, {"OflTask", 0}},          {33157, {"TaskQuery", 0}},
            {33200, {"DeviaTimeSetup", 0}},   {33292, {"DevReName", 0}},        {33260, {"JT808Window", 35}},
            {33109, {"VehicleCall", 0}},      {33238, {"JT809Request", 1}},     {33239, {"JT809Request", 2}},
            {33240, {"JT809Request", 4}},     {33241, {"JT809Request", 3}},     {32903, {"DevInfo", 0}},
            {32820, {"CaptureDevicePicture", 0}}, {32926, {"CaptureDevicePicture", 0}}, {32798, {"CaptureDevicePicture", 0}},
            {32965, {"StartPicturePreview", 0}}, {32966, {"StopPicturePreview", 0}}, {32783, {"MonitorAdd", 0}},
            {32785, {"MonitorRemove", 0}},    {33113, {"VehicleTracking", 0}},  {32886, {"ConfirmAlarm", 0}},
            {32821, {"TalkbackStart", 0}},    {32931, {"TalkbackStart", 0}},    {32851, {"TalkbackStop", 0}},
            {32869, {"MonitorStart", 0}},     {32868, {"MonitorStop", 0}},      {32880, {"RecordStart", 0}},
            {32883, {"RecordAll", 0}},        {32882, {"RecordStop", 0}},       {32962, {"RecordStopAll", 0}},
            {32837, {"ClosePreviewAll", -1}},  {33294, {"Attention", 0}},        {33301, {"CheckAll", 0x3000}},
            {33302, {"CheckAll", 0x1000}},    {33303, {"SelectOnline", 1}},     {33304, {"CancelOnline", 1}},
            {33305, {"SelectOnline", 16}},    {33306, {"CancelOnline", 16}},
        };
        // the JT808 window host: window kinds of the terminal commands
        const std::pair<UINT, int> jt808[] = {
            {33044, 0},  {33048, 1},  {33049, 2},  {33050, 3},  {33055, 4},  {33056, 5},  {33057, 6},  {33060, 7},
            {33064, 8},  {33065, 9},  {33067, 10}, {33071, 12}, {33079, 13}, {33080, 14}, {33081, 15}, {33082, 16},
            {33083, 17}, {33084, 18}, {33085, 19}, {33087, 20}, {33094, 21}, {33095, 22}, {33096, 23}, {33099, 24},
            {33098, 25}, {33097, 26}, {33100, 27}, {33101, 28}, {33103, 29}, {33105, 30}, {33111, 31}, {33233, 33}};
        // The window name is shared and the kind becomes the target's value: 33071 gives
        // "JT808Window" with value 12.
        for (const auto& [id, kind] : jt808) x[id] = {"JT808Window", kind};
        return x;
    }();
    return m;
}

// control codes of the menu: id -> (code, extra)
const std::map<UINT, std::pair<int, int>>& CtrlCodes() {
    // The extra tells apart commands that share a code: 33000 and 33001 are both code 13, with
    // extra 1 and 0.
    static const std::map<UINT, std::pair<int, int>> m = {
        {32894, {1, 0}},  {32895, {2, 0}},  {32896, {3, 0}},  {32897, {4, 0}},  {32899, {5, 0}},  {32900, {6, 0}},
        {32994, {7, 0}},  {32995, {8, 0}},  {32996, {9, 0}},  {32997, {10, 0}}, {33000, {13, 1}}, {33001, {13, 0}},
        {33005, {14, 0}}, {33006, {14, 1}}, {33007, {15, 0}}, {33027, {18, 0}}};
    return m;
}

// Compares whole path components after resolving links and "..", not text prefixes, so
// /data/Record2/a.avi does not count as lying under /data/Record. A path that cannot be resolved
// is answered with false.
bool UnderFolder(const std::filesystem::path& file, const std::filesystem::path& root) {
    std::error_code ec;
    const auto f = std::filesystem::weakly_canonical(file, ec);
    if (ec) return false;
    const auto r = std::filesystem::weakly_canonical(root, ec);
    if (ec || r.empty()) return false;
    auto fi = f.begin();
    for (auto ri = r.begin(); ri != r.end(); ++ri, ++fi) {
        if (ri->empty()) continue;
        if (fi == f.end() || *fi != *ri) return false;
    }
    // Something must remain after the root's components, so the root folder itself is refused.
    return fi != f.end();
}

}  // namespace

// A handler that returns false passes the same target on to the next one, so it must return true
// once it has opened something. The fallback gets the name alone, not the target, which can carry
// a login.
void CDevPaneCommands::Launch(const std::string& name, const LaunchTarget& t) {
    if (paneHandler_ && paneHandler_->LaunchWindow(name, t)) return;
    if (launcher_ && launcher_->LaunchWindow(name, t)) return;
    NotAvailable(name);
}

// The log may be absent, but the operator still gets the tip. The name replaces the "%s" inside
// the translated text.
void NotAvailable(const std::string& name) {
    if (CLogFile* log = CLogFile::GetInstance())
        log->WriteLog(2, L"device pane: %ls is not available yet", port::Utf8ToWide(name).c_str());
    QString text = Tx(90045);
    text.replace(QStringLiteral("%s"), QString::fromStdString(name));
    fdclient::ShowMsgTip(text);
}

bool FleetDevPaneQueries::GroupKnown(GroupId group) const {
    // Ids of 0 or below are answered without asking the fleet library.
    return group.value > 0 && COMMONMGRVEHI_CheckGroupID(group.value) != 0;
}

bool FleetDevPaneQueries::VirtualGroupExists(VirtualGroupNo group) const {
    return group && fddevtree::CVirtualGroupMgr::Instance().FindGroup(group.value) != nullptr;
}

bool FleetDevPaneQueries::InVirtualGroup(MenuHandle vehicle, VirtualGroupNo group) const {
    return group && fddevtree::CVirtualGroupMgr::Instance().FindMember(group.value, vehicle) != nullptr;
}

std::vector<MenuHandle> FleetDevPaneQueries::Devices(MenuHandle v) const {
    std::vector<MenuHandle> out;
    FleetHandle* list = nullptr;
    int count = 0;
    COMMONVEHICLE_GetDevList(v, &list, count);
    // The handles are copied out because the library's array is released before returning, and it
    // is released only when the count says there is one.
    for (int i = 0; i < count; ++i) out.push_back(list[i]);
    if (count > 0) LIBCOMMON_Release(list);
    return out;
}

int FleetDevPaneQueries::LayoutType() const { return COMMONLAYOUT_GetCurLayoutType(); }
// Both generation queries read the same flag, so a server is one or the other: whatever is not V7
// counts as V6.
bool FleetDevPaneQueries::ServerV6() const { return COMMONSVRVER_IsSvrVerV7() == 0; }
bool FleetDevPaneQueries::ServerV7() const { return COMMONSVRVER_IsSvrVerV7() != 0; }

bool FleetDevPaneQueries::CanOpenVideo(MenuHandle d) const {
    // The call demands a place for its reason; the menu needs just the yes or no.
    int reason = 0;
    return COMMONDEV_IsEnableOpenVedio(d, reason) != 0;
}

// the local recorder's file of the channel (main stream first)
std::string FleetDevPaneQueries::LocalRecordFile(fleetbase::VehicleId vehicle, int channel) const {
    const CVideoRecord& recorder = CVideoRecord::Instance();
    std::wstring file = recorder.GetRecFileName(vehicle, channel, 1);
    if (file.empty()) file = recorder.GetRecFileName(vehicle, channel, 0);
    return port::WideToUtf8(file);
}

// every local recording lies under the data root's recordings folder
std::string FleetDevPaneQueries::RecordingsRoot() const { return port::GetDataRoot() + "Record"; }

// Without a given query object the pointer refers to this object's own member. A copied object
// would keep pointing into the first one, which is why copying is deleted in the class.
CDevPaneCommands::CDevPaneCommands(const IDevPaneQueries* queries) : q_(queries ? queries : &fleet_) {}

namespace {

// A copy of a menu whose command ids are moved by `offset` (submenus too).
std::shared_ptr<CMenu> ShiftedMenu(const CMenu& menu, UINT offset) {
    auto out = std::make_shared<CMenu>();
    out->CreatePopupMenu();
    for (const CMenu::Item& item : menu.items()) {
        // Submenus are copied with the same offset, so a nested command is moved exactly once.
        // Separators and entries with id 0 keep their id, as they stand for no command.
        if (item.popup)
            out->AppendPopup(item.flags, ShiftedMenu(*item.popup, offset), item.text);
        else
            out->AppendMenu(item.flags, item.id && !(item.flags & MF_SEPARATOR) ? item.id + offset : item.id, item.text);
    }
    return out;
}

}  // namespace

std::shared_ptr<CMenu> CDevPaneCommands::DeviceSubmenu(MenuHandle device, UINT offset) {
    auto sub = std::make_shared<CMenu>();
    sub->CreatePopupMenu();
    int pos = 0;
    // The manager inserts its normal ids, so the shift for the second device is applied to the
    // finished menu: 32894 becomes 36990 with the offset 0x1000.
    M().AddDeviceMenu(*sub, pos, device);
    return offset ? ShiftedMenu(*sub, offset) : sub;
}

int CDevPaneCommands::BuildMenu(CMenu& menu, const DevPaneSel& sel) {
    menu.DestroyMenu();
    menu.CreatePopupMenu();
    // OnCommand takes a second submenu as the sign of a two-device menu, so submenus of the
    // previous selection must go even when this call ends early with an empty menu.
    devMenus_[0].reset();
    devMenus_[1].reset();
    if (menuOff_ || sel.kind == DevPaneSel::kNone) return 0;
    int pos = 0;
    // In this edition with layout 6 the vehicle, channel and group branches below all leave the
    // menu empty.
    const bool e18Layout6 = E(edition::kFixedTop) && q_->LayoutType() == 6;
    const MenuHandle v = sel.vehicle;
    switch (sel.kind) {
    case DevPaneSel::kVehicle: {
        if (e18Layout6 || Vv(v, 38)) break;
        if (!Vv(v, 56)) {
            // Commands start out meant for the first device. For a vehicle without a second
            // submenu OnCommand leaves this index as it is.
            devIndex_ = 0;
            M().AddVehicleMediaMenu(menu, pos, v);
            const std::vector<MenuHandle> devs = q_->Devices(v);
            // With value 12 equal to 1 the device's entries go straight into the menu. Otherwise
            // two submenus are made, and only when there are at least two devices; a third device
            // gets none.
            if (Vv(v, 12) == 1 && !devs.empty()) {
                M().AddDeviceMenu(menu, pos, devs[0]);
            } else if (devs.size() >= 2) {
                for (int i = 0; i < 2; ++i) {
                    // Both submenus hold the same commands, so the second one's ids are shifted to
                    // tell the devices apart. The shared pointers are kept here because OnCommand
                    // checks the second one.
                    devMenus_[i] = DeviceSubmenu(devs[size_t(i)], i ? kSecondDeviceOffset : 0);
                    menu.InsertPopup(UINT(pos++), MF_BYPOSITION | MF_POPUP, devMenus_[i], Tx(Dv(devs[size_t(i)], 55) ? 84304 : 84305));
                }
            }
            if (E(edition::kNoStatistics)) Item(menu, pos, 33292, 84800);
            // One command id serves both directions; the caption depends on whether the vehicle is
            // already in virtual group 1.
            if (I(133)) Item(menu, pos, 33294, q_->InVirtualGroup(v, VirtualGroupNo(1)) ? 17001 : 17000);
            if (q_->ServerV7() && I(86)) M().AddJT809Menu(menu, pos, v);
        } else if (Vv(v, 17) && Vv(v, 44)) {
            M().AddCmdSendMenu(menu, pos);
        }
        if (E(edition::kPwik) && Vv(v, 56)) M().AddDeviaTimeMenu(menu, pos);
        break;
    }
    case DevPaneSel::kChannel: {
        if (e18Layout6) break;
        // The vehicle may have several devices, so the one behind this channel is looked up, and
        // its values decide the entries below.
        const MenuHandle d = VD(v, 2, sel.channel);
        if (!d || Dv(d, 18) || !Dv(d, 15)) break;
        if (P(621) && q_->CanOpenVideo(d)) {
            // A window index of 0 or more means the stream is on screen. The two results are
            // stored because OnCommand later uses them to choose between closing and opening.
            auto shown = [&](int stream) { return M().PreviewWindow(d, sel.channel, stream) >= 0; };
            shownMain_ = shown(1);
            shownSub_ = shown(0);
            if (shownMain_) M().AddMainStreamMenuEx(menu, pos);
            else M().AddMainStreamMenu(menu, pos, d);
            if (shownSub_) M().AddSubStreamMenuEx(menu, pos);
            else M().AddSubStreamMenu(menu, pos, d);
        }
        if (P(625) && !E(edition::kReduced) && Dv(d, 56)) Item(menu, pos, 32798, 33031);
        // The reduced edition drops talkback and monitoring, except in the kSubDark sub-edition.
        if (!(E(edition::kReduced) && !S(edition::kSubDark))) {
            if (!Dv(d, 25) && L(13) && Dv(d, 58)) M().AddTalkbackMenu(menu, pos, d);
            // Channel 98 gets no monitor entries when device value 51 is set; other channels are
            // unaffected by that value.
            if (L(14) && Dv(d, 57) && (!Dv(d, 51) || sel.channel != 98)) M().AddMonitorMenu(menu, pos, sel.channel, d);
        }
        if (Dv(d, 15) && Dv(d, 55)) {
            M().AddRecordMenu(menu, pos, sel.channel, I(17), d);
            // The entry appears only while a recording of this channel can be named. OnCommand
            // asks for the file again when the entry is chosen, since it may have changed by then.
            if (!q_->LocalRecordFile(fleetbase::VehicleId(Vv(v, 1)), sel.channel).empty()) Item(menu, pos, 32901, 16077);
        }
        if (Vv(v, 15) == 1) {
            M().AddMotionDetectMenu(menu, pos, d);
            if (Vv(v, 16) == 4) {
                // These two ids map to control codes 9 and 10, the ones whose value carries the
                // channel number.
                Item(menu, pos, 32996, 64102);
                Item(menu, pos, 32997, 64103);
            }
        }
        break;
    }
    case DevPaneSel::kGroup:
    case DevPaneSel::kFleet:
    case DevPaneSel::kVirtualGroup: {
        // The tree item can outlive its group, so the group is checked again, and a missing one
        // gives an empty menu. Virtual groups are treated the same way on the next line.
        if (sel.kind == DevPaneSel::kGroup && !q_->GroupKnown(IdAs<GroupId>(sel.id))) break;
        if (sel.kind == DevPaneSel::kVirtualGroup && (E(edition::kPwik) || !q_->VirtualGroupExists(IdAs<VirtualGroupNo>(sel.id)))) break;
        if (e18Layout6 || E(edition::kReduced) || E(edition::kNoRealStrip)) break;
        if (sel.kind == DevPaneSel::kGroup && E(edition::kPwik)) break;
        M().AddSelectMenu(menu, pos);
        M().AddCmdSendMenu(menu, pos);
        if (q_->ServerV6()) M().AddUpgradeMenu(menu, pos, 0);
        M().AddCostMenu(menu, pos);
        break;
    }
    default: break;
    }
    return menu.GetMenuItemCount();
}

// Two numbers describe the item. A channel gives its vehicle id and channel number under a format
// of its own, so channel 2 of vehicle 57 is {57, 2}. Other items give a type code and an id: {3,
// 57} for that vehicle, {2, id} for a group, {4, id} for a virtual group and {1, 0} for the whole
// fleet.
LRESULT CDevPaneCommands::FillDragData(const DevPaneSel& sel, fdui::CDGTreeDragRequest* request) {
    if (!request || sel.kind == DevPaneSel::kNone) return -1;
    // Comes after the check for an empty selection, so dragging nothing raises no privilege
    // message.
    if (!fdclient::CheckPrivilegeTip(621)) return -1;
    int32_t data[2] = {0, 0};
    UINT format = DevNodeDragFormat();
    switch (sel.kind) {
    case DevPaneSel::kChannel:
        data[0] = Vv(sel.vehicle, 1);
        data[1] = sel.channel;
        format = DevChnDragFormat();
        break;
    case DevPaneSel::kVehicle:
        data[0] = 3;
        data[1] = Vv(sel.vehicle, 1);
        break;
    case DevPaneSel::kFleet: data[0] = 1; break;
    case DevPaneSel::kGroup:
        data[0] = 2;
        data[1] = IdAs<GroupId>(sel.id).value;
        break;
    case DevPaneSel::kVirtualGroup:
        data[0] = 4;
        data[1] = IdAs<VirtualGroupNo>(sel.id).value;
        break;
    default: return -1;
    }
    // The block comes from malloc and passes to the request; nothing here keeps or frees it, so
    // whoever consumes the request has to release it with free.
    request->data = std::malloc(sizeof data);
    if (!request->data) return -1;
    std::memcpy(request->data, data, sizeof data);
    request->size = sizeof data;
    request->format = format;
    return 0;
}

uint32_t CDevPaneCommands::CtrlValue(int code, int extra, int channel) {
    // The code is cut to the low 16 bits so that it cannot run into the upper half. Code 9 on
    // channel 3 gives 3 * 65536 + 9 = 196617, code 10 without a channel gives 98 * 65536 + 10 =
    // 6422538, and code 14 with extra 1 gives 65550.
    uint32_t value = uint32_t(code) & 0xFFFF;
    if (code == 9 || code == 10) value |= uint32_t(channel < 0 ? 98 : channel) << 16;
    else if (code == 13 || code == 14 || code == 18) value |= uint32_t(extra) << 16;
    return value;
}

void CDevPaneCommands::SetNoAskDevUser(const QString& user, const QString& password) {
    noAsk_ = true;
    user_ = user;
    password_ = password;
}

// Clears the stored login together with the flag, so the next SMS command asks again.
void CDevPaneCommands::ResetNoAskDevUser() {
    noAsk_ = false;
    user_.clear();
    password_.clear();
}

bool CDevPaneCommands::OnCommand(UINT id, const DevPaneSel& sel) {
    // The shifted range, 36796 to 37496, does not overlap the plain one, 32700 to 33400, so the id
    // alone names the device. For example, 36994 becomes 32898 for the second device.
    if (id >= kFirstMenuId + kSecondDeviceOffset && id <= kLastMenuId + kSecondDeviceOffset) {
        devIndex_ = 1;  // the second device's submenu
        id -= kSecondDeviceOffset;
    } else if (devMenus_[1]) {
        // A plain id from a two-device menu belongs to the first submenu, so an index of 1 left by
        // an earlier command must not survive.
        devIndex_ = 0;
    }
    LaunchTarget t;
    // Windows see a channel as its vehicle, kind 3, with the channel number filled in; for other
    // items the channel is -1.
    t.kind = sel.kind == DevPaneSel::kChannel ? 3 : sel.kind;
    t.id = sel.id;
    t.vehicle = fleetbase::VehicleId(sel.vehicle ? Vv(sel.vehicle, 1) : -1);
    t.channel = sel.kind == DevPaneSel::kChannel ? sel.channel : -1;
    // The lookup counts devices from 1 while the index counts from 0. Without a device the target
    // carries id -1.
    const MenuHandle device = sel.vehicle ? VD(sel.vehicle, 11, devIndex_ + 1) : 0;
    t.device = fleetbase::DeviceId(device ? Dv(device, 1) : -1);
    switch (id) {
    case 32877:
    case 32878: COMMONINI_WriteIniInt(17, id == 32877 ? 1 : 0); return true;
    case 32876: case 32879: case 32884: case 32885: case 32825: case 32925: case 32889: case 33002: case 33140:
        return true;  // menu entries without action here
    case 32874: case 32875: case 32818: case 33116: case 33117:
        // The value names the stream: 1 for 32874 and 33116, the setting 17 for 32818, and 0 for
        // 32875 and 33117.
        t.value = id == 32874 || id == 33116 ? 1 : id == 32818 ? I(17) : 0;
        // 33116 and 33117 act as switches: a stream that BuildMenu found on screen is closed,
        // otherwise it is opened.
        if ((id == 33116 && shownMain_) || (id == 33117 && shownSub_)) Launch("ClosePreviewAll", t);
        else Launch("PreviewSelected", t);
        return true;
    case 33139: {
        CDlgAllDevInfo dlg;
        dlg.DoModal();
        return true;
    }
    case 32901: {
        const std::string file = q_->LocalRecordFile(t.vehicle, sel.channel);
        const std::string root = q_->RecordingsRoot();
        // The result is not used: the command counts as handled even when the recording could not
        // be shown.
        if (!file.empty()) BrowseRecording(file, root);
        return true;
    }
    case 32935: {
        const std::string snapshot = MakeSnapshotFile();
        if (snapshot.empty()) return true;
        t.value = 0;
        // The target has no field set for the file here, so its path travels behind the colon in
        // the window name, and a handler has to match the prefix rather than the whole name.
        Launch("MotionDetect:" + snapshot, t);
        return true;
    }
    case 32917:
    case 32919:
    case 32920:
        SmsAddTargets(id == 32917 ? 0 : id == 32919 ? 1 : 2, sel);
        return true;
    case 32918:
    case 32921: {
        // the device login, preset from the store; the password is never logged
        CDlgDevUserInfo login;
        // Presetting comes before the dialog runs, so the operator sees the stored login and can
        // change it. Cancelling sends nothing but still counts as handled.
        login.PresetFromStore(t.vehicle);
        if (login.DoModal() != IDOK) return true;
        t.value = id == 32918 ? 0 : 1;
        // the command goes with the login just entered
        t.user = login.GetUserName().toStdWString();
        t.password = login.GetPassword().toStdWString();
        Launch("DevSendMsgModNum", t);
        // Overwrites this target's copy of the password once Launch has returned, so a window that
        // needs it later must have taken its own copy by then.
        std::fill(t.password.begin(), t.password.end(), L'\0');
        return true;
    }
    default: break;
    }
    if (auto c = CtrlCodes().find(id); c != CtrlCodes().end()) {
        // The device index settled at the top goes along, because SendCtrl builds its own target.
        SendCtrl(c->second.first, c->second.second, sel, devIndex_);
        return true;
    }
    if (auto l = Launched().find(id); l != Launched().end()) {
        t.value = l->second.second;
        Launch(l->second.first, t);
        return true;
    }
    return false;
}

void CDevPaneCommands::SmsAddTargets(int kind, const DevPaneSel& sel) {
    // The window is shown and set to the kind before any vehicle is gathered, so the operator is
    // not asked for logins that would have nowhere to go.
    if (!sms_ || !sms_->Show(kind)) {
        NotAvailable("DevSendMessage");
        return;
    }
    std::vector<FleetHandle> vehicles;
    const bool single = sel.kind == DevPaneSel::kVehicle || sel.kind == DevPaneSel::kChannel;
    if (single) {
        vehicles.push_back(sel.vehicle);
    } else if (sel.kind == DevPaneSel::kGroup || sel.kind == DevPaneSel::kFleet) {
        FleetHandle* list = nullptr;
        int count = 0;
        if (sel.kind == DevPaneSel::kGroup)
            COMMONMGRVEHI_GetGroupAllDev(IdAs<GroupId>(sel.id).value, &list, count, 1, 17, 17);  // online ones, sub-groups too
        else
            COMMONMGRVEHI_GetAllDevMap(&list, count, 17, 4369, 17);
        // A negative count is treated as an empty list. The handles are copied so that the
        // library's array can be released before the dialogs below run.
        vehicles.assign(list, list + std::max(0, count));
        if (count > 0) LIBCOMMON_Release(list);
    }
    for (FleetHandle v : vehicles) {
        const int id = Vv(v, 1);
        // Also skips a null handle, for which the id reads as 0.
        if (!id) continue;
        if (sms_->HasVehicle(fleetbase::VehicleId(id))) {
            // Only a single chosen vehicle gets the tip; in a group, vehicles already listed are
            // passed over silently instead of raising one tip each.
            if (single) fdclient::ShowMsgTipById(61021);
            continue;
        }
        // The flag can change during the loop. If the operator ticks "apply to all" at the second
        // of three vehicles, the first keeps its own login and the third takes the second's
        // without a dialog. Cancelling skips just that vehicle, and the next one is asked for
        // again.
        if (!noAsk_) {
            // the device login, preset from the store; remembered for the next ones
            CDlgDevUserInfo login;
            login.PresetFromStore(fleetbase::VehicleId(id));
            login.SetShowApplyAll(true);  // "do not ask again"
            if (login.DoModal() != IDOK) continue;
            user_ = login.GetUserName();
            password_ = login.GetPassword();
            if (login.IsApplyAll()) noAsk_ = true;
        }
        sms_->AddVehicle(fleetbase::VehicleId(id), user_.toStdWString(), password_.toStdWString());
    }
}

void CDevPaneCommands::SendCtrl(int code, int extra, const DevPaneSel& sel, int deviceIndex) {
    // Stored before the launch, so IsLastCtrlCode18 already answers for this command while its
    // window opens, and it stays stored when no window takes the request.
    lastCtrl_ = code;
    LaunchTarget t;
    t.kind = 3;
    t.vehicle = fleetbase::VehicleId(sel.vehicle ? Vv(sel.vehicle, 1) : -1);
    t.id = t.vehicle;
    t.channel = sel.kind == DevPaneSel::kChannel ? sel.channel : -1;
    const MenuHandle device = sel.vehicle ? VD(sel.vehicle, 11, deviceIndex + 1) : 0;
    t.device = fleetbase::DeviceId(device ? Dv(device, 1) : -1);
    // The channel is -1 unless a channel item is selected, and CtrlValue turns that into 98 for
    // codes 9 and 10. Command 32996 on channel 3 therefore sends 196617.
    t.value = int(CtrlValue(code, extra, t.channel));
    Launch("SendCtrlSet", t);
}

void PreviewChannel(CDlgPanePreview* area, fleetbase::VehicleId vehicleId, int channel, int stream) {
    if (!fdclient::CheckPrivilegeTip(621)) return;
    // The id is resolved again at the time of the click; one that no longer names a vehicle ends
    // here without a preview.
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId);
    if (!vehicle || COMMONVEHICLE_GetDevInt(vehicle, 38)) return;
    if (area) area->RequestPreview(vehicleId, channel, stream);
}

void SelectInDevicePane(fleetbase::VehicleId vehicle) {
    fddevtree::CDevCtrlMgr& mgr = fddevtree::CDevCtrlMgr::Instance();
    CTreeCtrl* tree = mgr.GetPaneTree();
    const HTREEITEM item = tree ? mgr.FindDevItem(tree, vehicle) : nullptr;
    if (!item) return;
    const HTREEITEM sel = tree->GetSelectedItem();
    // When the vehicle or one of its direct children is selected already, nothing moves. Selecting
    // the vehicle again would take the selection away from a channel the operator picked.
    if (item == sel || (sel && item == tree->GetParentItem(sel))) return;
    tree->SelectItem(item);
}

bool CDevPaneCommands::BrowseRecording(const std::string& file, const std::string& recordingsRoot) {
    // The folder check comes first, so nothing outside the recordings root is looked up or opened,
    // and an empty root refuses every file.
    if (file.empty() || recordingsRoot.empty() || !UnderFolder(file, recordingsRoot)) return false;
    std::error_code ec;
    // The error code overload reports a missing or unreadable file as false instead of throwing.
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    // the folder, opened by the desktop with an argument vector; started detached, so
    // no child of this process is left to reap
    const QString folder = QString::fromStdString(std::filesystem::path(file).parent_path().string());
    // Holds its own copy of the folder, because it may run from the D-Bus reply after this
    // function has returned.
    auto openFolder = [folder] { return QProcess::startDetached(QStringLiteral("xdg-open"), {folder}); };
    // the desktop's file manager shows the file selected; its answer is not waited for
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return openFolder();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems expects a list of file URIs rather than plain paths, followed by a startup id.
    call << QStringList{QUrl::fromLocalFile(QString::fromStdString(file)).toString()} << QString();
    // The reply is delivered through the Qt event loop, with a limit of 2000 ms. The application
    // object owns the watcher, so it is destroyed at exit if no reply has been handled.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [openFolder](QDBusPendingCallWatcher* w) {
        // A file manager that is missing or does not answer in time also ends up here as an error,
        // so the folder still opens.
        if (w->isError()) openFolder();
        // Deletion is put off because the watcher is still sending this very signal.
        w->deleteLater();
    });
    // True means that the request was sent; whether the file was shown is known only when the
    // reply arrives.
    return true;
}

std::string CDevPaneCommands::MakeSnapshotFile() {
    // the program's one snapshot folder, removed when the program ends
    return fdclient::MakeSnapshotTempFile("motion", ".jpg");
}

}  // namespace devtree_dialogs
