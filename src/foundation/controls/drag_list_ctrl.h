#pragma once
// CDragListCtrl: the owner-drawn list that tells its parent when the left button has
// been held down over it for 300 ms, so that the parent can start a drag.
#include "foundation/controls/xlist_ctrl.h"
#include "port/ui/portui.h"

namespace fdui {

class CDragListCtrl : public CXListCtrl {
public:
    static constexpr portui::UINT_PTR kHoldTimer = 1;
    static constexpr portui::UINT kHoldMs = 300;

    CDragListCtrl() = default;
    ~CDragListCtrl() override = default;

    // Sent to the parent with wParam 0 and lParam 0 once per press held 300 ms;
    // 0 (the default) sends nothing.
    portui::UINT m_uPressHoldMsg = 0;

    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnLButtonUp(portui::UINT flags, QPoint p) override;
    void OnTimer(portui::UINT_PTR id) override;
};

}  // namespace fdui
