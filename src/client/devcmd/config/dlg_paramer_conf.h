#pragma once
// The device parameter dialog: the configuration plug-in chosen for a device shows
// its pages in the dialog's frame. In callback mode the pages exchange request and
// reply buffers with the device (the transparent configuration command, behind a
// modal loading popup) and move whole configuration files through the dialog; in
// file mode the dialog downloads the device's configuration file into a private
// temporary file, the plug-in edits it, and the configure button uploads the
// plug-in's changes as a parameter file and has the server set it on the device.
//
// Replies reach the dialog through a registered exchange token: each exchange gets a
// new token and its own wait event, so a reply that comes after its wait has ended
// neither reaches a later exchange nor a closed dialog.
#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "cfg_plugin.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "platlink/platlink.h"

namespace fdclient {
class CDlgLoading;
}

namespace fdcfg {

// A private temporary folder for configuration files (mode 0700, under the data
// root's tmp folder, no trailing '/'); empty on failure. The caller removes it.
std::string MakeConfigTempFolder();
// An empty file named `stem` plus an unguessable suffix in `folder`.
bool MakeConfigTempFile(const std::string& folder, const char* stem, std::wstring& path);
// Whether the parameter file a plug-in was asked to write is there and holds anything (a
// plug-in may answer that it saved and leave the file made ready for it empty).
bool ConfigFileWritten(const std::wstring& path);

// Sends the edited parameters to devices later, when they come online (edition 21's
// offline configuration sender): `first` is the device's downloaded configuration,
// `second` the file of changed parameters. Optional for the parameter dialog.
class IOfflineConfigSender {
public:
    virtual ~IOfflineConfigSender() = default;
    virtual void Run(portui::CWnd* parent, CPluginDeviceConfigEntity* plugin, const std::wstring& first,
                     const std::wstring& second) = 0;
};

class CDlgParamerConf : public fdui::CDlgPopupBase {
public:
    enum { IDD = 214 };
    static constexpr portui::UINT IDC_FRAME = 1198, IDC_SAVE_DEVICES = 1004, IDC_CONFIGURE = 1005, IDC_HINT = 1201,
                                  IDC_STATUS = 1170, IDC_HIDDEN1 = 1089, IDC_HIDDEN2 = 1090;
    static constexpr portui::UINT WM_DOWNLOAD_MSG = portui::WM_USER + 6403, WM_UPLOAD_MSG = portui::WM_USER + 6404,
                                  WM_SETCFG_MSG = portui::WM_USER + 6405,
                                  WM_TRANSPARENT_REPLY = portui::WM_USER + 6406,
                                  WM_SHOW_PLUGIN = portui::WM_USER + 6408;
    static constexpr portui::UINT_PTR kTimerTransfer = 7;
    // Error code of a length outside 0..1024, from a plug-in or a device.
    static constexpr int kErrBadLength = 1;
    // A configuration file is refused beyond this size.
    static constexpr uint64_t kMaxConfigFile = 16u << 20;
    // Error codes of a download the dialog refuses itself (each is its text's number):
    // the device's file is larger than kMaxConfigFile, or the local file could not
    // be written.
    static constexpr int kErrFileTooLarge = 60036, kErrFileWrite = 60037;

    explicit CDlgParamerConf(portui::CWnd* parent = nullptr);
    ~CDlgParamerConf() override;

    void SetDevice(fleetbase::DeviceId deviceId) { deviceId_ = deviceId; }
    void SetKind(int kind) { kind_ = kind; }
    // With edition 21 the save-to-devices button runs this sender (when given).
    void SetOfflineSender(IOfflineConfigSender* sender) { offlineSender_ = sender; }

    // The longest time a file transfer may go without moving (data, a progress that
    // advanced, its end) before it is stopped as failed (101); a status repeated
    // meanwhile does not count. 60 s unless tests shorten it.
    static void SetTransferIdleLimitMs(int ms);
    static int TransferIdleLimitMs();

    // The plug-in's callbacks.
    static int TransparentConfigCB(int type, const _tagMDVRParamBuf* request, _tagMDVRParamBuf* reply, void* user);
    static int ConfigFileCB(int upload, const char* path, void* user);
    int OnTransparentConfig(int type, const _tagMDVRParamBuf* request, _tagMDVRParamBuf* reply);
    int OnConfigFile(int upload, const char* path);

    // What the dialog shows and holds (tests and the opener read these).
    CPluginDeviceConfigEntity* plugin() const { return plugin_; }
    bool fileMode() const { return fileMode_; }
    int resultFlag() const { return result_; }
    int errorCode() const { return error_; }
    const std::wstring& downloadPath() const { return path1_; }
    const std::wstring& uploadPath() const { return path2_; }
    const std::string& tempFolder() const { return tempFolder_; }
    bool transferRunning() const { return dlHandle_ || ulHandle_ || setHandle_; }
    intptr_t viewHandle() const { return view_; }

    portui::BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnDestroy() override;
    void OnTimer(portui::UINT_PTR id) override;

    void OnConfigure();
    // Passes the parameters to vehicles chosen in a tree (file mode).
    void OnSaveToDevices();
    // The close check: false keeps the dialog open.
    bool CanClose();

private:
    void OnShowPlugin();
    bool StartDownload();
    bool StartUpload(const std::wstring& path);
    bool StartSetting();
    void OnDownloadMsg(int type, int param);
    void OnUploadMsg(int type, int param);
    void OnSetConfigMsg(int type, int param);
    // The end of the setting (2 set, 1 failed with `param`), from its last message or
    // from a start that failed.
    void SettingEnded(int type, int param);
    void StopDownload();
    void StopUpload();
    void StopSetting();
    void EnableButtons(bool enable);
    void EnableView(bool enable);
    void SetStatus(const QString& text);
    void EndFileWait();
    bool MakeTempFiles();
    void DeleteTempFiles();
    void Touch();
    static void DownloadData(void* data, int length, int offset, void* user);

    fleetbase::DeviceId deviceId_;
    int kind_ = 0;
    IOfflineConfigSender* offlineSender_ = nullptr;
    bool fileMode_ = false;
    CPluginDeviceConfigEntity* plugin_ = nullptr;
    std::wstring path1_, path2_, callbackDownload_;
    std::string tempFolder_;
    unsigned int serverFileId_ = 0;
    char serverFileName_[260] = {};
    std::mutex fileLock_;
    std::FILE* dlFile_ = nullptr;
    // set by the data callback when the download cannot be kept whole (an error code
    // above); the download then fails instead of finishing
    std::atomic<int> dlFault_{0};
    PLATLINK_HANDLE dlHandle_ = 0, ulHandle_ = 0, setHandle_ = 0;
    PLATLINK_HANDLE cmdHandle_ = 0;
    bool resumeSetting_ = false, resumeUpload_ = false;
    bool configureRunning_ = false;
    int result_ = 0;
    int error_ = 0;
    uintptr_t exchangeToken_ = 0;
    intptr_t view_ = 0;
    // the modal popup of a running exchange or file callback; null when none
    fdclient::CDlgLoading* exchangePopup_ = nullptr;
    fdclient::CDlgLoading* filePopup_ = nullptr;
    std::unique_ptr<fdclient::CDlgLoading> modeless_;
    int64_t lastTransferMsgMs_ = 0;
    // when the download's data callback last wrote data (on the platform's worker)
    std::atomic<int64_t> lastDataMs_{0};
    // the highest progress of the running setting (-1: none yet)
    int setProgress_ = -1;
    // the window is gone (closed under a waiting exchange, e.g. by a forced logout):
    // what the wait brings is no answer for the plug-in's page any more
    bool gone_ = false;
    fdui::CCxTextButton save_, configure_, close_, hidden1_, hidden2_;
};

// Runs the parameter dialog of a device modally (the device menu's command):
// kind 0 parameters, 1 encoding parameters. Loads the plug-ins on first use.
// `offline`: the edition 21 sender of the save-to-devices button (may be null).
int ShowParamConfig(portui::CWnd* parent, fleetbase::DeviceId deviceId, int kind, IOfflineConfigSender* offline = nullptr);

}  // namespace fdcfg
