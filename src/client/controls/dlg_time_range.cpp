/*
 * Lets the user narrow a recording's time span to a part of it, in seconds of the day.
 * SetTimeRange supplies the limits before the dialog opens, OnInitDialog shows them and presets
 * the pickers with them, and the OK button runs CheckRange. The members begin_ and end_ serve
 * twice: they hold the limits while the dialog is open and the chosen range once it has been
 * accepted. DoDataExchange carries the values between the pickers and startValue_ and endValue_.
 */
#include "dlg_time_range.h"

#include <algorithm>
#include <cstdlib>

#include "fit_texts.h"
#include "msg_tip.h"
#include "foundation/language.h"

using namespace portui;

namespace {

constexpr UINT kStartLabel = 1529, kEndLabel = 1530, kStartLimit = 1531, kEndLimit = 1532, kSpanTip = 1110;
constexpr UINT kStartPicker = 1481, kEndPicker = 1482, kOk = 1014, kCancel = 1089;

QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

QString HmsText(const Hms& t) {
    return QString::asprintf("%02d:%02d:%02d", t.hours, t.minutes, t.seconds);
}

// The date part of the pickers' values: 30 December 1899.
QDateTime OleTime(const Hms& t) { return QDateTime(QDate(1899, 12, 30), QTime(t.hours, t.minutes, t.seconds)); }

bool RegisterTemplate() {
    RegisterDialogTemplate({IDD_DLG_TIME_RANGE, 316, 119, QString(), DS_POPUP_FRAMELESS, {
        {kStartLabel, CtlKind::Static, QString(), 23, 27, 35, 15},
        {kStartPicker, CtlKind::DateTime, QString(), 65, 27, 65, 15},
        {kStartLimit, CtlKind::Static, QString(), 135, 27, 133, 15},
        {kEndLabel, CtlKind::Static, QString(), 23, 46, 35, 15},
        {kEndPicker, CtlKind::DateTime, QString(), 65, 45, 65, 15},
        {kEndLimit, CtlKind::Static, QString(), 135, 44, 133, 15},
        {kSpanTip, CtlKind::Static, QString(), 23, 64, 263, 13},
        {kCancel, CtlKind::Button, QString(), 251, 98, 49, 14, BS_OWNERDRAW},
        {kOk, CtlKind::Button, QString(), 192, 98, 49, 14, BS_OWNERDRAW}}});
    return true;
}

}  // namespace

// Values past the end of the day become 23:59:59, as QTime accepts no later hour. For example,
// 3725 gives 1 hour, 2 minutes and 5 seconds.
Hms SecondsToHms(uint32_t seconds) {
    if (seconds > 86399) seconds = 86399;
    return Hms{static_cast<int>(seconds / 3600), static_cast<int>(seconds % 3600 / 60), static_cast<int>(seconds % 60)};
}

// The template is registered inside the base initialiser, so it exists before the base class is
// constructed with its id.
CCDlgTimeRangle::CCDlgTimeRangle(CWnd* parent) : CDlgPopupBase((RegisterTemplate(), IDD_DLG_TIME_RANGE), parent) {
    MapCommand(kOk, [this] { OnBnClickedOk(); });
    MapCommand(kCancel, [this] { OnCancel(); });
}

CCDlgTimeRangle::~CCDlgTimeRangle() = default;

void CCDlgTimeRangle::SetTimeRange(const _tagGPSFile* record) {
    record_ = record;
    // Without a record the limits keep their earlier values.
    if (!record) return;
    begin_ = record->nBeginSecond;
    end_ = record->nEndSecond;
}

void CCDlgTimeRangle::DoDataExchange(CDataExchange* dx) {
    CDlgPopupBase::DoDataExchange(dx);
    // An exchange can be asked for before OnInitDialog has attached the pickers; the stored values
    // are then left as they are.
    if (!startPicker_.GetSafeHwnd() || !endPicker_.GetSafeHwnd()) return;
    if (dx->m_bSaveAndValidate) {
        startValue_ = startPicker_.GetTime();
        endValue_ = endPicker_.GetTime();
    } else {
        startPicker_.SetTime(startValue_);
        endPicker_.SetTime(endValue_);
    }
}

BOOL CCDlgTimeRangle::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    const Hms lo = SecondsToHms(begin_);
    const Hms hi = SecondsToHms(end_);
    // The start values must be set before UpdateData(FALSE) below, which copies them into the
    // pickers.
    startValue_ = OleTime(lo);
    endValue_ = OleTime(hi);
    SetDlgItemText(kStartLimit, QString::asprintf("(>=%02d:%02d:%02d)", lo.hours, lo.minutes, lo.seconds));
    SetDlgItemText(kEndLimit, QString::asprintf("(=<%02d:%02d:%02d)", hi.hours, hi.minutes, hi.seconds));
    startPicker_.SubclassDlgItem(kStartPicker, this);
    endPicker_.SubclassDlgItem(kEndPicker, this);
    okButton_.SubclassDlgItem(kOk, this);
    cancelButton_.SubclassDlgItem(kCancel, this);
    startPicker_.SetFormat(QStringLiteral("HH:mm:ss"));
    endPicker_.SetFormat(QStringLiteral("HH:mm:ss"));
    okButton_.SetImages(nullptr, nullptr);
    cancelButton_.SetImages(nullptr, nullptr);
    SetDlgItemText(kStartLabel, Text(35005));
    SetDlgItemText(kEndLabel, Text(35006));
    // Runs after the label texts are set, because it measures them.
    FitLabels();
    okButton_.SetText(Text(10001));
    cancelButton_.SetText(Text(10003));
    SetDlgItemText(kSpanTip, QString());
    // equal limits leave nothing to choose: confirmed at once
    if (std::abs(startValue_.msecsTo(endValue_)) < 500) {
        UpdateData(FALSE);
        EndDialog(IDOK);
        return TRUE;
    }
    UpdateData(FALSE);
    return TRUE;
}

// The labels as wide as their words: the pickers and limits move right (the dialog
// has room for a label twice the template's width).
void CCDlgTimeRangle::FitLabels() {
    int delta = 0;
    for (UINT id : {kStartLabel, kEndLabel})
        if (CWnd* l = GetDlgItem(id); l && l->widget()) delta = std::max(delta, fdclient::TextNeedWidth(*l) - l->widget()->width());
    if (delta <= 0) return;
    for (UINT id : {kStartLabel, kEndLabel})
        if (QWidget* w = GetDlgItem(id) ? GetDlgItem(id)->widget() : nullptr) w->resize(w->width() + delta, w->height());
    for (UINT id : {kStartPicker, kStartLimit, kEndPicker, kEndLimit})
        if (QWidget* w = GetDlgItem(id) ? GetDlgItem(id)->widget() : nullptr) w->move(w->x() + delta, w->y());
}

void CCDlgTimeRangle::OnBnClickedOk() { CheckRange(); }

// Compares only the time of day; the pickers' date plays no part. With limits of 08:00:00 and
// 10:00:00, that is 28800 and 36000, a start of 07:59:59 is 28799 and is refused. A start equal to
// the end is refused as well. Each refusal shows a message and leaves the dialog open.
bool CCDlgTimeRangle::CheckRange() {
    UpdateData(TRUE);
    const QTime s = startValue_.time(), e = endValue_.time();
    const int start = s.hour() * 3600 + s.minute() * 60 + s.second();
    const int end = e.hour() * 3600 + e.minute() * 60 + e.second();
    if (start < static_cast<int>(begin_)) {
        fdclient::ShowMsgTip(Text(80201) + HmsText(SecondsToHms(begin_)), QString(), 0);
        return false;
    }
    if (end > static_cast<int>(end_)) {
        fdclient::ShowMsgTip(Text(80202) + HmsText(SecondsToHms(end_)), QString(), 0);
        return false;
    }
    if (end - start <= 0) {
        fdclient::ShowMsgTip(Text(80203), QString(), 0);
        return false;
    }
    // The limits are overwritten only after every test has passed, so a refused attempt leaves
    // them whole for the next one.
    begin_ = static_cast<uint32_t>(start);
    end_ = static_cast<uint32_t>(end);
    EndDialog(IDOK);
    return true;
}
