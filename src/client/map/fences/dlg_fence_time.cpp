/*
 * Edits the name, colour, remark and time window of one area in a modal dialog. The caller sets
 * the entry, and the list for the name check, before DoModal; OnInitDialog copies the entry into
 * the controls and OnOK copies them back. OnOK makes its checks before it writes anything, so a
 * refused or cancelled edit leaves the entry as it was.
 */
#include "dlg_fence_time.h"

#include <cstring>
#include <optional>
#include <string>

#include "client/controls/msg_tip.h"
#include "fences_common.h"
#include "client/map/map_object_edit.h"
#include "fleetbase/common_map.h"

using namespace portui;
using fenceui::Text;

namespace {

constexpr UINT kName = 1002, kColour = 1004, kLons = 1000, kLats = 1001, kRemark = 1003, kBeginDate = 1326,
               kBeginTime = 1325, kEndDate = 1327, kEndTime = 1324;

bool RegisterTemplate() {
    RegisterDialogTemplate({IDD_DLG_FENCE_TIME, 260, 200, QString(), DS_POPUP_FRAMELESS, {
        {1018, CtlKind::Static, QString(), 10, 26, 60, 12},
        {kName, CtlKind::Edit, QString(), 74, 24, 120, 13},
        {kColour, CtlKind::Button, QString(), 200, 24, 50, 13},
        {1379, CtlKind::Static, QString(), 10, 44, 60, 12},
        {kLons, CtlKind::Edit, QString(), 74, 42, 176, 13, ES_READONLY},
        {1380, CtlKind::Static, QString(), 10, 62, 60, 12},
        {kLats, CtlKind::Edit, QString(), 74, 60, 176, 13, ES_READONLY},
        {1383, CtlKind::Static, QString(), 10, 80, 60, 12},
        {kBeginDate, CtlKind::DateTime, QString(), 74, 78, 90, 13},
        {kBeginTime, CtlKind::DateTime, QString(), 170, 78, 80, 13},
        {1381, CtlKind::Static, QString(), 10, 98, 60, 12},
        {kEndDate, CtlKind::DateTime, QString(), 74, 96, 90, 13},
        {kEndTime, CtlKind::DateTime, QString(), 170, 96, 80, 13},
        {1382, CtlKind::Static, QString(), 10, 116, 60, 12},
        {kRemark, CtlKind::Edit, QString(), 74, 114, 176, 40, ES_MULTILINE},
        {IDOK, CtlKind::DefButton, QString(), 140, 180, 52, 14},
        {IDCANCEL, CtlKind::Button, QString(), 198, 180, 52, 14}}});
    return true;
}

}  // namespace

CDlgFenceTime::CDlgFenceTime(CWnd* parent) : CDlgPopupBase((RegisterTemplate(), IDD_DLG_FENCE_TIME), parent) {
    // Keeps colour_ in step with the picker; OnOK reads the picker once more before saving.
    MapCommand(kColour, [this] { colour_ = picker_.GetColor(); });
}

CDlgFenceTime::~CDlgFenceTime() = default;

BOOL CDlgFenceTime::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    name_.SubclassDlgItem(kName, this);
    remark_.SubclassDlgItem(kRemark, this);
    // These limits count characters, while OnOK checks bytes. Where a character takes two bytes,
    // 16 of them make 32 and exceed the 31 allowed for the name, so the byte check is still
    // needed.
    name_.SetLimitText(16);
    remark_.SetLimitText(32);
    picker_.SubclassDlgItem(kColour, this);
    beginDate_.SubclassDlgItem(kBeginDate, this);
    beginTime_.SubclassDlgItem(kBeginTime, this);
    endDate_.SubclassDlgItem(kEndDate, this);
    endTime_.SubclassDlgItem(kEndTime, this);
    for (auto* t : {&beginTime_, &endTime_}) t->SetFormat(QStringLiteral("HH:mm:ss"));
    for (auto* d : {&beginDate_, &endDate_}) d->SetFormat(QStringLiteral("yyyy-MM-dd"));
    SetDlgItemText(1018, Text(69405));
    SetDlgItemText(1383, Text(33103));
    SetDlgItemText(1379, Text(69403));
    SetDlgItemText(1380, Text(69404));
    SetDlgItemText(1381, Text(69406));
    SetDlgItemText(IDOK, Text(10001));
    SetDlgItemText(IDCANCEL, Text(10003));
    const QDateTime now = QDateTime::currentDateTime();
    // With no entry the pickers show today from midnight to now, and the early return keeps the
    // code below from reading a null entry_.
    if (!entry_) {
        beginDate_.SetTime(now);
        endDate_.SetTime(now);
        endTime_.SetTime(now);
        beginTime_.SetTime(QDateTime(now.date(), QTime(0, 0, 0)));
        picker_.SetColor(colour_);
        return TRUE;
    }
    const _tagGPSMapMarker& m = entry_->marker;
    // Coordinates are for viewing: both boxes are read-only and OnOK does not write them back.
    SetDlgItemText(kLons, fenceui::AnsiText(m.szLongitude, sizeof m.szLongitude));
    SetDlgItemText(kLats, fenceui::AnsiText(m.szLatitude, sizeof m.szLatitude));
    // The copy into a string adds the terminating zero that the array may lack when the colour
    // text fills it.
    colour_ = ColorRefFromText(std::string(m.szColor, strnlen(m.szColor, sizeof m.szColor)).c_str());
    picker_.SetColor(colour_);
    // Each stored moment is loaded into both its date and its time picker; OnOK joins the two
    // parts again.
    const QDateTime b = fenceui::FromSystemTime(entry_->begin), e = fenceui::FromSystemTime(entry_->end);
    beginDate_.SetTime(b);
    beginTime_.SetTime(b);
    endDate_.SetTime(e);
    endTime_.SetTime(e);
    name_.SetWindowText(QString::fromStdWString(COMMONMYMAP_GetMarkerName(&m)));
    remark_.SetWindowText(QString::fromStdWString(COMMONMYMAP_GetMarkerRemark(&m)));
    return TRUE;
}

void CDlgFenceTime::OnOK() {
    const QString name = name_.GetWindowText();
    if (name.isEmpty()) {
        fdclient::ShowMsgTipById(69407);
        return;
    }
    // Without an owner list there is no check for duplicate names.
    if (owner_) {
        for (int i = 0; i < owner_->GetItemCount(); ++i) {
            // The row of the entry being edited is skipped, so saving it under its own name works.
            // Other rows are compared by exact text, which makes upper and lower case differ.
            if (reinterpret_cast<FenceTimeEntry*>(owner_->GetItemData(i)) != entry_ &&
                owner_->GetItemText(i, 0) == name) {
                fdclient::ShowMsgTipById(10530);
                return;
            }
        }
    }
    // the name and the description go whole and as typed, or the dialog says why and
    // stays with nothing changed
    const std::optional<std::string> nameBytes = fenceui::RecordBytes(name, 31, fenceui::kFieldName);
    if (!nameBytes) return;
    // Both texts are converted before either is stored; a remark that does not fit therefore
    // cannot leave a new name behind.
    const std::optional<std::string> remark = fenceui::RecordBytes(remark_.GetWindowText(), 63, fenceui::kFieldDescription);
    if (!remark) return;
    colour_ = picker_.GetColor();
    if (entry_) {
        _tagGPSMapMarker& m = entry_->marker;
        PutField(m.szColor, sizeof m.szColor, ColorTextOf(colour_), 9);
        // The day comes from one picker and the time from the other: 2024-03-05 and 08:15:30 make
        // one moment.
        SYSTEMTIME b = fenceui::ToSystemTime(QDateTime(beginDate_.GetTime().date(), beginTime_.GetTime().time()));
        SYSTEMTIME e = fenceui::ToSystemTime(QDateTime(endDate_.GetTime().date(), endTime_.GetTime().time()));
        // day of week and milliseconds of the stored values are kept
        b.wDayOfWeek = entry_->begin.wDayOfWeek, b.wMilliseconds = entry_->begin.wMilliseconds;
        e.wDayOfWeek = entry_->end.wDayOfWeek, e.wMilliseconds = entry_->end.wMilliseconds;
        entry_->begin = b;
        entry_->end = e;
        // The limits of 31 and 63 equal those given to RecordBytes above, so a text that passed
        // there is not cut here.
        PutField(m.szName, sizeof m.szName, *nameBytes, 31);
        PutField(m.szRemark, sizeof m.szRemark, *remark, 63);
    }
    // DoModal returns this IDOK, on which AddFence adds the area and EditFence redraws it.
    EndDialog(IDOK);
}
