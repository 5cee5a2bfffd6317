/*
 * Runs a state machine that uploads one parameter file and then applies it to the listed vehicles
 * one at a time. OnConfigure starts, stops or resumes it; platform callbacks post messages to the
 * window, and OnUploadMsg and OnSetMsg move the run on, the first into the device loop and the
 * second to the next row. Both transfer kinds share one token and one idle timer, which works
 * because only one transfer is open at a time. Rows are tied to vehicles by the vehicle id in
 * their item data, and the hidden marker column decides which rows a later run skips.
 */
#include "dlg_paramer_mut_conf.h"
#include "dlg_paramer_conf.h"
#include "dlg_paramer_conf_dev_sel.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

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
    // The static's initialiser runs once, so the template is registered by the first dialog built.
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

// The running transfers by token: a platform callback finds the window its transfer
// belongs to here, so the message it posts carries the transfer's own token; a token
// retired when its transfer was stopped gets nothing posted.
std::mutex g_tokenLock;
// Token to window, shared by the callbacks and the dialogs; g_tokenLock has to be held for each
// access.
std::map<uintptr_t, HWND> g_tokens;
// Starts at 1 so that 0 stays free to mean no transfer; tokens count up and are not handed out
// again, so a late message cannot match a newer transfer.
uintptr_t g_nextToken = 1;

uintptr_t NewToken(HWND window) {
    std::lock_guard g(g_tokenLock);
    const uintptr_t token = g_nextToken++;
    g_tokens[token] = window;
    return token;
}
void RetireToken(uintptr_t token) {
    std::lock_guard g(g_tokenLock);
    g_tokens.erase(token);
}
// type in the high half of lParam, the parameter (error code or percent) in the low half
LPARAM Pack(int type, int param) { return LPARAM((int64_t(type) << 32) | int64_t(uint32_t(param))); }
// The shift brings back the type and the mask the parameter. Type 3 with parameter 45 is packed as
// 0x30000002D and comes back as 3 and 45. Pack's uint32_t cast keeps a negative parameter from
// spilling its sign into the type half, so -1 also survives the trip.
int TypeOf(LPARAM l) { return int(int64_t(l) >> 32); }
int ParamOf(LPARAM l) { return int(uint32_t(uint64_t(l) & 0xFFFFFFFFu)); }

// The user value is a token, not a dialog pointer, so a callback that comes after the dialog is
// gone finds no entry and returns. The window is copied under the lock and the message posted
// after it is released. A token can be retired between the two, or while the message waits in the
// queue, which is why the handlers compare the token again.
void PostByToken(UINT message, int msg, int param, void* user) {
    const auto token = reinterpret_cast<uintptr_t>(user);
    HWND window = 0;
    {
        std::lock_guard g(g_tokenLock);
        const auto it = g_tokens.find(token);
        if (it == g_tokens.end()) return;
        window = it->second;
    }
    port::PostMessage(window, message, WPARAM(token), Pack(msg, param));
}
void OnUploadCB(int msg, int param, void* user) { PostByToken(CDlgParamerMutConf::WM_UPLOAD_MSG, msg, param, user); }
void OnSetCB(int msg, int param, void* user) { PostByToken(CDlgParamerMutConf::WM_SETCFG_MSG, msg, param, user); }

// A steady clock, so setting the system time neither ends a transfer early nor keeps a dead one
// waiting.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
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
    // Arrives while OnSelectDevices is still inside the selection dialog's DoModal. The list in
    // lParam can be ignored, as it is the one ids_ points to.
    MapMessage(WM_DEVICES_ADDED, [this](WPARAM, LPARAM) {
        OnDevicesAdded();
        return LRESULT(0);
    });
    // The window's half of the callbacks: wParam brings the token, lParam the packed type and
    // parameter.
    MapMessage(WM_UPLOAD_MSG, [this](WPARAM w, LPARAM l) {
        OnUploadMsg(uintptr_t(w), TypeOf(l), ParamOf(l));
        return LRESULT(0);
    });
    MapMessage(WM_SETCFG_MSG, [this](WPARAM w, LPARAM l) {
        OnSetMsg(uintptr_t(w), TypeOf(l), ParamOf(l));
        return LRESULT(0);
    });
}

CDlgParamerMutConf::~CDlgParamerMutConf() {
    // Both calls do nothing when OnDestroy has already closed the transfers. Only the file and
    // folder that SetPaths created are removed; the changed-parameters file belongs to the caller.
    StopUpload();
    StopSetting();
    if (!allPath_.empty()) ::unlink(port::WideToUtf8(allPath_).c_str());
    if (!tempFolder_.empty()) ::rmdir(tempFolder_.c_str());
}

bool CDlgParamerMutConf::SetPaths(const std::wstring& source, const std::wstring& changed) {
    // The source path is only checked for being empty and is not kept.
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
    // A failed save is taken to mean that there are no changed parameters: that choice is disabled
    // for the dialog's lifetime and the other one preselected. mode_ is set by hand, because
    // checking the radio from code does not run its command. Otherwise mode_ stays -1 until the
    // operator chooses.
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
    // An id whose vehicle is not found gets no row, so the list can be shorter than ids_.
    for (fleetbase::DeviceId id : *ids_) AddRow(id);
}

void CDlgParamerMutConf::AddRow(fleetbase::DeviceId deviceId, bool added) {
    const FleetHandle vehicle = fleetbase::VehicleOfDevice(deviceId);
    if (!vehicle) return;
    const int row = list_.InsertItem(list_.GetItemCount(), QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 1)),
                                     COMMONDEVIMG_GetDevIcon(vehicle));
    if (row < 0) return;
    QString type;
    // The order decides when several attributes are set. With 52 zero and both 54 and 55 set, a
    // vehicle shows text 69429 when the list is first filled but "MDVR" when it was added later.
    if (COMMONVEHICLE_GetDevInt(vehicle, 52) || (added && COMMONVEHICLE_GetDevInt(vehicle, 55))) type = QStringLiteral("MDVR");
    else if (COMMONVEHICLE_GetDevInt(vehicle, 54)) type = Tx(69429);
    list_.SetItemText(row, kType, type);
    list_.SetItemText(row, kState, Tx(60016));
    // The vehicle id, not the row number, is what progress, deletion and duplicate checks look up,
    // so it stays valid when rows move.
    list_.SetItemData(row, UINT_PTR(COMMONVEHICLE_GetDevInt(vehicle, 1)));
}

void CDlgParamerMutConf::OnChangedMode() {
    mode_ = 0;
    if (plugin_) plugin_->SaveLocalCfgFile(&changedPath_, 1);
}

void CDlgParamerMutConf::OnAllMode() { mode_ = 1; }

void CDlgParamerMutConf::ResetRows(bool onlyUnset) {
    for (int row = 0; row < list_.GetItemCount(); ++row) {
        // With onlyUnset, rows marked as set keep their progress, state and marker, and NextDevice
        // then passes over them.
        if (onlyUnset && list_.GetItemText(row, kMarker) == kSuccess) continue;
        list_.SetItemText(row, kProgress, QString());
        list_.SetItemText(row, kState, Tx(60016));
        list_.SetItemText(row, kMarker, QString());
    }
}

// The rows a new press starts from: a mode not run to its end yet starts every row
// afresh; a retry in the mode last finished keeps the rows already set.
void CDlgParamerMutConf::ResetRowsForMode() {
    const bool done = mode_ == 1 ? allDone_ : changedDone_;
    if (!done && lastMode_ != mode_) ResetRows(false);
    else if (lastMode_ == mode_) ResetRows(true);
}

int CDlgParamerMutConf::RowOfVehicle(fleetbase::VehicleId vehicleId) const {
    for (int row = 0; row < list_.GetItemCount(); ++row)
        if (fleetbase::VehicleId(int32_t(list_.GetItemData(row))) == vehicleId) return row;
    return -1;
}

void CDlgParamerMutConf::SetCaption(bool running) { configure_.SetText(Tx(running ? 60012 : 60007)); }

// The order of the tests matters: stopping comes first because the same button starts and stops,
// and the mode and the list are checked before a halted run may resume, so a list emptied
// meanwhile cannot be resumed.
void CDlgParamerMutConf::OnConfigure() {
    // while a run goes, the button stops it (never a second run over the first)
    if (running()) {
        StopRun();
        return;
    }
    if (mode_ < 0) {
        fdclient::ShowMsgTipById(60028);
        return;
    }
    if (list_.GetItemCount() == 0) {
        fdclient::ShowMsgTipById(60015);
        return;
    }
    if (state_ == RunState::Stopping) {
        ResumeRun();
        return;
    }
    // A first run in a mode takes the upload path: after a finished run in mode 0, lastMode_ is 0
    // and allDone_ false, so mode 1 resets all rows, saves and uploads. If vehicles are then added
    // in the mode last finished, its flag is cleared but lastMode_ still equals mode_, so the
    // upload is skipped and only the unmarked rows are set.
    const bool done = mode_ == 1 ? allDone_ : changedDone_;
    if (!done && lastMode_ != mode_) {
        // a new save and upload in this mode
        ResetRows(false);
        if (plugin_) plugin_->SaveLocalCfgFile(&ModeFile(), 1);
        SetCaption(true);
        EnableControls(false);
        StartUpload();
        return;
    }
    // the file of the mode is on the server already: set it where it is not yet
    if (lastMode_ == mode_) ResetRows(true);
    SetCaption(true);
    StartDeviceLoop();
}

void CDlgParamerMutConf::StopRun() {
    if (state_ == RunState::Setting) {
        StopSetting();
        // StopSetting leaves settingVehicle_ alone, so the halted vehicle's row can still be
        // found. It gets no success marker and is therefore set again on resume.
        const int row = RowOfVehicle(settingVehicle_);
        if (row >= 0) list_.SetItemText(row, kState, Tx(60012));
        resume_ = Resume::Setting;
    } else if (state_ == RunState::Uploading) {
        StopUpload();
        SetStatus(Tx(60011));
        resume_ = Resume::Upload;
    } else {
        return;
    }
    state_ = RunState::Stopping;
    SetCaption(false);
    EnableControls(true);
}

void CDlgParamerMutConf::ResumeRun() {
    // Taken and cleared before anything starts, because StartUpload may store a new resume point
    // when it fails.
    const Resume what = resume_;
    resume_ = Resume::None;
    if (what == Resume::Setting) {
        SetCaption(true);
        // The loop starts again at the first row, not at the halted one. With row 0 set, row 1
        // failed and row 2 halted, resuming tries 1 and then 2.
        StartDeviceLoop();
    } else if (what == Resume::Upload) {
        SetCaption(true);
        EnableControls(false);
        StartUpload();
    } else {
        // a run that ended on a failure: this press only brings the window back to rest
        ResetRowsForMode();
        state_ = RunState::Idle;
        SetCaption(false);
        EnableControls(true);
    }
}

void CDlgParamerMutConf::StartUpload() {
    PLATLINK_HANDLE h = 0;
    const std::string path = port::WideToUtf8(ModeFile());
    if (!ConfigFileWritten(ModeFile())) {
        // the plug-in wrote no parameters (it may answer success and write nothing):
        // nothing goes to any vehicle, and the next press saves and tries again
        state_ = RunState::Idle;
        SetCaption(false);
        EnableControls(true);
        fdclient::ShowMsgTipById(40226);
        return;
    }
    int failed = 0;
    // A refused open has no code of its own and is reported as 101; a refused start reports the
    // value it returned.
    if (PLATLINK_ULOpenDevParamFile(&h, path.c_str()) != 0 || !h) {
        failed = 101;
    } else {
        uploadHandle_ = h;
        // Handle and token are stored before the start, since callbacks may come as soon as the
        // transfer runs. They only post, so their messages are handled after this method has
        // returned and state_ is Uploading.
        token_ = NewToken(m_hWnd);
        PLATLINK_ULSetUploadMsgCB(h, reinterpret_cast<void*>(token_), &OnUploadCB);
        if (const int r = PLATLINK_ULStartUpload(h); r != 0) {
            // Retires the token and closes the handle, so the halted state below holds no open
            // transfer.
            StopUpload();
            failed = r;
        }
    }
    if (failed) {
        // a start refused at once: said, and the next press tries the upload again
        state_ = RunState::Stopping;
        resume_ = Resume::Upload;
        SetCaption(false);
        EnableControls(true);
        fdclient::ShowMsgTip(QString::fromStdWString(IDIRErrorString(failed)));
        return;
    }
    state_ = RunState::Uploading;
    Touch();
}

void CDlgParamerMutConf::OnUploadMsg(uintptr_t token, int type, int param) {
    // Messages queued before a stop still arrive afterwards; the old token or the changed state
    // drops them.
    if (state_ != RunState::Uploading || token != token_ || !uploadHandle_) return;
    Touch();
    // Types are 1 for a failure with its code, 2 for finished and 3 for a percentage; OnSetMsg
    // uses the same numbers.
    if (type == 1) {
        // the upload stays open until the operator presses the button again
        fdclient::ShowMsgTip(QString::fromStdWString(IDIRErrorString(param)));
    } else if (type == 2) {
        SetStatus(Tx(60005));
        std::memset(serverFileName_, 0, sizeof serverFileName_);
        // The server's id and name for the file have to be read while the handle is open, so
        // before StopUpload. Each device setting in NextDevice is opened with them.
        PLATLINK_ULGetDestFileName(uploadHandle_, &serverFileId_, serverFileName_);
        StopUpload();
        SetStatus(Tx(60009));
        StartDeviceLoop();
    } else if (type == 3) {
        SetStatus(Tx(60026) + QString::number(param) + QStringLiteral("%"));
    }
}

void CDlgParamerMutConf::StartDeviceLoop() {
    // NextDevice advances before it reads, so -1 makes row 0 the first one.
    cursor_ = -1;
    state_ = RunState::Setting;
    NextDevice();
}

// Starts the setting for the next unmarked row and returns; that transfer's final message calls
// this again through OnSetMsg, which keeps it to one vehicle at a time. A row that cannot start
// gets an error text and the loop goes on at once, so one bad vehicle does not hold up the rest.
// cursor_ is a plain row index, so rows must not be removed during a run; the disabled buttons and
// the running() tests in OnDelete and OnClear see to that.
void CDlgParamerMutConf::NextDevice() {
    EnableControls(false);
    for (;;) {
        ++cursor_;
        if (cursor_ >= list_.GetItemCount()) {
            Finish();
            return;
        }
        const int row = cursor_;
        if (list_.GetItemText(row, kMarker) == kSuccess) continue;
        const fleetbase::VehicleId vehicleId(int32_t(list_.GetItemData(row)));
        list_.SetItemText(row, kState, Tx(60023));
        const FleetHandle dev = MainDevice(fleetbase::VehicleHandle(vehicleId));
        const char* idno = dev ? COMMONDEV_GetIDNOForChar(dev) : nullptr;
        PLATLINK_HANDLE h = 0;
        // A vehicle without a device, or a device with no id text, is handled like a refused open.
        if (!idno || !*idno || PLATLINK_ULOpenSetDevCfg(&h, idno, serverFileId_, serverFileName_) != 0 || !h) {
            list_.SetItemText(row, kState, QString::fromStdWString(GETErrorString(1)));
            continue;
        }
        setHandle_ = h;
        token_ = NewToken(m_hWnd);
        settingVehicle_ = vehicleId;
        // Below any percentage, so that even a first report of 0 counts as an advance and restarts
        // the idle watch.
        setProgress_ = -1;
        PLATLINK_ULSetSetDCfgMsgCB(h, reinterpret_cast<void*>(token_), &OnSetCB);
        // The result reads the other way round from the upload's start, where 0 is success.
        if (PLATLINK_ULStartSetDevCfg(h) == 0) {  // nonzero: started
            StopSetting();
            list_.SetItemText(row, kState, QString::fromStdWString(GETErrorString(1)));
            continue;
        }
        state_ = RunState::Setting;
        Touch();
        return;
    }
}

QString CDlgParamerMutConf::Summary() const {
    // every listed vehicle counts: set in this run or an earlier one, or not (its row
    // keeps the reason)
    int took = 0, refused = 0;
    for (int row = 0; row < list_.GetItemCount(); ++row) {
        if (list_.GetItemText(row, kMarker) == kSuccess) ++took;
        else ++refused;
    }
    // With five rows of which three are marked, the text gets 3 and then 2.
    return Tx(60039).arg(took).arg(refused);
}

void CDlgParamerMutConf::Finish() {
    StopSetting();
    state_ = RunState::Idle;
    resume_ = Resume::None;
    const QString summary = Summary();
    SetStatus(summary);
    SetCaption(false);
    EnableControls(true);
    fdclient::ShowMsgTip(summary);
    // Set only here, so a halted run does not count as finished. A run in which some vehicles
    // failed does count: the next press in the same mode retries just those, without another
    // upload.
    lastMode_ = mode_;
    if (mode_ == 1) allDone_ = true;
    else changedDone_ = true;
}

void CDlgParamerMutConf::OnSetMsg(uintptr_t token, int type, int param) {
    // only the running setting's own messages count, and they go to its vehicle's row
    if (state_ != RunState::Setting || token != token_ || !setHandle_) return;
    const int row = RowOfVehicle(settingVehicle_);
    if (type == 3) {
        // The row shows each percentage, but only a higher one restarts the watch: 40, 40, 41
        // restarts it at the first 40 and at 41.
        if (param > setProgress_) {
            setProgress_ = param;
            Touch();
        }
        if (row >= 0) list_.SetItemText(row, kProgress, QString::number(param) + QStringLiteral("%"));
        return;
    }
    if (type != 1 && type != 2) return;
    Touch();
    // Closed before NextDevice, which overwrites the handle and the token with those of the next
    // transfer.
    StopSetting();
    if (type == 2) {
        if (row >= 0) {
            list_.SetItemText(row, kProgress, QStringLiteral("100%"));
            list_.SetItemText(row, kState, Tx(60019));
            list_.SetItemText(row, kMarker, kSuccess);
        }
        // Reaches Finish when this was the last row left to set.
        NextDevice();
    } else if (param == 2) {
        // the run ends here; the next press brings the window back to rest
        if (row >= 0) list_.SetItemText(row, kState, QString::fromStdWString(GETErrorString(2)));
        state_ = RunState::Stopping;
        resume_ = Resume::None;
        SetStatus(Tx(60006) + QStringLiteral(". ") + Summary());
        fdclient::ShowMsgTip(QString::fromStdWString(GETErrorString(2)));
    } else {
        if (row >= 0) list_.SetItemText(row, kState, QString::fromStdWString(GETErrorString(param)));
        NextDevice();
    }
}

void CDlgParamerMutConf::Touch() {
    lastMsgMs_ = NowMs();
    // Setting a timer id that is already active replaces it, so repeated calls leave one timer. It
    // ticks every 200 ms, and a silent transfer is noticed at the first tick at or past the limit.
    SetTimer(kTimerIdle, 200);
}

void CDlgParamerMutConf::OnTimer(UINT_PTR id) {
    if (id != kTimerIdle) {
        fdui::CDlgPopupBase::OnTimer(id);
        return;
    }
    // The timer is not stopped where a run ends or halts; the next tick finds nothing running and
    // removes it here.
    if (!running()) {
        KillTimer(kTimerIdle);
        return;
    }
    if (NowMs() - lastMsgMs_ < CDlgParamerConf::TransferIdleLimitMs()) return;
    // nothing heard for too long: the transfer counts as failed with 101
    KillTimer(kTimerIdle);
    // A failure message is made up with the current token, so it passes OnSetMsg's test and takes
    // the same path as a reported one. Since 101 is not 2, the run continues, and Touch there sets
    // the timer again.
    if (state_ == RunState::Setting) {
        // the vehicle's row keeps the reason and the run goes on with the next one
        OnSetMsg(token_, 1, 101);
    } else if (state_ == RunState::Uploading) {
        // the upload stops; the next press uploads again
        StopUpload();
        state_ = RunState::Stopping;
        resume_ = Resume::Upload;
        SetStatus(QString::fromStdWString(IDIRErrorString(101)));
        SetCaption(false);
        EnableControls(true);
        fdclient::ShowMsgTip(QString::fromStdWString(IDIRErrorString(101)));
    }
}

void CDlgParamerMutConf::OnDelete() {
    if (running()) return;
    std::vector<int> rows = list_.GetSelectedRows();
    std::sort(rows.begin(), rows.end());
    bool removed = false;
    // Goes from the highest row down, because deleting a row shifts those below it. With rows 1
    // and 3 selected, 3 goes first and 1 is still in place; the other way round, row 3 would have
    // become row 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const fleetbase::VehicleId vehicleId(int32_t(list_.GetItemData(*it)));
        if (ids_) {
            // the first id of a device of that vehicle
            const auto at = std::find_if(ids_->begin(), ids_->end(), [vehicleId](fleetbase::DeviceId dev) {
                const FleetHandle v = fleetbase::VehicleOfDevice(dev);
                return v && COMMONVEHICLE_GetDevInt(v, 1) == vehicleId.value;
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
    // The rows were already added by OnDevicesAdded during DoModal, so only the finished flags are
    // left to clear.
    if (!noChanges_) allDone_ = changedDone_ = false;
}

void CDlgParamerMutConf::OnDevicesAdded() {
    if (!ids_) return;
    // An empty list is simply filled. Otherwise only vehicles without a row are appended, because
    // FillRows would wipe the results and markers of the rows already there.
    if (list_.GetItemCount() == 0) {
        FillRows();
        return;
    }
    for (fleetbase::DeviceId id : *ids_) {
        const FleetHandle vehicle = fleetbase::VehicleOfDevice(id);
        if (!vehicle) continue;
        const auto vehicleId = UINT_PTR(COMMONVEHICLE_GetDevInt(vehicle, 1));
        bool present = false;
        for (int row = 0; row < list_.GetItemCount() && !present; ++row) present = list_.GetItemData(row) == vehicleId;
        if (!present) AddRow(id, true);
    }
}

void CDlgParamerMutConf::OnClear() {
    if (running()) return;
    list_.DeleteAllItems();
    if (ids_) ids_->clear();
    allDone_ = changedDone_ = false;
}

void CDlgParamerMutConf::EnableControls(bool enable) {
    // The configure and close buttons are left out, so a run can still be stopped or the dialog
    // closed.
    for (UINT id : {UINT(IDC_SELECT), UINT(IDC_DELETE), UINT(IDC_CLEAR), UINT(IDC_ALL), UINT(IDC_CHANGED)}) {
        // Without this, the end of a run would enable a choice that OnInitDialog found to have
        // nothing to save.
        if (id == IDC_CHANGED && noChanges_) continue;
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable ? TRUE : FALSE);
    }
}

void CDlgParamerMutConf::SetStatus(const QString& text) {
    status_ = text;
    SetDlgItemText(IDC_STATUS, text);
}

// The token is retired before the platform is told to stop, so a callback fired during the stop or
// close posts nothing. Clearing the handle makes a second call do nothing.
void CDlgParamerMutConf::StopUpload() {
    if (!uploadHandle_) return;
    RetireToken(token_);
    token_ = 0;
    PLATLINK_ULStopUpload(uploadHandle_);
    PLATLINK_ULCloseUpload(uploadHandle_);
    uploadHandle_ = 0;
}

void CDlgParamerMutConf::StopSetting() {
    // Returns before touching token_, which may belong to a running upload.
    if (!setHandle_) return;
    RetireToken(token_);
    token_ = 0;
    PLATLINK_ULStopSetDevCfg(setHandle_);
    PLATLINK_ULCloseSetDevCfg(setHandle_);
    setHandle_ = 0;
}

void CDlgParamerMutConf::OnCancel() {
    auto ask = [](int text) { return fdclient::ShowMsgTip(Tx(text), QString(), MB_OKCANCEL) == IDOK; };
    // The transfer keeps running while the question is open and after a refusal; once the dialog
    // does close, OnDestroy stops it.
    if (uploadHandle_ && !ask(60017)) return;
    if (setHandle_ && !ask(60018)) return;
    fdui::CDlgPopupBase::OnCancel();
}

void CDlgParamerMutConf::OnDestroy() {
    KillTimer(kTimerIdle);
    // Stopped while the window still exists, so that no callback finds a token leading to a
    // destroyed window.
    StopUpload();
    StopSetting();
    state_ = RunState::Idle;
    fdui::CDlgPopupBase::OnDestroy();
}

}  // namespace fdcfg
