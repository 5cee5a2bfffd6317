#pragma once
// The recording page's time span dialog: the time range dialog bounded by a record's
// begin and end, titled for what the operator chooses there (text 27030).
#include "client/controls/dlg_time_range.h"

namespace fdrecord {

class CRecSpanDialog : public CCDlgTimeRangle {
public:
    explicit CRecSpanDialog(portui::CWnd* parent) : CCDlgTimeRangle(parent) {}
    portui::BOOL OnInitDialog() override;
};

}  // namespace fdrecord
