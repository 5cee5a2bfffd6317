/*
 * Shows a vehicle's registration data beside the state its device reports. SetDevice stores the
 * device and calls Refresh, which fills the registration fields at once, sends a status request
 * and blanks the reported fields. The answer arrives in the static OnMngMsg, which posts it to the
 * window; OnStatusReply checks it, copies the record and hands it to ShowRecord. The identity in
 * idno_ ties these steps together: it is what is asked for, what a reply must match and what later
 * lookups use. OnInitDialog has to run before SetDevice, since the fields and lists must exist to
 * be filled.
 */
#include "dlg_dev_info.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstring>
#include <vector>

#include "client/controls/fit_texts.h"
#include "dialogs_util.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "port/winmsg.h"

using namespace portui;
using devtree_dialogs::Q;
using devtree_dialogs::QAnsi;
using devtree_dialogs::Tx;

namespace {

// label, value pairs of the vehicle's registration data and of the device's state
constexpr UINT kVehicleLabels[] = {1129, 1150, 1132, 1137, 1141, 1143, 1145, 1147, 1159};
// Labels and values pair by index, so an id added to one array needs its partner at the same place
// in the other, and the loop bound of 9 in RegisterTemplate has to follow.
constexpr UINT kVehicleValues[] = {1149, 1134, 1136, 1138, 1142, 1144, 1146, 1148, 1160};
constexpr UINT kStateLabels[] = {1163, 1165, 1171, 1172, 1183};
constexpr UINT kStateValues[] = {1169, 1164, 1166, 1005, 1173};

void RegisterTemplate() {
    // The initializer of a static local runs once, so a second dialog reuses the template
    // registered by the first.
    static const bool done = [] {
        DlgTemplate t{CDlgDevInfo::IDD, 420, 316, QString(), DS_POPUP_FRAMELESS, {}};
        auto add = [&t](UINT id, CtlKind kind, int x, int y, int cx, int cy, DWORD style = 0) {
            t.items.push_back({id, kind, QString(), x, y, cx, cy, style});
        };
        add(1193, CtlKind::GroupBox, 6, 22, 200, 122);
        // Rows are 12 units apart: the ninth (i = 8) starts at 34 + 96 = 130 and ends at 140, just
        // inside the frame, whose lower edge is at 22 + 122 = 144. A tenth row would cross it.
        for (int i = 0; i < 9; ++i) {
            add(kVehicleLabels[i], CtlKind::Static, 12, 34 + 12 * i, 70, 10);
            add(kVehicleValues[i], CtlKind::Static, 84, 34 + 12 * i, 118, 10);
        }
        add(1194, CtlKind::GroupBox, 212, 22, 202, 122);
        add(CDlgDevInfo::IDC_STATE, CtlKind::Static, 218, 34, 190, 10);
        // These rows start at 48 to leave room for the state line at 34; the fifth (i = 4) starts
        // at 96 and ends at 106.
        for (int i = 0; i < 5; ++i) {
            add(kStateLabels[i], CtlKind::Static, 218, 48 + 12 * i, 80, 10);
            add(kStateValues[i], CtlKind::Static, 300, 48 + 12 * i, 108, 10);
        }
        add(1174, CtlKind::GroupBox, 6, 148, 200, 50);
        add(1189, CtlKind::Static, 12, 160, 190, 10);
        add(1179, CtlKind::Static, 12, 172, 70, 10);
        add(1001, CtlKind::Static, 84, 172, 118, 10);
        add(1176, CtlKind::Static, 12, 184, 70, 10);
        add(1000, CtlKind::Static, 84, 184, 118, 10);
        add(1175, CtlKind::GroupBox, 212, 148, 202, 50);
        add(1190, CtlKind::Static, 218, 160, 190, 10);
        add(1177, CtlKind::Static, 218, 172, 80, 10);
        add(1002, CtlKind::Static, 300, 172, 108, 10);
        add(1184, CtlKind::GroupBox, 6, 202, 200, 90);
        add(CDlgDevInfo::IDC_CHANNELS, CtlKind::List, 10, 212, 192, 76, LVS_REPORT | LVS_SHOWSELALWAYS);
        add(1185, CtlKind::GroupBox, 212, 202, 202, 90);
        add(CDlgDevInfo::IDC_DISKS, CtlKind::List, 216, 212, 194, 76, LVS_REPORT | LVS_SHOWSELALWAYS);
        add(CDlgDevInfo::IDC_REFRESH, CtlKind::Button, 358, 296, 56, 14);
        RegisterDialogTemplate(std::move(t));
        return true;
    }();
    (void)done;
}

}  // namespace

// The comma expression registers the template before the base constructor receives its id, which a
// call in the constructor body would be too late for.
CDlgDevInfo::CDlgDevInfo(CWnd* parent) : fdui::CDlgPopupBase((RegisterTemplate(), UINT(IDD)), parent) {
    MapCommand(IDC_REFRESH, [this] { Refresh(); });
    MapMessage(WM_DEV_STATUS_REPLY, [this](WPARAM w, LPARAM l) { return OnStatusReply(w, l); });
    MapMessage(fdui::WM_DROPTARGET_DRAGOVER,
               [this](WPARAM w, LPARAM) { return OnDragOver(reinterpret_cast<fdui::COleDropInfo*>(w)); });
    MapMessage(fdui::WM_DROPTARGET_DROP,
               [this](WPARAM w, LPARAM) { return OnDrop(reinterpret_cast<fdui::COleDropInfo*>(w)); });
    MapMessage(fdui::WM_DROPTARGET_DROPEX,
               [this](WPARAM w, LPARAM) { return OnDropEx(reinterpret_cast<fdui::COleDropInfo*>(w)); });
}

CDlgDevInfo::~CDlgDevInfo() = default;

BOOL CDlgDevInfo::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    // Paired with the Revoke in OnDestroy; from here on drags over the window reach the handlers
    // mapped in the constructor.
    dropTarget_.Register(this);
    SetWindowText(Tx(39781));
    SetDlgItemText(1193, Tx(39806));
    SetDlgItemText(1194, Tx(39807));
    // Fixed captions by control id. The first one depends on the server version, and 1176 and 1177
    // share a text because both stand before an address.
    const std::pair<UINT, int> texts[] = {
        {1129, COMMONSVRVER_IsSvrVerV7() ? 1001 : 39782}, {1150, 39783}, {1132, 39785}, {1137, 39786},
        {1141, 39788}, {1143, 39789}, {1145, 39790}, {1147, 39791}, {1159, 39792}, {1163, 39794}, {1165, 39795},
        {1171, 39819}, {1172, 39808}, {1174, 39809}, {1179, 39811}, {1176, 39812}, {1177, 39812}, {1175, 39813},
        {1183, 39817}, {1184, 39815}, {1185, 39816}};
    for (const auto& [id, text] : texts) SetDlgItemText(id, Tx(text));
    refresh_.SubclassDlgItem(IDC_REFRESH, this);
    refresh_.SetImages(nullptr, nullptr);
    refresh_.SetText(Tx(39818));
    channels_.SubclassDlgItem(IDC_CHANNELS, this);
    disks_.SubclassDlgItem(IDC_DISKS, this);
    for (fdui::CXListCtrl* list : {&channels_, &disks_})
        list->SetExtendedStyle(list->GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // The last column takes what the first two leave, 90 + 80 = 170, but at least 40: a client
    // width of 250 gives it 80, a width of 200 gives 40 instead of 30. The disk list does the same
    // with 50 + 88 + 50 = 188.
    const int cw = channels_.GetClientRect().width();
    channels_.InsertColumnEx(0, Tx(39797), LVCFMT_LEFT, 90);
    channels_.InsertColumnEx(1, Tx(39822), LVCFMT_LEFT, 80);
    channels_.InsertColumnEx(2, Tx(39823), LVCFMT_LEFT, std::max(40, cw - 170));
    const int dw = disks_.GetClientRect().width();
    disks_.InsertColumnEx(0, Tx(39798), LVCFMT_LEFT, 50);
    disks_.InsertColumnEx(1, Tx(39799), LVCFMT_LEFT, 88);
    disks_.InsertColumnEx(2, Tx(39800), LVCFMT_LEFT, 50);
    disks_.InsertColumnEx(3, Tx(39850), LVCFMT_LEFT, std::max(40, dw - 188));
    for (int c = 0; c < 3; ++c) devtree_dialogs::FitColumnToHeader(channels_, c);
    for (int c = 0; c < 4; ++c) devtree_dialogs::FitColumnToHeader(disks_, c);
    // Both module lines start with the text ShowRecord uses for a module the record does not
    // report.
    SetDlgItemText(1189, Tx(39825));
    SetDlgItemText(1190, Tx(39825));
    // Comes last because it measures the captions set above; a text set after it would not be
    // taken into account.
    FitToTexts();
    return TRUE;
}

// Measures what the captions lack, widens the left column, pushes the right column over by that
// amount, widens the right one in turn, and lastly moves the reload button and widens the window
// by the sum. Heights and vertical positions stay as the template gave them.
void CDlgDevInfo::FitToTexts() {
    auto widget = [this](UINT id) -> QWidget* {
        CWnd* c = GetDlgItem(id);
        return c ? c->widget() : nullptr;
    };
    // how much wider than it is a control's text needs it
    auto short_of = [&](UINT id) {
        CWnd* c = GetDlgItem(id);
        QWidget* w = c ? c->widget() : nullptr;
        // A control that is missing lacks nothing, so it does not influence its column.
        if (!w) return 0;
        int need = fdclient::TextNeedWidth(*c);
        // the state line says the longest of its words while the device answers
        if (id == IDC_STATE) need = std::max(need, QFontMetrics(w->font()).horizontalAdvance(Tx(39803)) + 4);
        return std::max(0, need - w->width());
    };
    auto grow = [&](UINT id, int by) {
        if (QWidget* w = widget(id); w && by) w->resize(w->width() + by, w->height());
    };
    auto shift = [&](UINT id, int by) {
        if (QWidget* w = widget(id); w && by) w->move(w->x() + by, w->y());
    };
    struct Column {
        std::vector<UINT> labels, values, spans, frames;
    };
    std::vector<UINT> leftLabels(std::begin(kVehicleLabels), std::end(kVehicleLabels));
    std::vector<UINT> leftValues(std::begin(kVehicleValues), std::end(kVehicleValues));
    // The wireless and WIFI rows sit in other frames but share the column's label and value
    // positions, so they are measured and moved along with it.
    leftLabels.insert(leftLabels.end(), {1179, 1176});
    leftValues.insert(leftValues.end(), {1001, 1000});
    std::vector<UINT> rightLabels(std::begin(kStateLabels), std::end(kStateLabels));
    std::vector<UINT> rightValues(std::begin(kStateValues), std::end(kStateValues));
    rightLabels.push_back(1177);
    rightValues.push_back(1002);
    const Column left{leftLabels, leftValues, {1189}, {1193, 1174, 1184, IDC_CHANNELS}};
    const Column right{rightLabels, rightValues, {IDC_STATE, 1190}, {1194, 1175, 1185, IDC_DISKS}};
    auto all = [](const Column& c) {
        std::vector<UINT> ids = c.labels;
        for (const auto* v : {&c.values, &c.spans, &c.frames}) ids.insert(ids.end(), v->begin(), v->end());
        return ids;
    };
    // one column widens by the most its labels or its whole-width lines lack
    auto fit = [&](const Column& c) {
        int label = 0, span = 0;
        for (UINT id : c.labels) label = std::max(label, short_of(id));
        for (UINT id : c.spans) span = std::max(span, short_of(id));
        // Labels short by 10 and a whole-width line short by 25 give by = 25: labels grow by 10,
        // values move by 10 and grow by 15, so their right edge moves by 25 like that of the lines
        // and frames. With 30 and 5, by is 30 and the values move without growing.
        const int by = std::max(label, span);
        for (UINT id : c.labels) grow(id, label);
        for (UINT id : c.values) {
            shift(id, label);
            grow(id, by - label);
        }
        for (UINT id : c.spans) grow(id, by);
        for (UINT id : c.frames) grow(id, by);
        return by;
    };
    const int byLeft = fit(left);
    // The whole right column, its frames and disk list included, has to make room for the left
    // one's growth before its own is added.
    for (UINT id : all(right)) shift(id, byLeft);
    const int byRight = fit(right);
    shift(IDC_REFRESH, byLeft + byRight);
    // the reload button grows leftwards to its caption
    if (QWidget* b = widget(IDC_REFRESH)) {
        // Taking the same amount off x as is added to the width keeps the right edge in place, so
        // the button does not run out of the window.
        const int more = std::max(0, fdclient::TextNeedWidth(refresh_) - b->width());
        b->setGeometry(b->x() - more, b->y(), b->width() + more, b->height());
    }
    // The qualified call is needed because the local lambda named widget hides the member
    // function. If the left column grew by 25 and the right one by 10, the window becomes 35
    // wider.
    if (byLeft + byRight > 0 && CWnd::widget()) {
        const QRect g = CWnd::widget()->geometry();
        MoveWindow(g.x(), g.y(), g.width() + byLeft + byRight, g.height());
    }
}

// The drop target is revoked before the base class takes the window down, as it was registered for
// this window.
void CDlgDevInfo::OnDestroy() {
    dropTarget_.Revoke();
    fdui::CDlgPopupBase::OnDestroy();
}

void CDlgDevInfo::SetDevice(fleetbase::DeviceId device) {
    device_ = device;
    Refresh();
}

void CDlgDevInfo::Refresh() {
    // An unset id is not looked up and gives a null handle, which skips the registration fields
    // below.
    const FleetHandle dev = device_ ? COMMONMGRDEV_FindDvsDeviceByID(device_.value) : FleetHandle{};
    const FleetHandle vehicle = fleetbase::VehicleOfDevice(device_);
    if (dev && vehicle) {
        FillVehicleFields(vehicle);
        const std::string idno = port::WideToAnsi(COMMONDEV_GetDevStr(dev, 2));
        // Zeroing all 32 bytes and copying at most 31 keeps the identity terminated and leaves no
        // tail of a longer previous one.
        idno_.fill(0);
        std::memcpy(idno_.data(), idno.data(), std::min<size_t>(idno.size(), 31));
        SetDlgItemText(1134, QAnsi(idno_.data()));
    }
    // The reply is posted, not delivered directly, so it is handled after this method returns and
    // the clearing below cannot wipe it. The state line set by the request survives because
    // ClearStatusFields does not touch it.
    RequestStatus();
    ClearStatusFields();
}

// Covers the fields read from the vehicle; the identity in 1134 is set by Refresh, as it comes
// from the device. The company is stored as an id and shown by its group's name, or blank when no
// such group is found.
void CDlgDevInfo::FillVehicleFields(FleetHandle vehicle) {
    SetDlgItemText(1149, Q(COMMONVEHICLE_GetDevStr(vehicle, 1)));
    SetDlgItemText(1136, Q(COMMONVEHICLE_GetDevStr(vehicle, 4)));
    SetDlgItemText(1138, Q(COMMONVEHICLE_GetDevStr(vehicle, 14)));
    SetDlgItemText(1142, Q(COMMONVEHICLE_GetDevStr(vehicle, 15)));
    const FleetHandle company = COMMONMGRVEHI_FindCompanyGroupByID(COMMONVEHICLE_GetDevInt(vehicle, 6));
    SetDlgItemText(1144, company ? Q(COMMONGROUP_GetGroupName(company)) : QString());
    SetDlgItemText(1146, Q(COMMONVEHICLE_GetDevStr(vehicle, 8)));
    SetDlgItemText(1148, Q(COMMONVEHICLE_GetDevStr(vehicle, 9)));
    SetDlgItemText(1160, Q(COMMONVEHICLE_GetDevStr(vehicle, 16)));
}

// The user pointer holds a window handle instead of the object, so a reply that comes after the
// dialog is gone ends in a failed post and not in a call on a dead object. A successful post hands
// the message over to OnStatusReply, which must release it.
void CDlgDevInfo::OnMngMsg(PLATLINK_MngMsg* msg, void* user) {
    if (!msg) return;
    const auto hwnd = static_cast<HWND>(reinterpret_cast<uintptr_t>(user));
    if (!hwnd || !port::PostMessage(hwnd, WM_DEV_STATUS_REPLY, reinterpret_cast<WPARAM>(msg), 0))
        PLATLINK_MCReleaseMsg(msg);
}

void CDlgDevInfo::RequestStatus() {
    void* user = reinterpret_cast<void*>(static_cast<uintptr_t>(GetSafeHwnd()));
    // A result of 0 means the request went out, and the state line shows the waiting text until
    // the reply is handled; another value is shown as an error at once.
    const int ret = PLATLINK_MCReadDevStatus(idno_.data(), user, &CDlgDevInfo::OnMngMsg);
    if (ret == 0) SetDlgItemText(IDC_STATE, Tx(39803));
    else SetDlgItemText(IDC_STATE, Tx(39805) + Q(GETErrorString(ret)));
}

void CDlgDevInfo::ClearStatusFields() {
    channels_.DeleteAllItems();
    disks_.DeleteAllItems();
    for (UINT id : {1001u, 1000u, 1002u, 1173u, 1169u, 1005u, 1164u, 1166u}) SetDlgItemText(id, QString());
}

LRESULT CDlgDevInfo::OnStatusReply(WPARAM wParam, LPARAM) {
    auto* msg = reinterpret_cast<PLATLINK_MngMsg*>(wParam);
    if (!msg) return 0;
    // a reply for another identity (a slow reply after the operator switched devices) is dropped
    const char* idno = reinterpret_cast<const char*>(msg->nValue[0]);
    // A reply without an identity is dropped as well. The comparison ends at the terminator, so a
    // mere prefix does not match.
    const bool same = idno && std::strncmp(idno, idno_.data(), idno_.size()) == 0;
    if (same) {
        // The record is copied into record_ because the pointers in nValue belong to the message,
        // which is released below. A success code without a record takes the error branch.
        if (msg->nResult == 0 && msg->nValue[1]) {
            std::memcpy(record_.data(), reinterpret_cast<const void*>(msg->nValue[1]), record_.size());
            if (auto rec = devtree_dialogs::DevStatusRecord::Parse(record_.data(), record_.size())) ShowRecord(*rec);
        } else {
            SetDlgItemText(IDC_STATE, Tx(39805) + Q(GETErrorString(msg->nResult)));
        }
    }
    // Reached for matching and dropped replies alike, and after the last use of the message's
    // pointers.
    PLATLINK_MCReleaseMsg(msg);
    return 0;
}

void CDlgDevInfo::ShowRecord(const devtree_dialogs::DevStatusRecord& rec) {
    SetDlgItemText(IDC_STATE, Tx(39804));
    SetDlgItemText(1169, QAnsi(rec.firmware));
    QString kind;
    // Kind 1 is refined by the disk type from the device's registration, not from the record: 2
    // and 3 have texts of their own, other values share 63033. A machine kind other than 1 or 2
    // leaves the field blank.
    if (rec.machineKind == 1) {
        const int diskType = COMMONDEV_GetDevInt(COMMONMGRDEV_FindDvsDeviceByIDNO(idno_.data()), 11);
        kind = Tx(diskType == 2 ? 63028 : diskType == 3 ? 63034 : 63033);
    } else if (rec.machineKind == 2) {
        kind = Tx(69429);
    }
    SetDlgItemText(1164, kind);
    SetDlgItemText(1166, QString::number(rec.channelCount));
    if (rec.wireless) {
        SetDlgItemText(1189, Tx(39824));
        SetDlgItemText(1001, QString::fromLatin1(devtree_dialogs::WirelessTypeName(rec.wirelessType)));
        SetDlgItemText(1000, QAnsi(rec.wirelessAddress));
    } else {
        SetDlgItemText(1189, Tx(39825));
    }
    if (rec.wifi) {
        SetDlgItemText(1190, Tx(39824));
        SetDlgItemText(1002, QAnsi(rec.wifiAddress));
    } else {
        SetDlgItemText(1190, Tx(39825));
    }
    SetDlgItemText(1005, QString::number(rec.transmissions));
    const auto rows = devtree_dialogs::DiskRows(rec);
    for (const auto& r : rows) {
        const int row = disks_.InsertItem(disks_.GetItemCount(), QString::number(r.number));
        disks_.SetItemText(row, 1, QString::fromStdString(r.total));
        disks_.SetItemText(row, 2, QString::fromStdString(r.free));
        disks_.SetItemText(row, 3, QAnsi(r.name));
    }
    // Without disks the count stays blank instead of showing 0.
    SetDlgItemText(1173, rows.empty() ? QString() : QString::number(rows.size()));
    // The rows and their names come from the registered vehicle, while the record merely supplies
    // the two flags for each row. A vehicle that is not found gives a count of 0 and an empty
    // list.
    const FleetHandle vehicle = COMMONMGRVEHI_FindVehicleFromDev(idno_.data());
    const int count = vehicle ? COMMONVEHICLE_GetDevInt(vehicle, 2) : 0;
    for (int i = 0; i < count; ++i) {
        const int row = channels_.InsertItem(i, Q(COMMONVEHICLE_GetDevStr(vehicle, 3, i)));
        channels_.SetItemText(row, 1, Tx(devtree_dialogs::ChannelBit(rec.videoMask, i) ? 39820 : 39821));
        channels_.SetItemText(row, 2, Tx(devtree_dialogs::ChannelBit(rec.recordMask, i) ? 39820 : 39821));
    }
}

LRESULT CDlgDevInfo::OnDragOver(fdui::COleDropInfo* info) {
    if (!info || !info->m_pDataObject) return DROPEFFECT_NONE;
    const UINT format = devtree_dialogs::DevNodeDragFormat();
    if (!info->m_pDataObject->IsDataAvailable(format)) return DROPEFFECT_NONE;
    // the bytes come with the drop; when they are here already, only a vehicle node passes
    const QByteArray bytes = info->m_pDataObject->GetData(format);
    // The 8 bytes are two 32-bit numbers, the node kind and its id. Data of another length is let
    // through here, because OnDrop checks the kind again.
    if (bytes.size() == 8) {
        int32_t kind;
        std::memcpy(&kind, bytes.constData(), 4);
        if (kind != 3) return DROPEFFECT_NONE;
    }
    return DROPEFFECT_COPY;
}

LRESULT CDlgDevInfo::OnDrop(fdui::COleDropInfo* info) {
    if (!info) return FALSE;
    int32_t data[2] = {};
    if (!info->GetFixedData(devtree_dialogs::DevNodeDragFormat(), data, sizeof data)) return FALSE;
    // A node of another kind, or a vehicle without a device, changes nothing, yet the drop still
    // counts as handled. FALSE is returned just when there is no drop information or its data
    // cannot be read.
    if (data[0] == 3) {
        const FleetHandle dev = COMMONMGRVEHI_FindDevByVehicleID(data[1]);
        if (dev) SetDevice(fleetbase::DeviceIdOf(dev));
    }
    return TRUE;
}

// By the MFC convention -1 means the drop was not handled here, and it then goes to OnDrop.
LRESULT CDlgDevInfo::OnDropEx(fdui::COleDropInfo*) { return LRESULT(-1); }
