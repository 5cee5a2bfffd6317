#pragma once
// Firmware upgrade of a list of devices of one kind: the chosen file (checked by the
// upgrade-file parser for the first listed device's kind) is uploaded to the platform
// as a device upgrade file, then one device after the other is upgraded from it, each
// row showing its progress and result. Upload and device pass can be stopped and
// resumed. Modeless; closing hides it.
#include <QtCore/QString>

#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/ole_drop_target_ex.h"
#include "platlink/platlink.h"
#include "transfer_ui.h"

namespace fdtransfer {

class CDlgEquipmentPromote : public fdui::CDlgPopupBase {
public:
    enum { IDD = 212 };
    static constexpr portui::UINT IDC_DEVICES = 1157, IDC_PATH = 1000, IDC_BROWSE = 1004, IDC_UPGRADE = 1014,
                                  IDC_TYPE = 1162, IDC_SECOND = 1539, IDC_STATUS = 1163;
    enum Column { kName, kKind, kProgress, kState, kMarker };

    explicit CDlgEquipmentPromote(portui::CWnd* parent = nullptr);
    ~CDlgEquipmentPromote() override;

    void AddDevices(int kind, int id);
    // Empties the target list (the device pane does before it shows the window anew).
    void ResetTargets();
    void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    void OnBrowse();
    void OnUpgrade();
    // 1 (with a message tip) while the upload or a device upgrade runs, else 0.
    int IsBusy();

    portui::CListCtrl& devices() { return devices_; }
    bool Uploading() const { return upload_ != 0; }
    bool UpgradingDevice() const { return device_ != 0; }
    int deviceType() const { return type_; }

    portui::BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    void StartUpload();
    void StopUpload();
    void StopDevice();
    portui::LRESULT OnUploadMessage(int msg, int param);
    portui::LRESULT OnDeviceMessage(int msg, int param);
    void ShowUploadProgress(int percent);
    void UpgradeNextDevice();
    void UpgradeDevice(int row);
    void SetCaption(int text);
    void EnableBrowse(bool on);
    static QString fddevcmd_Tx(int id);
    FleetHandle FirstDevice() const;

    portui::CListCtrl devices_;
    portui::CImageList images_;
    fdui::COleDropTargetEx drop_;
    CTargetList targets_{devices_, TargetMode::Upgrade};
    CTransferRelay uploadRelay_, deviceRelay_;
    FileChooser chooser_;
    QString path_;
    int type_ = -1;
    QString version_, typeName_, lastVersion_, lastTypeName_;
    PLATLINK_UpgradeFileInfo info_{};
    PLATLINK_HANDLE upload_ = 0, device_ = 0;
    bool uploadStopped_ = false, resume_ = false;
    unsigned serverFileId_ = 0;
    std::string serverFileName_;
    int current_ = -1;
    bool registered_ = false;
};

}  // namespace fdtransfer
