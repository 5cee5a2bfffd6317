/*
 * Uploads a chosen upgrade file and then tells every listed device that is not yet done where to
 * fetch it. OnBrowse adds the file to the list and starts the upload, whose messages come back
 * through relay_ to OnUploadMessage, which marks the file's row as uploaded. NotifyNextDevice then
 * turns the selected uploaded row into one notice text and hands a job per device to a
 * CNoticePass, whose states arrive as window messages. Browse and OK stay disabled while an upload
 * or a pass runs. Messages of an ended upload or pass are recognised by their id and dropped.
 */
#include "dlg_dev_upgrade.h"

#include "client/controls/msg_tip.h"
#include "client/devcmd/devcmd_ui.h"
#include "client/devcmd/send_msg.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/settings/records.h"
#include "fleetbase/ui/common_ui.h"
#include "foundation/helpers.h"
#include "port/codepage.h"
#include "upgrade_account.h"

namespace fdtransfer {

namespace {
// Text id that names the notice in the refusal shown when the message cannot carry it whole.
constexpr int kNoticeField = 27143;  // "The upgrade notice"
}  // namespace

using namespace portui;
using fddevcmd::Tx;

namespace {

constexpr DWORD kListStyles = LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES;
// Kept as the item data of each file row. New means the file still has to be uploaded, also after
// a failed try; only an Uploaded row can be sent to devices.
constexpr int kFileStateNew = 0, kFileStateUploaded = 2;

QString ErrorText(int code) { return QString::fromStdWString(GETErrorString(code)); }

}  // namespace

// The comma expression registers the dialog templates before the base class receives the template
// id, so the template is known by the time the base needs it.
CDlgDevUpgrade::CDlgDevUpgrade(CWnd* parent) : fdui::CDlgPopupBase((RegisterTransferTemplates(), UINT(IDD)), parent) {
    MapCommand(IDC_BROWSE, [this] { OnBrowse(); });
    MapNotify(IDC_FILES, NM_CLICK, [this](NMHDR*) {
        OnFileListClick();
        return LRESULT(0);
    });
    MapNotify(IDC_DEVICES, NM_RCLICK, [this](NMHDR*) {
        // Browse doubles as the idle flag: EnableSend(false) disables it during an upload or a
        // pass, so the remove menu opens only while neither runs.
        if (CWnd* b = GetDlgItem(IDC_BROWSE); b && b->IsWindowEnabled()) fddevcmd::ShowRemoveMenu(devices_, this);
        return LRESULT(0);
    });
    MapCommand(fddevcmd::kCmdRemoveSelected, [this] { RemoveTargets(false); });
    MapCommand(fddevcmd::kCmdRemoveAll, [this] { RemoveTargets(true); });
    MapMessage(WM_START_UPLOAD, [this](WPARAM, LPARAM) {
        StartFileUpload();
        return LRESULT(0);
    });
    MapMessage(WM_UPLOAD_MSG, [this](WPARAM w, LPARAM l) {
        if (!relay_.Owns(w)) return LRESULT(0);  // an upload stopped before
        return OnUploadMessage(CTransferRelay::MsgOf(l), CTransferRelay::ParamOf(l));
    });
    MapMessage(WM_NOTICE_STATE, [this](WPARAM w, LPARAM l) {
        // only the running pass's states, each on its own target's row (none once removed)
        if (!pass_ || pass_->Id() != CNoticePass::IdOf(l)) return LRESULT(0);
        // The row is looked up by token at arrival because row numbers shift when devices are
        // removed, while a token stays with its device.
        if (const int row = targets_.RowOf(uint64_t(w)); row >= 0)
            devices_.SetItemText(row, 1, Tx(CNoticePass::StateOf(l)));
        return LRESULT(0);
    });
    MapMessage(WM_NOTICE_DONE, [this](WPARAM w, LPARAM l) {
        if (!pass_ || pass_->Id() != uint32_t(l)) return LRESULT(0);  // a pass stopped before
        // Dropped before the buttons come back, so Notifying() is already false when the operator
        // can press OK again.
        pass_.reset();
        if (!w) return LRESULT(0);
        RestoreWindowsAfterPass(this);
        EnableSend(true);
        fdclient::ShowMsgTipById(40056);
        return LRESULT(0);
    });
    for (UINT m : {fdui::WM_DROPTARGET_DRAGENTER, fdui::WM_DROPTARGET_DRAGOVER})
        MapMessage(m, [](WPARAM w, LPARAM) {
            // WPARAM carries a pointer to the drop info. The copy cursor is offered only for data
            // in the device tree's own drag format; anything else is refused while still hovering.
            const auto* info = reinterpret_cast<const fdui::COleDropInfo*>(w);
            return LRESULT(info && info->m_pDataObject && info->m_pDataObject->IsDataAvailable(fddevcmd::DevNodeDragFormat())
                               ? DROPEFFECT_COPY
                               : DROPEFFECT_NONE);
        });
    MapMessage(fdui::WM_DROPTARGET_DROP, [this](WPARAM w, LPARAM) {
        return LRESULT(targets_.Drop(reinterpret_cast<const fdui::COleDropInfo*>(w)) ? 1 : 0);
    });
    // In MFC, -1 from the extended drop means "not handled here" and leads on to the plain drop,
    // which the handler above serves.
    MapMessage(fdui::WM_DROPTARGET_DROPEX, [](WPARAM, LPARAM) { return LRESULT(DWORD(-1)); });
}

// Covers a dialog destroyed without OnDestroy having run; after OnDestroy both steps find nothing
// left to do.
CDlgDevUpgrade::~CDlgDevUpgrade() {
    if (pass_) pass_->Cancel();
    CloseUpload();
}

// Without a pass this returns at once and leaves the buttons as they are, so callers need not
// check first. Cancel comes before the reset because the pass must still be reachable to be told
// to stop.
void CDlgDevUpgrade::StopNotifying() {
    if (!pass_) return;
    pass_->Cancel();
    pass_.reset();
    // the device being notified when the pass stopped has no answer
    for (int row = 0; row < devices_.GetItemCount(); ++row)
        if (devices_.GetItemText(row, 1) == Tx(40051)) devices_.SetItemText(row, 1, Tx(40045));
    EnableSend(true);
}

BOOL CDlgDevUpgrade::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    SetWindowText(Tx(kTitleText));
    // Both lists must be attached to their controls before the image list, styles and columns
    // below can be set on them.
    devices_.SubclassDlgItem(IDC_DEVICES, this);
    files_.SubclassDlgItem(IDC_FILES, this);
    images_.Create(18, 16);
    COMMONDEVIMG_InitDevStateImgList(images_);
    devices_.SetImageList(&images_, LVSIL_SMALL);
    devices_.SetExtendedStyle(kListStyles);
    files_.SetExtendedStyle(kListStyles);
    devices_.InsertColumn(0, Tx(39907), LVCFMT_LEFT, 150);
    // The state column takes what the 150 px name column leaves, less a further 90 px removed by
    // the sum, but at least 90: a client width of 400 gives 310, one of 150 gives 90 instead of
    // 60.
    devices_.InsertColumn(1, Tx(39909), LVCFMT_LEFT, std::max(90, devices_.GetClientRect().width() - 90));
    devices_.InsertColumn(2, QString(), LVCFMT_LEFT, 0);
    files_.InsertColumn(0, Tx(39910), LVCFMT_LEFT, 300);
    files_.InsertColumn(1, Tx(39819), LVCFMT_LEFT, 100);
    files_.InsertColumn(2, Tx(20013), LVCFMT_LEFT, 90);
    // Zero width hides this column. It holds the full path, by which AddFileRow recognises a file
    // chosen before, since the visible name may be the same in two folders.
    files_.InsertColumn(3, Tx(39773), LVCFMT_LEFT, 0);
    fddevtree::CDevCtrlMgr::Instance().AddListCtrl(&devices_, this);
    // Remembered so that OnDestroy takes the list out of the manager only if it was added, and
    // only once.
    registered_ = true;
    if (auto* kind = static_cast<CComboBox*>(GetDlgItem(IDC_KIND))) {
        kind->AddString(Tx(27065));
        kind->SetItemData(0, 1);
        kind->SetCurSel(0);
    }
    SetDlgItemText(1506, Tx(40061));
    SetDlgItemText(IDC_BROWSE, Tx(39764));
    SetDlgItemText(IDCANCEL, Tx(10002));
    SetOkCaption(40050);
    // Nothing can be sent yet; OK is enabled once an upload ends or an uploaded row is clicked.
    if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(FALSE);
    drop_.Register(this);
    return TRUE;
}

void CDlgDevUpgrade::SetOkCaption(int text) { SetDlgItemText(IDOK, Tx(text)); }

// Switches both buttons together. Turning them on does not look at the file selection, so
// NotifyNextDevice checks for itself that the selected row is uploaded.
void CDlgDevUpgrade::EnableSend(bool on) {
    for (UINT id : {UINT(IDC_BROWSE), UINT(IDOK)})
        if (CWnd* c = GetDlgItem(id)) c->EnableWindow(on ? TRUE : FALSE);
}

void CDlgDevUpgrade::AddDevices(const fddevcmd::CmdTarget& target) { targets_.AddDevices(target); }

void CDlgDevUpgrade::RemoveTargets(bool all) {
    // a removed row leaves the running pass
    for (uint64_t token : targets_.Remove(all))
        if (pass_) pass_->Drop(token);
}

void CDlgDevUpgrade::ResetTargets() {
    // a pass keeps to its own rows: emptying the list ends it
    StopNotifying();
    targets_.Remove(true);
}

// The old path is cleared before the chooser opens, so cancelling leaves no path chosen. A new
// choice also resets the state of every device row, including those already notified.
void CDlgDevUpgrade::OnBrowse() {
    path_.clear();
    SetDlgItemText(IDC_PATH, QString());
    const QString chosen = ChooseExistingFile(this, chooser_, "Upgrade(*.*)|*.*||");
    if (chosen.isEmpty()) return;
    path_ = chosen;
    SetDlgItemText(IDC_PATH, path_);
    for (int row = 0; row < devices_.GetItemCount(); ++row) {
        devices_.SetItemText(row, 1, Tx(40045));
        devices_.SetItemText(row, 2, Tx(40045));
    }
    // A file already uploaded in this window is only made current again; its row keeps its state
    // and no second upload starts.
    if (AddFileRow(path_)) SendMessage(WM_START_UPLOAD);
}

// Finds the row by full path or appends one, and makes it current for OnUploadMessage. A path
// whose upload failed is New again and yields true, so choosing it once more retries it; an
// Uploaded one yields false.
bool CDlgDevUpgrade::AddFileRow(const QString& path) {
    for (int row = 0; row < files_.GetItemCount(); ++row) {
        if (files_.GetItemText(row, 3) != path) continue;
        currentFile_ = row;
        return files_.GetItemData(row) == kFileStateNew;
    }
    const std::string name = GetFileNameOfPath(path.toStdString());
    const int row = files_.InsertItem(files_.GetItemCount(), QString::fromStdString(name));
    files_.SetItemText(row, 1, QString::fromStdString(GetVersionOfFileName(name)));
    files_.SetItemText(row, 2, Tx(40051));
    files_.SetItemText(row, 3, path);
    files_.SetItemData(row, kFileStateNew);
    currentFile_ = row;
    return true;
}

// Needs a path and at least one device. Refused for lack of devices, the file's row stays New, so
// choosing the same file again after adding devices starts the upload.
void CDlgDevUpgrade::StartFileUpload() {
    if (path_.isEmpty()) {
        fdclient::ShowMsgTipById(40047);
        return;
    }
    if (devices_.GetItemCount() == 0) {
        fdclient::ShowMsgTipById(40048);
        return;
    }
    CloseUpload();
    int kind = 0;
    // GetCurSel gives -1 when nothing is selected; the maximum turns that into kind 0.
    if (auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_KIND))) kind = std::max(0, c->GetCurSel());
    const std::wstring wide = path_.toStdWString();
    PLATLINK_ULOpenFile2SvrMD5W(&upload_, wide.c_str(), unsigned(kind));
    // The relay is opened and the callback set before the start, so that the upload's first
    // message already has a receiver.
    PLATLINK_ULSetUploadMsgCB(upload_, relay_.Open(GetSafeHwnd(), WM_UPLOAD_MSG), &CTransferRelay::OnMessage);
    if (PLATLINK_ULStartUpload(upload_) != 0) {
        // the file cannot be read: the same as a failed upload
        relay_.Post(kMsgFailed, 1);
    }
    SetOkCaption(39919);
    EnableSend(false);
}

// Can be called at any time, also twice. The relay is closed first so that messages still under
// way no longer count as this upload's; then the upload is stopped before its handle is closed.
// Zeroing upload_ is what makes Uploading() false.
void CDlgDevUpgrade::CloseUpload() {
    relay_.Close();
    if (!upload_) return;
    PLATLINK_ULStopUpload(upload_);
    PLATLINK_ULCloseUpload(upload_);
    upload_ = 0;
}

// Handles progress, end and failure of the running upload. The current row may be missing, hence
// haveRow; the buttons and the handle are dealt with either way.
LRESULT CDlgDevUpgrade::OnUploadMessage(int msg, int param) {
    if (!upload_) return 0;
    const bool haveRow = currentFile_ >= 0 && currentFile_ < files_.GetItemCount();
    if (msg == kMsgFailed) {
        CloseUpload();
        if (param == 2) {
            fdclient::ShowMsgTip(Tx(40055) + ErrorText(2));
        } else {
            SetDlgItemText(IDC_STATUS, Tx(40052) + ErrorText(param));
            SetOkCaption(40050);
        }
        if (haveRow) {
            files_.SetItemText(currentFile_, 2, Tx(40057));
            // Back to New, so that AddFileRow lets the same path be uploaded again.
            files_.SetItemData(currentFile_, kFileStateNew);
        }
        EnableSend(true);
        return LRESULT(-1);
    }
    if (msg == kMsgFinished) {
        SetDlgItemText(IDC_STATUS, Tx(40052) + QStringLiteral("100%"));
        SetOkCaption(39919);
        if (haveRow) {
            files_.SetItemText(currentFile_, 2, Tx(40056));
            files_.SetItemData(currentFile_, kFileStateUploaded);
        }
        EnableSend(true);
        CloseUpload();
        return 0;
    }
    // Progress changes only the status line: a param of 42 shows as "42%" after the label.
    if (msg == kMsgProgress) SetDlgItemText(IDC_STATUS, Tx(40052) + QStringLiteral("%1%").arg(param));
    return 0;
}

// OK follows the clicked row: it is enabled only for an uploaded file while neither a pass nor an
// upload runs. With no row selected GetNextItem gives -1 and OK is disabled.
void CDlgDevUpgrade::OnFileListClick() {
    const int row = files_.GetNextItem(-1, LVNI_SELECTED);
    const bool uploaded = row >= 0 && files_.GetItemData(row) == kFileStateUploaded;
    if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(uploaded && !Notifying() && !upload_ ? TRUE : FALSE);
}

UpgradeNotice CDlgDevUpgrade::BuildUpgradeNotice(const std::string& fileName) {
    const _tagGPSAppInfo app = COMMONAPP_GetAppInfo();
    // The length is bounded by the array's size, so an address filling the whole field without a
    // terminator is not read past its end.
    const std::string fileServer(app.szFileSvrIP, strnlen(app.szFileSvrIP, sizeof app.szFileSvrIP));
    UpgradeNotice n;
    n.fileName = fileName;
    n.version = GetVersionOfFileName(fileName);
    n.url = FileServerUrl(fileServer, app.nWebPort, port::WideToUtf8(COMMONAPP_GetWebUrl())) + fileName;
    n.ip = FileServerAddress(fileServer, port::WideToUtf8(COMMONAPP_GetDirSvrIP()));
    n.port = app.nWebPort;
    const UpgradeAccount account = ReadUpgradeAccount();
    n.userName = account.userName;
    n.password = account.password;
    return n;
}

// Despite the name, one call covers the whole list: it builds the notice once and starts a pass
// over every row not yet done. It returns without sending if no file is selected, the file is not
// uploaded, a pass is running, or the text does not fit the call.
void CDlgDevUpgrade::NotifyNextDevice() {
    const int fileRow = files_.GetNextItem(-1, LVNI_SELECTED);
    if (fileRow < 0) {
        fdclient::ShowMsgTipById(40047);
        return;
    }
    if (files_.GetItemData(fileRow) != kFileStateUploaded || Notifying()) return;
    const std::string fileName = files_.GetItemText(fileRow, 0).left(260).toStdString();
    UpgradeNotice notice = BuildUpgradeNotice(fileName);
    std::string xml = BuildUpgradeNoticeXml(notice);
    // The notice, the XML and the wide text each hold the password. Each is overwritten only after
    // the next form has been made from it.
    std::fill(notice.password.begin(), notice.password.end(), '\0');
    // one document for every device: converted once for the call the server's options choose
    const fddevcmd::TextOptions options = fddevcmd::ServerTextOptions();
    std::wstring wide = port::Utf8ToWide(xml);
    const auto text = std::make_shared<const fddevcmd::DeviceText>(fddevcmd::EncodeDeviceText(wide, options));
    std::fill(xml.begin(), xml.end(), '\0');
    std::fill(wide.begin(), wide.end(), L'\0');
    if (!text->whole()) {
        // never a cut or altered notice: the device could not use it; the refusal names
        // the notice and says whether it is too long or holds what the call cannot carry
        fdclient::ShowMsgTip(fddevcmd::FieldRefusal(kNoticeField, text->exact, text->needed,
                                                    fddevcmd::TextByteLimit(text->call)));
        return;
    }
    DebugTrace(L"upgrade notice of %ls to %d devices", QString::fromStdString(fileName).toStdWString().c_str(),
               devices_.GetItemCount());

    std::vector<NoticeJob> jobs;
    jobs.reserve(size_t(devices_.GetItemCount()));
    for (int row = 0; row < devices_.GetItemCount(); ++row) {
        // Devices already done are left out, so pressing OK again after a partly successful pass
        // reaches only the others.
        if (targets_.IsDone(row)) continue;
        NoticeJob job;
        job.token = targets_.TokenOf(row);
        const int deviceId = int(devices_.GetItemData(row));
        const FleetHandle vehicle = COMMONMGRVEHI_FindVechicleFromDevID(deviceId);
        const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByID(deviceId);
        // A job gets either a state text or a device with the shared notice. A device that is
        // unknown or offline thus still takes its place in the pass, with the reason for its row.
        if (!vehicle || !device) {
            job.stateText = 39931;
        } else if (!COMMONVEHICLE_GetDevInt(vehicle, 17) || !COMMONDEV_GetDevInt(device, 15)) {
            // the notice goes to the listed device: it must be online itself
            job.stateText = 10544;
        } else {
            job.device = fleetbase::DeviceIdno(COMMONDEV_GetIDNOForChar(device));
            job.text = text;
        }
        jobs.push_back(std::move(job));
    }
    // Disabled before the pass starts, so the list of targets cannot be changed from the menu and
    // no second pass begun while it runs.
    EnableSend(false);
    pass_ = CNoticePass::Start(GetSafeHwnd(), std::move(jobs), timeoutMs_);
}

// Asks before ending an upload or a pass; a "no" leaves the window open and that work running. The
// window is only hidden, so its lists are still there when it is shown again.
void CDlgDevUpgrade::OnCancel() {
    if (upload_) {
        if (fdclient::ShowMsgTipById(40049, QString(), 1) != IDOK) return;
        CloseUpload();
        EnableSend(true);
        SetOkCaption(40050);
    }
    if (Notifying()) {
        // the pass ends with its window
        if (fdclient::ShowMsgTipById(40049, QString(), 1) != IDOK) return;
        StopNotifying();
    }
    ShowWindow(SW_HIDE);
}

// Ends the pass and the upload while the window they report to still exists, and takes the list
// out of the device manager before the base class finishes the destruction.
void CDlgDevUpgrade::OnDestroy() {
    if (pass_) pass_->Cancel();
    pass_.reset();
    CloseUpload();
    if (registered_) fddevtree::CDevCtrlMgr::Instance().DelCtrlView(&devices_);
    registered_ = false;
    fdui::CDlgPopupBase::OnDestroy();
}

}  // namespace fdtransfer
