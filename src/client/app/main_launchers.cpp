/*
 * Opens tool windows and modal tools on demand and runs two picture jobs: a live capture from a
 * vehicle's channel and the download of alarm pictures. Windows come from makers in a tool table
 * and are kept for reuse. A capture runs from a reserved file through a download object to a
 * window message whose handler finishes it; requests made meanwhile go to a shared schedule that a
 * timer drains. Alarm pictures are queued and fetched one by one behind a modal dialog, during
 * which these methods can be entered again. Running flags and a shared liveness flag protect the
 * state across that re-entry.
 */
#include "main_launchers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "client/alarm/capture_schedule.h"
#include "client/controls/client_helpers.h"
#include "client/devcmd/transfer/transfer_windows.h"
#include "client/record/media/dlg_download.h"
#include "client/topbar/dlg_snapshot.h"
#include "client/shell/lang_text.h"
#include "client/video/dlg_pane_preview.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/log_file.h"
#include "port/codepage.h"
#include "port/paths.h"

using namespace portui;

namespace {

// Clears a flag when it goes out of scope.
struct FlagGuard {
    bool& flag;
    // Sets the flag without looking at its old value, and the destructor clears it rather than
    // restoring it, so the launchers test the flag before they build the guard.
    explicit FlagGuard(bool& f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

}  // namespace

port::HWND CMainLaunchers::MainWnd() const { return main_ ? main_->GetSafeHwnd() : port::HWND(); }

// A missing link and a refused post end the same way: the message is logged and dropped, with no
// second try.
void CMainLaunchers::PostToEventPane(port::UINT msg, port::WPARAM w) {
    if (!links_ || !port::PostMessage(links_->EventPaneWnd(), msg, w, 0))
        CLogFileA::GetInstance()->WriteLog(2, "CMainLaunchers: message 0x%X did not reach the event pane", msg);
}

// The log entry is written even with no main window linked; the tip needs the link. The class name
// replaces a literal "%s" in the text, so the translated string is never used as a printf format.
void CMainLaunchers::NoMaker(const char* className) {
    CLogFileA::GetInstance()->WriteLog(1, "CMainLaunchers: the session has no maker of %s", className);
    QString text = QString::fromStdWString(LangText(90045));
    text.replace(QStringLiteral("%s"), QString::fromLatin1(className));
    if (links_) links_->ShowMsgTip(text.toStdWString());
}

// An id whose table entry is an empty function counts as missing, just like having no table, so
// callers only test for null. The pointer leads into the session's table and must not be kept
// beyond the call.
const ModalTool* CMainLaunchers::Modal(ModalId id) {
    const ModalTool* tool = table_ ? &table_->Modal(id) : nullptr;
    if (tool && *tool) return tool;
    NoMaker(ModalClassName(id));
    return nullptr;
}

void CMainLaunchers::Tip(int textId) {
    if (links_) links_->ShowMsgTip(LangText(textId));
    else CLogFileA::GetInstance()->WriteLog(2, "CMainLaunchers: tip %d with no main window", textId);
}

RecordPopupFields ReadRecordPopupFields(const _tagGPSVehicleAlarm& a) {
    RecordPopupFields f;
    // nParam[0] is byte 148 of the alarm, so nParam[1] is the 32-bit value at byte 152.
    f.value152 = a.nParam[1];
    std::wstring t = AnsiToWide(alarmrec::FieldText(a.szDesc, sizeof a.szDesc));
    // The limits here and below count wide characters after conversion, not bytes of the source
    // field.
    if (t.size() > 40) t.resize(40);
    f.text164 = std::move(t);
    // The field holds 320 bytes: the text never reads past it, whatever its length.
    std::wstring d = AnsiToWide(alarmrec::FieldText(a.szImgFile, sizeof a.szImgFile));
    if (d.size() > 512) d.resize(512);
    f.text428 = std::move(d);
    return f;
}

std::vector<uint8_t> RecordPopupInfo(const RecordPopupFields& fields) {
    // The size follows from the layout: 4 bytes of value, 40 units of 2 bytes up to offset 84,
    // then 512 bytes up to 596. The zero fill ends any text shorter than its field.
    std::vector<uint8_t> info(596, 0);
    std::memcpy(info.data(), &fields.value152, sizeof fields.value152);
    const std::u16string text = port::WideToUtf16(fields.text164);
    // Cut again although the text has at most 40 wide characters: one character outside the basic
    // plane takes two UTF-16 units. A text of 40 units or more fills the field and leaves no
    // terminating zero.
    std::memcpy(info.data() + 4, text.data(), std::min<size_t>(text.size(), 40) * sizeof(char16_t));
    const std::string file = port::WideToUtf8(fields.text428);
    // Copying at most 511 of the 512 bytes keeps the last one zero, so the file name stays
    // terminated.
    std::memcpy(info.data() + 84, file.data(), std::min<size_t>(file.size(), 511));
    return info;
}

_tagGPSFile AlarmPictureFile(const _tagGPSVehicleAlarm& a) { return PictureFileOfAlarm(a); }

int VehicleChannelOfDevice(FleetHandle vehicle, const fleetbase::DeviceIdno& device, int channel) {
    // the vehicle numbers its main device's channels first, then its other device's
    const char* main = vehicle ? COMMONVEHICLE_GetMainDevIDNO(vehicle) : nullptr;
    // The channel passes through unchanged when it is negative, when the vehicle or its main
    // device is unknown, and when the device is itself the main one.
    if (channel < 0 || !main || device.text == main) return channel;
    // If the count read here is 4, channel 1 of the other device becomes channel 5 of the vehicle.
    return channel + COMMONDEV_GetDevInt(COMMONVEHICLE_GetDevInfo(vehicle, 1), 2);
}

std::string SafePeerFileName(const std::string& peerPath) {
    // Both separators are searched because the peer may use either: "D:\pic\a.jpg" and "pic/a.jpg"
    // both give "a.jpg". Without a separator the whole string is the name.
    const size_t cut = peerPath.find_last_of("/\\");
    return port::CleanPathComponent(cut == std::string::npos ? peerPath : peerPath.substr(cut + 1));
}

std::string AlarmPictureLocalPath(const std::string& base, const _tagGPSFile& file) {
    const std::wstring folder = GetDownFilePath(port::Utf8ToWide(base).c_str(), &file);
    std::string dir = port::WideToUtf8(folder);
    // The folder is built partly from the file record, so it is checked against the base before
    // anything is joined to it. The joined path is checked once more below, and either refusal
    // gives an empty string.
    if (!port::IsUnder(base, dir)) return {};
    const auto joined = port::SafeJoin(dir, {SafePeerFileName(alarmrec::FieldText(file.szFileName, sizeof file.szFileName))});
    return joined && port::IsUnder(base, *joined) ? *joined : std::string();
}

CMainLaunchers::CMainLaunchers(CWnd* main, fdtransfer::CTransferWindows& transfers,
                               fdtopbar::CDlgSnapshot* snapshotViewer)
    : main_(main), transfers_(transfers), snapshotViewer_(snapshotViewer) {}

CMainLaunchers::~CMainLaunchers() {
    if (snapshot_) snapshot_->Stop();
    // an alarm picture's dialog still running ends (stopped) with the session
    *alive_ = false;
    // The dialog lives on the stack of FetchDevicePicture, so it is only told to end here. The
    // liveness flag must already be false by then: when DoModal returns, that method and
    // ShowDevicePicture leave without touching a member.
    if (pictureDialog_ && pictureDialog_->GetSafeHwnd()) pictureDialog_->EndDialog(IDCANCEL);
    // the pictures still due were the session's: the next one starts with none
    CCaptureSchedule::Instance().Clear();
    // A capture cut short by the session's end would otherwise leave this at 1, and OnCaptureTimer
    // of the next session would keep returning early.
    CCaptureSchedule::Instance().m_nBusy = 0;
}

// Each id has one slot, filled on first use. The launchers keep ownership, so callers get a plain
// pointer and must not delete it.
IToolWindow* CMainLaunchers::Ensure(ToolId id) {
    auto& slot = tools_[size_t(id)];
    if (!slot) {
        const ToolFactory* factory = table_ ? &table_->Maker(id) : nullptr;
        if (!factory || !*factory) {
            NoMaker(GetToolInfo(id).className);
            return nullptr;
        }
        slot = (*factory)(GetToolInfo(id).childOfMain ? main_ : nullptr);
        // A maker that returns nothing leaves the slot empty, so the next request tries again.
        if (!slot) return nullptr;
    }
    return slot.get();
}

bool CMainLaunchers::ShowTool(ToolId id, bool foregroundAndReport) {
    IToolWindow* tool = Ensure(id);
    if (!tool) return false;
    CWnd* w = tool->Wnd();
    if (!w) return false;
    // Read before the window is shown, since afterwards it would be true in both cases.
    const bool wasVisible = w->IsWindowVisible();
    if (!wasVisible) {
        // Only a hidden window is centred; one already open stays where the operator put it.
        w->CenterWindow();
        w->ShowWindow(SW_SHOW);
    }
    if (foregroundAndReport) w->BringWindowToTop();
    // With foregroundAndReport false the result is false even when the window was shown, so
    // callers can't take it as a sign of failure.
    return foregroundAndReport && wasVisible;
}

bool CMainLaunchers::ShowCmdSend() { return ShowTool(ToolId::CmdSend, false); }
bool CMainLaunchers::ShowTransDataSend() { return ShowTool(ToolId::TransDataSend, false); }
// a hidden transfer window starts with no targets, as from the device pane's menu
bool CMainLaunchers::ShowEquipmentPromote() { return transfers_.ShowEquipmentPromote(true); }
bool CMainLaunchers::ShowDevUpgrade() { return transfers_.ShowDevUpgrade(true); }
bool CMainLaunchers::ShowSendFileToDev() { return transfers_.ShowSendFileToDev(true); }
bool CMainLaunchers::ShowDevSendMessage() { return ShowTool(ToolId::DevSendMessage, true); }
bool CMainLaunchers::ShowAreaUpload() { return ShowTool(ToolId::AreaUpload, true); }
bool CMainLaunchers::ShowAdminRegion() { return ShowTool(ToolId::AdminRegion, false); }
bool CMainLaunchers::ShowKeshTalkBack() { return ShowTool(ToolId::KeshTalkBack, false); }
bool CMainLaunchers::ShowDevFence() { return ShowTool(ToolId::DevFence, false); }

// Uses the same window as ShowDevFence, but reads its content again first and returns true
// whenever the window exists, not only when it was visible already.
bool CMainLaunchers::ShowFenceAlarm() {
    IToolWindow* tool = Ensure(ToolId::DevFence);
    if (!tool || !tool->Wnd()) return false;
    tool->Refresh();
    if (!tool->Wnd()->IsWindowVisible()) {
        tool->Wnd()->CenterWindow();
        tool->Wnd()->ShowWindow(SW_SHOW);
    }
    tool->Wnd()->BringWindowToTop();
    return true;
}

bool CMainLaunchers::ShowDevInfo(fleetbase::DeviceId device) {
    IToolWindow* tool = Ensure(ToolId::DevInfo);
    if (!tool || !tool->Wnd()) return false;
    // Set before the window is shown, so it doesn't open on the previous device; a window already
    // open switches to the new one.
    tool->SetDevice(device);
    if (!tool->Wnd()->IsWindowVisible()) {
        tool->Wnd()->CenterWindow();
        tool->Wnd()->ShowWindow(SW_SHOW);
    }
    tool->Wnd()->BringWindowToTop();
    return true;
}

IToolWindow* CMainLaunchers::GetDlgSendCMD() { return Ensure(ToolId::SendCMD); }
IToolWindow* CMainLaunchers::GetDlgCmdSend() { return Ensure(ToolId::CmdSend); }
IToolWindow* CMainLaunchers::GetDlgAlarmPic() { return Ensure(ToolId::AlarmPic); }
IToolWindow* CMainLaunchers::GetDlgSendSMS() { return Ensure(ToolId::SendSMS); }

void CMainLaunchers::ShowDevSearchFence(const void* fence) {
    IToolWindow* tool = Ensure(ToolId::DevSearchFence);
    if (!tool || !tool->Wnd()) return;
    // A running search keeps its fence: the new one is refused with a tip, and the window is left
    // as it is.
    if (tool->IsSearching()) {
        Tip(27093);
        return;
    }
    tool->SetFence(fence);
    // An open window only refreshes for the new fence and keeps its place; a hidden one is
    // prepared, centred and brought to the front.
    if (tool->Wnd()->IsWindowVisible()) {
        tool->Refresh();
        return;
    }
    tool->Prepare();
    tool->Wnd()->CenterWindow();
    tool->Wnd()->ShowWindow(SW_SHOW);
    tool->Wnd()->BringWindowToTop();
}

void CMainLaunchers::ShowSendCmdForDevice() {
    IToolWindow* tool = Ensure(ToolId::SendCMD);
    // A visible window is left alone, so its device list is not filled again while the operator
    // works in it.
    if (!tool || !tool->Wnd() || tool->Wnd()->IsWindowVisible()) return;
    std::vector<std::pair<std::wstring, fleetbase::DeviceId>> devices;
    FleetHandle* all = nullptr;
    int count = 0;
    if (COMMONMGRDEV_GetAllDevMap(&all, count, 1, 256, 17) && all) {
        devices.reserve(size_t(count));
        // The handles are turned into names and ids here because the array is released right after
        // the loop.
        for (int i = 0; i < count; ++i) devices.emplace_back(COMMONDEV_GetDevStr(all[i], 1), fleetbase::DeviceIdOf(all[i]));
        LIBCOMMON_Release(all);
    }
    // Runs even when the query failed; the window then gets an empty list instead of the one from
    // last time.
    tool->FillDevices(devices);
    tool->Wnd()->CenterWindow();
    tool->Wnd()->ShowWindow(SW_SHOW);
}

void CMainLaunchers::CmdSendAddTarget(const fddevcmd::CmdTarget& target) {
    if (IToolWindow* t = Ensure(ToolId::CmdSend)) t->AddTarget(target, 0);
}
void CMainLaunchers::TransDataSendAddTarget(const fddevcmd::CmdTarget& target) {
    if (IToolWindow* t = Ensure(ToolId::TransDataSend)) t->AddTarget(target, 0);
}
void CMainLaunchers::EquipmentPromoteAddTarget(const fddevcmd::CmdTarget& target) {
    transfers_.EquipmentPromoteAddTarget(target);
}
void CMainLaunchers::DevUpgradeAddTarget(const fddevcmd::CmdTarget& target) { transfers_.DevUpgradeAddTarget(target); }
void CMainLaunchers::SendFileToDevAddTarget(const fddevcmd::CmdTarget& target) { transfers_.SendFileToDevAddTarget(target); }
void CMainLaunchers::AreaUploadAddTarget(const fddevcmd::CmdTarget& target) {
    if (IToolWindow* t = Ensure(ToolId::AreaUpload)) t->AddTarget(target, 1);
}

namespace {
// Gives the window only if it was made and still has a native handle. Area notices use this
// instead of Ensure, so a marker change never creates the upload window.
IToolWindow* Existing(const std::unique_ptr<IToolWindow>& t) { return t && t->Wnd() && t->Wnd()->m_hWnd ? t.get() : nullptr; }
}  // namespace

void CMainLaunchers::AreaUploadUpdateArea(const void* m) {
    // The first argument tells the kind of change: 0 updated, 1 added, 2 removed.
    if (IToolWindow* t = Existing(tools_[size_t(ToolId::AreaUpload)])) t->AreaChanged(0, m);
}
void CMainLaunchers::AreaUploadAddArea(const void* m) {
    if (IToolWindow* t = Existing(tools_[size_t(ToolId::AreaUpload)])) t->AreaChanged(1, m);
}
void CMainLaunchers::AreaUploadRemoveArea(const void* m) {
    if (IToolWindow* t = Existing(tools_[size_t(ToolId::AreaUpload)])) t->AreaChanged(2, m);
}
bool CMainLaunchers::IsAreaUploadBusy() {
    IToolWindow* t = Existing(tools_[size_t(ToolId::AreaUpload)]);
    return t && t->IsBusy();
}

int CMainLaunchers::ShowViewMgr(int windowIndex) {
    // The same flag covers ShowDoDevStatus and CaptureDevicePicture. It is tested before the
    // lookup, so a refused call gives no message about a missing maker, and its 0 looks like a
    // tool's own result of 0.
    if (busy_) return 0;
    const ModalTool* tool = Modal(ModalId::ViewMgr);
    if (!tool) return 0;
    FlagGuard guard(busy_);
    ModalArgs args;
    args.windowIndex = windowIndex;
    return (*tool)(args);
}

int CMainLaunchers::ShowDoDevStatus(fleetbase::DeviceId device, int status) {
    if (busy_) return 0;
    const ModalTool* tool = Modal(ModalId::DoDevStatus);
    if (!tool) return 0;
    FlagGuard guard(busy_);
    ModalArgs args;
    args.device = device;
    args.value = status;
    return (*tool)(args);
}

int CMainLaunchers::ShowParamConfig(fleetbase::DeviceId device, int page) {
    // A zero id is refused before the tool is looked up, so nothing is logged or shown for it.
    if (!device.value) return 0;
    const ModalTool* tool = Modal(ModalId::ParamConfig);
    if (!tool) return 0;
    ModalArgs args;
    args.device = device;
    args.value = page;
    return (*tool)(args);
}

std::string CMainLaunchers::MakeCaptureFile(fleetbase::VehicleId vehicleId, int channel) {
    std::string folder = captureFolder_;
    if (folder.empty()) folder = port::GetDataRoot() + "capture/";
    // The stem below is built by plain concatenation, so the folder must end with a slash.
    if (folder.back() != '/') folder += '/';
    port::MakeDirs(folder, 0700);
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId);
    // The vehicle's name becomes part of a path and is cleaned first; a vehicle without a handle
    // is named by its id number.
    const std::string name = port::CleanPathComponent(
        vehicle ? port::WideToUtf8(COMMONVEHICLE_GetDevStr(vehicle, 1)) : std::to_string(vehicleId.value));
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tm);
    // Channels count from 0 in the code and from 1 in the name: channel 0 of "Bus7" gives
    // "Bus7_1_" and the local time in fourteen digits.
    const std::string stem = folder + name + "_" + std::to_string(channel + 1) + "_" + stamp;
    // The first try has no suffix, then "_1" to "_999" follow, which bounds the search at 1000
    // names.
    for (int n = 0; n < 1000; ++n) {
        const std::string path = stem + (n ? "_" + std::to_string(n) : std::string()) + ".jpg";
        // made here, owner-only, never over an existing file or link
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only the descriptor is closed. The empty file stays and holds the name until the capture
        // fills it or OnCaptureDone removes it.
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Any error but an existing name, such as a folder that can't be written, would hit the
        // next name too, so the search ends.
        if (errno != EEXIST) break;
    }
    return {};
}

int CMainLaunchers::CaptureDevicePicture(fleetbase::VehicleId vehicle, int channel) {
    if (busy_) return 0;
    FlagGuard guard(busy_);
    // The request isn't lost: it goes into the schedule for OnCaptureTimer to take later. The
    // result is still 0, because no capture was started by this call.
    if (captureRunning_) {
        CCaptureSchedule::Instance().AddCapture(vehicle, channel, 1, 0);
        Tip(24011);
        return 0;
    }
    capturePath_ = MakeCaptureFile(vehicle, channel);
    // Nothing has been marked as running yet, so there is no state to undo.
    if (capturePath_.empty()) return 0;
    captureRunning_ = true;
    CCaptureSchedule::Instance().m_nBusy = 1;
    PostToEventPane(kMsgCaptureState, 2);
    snapshot_ = std::make_unique<fdrecord::CDownSnapshot>();
    snapshot_->SetPath(capturePath_);
    snapshot_->SetDevice(vehicle, channel);
    // The member starts as the alternate message, so the first capture uses 0x07E9, the second
    // 0x07F0, the third 0x07E9 again.
    captureMsg_ = captureMsg_ == kMsgCaptureDone ? kMsgCaptureDoneAlt : kMsgCaptureDone;
    snapshot_->SetNotify(MainWnd(), captureMsg_);
    captureVehicle_ = vehicle;
    captureChannel_ = channel;
    // A failed start is reported by the same message a failed session would send, so OnCaptureDone
    // does the cleanup for both. The method then still returns 1.
    if (!snapshot_->Start()) {
        // nothing will answer: the capture fails at once
        port::PostMessage(MainWnd(), captureMsg_, 1, 0);
    }
    return 1;
}

void CMainLaunchers::OnCaptureDone(WPARAM wParam, UINT message) {
    // Drops a notice that comes with no capture running or that carries the other message number,
    // which belongs to the previous capture.
    if (!captureRunning_ || message != captureMsg_) return;
    {
        FlagGuard guard(busy_);
        PostToEventPane(kMsgCaptureState, wParam);
    }
    captureRunning_ = false;
    std::string picture;
    if (snapshot_) {
        // Stopped before its file is moved or removed below, and its path is read while the object
        // still exists.
        snapshot_->Stop();
        picture = snapshot_->GetPath();
    }
    if (wParam == 3) {
        // a key frame was turned into a JPEG elsewhere: it takes the capture's name
        if (!picture.empty() && picture != capturePath_) {
            std::error_code ec;
            std::filesystem::rename(picture, capturePath_, ec);
            // A rename can't cross file systems, so a copy is the fallback. After a successful
            // rename the removal below finds nothing, which is no error.
            if (ec) std::filesystem::copy_file(picture, capturePath_, std::filesystem::copy_options::overwrite_existing, ec);
            std::filesystem::remove(picture, ec);
        }
        auto rec = std::make_unique<CapturePictureRecord>();
        rec->nDevID = captureVehicle_.value;
        rec->nChannel = captureChannel_;
        rec->nTextId = 33031;
        const std::u16string path = port::WideToUtf16(port::Utf8ToWide(capturePath_));
        // At most 259 of the 260 units are copied; the record starts zeroed, so the path stays
        // terminated.
        std::memcpy(rec->szPath, path.data(), std::min<size_t>(path.size(), 259) * sizeof(char16_t));
        // handed over at once (this is the window's own thread): the pane owns it when it
        // takes the message, and a pane already gone leaves it to be freed here, where a
        // post could be dropped with its record still waiting
        const port::HWND pane = links_ ? links_->EventPaneWnd() : port::HWND();
        if (pane && port::IsWindow(pane)) {
            port::SendMessage(pane, kMsgCapturePicture, reinterpret_cast<WPARAM>(rec.get()), 0);
            rec.release();  // the event pane owns it now
        }
    } else {
        std::error_code ec;
        // Removes the file MakeCaptureFile reserved, so a failed capture leaves no empty picture
        // behind.
        std::filesystem::remove(capturePath_, ec);
    }
    snapshot_.reset();
    // Once this is 0, OnCaptureTimer may start the next due entry.
    CCaptureSchedule::Instance().m_nBusy = captureRunning_ ? 1 : 0;
}

void CMainLaunchers::OnCaptureTimer() {
    // One entry at most is taken per tick, and none while a capture runs, so due entries are
    // worked off one after another.
    if (captureRunning_ || CCaptureSchedule::Instance().m_nBusy) return;
    CCaptureSchedule::Entry e;
    if (CCaptureSchedule::Instance().PopDue(&e)) CaptureDevicePicture(e.vehicle, e.nChannel);
}

namespace {

// An alarm picture's file download as the progress dialog runs it: the download's end
// (1 failed, 3 finished) reaches the dialog as the object's notice. The notice is
// posted to the dialog's window as it was when the download started: a late one for a
// dialog that has gone reaches nothing.
class AlarmPictureDownload final : public fdrecord::CDownObject {
public:
    AlarmPictureDownload(std::unique_ptr<IDownFile> down, const _tagGPSFile& file, std::wstring title)
        : down_(std::move(down)), file_(file), title_(std::move(title)) {}
    int Start() override {
        port::HWND wnd;
        port::UINT msg;
        {
            // Window and message are copied under the lock and captured by value, so the callback
            // needs neither the lock nor this object when it posts.
            std::lock_guard g(lock_);
            wnd = notifyWnd_;
            msg = notifyMsg_;
        }
        down_->SetMsgCallback([wnd, msg](int code) {
            // (a failure names no library error: the dialog says the download failed)
            if (code == 1 || code == 3) port::PostMessage(wnd, msg, WPARAM(code), code == 1 ? -1 : 0);
        });
        return down_->Start(file_, GetPath());
    }
    int Stop() override { return down_->Stop(); }
    std::wstring GetTitle() override { return title_; }

private:
    std::unique_ptr<IDownFile> down_;
    _tagGPSFile file_;
    std::wstring title_;
};

}  // namespace

void CMainLaunchers::ShowDevicePicture(const _tagGPSVehicleAlarm& alarm) {
    // Such alarms are passed over silently, with no tip and no log entry.
    if (alarm.nFileType == 2 || alarm.nParam[2] == 0) return;
    // the same picture asked again while it downloads or waits (its alarm pushed once
    // more) comes once: the download under way or waiting shows it
    const auto same = [&alarm](const _tagGPSVehicleAlarm& other) {
        return alarmrec::DevIdno(other) == alarmrec::DevIdno(alarm) &&
               alarmrec::FieldText(other.szImgFile, sizeof other.szImgFile) ==
                   alarmrec::FieldText(alarm.szImgFile, sizeof alarm.szImgFile) &&
               other.nParam[0] == alarm.nParam[0];
    };
    // Two requests are the same when device, picture file and nParam[0] all match. The one
    // downloading has left the queue, so it is compared separately.
    if ((pictureRunning_ && same(pictureCurrent_)) || std::any_of(pictureQueue_.begin(), pictureQueue_.end(), same)) {
        CLogFileA::GetInstance()->WriteLog(2, "alarm picture: already on its way, not fetched twice");
        return;
    }
    // one download at a time: a request while one runs waits its turn
    pictureQueue_.push_back(alarm);
    // The modal dialog lets further alarms arrive while the first call is still on the stack.
    // Those calls only queue their copy and return; the first call's loop fetches them.
    if (pictureRunning_) {
        CLogFileA::GetInstance()->WriteLog(2, "alarm picture: waits for the running download (%zu waiting)",
                                           pictureQueue_.size());
        return;
    }
    const std::shared_ptr<bool> alive = alive_;
    pictureRunning_ = true;
    while (!pictureQueue_.empty()) {
        pictureCurrent_ = pictureQueue_.front();
        pictureQueue_.pop_front();
        // FetchDevicePicture works on this local copy, because the member may be gone by the time
        // its dialog returns.
        const _tagGPSVehicleAlarm next = pictureCurrent_;
        FetchDevicePicture(next);
        if (!*alive) return;  // the session ended while the dialog ran
    }
    pictureRunning_ = false;
}

void CMainLaunchers::FetchDevicePicture(const _tagGPSVehicleAlarm& alarm) {
    const _tagGPSFile file = AlarmPictureFile(alarm);
    const std::string base = port::WideToUtf8(COMMONINI_ReadIniStr(22));
    const std::string path = AlarmPictureLocalPath(base, file);
    if (path.empty()) {
        CLogFileA::GetInstance()->WriteLog(2, "CMainLaunchers: alarm picture path refused");
        Tip(24004);
        return;
    }
    // The folder must exist before the download opens its file there.
    port::MakeDirs(std::filesystem::path(path).parent_path().string(), 0700);
    std::unique_ptr<IDownFile> down = CreateDownFile(1);
    if (!down) {
        CLogFileA::GetInstance()->WriteLog(1, "CMainLaunchers: no file download for the alarm picture");
        Tip(24004);
        return;
    }
    AlarmPictureDownload object(std::move(down), file, port::Utf8ToWide(SafePeerFileName(
                                                             alarmrec::FieldText(file.szFileName, sizeof file.szFileName))));
    object.SetPath(path);
    // modal, with its Stop button; it ends with IDOK only when the file came
    const std::shared_ptr<bool> alive = alive_;
    fdrecord::CDlgDownload dialog(main_);
    dialog.SetObject(&object);
    // Lets the destructor end the dialog while DoModal runs. It points to a local, so it is
    // cleared as soon as the dialog has returned.
    pictureDialog_ = &dialog;
    const bool finished = dialog.DoModal() == IDOK;
    // Must come before any use of a member: the launchers may have been destroyed while the dialog
    // ran.
    if (!*alive) return;
    pictureDialog_ = nullptr;
    object.Stop();
    if (!finished) return;  // failed (the dialog said so) or stopped by the operator
    // The result is ignored on purpose of the flow: a file that isn't a convertible frame stays as
    // it came and is shown that way.
    ConvertPictureFile(path);
    // the viewer names the vehicle of the alarm's device and the channel of the
    // alarm's picture (byte 148); a device the fleet does not know gets no viewer
    const fleetbase::DeviceIdno device(alarmrec::DevIdno(alarm));
    const FleetHandle vehicle = fleetbase::VehicleOfDevice(device);
    if (!vehicle) {
        CLogFileA::GetInstance()->WriteLog(2, "alarm picture of a device not in the fleet saved, not shown: %s", path.c_str());
        Tip(90044);
        return;
    }
    if (!snapshotViewer_) {
        CLogFileA::GetInstance()->WriteLog(2, "alarm picture saved, no viewer to show it: %s", path.c_str());
        return;
    }
    // nParam[0] counts the device's own channels, while the viewer is given the vehicle's number
    // for it.
    snapshotViewer_->SetDevChn(fleetbase::VehicleIdOf(vehicle), VehicleChannelOfDevice(vehicle, device, alarm.nParam[0]));
    snapshotViewer_->SetExtraTitle(QString());
    snapshotViewer_->UpdateCaption();
    snapshotViewer_->SetPicture(path);
    snapshotViewer_->CenterWindow();
    snapshotViewer_->ShowWindow(SW_SHOW);
}

// Turns a saved key frame into a JPEG under the same path, so callers keep using the name they
// have. False means the file couldn't be opened, wasn't converted or couldn't be replaced.
bool CMainLaunchers::ConvertPictureFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string jpeg;
    const bool ok = fdclient::IFrameFileToJpeg(f, &jpeg) != 0;
    // Closed before the copy below overwrites the same file.
    std::fclose(f);
    if (!ok) return false;
    std::error_code ec;
    std::filesystem::copy_file(jpeg, path, std::filesystem::copy_options::overwrite_existing, ec);
    std::filesystem::remove(jpeg);
    return !ec;
}

void CMainLaunchers::PostRecordPopup(const _tagGPSVehicleAlarm& alarm) {
    // The message is handled after this call returns, when the caller's alarm may be gone, so a
    // heap copy travels with it. OnRecordPopupMessage adopts that copy and frees it after the
    // popup.
    auto copy = std::make_unique<_tagGPSVehicleAlarm>(alarm);
    port::PostRecord(MainWnd(), kMsgRecordPopup, 0, std::move(copy));
}

void CMainLaunchers::OnRecordPopupMessage(LPARAM lParam) {
    if (auto rec = port::AdoptRecord<_tagGPSVehicleAlarm>(lParam)) ShowRecordPopup(*rec);
}

void CMainLaunchers::ShowRecordPopup(const _tagGPSVehicleAlarm& alarm) {
    const ModalTool* tool = Modal(ModalId::RecordPopup);
    if (!tool) return;
    const RecordPopupFields fields = ReadRecordPopupFields(alarm);
    // Holds only pointers to the caller's alarm and the local fields, so it is valid just for the
    // length of the tool's call.
    const RecordPopupArg arg{&alarm, &fields};
    ModalArgs args;
    args.value = 32;
    args.record = &arg;
    (*tool)(args);
}

void CMainLaunchers::ShowRecordPopupEx(const _tagGPSVehicleAlarm& alarm) {
    const ModalTool* tool = Modal(ModalId::RecordPopup);
    if (!tool) return;
    ModalArgs args;
    // Kind 34 gets the alarm itself as its record, while kind 32 gets a RecordPopupArg. The tool
    // must check this value before it casts the untyped pointer.
    args.value = 34;
    args.record = &alarm;
    (*tool)(args);
}
