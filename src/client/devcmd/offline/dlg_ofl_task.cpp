/*
 * Shows and edits the offline task of one device. Opening the window queries the task; the
 * callback posts a copy of the block, and the window decodes it into task_ and file_. Picking a
 * file changes only these members until a save sends them. Save, copy and delete each start one
 * command with the controls disabled, and its posted end comes to OnCommandMessage, where the
 * pending flags tell what was asked. At most one query and one command handle are held, and each
 * is released before the next is opened.
 */
#include "dlg_ofl_task.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QWidget>

#include <array>
#include <cstring>

#include "client/controls/fit_texts.h"
#include "client/controls/msg_tip.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "dlg_ofl_file.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/controls/draw_helpers.h"
#include "ofl_controls.h"
#include "port/codepage.h"
#include "port/winmsg.h"

namespace fdofl {

using namespace portui;

namespace {

using TaskBlock = std::array<uint8_t, kOflTaskBlockSize>;

void QueryCB(int type, void* data, void* user) {
    const auto hwnd = port::HWND(reinterpret_cast<uintptr_t>(user));
    if (type == 1 && data) {
        auto copy = std::make_unique<TaskBlock>();
        // Always copies a whole block, so the data of a type 1 call must be at least
        // kOflTaskBlockSize bytes long.
        std::memcpy(copy->data(), data, copy->size());
        port::PostRecord(hwnd, CDlgOflTask::WM_QUERY_MSG, 1, std::move(copy));
        return;
    }
    port::PostMessage(hwnd, CDlgOflTask::WM_QUERY_MSG, WPARAM(type), 0);
}

void CommandCB(int message, void*, void* user) {
    if (message == 1) return;  // the reply body: only the ends count
    port::PostMessage(port::HWND(reinterpret_cast<uintptr_t>(user)), CDlgOflTask::WM_COMMAND_MSG, WPARAM(message), 0);
}

QString FromAnsi(const std::string& text) { return QString::fromStdWString(port::AnsiToWide(text)); }

}  // namespace

CDlgOflTask::CDlgOflTask(CWnd* parent) : fdui::CDlgPopupBase((RegisterOfflineTemplates(), UINT(IDD)), parent) {
    MapCommand(IDC_GET_FILE, [this] { OnGetFile(); });
    MapCommand(IDC_SAVE, [this] { OnSave(); });
    MapCommand(IDC_COPY, [this] { OnCopy(); });
    MapCommand(IDC_DELETE, [this] { OnDelete(); });
    MapCommand(IDC_REFRESH, [this] { OnRefresh(); });
    MapCommand(IDC_CANCEL, [this] { EndDialog(IDCANCEL); });
    MapMessage(WM_QUERY_MSG, [this](WPARAM w, LPARAM l) {
        OnQueryMessage(int(w), l);
        return LRESULT(0);
    });
    MapMessage(WM_COMMAND_MSG, [this](WPARAM w, LPARAM) {
        OnCommandMessage(int(w));
        return LRESULT(0);
    });
}

// Repeats the releases of OnDestroy for a dialog whose window was never created; after OnDestroy
// both calls find zero handles.
CDlgOflTask::~CDlgOflTask() {
    ReleaseQuery();
    ReleaseCommand();
}

void CDlgOflTask::SetDevIDNO(const fleetbase::DeviceIdno& idno) { idno_ = fleetbase::DeviceIdno(idno.view().substr(0, 127)); }

BOOL CDlgOflTask::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    copy_.SubclassDlgItem(IDC_COPY, this);
    save_.SubclassDlgItem(IDC_SAVE, this);
    getFile_.SubclassDlgItem(IDC_GET_FILE, this);
    cancel_.SubclassDlgItem(IDC_CANCEL, this);
    refresh_.SubclassDlgItem(IDC_REFRESH, this);
    delete_.SubclassDlgItem(IDC_DELETE, this);
    for (fdui::CCxTextButton* b : {&copy_, &save_, &getFile_, &cancel_, &refresh_, &delete_}) b->SetImages(nullptr, nullptr);
    SetDlgItemText(1548, Tx(39772));
    SetDlgItemText(1549, Tx(40107));
    SetDlgItemText(1550, Tx(40108));
    SetDlgItemText(1551, Tx(40113));
    copy_.SetText(Tx(40114));
    save_.SetText(Tx(39011));  // "Save" (37023 names the preset text editor here)
    getFile_.SetText(Tx(40115));
    refresh_.SetText(Tx(40116));
    cancel_.SetText(Tx(10003));
    delete_.SetText(Tx(40122));
    SetTitleState(QString());
    // the texts whole: buttons narrower than their texts grow, the window with them
    fdclient::FitTextsInRows(*this);
    fdui::LayoutButtonRowV(this, {&copy_, &save_, &delete_, &getFile_, &refresh_});
    // Without a vehicle for the device, task_.idno stays empty and Query below returns at once,
    // leaving the window without a task.
    if (const FleetHandle vehicle = COMMONMGRVEHI_FindVehicleFromDev(idno_.c_str())) {
        const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByIDNO(idno_.c_str());
        title_ = QStringLiteral("%1(%2)").arg(QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 1)),
                                              QString::fromStdWString(COMMONDEV_GetDevStr(device, 2)));
        task_.idno = std::string(idno_.view().substr(0, 39));
    }
    SetTitleState(QString());
    Query();
    return TRUE;
}

void CDlgOflTask::OnDestroy() {
    ReleaseQuery();
    ReleaseCommand();
    fdui::CDlgPopupBase::OnDestroy();
}

void CDlgOflTask::SetTitleState(const QString& extra) {
    QString t = title_ + QStringLiteral(" - ") + Tx(40100);
    if (!extra.isEmpty()) t += QStringLiteral(" - ") + extra;
    SetWindowText(t);
    // the title whole: the window widens (around its centre) for a longer state, and
    // the button row is laid out again
    QWidget* w = widget();
    if (!w) return;
    const int need = QFontMetrics(w->font()).horizontalAdvance(t) + 60;
    const QRect r = w->geometry();
    if (need <= r.width()) return;
    // Half of the growth goes to the left. A window at x 300 and 400 wide that needs 500 moves to
    // x 250, so its centre stays at 500. The window never shrinks for a shorter title.
    MoveWindow(r.x() - (need - r.width()) / 2, r.y(), need, r.height());
    // The title can be set before the buttons are attached, and then there is no row to lay out.
    if (copy_.GetSafeHwnd()) fdui::LayoutButtonRowV(this, {&copy_, &save_, &delete_, &getFile_, &refresh_});
}

// Being idle is not enough for three of the buttons: copy needs a task that was loaded or sent,
// save needs a file, and delete needs a task number or the same loaded state as copy.
void CDlgOflTask::EnableControls(bool on) {
    getFile_.EnableWindow(on);
    cancel_.EnableWindow(on);
    refresh_.EnableWindow(on);
    copy_.EnableWindow(on && loaded_);
    save_.EnableWindow(on && file_.fileId != 0);
    delete_.EnableWindow(on && (task_.taskNumber != 0 || loaded_));
}

// Stops before closing, and the zeroed handle makes a second call harmless.
void CDlgOflTask::ReleaseQuery() {
    if (!query_) return;
    PLATLINK_OFLStopGetDevTask(query_);
    PLATLINK_OFLCloseGetDevTask(query_);
    query_ = 0;
}

void CDlgOflTask::ReleaseCommand() {
    if (!command_) return;
    PLATLINK_CMDReleaseHandle(command_);
    command_ = 0;
}

void CDlgOflTask::OnRefresh() {
    SetTitleState(QString());
    Query();
}

void CDlgOflTask::Query() {
    if (task_.idno.empty()) return;
    ReleaseQuery();
    EnableControls(false);
    SetTitleState(Tx(40110));
    PLATLINK_OFLOpenGetDevOflTask(&query_);
    PLATLINK_OFLSetGetDevTaskInfo(query_, task_.idno.c_str(), 2);
    PLATLINK_OFLSetGetDevTaskCB(query_, reinterpret_cast<void*>(uintptr_t(GetSafeHwnd())), &QueryCB);
    // A failed start brings no end message, so the work of that message is done here: release,
    // title and controls.
    if (!query_ || PLATLINK_OFLStartGetDevTask(query_) != 0) {
        // not logged in or no query object: nothing will answer
        ReleaseQuery();
        SetTitleState(Tx(40111));
        EnableControls(true);
    }
}

// A type 1 block is followed by an end, so it leaves the query open and the controls disabled.
// Types 2 and 3 end the query and fall through to the release below the switch.
void CDlgOflTask::OnQueryMessage(int type, LPARAM lParam) {
    switch (type) {
        case 1: {
            auto copy = port::AdoptRecord<TaskBlock>(lParam);
            if (!copy) return;
            // A block that cannot be decoded leaves the previous task and file in place.
            if (auto block = DecodeTaskBlock(copy->data(), copy->size())) {
                task_ = block->task;
                file_ = block->file;
            }
            ShowTask();
            loaded_ = true;
            return;
        }
        case 3:
            // A task number of zero after a complete query means that the device has no task.
            if (task_.taskNumber != 0) {
                SetTitleState(Tx(40112));
                taskExists_ = true;
            } else {
                SetTitleState(Tx(40123));
            }
            break;
        case 2:
            SetTitleState(Tx(40111));
            break;
        default:
            return;
    }
    ReleaseQuery();
    EnableControls(true);
}

void CDlgOflTask::ShowTask() {
    // Year zero stands for a time never set and is shown as an empty field.
    SetDlgItemText(IDC_TIME, task_.setTime.year ? QString::fromStdString(FormatTime(task_.setTime)) : QString());
    SetDlgItemText(IDC_FILE, FromAnsi(file_.info.fileName));
    SetDlgItemText(IDC_VERSION_NAME, FromAnsi(file_.VersionName()));
    SetDlgItemText(IDC_VERSION_NUMBER, FromAnsi(file_.VersionNumber()));
}

void CDlgOflTask::OnGetFile() {
    CDlgOflFile dlg(this);
    dlg.SetDevIDNO(fleetbase::DeviceIdno(task_.idno));
    if (dlg.DoModal() != IDOK) return;
    file_ = dlg.chosen();
    // The task refers to its file by number and kind, so both must follow the new choice. Nothing
    // is sent until OnSave.
    task_.fileId = file_.fileId;
    task_.fileKind = file_.info.kind;
    ShowTask();
    EnableControls(true);
}

void CDlgOflTask::OnSave() {
    if (task_.fileId == 0) {
        fdclient::ShowMsgTipById(40125);
        return;
    }
    SetTitleState(QString());
    EnableControls(false);
    // The flags are set before the command, because OnCommandMessage may run directly from the
    // last line of this method.
    deletePending_ = false;
    savePending_ = true;
    // Remembered now but put into the task only on success, so a failed save does not change the
    // time shown.
    saveTime_ = LocalNow();
    uint8_t rec[_tagOflDevTask::kSize];
    task_.Encode(rec);
    // The old handle has to go before the call below writes a new one into command_.
    ReleaseCommand();
    PLATLINK_MCSetDevOflTask(rec, reinterpret_cast<void*>(uintptr_t(GetSafeHwnd())), &CommandCB, &command_);
    // No handle means that no answer will come, so the failure is handled at once, through the
    // same path as a posted one.
    if (!command_) OnCommandMessage(2, true);
}

void CDlgOflTask::OnCopy() {
    if (task_.fileId == 0) {
        fdclient::ShowMsgTipById(40125);
        return;
    }
    CDlgDevList picker(this);
    picker.m_bMultiSelect = 1;
    picker.m_bShowChannels = 0;
    if (picker.DoModal() != IDOK || picker.m_lstCheckedDevs.empty()) return;
    // One zeroed slot of 32 bytes for each checked device: three devices take 96 bytes, and the
    // second begins at byte 32.
    idnos_.assign(32 * picker.m_lstCheckedDevs.size(), 0);
    size_t i = 0;
    for (const fleetbase::VehicleId picked : picker.m_lstCheckedDevs) {
        const FleetHandle vehicle = fleetbase::VehicleHandle(picked);
        const FleetHandle device = vehicle ? COMMONVEHICLE_GetDevInfo(vehicle, 1) : 0;
        const char* idno = device ? COMMONDEV_GetDevIDNOForChar(device) : nullptr;
        if (idno) port::CopyToField(idnos_.data() + 32 * i, 32, idno);
        // Advances even when no identity was found, so slot positions match the checked list; such
        // a slot stays zero.
        ++i;
    }
    deletePending_ = false;
    savePending_ = false;
    SetTitleState(QString());
    EnableControls(false);
    ReleaseCommand();
    // The source is named by its identity alone. The record in task_ is not passed, so a file
    // picked but not saved is not part of this call.
    PLATLINK_MCCopyDevOflTask(idnos_.data(), 2, int(picker.m_lstCheckedDevs.size()), task_.idno.c_str(),
                              reinterpret_cast<void*>(uintptr_t(GetSafeHwnd())), &CommandCB, &command_);
    if (!command_) OnCommandMessage(2, true);
}

void CDlgOflTask::OnDelete() {
    // A file number alone may come from a fresh choice, so taskExists_ must also confirm that a
    // task was found or saved.
    if (!taskExists_ || task_.fileId == 0) {
        fdclient::ShowMsgTipById(40126);
        return;
    }
    idnos_.assign(32, 0);
    port::CopyToField(idnos_.data(), 32, task_.idno);
    savePending_ = false;
    deletePending_ = true;
    SetTitleState(QString());
    EnableControls(false);
    ReleaseCommand();
    PLATLINK_MCDelDevOflTask(idnos_.data(), 1, reinterpret_cast<void*>(uintptr_t(GetSafeHwnd())), &CommandCB, &command_);
    if (!command_) OnCommandMessage(2, true);
}

void CDlgOflTask::OnCommandMessage(int message, bool noCommand) {
    // Only 2 (failure) and 3 (success) end a command. An end that arrives after the handle was
    // released is dropped, unless noCommand reports a command that never got a handle.
    if ((message != 2 && message != 3) || (!command_ && !noCommand)) return;
    if (message == 3) {
        fdclient::ShowMsgTipById(69514);
        loaded_ = true;
        if (deletePending_) {
            // The identity outlives the reset, because later queries, saves and copies all address
            // the device through task_.idno.
            const std::string idno = task_.idno;
            task_ = _tagOflDevTask{};
            task_.idno = idno;
            file_ = _tagOflFileInfo{};
            ShowTask();
            taskExists_ = false;
        }
        if (savePending_) {
            task_.setTime = saveTime_;
            ShowTask();
            // Lets OnDelete accept the task just saved without another query.
            taskExists_ = true;
        }
        EnableControls(true);
    } else {
        fdclient::ShowMsgTipById(69515);
        EnableControls(true);
    }
    // Cleared on success and failure alike, so the end of a later copy is not taken for a save or
    // a delete.
    deletePending_ = savePending_ = false;
    ReleaseCommand();
}

void ShowOflTask(const fleetbase::DeviceIdno& deviceIdno, CWnd* parent) {
    CDlgOflTask dlg(parent);
    dlg.SetDevIDNO(deviceIdno);
    dlg.DoModal();
}

}  // namespace fdofl
