#pragma once
// The time range the operator gives before the client answers a business request of
// the superior platform: a begin and an end moment, the end later than the begin.
#include "devcmd_text.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"

namespace fddevcmd {

class CDlgBusinessTime : public fdui::CDlgPopupBase {
public:
    enum { IDD = 459 };
    static constexpr portui::UINT IDC_BEGIN_DATE = 1222, IDC_END_DATE = 1223, IDC_BEGIN_TIME = 1224,
                                  IDC_END_TIME = 1225, IDC_OK = 1199, IDC_CANCEL = 1554;
    explicit CDlgBusinessTime(portui::CWnd* parent = nullptr);
    SysTime GetBeginTime() const { return begin_; }
    SysTime GetEndTime() const { return end_; }

    portui::BOOL OnInitDialog() override;
    void OnOK() override;

private:
    SysTime Read(portui::UINT dateId, portui::UINT timeId) const;
    SysTime begin_, end_;
    fdui::CCxTextButton ok_, cancel_;
};

}  // namespace fddevcmd
