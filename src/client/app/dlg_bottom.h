#pragma once
// The bar along the bottom of the main window: three picture buttons that hide or
// show panes of the current layout, the real-time strip between them, and the
// main window can be dragged by it.
#include <functional>
#include <map>
#include <string>
#include <memory>

#include "dlg_real_bottom.h"
#include "foundation/controls/cx_button.h"
#include "port/ui/portui.h"

namespace fdapp {

inline constexpr portui::UINT IDD_BOTTOM = 288;

class CDlgBottom : public portui::CDialog {
public:
    explicit CDlgBottom(portui::CWnd* parent = nullptr);
    ~CDlgBottom() override;

    // What the buttons ask of the main window.
    struct Hooks {
        std::function<void()> resetNavLayout;   // CDlgPaneNav::ResetLayout
        std::function<void()> toggleEventPane;  // CCorvanaDlg::OnSysEventPane
        std::function<void()> relayoutMain;     // CDlgMain::RecalcLayout
        std::function<bool()> mainMaximised;    // the top bar's maximised state
    };
    void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }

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
    void OnDestroy() override;
    virtual void OnPaintEx(QPainter&) {}

private:
    void SetPair(int index, bool hide, const char* dir);
    void PlaceStrip();
    void OnSwap();
    fdui::CCxButton buttons_[3];  // 1004, 1014, 1091
    int tips_[3] = {0, 0, 0};
    std::unique_ptr<CDlgRealBottom> real_;
    Hooks hooks_;
    bool dragging_ = false;
    QPoint last_;
};

}  // namespace fdapp
