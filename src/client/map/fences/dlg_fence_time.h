#pragma once
// Edits one fence of the several-fences search: its name, colour, description and
// the time window in which vehicles are looked for. The coordinates are shown only.
#include "client/map/fence_search.h"
#include "foundation/controls/color_picker.h"
#include "foundation/controls/dlg_popup_base.h"

inline constexpr portui::UINT IDD_DLG_FENCE_TIME = 462;

class CDlgFenceTime : public fdui::CDlgPopupBase {
public:
    explicit CDlgFenceTime(portui::CWnd* parent = nullptr);
    ~CDlgFenceTime() override;

    void SetFence(FenceTimeEntry* entry) { entry_ = entry; }
    // The several-fences dialog's fence list, for the duplicate-name check (column 0;
    // the row's item data is its entry).
    void SetOwnerList(portui::CListCtrl* list) { owner_ = list; }
    portui::COLORREF GetColor() const { return colour_; }

    portui::BOOL OnInitDialog() override;
    void OnOK() override;

private:
    FenceTimeEntry* entry_ = nullptr;
    portui::CListCtrl* owner_ = nullptr;
    portui::COLORREF colour_ = 0x0000FF;
    fdui::CColorPicker picker_;
    portui::CEdit name_, remark_;
    portui::CDateTimeCtrl beginDate_, beginTime_, endDate_, endTime_;
};
