#pragma once
// The upgrade notice: the operator publishes an upgrade file on the platform's file
// store (uploaded with its MD5 as soon as it is chosen), selects the uploaded file and
// tells the listed devices where to fetch it, each device in a text message holding
// the notice document. Each device row shows its state. Modeless; closing hides it and
// ends a running pass (after asking), as emptying the list does.
#include <QtCore/QString>

#include <memory>

#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/ole_drop_target_ex.h"
#include "notice_pass.h"
#include "platlink/platlink.h"
#include "transfer_rules.h"
#include "transfer_ui.h"

namespace fdtransfer {

class CDlgDevUpgrade : public fdui::CDlgPopupBase {
public:
    enum { IDD = 392 };
    static constexpr portui::UINT IDC_DEVICES = 1041, IDC_FILES = 1414, IDC_PATH = 1000, IDC_BROWSE = 1004,
                                  IDC_STATUS = 1163, IDC_KIND = 1478;
    // The longest a device waits for its reply.
    static constexpr int kReplyTimeoutMs = 10000;
    // The window's title ("Upgrade notice").
    static constexpr int kTitleText = 40062;

    explicit CDlgDevUpgrade(portui::CWnd* parent = nullptr);
    ~CDlgDevUpgrade() override;

    void AddDevices(const fddevcmd::CmdTarget& target);
    // Empties the target list (the device pane does before it shows the window anew).
    void ResetTargets();
    void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    void SetReplyTimeoutForTesting(int ms) { timeoutMs_ = ms; }

    void OnBrowse();
    void NotifyNextDevice();
    void OnFileListClick();
    // The notice for a file name, as sent (account from the settings and the secret store).
    static UpgradeNotice BuildUpgradeNotice(const std::string& fileName);

    portui::CListCtrl& devices() { return devices_; }
    portui::CListCtrl& files() { return files_; }
    bool Uploading() const { return upload_ != 0; }
    bool Notifying() const { return pass_ && pass_->Running(); }

    portui::BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    // True when the path is to be uploaded.
    bool AddFileRow(const QString& path);
    void StartFileUpload();
    portui::LRESULT OnUploadMessage(int msg, int param);
    void EnableSend(bool on);
    void CloseUpload();
    // Ends a running pass (its late states are dropped); the row being notified waits again.
    void StopNotifying();
    void RemoveTargets(bool all);
    void SetOkCaption(int text);

    portui::CListCtrl devices_, files_;
    portui::CImageList images_;
    fdui::COleDropTargetEx drop_;
    CTargetList targets_{devices_, TargetMode::Notice};
    CTransferRelay relay_;
    PLATLINK_HANDLE upload_ = 0;
    QString path_;
    int currentFile_ = -1;
    std::shared_ptr<CNoticePass> pass_;
    FileChooser chooser_;
    int timeoutMs_ = kReplyTimeoutMs;
    bool registered_ = false;
};

}  // namespace fdtransfer
