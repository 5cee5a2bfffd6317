/*
 * Asks for a begin and an end moment and hands them out once they form a valid range. OnInitDialog
 * presets today's date, Read joins a date control and a time control into one moment, and OnOK
 * checks the pair before storing it. The getters are meaningful after the dialog ended with IDOK.
 */
#include "dlg_business_time.h"

#include <QtCore/QDateTime>

#include "client/controls/msg_tip.h"
#include "devcmd_templates.h"
#include "devcmd_ui.h"

namespace fddevcmd {

using namespace portui;

// The comma expression registers the templates before the base class receives the id of one.
CDlgBusinessTime::CDlgBusinessTime(CWnd* parent) : fdui::CDlgPopupBase((RegisterDevcmdTemplates(), UINT(IDD)), parent) {
    MapCommand(IDC_OK, [this] { OnOK(); });
    MapCommand(IDC_CANCEL, [this] { EndDialog(IDCANCEL); });
}

BOOL CDlgBusinessTime::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    ok_.SubclassDlgItem(IDC_OK, this);
    cancel_.SubclassDlgItem(IDC_CANCEL, this);
    ok_.SetImages(nullptr, nullptr);
    cancel_.SetImages(nullptr, nullptr);
    ok_.SetText(Tx(10001));
    cancel_.SetText(Tx(10003));
    const QDate today = QDate::currentDate();
    // The preset range runs from 00:00:00 to 23:00:00 today, so it passes the check in OnOK
    // unchanged.
    const std::pair<UINT, QDateTime> values[] = {{IDC_BEGIN_DATE, QDateTime(today, QTime(0, 0))},
                                                 {IDC_END_DATE, QDateTime(today, QTime(0, 0))},
                                                 {IDC_BEGIN_TIME, QDateTime(today, QTime(0, 0, 0))},
                                                 {IDC_END_TIME, QDateTime(today, QTime(23, 0, 0))}};
    for (const auto& [id, value] : values)
        if (auto* c = static_cast<CDateTimeCtrl*>(GetDlgItem(id))) {
            c->SetFormat(id == IDC_BEGIN_DATE || id == IDC_END_DATE ? QStringLiteral("yyyy-MM-dd")
                                                                    : QStringLiteral("HH:mm:ss"));
            c->SetTime(value);
        }
    return TRUE;
}

// Weekday and milliseconds stay 0 on both moments and so never decide the comparison. A control
// that is not found leaves its fields 0.
SysTime CDlgBusinessTime::Read(UINT dateId, UINT timeId) const {
    SysTime t;
    auto* d = static_cast<CDateTimeCtrl*>(GetDlgItem(dateId));
    auto* h = static_cast<CDateTimeCtrl*>(GetDlgItem(timeId));
    if (d) {
        const QDate date = d->GetTime().date();
        t.year = date.year(), t.month = date.month(), t.day = date.day();
    }
    if (h) {
        const QTime time = h->GetTime().time();
        t.hour = time.hour(), t.minute = time.minute(), t.second = time.second();
    }
    return t;
}

void CDlgBusinessTime::OnOK() {
    const SysTime begin = Read(IDC_BEGIN_DATE, IDC_BEGIN_TIME), end = Read(IDC_END_DATE, IDC_END_TIME);
    // Equal moments compare as 0 and are refused too. The dialog stays open and the stored range
    // is untouched.
    if (CompareSysTime(end, begin) != 1) {
        fdclient::ShowMsgTipById(27029);
        return;
    }
    begin_ = begin;
    end_ = end;
    EndDialog(IDOK);
}

}  // namespace fddevcmd
