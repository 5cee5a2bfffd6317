#pragma once
// The bar along the bottom of the main window: three picture buttons that hide or
// show panes of the current layout, the real-time strip between them, and the
// main window can be dragged by it.
#include <map>
#include <string>
#include <memory>

#include "dlg_real_bottom.h"
#include "foundation/controls/cx_button.h"
#include "port/ui/portui.h"

namespace fdapp {

inline constexpr portui::UINT IDD_BOTTOM = 288;

// What the bar's buttons ask of the main window, which implements it.
class IBottomBarHost {
public:
    // The navigation column shows or hides its lower pane (CDlgPaneNav::ResetLayout).
    virtual void ResetNavLayout() = 0;
    // The event pane is shown or hidden (CCorvanaDlg::OnSysEventPane).
    virtual void ToggleEventPane() = 0;
    // The main content lays out its panes again (CDlgMain::RecalcLayout).
    virtual void RelayoutMain() = 0;
    virtual bool MainMaximised() const = 0;

protected:
    ~IBottomBarHost() = default;
};

class CDlgBottom : public portui::CDialog {
public:
    explicit CDlgBottom(IBottomBarHost& host, portui::CWnd* parent = nullptr);
    ~CDlgBottom() override;

    void UpdateLowerPaneButton();
    void UpdateNavButton();
    void UpdateLayoutSwapButton();
    void UpdateButtons();
    void ShowButtons();
    CDlgRealBottom* GetRealBottom() const { return real_.get(); }
    // The device tree's statistics command: the vehicle statistics window of the
    // strip (category `kind`, -1 none chosen) over `vehicles`, titled `title`.
    void ShowDevStatistics(int kind, std::map<std::string, FleetHandle> vehicles, const QString& title);
    // Tooltip text of a button as last set (19986 ... 19991).
    int TipOf(portui::UINT id) const;

    int OnCreate() override;
    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnMouseMove(portui::UINT flags, QPoint p) override;
    void OnLButtonUp(portui::UINT flags, QPoint p) override;
    // A window that takes the mouse (a modal dialog coming up) ends a drag of the main window.
    void OnCancelMode() override;
    void OnDestroy() override;
    virtual void OnPaintEx(QPainter&) {}

private:
    void SetPair(int index, bool hide, const char* dir);
    void PlaceStrip();
    void OnSwap();
    fdui::CCxButton buttons_[3];  // 1004, 1014, 1091
    int tips_[3] = {0, 0, 0};
    std::unique_ptr<CDlgRealBottom> real_;
    IBottomBarHost& host_;
    bool dragging_ = false;
    QPoint last_;
};

}  // namespace fdapp
