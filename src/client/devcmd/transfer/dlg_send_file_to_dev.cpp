/*
 * Drives one send in two stages from a single button. OnSend first uploads path_ to the platform;
 * its messages come back through uploadRelay_ to OnUploadMessage, which on success keeps the
 * server's file id and name and calls StartPass. pass_ then works through the open rows, calling
 * OpenAction, StartAction and CloseAction for a device and reporting through the OnTarget methods
 * and OnPassEnded. The flags uploadStopped_ and resume_ tell the next press which stage to take up
 * again, and the zero-width kMarker column records which rows already have the file.
 */
#include "dlg_send_file_to_dev.h"

#include <QtGui/QImageReader>

#include "client/controls/msg_tip.h"
#include "client/devcmd/devcmd_ui.h"
#include "client/devtree/dev_ctrl_mgr.h"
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

QString ErrorText(int code) { return QString::fromStdWString(GETErrorString(code)); }

}  // namespace

// The comma expression registers the dialog templates before the base constructor receives the
// template id; the constructor body would be too late for that.
CDlgSendFileToDev::CDlgSendFileToDev(CWnd* parent)
    : fdui::CDlgPopupBase((RegisterTransferTemplates(), UINT(IDD)), parent) {
    MapCommand(IDC_BROWSE, [this] { OnBrowse(); });
    // The enabled state of the browse button doubles as an idle flag: EnableBrowse(false) goes
    // with the start of an upload or pass, so the remove menu is held back then.
    MapNotify(IDC_DEVICES, NM_RCLICK, [this](NMHDR*) {
        if (CWnd* b = GetDlgItem(IDC_BROWSE); b && b->IsWindowEnabled()) fddevcmd::ShowRemoveMenu(devices_, this);
        return LRESULT(0);
    });
    // In wVKey, 46 is the Windows key code of Delete. The command is posted rather than run here,
    // so the list finishes handling the key before its rows are removed.
    MapNotify(IDC_DEVICES, LVN_KEYDOWN, [this](NMHDR* h) {
        if (reinterpret_cast<NMLVKEYDOWN*>(h)->wVKey == 46) PostMessage(WM_COMMAND, fddevcmd::kCmdRemoveSelected, 0);
        return LRESULT(0);
    });
    MapCommand(fddevcmd::kCmdRemoveSelected, [this] { RemoveTargets(false); });
    MapCommand(fddevcmd::kCmdRemoveAll, [this] { RemoveTargets(true); });
    MapMessage(WM_UPLOAD_MSG, [this](WPARAM w, LPARAM l) {
        if (!uploadRelay_.Owns(w)) return LRESULT(0);  // an upload stopped before
        return OnUploadMessage(CTransferRelay::MsgOf(l), CTransferRelay::ParamOf(l));
    });
    MapMessage(WM_DEVICE_MSG, [this](WPARAM w, LPARAM l) { return pass_.OnMessage(w, l); });
    // Entering and moving get the same answer: a copy is offered only for data that holds dragged
    // device nodes, and a missing drop info or data object is refused.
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

// pass_ calls back into this object, and members declared after it, such as serverFileName_, are
// destroyed before it. Stopping it in the body ends the calls while those still exist.
CDlgSendFileToDev::~CDlgSendFileToDev() {
    StopUpload();
    pass_.Stop();
}

BOOL CDlgSendFileToDev::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    SetWindowText(Tx(40043));
    devices_.SubclassDlgItem(IDC_DEVICES, this);
    images_.Create(18, 16);
    COMMONDEVIMG_InitDevStateImgList(images_);
    devices_.SetImageList(&images_, LVSIL_SMALL);
    devices_.SetExtendedStyle(kListStyles);
    devices_.InsertColumn(kName, Tx(39907), LVCFMT_LEFT, 90);
    devices_.InsertColumn(kProgress, Tx(40046), LVCFMT_LEFT, 70);
    // Takes the width left by the first two columns (90 + 70 = 160) but at least 80: a 400 px list
    // gives 240, a 200 px list gives 80.
    devices_.InsertColumn(kState, Tx(39909), LVCFMT_LEFT, std::max(80, devices_.GetClientRect().width() - 160));
    // Kept at width 0 as storage per row. The visible state text changes with each step and
    // language, so the code tests this column instead.
    devices_.InsertColumn(kMarker, QString(), LVCFMT_LEFT, 0);
    fddevtree::CDevCtrlMgr::Instance().AddListCtrl(&devices_, this);
    registered_ = true;
    SetDlgItemText(1477, Tx(27064));
    if (auto* kind = static_cast<CComboBox*>(GetDlgItem(IDC_KIND))) {
        // The item data is the kind, not the position: the entry at index 0 carries kind 1, so the
        // dialog starts with pictures selected.
        kind->AddString(Tx(27065));
        kind->SetItemData(0, 1);
        kind->AddString(Tx(82507));
        kind->SetItemData(1, 0);
        kind->SetCurSel(0);
    }
    SetDlgItemText(IDC_HINT, Tx(35018) + Tx(40061));
    SetDlgItemText(IDC_BROWSE, Tx(39764));
    SetDlgItemText(IDCANCEL, Tx(10002));
    // kMarker is left out on purpose, as fitting it to its header could make it visible.
    for (int c : {int(kName), int(kProgress), int(kState)}) fddevcmd::FitColumnToHeader(devices_, c);
    fddevcmd::FitLabel(*this, 1477, {IDC_KIND});
    fddevcmd::FitBrowseButton(*this, IDC_PATH, IDC_BROWSE);
    SetCaption(40050);
    if (COMMONVERSION_IsVersions(edition::kFramed))
        if (CWnd* c = GetDlgItem(IDC_BROWSE)) {
            const QPoint at = ScreenToClient(c->GetWindowRect().topLeft());
            MoveCtrl(at.x() - 5, at.y(), c);
        }
    drop_.Register(this);
    return TRUE;
}

// Sets the text of the send button, not the window title: 25031 while an upload or pass runs,
// 40050 when a press would start one. The row is fitted again because the new text may need
// another width.
void CDlgSendFileToDev::SetCaption(int text) {
    SetDlgItemText(IDOK, Tx(text));
    // (the edition 12 look keeps its buttons 5 px further in)
    fddevcmd::FitBottomRow(*this, IDC_STATUS, {IDOK, IDCANCEL}, COMMONVERSION_IsVersions(edition::kFramed) ? 15 : 10);
}

void CDlgSendFileToDev::EnableBrowse(bool on) {
    if (CWnd* b = GetDlgItem(IDC_BROWSE)) b->EnableWindow(on ? TRUE : FALSE);
}

void CDlgSendFileToDev::AddDevices(const fddevcmd::CmdTarget& target) { targets_.AddDevices(target); }

void CDlgSendFileToDev::ResetTargets() { RemoveTargets(true); }

// Tells the pass about each removed row by its token, so a running pass learns that these targets
// are gone.
void CDlgSendFileToDev::RemoveTargets(bool all) {
    for (uint64_t token : targets_.Remove(all)) pass_.Drop(token);
}

int CDlgSendFileToDev::SelectedKind() const {
    auto* c = static_cast<CComboBox*>(const_cast<CDlgSendFileToDev*>(this)->GetDlgItem(IDC_KIND));
    if (!c || c->GetCurSel() < 0) return -1;
    return int(c->GetItemData(c->GetCurSel()));
}

// Can be used with no kind selected; the third filter then offers both groups, and CheckFileKind
// refuses later at the send.
void CDlgSendFileToDev::OnBrowse() {
    const int kind = SelectedKind();
    const char* filter = kind == 1   ? "file (*.jpg;*.png;*.bmp)|*.jpg;*.png;*.bmp||"
                         : kind == 0 ? "All file(*.*)|*.*||"
                                     : "file (*.jpg;*.png;*.bmp)|*.jpg;*.png;*.bmp|All file(*.*)|*.*||";
    const QString chosen = ChooseExistingFile(this, chooser_, filter);
    if (chosen.isEmpty()) return;  // nothing chosen: the chosen file and a stopped send stay
    // A new choice is a new send: what a stopped send would have resumed (its file on
    // the server, an upload to go on with) is not the chosen file.
    resume_ = false;
    uploadStopped_ = false;
    serverFileId_ = 0;
    serverFileName_.clear();
    path_ = chosen;
    SetDlgItemText(IDC_PATH, path_);
    // Overwriting the marker opens rows that were done with the previous file. Without it
    // StartPass would skip those devices and they would never get the new one.
    for (int row = 0; row < devices_.GetItemCount(); ++row) {
        devices_.SetItemText(row, kProgress, QString());
        devices_.SetItemText(row, kState, Tx(40045));
        devices_.SetItemText(row, kMarker, Tx(40045));
    }
}

// Checks the size the reader reports without decoding the whole picture. An empty path_ fails here
// too, with message 40060, so OnSend's own message for a missing path (40047) is reached only for
// kind 0.
bool CDlgSendFileToDev::CheckPicture() {
    QImageReader reader(path_);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid()) {
        fdclient::ShowMsgTipById(40060);
        return false;
    }
    if (!IsSendablePictureSize(size.width(), size.height())) {
        fdclient::ShowMsgTipById(40061);
        return false;
    }
    return true;
}

bool CDlgSendFileToDev::CheckFileKind() {
    const int kind = SelectedKind();
    if (kind < 0) {
        fdclient::ShowMsgTipById(40059);
        return false;
    }
    if (kind == 1) return CheckPicture();
    return kind == 0;
}

// Clears what an earlier send left on rows still to be served. Done rows keep their 100% and
// state, matching the rows StartPass leaves out.
void CDlgSendFileToDev::ResetOpenRows() {
    for (int row = 0; row < devices_.GetItemCount(); ++row) {
        if (devices_.GetItemText(row, kMarker) == DoneMarker()) continue;
        devices_.SetItemText(row, kProgress, QString());
        devices_.SetItemText(row, kState, Tx(40045));
    }
}

// The order of the branches decides what a press means: stop a running pass, stop a running
// upload, resume the pass, repeat a stopped upload, or start afresh. For example, a press at 40%
// of the upload sets uploadStopped_, and the next press uploads path_ again through StartUpload.
void CDlgSendFileToDev::OnSend() {
    // A press that stops running work needs no file check: stopping works whatever
    // kind is selected now.
    if (!pass_.Running() && !upload_) {
        if (!CheckFileKind()) return;
    }
    if (pass_.Running()) {
        if (fdclient::ShowMsgTipById(40049, QString(), 1) != IDOK) return;
        // Looked up before StopPass, while the pass still has a current target to ask for.
        const int row = targets_.RowOf(pass_.Current());
        StopPass();
        resume_ = true;
        if (row >= 0) devices_.SetItemText(row, kState, Tx(39919));
        return;
    }
    if (upload_) {
        StopUpload();
        SetCaption(40050);
        EnableBrowse(true);
        SetDlgItemText(IDC_STATUS, Tx(40052) + Tx(40054));
        uploadStopped_ = true;
        return;
    }
    // the rows' recorded outcomes stay until a send starts (a "no" to the stop keeps them)
    ResetOpenRows();
    // No new upload is needed: serverFileId_ and serverFileName_ still name the file on the
    // server, and OpenAction uses them.
    if (resume_) {
        StartPass();
        return;
    }
    if (uploadStopped_) {
        SetCaption(25031);
        EnableBrowse(false);
        SetDlgItemText(IDC_STATUS, QString());
        StartUpload();
        return;
    }
    if (path_.isEmpty()) {
        fdclient::ShowMsgTipById(40047);
        return;
    }
    if (devices_.GetItemCount() == 0) {
        fdclient::ShowMsgTipById(40048);
        return;
    }
    StartUpload();
    SetCaption(25031);
    EnableBrowse(false);
}

void CDlgSendFileToDev::StartUpload() {
    StopUpload();
    // Fixed at the start of the upload, so changing the selection later does not alter what the
    // pass, or a resumed pass, sends the file as.
    sendKind_ = SelectedKind();
    const std::wstring wide = path_.toStdWString();
    if (COMMONSVRVER_IsSvrVerV7()) {
        PLATLINK_UpgradeFileInfo info{};
        PLATLINK_GetDevUpgradeFileInfoW(wide.c_str(), &info);
        PLATLINK_ULOpenDevUpgradeFileW(&upload_, &info, wide.c_str());
    } else {
        PLATLINK_ULOpenDevParamFileW(&upload_, wide.c_str());
    }
    // The callback is set before the upload starts, so no early message is lost. A failed start is
    // fed in as kMsgFailed with code 1 and so takes the same path as a failure during the upload.
    PLATLINK_ULSetUploadMsgCB(upload_, uploadRelay_.Open(GetSafeHwnd(), WM_UPLOAD_MSG), &CTransferRelay::OnMessage);
    if (PLATLINK_ULStartUpload(upload_) != 0) uploadRelay_.Post(kMsgFailed, 1);
}

// The relay is closed first, so messages of this upload that are still under way are no longer
// taken as live. Does nothing more when no upload is open, and leaves uploadStopped_ to the
// caller.
void CDlgSendFileToDev::StopUpload() {
    uploadRelay_.Close();
    if (!upload_) return;
    PLATLINK_ULStopUpload(upload_);
    PLATLINK_ULCloseUpload(upload_);
    upload_ = 0;
}

// Gathers the rows without the done marker. Each target carries its row's token, since row numbers
// shift when rows are removed during the pass, and the device id kept in the row's item data.
void CDlgSendFileToDev::StartPass() {
    std::vector<PassTarget> targets;
    for (int row = 0; row < devices_.GetItemCount(); ++row)
        if (devices_.GetItemText(row, kMarker) != DoneMarker())
            targets.push_back({targets_.TokenOf(row), fleetbase::DeviceId(int32_t(devices_.GetItemData(row)))});
    SetCaption(25031);
    EnableBrowse(false);
    pass_.Start(GetSafeHwnd(), std::move(targets));
}

void CDlgSendFileToDev::StopPass() {
    pass_.Stop();
    SetCaption(40050);
    EnableBrowse(true);
}

LRESULT CDlgSendFileToDev::OnUploadMessage(int msg, int param) {
    if (!upload_) return 0;
    if (msg == kMsgProgress) {
        SetDlgItemText(IDC_STATUS, Tx(40052) + QStringLiteral("%1%").arg(param));
    } else if (msg == kMsgFinished) {
        SetDlgItemText(IDC_STATUS, Tx(40052) + QStringLiteral("100%"));
        SetCaption(25031);
        uploadStopped_ = false;
        char name[256] = {};
        PLATLINK_ULGetDestFileName(upload_, &serverFileId_, name);
        serverFileName_.assign(name, strnlen(name, 259));
        // Closes the upload handle, so the destination id and name have to be read before this. It
        // also clears upload_, so the next press of the button is taken as a stop of the pass.
        StopUpload();
        StartPass();
    } else if (msg == kMsgFailed) {
        StopUpload();
        if (param == 2) {
            fdclient::ShowMsgTip(Tx(40055) + ErrorText(2));
            SetCaption(40050);
        } else {
            SetDlgItemText(IDC_STATUS, Tx(40052) + ErrorText(param));
            SetCaption(40050);
            EnableBrowse(true);
        }
        return LRESULT(-1);
    }
    return 0;
}

// Refers to the file by its id and name on the server, so the local file is not read again for
// each device. Returns 0 when the open fails, and then sets no callback.
PLATLINK_HANDLE CDlgSendFileToDev::OpenAction(const fleetbase::DeviceIdno& device, void* user, FUNUploadMsgCB callback) {
    PLATLINK_HANDLE action = 0;
    PLATLINK_DUOpenDevUploadFile(&action, device.c_str(), unsigned(sendKind_ < 0 ? 0 : sendKind_), nullptr, serverFileId_,
                                 serverFileName_.c_str());
    if (action) PLATLINK_DUSetDevUploadFileMsgCB(action, user, callback);
    return action;
}

void CDlgSendFileToDev::StartAction(PLATLINK_HANDLE action) { PLATLINK_DUStartDevUploadFile(action); }

void CDlgSendFileToDev::CloseAction(PLATLINK_HANDLE action) {
    // the send is stopped whatever kind of file it carries
    PLATLINK_DUStopDevUploadFile(action);
    PLATLINK_DUCloseDevUploadFile(action);
}

// Like the other target reports, looks the row up by token each time; a negative row means the
// target was removed meanwhile, and the report is dropped.
void CDlgSendFileToDev::OnTargetStarted(uint64_t token) {
    if (const int row = targets_.RowOf(token); row >= 0) devices_.SetItemText(row, kState, Tx(40051));
}

void CDlgSendFileToDev::OnTargetOffline(uint64_t token) {
    if (const int row = targets_.RowOf(token); row >= 0) devices_.SetItemText(row, kState, Tx(10544));
}

void CDlgSendFileToDev::OnTargetProgress(uint64_t token, int percent) {
    const int row = targets_.RowOf(token);
    if (row < 0) return;
    devices_.SetItemText(row, kProgress, QStringLiteral("%1%").arg(percent));
    devices_.SetItemText(row, kState, Tx(39934));
}

void CDlgSendFileToDev::OnTargetDone(uint64_t token) {
    const int row = targets_.RowOf(token);
    if (row < 0) return;
    devices_.SetItemText(row, kProgress, QStringLiteral("100%"));
    devices_.SetItemText(row, kState, Tx(40058));
    // From here on StartPass and ResetOpenRows pass over this row until OnBrowse chooses another
    // file.
    devices_.SetItemText(row, kMarker, DoneMarker());
}

// Leaves the marker alone, so the device stays open and the next send tries it again.
void CDlgSendFileToDev::OnTargetFailed(uint64_t token, int code) {
    if (const int row = targets_.RowOf(token); row >= 0) devices_.SetItemText(row, kState, ErrorText(code));
}

void CDlgSendFileToDev::OnPassEnded(int code) {
    SetCaption(40050);
    EnableBrowse(true);
    if (code == 2) {
        fdclient::ShowMsgTip(Tx(40055) + ErrorText(2));
        return;
    }
    RestoreWindowsAfterPass(this);
    // The next press starts with a new upload, but its pass takes only open rows: with two of
    // three devices done, only the third is sent to.
    resume_ = false;
    fdclient::ShowMsgTipById(40056);
}

// A "no" to the question leaves both the work and the window as they are. Otherwise the window is
// hidden, not destroyed, and both resume flags are cleared, so the next send uploads from the
// start; path_ is kept.
void CDlgSendFileToDev::OnCancel() {
    if (upload_) {
        if (fdclient::ShowMsgTipById(40049, QString(), 1) != IDOK) return;
        StopUpload();
    }
    if (pass_.Running()) {
        if (fdclient::ShowMsgTipById(40049, QString(), 1) != IDOK) return;
        pass_.Stop();
    }
    SetCaption(40050);
    EnableBrowse(true);
    ShowWindow(SW_HIDE);
    resume_ = false;
    uploadStopped_ = false;
}

void CDlgSendFileToDev::OnDestroy() {
    StopUpload();
    pass_.Stop();
    // Undoes AddListCtrl before the list goes away. registered_ skips this for a window whose
    // OnInitDialog never got that far.
    if (registered_) fddevtree::CDevCtrlMgr::Instance().DelCtrlView(&devices_);
    registered_ = false;
    fdui::CDlgPopupBase::OnDestroy();
}

}  // namespace fdtransfer
