#include "dlg_paramer_mut_conf.h"
#include "dlg_paramer_conf.h"
#include "dlg_paramer_conf_dev_sel.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "client/controls/msg_tip.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "foundation/language.h"
#include "port/codepage.h"
#include "port/winmsg.h"

namespace fdcfg {

using namespace portui;

namespace {

QString Tx(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }
const QString kSuccess = QStringLiteral("SUCCESS");

void RegisterTemplate() {
    static const bool done = [] {
        using K = CtlKind;
        DlgItem status{CDlgParamerMutConf::IDC_STATUS, K::Static, QString(), 8, 226, 250, 10};
        RegisterDialogTemplate({CDlgParamerMutConf::IDD, 440, 250, QString(), DS_POPUP_FRAMELESS, {
            {CDlgParamerMutConf::IDC_LIST, K::List, QString(), 8, 24, 424, 150, LVS_REPORT | LVS_SHOWSELALWAYS},
            {CDlgParamerMutConf::IDC_GROUP, K::GroupBox, QString(), 8, 178, 200, 40},
            {CDlgParamerMutConf::IDC_CHANGED, K::Radio, QString(), 16, 192, 90, 10},
            {CDlgParamerMutConf::IDC_ALL, K::Radio, QString(), 110, 192, 90, 10},
            {CDlgParamerMutConf::IDC_SELECT, K::Button, QString(), 216, 182, 70, 14},
            {CDlgParamerMutConf::IDC_DELETE, K::Button, QString(), 290, 182, 50, 14},
            {CDlgParamerMutConf::IDC_CLEAR, K::Button, QString(), 344, 182, 50, 14},
            status,
            {CDlgParamerMutConf::IDC_CONFIGURE, K::DefButton, QString(), 326, 230, 52, 14},
            {IDCANCEL, K::Button, QString(), 382, 230, 52, 14}}});
        return true;
    }();
    (void)done;
}

void OnUploadCB(int msg, int param, void* user) {
    port::PostMessage(HWND(reinterpret_cast<uintptr_t>(user)), CDlgParamerMutConf::WM_UPLOAD_MSG, WPARAM(msg),
                      LPARAM(param));
}
void OnSetCB(int msg, int param, void* user) {
    port::PostMessage(HWND(reinterpret_cast<uintptr_t>(user)), CDlgParamerMutConf::WM_SETCFG_MSG, WPARAM(msg),
                      LPARAM(param));
}

FleetHandle MainDevice(FleetHandle vehicle) { return vehicle ? COMMONVEHICLE_GetDevInfo(vehicle, 1) : 0; }

}  // namespace

CDlgParamerMutConf::CDlgParamerMutConf(CWnd* parent) : fdui::CDlgPopupBase((RegisterTemplate(), UINT(IDD)), parent) {
    MapCommand(IDC_CONFIGURE, [this] { OnConfigure(); });
    MapCommand(IDC_CHANGED, [this] { OnChangedMode(); });
    MapCommand(IDC_ALL, [this] { OnAllMode(); });
    MapCommand(IDC_DELETE, [this] { OnDelete(); });
    MapCommand(IDC_CLEAR, [this] { OnClear(); });
    MapCommand(IDC_SELECT, [this] { OnSelectDevices(); });
    MapMessage(WM_DEVICES_ADDED, [this](WPARAM, LPARAM) {
        OnDevicesAdded();
        return LRESULT(0);
    });
    MapMessage(WM_UPLOAD_MSG, [this](WPARAM w, LPARAM l) {
        OnUploadMsg(int(w), int(l));
        return LRESULT(0);
    });
    MapMessage(WM_SETCFG_MSG, [this](WPARAM w, LPARAM l) {
        OnSetMsg(int(w), int(l));
        return LRESULT(0);
    });
}

CDlgParamerMutConf::~CDlgParamerMutConf() {
    StopUpload();
    StopSetting();
    if (!allPath_.empty()) ::unlink(port::WideToUtf8(allPath_).c_str());
    if (!tempFolder_.empty()) ::rmdir(tempFolder_.c_str());
}

bool CDlgParamerMutConf::SetPaths(const std::wstring& source, const std::wstring& changed) {
    if (source.empty() || changed.empty()) return false;
    changedPath_ = changed;
    tempFolder_ = MakeConfigTempFolder();
    return !tempFolder_.empty() && MakeConfigTempFile(tempFolder_, "all", allPath_);
}

BOOL CDlgParamerMutConf::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    SetWindowText(Tx(60014));
    list_.SubclassDlgItem(IDC_LIST, this);
    configure_.SubclassDlgItem(IDC_CONFIGURE, this);
    close_.SubclassDlgItem(IDCANCEL, this);
    delete_.SubclassDlgItem(IDC_DELETE, this);
    clear_.SubclassDlgItem(IDC_CLEAR, this);
    select_.SubclassDlgItem(IDC_SELECT, this);
    for (fdui::CCxTextButton* b : {&configure_, &close_, &delete_, &clear_, &select_}) b->SetImages(nullptr, nullptr);
    configure_.SetText(Tx(60007));
    close_.SetText(Tx(10003));
    delete_.SetText(Tx(26007));
    clear_.SetText(Tx(39912));
    select_.SetText(Tx(60020));
    SetDlgItemText(IDC_GROUP, Tx(60028));
    SetDlgItemText(IDC_CHANGED, Tx(60029));
    SetDlgItemText(IDC_ALL, Tx(60030));
    list_.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    images_.Create(18, 16);
    COMMONDEVIMG_InitDevStateImgList(images_);
    list_.SetImageList(&images_, LVSIL_SMALL);
    list_.InsertColumn(kVehicle, Tx(39907), LVCFMT_LEFT, 90);
    list_.InsertColumn(kType, Tx(39904), LVCFMT_LEFT, 110);
    list_.InsertColumn(kProgress, Tx(60007), LVCFMT_LEFT, 100);
    list_.InsertColumn(kState, Tx(39909), LVCFMT_LEFT, 570);
    list_.InsertColumn(kMarker, QString(), LVCFMT_LEFT, 0);
    FillRows();
    if (plugin_ && !plugin_->SaveLocalCfgFile(&changedPath_, 1)) {
        noChanges_ = true;
        if (CWnd* w = GetDlgItem(IDC_CHANGED)) w->EnableWindow(FALSE);
        mode_ = 1;
        if (auto* radio = static_cast<CButton*>(GetDlgItem(IDC_ALL))) radio->SetCheck(1);
    }
    return TRUE;
}

void CDlgParamerMutConf::FillRows() {
    list_.DeleteAllItems();
    if (!ids_) return;
    for (int id : *ids_) AddRow(id);
}

void CDlgParamerMutConf::AddRow(int deviceId, bool added) {
    const FleetHandle vehicle = COMMONMGRVEHI_FindVechicleFromDevID(deviceId);
    if (!vehicle) return;
    const int row = list_.InsertItem(list_.GetItemCount(), QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 1)),
                                     COMMONDEVIMG_GetDevIcon(vehicle));
    if (row < 0) return;
    QString type;
    if (COMMONVEHICLE_GetDevInt(vehicle, 52) || (added && COMMONVEHICLE_GetDevInt(vehicle, 55))) type = QStringLiteral("MDVR");
    else if (COMMONVEHICLE_GetDevInt(vehicle, 54)) type = Tx(69429);
    list_.SetItemText(row, kType, type);
    list_.SetItemText(row, kState, Tx(60016));
    list_.SetItemData(row, UINT_PTR(COMMONVEHICLE_GetDevInt(vehicle, 1)));
}

void CDlgParamerMutConf::OnChangedMode() {
    mode_ = 0;
    if (plugin_) plugin_->SaveLocalCfgFile(&changedPath_, 1);
}

void CDlgParamerMutConf::OnAllMode() { mode_ = 1; }

void CDlgParamerMutConf::ResetRows(bool onlyUnset) {
    for (int row = 0; row < list_.GetItemCount(); ++row) {
        if (onlyUnset && list_.GetItemText(row, kMarker) == kSuccess) continue;
        list_.SetItemText(row, kProgress, QString());
        list_.SetItemText(row, kState, Tx(60016));
        list_.SetItemText(row, kMarker, QString());
    }
}

void CDlgParamerMutConf::OnConfigure() {
    if (mode_ < 0) {
        fdclient::ShowMsgTipById(60028);
        return;
    }
    if (list_.GetItemCount() == 0) {
        fdclient::ShowMsgTipById(60015);
        return;
    }
    const bool done = mode_ == 1 ? allDone_ : changedDone_;
    if (!done && lastMode_ != mode_) {
        ResetRows(false);
        ConfigureOrStop();
    } else if (lastMode_ == mode_) {
        ResetRows(true);
        row_ = -1;
        NextDevice();
    } else {
        row_ = -1;
        NextDevice();
    }
}

void CDlgParamerMutConf::ConfigureOrStop() {
    if (setHandle_) {
        StopSetting();
        configure_.SetText(Tx(60007));
        runningCaption_ = false;
        EnableControls(true);
        settingStopped_ = true;
        if (row_ >= 0 && row_ < list_.GetItemCount()) list_.SetItemText(row_, kState, Tx(60012));
        return;
    }
    if (uploadHandle_) {
        StopUpload();
        configure_.SetText(Tx(60007));
        runningCaption_ = false;
        EnableControls(true);
        SetStatus(Tx(60011));
        uploadStopped_ = true;
        return;
    }
    if (settingStopped_) {
        row_ = -1;
        configure_.SetText(Tx(60012));
        runningCaption_ = true;
        NextDevice(true);
        return;
    }
    if (uploadStopped_) {
        configure_.SetText(Tx(60012));
        runningCaption_ = true;
        EnableControls(false);
        StartUpload();
        return;
    }
    if (runningCaption_) {
        configure_.SetText(Tx(60007));
        runningCaption_ = false;
        EnableControls(true);
        return;
    }
    if (plugin_) plugin_->SaveLocalCfgFile(&ModeFile(), 1);
    StartUpload();
    configure_.SetText(Tx(60012));
    runningCaption_ = true;
    EnableControls(false);
}

void CDlgParamerMutConf::StartUpload() {
    PLATLINK_HANDLE h = 0;
    const std::string path = port::WideToUtf8(ModeFile());
    if (PLATLINK_ULOpenDevParamFile(&h, path.c_str()) != 0 || !h) {
        OnUploadMsg(1, 101);
        return;
    }
    uploadHandle_ = h;
    PLATLINK_ULSetUploadMsgCB(h, reinterpret_cast<void*>(uintptr_t(m_hWnd)), &OnUploadCB);
    if (PLATLINK_ULStartUpload(h) != 0) OnUploadMsg(1, 101);
}

void CDlgParamerMutConf::OnUploadMsg(int type, int param) {
    if (!uploadHandle_) return;
    if (type == 1) {
        // the upload stays open until the operator presses the button again
        fdclient::ShowMsgTip(QString::fromStdWString(IDIRErrorString(param)));
    } else if (type == 2) {
        SetStatus(Tx(60005));
        std::memset(serverFileName_, 0, sizeof serverFileName_);
        PLATLINK_ULGetDestFileName(uploadHandle_, &serverFileId_, serverFileName_);
        StopUpload();
        uploadStopped_ = false;
        row_ = -1;
        uploadDone_ = true;
        SetStatus(Tx(60009));
        NextDevice();
    } else if (type == 3) {
        SetStatus(Tx(60026) + QString::number(param) + QStringLiteral("%"));
    }
}

void CDlgParamerMutConf::NextDevice(bool resumed) {
    for (;;) {
        ++row_;
        if (row_ >= list_.GetItemCount()) {
            Finish(resumed);
            return;
        }
        if (list_.GetItemText(row_, kMarker) != kSuccess) break;
    }
    EnableControls(false);
    list_.SetItemText(row_, kState, Tx(60023));
    const FleetHandle vehicle = COMMONMGRVEHI_FindDvsDeviceByID(int(list_.GetItemData(row_)));
    const FleetHandle dev = MainDevice(vehicle);
    const char* idno = dev ? COMMONDEV_GetIDNOForChar(dev) : nullptr;
    PLATLINK_HANDLE h = 0;
    if (!idno || PLATLINK_ULOpenSetDevCfg(&h, idno, serverFileId_, serverFileName_) != 0 || !h) {
        list_.SetItemText(row_, kState, QString::fromStdWString(GETErrorString(1)));
        NextDevice(resumed);
        return;
    }
    setHandle_ = h;
    PLATLINK_ULSetSetDCfgMsgCB(h, reinterpret_cast<void*>(uintptr_t(m_hWnd)), &OnSetCB);
    if (PLATLINK_ULStartSetDevCfg(h) == 0) {  // nonzero: started
        StopSetting();
        list_.SetItemText(row_, kState, QString::fromStdWString(GETErrorString(1)));
        NextDevice(resumed);
    }
}

void CDlgParamerMutConf::Finish(bool resumed) {
    StopSetting();
    SetStatus(Tx(60008));
    configure_.SetText(Tx(60007));
    runningCaption_ = false;
    EnableControls(true);
    fdclient::ShowMsgTipById(60008);
    lastMode_ = mode_;
    if (mode_ == 1) allDone_ = true;
    else changedDone_ = true;
    if (resumed) settingStopped_ = false;
}

void CDlgParamerMutConf::OnSetMsg(int type, int param) {
    if (!setHandle_) return;
    if (type == 3) {
        list_.SetItemText(row_, kProgress, QString::number(param) + QStringLiteral("%"));
        return;
    }
    StopSetting();
    if (type == 2) {
        list_.SetItemText(row_, kProgress, QStringLiteral("100%"));
        list_.SetItemText(row_, kState, Tx(60019));
        list_.SetItemText(row_, kMarker, kSuccess);
        NextDevice(settingStopped_);
    } else if (type == 1 && param == 2) {
        SetStatus(Tx(60006));
        fdclient::ShowMsgTip(QString::fromStdWString(GETErrorString(2)));
    } else if (type == 1) {
        list_.SetItemText(row_, kState, QString::fromStdWString(GETErrorString(param)));
        NextDevice(settingStopped_);
    }
}

void CDlgParamerMutConf::OnDelete() {
    std::vector<int> rows = list_.GetSelectedRows();
    std::sort(rows.begin(), rows.end());
    bool removed = false;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int vehicleId = int(list_.GetItemData(*it));
        if (ids_) {
            // the first id of a device of that vehicle
            const auto at = std::find_if(ids_->begin(), ids_->end(), [vehicleId](int dev) {
                const FleetHandle v = COMMONMGRVEHI_FindVechicleFromDevID(dev);
                return v && COMMONVEHICLE_GetDevInt(v, 1) == vehicleId;
            });
            if (at != ids_->end()) ids_->erase(at);
        }
        list_.DeleteItem(*it);
        removed = true;
    }
    if (!removed) return;
    allDone_ = changedDone_ = lastMode_ == mode_;
    if (!noChanges_) allDone_ = changedDone_ = false;
}

void CDlgParamerMutConf::OnSelectDevices() {
    if (!ids_) return;
    CDlgPrarmerConfDevSel sel(this);
    sel.SetTargetList(ids_);
    if (sel.DoModal() != IDOK) return;
    if (!noChanges_) allDone_ = changedDone_ = false;
}

void CDlgParamerMutConf::OnDevicesAdded() {
    if (!ids_) return;
    if (list_.GetItemCount() == 0) {
        FillRows();
        return;
    }
    for (int id : *ids_) {
        const FleetHandle vehicle = COMMONMGRVEHI_FindVechicleFromDevID(id);
        if (!vehicle) continue;
        const auto vehicleId = UINT_PTR(COMMONVEHICLE_GetDevInt(vehicle, 1));
        bool present = false;
        for (int row = 0; row < list_.GetItemCount() && !present; ++row) present = list_.GetItemData(row) == vehicleId;
        if (!present) AddRow(id, true);
    }
}

void CDlgParamerMutConf::OnClear() {
    list_.DeleteAllItems();
    if (ids_) ids_->clear();
    allDone_ = changedDone_ = false;
}

void CDlgParamerMutConf::EnableControls(bool enable) {
    for (UINT id : {UINT(IDC_SELECT), UINT(IDC_DELETE), UINT(IDC_CLEAR), UINT(IDC_ALL), UINT(IDC_CHANGED)}) {
        if (id == IDC_CHANGED && noChanges_) continue;
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable ? TRUE : FALSE);
    }
}

void CDlgParamerMutConf::SetStatus(const QString& text) {
    status_ = text;
    SetDlgItemText(IDC_STATUS, text);
}

void CDlgParamerMutConf::StopUpload() {
    if (!uploadHandle_) return;
    PLATLINK_ULStopUpload(uploadHandle_);
    PLATLINK_ULCloseUpload(uploadHandle_);
    uploadHandle_ = 0;
}

void CDlgParamerMutConf::StopSetting() {
    if (!setHandle_) return;
    PLATLINK_ULStopSetDevCfg(setHandle_);
    PLATLINK_ULCloseSetDevCfg(setHandle_);
    setHandle_ = 0;
}

void CDlgParamerMutConf::OnCancel() {
    auto ask = [](int text) { return fdclient::ShowMsgTip(Tx(text), QString(), MB_OKCANCEL) == IDOK; };
    if (uploadHandle_ && !ask(60017)) return;
    if (setHandle_ && !ask(60018)) return;
    fdui::CDlgPopupBase::OnCancel();
}

void CDlgParamerMutConf::OnDestroy() {
    StopUpload();
    StopSetting();
    fdui::CDlgPopupBase::OnDestroy();
}

}  // namespace fdcfg
