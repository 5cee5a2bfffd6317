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
#include "device_pass.h"
#include "transfer_ui.h"

namespace fdtransfer {

class CDlgEquipmentPromote : public fdui::CDlgPopupBase, private IDeviceAction, private IDevicePassView,
                             private ITargetFilter {
public:
    enum { IDD = 212 };
    static constexpr portui::UINT IDC_DEVICES = 1157, IDC_PATH = 1000, IDC_BROWSE = 1004, IDC_UPGRADE = 1014,
                                  IDC_TYPE = 1162, IDC_SECOND = 1539, IDC_STATUS = 1163;
    enum Column { kName, kKind, kProgress, kState, kMarker };

    explicit CDlgEquipmentPromote(portui::CWnd* parent = nullptr);
    ~CDlgEquipmentPromote() override;

    void AddDevices(const fddevcmd::CmdTarget& target);
    // Empties the target list (the device pane does before it shows the window anew).
    void ResetTargets();
    void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    void OnBrowse();
    void OnUpgrade();
    // 1 (with a message tip) while the upload or a device upgrade runs, else 0.
    int IsBusy();

    portui::CListCtrl& devices() { return devices_; }
    bool Uploading() const { return upload_ != 0; }
    bool UpgradingDevice() const { return pass_.Serving(); }
    int deviceType() const { return type_; }

    portui::BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    void StartUpload();
    void StopUpload();
    void StopPass();
    void StartPass();
    portui::LRESULT OnUploadMessage(int msg, int param);
    void ShowUploadProgress(int percent);
    void SetCaption(int text);
    void EnableBrowse(bool on);
    void RemoveTargets(bool all);
    FleetHandle FirstDevice() const;
    // While a file is chosen only devices of its type are listed.
    bool AcceptsTarget(FleetHandle device) const override;

    // the device pass: one device's upgrade
    PLATLINK_HANDLE OpenAction(const fleetbase::DeviceIdno& device, void* user, FUNUploadMsgCB callback) override;
    void StartAction(PLATLINK_HANDLE action) override;
    void CloseAction(PLATLINK_HANDLE action) override;
    // ... and the rows of its targets
    void OnTargetStarted(uint64_t token) override;
    void OnTargetOffline(uint64_t token) override;
    void OnTargetProgress(uint64_t token, int percent) override;
    void OnTargetDone(uint64_t token) override;
    void OnTargetFailed(uint64_t token, int code) override;
    void OnPassEnded(int code) override;

    portui::CListCtrl devices_;
    portui::CImageList images_;
    fdui::COleDropTargetEx drop_;
    CTargetList targets_{devices_, TargetMode::Upgrade, this};
    CTransferRelay uploadRelay_;
    CDevicePass pass_{*this, *this, WM_DEVICE_MSG};
    FileChooser chooser_;
    QString path_;
    int type_ = -1;
    QString version_, typeName_, lastVersion_, lastTypeName_;
    PLATLINK_UpgradeFileInfo info_{};
    PLATLINK_HANDLE upload_ = 0;
    bool uploadStopped_ = false, resume_ = false;
    unsigned serverFileId_ = 0;
    std::string serverFileName_;
    bool registered_ = false;
};

}  // namespace fdtransfer
