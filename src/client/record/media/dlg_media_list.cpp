/*
 * Lists media files announced by alarms and fetches them one at a time. The window copies each
 * alarm record into a shared store and hands its key to the file tab; a command there posts that
 * key with a mode to the download tab, which decodes the record again, queues a job and reports
 * progress in its own row. Keys, not row numbers, tie rows, messages and records together. Both
 * tab pages must exist before a record is accepted, and the store has to outlive the download tab,
 * which holds a reference to it.
 */
#include "dlg_media_list.h"

#include <QtCore/QFileInfo>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "client/alarm/alarm_record.h"
#include "client/controls/client_helpers.h"
#include "client/record/rec_file.h"
#include "client/record/rec_ui_util.h"
#include "client/settings/skin_path.h"
#include "client/topbar/shell_open.h"
#include "dlg_picture_view.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/log_file.h"
#include "media_ui.h"
#include "port/codepage.h"
#include "port/paths.h"

using namespace portui;
using fdrecmedia::Tx;

namespace fdrecord {
namespace {

// Called from the constructors of all three dialogs, ahead of their base class; the static
// initialiser makes the registration happen once, whichever is built first.
void RegisterTemplates() {
    static const bool done = [] {
        RegisterDialogTemplate({CDlgMediaList::IDD, 640, 300, QString(), DS_POPUP_FRAMELESS, {}});
        RegisterDialogTemplate({CDlgMediaListFile::IDD, 560, 260, QString(), WS_CHILD, {
            {CDlgMediaListFile::IDC_LIST, CtlKind::List, QString(), 0, 0, 560, 260, LVS_REPORT | LVS_SINGLESEL}}});
        RegisterDialogTemplate({CDlgMediaListLoad::IDD, 560, 260, QString(), WS_CHILD, {
            {CDlgMediaListLoad::IDC_LIST, CtlKind::List, QString(), 0, 0, 560, 260, LVS_REPORT | LVS_SINGLESEL}}});
        return true;
    }();
    (void)done;
}

// Each pair in columns is a text id and a width; the position in the vector is the column index
// that the SetItemText calls rely on.
void InitList(fdui::CXListCtrl& list, CWnd* parent, UINT id, const std::vector<std::pair<int, int>>& columns) {
    list.SubclassDlgItem(id, parent);
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    list.EnableTips(true);
    for (size_t i = 0; i < columns.size(); ++i)
        list.InsertColumnEx(int(i), Tx(columns[i].first), LVCFMT_LEFT, columns[i].second);
}

// Gives nothing for a null record as well as for one that does not decode, so callers can pass the
// result of At unchecked.
std::optional<fdrecmedia::MediaAlarm> Decode(const MediaRecord* r) {
    fdrecmedia::MediaAlarm m;
    if (!r || !fdrecmedia::DecodeMediaAlarm(r->data(), r->size(), m)) return std::nullopt;
    return m;
}

// A picture that a device stored as a raw video key frame becomes a JPEG in place.
void KeyFrameToJpeg(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    std::string jpeg;
    const bool converted = fdclient::IFrameFileToJpeg(f, &jpeg) != 0;
    std::fclose(f);
    // On failure the file stays as it arrived. On success jpeg names a separate file, which is
    // copied over the original and then removed; the original was closed above, before being
    // overwritten.
    if (!converted) return;
    std::error_code ec;
    std::filesystem::copy_file(jpeg, path, std::filesystem::copy_options::overwrite_existing, ec);
    std::filesystem::remove(jpeg, ec);
}

// Returns -1 when the size can't be read, which keeps a missing file apart from an empty one of
// size 0.
int64_t FileSizeOf(const std::string& path) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(path, ec);
    return ec ? -1 : int64_t(n);
}

}  // namespace

// The size after the insertion is the new key: the first record gets 1, the second 2. That leaves
// 0 free to mean "no row selected". Each record is allocated on its own, so pointers from At stay
// valid while the vector grows.
size_t CMediaRecords::Add(const MediaRecord& r) {
    records_.push_back(std::make_unique<MediaRecord>(r));
    return records_.size();
}

// Keys come back through message parameters and are range-checked: with three records 1 to 3 are
// found, while 0 and 4 give null.
const MediaRecord* CMediaRecords::At(size_t key) const {
    return key >= 1 && key <= records_.size() ? records_[key - 1].get() : nullptr;
}

// ---- file tab ----------------------------------------------------------------------

CDlgMediaListFile::CDlgMediaListFile(CDlgMediaList& owner, CWnd* parent)
    : CDialog((RegisterTemplates(), IDD), parent), owner_(owner) {
    MapNotify(IDC_LIST, NM_DBLCLK, [this](NMHDR*) -> LRESULT {
        OnDblClk();
        return 0;
    });
    MapNotify(IDC_LIST, NM_RCLICK, [this](NMHDR*) -> LRESULT {
        ShowListMenu();
        return 0;
    });
    MapCommand(ID_OPEN, [this] { OnOpen(); });
    MapCommand(ID_DOWNLOAD, [this] { OnDownload(); });
}

BOOL CDlgMediaListFile::OnInitDialog() {
    CDialog::OnInitDialog();
    InitList(list_, this, IDC_LIST,
             {{27013, 200}, {27014, 70}, {27003, 90}, {27016, 90}, {27020, 90}, {27022, 90}, {27015, 240}});
    return TRUE;
}

void CDlgMediaListFile::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (list_.GetSafeHwnd()) list_.MoveWindow(0, 0, cx, cy);
}

void CDlgMediaListFile::AddRow(size_t key, const fdrecmedia::MediaAlarm& m) {
    // New rows go in at the top and push the others down, so a row number does not identify a
    // record for long; the key in the item data does.
    const int row = list_.InsertItem(0, QString::fromStdString(fdrecmedia::MediaTimeText(m)));
    if (row < 0) return;
    list_.SetItemText(row, 1, QString::fromStdWString(GetFileType(m.fileType)));
    list_.SetItemText(row, 2, fdrecmedia::FromLocal(m.idno));
    // Channels count from 0 in the record and from 1 on screen: channel 0 is shown as 1.
    list_.SetItemText(row, 3, QString::number(m.channel + 1));
    list_.SetItemText(row, 4, Tx(84550));
    list_.SetItemText(row, 5, QString::fromStdString(fdrecord::SizeText(m.fileSize)));
    list_.SetItemText(row, 6, fdrecmedia::FromLocal(m.path));
    list_.SetItemData(row, UINT_PTR(key));
}

// Returns 0 without a selection, which no record can have as its key.
size_t CDlgMediaListFile::SelectedKey() const {
    const int row = list_.GetNextItem(-1, LVNI_SELECTED);
    return row < 0 ? 0 : size_t(list_.GetItemData(row));
}

// Switches to the download tab and asks for download and opening. The request is posted, not
// called, so the work starts after this click handler has returned.
void CDlgMediaListFile::OnDblClk() {
    const size_t key = SelectedKey();
    if (!key) return;
    owner_.ShowTab(1);
    port::PostMessage(owner_.LoadTab().GetSafeHwnd(), fdrecmedia::kMsgMediaRequest, CDlgMediaListLoad::kDownloadOpen,
                      LPARAM(key));
}

// Stays on the file tab, since kOpen adds no row to the download tab. A file that is not on disk
// yet is still downloaded first and then opened.
void CDlgMediaListFile::OnOpen() {
    const size_t key = SelectedKey();
    if (!key) return;
    port::PostMessage(owner_.LoadTab().GetSafeHwnd(), fdrecmedia::kMsgMediaRequest, CDlgMediaListLoad::kOpen,
                      LPARAM(key));
}

void CDlgMediaListFile::OnDownload() {
    const size_t key = SelectedKey();
    if (!key) return;
    owner_.ShowTab(1);
    port::PostMessage(owner_.LoadTab().GetSafeHwnd(), fdrecmedia::kMsgMediaRequest, CDlgMediaListLoad::kDownload,
                      LPARAM(key));
}

void CDlgMediaListFile::ShowListMenu() {
    if (!SelectedKey()) return;
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, ID_OPEN, Tx(27042));
    menu.AppendMenu(MF_STRING, ID_DOWNLOAD, Tx(27085));
    const QPoint at = GetCursorPos();
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x(), at.y(), this);
}

// ---- download tab ------------------------------------------------------------------

CDlgMediaListLoad::CDlgMediaListLoad(const CMediaRecords& records, CWnd* parent)
    : CDialog((RegisterTemplates(), IDD), parent), records_(records) {
    // Two separate messages arrive here: requests from the tabs' commands, and notifications from
    // the running CDownFile.
    MapMessage(fdrecmedia::kMsgMediaRequest, [this](WPARAM w, LPARAM l) { return OnMediaRequest(w, l); });
    MapMessage(fdrecmedia::kMsgMediaDownload, [this](WPARAM w, LPARAM l) { return OnDownloadMessage(w, l); });
    MapNotify(IDC_LIST, NM_RCLICK, [this](NMHDR*) -> LRESULT {
        ShowListMenu();
        return 0;
    });
    MapCommand(ID_OPEN, [this] { OnOpenSelected(); });
    MapCommand(ID_OPEN_FOLDER, [this] { OnOpenFolder(); });
}

// Covers the case where the page is deleted without OnDestroy having run; otherwise current_ is
// already null.
CDlgMediaListLoad::~CDlgMediaListLoad() {
    if (current_) current_->Stop();
}

BOOL CDlgMediaListLoad::OnInitDialog() {
    CDialog::OnInitDialog();
    InitList(list_, this, IDC_LIST,
             {{27035, 60}, {27013, 185}, {27003, 90}, {27016, 90}, {27018, 80}, {27076, 80}, {27022, 80},
              {27020, 90}, {27017, 200}});
    return TRUE;
}

void CDlgMediaListLoad::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (list_.GetSafeHwnd()) list_.MoveWindow(0, 0, cx, cy);
}

// The download is stopped and the queue emptied while the window still exists, so nothing is left
// that would notify a destroyed handle. The viewer's window is destroyed before its object is
// released.
void CDlgMediaListLoad::OnDestroy() {
    if (current_) current_->Stop();
    current_.reset();
    queue_.clear();
    if (viewer_ && viewer_->GetSafeHwnd()) viewer_->DestroyWindow();
    viewer_.reset();
    CDialog::OnDestroy();
}

// Builds the target path from the record: a folder derived from the download arguments, then the
// local file name. Since both parts depend on alarm data, the joined path must lie under the
// download folder; otherwise the result is empty, and OnMediaRequest treats the job as failed.
std::string CDlgMediaListLoad::LocalPathOf(size_t key) const {
    const auto m = Decode(records_.At(key));
    if (!m) return {};
    const std::string name = fdrecmedia::MediaLocalName(*m);
    if (name.empty()) return {};
    const _tagGPSFile arg = fdrecmedia::MediaDownloadArg(*m);
    const std::string folder = DownloadFolder();
    const std::wstring base = GetDownFilePath(port::Utf8ToWide(folder).c_str(), &arg);
    if (base.empty()) return {};
    const auto path = port::SafeJoin(port::WideToUtf8(base), {name});
    return path && port::IsUnder(folder, *path) ? *path : std::string();
}

// Searches by key because insertions at the top move the rows.
int CDlgMediaListLoad::RowOf(size_t key) const {
    for (int i = 0; i < list_.GetItemCount(); ++i)
        if (size_t(list_.GetItemData(i)) == key) return i;
    return -1;
}

// Does nothing for a job without a row, as with files that were merely opened.
void CDlgMediaListLoad::SetState(size_t key, int textId) {
    const int row = RowOf(key);
    if (row >= 0) list_.SetItemText(row, 0, Tx(textId));
}

// Turns a posted key and mode into a job. The checks run from cheapest outcome to dearest: no
// usable path fails, a file already present finishes at once, a job already known only has its
// mode raised, and whatever remains is queued. An unknown key is ignored.
LRESULT CDlgMediaListLoad::OnMediaRequest(WPARAM mode, LPARAM l) {
    const size_t key = size_t(l);
    const auto m = Decode(records_.At(key));
    if (!m) return 0;
    Job job;
    job.key = key;
    job.mode = int(mode);
    job.arg = fdrecmedia::MediaDownloadArg(*m);
    job.path = LocalPathOf(key);
    job.size = int64_t(m->fileSize);
    // The row is added before the path and file checks, so their outcome has a place to appear.
    // Asking again for a listed file reuses its row.
    if (job.mode != kOpen && RowOf(key) < 0) {
        const int row = list_.InsertItem(0, Tx(27036));
        list_.SetItemText(row, 1, QString::fromStdString(fdrecmedia::MediaTimeText(*m)));
        list_.SetItemText(row, 2, fdrecmedia::FromLocal(m->idno));
        list_.SetItemText(row, 3, QString::number(m->channel + 1));
        list_.SetItemText(row, 4, QStringLiteral("0%"));
        list_.SetItemText(row, 5, QStringLiteral("0 kb/s"));
        list_.SetItemText(row, 6, QString::fromStdString(fdrecord::SizeText(m->fileSize)));
        list_.SetItemText(row, 7, Tx(84551));
        list_.SetItemText(row, 8, QString::fromStdString(job.path));
        list_.SetItemData(row, UINT_PTR(key));
    }
    if (job.path.empty()) {
        // no name the file could be stored under
        if (job.mode != kOpen) SetState(key, 27037);
        return 0;
    }
    // only a whole file has the target's name (a broken download stays ".part")
    const int64_t have = FileSizeOf(job.path);
    // With 5000 bytes announced, a file of 5000 finishes here and one of 4000 is downloaded again.
    // An announced size of 0 or less can't be compared, so any existing file is accepted.
    if (have >= 0 && (job.size <= 0 || have >= job.size)) {
        Finish(job, true);
        return 0;
    }
    // the same file asked again while it downloads or waits: the newest mode counts
    if (current_ && running_.key == key) {
        // The numerically higher mode is kept: a running kDownload (1) asked again with
        // kDownloadOpen (2) will also open at the end, while a later kOpen (0) leaves it as it is.
        running_.mode = std::max(running_.mode, job.mode);
        return 0;
    }
    for (auto& q : queue_)
        if (q.key == key) {
            q.mode = std::max(q.mode, job.mode);
            return 0;
        }
    queue_.push_back(job);
    if (!current_) StartNext();
    return 0;
}

// Keeps one download running. The loop matters when a start fails: that job is finished as failed
// and the next one is tried, where a single attempt would leave the queue standing with no
// notification to move it on.
void CDlgMediaListLoad::StartNext() {
    while (!current_ && !queue_.empty()) {
        Job job = queue_.front();
        queue_.pop_front();
        port::MakeDirs(std::filesystem::path(job.path).parent_path().string(), 0700);
        auto down = std::make_unique<CDownFile>(int(job.arg.nValue316));
        down->SetNotify(GetSafeHwnd(), fdrecmedia::kMsgMediaDownload);
        if (!down->Start(job.arg, job.path + ".part")) {
            CLogFileA::GetInstance()->WriteLog(2, "CDlgMediaListLoad download not started");
            Finish(job, false);
            continue;
        }
        // Set only after a successful start, since a non-null current_ is what marks the tab as
        // busy.
        current_ = std::move(down);
        running_ = job;
    }
}

// Code 4 reports progress, with the value passed on to ProgressText; codes 1 and 3 end the
// download, and others are ignored. Messages that arrive with no download running are dropped.
LRESULT CDlgMediaListLoad::OnDownloadMessage(WPARAM code, LPARAM value) {
    if (!current_) return 0;
    if (code == 4) {
        // A download for opening alone has no progress display, even if an earlier request left a
        // row for the same file.
        if (running_.mode != kOpen) {
            const int row = RowOf(running_.key);
            const std::string text = fdrecmedia::ProgressText(int64_t(value), running_.size);
            if (row >= 0 && !text.empty()) {
                list_.SetItemText(row, 4, QString::fromStdString(text));
                list_.SetItemText(row, 5, QStringLiteral("%1 kb/s").arg(current_->GetFlowRate()));
            }
        }
        return 0;
    }
    if (code != 1 && code != 3) return 0;
    // The download is stopped before its file is measured and renamed, and current_ must be null
    // again for StartNext to take the next job.
    current_->Stop();
    current_.reset();
    // A copy, because StartNext replaces running_.
    const Job job = running_;
    const std::string part = job.path + ".part";
    // a download counts only when the file is whole: all the bytes announced are there
    const int64_t have = FileSizeOf(part);
    // When 1000 bytes were announced, 1000 on disk pass and 999 do not. Without an announced size
    // the file length proves nothing, so code 3 is required.
    bool whole = have >= 0 && (job.size <= 0 ? code == 3 : have >= job.size);
    // Code 1 discards the file unless its value is 63; with 63 the byte count above still decides.
    if (code == 1 && value != 63) whole = false;
    // Converted after the size check, because the announced size describes the received data and
    // not the JPEG, and before the rename, so the target name never shows the raw frame.
    if (whole && job.arg.nValue316 == 1) KeyFrameToJpeg(part);
    if (whole) {
        std::error_code ec;
        std::filesystem::rename(part, job.path, ec);
        // A failed rename counts as a failed download, as nothing new is then under the target
        // name.
        whole = !ec;
    }
    Finish(job, whole);
    StartNext();
    return 0;
}

// Common end of every job, including those that needed no download. A failed kOpen leaves no trace
// in the list; the other modes mark their row.
void CDlgMediaListLoad::Finish(const Job& job, bool success) {
    if (!success) {
        if (job.mode != kOpen) SetState(job.key, 27037);
        return;
    }
    if (job.mode == kOpen || job.mode == kDownloadOpen) OpenFile(job.path);
    if (job.mode != kOpen) {
        const int row = RowOf(job.key);
        if (row >= 0) list_.SetItemText(row, 4, QStringLiteral("100%"));
        SetState(job.key, 27038);
    }
}

void CDlgMediaListLoad::OpenFile(const std::string& path) {
    // The file is checked again because it may have gone since the job was finished.
    if (path.empty() || FileSizeOf(path) < 0) return;
    switch (fdrecmedia::OpenKindOfFile(path)) {
    case 1:
        // One viewer is reused for all pictures. It is built anew once its window has been closed,
        // and dropped if creation fails, so that PictureView does not return a viewer without a
        // window.
        if (!viewer_ || !viewer_->GetSafeHwnd()) {
            viewer_ = std::make_unique<CDlgPictureView>(this);
            if (!viewer_->Create(CDlgPictureView::IDD, this)) {
                viewer_.reset();
                return;
            }
        }
        viewer_->ShowPicture(path);
        break;
    case 2:
        StartLocalPlayer(path);
        break;
    default: {
        // any other kind of file is never run: its folder is shown
        const QString file = QString::fromStdString(path);
        fdtopbar::OpenFolderShowing(file, QFileInfo(file).absolutePath());
        break;
    }
    }
}

// Goes through the same request path as the file tab, so a file deleted in the meantime is
// downloaded again before it opens.
void CDlgMediaListLoad::OnOpenSelected() {
    const int row = list_.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return;
    port::PostMessage(GetSafeHwnd(), fdrecmedia::kMsgMediaRequest, kOpen, LPARAM(list_.GetItemData(row)));
}

void CDlgMediaListLoad::OnOpenFolder() {
    const int row = list_.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return;
    // Column 8 holds the full target path that OnMediaRequest put there. It is empty when no path
    // could be built, and the file is missing until its download is complete.
    const QString file = list_.GetItemText(row, 8);
    if (file.isEmpty() || !QFileInfo::exists(file)) return;
    fdtopbar::OpenFolderShowing(file, QFileInfo(file).absolutePath());
}

void CDlgMediaListLoad::ShowListMenu() {
    if (list_.GetNextItem(-1, LVNI_SELECTED) < 0) return;
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, ID_OPEN, Tx(27042));
    menu.AppendMenu(MF_STRING, ID_OPEN_FOLDER, Tx(27041));
    const QPoint at = GetCursorPos();
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x(), at.y(), this);
}

// ---- the window --------------------------------------------------------------------

CDlgMediaList::CDlgMediaList(CWnd* parent) : CDlgPopupBase((RegisterTemplates(), IDD), parent) {
    MapCommand(IDC_TAB_FILES, [this] { ShowTab(0); });
    MapCommand(IDC_TAB_LOADS, [this] { ShowTab(1); });
}

CDlgMediaList::~CDlgMediaList() = default;

BOOL CDlgMediaList::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    SetWindowText(Tx(69004));
    const std::string skin = fdclient::GetSkinPath();
    const std::string normal = skin + "playback_tab.jpg", over = skin + "playback_tab_over.jpg";
    // The template has no controls of its own; both tab buttons are created here, with the ids
    // mapped in the constructor.
    const std::pair<fdui::CCxButton*, UINT> tabs[] = {{&tabFiles_, IDC_TAB_FILES}, {&tabLoads_, IDC_TAB_LOADS}};
    for (const auto& [b, id] : tabs) {
        b->Create(this, QRect(0, 0, 100, 30), id, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW);
        b->SetImages(normal.c_str(), over.c_str());
        b->SetNormalTextColor(0x808080);
        b->SetHoverTextColor(0x050505);
    }
    tabFiles_.SetText(Tx(27015));
    tabLoads_.SetText(Tx(27085));
    files_ = std::make_unique<CDlgMediaListFile>(*this, this);
    files_->Create(CDlgMediaListFile::IDD, this);
    // The page keeps a reference to records_, which is declared before loads_ and therefore
    // destroyed after it. Keep that order of members.
    loads_ = std::make_unique<CDlgMediaListLoad>(records_, this);
    loads_->Create(CDlgMediaListLoad::IDD, this);
    ShowTab(0);
    Layout();
    return TRUE;
}

void CDlgMediaList::Layout() {
    // Size messages can arrive before OnInitDialog has built the pages and buttons; its own call
    // to Layout then does the first placement.
    if (!files_ || !loads_ || !tabFiles_.GetSafeHwnd()) return;
    const QRect client = GetClientRect();
    const QRect b = tabFiles_.GetClientRect();
    const int w = b.width(), h = b.height();
    tabFiles_.MoveWindow(1, 25, w, h);
    tabLoads_.MoveWindow(1, 25 + h, w, h);
    // With tabs of 100 by 30 and a client area of 1000 by 600, the pages are placed at 103, 25 and
    // measure 890 by 567. The max calls keep very small windows from giving negative sizes.
    const int cw = std::max(0, client.width() - w - 10), ch = std::max(0, client.height() - 33);
    files_->MoveWindow(w + 3, 25, cw, ch);
    loads_->MoveWindow(w + 3, 25, cw, ch);
}

void CDlgMediaList::OnSize(UINT type, int cx, int cy) {
    CDlgPopupBase::OnSize(type, cx, cy);
    Layout();
}

// Any value other than 1 selects the file tab. The pages are tested for null because the first may
// be missing while the window is being built.
void CDlgMediaList::ShowTab(int tab) {
    tab_ = tab == 1 ? 1 : 0;
    tabFiles_.SetChecked(tab_ == 0);
    tabLoads_.SetChecked(tab_ == 1);
    if (files_) files_->ShowWindow(tab_ == 0 ? SW_SHOW : SW_HIDE);
    if (loads_) loads_->ShowWindow(tab_ == 1 ? SW_SHOW : SW_HIDE);
    tabFiles_.Invalidate();
    tabLoads_.Invalidate();
}

void CDlgMediaList::AddAlarmMedia(const _tagGPSVehicleAlarm& alarm) {
    AddAlarmMedia(reinterpret_cast<const uint8_t*>(&alarm), sizeof alarm);
}

// Ignores null, short records and calls made before the pages exist. A longer record is cut to
// kAlarmRecordSize, and the bytes are copied, so the caller's buffer may be reused at once. An
// accepted record brings the file tab to the front.
void CDlgMediaList::AddAlarmMedia(const uint8_t* record, size_t length) {
    if (!record || length < fdrecmedia::kAlarmRecordSize || !files_) return;
    ShowTab(0);
    MediaRecord copy;
    std::memcpy(copy.data(), record, copy.size());
    fdrecmedia::MediaAlarm m;
    fdrecmedia::DecodeMediaAlarm(copy.data(), copy.size(), m);
    // The record is stored first, since the row needs the key that Add returns.
    const size_t key = records_.Add(copy);
    files_->AddRow(key, m);
}

// Hiding keeps the rows, the queue and a running download alive, so downloads go on behind the
// closed window.
void CDlgMediaList::OnClose() { ShowWindow(SW_HIDE); }

void CDlgMediaList::OnCancel() { ShowWindow(SW_HIDE); }

// The caller owns the window; null means that it could not be created.
std::unique_ptr<CDlgMediaList> CreateMediaList(CWnd* parent) {
    auto list = std::make_unique<CDlgMediaList>(parent);
    if (!list->Create(CDlgMediaList::IDD, parent)) return nullptr;
    list->CenterWindow();
    list->ShowWindow(SW_HIDE);
    return list;
}

}  // namespace fdrecord
