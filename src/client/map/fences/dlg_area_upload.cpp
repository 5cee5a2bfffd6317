/*
 * Sends the ticked map areas to the ticked devices in two stages. The areas are written to
 * dev_areas.xml and uploaded to the server once; then each device in turn is told to take that
 * file under the name the server gave it. The platform callbacks only post messages, and
 * OnServerUpload and OnDeviceUpload carry the work forward from there. A non-zero server_ or
 * device_ marks the running stage, current_ is the device row being served, and the hidden result
 * column marks the rows to pass over.
 */
#include "dlg_area_upload.h"

#include <QtWidgets/QWidget>

#include <cstring>

#include "client/controls/msg_tip.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/virtual_group_mgr.h"
#include "fences_common.h"
#include "client/map/area_xml.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "foundation/helpers.h"
#include "port/codepage.h"

using namespace portui;
using fenceui::Text;

namespace {

constexpr UINT kMarkers = 1257, kDevices = 1586, kInvertMarkers = 1004, kInvertDevices = 1005, kWriteXml = 1014,
               kShowXml = 1015, kStatus = 1163;
constexpr UINT kCmdDeleteSel = 32951, kCmdDeleteAll = 32952;
const QString kSuccess = QStringLiteral("SUCCESS");

bool RegisterTemplate() {
    RegisterDialogTemplate({IDD_DLG_AREA_UPLOAD, 560, 300, QString(), DS_POPUP_FRAMELESS, {
        {kMarkers, CtlKind::List, QString(), 6, 22, 190, 248, LVS_SHOWSELALWAYS},
        {kDevices, CtlKind::List, QString(), 202, 22, 352, 248, LVS_SHOWSELALWAYS},
        {kInvertMarkers, CtlKind::Button, QString(), 6, 276, 50, 14},
        {kInvertDevices, CtlKind::Button, QString(), 202, 276, 50, 14},
        {kWriteXml, CtlKind::Button, QString(), 60, 276, 40, 14, 0, true},
        {kShowXml, CtlKind::Button, QString(), 104, 276, 40, 14, 0, true},
        {kStatus, CtlKind::Static, QString(), 258, 278, 180, 12},
        {IDOK, CtlKind::DefButton, QString(), 444, 276, 52, 14},
        {IDCANCEL, CtlKind::Button, QString(), 502, 276, 52, 14}}});
    return true;
}

// The user pointer carries the window handle, not the dialog object. The callback therefore
// touches no dialog state, and the work is done when the window handles the posted message.
void OnUploadMsg(UINT message, int msg, int param, void* user) {
    port::PostMessage(port::HWND(reinterpret_cast<uintptr_t>(user)), message, port::WPARAM(msg), port::LPARAM(param));
}
void ServerUploadCB(int msg, int param, void* user) { OnUploadMsg(WM_AREA_SERVER_UPLOAD, msg, param, user); }
void DeviceUploadCB(int msg, int param, void* user) { OnUploadMsg(WM_AREA_DEVICE_UPLOAD, msg, param, user); }

bool IsAreaDevice(FleetHandle d) { return COMMONDEV_GetDevInt(d, 9) == 1 && COMMONDEV_GetDevInt(d, 10) == 7; }

}  // namespace

// The folder is made to end in a slash, so that other methods can cut it out of path_ again at the
// last slash.
void CDlgAreaUpload::UpdatePath() {
    // the user's settings folder is known once logged in
    std::string folder = port::WideToUtf8(COMMONCONFIG_GetUserAppDataPath());
    if (folder.empty()) folder = port::WideToUtf8(COMMONCONFIG_GetAppDataPath());
    if (!folder.empty() && folder.back() != '/') folder += '/';
    path_ = folder + "dev_areas.xml";
}

// Registering a name that is already registered returns the same format number, so the drag source
// and this dialog agree through the string alone.
UINT DevNodeDragFormat() {
    static const UINT format = RegisterClipboardFormat(QStringLiteral("V_DEV_NODE_DRAG"));
    return format;
}

LRESULT CDlgAreaUpload::OnDragOver(WPARAM w) {
    const auto* info = reinterpret_cast<const fdui::COleDropInfo*>(w);
    return info && info->m_pDataObject && info->m_pDataObject->IsDataAvailable(DevNodeDragFormat()) ? DROPEFFECT_COPY
                                                                                                      : DROPEFFECT_NONE;
}

// Refused while an upload runs, and IsBusy(true) tells the user why. The dragged data is a pair of
// 32-bit values that CmdTarget turns into a fleet, group, vehicle or device. The rows already
// listed are kept.
LRESULT CDlgAreaUpload::OnDrop(WPARAM w) {
    const auto* info = reinterpret_cast<const fdui::COleDropInfo*>(w);
    if (!info || IsBusy(true)) return FALSE;
    int32_t node[2] = {0, 0};
    if (!info->GetFixedData(DevNodeDragFormat(), node, sizeof node)) return FALSE;
    AddDevices(fddevcmd::CmdTarget::FromTreeNode(node[0], node[1]), false);
    return TRUE;
}

CDlgAreaUpload::CDlgAreaUpload(CWnd* parent) : CDlgPopupBase((RegisterTemplate(), IDD_DLG_AREA_UPLOAD), parent) {
    UpdatePath();
    MapMessage(WM_AREA_SERVER_UPLOAD, [this](WPARAM w, LPARAM l) { return OnServerUpload(w, l); });
    MapMessage(WM_AREA_DEVICE_UPLOAD, [this](WPARAM w, LPARAM l) { return OnDeviceUpload(w, l); });
    MapCommand(kInvertMarkers, [this] { InvertChecks(markers_); });
    MapCommand(kInvertDevices, [this] { InvertChecks(devices_); });
    MapCommand(kWriteXml, [this] { WriteAreasXml(); });
    MapCommand(kShowXml, [this] { ShowAreaFile(); });
    MapCommand(kCmdDeleteSel, [this] { DeleteDeviceRows(false); });
    MapCommand(kCmdDeleteAll, [this] { DeleteDeviceRows(true); });
    for (UINT m : {fdui::WM_DROPTARGET_DRAGENTER, fdui::WM_DROPTARGET_DRAGOVER})
        MapMessage(m, [this](WPARAM w, LPARAM) { return OnDragOver(w); });
    MapMessage(fdui::WM_DROPTARGET_DROP, [this](WPARAM w, LPARAM) { return OnDrop(w); });
    MapMessage(fdui::WM_DROPTARGET_DROPEX, [](WPARAM, LPARAM) { return LRESULT(DWORD(-1)); });  // the plain drop decides
    MapNotify(kDevices, NM_RCLICK, [this](NMHDR*) { OnDeviceMenu(); return LRESULT(0); });
    MapNotify(kMarkers, NM_CLICK, [this](NMHDR* h) {
        auto* lv = reinterpret_cast<NMLISTVIEW*>(h);
        // A click on the text of the first column toggles the tick as well. Clicks at x 16 or less
        // are left to the list's own check box, since toggling here too would undo its change.
        if (lv->iItem >= 0 && lv->iSubItem == 0 && lv->ptAction.x() > 16)
            markers_.SetCheck(lv->iItem, !markers_.GetCheck(lv->iItem));
        return LRESULT(0);
    });
}

// Both stops do nothing on a zero handle, so it does no harm that OnDestroy may have run them
// already.
CDlgAreaUpload::~CDlgAreaUpload() {
    StopServerUpload();
    StopDeviceUpload();
}

BOOL CDlgAreaUpload::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    SetWindowText(Text(40400));
    SetDlgItemText(kInvertMarkers, Text(40203));
    SetDlgItemText(kInvertDevices, Text(40203));
    SetDlgItemText(kWriteXml, QStringLiteral("XML"));
    SetDlgItemText(IDOK, Text(40402));
    SetDlgItemText(IDCANCEL, Text(10002));
    markers_.SubclassDlgItem(kMarkers, this);
    markers_.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    markers_.InsertColumn(0, Text(69101), LVCFMT_LEFT, 95);
    markers_.InsertColumn(1, Text(69102), LVCFMT_LEFT, 90);
    markers_.InsertColumn(2, Text(82503), LVCFMT_LEFT, 87);
    markers_.InsertColumn(3, QString(), LVCFMT_LEFT, 0);
    markers_.InsertColumn(4, QString(), LVCFMT_LEFT, 0);
    devices_.SubclassDlgItem(kDevices, this);
    devices_.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    icons_.Create(18, 16);
    COMMONDEVIMG_InitDevStateImgList(icons_);
    devices_.SetImageList(&icons_, LVSIL_SMALL);
    devices_.InsertColumn(kName, Text(39907), LVCFMT_LEFT, 110);
    devices_.InsertColumn(kKind, Text(39904), LVCFMT_LEFT, 110);
    devices_.InsertColumn(kProgress, Text(39908), LVCFMT_LEFT, 70);
    // The first three columns take 110 + 110 + 70 = 290, and the status gets the rest but at least
    // 80: a client width of 500 gives 210, one of 300 gives 80.
    devices_.InsertColumn(kStatus, Text(39909), LVCFMT_LEFT, std::max(80, devices_.GetClientRect().width() - 290));
    // A column of zero width that keeps the result mark with its row, so the mark moves along when
    // rows above are deleted.
    devices_.InsertColumn(kResult, QString(), LVCFMT_LEFT, 0);
    // Undone by DelCtrl in OnDestroy; the manager is given the address of a member of this dialog.
    fddevtree::CDevCtrlMgr::Instance().AddListCtrl(&devices_, this);
    drop_.Register(this);
    // a drop on the device list counts as one on the dialog
    for (UINT m : {fdui::WM_DROPTARGET_DRAGENTER, fdui::WM_DROPTARGET_DRAGOVER})
        devices_.MapMessage(m, [this](WPARAM w, LPARAM) { return OnDragOver(w); });
    devices_.MapMessage(fdui::WM_DROPTARGET_DROP, [this](WPARAM w, LPARAM) { return OnDrop(w); });
    devices_.MapMessage(fdui::WM_DROPTARGET_DROPEX, [](WPARAM, LPARAM) { return LRESULT(DWORD(-1)); });
    // The list is a window of its own over the dialog, so it is registered as a second drop target
    // with the same handlers.
    listDrop_.Register(&devices_);
    _tagGPSMapMarker* all = nullptr;
    int count = 0;
    COMMONMYMAP_GetArrayMyMapMarker(&all, count);
    const bool checked = COMMONINI_ReadIniInt(119) != 0;
    for (int i = 0; i < count; ++i) {
        AddMarkerRow(all[i]);
        // AddMarkerRow appends, so the new row is the last one; its cleared tick is replaced by
        // the configured default.
        markers_.SetCheck(markers_.GetItemCount() - 1, checked);
    }
    if (all) LIBCOMMON_Release(all);
    EnableControls(true);
    return TRUE;
}

// The texts come either straight from the record's fixed-size fields, read no further than their
// size, or from the map library's getters. New rows use the first way and updates the second.
void CDlgAreaUpload::WriteMarkerTexts(int row, const _tagGPSMapMarker& m, bool fromRecord) {
    if (fromRecord) {
        markers_.SetItemText(row, 0, fenceui::AnsiText(m.szName, sizeof m.szName));
        markers_.SetItemText(row, 2, fenceui::AnsiText(m.szRemark, sizeof m.szRemark));
    } else {
        markers_.SetItemText(row, 0, QString::fromStdWString(COMMONMYMAP_GetMarkerName(&m)));
        markers_.SetItemText(row, 2, QString::fromStdWString(COMMONMYMAP_GetMarkerRemark(&m)));
    }
    markers_.SetItemText(row, 1, QString::fromStdWString(GetMarkerTypeName(m.nType)));
}

void CDlgAreaUpload::AddMarkerRow(const _tagGPSMapMarker& m) {
    const int row = markers_.InsertItem(markers_.GetItemCount(), QString());
    // The cast through uint32_t keeps a negative ID from being widened with sign bits. An ID of -1
    // is stored as 0xFFFFFFFF, and the int casts of the readers turn it back into -1.
    markers_.SetItemData(row, UINT_PTR(uint32_t(m.nID)));
    WriteMarkerTexts(row, m, true);
    markers_.SetCheck(row, FALSE);
}

void CDlgAreaUpload::UpdateMarkerRow(const _tagGPSMapMarker& m) {
    for (int i = 0; i < markers_.GetItemCount(); ++i)
        if (int(markers_.GetItemData(i)) == m.nID) WriteMarkerTexts(i, m, false);
}

void CDlgAreaUpload::DeleteMarkerRow(int id) {
    // Runs backwards because a deletion moves the later rows up, and a forward loop would pass
    // over the row that follows.
    for (int i = markers_.GetItemCount(); i-- > 0;)
        if (int(markers_.GetItemData(i)) == id) markers_.DeleteItem(i);
}

void CDlgAreaUpload::AddVehicleDevices(uint32_t vehicle) {
    FleetHandle* devs = nullptr;
    int count = 0;
    COMMONVEHICLE_GetDevList(vehicle, &devs, count);
    // Devices are handed on by ID, and AddDeviceRow decides which of them get a row.
    for (int i = 0; i < count; ++i) AddDeviceRow(fleetbase::DeviceIdOf(devs[i]));
    if (devs) LIBCOMMON_Release(devs);
}

// The fleet and group branches only fill the array, whose vehicles are expanded by the loop at the
// end. The other branches add their rows directly and leave the count at 0, so that loop does
// nothing for them.
void CDlgAreaUpload::AddDevices(const fddevcmd::CmdTarget& target, bool clear) {
    using Kind = fddevcmd::CmdTarget::Kind;
    if (clear) devices_.DeleteAllItems();
    FleetHandle* all = nullptr;
    int count = 0;
    if (target.kind() == Kind::kFleet) {
        COMMONMGRVEHI_GetAllDevMap(&all, count, 1, 17, 17);
    } else if (target.kind() == Kind::kGroup) {
        if (COMMONMGRVEHI_CheckGroupID(target.group())) COMMONMGRVEHI_GetGroupAllDev(target.group(), &all, count, 1, 17, 17);
    } else if (target.kind() == Kind::kDevice) {
        AddDeviceRow(target.device());
    } else if (target.kind() == Kind::kVehicle) {
        if (const FleetHandle v = fleetbase::VehicleHandle(target.vehicle())) AddVehicleDevices(v);
    } else if (target.kind() == Kind::kVirtualGroup) {
        if (const fddevtree::VirtualGroup* group = fddevtree::CVirtualGroupMgr::Instance().FindGroup(target.group()))
            for (const auto& member : group->order)
                if (const FleetHandle v = fleetbase::VehicleHandle(member)) AddVehicleDevices(v);
    }
    for (int i = 0; i < count; ++i) AddVehicleDevices(all[i]);
    if (all) LIBCOMMON_Release(all);
}

// Adds a device once, unticked, if it is found and passes the attribute checks. Since rows are
// compared by device ID, dropping a group and then one of its vehicles adds no second row.
void CDlgAreaUpload::AddDeviceRow(fleetbase::DeviceId device) {
    const FleetHandle d = device ? COMMONMGRDEV_FindDvsDeviceByID(device.value) : FleetHandle{};
    if (!d || !IsAreaDevice(d) || !COMMONDEV_GetDevInt(d, 15)) return;
    for (int i = 0; i < devices_.GetItemCount(); ++i)
        if (int(devices_.GetItemData(i)) == device.value) return;
    const FleetHandle v = COMMONDEV_GetDevVehicleHandle(d);
    // A device that belongs to a vehicle is listed under the vehicle's text and icon, any other
    // under its own text with icon 0.
    QString text = QString::fromStdWString(v ? COMMONVEHICLE_GetDevStr(v, 1) : COMMONDEV_GetDevStr(d, 1));
    if (COMMONSVRVER_IsSvrVerV7()) text += "(" + QString::fromUtf8(COMMONDEV_GetIDNOForChar(d)) + ")";
    const int row = devices_.InsertItem(devices_.GetItemCount(), text, v ? COMMONDEVIMG_GetDevIcon(v) : 0);
    devices_.SetItemText(row, kKind, QStringLiteral("Device"));
    devices_.SetItemData(row, UINT_PTR(uint32_t(device.value)));
    devices_.SetCheck(row, FALSE);
}

// The open handles are the only busy state. The device stage is tested first, and with `tell` the
// matching tip is shown.
bool CDlgAreaUpload::IsBusy(bool tell) const {
    int tip = 0;
    if (device_) tip = 40406;
    else if (server_) tip = 39934;
    if (tip && tell) fdclient::ShowMsgTipById(tip);
    return tip != 0;
}

// Collects the ticked areas and writes them to the file. The answer is false when nothing is
// ticked, when writing fails, or when no area ends up in the file, so OnOK does not start an
// upload in these cases.
bool CDlgAreaUpload::WriteAreasXml() {
    std::vector<AreaFence> fences;
    bool any = false;
    for (int i = 0; i < markers_.GetItemCount(); ++i) {
        if (!markers_.GetCheck(i)) continue;
        any = true;
        _tagGPSMapMarker m;
        // The list holds only IDs, so the current record is looked up; an area deleted in the
        // meantime is left out.
        if (!COMMONMYMAP_FindMapMarker(int(markers_.GetItemData(i)), m)) continue;
        AreaFence f;
        f.id = m.nID;
        // The fields are fixed arrays, and strnlen stops at their end if a text fills one without
        // a terminator.
        f.name.assign(m.szName, strnlen(m.szName, sizeof m.szName));
        f.lons.assign(m.szLongitude, strnlen(m.szLongitude, sizeof m.szLongitude));
        f.lats.assign(m.szLatitude, strnlen(m.szLatitude, sizeof m.szLatitude));
        fences.push_back(std::move(f));
    }
    if (!any) return false;
    // Worked out again here because the user's folder may have become known since the dialog was
    // constructed.
    UpdatePath();
    int written = 0;
    CreateDirectoryRecursive(path_.substr(0, path_.rfind('/') + 1));
    // The leading :: selects the free function; without it the name would mean this member.
    if (!::WriteAreasXml(path_, fences, written)) return false;
    return written > 0;
}

void CDlgAreaUpload::ShowAreaFile() {
    if (!IsFileExist(path_)) {
        fdclient::ShowMsgTipById(27114);
        return;
    }
    // the desktop's file manager opens the folder; no shell is involved
    RunProcess("xdg-open", {path_.substr(0, path_.rfind('/') + 1)});
}

// Locks both lists during an upload, because current_ is a row index and ticks or deletions would
// disturb the run. The OK button stays enabled, with another text, since it then serves to stop
// the upload.
void CDlgAreaUpload::EnableControls(bool on) {
    markers_.EnableWindow(on);
    devices_.EnableWindow(on);
    SetDlgItemText(IDOK, Text(on ? 40402 : 40403));
}

void CDlgAreaUpload::InvertChecks(CListCtrl& list) {
    for (int i = 0; i < list.GetItemCount(); ++i) list.SetCheck(i, !list.GetCheck(i));
}

// Zeroing the handle also makes OnServerUpload ignore messages that were posted before the stop
// and arrive after it. StopDeviceUpload works the same way for the device stage.
void CDlgAreaUpload::StopServerUpload() {
    if (!server_) return;
    PLATLINK_ULStopUpload(server_);
    PLATLINK_ULCloseUpload(server_);
    server_ = 0;
}

void CDlgAreaUpload::StopDeviceUpload() {
    if (!device_) return;
    PLATLINK_DUStopDevUploadFile(device_);
    PLATLINK_DUCloseDevUploadFile(device_);
    device_ = 0;
}

// One button with three roles, chosen by the open handles: it stops a device upload after a
// question, stops a server upload at once, or starts a new run when both are idle.
void CDlgAreaUpload::OnOK() {
    bool anyDevice = false;
    for (int i = 0; i < devices_.GetItemCount(); ++i) anyDevice = anyDevice || devices_.GetCheck(i);
    if (!anyDevice) {
        fdclient::ShowMsgTipById(40407);
        return;
    }
    if (device_) {
        if (fdclient::ShowMsgTipById(40408, {}, 1) != IDOK) return;
        StopDeviceUpload();
        EnableControls(true);
        if (current_ >= 0 && current_ < devices_.GetItemCount()) devices_.SetItemText(current_, kStatus, Text(40403));
        return;
    }
    if (server_) {
        StopServerUpload();
        EnableControls(true);
        SetDlgItemText(kStatus, Text(40405) + Text(40409));
        return;
    }
    for (int i = 0; i < devices_.GetItemCount(); ++i) {
        if (devices_.GetCheck(i)) {
            devices_.SetItemText(i, kProgress, QString());
            devices_.SetItemText(i, kStatus, Text(40401));
            devices_.SetItemText(i, kResult, QString());
        } else {
            // Rows without a tick are marked as done beforehand, so NextDevice needs to look only
            // at the result column.
            devices_.SetItemText(i, kResult, kSuccess);
        }
    }
    if (!WriteAreasXml()) {
        fdclient::ShowMsgTipById(40410);
        return;
    }
    if (PLATLINK_ULOpenDevParamFile(&server_, port::Utf8ToAnsi(path_).c_str()) != 0 || !server_) {
        server_ = 0;
        SetDlgItemText(kStatus, Text(39920));
        return;
    }
    // No real percentage equals -1, so the first progress message of a run passes the repeat
    // check, even one of 0.
    lastPercent_ = -1;
    // The callback is set before the start, so that early messages of the upload are not lost.
    PLATLINK_ULSetUploadMsgCB(server_, reinterpret_cast<void*>(uintptr_t(GetSafeHwnd())), &ServerUploadCB);
    PLATLINK_ULStartUpload(server_);
    EnableControls(false);
}

// Handles the server stage: w is 1 for a failure with its code in l, 3 for progress and 2 when the
// upload is complete. Success leads straight on to the first device.
LRESULT CDlgAreaUpload::OnServerUpload(WPARAM w, LPARAM l) {
    if (!server_) return 0;
    const int code = int(l);
    if (w == 1) {
        StopServerUpload();
        EnableControls(true);
        if (code == 2) fdclient::ShowMsgTip(Text(39923) + QString::fromStdWString(GETErrorString(2)));
        else SetDlgItemText(kStatus, Text(39920) + QString::fromStdWString(GETErrorString(code)));
    } else if (w == 3) {
        // Values above 100 are ignored and repeats are dropped, except for 100 itself: of 40, 40,
        // 41 the second 40 is passed over.
        if (code <= 100 && (code == 100 || code != lastPercent_)) {
            lastPercent_ = code;
            SetDlgItemText(kStatus, Text(40405) + QString::asprintf("%d%%", code));
        }
    } else if (w == 2) {
        SetDlgItemText(kStatus, Text(40405) + QStringLiteral("100%"));
        SetDlgItemText(IDOK, Text(40403));
        char name[260] = {};
        // The server's name for the file must be fetched before the stop, which closes the handle
        // it is read from. The name and destValue_ are then used for every device of the run.
        PLATLINK_ULGetDestFileName(server_, &destValue_, name);
        destName_ = name;
        StopServerUpload();
        // NextDevice advances before it looks, so -1 makes it begin at row 0.
        current_ = -1;
        NextDevice();
    }
    return 0;
}

// Moves on to the next row that still needs the file, starts its upload and returns; the message
// that ends the upload calls this again. With three rows and the second unticked, it serves row 0,
// then row 2, and the next call runs out of rows and closes the run. Devices that are gone or fail
// the attribute check get a status text and are passed over.
void CDlgAreaUpload::NextDevice() {
    for (++current_; current_ < devices_.GetItemCount(); ++current_) {
        if (devices_.GetItemText(current_, kResult) == kSuccess) continue;
        const FleetHandle d = COMMONMGRDEV_FindDvsDeviceByID(int(devices_.GetItemData(current_)));
        if (!d || !COMMONDEV_GetDevInt(d, 15)) {
            devices_.SetItemText(current_, kStatus, Text(10544));
            continue;
        }
        StartDeviceUpload(current_);
        return;
    }
    // Minimized windows are restored first, so the closing tip does not appear over a hidden
    // dialog.
    auto minimized = [](CWnd* w) { return w && w->widget() && w->widget()->isMinimized(); };
    if (CWnd* top = GetParent() ? GetParent()->GetTopLevelParent() : nullptr; minimized(top)) top->ShowWindow(SW_RESTORE);
    if (minimized(this)) ShowWindow(SW_RESTORE);
    StopDeviceUpload();
    EnableControls(true);
    fdclient::ShowMsgTipById(39901);
}

void CDlgAreaUpload::StartDeviceUpload(int row) {
    EnableControls(false);
    devices_.SetItemText(row, kStatus, Text(40404));
    const FleetHandle d = COMMONMGRDEV_FindDvsDeviceByID(int(devices_.GetItemData(row)));
    std::string idno = port::Utf8ToAnsi(d ? COMMONDEV_GetIDNOForChar(d) : "");
    if (idno.size() > 259) idno.resize(259);
    if (PLATLINK_DUOpenDevUploadFile(&device_, idno.c_str(), 102, "dev_areas.xml", destValue_,
                                     port::Utf8ToAnsi(destName_).c_str()) != 0 || !device_) {
        device_ = 0;
        devices_.SetItemText(row, kStatus, QString::fromStdWString(GETErrorString(1)));
        // NextDevice and this method call each other while opens keep failing. That ends because
        // current_ grows with each round until the rows run out.
        NextDevice();
        return;
    }
    PLATLINK_DUSetDevUploadFileMsgCB(device_, reinterpret_cast<void*>(uintptr_t(GetSafeHwnd())), &DeviceUploadCB);
    PLATLINK_DUStartDevUploadFile(device_);
}

// Handles the device stage with the same message numbers as the server stage. Messages that arrive
// after a stop find no handle and are dropped, and the row checks protect the cell writes below.
LRESULT CDlgAreaUpload::OnDeviceUpload(WPARAM w, LPARAM l) {
    if (!device_ || current_ < 0 || current_ >= devices_.GetItemCount()) return 0;
    const int code = int(l);
    if (w == 1) {
        // Must come before NextDevice, which opens the next upload into the same device_ and would
        // overwrite a handle still open.
        StopDeviceUpload();
        // Code 2 ends the whole run, leaving the remaining devices untried; any other failure is
        // noted in its row and the run goes on.
        if (code == 2) {
            EnableControls(true);
            fdclient::ShowMsgTip(Text(39923) + QString::fromStdWString(GETErrorString(2)));
            return 0;
        }
        devices_.SetItemText(current_, kStatus, QString::fromStdWString(GETErrorString(code)));
        NextDevice();
    } else if (w == 2) {
        StopDeviceUpload();
        devices_.SetItemText(current_, kProgress, QStringLiteral("100%"));
        devices_.SetItemText(current_, kStatus, Text(82509));
        devices_.SetItemText(current_, kResult, kSuccess);
        // Clearing the tick leaves only the failed and untried devices ticked, so pressing OK
        // again repeats the run for just those.
        devices_.SetCheck(current_, FALSE);
        NextDevice();
    } else if (w == 3) {
        devices_.SetItemText(current_, kProgress, QString::asprintf("%d%%", code));
        devices_.SetItemText(current_, kStatus, Text(39934));
    }
    return 0;
}

// Asks before giving up a running upload, and a refusal leaves everything as it is. The window is
// only hidden, so the controls are enabled again for its next showing.
void CDlgAreaUpload::OnCancel() {
    if (server_ || device_) {
        if (fdclient::ShowMsgTipById(server_ ? 39922 : 39918, {}, 1) != IDOK) return;
        StopServerUpload();
        StopDeviceUpload();
    }
    ShowWindow(SW_HIDE);
    EnableControls(true);
}

void CDlgAreaUpload::OnDeviceMenu() {
    // The list is disabled while an upload runs, so no menu opens then and its commands cannot
    // shift the rows under current_.
    if (!devices_.IsWindowEnabled() || devices_.GetItemCount() == 0) return;
    CMenu menu;
    menu.CreatePopupMenu();
    if (devices_.GetSelectedCount() > 0) {
        menu.AppendMenu(MF_STRING, kCmdDeleteSel, Text(39721));
        menu.AppendMenu(MF_SEPARATOR);
    }
    menu.AppendMenu(MF_STRING, kCmdDeleteAll, Text(39722));
    const QPoint p = GetCursorPos();
    menu.TrackPopupMenu(TPM_LEFTALIGN, p.x(), p.y(), this);
}

void CDlgAreaUpload::DeleteDeviceRows(bool all) {
    if (all) {
        devices_.DeleteAllItems();
        return;
    }
    auto rows = devices_.GetSelectedRows();
    // Goes from the last selected row to the first: with rows 1 and 3 selected, deleting 1 first
    // would turn 3 into 2 and the wrong row would go.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) devices_.DeleteItem(*it);
}

// Takes back what OnInitDialog registered and stops the uploads while the window still exists,
// since their callbacks post to its handle.
void CDlgAreaUpload::OnDestroy() {
    fddevtree::CDevCtrlMgr::Instance().DelCtrl(&devices_);
    drop_.Revoke();
    listDrop_.Revoke();
    StopServerUpload();
    StopDeviceUpload();
    CDlgPopupBase::OnDestroy();
}
