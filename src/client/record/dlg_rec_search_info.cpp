/*
 * Shows the results of a recording search in three views that share one area, a time line, a list
 * of found files and a download queue, and turns clicks, menus and sorting into play, download and
 * open actions. Results enter through AddResult, which feeds both the list and the time line, and
 * ClearResults drops them before a new set. The two lists are virtual: they hold no text and ask
 * FileCell or DownCell for each cell they draw. Menu commands and some double clicks meet in
 * OnFileCommand, which picks its rows from the view shown, the row of the last menu or the
 * selection. Playing ends in SendPlay, which hands the record to the parent page by a synchronous
 * message.
 */
#include "dlg_rec_search_info.h"

#include "foundation/log_file.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QWidget>

#include "foundation/controls/path_manager.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

#include "client/controls/client_helpers.h"
#include "client/controls/msg_tip.h"
#include "client/topbar/shell_open.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/editions.h"
#include "foundation/controls/global_font.h"
#include "port/codepage.h"
#include "port/paths.h"
#include "rec_ui_util.h"
#include "span_dialog.h"

using namespace portui;

namespace fdrecord {

namespace {

// The static initialiser makes the registration run once, however many panes are built. The
// constructor calls this through a comma expression inside the base class argument, so the
// template exists before CDialog is given its number.
void RegisterTemplate() {
    static const bool done = [] {
        using C = CDlgRecSearchInfo;
        RegisterDialogTemplate({C::IDD, 400, 120, QString(), WS_CHILD, {
            {C::IDC_TAB_TIMELINE, CtlKind::Button, QString(), 0, 0, 20, 40, BS_OWNERDRAW},
            {C::IDC_TAB_FILES, CtlKind::Button, QString(), 0, 40, 20, 40, BS_OWNERDRAW},
            {C::IDC_TAB_DOWNLOADS, CtlKind::Button, QString(), 0, 80, 20, 40, BS_OWNERDRAW},
            {C::IDC_FILES, CtlKind::List, QString(), 22, 0, 378, 120, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA},
            {C::IDC_DOWNLOADS, CtlKind::List, QString(), 22, 0, 378, 120,
             LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA, true}}});
        return true;
    }();
    (void)done;
}

// Messages the pane handles itself: the file list sends the first when its rows need ordering,
// ResumeQueue posts the second.
constexpr UINT kSortFiles = WM_USER + 0x3501, kResumeQueue = WM_USER + 0x3502;

// One list heading. The width is a minimum, since OnInitDialog widens a column whose heading needs
// more room.
struct Column {
    int title;  // 0: a fixed heading
    const char* fixed;
    int width;
};
// The position in this table is the column number used elsewhere: FileCell switches on it, the
// sort handler treats 0 and 5 specially, PlayTrackOfRow reads 0 and 2, Layout stretches 6, and 7
// and 8 are passed as key columns. Moving an entry means changing all of these.
constexpr Column kFileColumns[] = {{27013, nullptr, 200}, {27014, nullptr, 70}, {27003, nullptr, 90},
                                   {27016, nullptr, 90},  {27020, nullptr, 90}, {27022, nullptr, 90},
                                   {27015, nullptr, 240}, {0, "Relation", 0},   {0, "Status", 0}};
// The order is tied to code here too: PlayTrackOfRow reads the span from column 1 and the vehicle
// from column 2, Layout stretches column 8, and 9 and 10 are the key columns.
constexpr Column kDownColumns[] = {{27035, nullptr, 60}, {27013, nullptr, 185}, {27003, nullptr, 90},
                                   {27016, nullptr, 90}, {27018, nullptr, 80},  {27076, nullptr, 80},
                                   {27022, nullptr, 80}, {27020, nullptr, 90},  {27017, nullptr, 200},
                                   {0, "Relation", 0},   {0, "Status", 0}};

// The size a found file's record stands for, in 64 bits and the peer's unit.
QString RecordSizeText(const _tagGPSFile& f) { return QString::fromStdString(fdrecord::SizeText(PeerSizeOf(f).least)); }

// Builds the Windows time from a Qt date. Qt counts Monday as 1 to Sunday as 7 while SYSTEMTIME
// wants Sunday as 0, so the remainder by 7 turns 7 into 0 and leaves the other days alone. The
// milliseconds stay 0.
SYSTEMTIME AtTime(const QDate& d, int h, int m, int sec) {
    SYSTEMTIME t{};
    t.wYear = uint16_t(d.year());
    t.wMonth = uint16_t(d.month());
    t.wDay = uint16_t(d.day());
    t.wDayOfWeek = uint16_t(d.dayOfWeek() % 7);
    t.wHour = uint16_t(h);
    t.wMinute = uint16_t(m);
    t.wSecond = uint16_t(sec);
    return t;
}

// The span of a list row's date and time cell ("yyyy-mm-dd  hh:mm:ss - hh:mm:ss": nine
// numbers with anything but digits between them). A span whose end is not after its
// begin (a recording past midnight) ends on the next day.
bool ParseSpanCell(const QString& cell, _tagTrackPlayInfo& info) {
    // Each %*[^0-9] swallows at least one separator without being counted, so a complete cell
    // yields exactly 9. It also eats the dashes of the date, which %d would otherwise read as
    // minus signs.
    int v[9] = {};
    const std::string text = cell.toStdString();
    if (std::sscanf(text.c_str(), "%d%*[^0-9]%d%*[^0-9]%d%*[^0-9]%d%*[^0-9]%d%*[^0-9]%d%*[^0-9]%d%*[^0-9]%d%*[^0-9]%d",
                    &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]) != 9)
        return false;
    const QDate day(v[0], v[1], v[2]);
    const QTime b(v[3], v[4], v[5]), e(v[6], v[7], v[8]);
    // A wrong part fails the whole cell before info is touched, so the caller never gets half a
    // span.
    if (!day.isValid() || !b.isValid() || !e.isValid()) return false;
    info.begin = AtTime(day, v[3], v[4], v[5]);
    // For example 2024-03-31 with 23:50:00 - 00:10:00 gives an end of 2024-04-01 00:10:00; addDays
    // carries over the month. Equal times also count as a full day.
    const QDate endDay = e > b ? day : day.addDays(1);
    info.end = AtTime(endDay, v[6], v[7], v[8]);
    return true;
}

}  // namespace

namespace {
constexpr int kTabMargin = 10;  // around a tab's caption along the button
// A COLORREF keeps red in its lowest byte, the reverse of the usual RGB notation: 0xC68646 becomes
// red 0x46, green 0x86, blue 0xC6, a blue tone.
QColor Colour(COLORREF c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
}  // namespace

// Changes the text but not the button's size. Layout measures the captions, so it has to run after
// the captions are set, as OnInitDialog does.
void CRecTabButton::SetCaption(const QString& text) {
    caption_ = text;
    SetWindowText(text);  // for tips and accessibility; the drawing is ours
    if (GetSafeHwnd()) Invalidate(FALSE);
}

// Measured along the text. In the column of tabs this becomes the button's height, in the row its
// width.
int CRecTabButton::CaptionLength() const {
    return QFontMetrics(fdui::CGlobalFont::GetNormalFont()->qfont()).horizontalAdvance(caption_) + 2 * kTabMargin;
}

// Measured across the text: one line's height and 8 pixels of air. It does not depend on the
// caption itself.
int CRecTabButton::CaptionWidth() const {
    return QFontMetrics(fdui::CGlobalFont::GetNormalFont()->qfont()).height() + 8;
}

// The base paints the picture for the state, then the caption goes on top. Whatever is not the
// normal state gets the hover colour.
void CRecTabButton::DrawItem(QPainter& dc, UINT itemState) {
    PaintButton(dc, itemState, false);  // the picture (no caption of the base's)
    if (caption_.isEmpty()) return;
    const int state = GetDrawState(itemState);
    const QRect c = GetClientRect();
    dc.save();
    dc.setFont(fdui::CGlobalFont::GetNormalFont()->qfont());
    dc.setPen(Colour(state == kNormal ? normal_ : hover_));
    // The button's shape alone decides the direction of the text, so Layout can switch between
    // column and row without telling the buttons.
    if (c.height() > c.width()) {
        // a tab of the column: turned a quarter to the left, the text runs up the button,
        // centred both ways
        dc.translate(c.left(), c.top() + c.height());
        // With the origin at the bottom left corner and a quarter turn to the left, x runs up the
        // button and y to the right. The text rectangle therefore swaps the sides: a button 24
        // wide and 80 high draws into 80 by 24.
        dc.rotate(-90);
        dc.drawText(QRect(0, 0, c.height(), c.width()), Qt::AlignCenter | Qt::TextSingleLine, caption_);
    } else {
        // a tab of the row above the list
        dc.drawText(c, Qt::AlignCenter | Qt::TextSingleLine, caption_);
    }
    dc.restore();
}

// Wires controls and messages to their handlers. Nothing here touches a window, as the controls
// are attached later in OnInitDialog.
CDlgRecSearchInfo::CDlgRecSearchInfo(CWnd* parent) : CDialog((RegisterTemplate(), UINT(IDD)), parent) {
    MapCommand(IDC_TAB_TIMELINE, [this] { ShowView(kViewTimeLine); });
    MapCommand(IDC_TAB_FILES, [this] { ShowView(kViewFiles); });
    // The time line reports the second of the day and the row hit; OnTimeLineDblClk compares that
    // row with channel numbers.
    MapMessage(WM_RECINFO_DBLCLK, [this](WPARAM w, LPARAM l) {
        OnTimeLineDblClk(int(w), int(l));
        return LRESULT(0);
    });
    MapCommand(IDC_TAB_DOWNLOADS, [this] { ShowView(kViewDownloads); });
    // The list asks for a cell when it draws it, so a changed record shows up after a mere
    // Invalidate. The mask is checked because a request may be for something other than text.
    MapNotify(IDC_FILES, LVN_GETDISPINFO, [this](NMHDR* h) {
        auto* info = reinterpret_cast<NMLVDISPINFO*>(h);
        if (info->item.mask & LVIF_TEXT) info->item.pszText = FileCell(info->item.iItem, info->item.iSubItem);
        return LRESULT(0);
    });
    MapNotify(IDC_DOWNLOADS, LVN_GETDISPINFO, [this](NMHDR* h) {
        auto* info = reinterpret_cast<NMLVDISPINFO*>(h);
        if (info->item.mask & LVIF_TEXT) info->item.pszText = DownCell(info->item.iItem, info->item.iSubItem);
        return LRESULT(0);
    });
    MapNotify(IDC_FILES, NM_RCLICK, [this](NMHDR* h) {
        FileMenu(reinterpret_cast<NMITEMACTIVATE*>(h)->iItem);
        return LRESULT(0);
    });
    // Plays the row at once: a local file by its path, anything else through its first channel. A
    // record without channels does nothing.
    MapNotify(IDC_FILES, NM_DBLCLK, [this](NMHDR* h) {
        const int row = reinterpret_cast<NMITEMACTIVATE*>(h)->iItem;
        const CRecResult* r = rows_.At(row);
        if (!r) return LRESULT(0);
        // PlayRecord may turn into a picture download, which works on the menu row, and the row
        // clicked has to be that one.
        menuRow_ = row;
        if (r->location == kLocLocal) {
            auto it = localPaths_.find(r);
            PlayLocalFile(it != localPaths_.end() ? it->second : r->Name(), r->fileType);
        } else if (const auto ch = ChannelsOf(*r); !ch.empty()) {
            PlayRecord(row, ch.front());
        }
        return LRESULT(0);
    });
    MapNotify(IDC_DOWNLOADS, NM_RCLICK, [this](NMHDR*) {
        DownMenu();
        return LRESULT(0);
    });
    // A single click on a finished item marked for showing posts its path to the page. The string
    // is handed over as a record because the message is handled after this function has returned.
    MapNotify(IDC_DOWNLOADS, NM_CLICK, [this](NMHDR* h) {
        if (const DownItem* i = queue_.At(reinterpret_cast<NMITEMACTIVATE*>(h)->iItem);
            i && i->state == kDownFinished && i->showWhenFinished)
            port::PostRecord(GetParent() ? GetParent()->GetSafeHwnd() : 0, kMsgShowPicture, 0,
                             std::make_unique<std::wstring>(port::Utf8ToWide(i->localPath)));
        return LRESULT(0);
    });
    // The downloads list can be clicked only while its view is shown, so OnFileCommand takes the
    // selected download and not a found file.
    MapNotify(IDC_DOWNLOADS, NM_DBLCLK, [this](NMHDR*) {
        OnFileCommand(ID_PLAY_LOCAL);
        return LRESULT(0);
    });
    MapMessage(kSortFiles, [this](WPARAM w, LPARAM l) {
        // w is the column and l the direction. The same direction goes to the list's arrow and to
        // the row order, which keeps the two in step.
        const int column = int(w);
        // the list records the column and its arrow; the rows are ordered here
        (void)files_.SortOwnerRows(column, l != 0, 0, [](int) { return QString(); });
        // One key per row, in the present row order, since SortByKeys matches keys to rows by
        // position. Keys are compared as text, hence the padding of numbers below.
        std::vector<std::string> keys;
        keys.reserve(size_t(rows_.size()));
        for (int row = 0; row < rows_.size(); ++row) {
            const CRecResult& r = *rows_.At(row);
            char key[32];
            if (column == 0) {  // date and time sort as numbers
                // Padding with zeros makes text order equal number order: second 900 becomes 00900
                // and sorts before 36000. The date stands first, so the time decides only within
                // one day.
                std::snprintf(key, sizeof key, "%08d%05u", r.DateKey(), r.file.nBeginSecond);
                keys.emplace_back(key);
            } else if (column == 5) {
                // Ten digits hold the largest 32 bit value, 4294967295, so no size outgrows the
                // padding.
                std::snprintf(key, sizeof key, "%010u", r.file.nFileSize);
                keys.emplace_back(key);
            } else {
                keys.push_back(FileCell(row, column).toStdString());
            }
        }
        // The list holds no rows of its own, so after reordering rows_ a repaint is enough.
        rows_.SortByKeys(std::move(keys), l != 0);
        files_.Invalidate();
        return LRESULT(0);
    });
    MapMessage(kResumeQueue, [this](WPARAM, LPARAM) {
        StartNextDownload();  // the queue of the last run
        return LRESULT(0);
    });
    // The notice travels as a record in lParam and is adopted here; one that yields no record is
    // skipped.
    MapMessage(kMsgDownFile, [this](WPARAM, LPARAM l) {
        if (auto n = port::AdoptRecord<DownNotice>(l)) OnDownNotice(*n);
        return LRESULT(0);
    });
    MapCommandRange(ID_STOP_DOWN, ID_DOWNLOAD, [this](UINT id) { OnFileCommand(id); });
    MapCommand(ID_DOWNLOAD_DIR, [this] { OnFileCommand(ID_DOWNLOAD_DIR); });
    MapCommand(ID_PLAY_SMOOTH, [this] { OnFileCommand(ID_PLAY_SMOOTH); });
    // Each channel menu has sixteen ids, matching the limit of 16 entries in FileMenu. The offset
    // from the first id is an index into the record's channel list, not a channel number.
    MapCommandRange(ID_PLAY_CHANNEL, ID_PLAY_CHANNEL + 15, [this](UINT id) { OnFileCommand(id); });
    MapCommandRange(ID_SMOOTH_CHANNEL, ID_SMOOTH_CHANNEL + 15, [this](UINT id) { OnFileCommand(id); });
    MapCommandRange(ID_DOWN_CHANNEL, ID_DOWN_CHANNEL + 15, [this](UINT id) { OnFileCommand(id); });
    MapCommand(ID_DOWN_ALL, [this] { OnFileCommand(ID_DOWN_ALL); });
    MapCommand(ID_TRACK_PLAYBACK, [this] { OnFileCommand(ID_TRACK_PLAYBACK); });
}

CDlgRecSearchInfo::~CDlgRecSearchInfo() = default;

// Posts instead of starting the transfer directly, so the caller finishes its own work first. With
// nothing waiting no message is sent.
void CDlgRecSearchInfo::ResumeQueue() {
    if (queue_.NextWaiting() >= 0) PostMessage(kResumeQueue, 0, 0);
}

std::string CDlgRecSearchInfo::QueuePath() { return port::GetDataRoot() + "downloads.queue"; }

// The order matters: controls are attached before they are dressed, columns exist before the key
// columns are named, the queue is loaded before its length is given to the list, and view and
// layout come last.
BOOL CDlgRecSearchInfo::OnInitDialog() {
    CDialog::OnInitDialog();
    tabTime_.SubclassDlgItem(IDC_TAB_TIMELINE, this);
    tabFiles_.SubclassDlgItem(IDC_TAB_FILES, this);
    tabDowns_.SubclassDlgItem(IDC_TAB_DOWNLOADS, this);
    const bool e18 = COMMONVERSION_IsVersions(edition::kFixedTop) != 0;
    const bool e18s0 = e18 && COMMONVERSION_IsSubVersions(edition::kSubDark);
    // the tab pictures of the skin folder
    const std::string skin = fdui::CPathManager::Get().GetSkinPath();
    auto pic = [&skin](const char* name) { return skin + name; };
    // This edition gives the time line tab the same picture for both states, so only the caption
    // colour tells them apart.
    if (COMMONVERSION_IsVersions(edition::kFramed)) tabTime_.SetImages(pic("tab5_on.jpg").c_str(), pic("tab5_on.jpg").c_str());
    else tabTime_.SetImages(pic(e18 ? "playback_time_tab.jpg" : "playback_tab.jpg").c_str(),
                            pic(e18 ? "playback_time_tab_over.jpg" : "playback_tab_over.jpg").c_str());
    tabTime_.SetCaption(Tx(27083));
    timeline_ = std::make_unique<CWndRecordInfo>();
    // The size is a placeholder; Layout gives the time line the area of the lists.
    timeline_->Create(this, QRect(0, 0, 10, 10), CWndRecordInfo::kId, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    tabFiles_.SetImages(pic(e18 ? "playback_file_tab.jpg" : "playback_tab.jpg").c_str(),
                        pic(e18 ? "playback_file_tab_over.jpg" : "playback_tab_over.jpg").c_str());
    tabDowns_.SetImages(pic(e18 ? "playback_load_tab.jpg" : "playback_tab.jpg").c_str(),
                        pic(e18 ? "playback_load_tab_over.jpg" : "playback_tab_over.jpg").c_str());
    tabFiles_.SetCaption(Tx(27084));
    tabDowns_.SetCaption(Tx(27085));
    // Normal colour first, then the one for the other states, both as COLORREF: 0x2A7FFF is an
    // orange, with red 0xFF in the low byte.
    for (auto* b : {&tabTime_, &tabFiles_, &tabDowns_})
        b->SetCaptionColours(e18s0 ? 0x4E4E4E : 0x808080, e18s0 ? 0x2A7FFF : e18 ? 0xC68646 : 0x050505);
    files_.SubclassDlgItem(IDC_FILES, this);
    downs_.SubclassDlgItem(IDC_DOWNLOADS, this);
    // a column is at least as wide as its heading
    auto columns = [](auto& list, const auto& defs) {
        // Measured with the list's own font, or the application's when the list has no widget yet.
        const QFontMetrics fm(list.widget() ? list.widget()->font() : QApplication::font());
        const int margin = QApplication::style()->pixelMetric(QStyle::PM_HeaderMargin);
        int c = 0;
        for (const Column& col : defs) {
            const QString title = col.title ? Tx(col.title) : QString::fromLatin1(col.fixed);
            // Headings are translated, so their length is not known beforehand. With a heading 60
            // pixels long and a style margin of 4, the column needs 60 + 8 + 4 = 72 and a width of
            // 70 gives way to it.
            list.InsertColumnEx(c++, title, LVCFMT_LEFT, std::max(col.width, fm.horizontalAdvance(title) + 2 * margin + 4));
        }
    };
    columns(files_, kFileColumns);
    columns(downs_, kDownColumns);
    files_.SetKeyColumns(7, 8);
    downs_.SetKeyColumns(9, 10);
    for (auto* l : {&files_, &downs_})
        l->SetExtendedStyle(l->GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // Makes the file list send its sort requests to this window, where the kSortFiles handler
    // orders rows_. The downloads list gets no such target, so the queue keeps its order.
    files_.m_hOwnerDataWnd = GetSafeHwnd();
    files_.m_uOwnerDataMsg = kSortFiles;
    // the queue of the last run: running items come back waiting and resume
    // an item whose local file lies outside the download folder (saved under another
    // one) is held apart and kept in the queue file: it is never written to nor
    // deleted from here, and comes back when that folder is set again
    const CDownQueue::LoadReport loaded = queue_.Load(QueuePath(), DownloadFolder());
    // The log names each path held apart, while the event further down gives the count and the
    // first path as a sample.
    for (const std::string& p : loaded.outside)
        CLogFileA::GetInstance()->WriteLog(2, "CDlgRecSearchInfo: queue item outside the download folder held: %s",
                                           p.c_str());
    if (loaded.damaged) {
        CLogFileA::GetInstance()->WriteLog(2, "CDlgRecSearchInfo: %d damaged queue items left out", loaded.damaged);
        AddEvent(QString::number(loaded.damaged) + QStringLiteral(" ") + Tx(27144));
    }
    if (!loaded.outside.empty())
        AddEvent(QString::number(loaded.outside.size()) + QStringLiteral(" ") + Tx(27141) + QStringLiteral(": ") +
                 QString::fromStdString(loaded.outside.front()));
    // A virtual list shows as many rows as it is told, so the count has to follow the queue.
    downs_.SetItemCountEx(queue_.size(), 0);
    ShowView(kViewFiles);
    Layout();
    return TRUE;
}

// Can arrive before OnInitDialog has attached the controls; Layout then returns at once. The
// rounded region is skipped for an empty size, as when minimised.
void CDlgRecSearchInfo::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    Layout();
    if (COMMONVERSION_IsVersions(edition::kFramed) && cx > 0 && cy > 0) SetWindowRoundRgn(this);
}

// Places the tabs in a column or a row and gives the rest to the two lists and the time line,
// which lie on top of each other with ShowView choosing the visible one.
void CDlgRecSearchInfo::Layout() {
    if (!files_.GetSafeHwnd()) return;
    const QRect r = GetClientRect();
    // the buttons are as long as their longest caption and as wide as a line of text
    int bw = 24, bh = std::max(40, r.height() / 4);
    for (const CRecTabButton* b : {&tabTime_, &tabFiles_, &tabDowns_}) {
        bw = std::max(bw, b->CaptionWidth());
        bh = std::max(bh, b->CaptionLength());
    }
    QRect area;
    // The 2 leaves a pixel above and below. A height of 200 with short captions gives tabs of 50
    // and 152 fits, so it is a column; a height of 120 gives 40 and needs 122, so it is a row.
    if (3 * bh + 2 <= r.height()) {
        // a column at the left of the list
        tabTime_.MoveWindow(1, 1, bw, bh);
        tabFiles_.MoveWindow(1, 1 + bh, bw, bh);
        tabDowns_.MoveWindow(1, 1 + 2 * bh, bw, bh);
        // The width is held at 0 or more, because a very narrow pane would otherwise give a
        // negative one.
        area = QRect(bw + 2, 0, std::max(0, r.width() - bw - 2), r.height());
    } else {
        // a pane too low for the column: a row above the list, each tab as long as its
        // caption
        int x = 1;
        for (CRecTabButton* b : {&tabTime_, &tabFiles_, &tabDowns_}) {
            // Along a row there is no need for equal tabs, so each one takes its own caption's
            // length and x adds them up.
            const int length = std::max(40, b->CaptionLength());
            b->MoveWindow(x, 1, length, bw);
            x += length;
        }
        area = QRect(0, bw + 2, r.width(), std::max(0, r.height() - bw - 2));
    }
    // The lists are moved before their columns are fitted, because the fit depends on the new
    // width.
    files_.MoveWindow(area);
    downs_.MoveWindow(area);
    // the file name and the local path take what the list has left
    fdclient::FitListColumnWidth(&files_, 6);
    fdclient::FitListColumnWidth(&downs_, 8);
    if (timeline_ && timeline_->GetSafeHwnd()) timeline_->MoveWindow(area);
}

// view_ is stored even when there are no controls yet, since commands and the repaint timer read
// it to find the list meant.
void CDlgRecSearchInfo::ShowView(int view) {
    view_ = view;
    if (!files_.GetSafeHwnd()) return;
    files_.ShowWindow(view == kViewFiles ? SW_SHOW : SW_HIDE);
    downs_.ShowWindow(view == kViewDownloads ? SW_SHOW : SW_HIDE);
    if (timeline_ && timeline_->GetSafeHwnd()) timeline_->ShowWindow(view == kViewTimeLine ? SW_SHOW : SW_HIDE);
    tabTime_.SetChecked(view == kViewTimeLine);
    tabTime_.Invalidate();
    tabFiles_.SetChecked(view == kViewFiles);
    tabDowns_.SetChecked(view == kViewDownloads);
    tabFiles_.Invalidate();
    tabDowns_.Invalidate();
}

void CDlgRecSearchInfo::OnTimer(UINT_PTR id) {
    if (id == kTimerRepaint) {
        // This timer fires once per request: it is stopped on its first tick, so several changes
        // close together can share a single repaint.
        KillTimer(kTimerRepaint);
        if (COMMONVERSION_IsVersions(edition::kFixedTop)) Invalidate();  // the whole pane with its tabs
        else if (view_ == kViewTimeLine && timeline_) timeline_->Invalidate();
        else (view_ == kViewFiles ? files_ : downs_).Invalidate();
        return;
    }
    DownItem* current = downloads_.current();
    CDownFile* transfer = downloads_.transfer();
    // The speed and percent timers need a running transfer; a tick that comes after its end does
    // nothing.
    if (!transfer || !current) return;
    if (id == kTimerSpeed) {
        // The text is kept beside the queue, keyed by the item's address, and not in the item
        // itself.
        texts_[current].speed = QStringLiteral("%1 KB/S").arg(transfer->GetFlowRate());
        RefreshDownRow(current);
    } else if (id == kTimerSpan && current->kind == kKindSpan) {
        int pos = 0;
        // A result of 0 means pos was filled in. On any other result the last percentage stays on
        // show.
        if (transfer->GetDownPercent(pos) == 0) {
            texts_[current].progress = QStringLiteral("%1%").arg(pos);
            RefreshDownRow(current);
        }
    }
}

void CDlgRecSearchInfo::OnDestroy() {
    // The flag goes up before the running transfer is stopped, and the queue is saved after that,
    // so the file holds the state after the stop. The base comes last.
    destroying_ = true;
    StopCurrent(true);
    SaveQueue();
    CDialog::OnDestroy();
}

// ---------------------------------------------------------------------------
// Found files

int CDlgRecSearchInfo::AddResult(std::unique_ptr<ResultRecord> r) {
    // The record is copied to the heap and its address becomes the key of localPaths_. Lookups go
    // by the pointer from rows_.At, so they rely on rows_ giving back this same address, whatever
    // row it has moved to after a sort.
    auto rec = std::make_unique<CRecResult>(r->rec);
    const CRecResult* key = rec.get();
    if (!r->fullPath.empty()) localPaths_[key] = std::move(r->fullPath);
    // the time line: a recording of the searched day, in each of its channels
    if (timeline_ && key->fileType != kFilePicture &&
        QDate(key->file.nYear, key->file.nMonth, key->file.nDay) == searchDay_)
        timeline_->AddSegments(ChannelsOf(*key), int(key->file.nBeginSecond), int(key->file.nEndSecond),
                               key->RecordType());
    // rows_ takes the record over here, so this comes after the time line has used it. Through key
    // the address stays known.
    const int row = rows_.Add(std::move(rec));
    if (files_.GetSafeHwnd()) {
        // Results arrive one by one during a search; LVSICF_NOSCROLL keeps the list from jumping
        // while the user reads it.
        files_.SetItemCountEx(rows_.size(), LVSICF_NOSCROLL);
        files_.Invalidate();
    }
    return row;
}

// Rows and paths have to go together: a path left behind would be keyed by the address of a freed
// record and could turn up under a new one. The menu row is reset because it is an index into the
// old rows.
void CDlgRecSearchInfo::ClearResults(int fileType) {
    rows_.Clear();
    localPaths_.clear();
    menuRow_ = -1;
    if (timeline_) timeline_->Clear();
    if (files_.GetSafeHwnd()) {
        files_.SetItemCountEx(0, 0);
        files_.Invalidate();
    }
    // Pictures are not drawn on the time line, so a search for them brings up the list.
    if (fileType == kFilePicture) ShowView(kViewFiles);
}

void CDlgRecSearchInfo::SetTimeLineVehicle(fleetbase::VehicleId vehicle) {
    if (timeline_) timeline_->SetDevice(vehicle);
}

// Finds the first row whose recording covers the second clicked in that channel and plays it from
// there. A click on a gap finds nothing and is ignored.
void CDlgRecSearchInfo::OnTimeLineDblClk(int second, int row) {
    for (int i = 0; i < rows_.size(); ++i) {
        const CRecResult* r = rows_.At(i);
        if (r->fileType == kFilePicture) continue;
        // The begin belongs to the recording, the end does not: with 0 to 600 and 600 to 1200,
        // second 600 plays the second one. The values are widened so that signed and unsigned do
        // not mix.
        if (!(int64_t(r->file.nBeginSecond) <= second && second < int64_t(r->file.nEndSecond))) continue;
        const std::vector<int> channels = ChannelsOf(*r);
        if (std::find(channels.begin(), channels.end(), row) == channels.end()) continue;
        if (r->location == kLocLocal) {
            auto it = localPaths_.find(r);
            PlayLocalFile(it != localPaths_.end() ? it->second : r->Name(), r->fileType);
            return;
        }
        // The player wants an offset into the file in milliseconds: a recording that begins at
        // 3600, clicked at 3725, starts at 125 seconds, sent as 125000.
        const int64_t from = std::max<int64_t>(0, int64_t(second) - int64_t(r->file.nBeginSecond));
        SendPlay(*r, row, int(from * 1000), 0);
        return;
    }
}

// Text of one cell, asked for on each draw and also used for sort keys and for the track replay. A
// row that no longer exists gives an empty text.
QString CDlgRecSearchInfo::FileCell(int row, int column) const {
    const CRecResult* r = rows_.At(row);
    if (!r) return {};
    switch (column) {
    case 0: return QString::fromStdString(SpanText(*r));
    case 1: {
        const FleetHandle v = fleetbase::VehicleOfDevice(r->DeviceIdno());
        return QString::fromStdWString(GetFileTypeEx(v, r->RecordType(), int(r->AlarmBits()), r->FileLocation()));
    }
    case 2: return VehicleNameOf(r->DeviceIdno());
    case 3: return ChannelNames(*r, ChannelsOf(*r));
    // A local file whose record carries location 0 is shown as location 3; other values pass
    // through as they are.
    case 4: return LocationText(r->FileLocation() == 0 && r->location == kLocLocal ? 3 : r->FileLocation());
    case 5: return RecordSizeText(r->file);
    case 6: {
        // A local file shows its full path. For devices that add the channel to the name, the part
        // from the semicolon on is cut: "a;2" shows as "a". Without a semicolon find returns npos
        // and the name stays whole.
        std::string name = r->Name();
        if (auto it = localPaths_.find(r); it != localPaths_.end()) name = it->second;
        else if (AppendsChannel(r->DeviceIdno())) name = name.substr(0, name.find(';'));
        return QString::fromLocal8Bit(name.c_str());
    }
    case 8: return r->RecordType() == 1 ? QStringLiteral("Warning") : QStringLiteral("Normal");
    default: return {};
    }
}

// Walks the selection from the top, so the rows come out in ascending order; callers that need one
// row take the first.
std::vector<int> CDlgRecSearchInfo::SelectedRows(fdui::CXListCtrl& list) const {
    std::vector<int> out;
    for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list.GetNextItem(i, LVNI_SELECTED)) out.push_back(i);
    return out;
}

// Common end of each play request made to the page. The record is copied into a member because the
// message carries a pointer to it, which stays valid after this function returns, until the next
// play overwrites it.
void CDlgRecSearchInfo::SendPlay(const CRecResult& r, int channel, int startMs, int endSecond) {
    playCopy_ = r.file;
    if (AppendsChannel(r.DeviceIdno())) {
        CRecResult copy = r;
        // Such a device takes the channel as part of the name, so channel 2 of "x" is asked for as
        // "x;2". The change is made on a copy to leave the row's name alone.
        copy.SetName(r.Name() + ";" + std::to_string(channel));
        playCopy_ = copy.file;
    }
    _tagPlaybackRecInfo info;
    info.file = &playCopy_;
    info.channel = channel;
    info.start = startMs;
    // info lives on this stack frame, which is enough because SendMessage returns after the page
    // has handled it. A posted message would find it gone.
    if (CWnd* p = GetParent()) p->SendMessage(kMsgPlayRecord, reinterpret_cast<WPARAM>(&info), LPARAM(endSecond));
    selBegin_ = selEnd_ = 0;
}

// Decides what playing means for the file kind: a picture is downloaded, a device log is left
// alone, a recording is played, with a question first when it is long.
void CDlgRecSearchInfo::PlayRecord(int row, int channel) {
    const CRecResult* r = rows_.At(row);
    if (!r) return;
    if (r->fileType == kFilePicture) {
        if (CWnd* p = GetParent()) p->SendMessage(kMsgStopPlay, 0, 0);
        // DownloadSelected works on the menu row, so the row to fetch is set first.
        menuRow_ = row;
        DownloadSelected(true);
        return;
    }
    if (r->fileType == kFileDeviceLog) return;
    // Up to one hour, 3600 seconds, plays whole, with 0 for both start and end. Anything longer
    // lets the user choose a span, and cancelling plays nothing.
    if (r->file.nEndSecond - r->file.nBeginSecond <= 3600) {
        SendPlay(*r, channel, 0, 0);
        return;
    }
    CRecSpanDialog dlg(this);
    dlg.SetTimeRange(&r->file);
    if (dlg.DoModal() != IDOK) return;
    selBegin_ = dlg.GetBeginTime();
    selEnd_ = dlg.GetEndTime();
    if (channel < 0) channel = r->Channel();
    const int end = int(selEnd_);
    // The start is sent relative to the file in milliseconds, the end as the second the dialog
    // gave. A file beginning at 3600 with 5400 chosen starts at 1800 * 1000 = 1800000.
    SendPlay(*r, channel, int(selBegin_ - r->file.nBeginSecond) * 1000, end);
}

// Opens a file already on this machine: pictures in the linked viewer or else through the desktop,
// recordings in the local player. Other kinds do nothing.
void CDlgRecSearchInfo::PlayLocalFile(const std::string& path, int fileType) {
    if (path.empty()) return;
    if (fileType == kFilePicture && pictures_) {
        // the other local pictures of the list come along (the viewer shows them as a grid)
        std::vector<std::string> all;
        for (int row = 0; row < rows_.size(); ++row) {
            const CRecResult* r = rows_.At(row);
            if (!r || r->location != kLocLocal || r->fileType != kFilePicture) continue;
            auto it = localPaths_.find(r);
            // A row without a stored path falls back to the record's name, as the other local
            // actions do.
            all.push_back(it != localPaths_.end() ? it->second : r->Name());
        }
        pictures_->ShowPictures(path, all);
        return;
    }
    if (fileType == kFilePicture) {
        // only a picture type goes to the desktop's opener; any other name (a peer's
        // file could be called anything) is shown in its folder instead
        const QString file = QString::fromStdString(path);
        // Lower case first, so that "photo.JPG" counts as a picture too.
        const QString ext = QFileInfo(file).suffix().toLower();
        if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("png") ||
            ext == QLatin1String("bmp"))
            fdtopbar::OpenFolderShowing(QString(), file);
        else
            OpenFolderOf(path);
        return;
    }
    if (fileType != kFileRecording) return;
    // When the player cannot be started, the user is asked whether to open the download page
    // instead.
    if (StartLocalPlayer(path)) return;
    if (fdclient::ShowMsgTipById(27079, {}, 1) == IDOK)
        fdtopbar::OpenWebLink(QString::fromStdWString(COMMONAPP_GetWebUrl()) + QStringLiteral("download.html"));
}

// An empty path or a file that has since been moved or deleted gives a message instead of a folder
// without it.
void CDlgRecSearchInfo::OpenFolderOf(const std::string& path) {
    if (path.empty() || !QFileInfo::exists(QString::fromStdString(path))) {
        fdclient::ShowMsgTipById(27114);
        return;
    }
    const QString file = QString::fromStdString(path);
    fdtopbar::OpenFolderShowing(file, QFileInfo(file).absolutePath());
}

// Builds the menu for one found file from where it lies, its kind and its channels. The commands
// chosen come back through OnFileCommand.
void CDlgRecSearchInfo::FileMenu(int row) {
    const CRecResult* r = rows_.At(row);
    if (!r) return;
    CMenu menu;
    menu.CreatePopupMenu();
    if (r->location == kLocLocal) {
        menu.AppendMenu(MF_STRING, ID_PLAY_LOCAL, Tx(27051));
        menu.AppendMenu(MF_STRING, ID_OPEN_FOLDER, Tx(27041));
    } else if (r->fileType == kFileDeviceLog) {
        menu.AppendMenu(MF_STRING, ID_DOWNLOAD, Tx(27052));
    } else {
        // Pictures count as having no channels here, so they get the plain entries and no
        // submenus.
        const std::vector<int> ch = r->fileType == kFilePicture ? std::vector<int>{} : ChannelsOf(*r);
        if (ch.size() < 2) {
            menu.AppendMenu(MF_STRING, ID_DOWNLOAD, Tx(27052));
            menu.AppendMenu(MF_STRING, ID_PLAY, Tx(27056));
        } else {
            auto down = std::make_shared<CMenu>(), play = std::make_shared<CMenu>();
            down->CreatePopupMenu();
            play->CreatePopupMenu();
            // Stops at 16 because that many ids are mapped for each submenu. With channels 2 and 5
            // the second entry has offset 1, and OnFileCommand looks up ch[1] to get 5.
            for (size_t i = 0; i < ch.size() && i < 16; ++i) {
                const QString name = ChannelNames(*r, {ch[i]});
                down->AppendMenu(MF_STRING, ID_DOWN_CHANNEL + UINT(i), name);
                play->AppendMenu(MF_STRING, ID_PLAY_CHANNEL + UINT(i), name);
            }
            down->AppendMenu(MF_STRING, ID_DOWN_ALL, Tx(40044));
            menu.AppendPopup(MF_POPUP, down, Tx(27052));
            menu.AppendPopup(MF_POPUP, play, Tx(27051));
        }
        const DeviceTraits t = TraitsOf(r->DeviceIdno());
        // Smooth play is offered for this device type alone, again as one entry or as a submenu by
        // channel.
        if (t.protocol == 1 && t.factoryType == 16) {
            if (ch.size() < 2) {
                menu.AppendMenu(MF_STRING, ID_PLAY_SMOOTH, Tx(27096));
            } else {
                auto smooth = std::make_shared<CMenu>();
                smooth->CreatePopupMenu();
                for (size_t i = 0; i < ch.size() && i < 16; ++i)
                    smooth->AppendMenu(MF_STRING, ID_SMOOTH_CHANNEL + UINT(i), ChannelNames(*r, {ch[i]}));
                menu.AppendPopup(MF_POPUP, smooth, Tx(27096));
            }
        }
    }
    if (OffersTrack(FileCell(row, 0), r->fileType)) menu.AppendMenu(MF_STRING, ID_TRACK_PLAYBACK, Tx(69301));
    // Set before the menu opens, since the command it raises reads this row.
    menuRow_ = row;
    const QPoint at = GetCursorPos();
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x(), at.y(), this);
}

// A full cell, "yyyy-mm-dd  hh:mm:ss - hh:mm:ss", is 31 characters long, while a date with one
// time is 20, so the length test keeps out rows without a span. The right and the track page's
// presence are asked for first.
bool CDlgRecSearchInfo::OffersTrack(const QString& spanCell, int fileType) {
    return COMMONPRIVILEGE_IsPrivilege(631) && COMMONLAYOUT_IsShowLayoutWnd(3) && fileType != kFileDeviceLog &&
           spanCell.size() > 27;
}

// Takes span and vehicle from the cells as displayed, which lets one routine serve both lists
// although their records differ. Only the column numbers depend on the view.
void CDlgRecSearchInfo::PlayTrackOfRow(int row) {
    const bool fromDownloads = view_ == kViewDownloads;
    const QString span = fromDownloads ? DownCell(row, 1) : FileCell(row, 0);
    _tagTrackPlayInfo info;
    if (span.isEmpty() || !ParseSpanCell(span, info)) return;
    info.vehicle = (fromDownloads ? DownCell(row, 2) : FileCell(row, 2)).toStdWString();
    // the track page: switches to itself, stops a running query and starts this one
    if (!replay_) {
        CLogFileA::GetInstance()->WriteLog(2, "Recording list: not linked to the track page, the track is not replayed");
        return;
    }
    replay_->ReplayTrack(info);
}

// The checks run from the narrowest case down: queue commands, the folder choice, commands whose
// meaning changes in the downloads view, and last those for a found file. An early return keeps a
// download command from reaching a found file's row.
void CDlgRecSearchInfo::OnFileCommand(UINT id) {
    // Opening a folder and playing a local file are kept out of this branch because both lists
    // offer them; further down the view decides whose file is meant.
    if (id >= ID_STOP_DOWN && id <= ID_DELETE_DOWN && id != ID_OPEN_FOLDER && id != ID_PLAY_LOCAL) {
        const std::vector<int> sel = SelectedRows(downs_);
        if (id == ID_STOP_DOWN) StopDownloads(sel);
        else if (id == ID_CONTINUE_DOWN) ContinueDownloads(sel);
        else DeleteDownloads(sel);
        return;
    }
    if (id == ID_DOWNLOAD_DIR) {
        ChooseDownloadFolder();
        return;
    }
    if (view_ == kViewDownloads && (id == ID_PLAY_LOCAL || id == ID_OPEN_FOLDER || id == ID_DOWNLOAD)) {
        const std::vector<int> sel = SelectedRows(downs_);
        // In the downloads view this command resumes the selected items instead of queuing a found
        // file.
        if (id == ID_DOWNLOAD) {
            ContinueDownloads(sel);
            return;
        }
        if (sel.empty()) return;
        const DownItem* item = queue_.At(sel.front());
        if (!item) return;
        if (id == ID_OPEN_FOLDER) OpenFolderOf(item->localPath);
        else if (item->state == kDownFinished) PlayLocalFile(item->localPath, item->rec.fileType);
        return;
    }
    if (id == ID_TRACK_PLAYBACK && view_ == kViewDownloads) {
        const std::vector<int> sel = SelectedRows(downs_);
        if (!sel.empty()) PlayTrackOfRow(sel.front());
        return;
    }
    // The row of the last menu or double click wins; when it is no longer valid, the first
    // selected row steps in, or -1 with nothing selected.
    int row = menuRow_;
    if (!rows_.At(row)) {
        const std::vector<int> sel = SelectedRows(files_);
        row = sel.empty() ? -1 : sel.front();
    }
    const CRecResult* r = rows_.At(row);
    if (id == ID_DOWNLOAD || id == ID_DOWN_ALL || (id >= ID_DOWN_CHANNEL && id < ID_DOWN_CHANNEL + 16)) {
        // The chosen channel command reaches DownloadSelected through this member and not as an
        // argument, so it is set just before the call and put back to -1 right after. A plain
        // download passes -1.
        channelCommand_ = id == ID_DOWNLOAD ? -1 : int(id);
        DownloadSelected(false);  // takes the menu row, or the selected rows
        channelCommand_ = -1;
        return;
    }
    // Tested after the downloads, because DownloadSelected finds its own rows, while the commands
    // below need this record.
    if (!r) return;
    const std::vector<int> ch = ChannelsOf(*r);
    if (id == ID_PLAY) {
        PlayRecord(row, r->Channel());
    } else if (id >= ID_PLAY_CHANNEL && id < ID_PLAY_CHANNEL + 16) {
        // The index from the menu is checked against the channels read now, so one past the end is
        // ignored.
        if (size_t(id - ID_PLAY_CHANNEL) < ch.size()) PlayRecord(row, ch[id - ID_PLAY_CHANNEL]);
    } else if (id == ID_PLAY_SMOOTH || (id >= ID_SMOOTH_CHANNEL && id < ID_SMOOTH_CHANNEL + 16)) {
        // The plain command takes the record's own channel, a submenu entry the channel at its
        // index. An index out of range gives -1 and ends here.
        const int channel = id == ID_PLAY_SMOOTH ? r->Channel()
                            : size_t(id - ID_SMOOTH_CHANNEL) < ch.size() ? ch[id - ID_SMOOTH_CHANNEL] : -1;
        if (channel < 0) return;
        CRecResult copy = *r;
        // Smooth play is requested by the ending "-re" on the name. It goes on a copy, so that the
        // list and later downloads keep the real name.
        copy.SetName(r->Name() + "-re");
        SendPlay(copy, channel, 0, 0);
    } else if (id == ID_PLAY_LOCAL) {
        auto it = localPaths_.find(r);
        PlayLocalFile(it != localPaths_.end() ? it->second : r->Name(), r->fileType);
    } else if (id == ID_TRACK_PLAYBACK) {
        PlayTrackOfRow(row);
    } else if (id == ID_OPEN_FOLDER && r->location == kLocLocal) {
        auto it = localPaths_.find(r);
        OpenFolderOf(it != localPaths_.end() ? it->second : r->Name());
    }
}

}  // namespace fdrecord
