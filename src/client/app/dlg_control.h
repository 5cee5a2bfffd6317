#pragma once
// The container of the left navigation column: makes the column and keeps it over
// its client area less one pixel.
#include <memory>

#include "dlg_pane_nav.h"
#include "port/ui/portui.h"

namespace fdapp {

inline constexpr portui::UINT IDD_CONTROL = 132;

class CDlgControl : public portui::CDialog {
public:
    explicit CDlgControl(portui::CWnd* parent = nullptr);
    ~CDlgControl() override;
    void StartNav();
    CDlgPaneNav* GetPaneNav() const { return nav_.get(); }
    // The device pane of the column; null when there is no column.
    portui::CWnd* GetDevPane() const { return nav_ ? nav_->GetPaneDev() : nullptr; }

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    void OnDestroy() override;

private:
    std::unique_ptr<CDlgPaneNav> nav_;
};

}  // namespace fdapp
