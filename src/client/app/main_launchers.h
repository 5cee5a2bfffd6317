#pragma once
// The main window's launchers of its shared tool windows (one instance each, made on
// first use), its modal tools, the single device picture capture with its queue,
// the alarm picture download and the alarm record popups.
#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "client/alarm/alarm_record.h"
#include "client/devcmd/cmd_target.h"
#include "picture_download.h"
#include "client/record/media/down_snapshot.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "tool_windows.h"
#include "port/ui/portui.h"

namespace fdtransfer {
class CTransferWindows;
}
namespace fdtopbar {
class CDlgSnapshot;
}

// Messages of the main window handled here.
inline constexpr port::UINT kMsgCaptureDone = 0x07E9;      // wParam 1 failed, 3 finished
// Captures alternate between the two: a late word of the previous capture (its
// session may report its end after the picture was finished) never ends the next one.
inline constexpr port::UINT kMsgCaptureDoneAlt = 0x07F0;
inline constexpr port::UINT kMsgCaptureState = 0x07EA;     // to the event pane
inline constexpr port::UINT kMsgCapturePicture = 0x07EB;   // to the event pane, wParam the picture record
inline constexpr port::UINT kMsgRecordPopup = 0x3500;      // lParam the record copy

// The picture record the event pane gets with 0x07EB (552 bytes; it owns it).
#pragma pack(push, 1)
struct CapturePictureRecord {
    uint8_t reserved[16] = {};
    int32_t nDevID = 0;       // 16 the vehicle id
    int32_t nChannel = 0;     // 20
    int32_t nTextId = 0;      // 24
    uint8_t reserved28[4] = {};
    char16_t szPath[260] = {};  // 32
};
#pragma pack(pop)
static_assert(sizeof(CapturePictureRecord) == 552);

// The fields an alarm record popup shows, read within the record's fields.
struct RecordPopupFields {
    int32_t value152 = 0;
    std::wstring text164;  // at most 40 characters of the 256-byte field
    std::wstring text428;  // at most 512 characters, never past the 320-byte field
};
RecordPopupFields ReadRecordPopupFields(const _tagGPSVehicleAlarm& alarm);
// What the record popup of kind 32 is handed (the modal tool's record).
struct RecordPopupArg {
    const _tagGPSVehicleAlarm* alarm;
    const RecordPopupFields* fields;
};
// The 596-byte information record of the kind-32 popup: the value (int32 at 0), the
// text of byte 164 (40 UTF-16 units at 4) and the text of byte 428 (512 bytes at 84,
// narrow), each cut to its field and zero-filled.
std::vector<uint8_t> RecordPopupInfo(const RecordPopupFields& fields);

// The file record of an alarm's picture (file path at 428, times at 424): the video
// windows' mapping, one for both.
_tagGPSFile AlarmPictureFile(const _tagGPSVehicleAlarm& alarm);
// The vehicle's number of a channel a device of `vehicle` numbers `channel` (the
// vehicle counts its main device's channels first); a negative channel stays as it is.
int VehicleChannelOfDevice(FleetHandle vehicle, const fleetbase::DeviceIdno& device, int channel);
// The last component of a peer's file path (either separator), cleaned for use as a
// local file name.
std::string SafePeerFileName(const std::string& peerPath);
// The local path of a downloaded alarm picture under `base`; empty when the result
// would leave `base`.
std::string AlarmPictureLocalPath(const std::string& base, const _tagGPSFile& file);

// What the launchers ask of the main window and the event pane.
class ILauncherLinks {
public:
    virtual ~ILauncherLinks() = default;
    // Capture state (0x07EA) and captured pictures (0x07EB) are posted there.
    virtual port::HWND EventPaneWnd() const = 0;
    virtual void ShowMsgTip(const std::wstring& text) = 0;
};

class CMainLaunchers {
public:
    // The upgrade and file windows are the transfer windows' own: the launchers show
    // them through `transfers`. A downloaded alarm picture is shown in the snapshot
    // viewer when there is one (none: it is only saved).
    CMainLaunchers(portui::CWnd* main, fdtransfer::CTransferWindows& transfers,
                   fdtopbar::CDlgSnapshot* snapshotViewer = nullptr);
    ~CMainLaunchers();

    // The main window's tip and the event pane (linked by the wiring; until then a
    // tip or a capture notice is only written to the log). Unlinked with nullptr.
    void Link(ILauncherLinks* links) { links_ = links; }
    bool IsLinked() const { return links_ != nullptr; }
    // The session's tool table (set by the session's wiring, unset with nullptr before
    // it goes); the windows made from it stay with the launchers.
    void SetTools(const ToolTable* tools) { table_ = tools; }
    bool HasTools() const { return table_ != nullptr; }

    // Show operations. Those that report it return true when the window was visible
    // already; every one returns false when the window is not available.
    bool ShowCmdSend();
    bool ShowTransDataSend();
    bool ShowEquipmentPromote();
    bool ShowDevUpgrade();
    bool ShowSendFileToDev();
    bool ShowDevSendMessage();
    bool ShowDevInfo(fleetbase::DeviceId device);
    IToolWindow* GetDlgSendCMD();
    IToolWindow* GetDlgCmdSend();
    IToolWindow* GetDlgAlarmPic();
    IToolWindow* GetDlgSendSMS();
    void ShowDevSearchFence(const void* fence);
    bool ShowDevFence();
    // The fence alarm window of the Settings menu and the further-functions popup: the
    // fence bindings, read again, shown centred in front.
    bool ShowFenceAlarm();
    bool ShowKeshTalkBack();
    bool ShowAreaUpload();
    bool ShowAdminRegion();
    void ShowSendCmdForDevice();

    // Add-target operations: the window is made when needed and given the target.
    void CmdSendAddTarget(const fddevcmd::CmdTarget& target);
    void TransDataSendAddTarget(const fddevcmd::CmdTarget& target);
    void EquipmentPromoteAddTarget(const fddevcmd::CmdTarget& target);
    void DevUpgradeAddTarget(const fddevcmd::CmdTarget& target);
    void SendFileToDevAddTarget(const fddevcmd::CmdTarget& target);
    void AreaUploadAddTarget(const fddevcmd::CmdTarget& target);
    void AreaUploadUpdateArea(const void* marker);
    void AreaUploadAddArea(const void* marker);
    void AreaUploadRemoveArea(const void* marker);
    bool IsAreaUploadBusy();

    // Modal tools (each refused while another runs).
    int ShowViewMgr(int windowIndex);
    int ShowDoDevStatus(fleetbase::DeviceId device, int status);
    int ShowParamConfig(fleetbase::DeviceId device, int page);

    // Picture capture of a vehicle's channel (0-based): 1 when a capture was started.
    int CaptureDevicePicture(fleetbase::VehicleId vehicle, int channel);
    // Handler of 0x07E9 and 0x07F0 (`message`: which of them came).
    void OnCaptureDone(port::WPARAM wParam, port::UINT message = kMsgCaptureDone);
    // Timer 17: the next due capture of the schedule when none runs.
    void OnCaptureTimer();
    bool captureRunning() const { return captureRunning_; }
    // Where capture pictures are written (a private folder of the data root by default).
    void SetCaptureFolder(const std::string& folder) { captureFolder_ = folder; }
    // The file a capture of (vehicle name, channel) writes at this second: the name
    // gets "_1", "_2" ... when one of the same second exists.
    std::string MakeCaptureFile(fleetbase::VehicleId vehicle, int channel);

    // Alarm picture: downloads it in the modal download dialog (its Stop button ends
    // it) and shows it in the snapshot viewer with the alarm's vehicle and channel. A
    // request while a download runs waits its turn; they run in the order asked.
    void ShowDevicePicture(const _tagGPSVehicleAlarm& alarm);
    size_t PicturesWaiting() const { return pictureQueue_.size(); }
    static bool ConvertPictureFile(const std::string& path);

    // Alarm record popups.
    void PostRecordPopup(const _tagGPSVehicleAlarm& alarm);
    void OnRecordPopupMessage(port::LPARAM lParam);
    void ShowRecordPopup(const _tagGPSVehicleAlarm& alarm);
    void ShowRecordPopupEx(const _tagGPSVehicleAlarm& alarm);

    // The tool window of an id, made when missing; null when it is not available.
    IToolWindow* Ensure(ToolId id);

private:
    bool ShowTool(ToolId id, bool foregroundAndReport);
    void FetchDevicePicture(const _tagGPSVehicleAlarm& alarm);
    void EndCapture();
    port::HWND MainWnd() const;
    void PostToEventPane(port::UINT msg, port::WPARAM w);
    void Tip(int textId);
    // A window the session's table has no maker for (a session that starts has them
    // all): logged and told with its name.
    void NoMaker(const char* className);
    const ModalTool* Modal(ModalId id);

    portui::CWnd* main_;
    ILauncherLinks* links_ = nullptr;
    const ToolTable* table_ = nullptr;
    fdtransfer::CTransferWindows& transfers_;
    fdtopbar::CDlgSnapshot* snapshotViewer_;
    std::array<std::unique_ptr<IToolWindow>, size_t(ToolId::Count)> tools_;
    bool busy_ = false;
    bool captureRunning_ = false;
    port::UINT captureMsg_ = kMsgCaptureDoneAlt;  // the running capture's message
    fleetbase::VehicleId captureVehicle_;
    int captureChannel_ = 0;
    std::string capturePath_, captureFolder_;
    std::unique_ptr<fdrecord::CDownSnapshot> snapshot_;
    // the alarm pictures asked for and not yet fetched, the one running's dialog
    std::deque<_tagGPSVehicleAlarm> pictureQueue_;
    _tagGPSVehicleAlarm pictureCurrent_{};  // the one downloading while pictureRunning_
    bool pictureRunning_ = false;
    portui::CDialog* pictureDialog_ = nullptr;
    // false once the launchers have gone (a modal run on the stack looks before it
    // touches them again)
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
