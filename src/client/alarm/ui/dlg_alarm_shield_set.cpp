/*
 * Lists the offered alarm types with a check box each and turns the checked rows into the user's
 * alarm shield. FillList builds the list rows and rows_ together, and CollectChosen reads the
 * marks back through them into chosen_ and chosenText_. OnSave sends that set to the platform and
 * keeps the request handle in pending_. The answer arrives in OnReplyCallback, which only posts it
 * to the window, and OnReply stores the set locally if the platform accepted it. SaveShield stores
 * the set without asking the platform.
 */
#include "dlg_alarm_shield_set.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "client/alarm/alarm_plugin_mgr.h"
#include "client/controls/msg_tip.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "foundation/language.h"

using namespace portui;

namespace {

constexpr UINT kSetButton = 1, kExitButton = 2;
// Setting number behind the extra row's mark: FillList reads it and OnSave writes it.
constexpr int kIniNoGps = 120;

QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

// One source shared by all dialogs; while it is empty, FillList asks the alarm plug-ins.
CDlgAlarmShiledSet::ShieldSource& Source() {
    static CDlgAlarmShiledSet::ShieldSource source;
    return source;
}

bool RegisterTemplate() {
    RegisterDialogTemplate({CDlgAlarmShiledSet::IDD, 320, 260, QString(), WS_CHILD, {
        {CDlgAlarmShiledSet::kListId, CtlKind::List, QString(), 7, 7, 306, 220, LVS_REPORT | LVS_SHOWSELALWAYS},
        {CDlgAlarmShiledSet::kTreeId, CtlKind::Tree, QString(), 7, 7, 10, 10, 0, true},
        {kSetButton, CtlKind::Button, QString(), 196, 236, 52, 16, BS_OWNERDRAW},
        {kExitButton, CtlKind::Button, QString(), 256, 236, 52, 16, BS_OWNERDRAW}}});
    return true;
}

// `user` must point to a std::function of exactly this type, as FillList passes it; the cast
// cannot check that.
void AddShieldRecord(void* user, const _tagAlarmTypeInfo* info) {
    if (user && info) (*static_cast<const std::function<void(const _tagAlarmTypeInfo&)>*>(user))(*info);
}

}  // namespace

void CDlgAlarmShiledSet::SetShieldSourceForTesting(ShieldSource source) { Source() = std::move(source); }

// The template is registered inside the base class argument, so it exists before CDialog is
// constructed with IDD.
CDlgAlarmShiledSet::CDlgAlarmShiledSet(CWnd* parent, fdalarm::IAlarmEdition* edition)
    : CDialog((RegisterTemplate(), IDD), parent), edition_(edition) {
    MapCommand(kSetButton, [this] { OnSave(); });
    MapCommand(kExitButton, [this] { OnCancel(); });
    MapMessage(kMsgShieldReply, [this](WPARAM, LPARAM l) { return OnReply(reinterpret_cast<PLATLINK_MngMsg*>(l)); });
    // Sets the marks of the hidden tree, which holds nothing: accepted and ignored.
    MapMessage(kMsgTreeMarks, [](WPARAM, LPARAM) { return LRESULT(0); });
}

CDlgAlarmShiledSet::~CDlgAlarmShiledSet() { ReleasePending(); }

BOOL CDlgAlarmShiledSet::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(Text(69000));
    setButton_.SubclassDlgItem(kSetButton, this);
    exitButton_.SubclassDlgItem(kExitButton, this);
    setButton_.SetText(Text(60007));
    exitButton_.SetText(Text(10002));
    if (COMMONVERSION_IsVersions(edition::kFixedTop) && COMMONVERSION_IsSubVersions(edition::kSubDark))
        setButton_.SetNormalTextColor(RGB(255, 255, 255));
    list_.SubclassDlgItem(kListId, this);
    list_.SetExtendedStyle(list_.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const int width = list_.GetClientRect().width();
    list_.InsertColumn(0, QString(), LVCFMT_LEFT, 30);
    // the shield column is as wide as its header's words
    const int shieldWidth = std::max(60, QFontMetrics(list_.widget() ? list_.widget()->font() : QFont())
                                                 .horizontalAdvance(Text(69005)) + 24);
    list_.InsertColumn(1, Text(69005), LVCFMT_LEFT, shieldWidth);
    // The name column takes the rest: a client width of 500 and a shield column of 80 give 360,
    // with a floor of 60.
    list_.InsertColumn(2, Text(27097), LVCFMT_LEFT, std::max(60, width - 60 - shieldWidth));
    if (COMMONVERSION_IsVersions(edition::kFixedTop)) {
        exitButton_.EnableWindow(FALSE);
        exitButton_.ShowWindow(SW_HIDE);
    }
    RecalcLayout();
    return TRUE;
}

void CDlgAlarmShiledSet::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    if (!show || !list_.GetSafeHwnd()) return;
    // Later shows keep the rows and their unsaved marks, except in the kFixedTop edition, which
    // rebuilds them on each show.
    if (firstShow_ || COMMONVERSION_IsVersions(edition::kFixedTop)) FillList();
    firstShow_ = false;
}

void CDlgAlarmShiledSet::OnPaint(QPainter& dc) { dc.fillRect(GetClientRect(), Qt::white); }

void CDlgAlarmShiledSet::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    RecalcLayout();
}

// Places everything relative to the exit button, which keeps its size and so serves as the anchor
// even when hidden. With a 400 x 300 client and an 80 x 24 button it lands at 299, 255; the set
// button ends 10 to its left, and the list is 235 high, ending 10 above both. Sizes can arrive
// before OnInitDialog has attached the controls, hence the handle checks.
void CDlgAlarmShiledSet::RecalcLayout() {
    if (!exitButton_.GetSafeHwnd()) return;
    const QRect client = GetClientRect();
    QRect b = exitButton_.GetWindowRect();
    b = QRect(client.right() - 20 - b.width(), client.bottom() - 20 - b.height(), b.width(), b.height());
    exitButton_.MoveWindow(b);
    if (setButton_.GetSafeHwnd()) {
        const QRect s = setButton_.GetWindowRect();
        setButton_.MoveWindow(QRect(b.left() - 10 - s.width(), b.top(), s.width(), s.height()));
    }
    if (list_.GetSafeHwnd())
        list_.MoveWindow(QRect(10, 10, std::max(0, client.width() - 20), std::max(0, b.top() - 20)));
}

void CDlgAlarmShiledSet::FillList() {
    if (!list_.GetSafeHwnd()) return;
    list_.DeleteAllItems();
    rows_.clear();
    const std::function<void(const _tagAlarmTypeInfo&)> add = [this](const _tagAlarmTypeInfo& info) {
        char16_t name[261];
        std::copy(std::begin(info.szName), std::end(info.szName), name);
        name[260] = 0;  // a name that fills its field has no terminator of its own
        const QString text = QString::fromUtf16(name);
        if (info.nType == 0 || text.isEmpty()) return;
        // Taken from the rows already present, so a skipped record leaves no gap in the numbering.
        const int row = list_.GetItemCount();
        list_.InsertItem(row, QString::number(row + 1));
        list_.SetCheckbox(row, 1, COMMONSHIELD_FindAlarmType(info.nType) ? 1 : 0);
        list_.SetItemText(row, 2, text);
        rows_.push_back({info.nType, info.nEndType});
        list_.SetItemData(row, rows_.size());  // 1-based index of the row's record
    };
    // `add` is a local passed by address, so it may be called only until GetAlarmShield returns.
    if (Source()) Source()(add);
    else CAlarmPluginMgr::Instance().GetAlarmShield(const_cast<void*>(static_cast<const void*>(&add)), &AddShieldRecord);
    if (COMMONVERSION_IsVersions(edition::kFixedTop)) {
        // This row must stay last, because OnSave reads its mark from the last row. It gets no
        // item data, so CollectChosen passes over it.
        const int row = list_.GetItemCount();
        list_.InsertItem(row, QString::number(row + 1));
        list_.SetCheckbox(row, 1, COMMONINI_ReadIniInt(kIniNoGps) ? 1 : 0);
        list_.SetItemText(row, 2, Text(31161));
    }
}

// Rebuilds chosen_ and chosenText_ from the checked rows. A type with an end type contributes
// both: checked records {5, -1} and {7, 8} give chosen_ 5, 7, 8.
void CDlgAlarmShiledSet::CollectChosen() {
    chosen_.clear();
    std::wstring text;
    for (int row = 0; row < list_.GetItemCount(); ++row) {
        if (list_.GetCheckbox(row, 1) != 1) continue;
        const UINT_PTR index = list_.GetItemData(row);
        if (index == 0 || index > rows_.size()) continue;  // the extra row has no record
        const RowRecord& r = rows_[index - 1];
        chosen_.push_back(r.type);
        COMMON_AddStringStatus(text, std::to_wstring(r.type), L",");
        if (r.endType != -1) {
            chosen_.push_back(r.endType);
            COMMON_AddStringStatus(text, std::to_wstring(r.endType), L",");
        }
    }
    chosenText_ = QString::fromStdWString(text);
}

void CDlgAlarmShiledSet::SetButtonWaiting(bool waiting) {
    if (!setButton_.GetSafeHwnd()) return;
    setButton_.SetText(Text(waiting ? 60012 : 60007));
    setButton_.EnableWindow(waiting ? FALSE : TRUE);
}

// The list is written first and the shield set changes only if that worked, so a failed write
// leaves the set as it was. An empty choice is passed as null with count 0.
bool CDlgAlarmShiledSet::StoreLocally() {
    if (!COMMONSHIELD_WriteAlarmShield(chosenText_.toStdWString())) return false;
    COMMONSHIELD_SetListAlarmShield(chosen_.empty() ? nullptr : chosen_.data(), static_cast<int>(chosen_.size()));
    return true;
}

// May be called with nothing pending. Zeroing pending_ is also what makes OnReply drop an answer
// that still arrives.
void CDlgAlarmShiledSet::ReleasePending() {
    if (!pending_) return;
    PLATLINK_MCReleaseHandle(pending_);
    pending_ = 0;
}

void CDlgAlarmShiledSet::SaveShield() {
    if (pending_) {
        ReleasePending();
        chosen_.clear();
        SetButtonWaiting(false);
        return;
    }
    CollectChosen();
    SetButtonWaiting(true);
    if (StoreLocally()) fdclient::ShowMsgTipById(69001);
    else fdclient::ShowMsgTipById(69002);
    setButton_.EnableWindow(TRUE);
}

void CDlgAlarmShiledSet::OnSave() {
    // an edition may keep the shield on this computer only
    if (edition_ && edition_->ShowDevChnList(*this)) return;
    // Kept on this computer at once, whatever the platform answers about the types.
    if (COMMONVERSION_IsVersions(edition::kFixedTop) && list_.GetItemCount() > 0)
        COMMONINI_WriteIniInt(kIniNoGps, list_.GetCheckbox(list_.GetItemCount() - 1, 1) == 1 ? 1 : 0);
    if (pending_) {
        // A second press while the platform has not answered cancels the wait.
        ReleasePending();
        chosen_.clear();
        SetButtonWaiting(false);
        return;
    }
    CollectChosen();
    SetButtonWaiting(true);
    std::vector<unsigned> types(chosen_.begin(), chosen_.end());
    PLATLINK_HANDLE handle = 0;
    // The reply only posts to this window (by handle: a window gone refuses the post).
    void* user = reinterpret_cast<void*>(static_cast<uintptr_t>(HWND(m_hWnd)));
    // A zero handle counts as failure too, because zero in pending_ means that no request is
    // waiting.
    if (PLATLINK_MCSetUsrAlarmShield(types.data(), static_cast<int>(types.size()), user, &OnReplyCallback, &handle) != 0 ||
        handle == 0) {
        SetButtonWaiting(false);
        fdclient::ShowMsgTipById(69002);
        return;
    }
    // chosen_ and chosenText_ must stay as sent from here on: OnReply stores them without reading
    // the check boxes again.
    pending_ = handle;
}

// Ownership of the message passes to OnReply with a successful post; if the post is refused, it is
// released here, as nobody else will do it.
void CDlgAlarmShiledSet::OnReplyCallback(PLATLINK_MngMsg* msg, void* user) {
    if (!port::PostMessage(static_cast<HWND>(reinterpret_cast<uintptr_t>(user)), kMsgShieldReply, 0, reinterpret_cast<LPARAM>(msg)))
        PLATLINK_MCReleaseMsg(msg);
}

LRESULT CDlgAlarmShiledSet::OnReply(PLATLINK_MngMsg* msg) {
    if (!msg) return 0;
    // The answer to a request that was cancelled meanwhile changes nothing.
    if (!pending_ || (msg->hCmd != 0 && msg->hCmd != pending_)) {
        PLATLINK_MCReleaseMsg(msg);
        return 0;
    }
    bool close = false;
    // The platform refused: neither the local list nor the shield set is touched.
    if (msg->nResult != 0) {
        ReleasePending();
        SetButtonWaiting(false);
        fdclient::ShowMsgTipById(69002);
    } else {
        // The platform took the set; the local list must follow, or the operator is told.
        const bool stored = StoreLocally();
        fdclient::ShowMsgTipById(stored ? 69001 : 69002);
        SetButtonWaiting(false);
        ReleasePending();
        // The dialog stays open after a failed store, and in the kFixedTop edition after a
        // successful one too.
        close = stored && !COMMONVERSION_IsVersions(edition::kFixedTop);
    }
    // Released only after the last use of its fields; each path through OnReply with a message
    // releases it once.
    PLATLINK_MCReleaseMsg(msg);
    if (CWnd* parent = GetParent()) parent->PostMessage(kMsgDone, 0, 0);
    if (close) EndDialog(IDOK);
    return 0;
}

// The parent is fetched before the base class closes the dialog, so the notice can still be posted
// afterwards.
void CDlgAlarmShiledSet::OnCancel() {
    ReleasePending();
    CWnd* parent = GetParent();
    CDialog::OnCancel();
    if (parent) parent->PostMessage(kMsgDone, 0, 0);
}
