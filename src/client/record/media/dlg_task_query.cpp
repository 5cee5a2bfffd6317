/*
 * Runs the window that lists a vehicle's download tasks and adds or deletes them. RunQuery asks
 * the platform client for one page; its callbacks post each record, the total and the end back to
 * the window, whose handlers fill the list and rows_ in step. Every query carries a ticket, and
 * what arrives with an older one is dropped. Adds and deletes work alike: the controls are
 * switched off, the command's handle is kept until its answer is posted, then released, and the
 * list is corrected in place without a new query.
 */
#include "dlg_task_query.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <cstring>

#include "client/controls/fit_texts.h"
#include "client/controls/msg_tip.h"
#include "dlg_add_task.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/log_file.h"
#include "media_ui.h"

using namespace portui;
using fdrecmedia::DloadTaskRecord;
using fdrecmedia::Tx;

namespace fdrecord {

// The answers of one query reach its window only while the query is the window's
// latest; the object lives until the query is closed.
struct TaskQueryUser {
    HWND wnd;
    // The value of queryTicket_ when the query began; it comes back with each posted answer for
    // comparison.
    uint32_t ticket;
};

namespace {
using QueryUser = TaskQueryUser;

void RegisterTemplate() {
    // The static initialiser runs once, so the template is registered a single time however many
    // of these windows are built.
    static const bool done = [] {
        RegisterDialogTemplate({CDlgTaskQuery::IDD, 520, 330, QString(), DS_POPUP_FRAMELESS, {
            {1572, CtlKind::GroupBox, QString(), 6, 22, 508, 44},
            {1228, CtlKind::Static, QString(), 12, 36, 40, 12},
            {CDlgTaskQuery::IDC_BEGIN, CtlKind::DateTime, QString(), 54, 34, 70, 13},
            {1229, CtlKind::Static, QString(), 130, 36, 40, 12},
            {CDlgTaskQuery::IDC_END, CtlKind::DateTime, QString(), 172, 34, 70, 13},
            {1569, CtlKind::Static, QString(), 250, 36, 40, 12},
            {CDlgTaskQuery::IDC_STATUS, CtlKind::Combo, QString(), 292, 34, 70, 100, CBS_DROPDOWNLIST},
            {1570, CtlKind::Static, QString(), 12, 52, 40, 12},
            {CDlgTaskQuery::IDC_LABEL, CtlKind::Edit, QString(), 54, 50, 188, 13},
            {CDlgTaskQuery::IDC_QUERY, CtlKind::Button, QString(), 370, 34, 60, 14},
            {1573, CtlKind::GroupBox, QString(), 6, 70, 508, 232},
            {CDlgTaskQuery::IDC_LIST, CtlKind::List, QString(), 12, 82, 496, 214, LVS_REPORT | LVS_SINGLESEL},
            {CDlgTaskQuery::IDC_ADD, CtlKind::Button, QString(), 12, 308, 56, 14},
            {CDlgTaskQuery::IDC_DELETE, CtlKind::Button, QString(), 74, 308, 56, 14},
            {CDlgTaskQuery::IDC_PREV, CtlKind::Button, QString(), 390, 308, 56, 14},
            {CDlgTaskQuery::IDC_NEXT, CtlKind::Button, QString(), 452, 308, 56, 14}}});
        return true;
    }();
    (void)done;
}


// Passes on only the two codes that end a query: 1, which OnQueryEnd reports to the operator, and
// 3, which it takes silently.
void QueryMsgCB(int msg, int code, void* user) {
    const auto* u = static_cast<const QueryUser*>(user);
    if (msg == 1 || msg == 3) port::PostMessage(u->wnd, fdrecmedia::kMsgTaskQueryEnd, WPARAM(msg), LPARAM(u->ticket));
    (void)code;
}

void QueryCountCB(intptr_t count, void* user) {
    const auto* u = static_cast<const QueryUser*>(user);
    // A negative count is posted as 0, so total_ never drops below zero.
    port::PostMessage(u->wnd, fdrecmedia::kMsgTaskCount, WPARAM(count < 0 ? 0 : count), LPARAM(u->ticket));
}

// Carries a decoded record through the message queue together with its ticket, because a record
// message has only one LPARAM to spare for both.
struct PostedTask {
    uint32_t ticket;
    DloadTaskRecord record;
};

// Decodes the raw record inside the callback, so that the window works on its own copy. Ownership
// passes to the posted message and is taken up again in OnRecord; a null or undecodable record is
// dropped here and its row is simply absent.
void QueryDataCB(void* record, void* user) {
    const auto* u = static_cast<const QueryUser*>(user);
    auto posted = std::make_unique<PostedTask>();
    posted->ticket = u->ticket;
    if (!record || !posted->record.Decode(static_cast<const uint8_t*>(record), fdrecmedia::kDloadTaskSize)) return;
    CLogFileA::GetInstance()->WriteLog(2, "BEFORCE [GetChForCString]:%d", posted->record.channel);
    port::PostRecord(u->wnd, fdrecmedia::kMsgTaskRecord, 0, std::move(posted));
}

// The user value is the window handle itself, not an object, so nothing has to be kept alive for
// this callback. Types other than 2 and 3 are ignored, as OnAdded does too.
void AddCB(int type, void*, void* user) {
    if (type == 2 || type == 3)
        port::PostMessage(HWND(reinterpret_cast<uintptr_t>(user)), fdrecmedia::kMsgTaskAdded, WPARAM(type), 0);
}

void DelCB(int type, void*, void* user) {
    if (type == 2 || type == 3)
        port::PostMessage(HWND(reinterpret_cast<uintptr_t>(user)), fdrecmedia::kMsgTaskDeleted, WPARAM(type), 0);
}

// Packs a date and time as eight 16-bit fields, two to each 32-bit value with the earlier field in
// the low half. For 2024-03-05 23:59:59, uValue[0] is 0x000307E8 (2024 and 3), uValue[1] is
// 0x00050000, uValue[2] is 0x003B0017 and uValue[3] is 0x0000003B.
PLATLINK_QueryTime QueryTime(const QDate& d, int h, int m, int s) {
    // The third and eighth fields, the places of weekday and milliseconds in the SYSTEMTIME order,
    // are sent as zero.
    const uint16_t v[8] = {uint16_t(d.year()), uint16_t(d.month()), 0, uint16_t(d.day()),
                           uint16_t(h),        uint16_t(m),         uint16_t(s), 0};
    PLATLINK_QueryTime t{};
    for (int i = 0; i < 4; ++i) t.uValue[i] = uint32_t(v[2 * i]) | uint32_t(v[2 * i + 1]) << 16;
    return t;
}

}  // namespace

// The comma expression registers the template before the base class receives IDD, since the base
// is built ahead of this constructor's body.
CDlgTaskQuery::CDlgTaskQuery(fleetbase::VehicleId vehicleId, CWnd* parent)
    : CDlgPopupBase((RegisterTemplate(), IDD), parent), vehicleId_(vehicleId) {
    MapCommand(IDC_QUERY, [this] { OnQuery(); });
    MapCommand(IDC_ADD, [this] { OnAdd(); });
    MapCommand(IDC_DELETE, [this] { OnDelete(); });
    MapCommand(IDC_PREV, [this] { OnPrevPage(); });
    MapCommand(IDC_NEXT, [this] { OnNextPage(); });
    MapMessage(fdrecmedia::kMsgTaskRecord, [this](WPARAM, LPARAM l) { return OnRecord(l); });
    // OnCount receives no ticket, so the check is made here; OnRecord and OnQueryEnd compare
    // theirs themselves.
    MapMessage(fdrecmedia::kMsgTaskCount, [this](WPARAM w, LPARAM l) {
        return uint32_t(l) == queryTicket_ ? OnCount(w) : LRESULT(0);
    });
    MapMessage(fdrecmedia::kMsgTaskQueryEnd, [this](WPARAM w, LPARAM l) { return OnQueryEnd(w, l); });
    MapMessage(fdrecmedia::kMsgTaskAdded, [this](WPARAM w, LPARAM) { return OnAdded(w); });
    MapMessage(fdrecmedia::kMsgTaskDeleted, [this](WPARAM w, LPARAM) { return OnDeleted(w); });
    // The list is not among the controls EnableControls switches off, so these keys still arrive
    // while an answer is awaited. OnAdd and OnDelete therefore test IsBusy themselves.
    MapNotify(IDC_LIST, LVN_KEYDOWN, [this](NMHDR* h) -> LRESULT {
        const auto* k = reinterpret_cast<NMLVKEYDOWN*>(h);
        if (k->wVKey == VK_INSERT) OnAdd();
        else if (k->wVKey == VK_DELETE) OnDelete();
        return 0;
    });
    MapNotify(IDC_LIST, NM_DBLCLK, [this](NMHDR* h) -> LRESULT {
        // A negative item means the double click fell outside the rows; on a row it does nothing.
        if (reinterpret_cast<NMITEMACTIVATE*>(h)->iItem < 0) OnAdd();
        return 0;
    });
}

// The query must be closed before the members go, because its callbacks hold a raw pointer to
// queryUser_. After OnDestroy both calls find zero handles and do nothing.
CDlgTaskQuery::~CDlgTaskQuery() {
    StopQuery();
    ReleaseCommands();
}

BOOL CDlgTaskQuery::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    const std::pair<fdui::CCxTextButton*, UINT> buttons[] = {
        {&query_, IDC_QUERY}, {&add_, IDC_ADD}, {&delete_, IDC_DELETE}, {&prev_, IDC_PREV}, {&next_, IDC_NEXT}};
    for (const auto& [b, id] : buttons) {
        b->SubclassDlgItem(id, this);
        b->SetImages(nullptr, nullptr);
    }
    add_.SetText(Tx(10034));
    query_.SetText(Tx(35007));
    prev_.SetText(Tx(37012));
    next_.SetText(Tx(37011));
    delete_.SetText(Tx(10036));
    const std::pair<UINT, int> captions[] = {{1572, 82504}, {1228, 35005}, {1229, 35006},
                                             {1569, 82505}, {1570, 82501}, {1573, 82506}};
    for (const auto& [id, text] : captions) SetDlgItemText(id, Tx(text));
    // Without a vehicle handle the window keeps the title it had.
    if (const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId_))
        SetWindowText(QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 1)) + QStringLiteral(" - ") + Tx(16126));
    status_.SubclassDlgItem(IDC_STATUS, this);
    // any status (-1 to the query), then the states with the words their rows show
    status_.SetItemData(status_.AddString(Tx(27005)), UINT_PTR(intptr_t(-1)));
    // The item data holds the status as a signed number widened to a pointer-sized one; RunQuery
    // reverses the cast, so the -1 of the first entry survives.
    for (int s = 0; s <= 2; ++s)
        status_.SetItemData(status_.AddString(Tx(fdrecmedia::TaskStatusTextId(s))), UINT_PTR(intptr_t(s)));
    status_.SetCurSel(0);
    begin_.SubclassDlgItem(IDC_BEGIN, this);
    end_.SubclassDlgItem(IDC_END, this);
    begin_.SetFormat(QStringLiteral("yyyy-MM-dd"));
    end_.SetFormat(QStringLiteral("yyyy-MM-dd"));
    const QDateTime now = QDateTime::currentDateTime();
    // 604800 seconds are seven days. As RunQuery takes whole days at both ends, a window opened at
    // noon on the 15th offers the 8th 00:00:00 to the 15th 23:59:59.
    begin_.SetTime(now.addSecs(-604800));
    end_.SetTime(now);
    list_.SubclassDlgItem(IDC_LIST, this);
    list_.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const int columns[][2] = {{50, 82500}, {80, 1001},  {80, 82501},  {80, 82518},
                              {120, 35005}, {120, 35006}, {120, 82505}, {160, 82503}};
    for (int i = 0; i < 8; ++i) {
        list_.InsertColumnEx(i, Tx(columns[i][1]), LVCFMT_CENTER, columns[i][0]);
        // a column is at least as wide as its heading
        list_.SetColumnWidth(i, LVSCW_AUTOSIZE_USEHEADER);
        // The table's widths are minimums: a heading that needs 95 in an 80 wide column keeps 95,
        // while one that needs 40 is raised to 80.
        if (list_.GetColumnWidth(i) < columns[i][0]) list_.SetColumnWidth(i, columns[i][0]);
    }
    // Has to follow the captions, button texts and columns above, because the fitting measures the
    // texts as they are now.
    FitToTexts();
    // lastPage_ is still 0 here, so both paging buttons start switched off.
    EnableControls(true);
    return TRUE;
}

void CDlgTaskQuery::FitToTexts() {
    // labels and buttons grow to their texts, the rows and the window with them
    const QRect before = GetClientRect();
    // This call may widen the window; comparing the client width before and after tells how much
    // the list and its frame must gain.
    fdclient::FitTextsInRows(*this);
    const QRect after = GetClientRect();
    const int grown = after.width() - before.width();
    if (grown <= 0) return;
    // the list's frame and the list take the window's new width
    for (UINT id : {1573u, UINT(IDC_LIST)})
        if (CWnd* c = GetDlgItem(id); c && c->widget()) {
            QWidget* w = c->widget();
            w->resize(w->width() + grown, w->height());
        }
    if (CWnd* query = GetDlgItem(1572); query && query->widget())
        if (CWnd* frame = GetDlgItem(1573); frame && frame->widget()) {
            // The frame round the filters may have been widened by the fitting while the list's
            // frame grew by the window's gain, so the two right edges can differ.
            QWidget* q = query->widget();
            QWidget* f = frame->widget();
            // both frames end at the same edge
            const int right = std::max(q->geometry().right(), f->geometry().right());
            // QRect::right() is x + width - 1, hence the + 1: a frame starting at 10 with its
            // right edge at 509 is 500 wide.
            q->resize(right - q->x() + 1, q->height());
            f->resize(right - f->x() + 1, f->height());
        }
}

// Begins a new search at the first page. Equal dates are accepted and mean that one day; a
// reversed period is refused before anything changes, so the rows and page shown stay.
void CDlgTaskQuery::OnQuery() {
    const QDate b = begin_.GetTime().date(), e = end_.GetTime().date();
    if (b > e) {
        fdclient::ShowMsgTipById(27029);
        return;
    }
    page_ = 0;
    number_ = 0;
    ClearRows();
    RunQuery();
}

// Can be called at any time, with or without an open query. Messages posted before the close may
// still be in the queue, and the ticket sorts those out.
void CDlgTaskQuery::StopQuery() {
    if (query_handle_) {
        PLATLINK_StopDloadTaskQuery(query_handle_);
        PLATLINK_CloseDloadTaskQuery(query_handle_);  // no callback of it runs afterwards
        query_handle_ = 0;
    }
    querying_ = false;
}

// Asks for the page in page_ with the filters as they stand now, so paging after a filter was
// edited uses the edited one. Callers clear the rows first; the controls stay off until OnQueryEnd
// or a failure below switches them on.
void CDlgTaskQuery::RunQuery() {
    const QDate b = begin_.GetTime().date(), e = end_.GetTime().date();
    const int status = status_.GetCurSel() < 0 ? -1 : int(intptr_t(status_.GetItemData(status_.GetCurSel())));
    // The label is limited to 259 bytes of UTF-8.
    const std::string label = GetDlgItemText(IDC_LABEL).toStdString().substr(0, 259);
    EnableControls(false);
    // Row numbers run on across pages: with 20 a page, page_ 2 starts from 40 and its first row
    // shows 41.
    number_ = page_ * fdrecmedia::kTaskPageSize;
    StopQuery();
    ++queryTicket_;
    // Replacing the object frees the previous query's one, which is allowed only because StopQuery
    // has just closed that query.
    queryUser_ = std::make_unique<TaskQueryUser>(TaskQueryUser{GetSafeHwnd(), queryTicket_});
    const auto& user = queryUser_;
    // The query is opened with the index of its first record and the number wanted; with 20 a
    // page, page_ 2 asks for 20 records from 40. A zero handle counts as failure even when the
    // call reports success.
    if (PLATLINK_OpenDloadTaskQuery(&query_handle_, page_ * fdrecmedia::kTaskPageSize, fdrecmedia::kTaskPageSize) != 0 ||
        !query_handle_) {
        query_handle_ = 0;
        fdclient::ShowMsgTipById(31091);
        EnableControls(true);
        return;
    }
    // The callbacks are set before the start, so that no early answer is missed.
    PLATLINK_SetDloadTaskQueryMsgCB(query_handle_, user.get(), &QueryMsgCB);
    PLATLINK_SetDloadTaskQueryCountCB(query_handle_, user.get(), &QueryCountCB);
    PLATLINK_SetDloadTaskQueryDataCB(query_handle_, user.get(), &QueryDataCB);
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId_);
    if (!vehicle) return;  // nothing is asked; the controls stay disabled
    const char* idno = COMMONVEHICLE_GetVehicleIDNOForChar(vehicle);
    // The zeroed buffer and the limit of 31 keep the id terminated, since strncpy adds no
    // terminator when it cuts a longer one.
    char devs[32] = {};
    if (idno) std::strncpy(devs, idno, 31);
    // The period covers the first day from its start and the last day up to 23:59:59.
    const PLATLINK_QueryTime tb = QueryTime(b, 0, 0, 0), te = QueryTime(e, 23, 59, 59);
    // OnQueryEnd ignores an end while this is false, so it is set before the start; if the start
    // is refused, StopQuery clears it again.
    querying_ = true;
    if (PLATLINK_StartDloadTaskQuery(query_handle_, devs, 1, unsigned(status), label.c_str(), &tb, &te) != 0) {
        StopQuery();
        fdclient::ShowMsgTipById(31091);
        EnableControls(true);
    }
}

LRESULT CDlgTaskQuery::OnRecord(LPARAM l) {
    // The record is adopted before the ticket is compared, so that one from an older query is
    // freed as well.
    auto posted = port::AdoptRecord<PostedTask>(l);
    if (!posted || posted->ticket != queryTicket_) return 0;
    AppendRow(posted->record);
    return 0;
}

// Only stores the figures. The paging buttons follow when EnableControls next runs, normally at
// the query's end.
LRESULT CDlgTaskQuery::OnCount(WPARAM w) {
    total_ = int(w);
    lastPage_ = fdrecmedia::LastTaskPage(total_);
    return 0;
}

LRESULT CDlgTaskQuery::OnQueryEnd(WPARAM w, LPARAM l) {
    // Besides older tickets this drops a second end of the same query, so the operator is told of
    // a failure once.
    if (uint32_t(l) != queryTicket_ || !querying_) return 0;
    querying_ = false;
    if (w == 1) fdclient::ShowMsgTipById(31091);  // the rows received so far stay
    EnableControls(true);
    return 0;
}

void CDlgTaskQuery::AppendRow(const DloadTaskRecord& r) {
    const int row = list_.InsertItem(list_.GetItemCount(), QString());
    if (row < 0) return;
    // The record goes in at the index the list reports, which keeps rows_ parallel to the list;
    // OnDelete relies on that to find the task behind a selected row.
    rows_.insert(rows_.begin() + std::min<size_t>(size_t(row), rows_.size()), r);
    // number_ is the last number given out, so it is raised before use.
    FillRow(r, row, ++number_);
}

void CDlgTaskQuery::FillRow(const DloadTaskRecord& r, int row, int number) {
    // A text id of 0 stands for no text and leaves the cell blank.
    auto idText = [](int id) { return id ? Tx(id) : QString(); };
    list_.SetItemText(row, 0, QString::number(number));
    list_.SetItemText(row, 1, fdrecmedia::FromLocal(r.idno));
    list_.SetItemText(row, 2, fdrecmedia::FromLocal(r.label));
    list_.SetItemText(row, 3, idText(fdrecmedia::RecordTypeTextId(r.recordType)));
    list_.SetItemText(row, 4, QString::fromStdString(fdrecmedia::TaskTimeText(r.begin)));
    list_.SetItemText(row, 5, QString::fromStdString(fdrecmedia::TaskTimeText(r.end)));
    list_.SetItemText(row, 6, idText(fdrecmedia::TaskStatusTextId(r.status)));
    list_.SetItemText(row, 7, fdrecmedia::FromLocal(r.note));
}

// List and rows_ are emptied together, as row indexes are used for both.
void CDlgTaskQuery::ClearRows() {
    list_.DeleteAllItems();
    rows_.clear();
}

// Besides switching the controls, works out the paging buttons from page_ and lastPage_, which
// count from 0. With lastPage_ 3, page 0 offers only next, pages 1 and 2 offer both, and page 3
// only previous; with lastPage_ 0 neither is offered.
void CDlgTaskQuery::EnableControls(bool on) {
    for (UINT id : {IDC_BEGIN, IDC_END, IDC_STATUS, IDC_LABEL, IDC_QUERY, IDC_ADD, IDC_DELETE})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
    bool prev = false, next = false;
    if (lastPage_ <= 0) {
        prev = next = false;
    } else if (page_ >= lastPage_) {
        prev = true;
    } else if (page_ == 0) {
        next = true;
    } else {
        prev = next = true;
    }
    // paging waits for the running query, like the other controls
    prev_.EnableWindow(prev && on);
    next_.EnableWindow(next && on);
}

void CDlgTaskQuery::OnPrevPage() {
    if (page_ <= 0 || IsBusy()) return;
    --page_;
    ClearRows();
    RunQuery();
}

// Like OnPrevPage, moves only within the known pages and not while an answer is awaited; RunQuery
// would otherwise break off the running query.
void CDlgTaskQuery::OnNextPage() {
    if (page_ >= lastPage_ || IsBusy()) return;
    ++page_;
    ClearRows();
    RunQuery();
}

void CDlgTaskQuery::OnDelete() {
    if (IsBusy()) return;
    // Starting from -1 searches from the first row; nothing selected gives a negative index, and
    // the operator is told.
    const int row = list_.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0 || size_t(row) >= rows_.size()) {
        fdclient::ShowMsgTipById(82516);
        return;
    }
    // A row with the id -1 is not sent to the platform; the failure is shown at once.
    if (rows_[size_t(row)].id == -1) {
        fdclient::ShowMsgTipById(69515);
        return;
    }
    EnableControls(false);
    // The row is remembered because the selection can change before the answer arrives.
    deleteRow_ = row;
    const unsigned id = unsigned(rows_[size_t(row)].id);
    // DelCB only posts, so OnDeleted runs after this method has returned and finds delHandle_
    // already filled in.
    if (PLATLINK_MCDelDevDloadTask(&id, 1, reinterpret_cast<void*>(uintptr_t(GetSafeHwnd())), &DelCB, &delHandle_) != 0 ||
        !delHandle_) {
        // refused before it went out: no answer will come
        delHandle_ = 0;
        deleteRow_ = -1;
        fdclient::ShowMsgTipById(69515);
        EnableControls(true);
    }
}

LRESULT CDlgTaskQuery::OnDeleted(WPARAM w) {
    // Without a pending command the answer is ignored, so a repeated one cannot remove a second
    // row.
    if (!delHandle_ || (w != 2 && w != 3)) return 0;
    PLATLINK_CMDReleaseHandle(delHandle_);
    delHandle_ = 0;
    fdclient::ShowMsgTipById(w == 3 ? 69514 : 69515);
    if (w == 3 && deleteRow_ >= 0 && size_t(deleteRow_) < rows_.size()) {
        list_.DeleteItem(deleteRow_);
        rows_.erase(rows_.begin() + deleteRow_);
        // Keeps number_ at the last number shown. Deleting number 25 on page_ 1 of 20 a page is
        // row index 4; the row that moves into its place gets 20 + 4 + 1 = 25.
        --number_;
        // the running numbers after the deleted row move up
        for (int i = deleteRow_; i < list_.GetItemCount(); ++i)
            list_.SetItemText(i, 0, QString::number(page_ * fdrecmedia::kTaskPageSize + i + 1));
    }
    deleteRow_ = -1;
    EnableControls(true);
    return 0;
}

// Sends one task for this vehicle and a copy for each further vehicle picked, all in a single
// command with a single answer. Leaving the form without OK sends nothing.
void CDlgTaskQuery::OnAdd() {
    if (IsBusy()) return;
    CDlgAddTask form(vehicleId_, this);
    if (form.DoModal() != IDOK) return;
    // Kept as a member because OnAdded needs the first record once the platform has accepted.
    added_.clear();
    added_.push_back(form.GetRecord());
    const auto& more = form.GetSelectedVehicles();
    // Starts at 1 because the form's own record already holds the first place.
    for (size_t i = 1; i < more.size(); ++i) {
        const FleetHandle v = fleetbase::VehicleHandle(more[i]);
        const char* idno = v ? COMMONVEHICLE_GetVehicleIDNOForChar(v) : nullptr;
        // A vehicle whose handle or id cannot be found is left out without a message; the others
        // are still sent.
        if (!idno) continue;
        DloadTaskRecord copy = form.GetRecord();
        copy.idno = std::string(idno).substr(0, 63);
        added_.push_back(std::move(copy));
    }
    // The records lie back to back in one block, each of fixed size, so record i begins at i *
    // kDloadTaskSize.
    std::vector<uint8_t> records(added_.size() * fdrecmedia::kDloadTaskSize);
    for (size_t i = 0; i < added_.size(); ++i) added_[i].Encode(records.data() + i * fdrecmedia::kDloadTaskSize);
    EnableControls(false);
    if (PLATLINK_MCAddDevDloadTask(records.data(), int(added_.size()), reinterpret_cast<void*>(uintptr_t(GetSafeHwnd())),
                                   &AddCB, &addHandle_) != 0 ||
        !addHandle_) {
        addHandle_ = 0;
        fdclient::ShowMsgTipById(69515);
        EnableControls(true);
    }
}

// Ends the wait of OnAdd whatever the result: the handle is released and the controls return in
// both cases. Only 3 counts as success and adds a row.
LRESULT CDlgTaskQuery::OnAdded(WPARAM w) {
    if (!addHandle_ || (w != 2 && w != 3)) return 0;
    PLATLINK_CMDReleaseHandle(addHandle_);
    addHandle_ = 0;
    fdclient::ShowMsgTipById(w == 3 ? 69514 : 69515);
    if (w == 3) {
        // the new task of this vehicle joins the list (the others belong to their own
        // vehicles' lists); the platform numbers it at the next query
        number_ = list_.GetItemCount() + page_ * fdrecmedia::kTaskPageSize;
        // number_ was just set from the rows present: with 12 rows on page_ 1 of 20 a page it is
        // 32, so the new row shows 33. The row may take the list beyond the page size until the
        // next query.
        if (!added_.empty()) AppendRow(added_.front());
    }
    added_.clear();
    EnableControls(true);
    return 0;
}

// Zeroing the handles makes a second call harmless and ends the busy state.
void CDlgTaskQuery::ReleaseCommands() {
    if (addHandle_) PLATLINK_CMDReleaseHandle(addHandle_);
    if (delHandle_) PLATLINK_CMDReleaseHandle(delHandle_);
    addHandle_ = delHandle_ = 0;
}

// A modal run is left to the base class, which has to end the loop; otherwise the window is
// destroyed, while the object stays with its owner.
void CDlgTaskQuery::OnCancel() {
    if (IsRunningModal()) CDlgPopupBase::OnCancel();
    else DestroyWindow();
}

// Query and commands are given up before the base class finishes the destruction, so no open query
// is left with a handle to a window that is gone.
void CDlgTaskQuery::OnDestroy() {
    StopQuery();
    ClearRows();
    ReleaseCommands();
    CDlgPopupBase::OnDestroy();
}

INT_PTR RunDownloadTasks(CWnd* parent, fleetbase::VehicleId vehicleId) {
    CDlgTaskQuery dlg(vehicleId, parent);
    return dlg.DoModal();
}

CDlgTaskQuery* ShowDownloadTasks(std::unique_ptr<CDlgTaskQuery>& holder, CWnd* parent, fleetbase::VehicleId vehicleId) {
    // The old window is taken down while its object is still whole, so its OnDestroy runs in full;
    // the object itself is replaced on the next line.
    if (holder && holder->GetSafeHwnd()) holder->DestroyWindow();
    holder = std::make_unique<CDlgTaskQuery>(vehicleId, parent);
    if (!holder->Create(CDlgTaskQuery::IDD, parent)) {
        // A failed creation leaves the holder empty, in line with the null returned.
        holder.reset();
        return nullptr;
    }
    holder->ShowWindow(SW_SHOW);
    return holder.get();
}

}  // namespace fdrecord
