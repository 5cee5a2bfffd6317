#pragma once
// Sends one file, a picture or any file, to a list of devices: the file is uploaded to
// the platform (as a device parameter file, or as a device upgrade file on generation-2
// servers), then sent to one device after the other with progress per row. Upload and
// device pass can be stopped and resumed. Modeless; closing hides it.
#include <QtCore/QString>

#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/ole_drop_target_ex.h"
#include "platlink/platlink.h"
#include "device_pass.h"
#include "transfer_ui.h"

namespace fdtransfer {

class CDlgSendFileToDev : public fdui::CDlgPopupBase, private IDeviceAction, private IDevicePassView {
public:
    enum { IDD = 373 };
    static constexpr portui::UINT IDC_DEVICES = 1041, IDC_KIND = 1478, IDC_PATH = 1000, IDC_BROWSE = 1004,
                                  IDC_STATUS = 1163, IDC_HINT = 1506;
    enum Column { kName, kProgress, kState, kMarker };

    explicit CDlgSendFileToDev(portui::CWnd* parent = nullptr);
    ~CDlgSendFileToDev() override;

    void AddDevices(const fddevcmd::CmdTarget& target);
    // Empties the target list (the device pane does before it shows the window anew).
    void ResetTargets();
    void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    void OnBrowse();
    void OnSend();
    // The selected kind's item data (1 pictures, 0 any file), -1 when none is selected.
    int SelectedKind() const;
    // The check before every press of the send button; false (with its message) stops it.
    bool CheckFileKind();

    portui::CListCtrl& devices() { return devices_; }
    bool Uploading() const { return upload_ != 0; }
    bool Sending() const { return pass_.Serving(); }

    portui::BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    bool CheckPicture();
    void ResetOpenRows();
    void StartUpload();
    void StopUpload();
    void StartPass();
    void StopPass();
    void RemoveTargets(bool all);
    portui::LRESULT OnUploadMessage(int msg, int param);
    void SetCaption(int text);
    void EnableBrowse(bool on);

    // the device pass: one device's file send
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
    CTargetList targets_{devices_, TargetMode::SendFile};
    CTransferRelay uploadRelay_;
    CDevicePass pass_{*this, *this, WM_DEVICE_MSG};
    FileChooser chooser_;
    QString path_;
    PLATLINK_HANDLE upload_ = 0;
    bool uploadStopped_ = false, resume_ = false;
    unsigned serverFileId_ = 0;
    std::string serverFileName_;
    int sendKind_ = 0;  // the kind the running pass sends as
    bool registered_ = false;
};

}  // namespace fdtransfer
