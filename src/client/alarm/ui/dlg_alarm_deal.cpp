/*
 * Shows one row of the alarm list as text and lets the operator step through the rows, confirm,
 * handle or remove an alarm. current_ indexes both the list and CAlarmDataManager, so the two must
 * keep the same order. Confirm starts a platform command whose callback only posts a Reply;
 * OnConfirmReply then takes it up if its number matches the running command. Changes to the list
 * are left to its parent window, which is told by message.
 */
#include "dlg_alarm_deal.h"

#include <json/json.h>

#include <cstring>

#include "client/alarm/alarm_data_manager.h"
#include "jt808_windows.h"
#include "client/controls/msg_tip.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/controls/draw_helpers.h"
#include "foundation/log_file.h"
#include "foundation/language.h"

using namespace portui;

// The user pointer of the command's callback. It has to live until the command is stopped, so
// CloseCommand frees it last.
struct CDlgAlarmDeal::ReplyContext {
    HWND window = 0;
    uint64_t command = 0;
};

namespace {

QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

bool RegisterTemplate() {
    using K = CtlKind;
    RegisterDialogTemplate({CDlgAlarmDeal::IDD, 300, 220, QString(), WS_POPUP | WS_CAPTION, {
        {CDlgAlarmDeal::kFrame, K::GroupBox, QString(), 7, 20, 286, 160},
        {CDlgAlarmDeal::kDetail, K::Edit, QString(), 14, 32, 272, 142, ES_MULTILINE | ES_READONLY},
        {CDlgAlarmDeal::kPosition, K::Static, QString(), 7, 184, 120, 10},
        {CDlgAlarmDeal::kPrev, K::Button, QString(), 7, 198, 52, 16, BS_OWNERDRAW},
        {CDlgAlarmDeal::kNext, K::Button, QString(), 63, 198, 52, 16, BS_OWNERDRAW},
        {CDlgAlarmDeal::kConfirm, K::Button, QString(), 119, 198, 52, 16, BS_OWNERDRAW},
        {CDlgAlarmDeal::kHandle, K::Button, QString(), 175, 198, 52, 16, BS_OWNERDRAW},
        {CDlgAlarmDeal::kRemove, K::Button, QString(), 231, 198, 52, 16, BS_OWNERDRAW}}});
    return true;
}

// The labels of the ten columns of a generation-7 alarm row.
constexpr int kLabels[10] = {20006, 20002, 84000, 84001, 84007, 84002, 84003, 84004, 84005, 84006};

}  // namespace

// The comma expression registers the template before the base class is constructed with its id.
CDlgAlarmDeal::CDlgAlarmDeal(CWnd* parent, IAlarmDealOwner* owner, const IJt808Session* session)
    : CDlgPopupBase((RegisterTemplate(), IDD), parent), owner_(owner), session_(session) {
    MapCommand(kPrev, [this] {
        if (current_ > 0) ShowAlarm(current_ - 1);
    });
    MapCommand(kNext, [this] {
        if (list_ && current_ < list_->GetItemCount() - 1) ShowAlarm(current_ + 1);
    });
    MapCommand(kConfirm, [this] { Confirm(); });
    MapCommand(kHandle, [this] { Handle(); });
    MapCommand(kRemove, [this] { Remove(); });
    MapMessage(kMsgShowIndex, [this](WPARAM w, LPARAM) {
        const int rows = list_ ? list_->GetItemCount() : 0;
        int index = static_cast<int>(w);
        // The upper limit goes first so that an empty list ends at 0: with 5 rows, 9 becomes 4;
        // with none, the index becomes -1 and then 0.
        if (index >= rows) index = rows - 1;
        if (index < 0) index = 0;
        ShowAlarm(index);
        return LRESULT(0);
    });
    MapMessage(kMsgConfirmReply, [this](WPARAM, LPARAM l) { return OnConfirmReply(port::AdoptRecord<Reply>(l)); });
}

// Stopping the command here keeps its callback from reading context_ after the members are
// destroyed.
CDlgAlarmDeal::~CDlgAlarmDeal() { CloseCommand(); }

BOOL CDlgAlarmDeal::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    SetDlgItemText(kFrame, Text(20042));
    const UINT ids[5] = {kPrev, kNext, kConfirm, kHandle, kRemove};
    const int texts[5] = {34007, 34008, 36003, 84134, 39722};
    for (int i = 0; i < 5; ++i) {
        buttons_[i].SubclassDlgItem(ids[i], this);
        buttons_[i].SetText(Text(texts[i]));
    }
    fdui::LayoutButtonRowV(this, {&buttons_[0], &buttons_[1], &buttons_[2], &buttons_[3], &buttons_[4]});
    UpdateButtons();
    return TRUE;
}

// Only hides the window: a running confirmation goes on and its answer is still processed.
void CDlgAlarmDeal::OnCancel() { ShowWindow(SW_HIDE); }

QString CDlgAlarmDeal::DetailText() const { return GetDlgItemText(kDetail); }

void CDlgAlarmDeal::ShowAlarm(int index) {
    current_ = index;
    QString lines;
    if (list_ && list_->GetItemCount() > 0 && current_ < list_->GetItemCount()) {
        for (int col = 0; col < 10; ++col)
            lines += QStringLiteral("%1: %2\r\n").arg(Text(kLabels[col]), list_->GetItemText(current_, col));
    } else {
        // Also reached when the index lies past the last row. The text becomes ten blank lines,
        // one for each column.
        if (list_ && owner_) owner_->RefreshAlarms();
        for (int col = 0; col < 10; ++col) lines += QStringLiteral("\r\n");
    }
    SetDlgItemText(kDetail, lines);
    UpdateButtons();
}

// Row 2 becomes row 3, capped at the last row. Row 0 is the exception: it stays 0 and so switches
// to the new alarm. While the window is hidden the index is left alone, so it must be set again
// when the window is shown.
void CDlgAlarmDeal::OnAlarmAdded() {
    if (!IsWindowVisible()) return;
    // The alarm shown keeps its place: it moved down by one row.
    if (current_ != 0 && list_) current_ = std::min(current_ + 1, std::max(0, list_->GetItemCount() - 1));
    ShowAlarm(current_);
}

void CDlgAlarmDeal::UpdateButtons() {
    // Can be reached before the window exists, when there are no buttons to change yet.
    if (!GetSafeHwnd()) return;
    const int rows = list_ ? list_->GetItemCount() : 0;
    buttons_[0].EnableWindow(list_ && current_ > 0);
    buttons_[1].EnableWindow(list_ && rows > 0 && current_ < rows - 1);
    // Confirm and remove start disabled, so they stay off when the list has no rows. If a row
    // exists but the manager has no data for it, only remove is turned on.
    buttons_[2].EnableWindow(FALSE);
    buttons_[4].EnableWindow(FALSE);
    if (rows > 0) {
        if (CAlarmDataManager::RowV7* row = CAlarmDataManager::Instance().GetAlarmRowV7(current_)) {
            buttons_[2].SetText(Text(row->confirmed ? 84138 : 36003));
            buttons_[2].EnableWindow(!row->confirmed);
            buttons_[3].SetText(Text(row->processed ? 84129 : 84134));
            buttons_[3].EnableWindow(!row->processed);
        }
        buttons_[4].EnableWindow(TRUE);
    }
    SetDlgItemText(kPosition, list_ ? QStringLiteral("%1:%2/%3").arg(Text(83041)).arg(current_ + 1).arg(rows) : QString());
}

void CDlgAlarmDeal::CloseCommand() {
    if (!command_) return;
    // After the stop no answer of this command arrives any more.
    PLATLINK_MNStopNormalCmd(command_);
    PLATLINK_MNCloseNormalCmd(command_);
    command_ = 0;
    // Answers posted before the stop may still wait in the queue; with no command and no context
    // left, OnConfirmReply drops them.
    context_.reset();
}

void CDlgAlarmDeal::Confirm() {
    // The buttons go off while the command is under way. UpdateButtons, called from OnConfirmReply
    // and from the send failures below, turns back on those that suit the row.
    for (auto& b : buttons_) b.EnableWindow(FALSE);
    CloseCommand();
    const _tagGPSVehicleAlarm* alarm = CAlarmDataManager::Instance().GetAlarm(current_);
    if (!alarm) return;
    std::memset(confirmed_, 0, sizeof confirmed_);
    // A copy is kept because the row may have moved or gone when the answer comes. The offset and
    // length follow the layout of _tagGPSVehicleAlarm and must change with it. Clearing all 64
    // bytes first leaves zeros after the 36 copied, which end the text.
    std::memcpy(confirmed_, reinterpret_cast<const char*>(alarm) + 32, 36);
    Json::StreamWriterBuilder compact;
    // An empty indentation makes jsoncpp write the JSON on a single line.
    compact["indentation"] = "";
    Json::Value body;
    body["MSGID"] = 0;
    body["ALTY"] = alarm->nAlarmType;
    const std::string bodyText = Json::writeString(compact, body).substr(0, 1023);
    char session[40] = {};
    PLATLINK_GetSession(session, sizeof session);
    const std::string idno = alarmrec::DevIdno(*alarm);
    Json::Value query;
    // At most 39 characters are read, so the 40-byte buffer is not overrun even without a
    // terminator.
    query["Session"] = std::string(session, strnlen(session, 39));
    query["DevIDNO"] = idno;
    query["Command"] = 33283;
    const std::string queryText = Json::writeString(compact, query);
    if (queryText.size() > 259) {
        // A query cut short would not parse on the platform: nothing is sent.
        fdclient::ShowMsgTipById(82510);
        UpdateButtons();
        return;
    }
    context_ = std::make_unique<ReplyContext>();
    context_->window = m_hWnd;
    // Counting up before use makes the first number 1, so a Reply left at its default of 0 matches
    // no command.
    context_->command = ++commandSeq_;
    PLATLINK_HANDLE h = 0;
    // command_ is still 0 here, so on failure only the context has to be given up.
    if (PLATLINK_MNOpenNormalCmd(&h, idno.c_str(), queryText.c_str(), bodyText.c_str()) != 0 || !h) {
        context_.reset();
        fdclient::ShowMsgTipById(82510);
        UpdateButtons();
        return;
    }
    command_ = h;
    // Set between open and start: an answer cannot come before there is something to receive it.
    PLATLINK_MNSetNormalCmdCB(command_, context_.get(), &CDlgAlarmDeal::OnReplyCallback);
    PLATLINK_MNStartNormalCmd(command_);
}

// Touches only the context, never the window object, because it may run outside the window's
// thread. The content is copied into the reply, so nothing depends on the platform's buffer after
// the return.
void CDlgAlarmDeal::OnReplyCallback(int result, const char* content, void* user) {
    auto* ctx = static_cast<ReplyContext*>(user);
    auto reply = std::make_unique<Reply>();
    reply->command = ctx->command;
    reply->result = result;
    reply->hasText = content && *content;
    if (content) reply->text = content;
    // a reply the window never takes (gone meanwhile) is freed with its message
    port::PostRecord(ctx->window, kMsgConfirmReply, 0, std::move(reply));
}

// Does not close the command; the next Confirm or the destructor does that.
LRESULT CDlgAlarmDeal::OnConfirmReply(std::unique_ptr<Reply> owned) {
    // An answer of a command closed meanwhile, or of one replaced by a later confirmation
    // (it waited in the queue while the next one was sent), concerns another alarm.
    if (!owned || !command_ || !context_ || owned->command != context_->command) return 0;
    UpdateButtons();
    if (owned->result == 0) {
        fdclient::ShowMsgTipById(82509);
        // Sent, not posted: the receiver is finished with the pointer to confirmed_ before this
        // returns, so a later confirmation cannot overwrite it meanwhile.
        if (list_ && list_->GetParent())
            list_->GetParent()->SendMessage(kMsgHandled, 2, reinterpret_cast<LPARAM>(confirmed_));
        return 0;
    }
    if (!owned->hasText) {
        fdclient::ShowMsgTipById(82510);
        return 0;
    }
    Json::Value answer;
    Json::CharReaderBuilder rb;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(rb.newCharReader());
    const char* begin = owned->text.data();
    if (reader->parse(begin, begin + owned->text.size(), &answer, &errors) && answer.isObject()) {
        // A missing or non-integer "Error" counts as code 0, and the text for that code is shown.
        const int code = answer["Error"].isInt() ? answer["Error"].asInt() : 0;
        fdclient::ShowMsgTip(QString::fromStdWString(IDIRErrorString(code)));
    } else {
        // an error answer that is not JSON still tells the operator the confirmation failed
        fdclient::ShowMsgTipById(82510);
    }
    return 0;
}

// The alarm is looked up before the session is checked, so with no alarm at the current row
// nothing is logged or shown.
void CDlgAlarmDeal::Handle() {
    if (!list_) return;
    const _tagGPSVehicleAlarm* alarm = CAlarmDataManager::Instance().GetAlarm(current_);
    if (!alarm) return;
    if (!session_) {
        CLogFileA::GetInstance()->WriteLog(2, "JT808 window 11: the handling window has no session");
        fdclient::ShowMsgTipById(90002);
        return;
    }
    OpenJt808Window(11, *alarm, *session_, this);
}

void CDlgAlarmDeal::Remove() {
    // Posted, so the click handler returns before the row goes. The index is the one at the time
    // of the click, and the text shown here stays until ShowAlarm runs again.
    if (list_ && list_->GetParent()) list_->GetParent()->PostMessage(kMsgRemoveRow, WPARAM(current_), 0);
}
