/*
 * Uploads one firmware file to the platform and then upgrades the listed devices from it. OnBrowse
 * checks the file against the first listed device and fills info_; OnUpgrade starts, stops or
 * resumes depending on what is running. When the upload finishes, OnUploadMessage keeps the
 * server's file id and name and starts pass_, which opens each device's upgrade through OpenAction
 * and reports to the rows through the OnTarget methods. The hidden marker column records which
 * devices are done, so later passes skip them. resume_ and uploadStopped_ remember which of the
 * two phases was interrupted.
 */
#include "dlg_equipment_promote.h"

#include <atomic>

#include "client/controls/msg_tip.h"
#include "client/devcmd/devcmd_ui.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/shell/upgrade_file_parser.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/editions.h"
#include "transfer_rules.h"

namespace fdtransfer {

using namespace portui;
using fddevcmd::Tx;

namespace {

constexpr DWORD kListStyles = LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES;
// The last upload percentage shown, by every window and upload of the program.
std::atomic<int> g_lastUploadPercent{-1};

QString ErrorText(int code) { return QString::fromStdWString(GETErrorString(code)); }

}  // namespace

CDlgEquipmentPromote::CDlgEquipmentPromote(CWnd* parent)
    : fdui::CDlgPopupBase((RegisterTransferTemplates(), UINT(IDD)), parent) {
    MapCommand(IDC_BROWSE, [this] { OnBrowse(); });
    MapCommand(IDC_UPGRADE, [this] { OnUpgrade(); });
    MapNotify(IDC_DEVICES, NM_RCLICK, [this](NMHDR*) {
        // Browse is disabled while an upload or a pass runs, so its state decides whether the
        // remove menu may open.
        if (CWnd* b = GetDlgItem(IDC_BROWSE); b && b->IsWindowEnabled()) fddevcmd::ShowRemoveMenu(devices_, this);
        return LRESULT(0);
    });
    MapNotify(IDC_DEVICES, LVN_KEYDOWN, [this](NMHDR* h) {
        // 46 is the Delete key. The command is posted, not run here, so the rows are removed only
        // after the list has finished handling the key. This path does not look at Browse, so a
        // removal can also come during a pass.
        if (reinterpret_cast<NMLVKEYDOWN*>(h)->wVKey == 46) PostMessage(WM_COMMAND, fddevcmd::kCmdRemoveSelected, 0);
        return LRESULT(0);
    });
    MapCommand(fddevcmd::kCmdRemoveSelected, [this] { RemoveTargets(false); });
    MapCommand(fddevcmd::kCmdRemoveAll, [this] { RemoveTargets(true); });
    MapMessage(WM_UPLOAD_MSG, [this](WPARAM w, LPARAM l) {
        if (!uploadRelay_.Owns(w)) return LRESULT(0);  // an upload stopped before
        return OnUploadMessage(CTransferRelay::MsgOf(l), CTransferRelay::ParamOf(l));
    });
    // The pass itself sorts out and handles its device messages; the window only forwards them.
    MapMessage(WM_DEVICE_MSG, [this](WPARAM w, LPARAM l) { return pass_.OnMessage(w, l); });
    for (UINT m : {fdui::WM_DROPTARGET_DRAGENTER, fdui::WM_DROPTARGET_DRAGOVER})
        MapMessage(m, [](WPARAM w, LPARAM) {
            const auto* info = reinterpret_cast<const fdui::COleDropInfo*>(w);
            return LRESULT(info && info->m_pDataObject && info->m_pDataObject->IsDataAvailable(fddevcmd::DevNodeDragFormat())
                               ? DROPEFFECT_COPY
                               : DROPEFFECT_NONE);
        });
    MapMessage(fdui::WM_DROPTARGET_DROP, [this](WPARAM w, LPARAM) {
        return LRESULT(targets_.Drop(reinterpret_cast<const fdui::COleDropInfo*>(w)) ? 1 : 0);
    });
    MapMessage(fdui::WM_DROPTARGET_DROPEX, [](WPARAM, LPARAM) { return LRESULT(DWORD(-1)); });
}

// Repeats what OnDestroy does, for a dialog destroyed without it. StopUpload returns early when no
// upload is open.
CDlgEquipmentPromote::~CDlgEquipmentPromote() {
    StopUpload();
    pass_.Stop();
}

BOOL CDlgEquipmentPromote::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    SetWindowText(Tx(39900));
    devices_.SubclassDlgItem(IDC_DEVICES, this);
    images_.Create(18, 16);
    COMMONDEVIMG_InitDevStateImgList(images_);
    devices_.SetImageList(&images_, LVSIL_SMALL);
    devices_.SetExtendedStyle(kListStyles);
    devices_.InsertColumn(kName, Tx(39907), LVCFMT_LEFT, 90);
    devices_.InsertColumn(kKind, Tx(39904), LVCFMT_LEFT, 110);
    devices_.InsertColumn(kProgress, Tx(39908), LVCFMT_LEFT, 70);
    // The 270 is the sum of the three columns before it (90 + 110 + 70), so the state column fills
    // the rest but keeps at least 80 px: a client width of 500 gives 230, one of 300 gives 80.
    devices_.InsertColumn(kState, Tx(39909), LVCFMT_LEFT, std::max(80, devices_.GetClientRect().width() - 270));
    // Zero width hides this column. It carries the done marker, kept apart from the state text,
    // which changes with the display.
    devices_.InsertColumn(kMarker, QString(), LVCFMT_LEFT, 0);
    fddevtree::CDevCtrlMgr::Instance().AddListCtrl(&devices_, this);
    registered_ = true;
    SetDlgItemText(IDC_BROWSE, Tx(39764));
    SetDlgItemText(IDCANCEL, Tx(10002));
    for (int c : {int(kName), int(kKind), int(kProgress), int(kState)}) fddevcmd::FitColumnToHeader(devices_, c);
    fddevcmd::FitBrowseButton(*this, IDC_PATH, IDC_BROWSE);
    SetCaption(16079);
    if (COMMONVERSION_IsVersions(edition::kFramed))
        if (CWnd* c = GetDlgItem(IDC_BROWSE)) {
            // The button's rectangle comes in screen coordinates, while MoveCtrl is given a
            // position within the dialog.
            const QPoint at = ScreenToClient(c->GetWindowRect().topLeft());
            MoveCtrl(at.x() - 5, at.y(), c);
        }
    drop_.Register(this);
    return TRUE;
}

// The row is laid out again after each caption change because the new text may need a button of
// another width.
void CDlgEquipmentPromote::SetCaption(int text) {
    SetDlgItemText(IDC_UPGRADE, Tx(text));
    // (the edition 12 look keeps its buttons 5 px further in)
    fddevcmd::FitBottomRow(*this, IDC_STATUS, {IDC_UPGRADE, IDCANCEL}, COMMONVERSION_IsVersions(edition::kFramed) ? 15 : 10);
}

void CDlgEquipmentPromote::EnableBrowse(bool on) {
    if (CWnd* b = GetDlgItem(IDC_BROWSE)) b->EnableWindow(on ? TRUE : FALSE);
}

void CDlgEquipmentPromote::AddDevices(const fddevcmd::CmdTarget& target) { targets_.AddDevices(target); }

void CDlgEquipmentPromote::ResetTargets() { RemoveTargets(true); }

// Each removed row's token is also dropped from the pass, so that a device no longer listed does
// not stay among its targets.
void CDlgEquipmentPromote::RemoveTargets(bool all) {
    for (uint64_t token : targets_.Remove(all)) pass_.Drop(token);
}

// Lets targets_ filter what is added. Without a file, or while type_ is -1, every device is
// accepted. Otherwise the types must match: with type_ 1, a device of type 2 is refused.
bool CDlgEquipmentPromote::AcceptsTarget(FleetHandle device) const {
    return path_.isEmpty() || type_ == -1 || COMMONDEV_GetDevInt(device, 3) == type_;
}

// The first row stands for the whole list when a file is checked. The result is 0 for an empty
// list, and callers must test for it.
FleetHandle CDlgEquipmentPromote::FirstDevice() const {
    if (devices_.GetItemCount() == 0) return 0;
    return COMMONMGRDEV_FindDvsDeviceByID(int(devices_.GetItemData(0)));
}

// Needs a listed device, since the file filter and the check depend on its protocol and factory;
// with an empty list nothing happens. The remembered type and version decide at the end how much
// of the rows' earlier results is kept.
void CDlgEquipmentPromote::OnBrowse() {
    const FleetHandle first = FirstDevice();
    if (!first) return;
    const int devType = COMMONDEV_GetDevInt(first, 3);
    const int protocol = COMMONDEV_GetDevInt(first, 9);
    const int factory = COMMONDEV_GetDevInt(first, 10);
    const std::wstring filter = CUpgradeFileParser::GetFileFilter(protocol, factory);
    const QString chosen = ChooseExistingFile(this, chooser_, QString::fromStdWString(filter).toStdString());
    if (chosen.isEmpty()) return;  // nothing chosen: the file and its details stay
    // A new choice is a new upgrade: a stopped one is not resumed with another file.
    info_ = PLATLINK_UpgradeFileInfo{};
    resume_ = false;
    uploadStopped_ = false;
    SetDlgItemText(IDC_PATH, QString());
    SetDlgItemText(IDC_TYPE, QString());
    SetDlgItemText(IDC_SECOND, QString());
    path_ = chosen;
    std::wstring firstText, secondText;
    if (!CUpgradeFileParser::Instance().CheckFile(protocol, factory, path_.toStdWString(), firstText, secondText,
                                                  &info_)) {
        fdclient::ShowMsgTipById(39905);
        // With the path empty and both stop flags cleared, the next OnUpgrade can only ask for a
        // file; it cannot go on with a rejected one.
        path_.clear();
        SetDlgItemText(IDC_PATH, QString());
        return;
    }
    SetDlgItemText(IDC_PATH, path_);
    // For such a device the parser's two texts are shown as they are, and the type and version
    // handling below is skipped, so the rows keep their results.
    if (COMMONDEV_GetDevInt(first, 34)) {
        SetDlgItemText(IDC_TYPE, QString::fromStdWString(secondText));
        SetDlgItemText(IDC_SECOND, QString::fromStdWString(firstText));
        return;
    }
    version_ = QString::fromStdWString(secondText);
    QString name;
    switch (devType) {
    case 1: name = QStringLiteral("MDVR"); break;
    case 3: name = QStringLiteral("DVR"); break;
    case 2: name = QStringLiteral("MOBILE"); break;
    default: break;
    }
    if (name.isEmpty()) {
        SetDlgItemText(IDC_TYPE, QStringLiteral("%1:%2").arg(Tx(39904), Tx(31001)));
        // A device type without a name here cannot be upgraded from this window: the list is
        // emptied, and type_ at -1 lets devices of any type be added again.
        RemoveTargets(true);
        version_.clear();
        lastVersion_.clear();
        type_ = -1;
        fdclient::ShowMsgTip(Tx(39933), Tx(39932));
        return;
    }
    type_ = devType;
    typeName_ = name;
    SetDlgItemText(IDC_TYPE, Tx(39903) + version_ + QStringLiteral(",") + Tx(39904) + QStringLiteral(":") + name);
    // Three cases. Another type than last time, or the first choice, only records the new values.
    // The same type with another version resets every row. The same type and version clears only
    // the rows not done.
    if (name != lastTypeName_) {
        lastVersion_ = version_;
        lastTypeName_ = name;
    } else if (version_ != lastVersion_) {
        lastVersion_ = version_;
        // Overwriting the marker makes finished devices due again. If 3 of 5 were done with the
        // old version, the next pass covers all 5; with the version unchanged it would cover the
        // other 2.
        for (int row = 0; row < devices_.GetItemCount(); ++row) {
            devices_.SetItemText(row, kProgress, QString());
            devices_.SetItemText(row, kState, Tx(39906));
            devices_.SetItemText(row, kMarker, Tx(39906));
        }
    } else {
        for (int row = 0; row < devices_.GetItemCount(); ++row) {
            if (devices_.GetItemText(row, kMarker) == DoneMarker()) continue;
            devices_.SetItemText(row, kProgress, QString());
            devices_.SetItemText(row, kState, QString());
        }
    }
}

// One button for start, stop and resume. The order of the checks matters: running work is stopped
// first, then an interrupted pass is resumed, then an interrupted upload, and only then does a
// fresh upgrade begin.
void CDlgEquipmentPromote::OnUpgrade() {
    if (pass_.Running()) {
        if (fdclient::ShowMsgTipById(39918, QString(), 1) != IDOK) return;
        // Looked up before the stop, while the pass still knows its current device. It is negative
        // if that row has been removed.
        const int row = targets_.RowOf(pass_.Current());
        StopPass();
        resume_ = true;
        if (row >= 0) devices_.SetItemText(row, kState, Tx(39919));
        return;
    }
    if (upload_) {
        // Unlike a running pass, an upload is stopped without asking. The next press opens the
        // file anew through uploadStopped_.
        StopUpload();
        SetCaption(16079);
        EnableBrowse(true);
        SetDlgItemText(IDC_STATUS, Tx(39920) + Tx(39924));
        uploadStopped_ = true;
        return;
    }
    // the rows' recorded outcomes stay until an upgrade starts (a "no" to the stop
    // keeps them)
    for (int row = 0; row < devices_.GetItemCount(); ++row) {
        if (devices_.GetItemText(row, kMarker) == DoneMarker()) continue;
        devices_.SetItemText(row, kProgress, QString());
        devices_.SetItemText(row, kState, Tx(39906));
    }
    // The file is already on the server and its id and name are kept, so a stopped pass continues
    // without another upload.
    if (resume_) {
        StartPass();
        return;
    }
    // The path needs no check here: an upload was running from it, and OnBrowse clears this flag
    // before it changes the path.
    if (uploadStopped_) {
        SetCaption(39919);
        EnableBrowse(false);
        SetDlgItemText(IDC_STATUS, QString());
        StartUpload();
        return;
    }
    if (path_.isEmpty()) {
        fdclient::ShowMsgTipById(39916);
        return;
    }
    if (devices_.GetItemCount() == 0) {
        fdclient::ShowMsgTipById(39917);
        return;
    }
    StartUpload();
    SetCaption(39919);
    EnableBrowse(false);
}

// Collects the rows without the done marker. Targets are named by token because row numbers shift
// when rows are removed: after row 0 goes, the device of row 3 is in row 2 but keeps its token.
void CDlgEquipmentPromote::StartPass() {
    std::vector<PassTarget> targets;
    for (int row = 0; row < devices_.GetItemCount(); ++row)
        if (devices_.GetItemText(row, kMarker) != DoneMarker())
            targets.push_back({targets_.TokenOf(row), fleetbase::DeviceId(int32_t(devices_.GetItemData(row)))});
    SetCaption(39919);
    EnableBrowse(false);
    pass_.Start(GetSafeHwnd(), std::move(targets));
}

// Only stops the pass and restores the buttons. Whether it can be resumed is up to the caller,
// which sets resume_ itself.
void CDlgEquipmentPromote::StopPass() {
    pass_.Stop();
    SetCaption(16079);
    EnableBrowse(true);
}

// Ends any upload still open, so there is never more than one handle. The callback is set before
// the start so that no early message is missed, and a failed start is reported as a failure
// message, which leaves the cleanup to OnUploadMessage.
void CDlgEquipmentPromote::StartUpload() {
    StopUpload();
    const std::wstring wide = path_.toStdWString();
    PLATLINK_ULOpenDevUpgradeFileW(&upload_, &info_, wide.c_str());
    PLATLINK_ULSetUploadMsgCB(upload_, uploadRelay_.Open(GetSafeHwnd(), WM_UPLOAD_MSG), &CTransferRelay::OnMessage);
    if (PLATLINK_ULStartUpload(upload_) != 0) uploadRelay_.Post(kMsgFailed, 1);
}

// The relay is closed first, so messages still under way are no longer taken for this upload's.
// The upload is then stopped before its handle is closed.
void CDlgEquipmentPromote::StopUpload() {
    uploadRelay_.Close();
    if (!upload_) return;
    PLATLINK_ULStopUpload(upload_);
    PLATLINK_ULCloseUpload(upload_);
    upload_ = 0;
}

// A percentage that ShouldShowUploadPercent turns down leaves both the status line and the
// remembered value unchanged.
void CDlgEquipmentPromote::ShowUploadProgress(int percent) {
    if (!ShouldShowUploadPercent(percent, g_lastUploadPercent.load())) return;
    g_lastUploadPercent = percent;
    SetDlgItemText(IDC_STATUS, Tx(39920) + QStringLiteral("%1%").arg(percent));
}

// Turns the upload's messages into the next step: progress goes to the status line, the end starts
// the device pass, and a failure closes the upload and returns -1.
LRESULT CDlgEquipmentPromote::OnUploadMessage(int msg, int param) {
    if (!upload_) return 0;
    if (msg == kMsgProgress) {
        ShowUploadProgress(param);
    } else if (msg == kMsgFinished) {
        ShowUploadProgress(100);
        SetCaption(39919);
        uploadStopped_ = false;
        char name[256] = {};
        // Must come before StopUpload, which closes the handle. The id and name outlive the upload
        // because every OpenAction needs them, also in a resumed pass.
        PLATLINK_ULGetDestFileName(upload_, &serverFileId_, name);
        serverFileName_.assign(name, strnlen(name, 259));
        // Closed before the pass starts, so that upload_ is 0 and Uploading() no longer reports an
        // upload during the device phase.
        StopUpload();
        StartPass();
    } else if (msg == kMsgFailed) {
        StopUpload();
        if (param == 2) {
            fdclient::ShowMsgTip(Tx(39923) + ErrorText(2));
            SetCaption(16079);
        } else {
            SetDlgItemText(IDC_STATUS, Tx(39920) + ErrorText(param));
            SetCaption(16079);
            EnableBrowse(true);
        }
        return LRESULT(-1);
    }
    return 0;
}

// Opens one device's upgrade from the uploaded file, using the parser's info_ and the server's id
// and name. It relies on a finished upload having set these. A result of 0 tells the pass that
// nothing was opened, and then no callback is set.
PLATLINK_HANDLE CDlgEquipmentPromote::OpenAction(const fleetbase::DeviceIdno& device, void* user, FUNUploadMsgCB callback) {
    PLATLINK_HANDLE action = 0;
    PLATLINK_DUOpenDevUpgrade(&action, device.c_str(), &info_, serverFileId_, serverFileName_.c_str());
    if (action) PLATLINK_DUSetDevUpMsgCB(action, user, callback);
    return action;
}

void CDlgEquipmentPromote::StartAction(PLATLINK_HANDLE action) { PLATLINK_DUStartDevUpgrade(action); }

void CDlgEquipmentPromote::CloseAction(PLATLINK_HANDLE action) {
    PLATLINK_DUStopDevUgprade(action);
    PLATLINK_DUCloseDevUpgrade(action);
}

// As in the other target callbacks, a token whose row has been removed finds no row and the report
// is dropped.
void CDlgEquipmentPromote::OnTargetStarted(uint64_t token) {
    if (const int row = targets_.RowOf(token); row >= 0) devices_.SetItemText(row, kState, Tx(39936));
}

void CDlgEquipmentPromote::OnTargetOffline(uint64_t token) {
    if (const int row = targets_.RowOf(token); row >= 0) devices_.SetItemText(row, kState, Tx(10544));
}

void CDlgEquipmentPromote::OnTargetProgress(uint64_t token, int percent) {
    const int row = targets_.RowOf(token);
    if (row < 0) return;
    devices_.SetItemText(row, kProgress, QStringLiteral("%1%").arg(percent));
    devices_.SetItemText(row, kState, Tx(39934));
}

// Called when a device's upgrade has succeeded; the progress is set to 100% here whatever
// percentage was reported last.
void CDlgEquipmentPromote::OnTargetDone(uint64_t token) {
    const int row = targets_.RowOf(token);
    if (row < 0) return;
    devices_.SetItemText(row, kProgress, QStringLiteral("100%"));
    const FleetHandle first = FirstDevice();
    devices_.SetItemText(row, kState, Tx(first && COMMONDEV_GetDevInt(first, 36) ? 39942 : 39935));
    // This marker, not the state text, is what keeps the device out of later passes.
    devices_.SetItemText(row, kMarker, DoneMarker());
}

// The row gets the error but no done marker, so the next upgrade or resume tries this device
// again.
void CDlgEquipmentPromote::OnTargetFailed(uint64_t token, int code) {
    if (const int row = targets_.RowOf(token); row >= 0) devices_.SetItemText(row, kState, ErrorText(code));
}

// Gives the buttons back in either case. Code 2 ends here with its error text and leaves resume_
// as it was; any other code counts as a completed pass, so there is nothing left to resume.
void CDlgEquipmentPromote::OnPassEnded(int code) {
    SetCaption(16079);
    EnableBrowse(true);
    if (code == 2) {
        fdclient::ShowMsgTip(Tx(39923) + ErrorText(2));
        return;
    }
    RestoreWindowsAfterPass(this);
    resume_ = false;
    fdclient::ShowMsgTipById(39901);
}

// Shows at most one tip: the pass is checked first, and the upload only if no pass is running.
int CDlgEquipmentPromote::IsBusy() {
    if (pass_.Running()) {
        fdclient::ShowMsgTipById(39925);
        return 1;
    }
    if (upload_) {
        fdclient::ShowMsgTipById(39934);
        return 1;
    }
    return 0;
}

// Asks before ending the upload or the pass; a "no" keeps the window open. Afterwards the buttons
// are put back for the next showing, while the chosen file and the rows stay.
void CDlgEquipmentPromote::OnCancel() {
    if (upload_) {
        if (fdclient::ShowMsgTipById(39922, QString(), 1) != IDOK) return;
        StopUpload();
    }
    if (pass_.Running()) {
        if (fdclient::ShowMsgTipById(39918, QString(), 1) != IDOK) return;
        // Stopped directly, not through StopPass, because the caption and Browse are restored
        // below for every path.
        pass_.Stop();
    }
    SetCaption(16079);
    EnableBrowse(true);
    ShowWindow(SW_HIDE);
    // Clearing both flags makes the next press of the button, after the window is shown again, a
    // fresh upgrade with a new upload, not a resumed one.
    resume_ = false;
    uploadStopped_ = false;
}

// Upload and pass end while their window still exists, and the list leaves the device manager
// before the base class finishes. The flag keeps it from being taken out twice.
void CDlgEquipmentPromote::OnDestroy() {
    StopUpload();
    pass_.Stop();
    if (registered_) fddevtree::CDevCtrlMgr::Instance().DelCtrlView(&devices_);
    registered_ = false;
    fdui::CDlgPopupBase::OnDestroy();
}

}  // namespace fdtransfer
