/*
 * Two modal dialogs work with the offline files on the server. The list dialog starts a query,
 * whose callback copies each record and posts it to the window; there it is decoded into rows_,
 * and the list control asks for the cell texts when it draws. The upload dialog reads the versions
 * out of a picked file, sends the file with a record of the device's values, and follows the
 * posted progress until it ends. In both, the platform handle is zero when nothing is open, and
 * the close methods rely on that to be called repeatedly.
 */
#include "dlg_ofl_file.h"

#include <array>
#include <cstring>

#include "client/controls/msg_tip.h"
#include "client/shell/upgrade_file_parser.h"
#include "fleetbase/fleet/common_fleet.h"
#include "foundation/helpers.h"
#include "ofl_controls.h"
#include "port/codepage.h"
#include "port/tick.h"
#include "port/winmsg.h"

namespace fdofl {

using namespace portui;

namespace {

using FileRecord = std::array<uint8_t, _tagOflFileInfo::kSize>;

// Platform thread: a copy of each record is posted; the ends are posted with their type.
void FileListCB(int type, void* data, void* user) {
    // The user pointer carries the window handle, not the dialog, so the callback touches no
    // dialog member from its own thread.
    const auto hwnd = port::HWND(reinterpret_cast<uintptr_t>(user));
    if (type == 1 && data) {
        // The message is handled later than this call, so the bytes are copied now. Ownership
        // travels with the message until OnQueryMessage adopts the record.
        auto copy = std::make_unique<FileRecord>();
        std::memcpy(copy->data(), data, copy->size());
        port::PostRecord(hwnd, CDlgOflFile::WM_QUERY_MSG, 1, std::move(copy));
        return;
    }
    port::PostMessage(hwnd, CDlgOflFile::WM_QUERY_MSG, WPARAM(type), 0);
}

// The message number travels in wParam and its value in lParam; OnUploadMessage shows the value as
// a percentage for message 3.
void UploadCB(int message, int value, void* user) {
    port::PostMessage(port::HWND(reinterpret_cast<uintptr_t>(user)), CDlgOflFileAdd::WM_UPLOAD_MSG, WPARAM(message),
                      LPARAM(value));
}

PLATLINK_QueryTime ToQueryTime(const QDateTime& t) {
    OflTime s;
    const QDate d = t.date();
    const QTime tm = t.time();
    s.year = uint16_t(d.year());
    s.month = uint16_t(d.month());
    // Qt counts Monday as 1 to Sunday as 7, so the remainder leaves Saturday at 6 and turns Sunday
    // into 0.
    s.dayOfWeek = uint16_t(d.dayOfWeek() % 7);
    s.day = uint16_t(d.day());
    s.hour = uint16_t(tm.hour());
    s.minute = uint16_t(tm.minute());
    s.second = uint16_t(tm.second());
    PLATLINK_QueryTime q{};
    // PutTime packs the time into 16 bytes, which are then copied as they are; uValue has to offer
    // at least that much room.
    uint8_t bytes[16];
    PutTime(bytes, s);
    std::memcpy(q.uValue, bytes, sizeof bytes);
    return q;
}

QString FromAnsi(const std::string& text) { return QString::fromStdWString(port::AnsiToWide(text)); }

// Gives null when the control is missing or is of another class, so callers test the result.
CDateTimeCtrl* DateCtrl(CWnd* dlg, UINT id) { return dynamic_cast<CDateTimeCtrl*>(dlg->GetDlgItem(id)); }

}  // namespace

// ---- the file list ----

CDlgOflFile::CDlgOflFile(CWnd* parent) : fdui::CDlgPopupBase((RegisterOfflineTemplates(), UINT(IDD)), parent) {
    const QDate today = QDate::currentDate();
    // 604800 seconds are seven days. Opened on 10 March, the range runs from 3 March 00:00:00 to
    // 10 March 23:59:59, so eight calendar days are covered.
    begin_ = QDateTime(QDateTime::currentDateTime().addSecs(-604800).date(), QTime(0, 0, 0));
    end_ = QDateTime(today, QTime(23, 59, 59));
    MapCommand(IDC_REFRESH, [this] { Query(); });
    MapCommand(IDC_UPLOAD, [this] { OnUploadFile(); });
    MapCommand(IDC_DELETE, [] {});  // the delete button has no action
    MapMessage(WM_QUERY_MSG, [this](WPARAM w, LPARAM l) {
        OnQueryMessage(int(w), l);
        return LRESULT(0);
    });
    // The list is virtual: it knows only the number of rows and asks here for each text it has to
    // draw.
    MapNotify(IDC_LIST, LVN_GETDISPINFO, [this](NMHDR* h) {
        auto* info = reinterpret_cast<NMLVDISPINFO*>(h);
        if (info->item.mask & LVIF_TEXT) info->item.pszText = Cell(info->item.iItem, info->item.iSubItem);
        return LRESULT(0);
    });
    MapNotify(IDC_LIST, NM_DBLCLK, [this](NMHDR* h) {
        // A double-click on the empty part of the list gives item -1, which Choose ignores because
        // row() finds nothing there.
        Choose(reinterpret_cast<NMITEMACTIVATE*>(h)->iItem);
        return LRESULT(0);
    });
    MapNotify(IDC_LIST, NM_CLICK, [this](NMHDR*) {
        if (list_.GetSelectedCount() > 0) delete_.EnableWindow(TRUE);
        return LRESULT(0);
    });
}

CDlgOflFile::~CDlgOflFile() { CloseQuery(); }

void CDlgOflFile::SetDevIDNO(const fleetbase::DeviceIdno& idno) { idno_ = fleetbase::DeviceIdno(idno.view().substr(0, 63)); }

BOOL CDlgOflFile::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    list_.SubclassDlgItem(IDC_LIST, this);
    refresh_.SubclassDlgItem(IDC_REFRESH, this);
    upload_.SubclassDlgItem(IDC_UPLOAD, this);
    delete_.SubclassDlgItem(IDC_DELETE, this);
    for (fdui::CCxTextButton* b : {&refresh_, &upload_, &delete_}) b->SetImages(nullptr, nullptr);
    SetWindowText(Tx(40115));
    delete_.SetText(Tx(40119));
    upload_.SetText(Tx(40120));
    refresh_.SetText(Tx(40115));
    SetDlgItemText(IDC_NAME_LABEL, Tx(40108));
    SetDlgItemText(IDC_HINT, Tx(40127));
    // The same limit of 32 characters is checked again in DoDataExchange.
    if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(IDC_NAME))) e->SetLimitText(32);
    for (UINT id : {IDC_BEGIN, IDC_END})
        if (CDateTimeCtrl* d = DateCtrl(this, id)) d->SetFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Puts the preset range and filter into the controls. Query below reads the controls back, so
    // without this step values given through SetRange or SetNameFilter would be lost.
    UpdateData(FALSE);
    list_.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
    // The column numbers are also the sub-item numbers that Cell switches on, so the two must stay
    // in step.
    list_.InsertColumn(kNumber, Tx(39649), LVCFMT_LEFT, 50);
    list_.InsertColumn(kName, Tx(39772), LVCFMT_LEFT, 150);
    list_.InsertColumn(kVersionName, Tx(40107), LVCFMT_LEFT, 130);
    list_.InsertColumn(kVersionNumber, Tx(40108), LVCFMT_LEFT, 130);
    list_.InsertColumn(kStored, Tx(40101), LVCFMT_LEFT, 130);
    Query();
    return TRUE;
}

// Runs in both directions: saving reads the controls into the members, otherwise the members fill
// the controls. A missing date control leaves its member as it was.
void CDlgOflFile::DoDataExchange(CDataExchange* dx) {
    CDateTimeCtrl* b = DateCtrl(this, IDC_BEGIN);
    CDateTimeCtrl* e = DateCtrl(this, IDC_END);
    if (dx->m_bSaveAndValidate) {
        if (b) begin_ = b->GetTime();
        if (e) end_ = e->GetTime();
    } else {
        if (b) b->SetTime(begin_);
        if (e) e->SetTime(end_);
    }
    DDX_Text(dx, IDC_NAME, name_);
    DDV_MaxChars(dx, name_, 32);
}

void CDlgOflFile::OnDestroy() {
    // The query is closed while the window still exists. The destructor calls CloseQuery again,
    // which does nothing once query_ is zero.
    CloseQuery();
    ClearRows();
    fdui::CDlgPopupBase::OnDestroy();
}

void CDlgOflFile::SetTitleState(const QString& extra) {
    SetWindowText(extra.isEmpty() ? Tx(39910) : Tx(39910) + QStringLiteral(" - ") + extra);
}

void CDlgOflFile::ClearRows() {
    rows_.clear();
    // The control must not go on asking for rows that no longer exist. The handle test covers a
    // call without a list window.
    if (list_.GetSafeHwnd()) list_.SetItemCountEx(0, 0);
}

// Stops the query before closing its handle, then clears both members so that a second call
// returns at once.
void CDlgOflFile::CloseQuery() {
    if (!query_) return;
    PLATLINK_OFLStopGetFileInfo(query_);
    PLATLINK_OFLCloseGetFileInfo(query_);
    query_ = 0;
    querying_ = false;
}

// The list itself is among the disabled controls, so no row can be double-clicked while records
// are still coming in.
void CDlgOflFile::EnableControls(bool enable) {
    for (UINT id : {IDC_NAME, IDC_BEGIN, IDC_END, IDC_REFRESH, IDC_UPLOAD, IDC_LIST})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable);
}

// Old rows and the old query go first, so each early return below leaves an empty list rather than
// results of another range.
void CDlgOflFile::Query() {
    ClearRows();
    CloseQuery();
    if (!UpdateData(TRUE)) return;
    if (begin_ > end_) {
        fdclient::ShowMsgTipById(27029);
        return;
    }
    PLATLINK_OFLOpenGetFileInfo(&query_);
    const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByIDNO(idno_.c_str());
    // If only the device is missing, the query object just opened stays in query_ until the next
    // CloseQuery.
    if (!device || !query_) return;
    SetTitleState(Tx(40106));
    // These are the same four device values that OnUpload writes into protocol, factoryType,
    // devType and devValue4 of an uploaded file's record.
    PLATLINK_OFLSetGetFileInfo(query_, kOflKindDownload, unsigned(COMMONDEV_GetDevInt(device, 9)),
                               unsigned(COMMONDEV_GetDevInt(device, 10)), unsigned(COMMONDEV_GetDevInt(device, 3)),
                               unsigned(COMMONDEV_GetDevInt(device, 4)));
    const std::string filter = port::TruncateAnsi(port::WideToAnsi(name_.toStdWString()), 259);
    const PLATLINK_QueryTime b = ToQueryTime(begin_), e = ToQueryTime(end_);
    PLATLINK_OFLSetQueryInfo(query_, filter.c_str(), &b, &e);
    // The callback and its window are set before the start, since records may arrive as soon as
    // the query runs.
    PLATLINK_OFLSetGetFileInfoCB(query_, reinterpret_cast<void*>(uintptr_t(GetSafeHwnd())), &FileListCB);
    querying_ = true;
    PLATLINK_OFLStartGetOflFileInfo(query_);
    // Disabling after the start is in order: the end of the query comes as a posted message, which
    // is handled only after this method has returned, so its enabling comes last.
    EnableControls(false);
}

// Type 1 brings one record; types 2 and 3 both end the query and differ only in the title text.
// The handle stays open until CloseQuery.
void CDlgOflFile::OnQueryMessage(int type, LPARAM lParam) {
    switch (type) {
        case 1: {
            // Takes back the ownership given up in FileListCB, so the copy is freed on leaving
            // this case.
            auto copy = port::AdoptRecord<FileRecord>(lParam);
            if (!copy) return;
            rows_.push_back(std::make_unique<_tagOflFileInfo>(_tagOflFileInfo::Decode(copy->data())));
            // Raises the row count without moving the operator's scroll position.
            list_.SetItemCountEx(int(rows_.size()), LVSICF_NOSCROLL);
            break;
        }
        case 3:
            querying_ = false;
            SetTitleState(Tx(40104));
            EnableControls(true);
            break;
        case 2:
            querying_ = false;
            SetTitleState(Tx(40105));
            EnableControls(true);
            break;
        default:
            break;
    }
}

// With three rows the indexes 0 to 2 give a row, while -1 and 3 give null.
const _tagOflFileInfo* CDlgOflFile::row(int index) const {
    return index >= 0 && index < int(rows_.size()) ? rows_[size_t(index)].get() : nullptr;
}

QString CDlgOflFile::Cell(int index, int column) const {
    const _tagOflFileInfo* r = row(index);
    if (!r) return QString();
    switch (column) {
        // Rows are counted from 1 for the reader, so index 0 shows as 1.
        case kNumber: return QString::number(index + 1);
        case kName: return FromAnsi(r->info.fileName);
        case kVersionName: return FromAnsi(r->VersionName());
        case kVersionNumber: return FromAnsi(r->VersionNumber());
        case kStored: return QString::fromStdString(FormatTime(r->stored));
        default: return QString();
    }
}

void CDlgOflFile::Choose(int index) {
    const _tagOflFileInfo* r = row(index);
    if (!r) return;
    // Kept as a copy, because OnDestroy clears the rows while the caller reads chosen() after the
    // dialog has closed.
    chosen_ = *r;
    EndDialog(IDOK);
}

void CDlgOflFile::OnUploadFile() {
    CDlgOflFileAdd add(this);
    add.SetDevIDNO(idno_);
    // Only a finished upload ends with IDOK, and only then is the list fetched again.
    if (add.DoModal() == IDOK) Query();
}

// ---- the upload ----

CDlgOflFileAdd::CDlgOflFileAdd(CWnd* parent)
    : fdui::CDlgPopupBase((RegisterOfflineTemplates(), UINT(IDD)), parent), tick_(port::GetTickCount()) {
    MapMessage(WM_EDITBROWSE_FILECHOSEN, [this](WPARAM, LPARAM) {
        OnFileChosen();
        return LRESULT(0);
    });
    MapCommand(IDC_UPLOAD, [this] { OnUpload(); });
    MapCommand(IDC_CANCEL, [this] { EndDialog(IDCANCEL); });
    MapMessage(WM_UPLOAD_MSG, [this](WPARAM w, LPARAM l) {
        OnUploadMessage(int(w), int(l));
        return LRESULT(0);
    });
}

CDlgOflFileAdd::~CDlgOflFileAdd() { CloseUpload(); }

void CDlgOflFileAdd::SetDevIDNO(const fleetbase::DeviceIdno& idno) {
    idno_ = fleetbase::DeviceIdno(idno.view().substr(0, 63));
    // The file filter depends on the device's values 9 and 10. For an unknown device the filter
    // and the path stay as they are.
    if (const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByIDNO(idno_.c_str()))
        path_.clear(), file_.SetFileFilter(QString::fromStdWString(CUpgradeFileParser::GetFileFilter(
                           COMMONDEV_GetDevInt(device, 9), COMMONDEV_GetDevInt(device, 10))));
}

BOOL CDlgOflFileAdd::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    file_.SubclassDlgItem(IDC_FILE, this);
    uploadButton_.SubclassDlgItem(IDC_UPLOAD, this);
    cancel_.SubclassDlgItem(IDC_CANCEL, this);
    for (fdui::CCxTextButton* b : {&uploadButton_, &cancel_}) b->SetImages(nullptr, nullptr);
    SetWindowText(Tx(40118));
    SetDlgItemText(1549, Tx(40107));
    SetDlgItemText(1550, Tx(40108));
    SetDlgItemText(1553, Tx(40117));
    uploadButton_.SetText(Tx(10001));
    cancel_.SetText(Tx(10003));
    return TRUE;
}

void CDlgOflFileAdd::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_FILE, path_);
    DDX_Text(dx, IDC_VERSION_NAME, versionName_);
    DDX_Text(dx, IDC_VERSION_NUMBER, versionNumber_);
}

void CDlgOflFileAdd::OnDestroy() {
    CloseUpload();
    fdui::CDlgPopupBase::OnDestroy();
}

void CDlgOflFileAdd::SetTitleState(const QString& extra) {
    // An unchanged state is not set again. stateSet_ lets the very first call through even with an
    // empty text, which state_ alone could not tell from its initial value.
    if (stateSet_ && state_ == extra) return;
    state_ = extra;
    stateSet_ = true;
    SetWindowText(extra.isEmpty() ? Tx(40109) : Tx(40109) + QStringLiteral(" - ") + extra);
}

// The cancel button is left out, so the operator can leave the window during an upload.
void CDlgOflFileAdd::EnableControls(bool enable) {
    for (UINT id : {IDC_VERSION_NAME, IDC_VERSION_NUMBER, IDC_UPLOAD, IDC_FILE})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable);
}

// Also enables the controls and resets the title when there is a window. A caller that wants to
// show a failure must therefore set its title after this call, or the text would be wiped.
void CDlgOflFileAdd::CloseUpload() {
    if (!upload_) return;
    PLATLINK_ULCloseUpload(upload_);
    upload_ = 0;
    if (GetSafeHwnd()) {
        EnableControls(true);
        SetTitleState(QString());
    }
}

// Reads the picked path, then fills in the versions found in the file. If the parser rejects the
// file, the version texts already entered stay.
void CDlgOflFileAdd::OnFileChosen() {
    UpdateData(TRUE);
    const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByIDNO(idno_.c_str());
    if (!device) return;
    std::wstring name, number;
    PLATLINK_UpgradeFileInfo scratch{};
    if (CUpgradeFileParser::Instance().CheckFile(COMMONDEV_GetDevInt(device, 9), COMMONDEV_GetDevInt(device, 10),
                                                 path_.toStdWString(), name, number, &scratch)) {
        versionName_ = QString::fromStdWString(name);
        versionNumber_ = QString::fromStdWString(number);
    }
    UpdateData(FALSE);
}

void CDlgOflFileAdd::OnUpload() {
    UpdateData(TRUE);
    if (versionName_.trimmed().isEmpty() || versionNumber_.trimmed().isEmpty()) {
        fdclient::ShowMsgTipById(40124);
        return;
    }
    // Must come before the next two lines, because closing an earlier upload enables the controls
    // and clears the title.
    CloseUpload();
    SetTitleState(QStringLiteral("..."));
    EnableControls(false);
    PLATLINK_ULOpenFile2SvrMD5Ex(&upload_);
    const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByIDNO(idno_.c_str());
    // Starts from an empty record so that nothing of an earlier attempt is sent along.
    info_ = _tagOflUploadInfo{};
    info_.devType = uint8_t(COMMONDEV_GetDevInt(device, 3));
    info_.devValue4 = uint8_t(COMMONDEV_GetDevInt(device, 4));
    info_.protocol = uint8_t(COMMONDEV_GetDevInt(device, 9));
    info_.factoryType = uint8_t(COMMONDEV_GetDevInt(device, 10));
    info_.kind = kOflKindDownload;
    info_.version = RecordVersionText(port::WideToAnsi(versionNumber_.toStdWString()),
                                      port::WideToAnsi(versionName_.toStdWString()));
    // With one kind of separator a single search finds the name: C:\fw\a.bin becomes C:/fw/a.bin,
    // the last slash is at 5, and the name is a.bin. It is cut to 63 bytes in the ANSI code page.
    path_.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = path_.lastIndexOf(QLatin1Char('/'));
    info_.fileName = slash < 0 ? std::string() : port::TruncateAnsi(port::WideToAnsi(path_.mid(slash + 1).toStdWString()), 63);
    sentPath_ = path_.toStdString();
    if (!upload_) {
        // no upload object: the operator may try again
        EnableControls(true);
        SetTitleState(Tx(40103));
        return;
    }
    uint8_t rec[_tagOflUploadInfo::kSize];
    info_.Encode(rec);
    const std::wstring wide = path_.toStdWString();
    PLATLINK_ULSetFileInfoMD5ExW(upload_, wide.c_str(), rec);
    PLATLINK_ULSetUploadMsgCB(upload_, reinterpret_cast<void*>(uintptr_t(GetSafeHwnd())), &UploadCB);
    if (PLATLINK_ULStartUpload(upload_) != 0) {
        // the file cannot be opened: the upload fails at once
        CloseUpload();
        SetTitleState(Tx(40103));
    }
}

void CDlgOflFileAdd::OnUploadMessage(int message, int value) {
    // A message posted before CloseUpload may still arrive after it; it then only resets the
    // title.
    if (!upload_) {
        SetTitleState(QString());
        return;
    }
    switch (message) {
        case 1:
            CloseUpload();
            SetTitleState(Tx(40103));
            break;
        case 2:
            SetTitleState(Tx(40102));
            EnableControls(true);
            UpdateData(TRUE);
            // IDOK makes the list dialog query again. The upload handle is released later, in
            // OnDestroy or the destructor.
            EndDialog(IDOK);
            break;
        case 3:
            // The title changes only once 1500 ms have passed since the last change: with progress
            // at 400, 1100 and 1600 ms, only the third is shown. The first wait counts from
            // construction.
            if (IsTickElapsed(tick_, 1500)) {
                SetTitleState(QStringLiteral("%1%").arg(value));
                tick_ = port::GetTickCount();
            }
            break;
        default:
            SetTitleState(QString());
            break;
    }
}

}  // namespace fdofl
