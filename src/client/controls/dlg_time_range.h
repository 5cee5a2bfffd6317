#pragma once
// A small modal popup in which the operator narrows a time window of one day: a start
// and an end picker, each with a label showing the limit it must respect.
#include <QtCore/QDateTime>

#include <cstdint>

#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "port/gps_file.h"

inline constexpr portui::UINT IDD_DLG_TIME_RANGE = 391;

struct Hms {
    int hours = 0, minutes = 0, seconds = 0;
};
// Hours, minutes and seconds of a number of seconds; values above 86399 count as 86399.
Hms SecondsToHms(uint32_t seconds);

class CCDlgTimeRangle : public fdui::CDlgPopupBase {
public:
    explicit CCDlgTimeRangle(portui::CWnd* parent = nullptr);
    ~CCDlgTimeRangle() override;

    void SetTimeRange(const _tagGPSFile* record);
    void SetTimeRange(uint32_t begin, uint32_t end) { begin_ = begin; end_ = end; }
    uint32_t GetBeginTime() const { return begin_; }
    uint32_t GetEndTime() const { return end_; }
    // Kept for the recording search; the span is not limited.
    void SetHourLimit(bool) {}

    portui::BOOL OnInitDialog() override;
    void DoDataExchange(portui::CDataExchange* dx) override;
    void OnBnClickedOk();

private:
    // True when the chosen range passed and the dialog ended.
    bool CheckRange();
    void FitLabels();

    uint32_t begin_ = 0;
    uint32_t end_ = 0;
    QDateTime startValue_, endValue_;
    portui::CDateTimeCtrl startPicker_, endPicker_;
    fdui::CCxTextButton okButton_, cancelButton_;
    const _tagGPSFile* record_ = nullptr;
};
