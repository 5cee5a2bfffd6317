/*
 * Carries the shared work of the offline senders: a list of vehicles, the upload of one file and
 * its assignment to the main device of each vehicle in the run. OnSend gets the file from the
 * derived dialog through PrepareSend, copies the checked vehicles into runVehicles_ and starts
 * uploader_. The end of the upload starts assigner_ with the id of the uploaded file, and the end
 * of the assignment marks the rows and closes the run. One run goes at a time: CheckBusy guards
 * sending and closing, and working_ locks changes to the list meanwhile.
 */
#include "ofl_sender_base.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "client/controls/fit_texts.h"
#include "client/controls/msg_tip.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "port/codepage.h"

namespace fdofl {

using namespace portui;

// The comma expression registers the templates before the base class is constructed with the
// dialog id, which a call in the constructor body would be too late for.
COflSendBase::COflSendBase(UINT idd, IOflHistoryPage& history, CWnd* parent)
    : fdui::CDlgPopupBase((RegisterOfflineTemplates(), idd), parent), historyPage_(history) {
    MapCommand(IDC_INVERT, [this] { OnInvert(); });
    MapCommand(IDC_ADD, [this] { OnAddDevice(); });
    MapCommand(IDC_REMOVE, [this] { OnRemove(); });
    MapCommand(IDC_HISTORY, [this] { OnHistory(); });
    timer_.period = 500;
}

void COflSendBase::OnTimerTick(xPUtilTimer*) { OnBlink(); }

void COflSendBase::OnTaskProgress(xCallBackNotifierBase* task, int percent) {
    // The upload reports up to 100 while OnSend set the range to 200, so it fills the first half
    // of the bar.
    if (task == &uploader_) progress_.SetPos(percent);
}

void COflSendBase::OnTaskDone(xCallBackNotifierBase* task) {
    if (task == &uploader_) OnUploadDone();
}

void COflSendBase::OnTaskResult(xCallBackNotifierBase* task, const QString& text) {
    // (the assignment's outcome comes with its end)
    if (task == &uploader_) OnUploadResult(text);
}

int COflSendBase::OnTaskFinish(xCallBackNotifierBase* task) {
    if (task == &uploader_) SetWorking(false);
    return 0;
}

void COflSendBase::OnAssignEnd(xOffLineFileAssigner*) { OnAssignEnded(); }

COflSendBase::~COflSendBase() = default;

BOOL COflSendBase::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    list_.SubclassDlgItem(IDC_DEVICES, this);
    progress_.SubclassDlgItem(IDC_PROGRESS, this);
    send_.SubclassDlgItem(IDOK, this);
    close_.SubclassDlgItem(IDCANCEL, this);
    invert_.SubclassDlgItem(IDC_INVERT, this);
    add_.SubclassDlgItem(IDC_ADD, this);
    remove_.SubclassDlgItem(IDC_REMOVE, this);
    history_.SubclassDlgItem(IDC_HISTORY, this);
    for (fdui::CCxTextButton* b : {&send_, &close_, &invert_, &add_, &remove_, &history_}) b->SetImages(nullptr, nullptr);
    invert_.SetText(Tx(40203));
    add_.SetText(Tx(40224));
    remove_.SetText(Tx(40225));
    send_.SetText(Tx(40208));
    close_.SetText(Tx(40222));
    history_.SetText(Tx(40223));
    SetDlgItemText(IDC_LIST_LABEL, Tx(40215));
    const int steps[] = {40204, 40205, 40206, 40207};
    for (int i = 0; i < 4; ++i) SetDlgItemText(IDC_STEP_START + UINT(i), Tx(steps[i]));

    images_.Create(18, 16);
    COMMONDEVIMG_InitDevStateImgList(images_);
    list_.SetImageList(&images_, LVSIL_SMALL);
    list_.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    const int width = list_.GetClientRect().width();
    list_.InsertColumn(kName, Tx(39907), LVCFMT_LEFT, 120);
    list_.InsertColumn(kProgress, Tx(40046), LVCFMT_LEFT, 70);
    list_.InsertColumn(kState, Tx(39909), LVCFMT_LEFT, std::max(60, width - 160));
    list_.InsertColumn(kSpare, QString(), LVCFMT_LEFT, 0);
    // The manager gets a pointer to this member list, so OnDestroy has to take it back;
    // registered_ remembers that it is due.
    fddevtree::CDevCtrlMgr::Instance().AddListCtrl(&list_, this);
    registered_ = true;

    progress_.SetRange(0, 100);
    progress_.SetPos(0);
    if (!COMMONPRIVILEGE_IsPrivilege(44)) history_.ShowWindow(SW_HIDE);
    // Called when the shared controls are ready, and before the fitting below, so that the derived
    // dialog's texts are measured too.
    InitOwnControls();
    // the texts whole: controls narrower than their texts grow, the window with them
    fdclient::FitTextsInRows(*this);
    return TRUE;
}

// The timer stops first so that no blink reaches a window being destroyed. The flag skips the list
// part when the dialog was never initialised, or when this runs twice.
void COflSendBase::OnDestroy() {
    timer_.Start(false);
    if (registered_) {
        list_.DeleteAllItems();
        fddevtree::CDevCtrlMgr::Instance().DelCtrlView(&list_);
        registered_ = false;
    }
    fdui::CDlgPopupBase::OnDestroy();
}

// ---- steps and looks ----

void COflSendBase::SetStep(UINT label, bool blink) {
    // The label being left may be hidden by its last blink, so it is shown again before the new
    // one takes over.
    if (shown_)
        if (CWnd* w = GetDlgItem(shown_)) w->ShowWindow(SW_SHOW);
    step_ = shown_ = label;
    timer_.Start(blink);
}

void COflSendBase::OnBlink() {
    // Each tick flips the visibility of the current label. Before the first SetStep step_ is 0 and
    // nothing blinks.
    if (CWnd* w = step_ ? GetDlgItem(step_) : nullptr) w->ShowWindow(w->IsWindowVisible() ? SW_HIDE : SW_SHOW);
}

// Ending the work also stops the blinking, while starting it leaves the timer to SetStep. The
// close button stays enabled during a run, with another text, because it is the way to stop the
// run.
void COflSendBase::SetWorking(bool working) {
    working_ = working;
    if (!working) timer_.Start(false);
    send_.EnableWindow(!working);
    close_.SetText(Tx(working ? 40209 : 40222));
    // the list waits while a run works on its vehicles
    for (fdui::CCxTextButton* b : {&invert_, &add_, &remove_}) b->EnableWindow(!working);
}

// True only when neither worker holds a handle. During a run the operator is asked: a refusal
// leaves the run going, and OK stops both workers and resets the window. Both answers return
// false, so the send or close that asked is not carried out and has to be chosen again.
bool COflSendBase::CheckBusy() {
    if (!uploader_.handle() && !assigner_.handle()) return true;
    if (fdclient::ShowMsgTipById(40213, QString(), 1) != IDOK) return false;
    uploader_.Finish(true);
    assigner_.Finish(true);
    runVehicles_.clear();
    SetStep(IDC_STEP_START, false);
    SetWorking(false);
    return false;
}

// ---- rows ----

std::vector<int> COflSendBase::CheckedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < list_.GetItemCount(); ++row)
        if (list_.GetCheck(row)) rows.push_back(row);
    return rows;
}

FleetHandle COflSendBase::RowVehicle(int row) const { return FleetHandle(list_.GetItemData(row)); }

void COflSendBase::OnInvert() {
    if (working_) return;
    for (int row = 0; row < list_.GetItemCount(); ++row) list_.SetCheck(row, !list_.GetCheck(row));
}

void COflSendBase::OnRemove() {
    if (working_) return;
    bool removed = false;
    // Goes from the bottom up because deleting a row shifts the ones below it; going down, the row
    // after a deleted one would be skipped.
    for (int row = list_.GetItemCount() - 1; row >= 0; --row) {
        if (!list_.GetCheck(row)) continue;
        list_.DeleteItem(row);
        removed = true;
    }
    if (!removed) fdclient::ShowMsgTipById(40202);
}

void COflSendBase::OnAddDevice() {
    if (working_) return;
    CDlgDevList picker(this);
    picker.m_bMultiSelect = 1;
    picker.m_bShowChannels = 0;
    if (picker.DoModal() != IDOK) return;
    const std::vector<fleetbase::VehicleId> vehicles(picker.m_lstCheckedDevs.begin(), picker.m_lstCheckedDevs.end());
    AddVehicles(vehicles);
}

// Adds the vehicles that are not listed yet, checked from the start. With A in the list, the ids
// A, B, B add one row, for B.
void COflSendBase::AddVehicles(const std::vector<fleetbase::VehicleId>& vehicleIds) {
    if (working_) return;
    std::unordered_set<FleetHandle> listed;
    for (int row = 0; row < list_.GetItemCount(); ++row) listed.insert(RowVehicle(row));
    // Redrawing is off while rows are added, so the loop must not return early: the call at the
    // end turns it on again.
    list_.SetRedraw(FALSE);
    for (fleetbase::VehicleId id : vehicleIds) {
        const FleetHandle vehicle = fleetbase::VehicleHandle(id);
        // An id without a vehicle is skipped, and insert fails for a vehicle that is already
        // listed or came earlier in the same request.
        if (!vehicle || !listed.insert(vehicle).second) continue;
        const int row = list_.InsertItem(list_.GetItemCount(), QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 1)),
                                         COMMONDEVIMG_GetDevIcon(vehicle));
        if (row < 0) continue;
        list_.SetItemText(row, kProgress, QString());
        list_.SetItemText(row, kState, Tx(40045));
        // RowVehicle reads the handle back from here, and the run later finds its rows by it, not
        // by row number.
        list_.SetItemData(row, UINT_PTR(vehicle));
        list_.SetCheck(row, TRUE);
    }
    list_.SetRedraw(TRUE);
}

void COflSendBase::OnHistory() {
    OpenHistoryLink(historyPage_.HistoryUrl());
}

// ---- a run ----

void COflSendBase::OnSend() {
    if (!CheckBusy()) return;
    std::string path, versionName;
    int kind = 0;
    if (!PrepareSend(path, versionName, kind)) return;
    const std::vector<int> rows = CheckedRows();
    if (rows.empty()) return;  // PrepareSend told the operator
    // One bar covers both halves of a run: the upload goes up to 100, and a successful assignment
    // sets 200.
    progress_.SetRange(0, 200);
    progress_.SetPos(0);
    info_ = _tagOflUploadInfo{};
    // One record describes the file for the whole run, so its device values come from the first
    // checked vehicle.
    vehicle_ = RowVehicle(rows.front());
    info_.protocol = uint8_t(COMMONVEHICLE_GetDevInt(vehicle_, 15));
    info_.factoryType = uint8_t(COMMONVEHICLE_GetDevInt(vehicle_, 16));
    info_.devType = uint8_t(COMMONVEHICLE_GetDevInt(vehicle_, 3));
    info_.devValue4 = uint8_t(COMMONVEHICLE_GetDevInt(vehicle_, 4));
    info_.kind = kind;
    kind_ = kind;
    versionNumber_ = VersionNumberOf(LocalNow());
    versionName_ = versionName;
    // The name is converted before the cut, as the field is measured in code page bytes, not in
    // UTF-8 ones.
    info_.version = RecordVersionText(versionNumber_, port::Utf8ToAnsi(versionName_));
    // 63 bytes leave room for the terminator in the 64-byte field.
    info_.fileName = port::TruncateAnsi(port::Utf8ToAnsi(GetFileNameOfPath(path)), 63);
    // the run keeps its own vehicles: the list may change while it runs
    runVehicles_.clear();
    for (int row : rows) runVehicles_.push_back(RowVehicle(row));
    // The window is locked only after a successful start, so a failure here has just the vehicles
    // and the step label to reset.
    if (!uploader_.Start(path, info_)) {
        runVehicles_.clear();
        SetStep(IDC_STEP_START, false);
        fdclient::ShowMsgTip(uploader_.GetResultText());
        return;
    }
    SetStep(IDC_STEP_UPLOAD, true);
    SetWorking(true);
}

std::vector<int> COflSendBase::RunRows() const {
    std::vector<int> rows;
    for (int row = 0; row < list_.GetItemCount(); ++row)
        if (std::find(runVehicles_.begin(), runVehicles_.end(), RowVehicle(row)) != runVehicles_.end())
            rows.push_back(row);
    return rows;
}

// Second half of a run. The uploader is not finished yet when the assignment starts, because its
// destFileId names the file to assign.
void COflSendBase::OnUploadDone() {
    SetStep(IDC_STEP_SAVE, true);
    progress_.SetPos(100);
    std::vector<std::string> idnos;
    for (FleetHandle vehicle : runVehicles_) {
        const char* idno = COMMONVEHICLE_GetMainDevIDNO(vehicle);
        idnos.push_back(idno ? idno : "");
    }
    if (idnos.empty() || !assigner_.Start(idnos, uploader_.destFileId(), kind_)) {
        // nothing was handed to the platform: the run ends here, and says so
        SetStep(IDC_STEP_FINISH, false);
        SetWorking(false);
        uploader_.Finish(false);
        // The rows are found through runVehicles_, so they are marked before it is cleared.
        for (int row : RunRows()) list_.SetItemText(row, kState, Tx(39930));
        runVehicles_.clear();
        fdclient::ShowMsgTip(Tx(69515));
        return;
    }
    for (int row : RunRows()) {
        list_.SetItemText(row, kProgress, QStringLiteral("0%"));
        list_.SetItemText(row, kState, Tx(40218));
    }
}

// A result text from the uploader ends the run. The rows need no reset, as a run first writes to
// them after its upload is done.
void COflSendBase::OnUploadResult(const QString& text) {
    runVehicles_.clear();
    SetWorking(false);
    fdclient::ShowMsgTip(text);
}

void COflSendBase::OnAssignEnded() {
    // the rows of the run's own vehicles (a row removed meanwhile has none)
    const std::vector<int> rows = RunRows();
    // Cleared only after RunRows has used it to find the rows.
    runVehicles_.clear();
    // There is one outcome for the whole run, so all its rows get the same state. Only 1 counts as
    // success; with other values the bar stays where it was and the assigner's own text is shown.
    if (assigner_.success() == 1) {
        progress_.SetPos(200);
        for (int row : rows) {
            list_.SetItemText(row, kProgress, QStringLiteral("100%"));
            list_.SetItemText(row, kState, Tx(40217));
        }
        SetStep(IDC_STEP_FINISH, false);
        SetWorking(false);
        uploader_.Finish(false);
        assigner_.Finish(false);
        // The message comes last, when the buttons are usable again and both workers are finished.
        fdclient::ShowMsgTipById(40220);
        return;
    }
    SetWorking(false);
    for (int row : rows) list_.SetItemText(row, kState, Tx(39930));
    SetStep(IDC_STEP_FINISH, false);
    uploader_.Finish(false);
    assigner_.Finish(false);
    fdclient::ShowMsgTip(assigner_.GetResultText());
}

void COflSendBase::OnClose() {
    // Closing during a run leads to the question in CheckBusy and leaves the window open, even
    // when the run is stopped by it.
    if (CheckBusy()) EndDialog(IDCANCEL);
}

}  // namespace fdofl
