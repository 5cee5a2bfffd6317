/*
 * Two modal windows for one device's mobile traffic counters. The settings window reads a record,
 * shows it, lets the user edit limits and reminders and writes the record back. The smaller one
 * sends a corrected figure for the month. Commands are asynchronous: a PLATLINK call fills a
 * handle, the reply lands in the inbox, and a window message makes the dialog drain that inbox on
 * its own side. A reply counts when its command equals the handle still held, so releasing and
 * zeroing a handle is also how a command is abandoned. The record last read gates saving and
 * supplies the package size for later sums.
 */
#include "dlg_dev_3g_config.h"

#include <QtCore/QDate>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <array>

#include "client/controls/fit_texts.h"
#include "client/controls/msg_tip.h"
#include "client/devcmd/devcmd_ui.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "transfer_ui.h"

namespace fdtransfer {

using namespace portui;
using fddevcmd::Tx;

namespace {

// Reply kinds of the traffic commands.
enum { kKindRead = 11, kKindWrite = 12, kKindClear = 13, kKindAdjust = 14 };

QString ErrorText(int code) { return QString::fromStdWString(GETErrorString(code)); }
QString Mb(double v) { return QString::asprintf("%0.2f", v); }

}  // namespace

// ---- correction of the month's use ----

CDlg3gFlowManualAdjust::CDlg3gFlowManualAdjust(CWnd* parent)
    : fdui::CDlgPopupBase((RegisterTransferTemplates(), UINT(IDD)), parent) {
    // The inbox posts this message once SetNotify has named the window. The message carries no
    // data of its own, so OnReply fetches the replies from the inbox.
    MapMessage(WM_FLOW_ADJUST, [this](WPARAM, LPARAM) {
        OnReply();
        return LRESULT(0);
    });
}

CDlg3gFlowManualAdjust::~CDlg3gFlowManualAdjust() { Release(); }

// Zeroing the handle makes a second call harmless, which matters because OnOK, OnDestroy and the
// destructor all come here. It also makes OnReply drop a reply that arrives afterwards.
void CDlg3gFlowManualAdjust::Release() {
    if (handle_) PLATLINK_MCReleaseHandle(handle_);
    handle_ = 0;
}

BOOL CDlg3gFlowManualAdjust::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    SetWindowText(Tx(68036));
    SetDlgItemText(1304, Tx(68010));
    SetDlgItemText(1305, Tx(68009));
    SetDlgItemText(IDOK, Tx(68033));
    SetDlgItemText(IDCANCEL, Tx(10002));
    // Needs an existing window handle, so it cannot move to the constructor. It must run before
    // OnOK can send a command, or the reply would have no window to notify.
    inbox_.SetNotify(GetSafeHwnd(), WM_FLOW_ADJUST);
    return TRUE;
}

// ParseAdjustValue decides what passes; the limits below serve the message text alone.
std::optional<double> CDlg3gFlowManualAdjust::ValidateValue() {
    const QString text = GetDlgItemText(1000);
    if (const auto v = ParseAdjustValue(text.toStdString())) return v;
    QString message = Tx(68035);
    // Each pass replaces the first "%d" still left, so the order of the numbers matters: "%d - %d"
    // becomes "0 - %d" and then "0 - 10240". A text with fewer markers is left as it is.
    for (int n : {0, 10240}) {
        const qsizetype at = message.indexOf(QStringLiteral("%d"));
        if (at >= 0) message.replace(at, 2, QString::number(n));
    }
    fdclient::ShowMsgTip(message);
    return std::nullopt;
}

// The button works as a toggle. With no command pending it sends the value and locks the edit box;
// with one pending it abandons the wait and unlocks the box. The base OnOK is not called, so the
// window stays open until OnReply ends it.
void CDlg3gFlowManualAdjust::OnOK() {
    const std::optional<double> value = ValidateValue();
    if (!value) return;
    CWnd* edit = GetDlgItem(1000);
    if (handle_) {
        // pressed again while waiting: stop waiting, stay open
        SetDlgItemText(IDOK, Tx(68033));
        if (edit) edit->EnableWindow(TRUE);
        Release();
        return;
    }
    // Keeps the text as typed, because the opener reads it through valueText() after the window
    // has closed.
    value_ = GetDlgItemText(1000);
    if (edit) edit->EnableWindow(FALSE);
    SetDlgItemText(IDOK, Tx(68034));
    const char* idno = device_ ? COMMONDEV_GetIDNOForChar(device_) : "";
    // Zero means the command was taken and handle_ now identifies it. The parameter is a whole
    // number, so int() drops any fraction: 12.7 would go out as 12.
    if (PLATLINK_MCAdjustNetFlowStatistics(idno, int(*value), inbox_.Token(), &fddevcmd::CMngReplyInbox::OnReply,
                                           &handle_) != 0) {
        // not sent: nothing to wait for
        handle_ = 0;
        SetDlgItemText(IDOK, Tx(68033));
        if (edit) edit->EnableWindow(TRUE);
        fdclient::ShowMsgTipById(68032);
    }
}

void CDlg3gFlowManualAdjust::OnReply() {
    // Takes replies until the inbox is empty or the awaited one is found. Each message taken must
    // be given back with PLATLINK_MCReleaseMsg, including those that are skipped.
    while (PLATLINK_MngMsg* msg = inbox_.Take()) {
        const bool ours = handle_ && msg->hCmd == handle_ && msg->nKind == kKindAdjust;
        // Copied out first, since the message must not be touched after its release on the next
        // line.
        const int result = msg->nResult;
        PLATLINK_MCReleaseMsg(msg);
        if (!ours) continue;
        success_ = false;
        if (CWnd* edit = GetDlgItem(1000)) edit->EnableWindow(TRUE);
        if (result != 0) {
            fdclient::ShowMsgTipById(68032);
        } else {
            success_ = true;
            fdclient::ShowMsgTipById(68031);
        }
        // The window closes with IDOK whether the device accepted the value or refused it. Callers
        // therefore have to ask succeeded() as well as check the DoModal result.
        EndDialog(IDOK);
        return;
    }
}

void CDlg3gFlowManualAdjust::OnDestroy() {
    // Abandons a pending command while the window still exists; the destructor then finds a zero
    // handle and does nothing.
    Release();
    fdui::CDlgPopupBase::OnDestroy();
}

// ---- traffic settings ----

CDlgDev3gConfig::CDlgDev3gConfig(CWnd* parent) : fdui::CDlgPopupBase((RegisterTransferTemplates(), UINT(IDD)), parent) {
    // One message serves the read, write and clear commands, as they share one inbox. OnReplies
    // tells them apart by kind and handle.
    MapMessage(WM_FLOW_READ, [this](WPARAM, LPARAM) {
        OnReplies();
        return LRESULT(0);
    });
    MapCommand(IDC_REFRESH, [this] { ReadStatistics(); });
    MapCommand(IDC_CLEAR, [this] { OnClear(); });
    MapCommand(IDC_ADJUST, [this] { OnAdjust(); });
    // Entry 0 of the list means monitoring is off, so the limits and reminders are locked as soon
    // as it is chosen.
    MapControl(IDC_MONITOR, CBN_SELCHANGE, [this] {
        auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_MONITOR));
        EnableLimitControls(c && c->GetCurSel() != 0);
    });
}

CDlgDev3gConfig::~CDlgDev3gConfig() {
    Release(read_);
    Release(write_);
    Release(clear_);
}

// Takes the handle by reference so that the member itself becomes zero. The reply matching and the
// "write pending" test in OnOK both rely on that.
void CDlgDev3gConfig::Release(PLATLINK_HANDLE& h) {
    if (h) PLATLINK_MCReleaseHandle(h);
    h = 0;
}

BOOL CDlgDev3gConfig::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    const std::pair<UINT, int> labels[] = {
        {1263, 68009}, {1264, 68009}, {1265, 68009}, {1266, 68029}, {1267, 68028}, {1268, 68009}, {1269, 68009},
        {1403, 68038}, {1404, 68039}, {1283, 68007}, {1273, 68008}, {1274, 68010}, {1275, 68011}, {1261, 68013},
        {1286, 68001}, {1276, 68015}, {1277, 68040}, {1278, 68017}, {1262, 68037}, {1280, 68019}, {1405, 68041},
        {1279, 68005}, {IDOK, 60007}, {IDC_REFRESH, 39818}, {IDCANCEL, 10002}, {IDC_CLEAR, 68021},
        {IDC_ADJUST, 68020}};
    for (auto [id, text] : labels) SetDlgItemText(id, Tx(text));
    QString title = Tx(68001);
    // The vehicle is looked up through the device's number. Without a device or a matching vehicle
    // the title stays the plain caption.
    if (const FleetHandle v = device_ ? COMMONMGRVEHI_FindVechicleFromDevID(COMMONDEV_GetDevInt(device_, 1)) : 0)
        title += QStringLiteral(" - ") + QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 1));
    SetWindowText(title);
    // The order of the entries is part of the data: index 0 is stored as monitor 0 and index 1 as
    // monitor 1, in OnReadReply and OnOK alike.
    if (auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_MONITOR))) {
        c->AddString(Tx(61023));
        c->AddString(Tx(61022));
        c->SetCurSel(1);
    }
    // Runs after the captions are set, because the layout measures their texts.
    LayOut();
    // Notification is set up before the first read is sent. The controls stay locked until
    // OnReadReply has a good record to put in them.
    inbox_.SetNotify(GetSafeHwnd(), WM_FLOW_READ);
    EnableControls(false);
    ReadStatistics();
    return TRUE;
}

void CDlgDev3gConfig::LayOut() {
    QWidget* w = widget();
    if (!w) return;
    const auto control = [this](UINT id) -> QWidget* {
        CWnd* c = GetDlgItem(id);
        return c ? c->widget() : nullptr;
    };
    // a caption keeps its whole text and the template's width; a field the template's width
    const auto caption = [&](UINT id) -> QWidget* {
        QWidget* c = control(id);
        // Takes the largest of three widths: with 60 from the template and a text that needs 85,
        // the minimum becomes 85, so a longer translation is not cut.
        if (c) c->setMinimumWidth(std::max({c->width(), c->sizeHint().width(), fdclient::TextNeedWidth(*GetDlgItem(id))}));
        return c;
    };
    const auto field = [&](UINT id) -> QWidget* {
        QWidget* c = control(id);
        if (c) c->setFixedWidth(c->width());
        return c;
    };
    // rows of a caption, its field and the field's unit
    const auto rows = [&](std::initializer_list<std::array<UINT, 3>> list) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(6);
        int row = 0;
        for (const auto& r : list) {
            if (QWidget* c = caption(r[0])) grid->addWidget(c, row, 0);
            if (QWidget* c = field(r[1])) grid->addWidget(c, row, 1);
            // A unit id of 0 means the row has no unit, as for the monitoring list.
            if (r[2])
                if (QWidget* c = caption(r[2])) grid->addWidget(c, row, 2);
            ++row;
        }
        return grid;
    };
    // a group box around a layout: both in one cell, the box under its controls
    const auto boxed = [&](UINT id, QLayout* inner) {
        // The box and the inner layout share cell (0, 0), so the box grows with whatever its
        // controls need. The box's own minimum is dropped to let the contents decide.
        auto* cell = new QGridLayout;
        cell->setContentsMargins(0, 0, 0, 0);
        if (QWidget* box = control(id)) {
            box->setMinimumSize(0, 0);
            box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            cell->addWidget(box, 0, 0);
        }
        inner->setContentsMargins(10, 18, 10, 8);
        cell->addLayout(inner, 0, 0);
        return cell;
    };

    // A Qt widget holds one layout at a time, and a new one is not installed while an old one
    // exists. Deleting a null layout does nothing.
    delete w->layout();
    const QSize before = w->size();
    const bool framed = COMMONVERSION_IsVersions(edition::kFramed);
    auto* outer = new QVBoxLayout(w);
    outer->setContentsMargins(8, GetTitleHeight() + 8, framed ? 20 : 12, 10 + 8);
    outer->setSpacing(6);

    QGridLayout* traffic = rows({{1273, IDC_TODAY, 1263}, {1274, IDC_MONTH, 1264}, {1275, IDC_REMAIN, 1265},
                                 {1261, IDC_DAYS, 1266}});
    // Column 3 holds no control. It takes the spare width and keeps caption, field and unit
    // together on the left.
    traffic->setColumnStretch(3, 1);
    outer->addLayout(boxed(1283, traffic));

    QGridLayout* limits = rows({{1276, IDC_MONITOR, 0}, {1277, IDC_SETTLE, 1267}, {1278, IDC_PACKAGE, 1268},
                                {1262, IDC_DAY_LIMIT, 1269}});
    auto* reminders = new QVBoxLayout;
    reminders->setSpacing(4);
    for (UINT id : {IDC_DAY_REMIND, IDC_DAY_PERCENT, IDC_MONTH_REMIND, IDC_MONTH_PERCENT})
        if (QWidget* c = id == IDC_DAY_REMIND || id == IDC_MONTH_REMIND ? caption(id) : field(id))
            reminders->addWidget(c, 0, Qt::AlignLeft);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addLayout(limits);
    top->addLayout(boxed(1405, reminders));
    top->addStretch(1);
    auto* settings = new QVBoxLayout;
    settings->setSpacing(6);
    settings->addLayout(top);
    for (UINT id : {1280u, 1279u})
        if (QWidget* c = caption(id)) settings->addWidget(c);
    outer->addLayout(boxed(1286, settings));
    outer->addStretch(1);
    if (QWidget* c = control(IDC_STATUS)) {
        // the line is as wide as the window; what it says never resizes the window
        c->setMinimumWidth(0);
        c->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        outer->addWidget(c);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(framed ? 5 : 6);
    for (UINT id : {IDC_CLEAR, IDC_ADJUST})
        if (QWidget* c = caption(id)) buttons->addWidget(c);
    buttons->addStretch(1);
    for (UINT id : {UINT(IDOK), IDC_REFRESH, UINT(IDCANCEL)})
        if (QWidget* c = caption(id)) buttons->addWidget(c);
    outer->addLayout(buttons);

    // Makes the layout take in all the items just added before its size hint is read.
    outer->activate();
    const QSize need = outer->sizeHint();
    w->setMinimumSize(need);
    // The window can grow but not shrink: 500 x 400 with a need of 560 x 380 gives 560 x 400.
    const QSize size(std::max(before.width(), need.width()), std::max(before.height(), need.height()));
    if (w->size() != size) w->resize(size);
    outer->setGeometry(w->rect());  // placed now, before the window is first shown
    // the title and bottom bars follow the new size at once, shown or not
    if (size != before) SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(size.width(), size.height()));
}

void CDlgDev3gConfig::EnableLimitControls(bool on) {
    for (UINT id : {IDC_SETTLE, IDC_PACKAGE, IDC_DAY_LIMIT, IDC_DAY_PERCENT, IDC_MONTH_PERCENT, IDC_DAY_REMIND,
                    IDC_MONTH_REMIND})
        if (CWnd* c = GetDlgItem(id)) c->EnableWindow(on ? TRUE : FALSE);
}

// The two control lists overlap, so the limit controls are settled last. With monitoring off, the
// package field is enabled by the loop and then locked again by EnableLimitControls. Refresh and
// Cancel are in neither list, so the user can retry or leave at any time.
void CDlgDev3gConfig::EnableControls(bool on) {
    for (UINT id : {IDC_PACKAGE, IDC_SETTLE, IDC_DAY_PERCENT, IDC_MONTH_PERCENT, IDC_MONITOR, IDC_ADJUST, IDC_CLEAR,
                    UINT(IDOK)})
        if (CWnd* c = GetDlgItem(id)) c->EnableWindow(on ? TRUE : FALSE);
    if (on) {
        auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_MONITOR));
        EnableLimitControls(c && c->GetCurSel() != 0);
    } else {
        EnableLimitControls(false);
    }
}

void CDlgDev3gConfig::ReadStatistics() {
    SetDlgItemText(IDC_STATUS, Tx(68024));
    // Refresh may be pressed during a read. Dropping the old handle first means the earlier reply
    // no longer matches read_ and cannot overwrite the newer one.
    Release(read_);
    const char* idno = device_ ? COMMONDEV_GetIDNOForChar(device_) : "";
    if (const int r = PLATLINK_MCReadNetFlowStatistics(idno, inbox_.Token(), &fddevcmd::CMngReplyInbox::OnReply, &read_)) {
        // not sent: the window says so instead of reading for ever
        read_ = 0;
        SetDlgItemText(IDC_STATUS, Tx(68023) + ErrorText(r));
        EnableControls(false);
    }
}

void CDlgDev3gConfig::OnReplies() {
    // Handlers run for a reply whose kind and command both match. The test for a non-zero hCmd is
    // needed because an idle handle is 0, and a reply without a command would otherwise match it.
    while (PLATLINK_MngMsg* msg = inbox_.Take()) {
        // a reply of a command already released (or of another kind's old command) is dropped
        if (msg->hCmd && msg->nKind == kKindRead && msg->hCmd == read_) OnReadReply(msg);
        else if (msg->hCmd && msg->nKind == kKindWrite && msg->hCmd == write_) OnWriteReply(msg);
        else if (msg->hCmd && msg->nKind == kKindClear && msg->hCmd == clear_) OnClearReply(msg);
        // Comes after the handler, since OnReadReply still reads the record through the message.
        PLATLINK_MCReleaseMsg(msg);
    }
}

// Both failure paths lock the controls but leave record_ alone, so an earlier good record survives
// a failed refresh.
void CDlgDev3gConfig::OnReadReply(PLATLINK_MngMsg* msg) {
    if (msg->nResult != 0) {
        SetDlgItemText(IDC_STATUS, Tx(68023) + ErrorText(msg->nResult));
        EnableControls(false);
        Release(read_);
        return;
    }
    // nValue[0] carries the address of the raw record. A null address is passed to Decode with
    // size 0.
    const auto* bytes = reinterpret_cast<const uint8_t*>(msg->nValue[0]);
    const std::optional<NetFlowParam> r = NetFlowParam::Decode(bytes, bytes ? NetFlowParam::kSize : 0);
    if (!r) {
        SetDlgItemText(IDC_STATUS, Tx(68023));
        EnableControls(false);
        Release(read_);
        return;
    }
    SetDlgItemText(IDC_TODAY, Mb(r->usedToday));
    SetDlgItemText(IDC_MONTH, Mb(r->usedMonth));
    // May be negative once the package is used up: a package of 1000 with 1200.5 used shows
    // -200.50.
    SetDlgItemText(IDC_REMAIN, Mb(double(r->monthPackage) - double(r->usedMonth)));
    const QDate today = QDate::currentDate();
    SetDlgItemInt(IDC_DAYS, DaysToSettlement(today.day(), r->settlementDay, today.month(), today.year()));
    SetDlgItemInt(IDC_PACKAGE, int(r->monthPackage));
    SetDlgItemInt(IDC_DAY_LIMIT, int(r->dayLimit));
    SetDlgItemInt(IDC_MONTH_PERCENT, r->monthPercent);
    SetDlgItemInt(IDC_DAY_PERCENT, r->dayPercent);
    SetDlgItemInt(IDC_SETTLE, r->settlementDay);
    CheckDlgButton(IDC_DAY_REMIND, r->dayRemind != 0 ? 1 : 0);
    CheckDlgButton(IDC_MONTH_REMIND, r->monthRemind != 0 ? 1 : 0);
    // Has to come before EnableControls(true), which reads this selection to decide whether the
    // limits are open. Any non-zero monitor value selects entry 1.
    if (auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_MONITOR))) c->SetCurSel(r->monitor != 0 ? 1 : 0);
    // From here on OnOK has a record to edit and send, and OnAdjust has a package size to subtract
    // from.
    record_ = r;
    EnableControls(true);
    SetDlgItemText(IDC_STATUS, Tx(68022));
    Release(read_);
}

// Text that is not a whole number counts as 0: " 15 " gives 15, while "12a" and an empty field
// give 0.
int CDlgDev3gConfig::Int(UINT id) const {
    bool ok = false;
    const int v = GetDlgItemText(id).trimmed().toInt(&ok);
    return ok ? v : 0;
}

// On failure the focus moves to the offending field before the tip appears. A settlement day of 32
// against 1 to 31 ends up here.
bool CDlgDev3gConfig::CheckRange(UINT id, int min, int max, int message) {
    if (DigitsInRange(GetDlgItemText(id).toStdString(), min, max)) return true;
    GotoDlgCtrl(GetDlgItem(id));
    fdclient::ShowMsgTipById(message);
    return false;
}

void CDlgDev3gConfig::OnOK() {
    // Nothing can be saved before a good read, and a non-zero write_ means the previous save is
    // still waiting for its reply.
    if (!record_ || write_) return;
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_MONITOR));
    // An empty selection is reported as -1 and is stored as 0, monitoring off.
    const int monitor = combo ? std::max(0, combo->GetCurSel()) : 0;
    const bool dayRemind = IsDlgButtonChecked(IDC_DAY_REMIND) != 0;
    const bool monthRemind = IsDlgButtonChecked(IDC_MONTH_REMIND) != 0;
    // Ranges matter only with monitoring on, and a percentage only when its reminder is ticked.
    // The chain stops at the first bad field, so one tip is shown at a time.
    if (monitor == 1) {
        if (!CheckRange(IDC_SETTLE, 1, 31, 68027) || !CheckRange(IDC_PACKAGE, 0, 1024000, 68042) ||
            !CheckRange(IDC_DAY_LIMIT, 0, 1024000, 68043) ||
            (dayRemind && !CheckRange(IDC_DAY_PERCENT, 0, 99, 68044)) ||
            (monthRemind && !CheckRange(IDC_MONTH_PERCENT, 0, 99, 68045)))
            return;
    }
    // Edits the stored record in place, so fields this window does not change, such as the used
    // amounts, go back as they were read.
    NetFlowParam& r = *record_;
    r.monthPackage = float(Int(IDC_PACKAGE));
    r.dayLimit = float(Int(IDC_DAY_LIMIT));
    r.settlementDay = SettlementDayToSend(Int(IDC_SETTLE));
    r.monthPercent = Int(IDC_MONTH_PERCENT);
    r.dayPercent = Int(IDC_DAY_PERCENT);
    r.monitor = monitor;
    r.dayRemind = dayRemind ? 1 : 0;
    r.monthRemind = monthRemind ? 1 : 0;
    EnableControls(false);
    SetDlgItemText(IDOK, Tx(60012));
    const std::array<uint8_t, NetFlowParam::kSize> bytes = r.Encode();
    const char* idno = device_ ? COMMONDEV_GetIDNOForChar(device_) : "";
    if (const int res = PLATLINK_MCSetNetFlowParam(idno, bytes.data(), inbox_.Token(), &fddevcmd::CMngReplyInbox::OnReply,
                                                   &write_)) {
        // Returned to zero so that the check at the top of OnOK lets the user try again.
        write_ = 0;
        SetDlgItemText(IDOK, Tx(60007));
        EnableControls(true);
        SetDlgItemText(IDC_STATUS, Tx(68026) + ErrorText(res));
    }
}

void CDlgDev3gConfig::OnWriteReply(PLATLINK_MngMsg* msg) {
    // Released before the controls are unlocked, so the next press of OK is not taken for a save
    // in progress.
    Release(write_);
    SetDlgItemText(IDOK, Tx(60007));
    EnableControls(true);
    if (msg->nResult == 0) SetDlgItemText(IDC_STATUS, Tx(68025));
    else SetDlgItemText(IDC_STATUS, Tx(68026) + ErrorText(msg->nResult));
}

void CDlgDev3gConfig::OnClear() {
    EnableControls(false);
    Release(clear_);
    const char* idno = device_ ? COMMONDEV_GetIDNOForChar(device_) : "";
    if (const int r = PLATLINK_MCClearNetFlowStatistics(idno, inbox_.Token(), &fddevcmd::CMngReplyInbox::OnReply, &clear_)) {
        clear_ = 0;
        // Without a record the controls stay locked, as there would be nothing valid to save.
        EnableControls(record_.has_value());
        SetDlgItemText(IDC_STATUS, ErrorText(r));
    }
}

void CDlgDev3gConfig::OnClearReply(PLATLINK_MngMsg*) {
    Release(clear_);
    EnableControls(true);
}

void CDlgDev3gConfig::OnAdjust() {
    CDlg3gFlowManualAdjust adjust(this);
    adjust.SetDevice(device_);
    // Both tests are needed, because the correction window also closes with IDOK when the device
    // refused the value.
    if (adjust.DoModal() != IDOK || !adjust.succeeded()) return;
    const QString value = adjust.valueText();
    SetDlgItemText(IDC_MONTH, value);
    // Works out the rest locally without a new read: a package of 1000 and a corrected use of 250
    // show 750.00.
    if (record_) SetDlgItemText(IDC_REMAIN, Mb(double(record_->monthPackage) - value.toDouble()));
}

void CDlgDev3gConfig::OnDestroy() {
    Release(read_);
    Release(write_);
    Release(clear_);
    fdui::CDlgPopupBase::OnDestroy();
}

}  // namespace fdtransfer
