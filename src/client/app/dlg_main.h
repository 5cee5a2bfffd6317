#pragma once
// The main content dialog: the navigation container on the left, the video area,
// the map manager and the event pane placed by the layout type, the system page;
// can move the map or the video area onto a second screen.
#include <memory>

#include "dlg_control.h"
#include "layout_calc.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "pane_placeholder.h"
#include "client/map/ui/dlg_pane_map_manager.h"
#include "client/settings/window/dlg_system_setup.h"
#include "port/ui/portui.h"

class CDlgPanePreview;
class CDlgLinkageAlarm;
class CDlgAlarmShiledSet;

namespace fdcfg {
class CDlgOilResistance;
}

namespace fdapp {

inline constexpr portui::UINT IDD_MAIN_CONTENT = 197;
inline constexpr portui::UINT kMsgLoginDone = 0x4401;

class CDlgMain : public portui::CDialog,
                 private IEventPaneSizing,
                 private fdsettings::CDlgSystemSetup::IOtherPageActions {
public:
    explicit CDlgMain(portui::CWnd* parent = nullptr);
    ~CDlgMain() override;

    void Start();
    void RecalcLayout();
    // The event pane's height the operator dragged it to (0: the computed one).
    int eventHeight() const { return eventHeight_; }
    void HidePanes();
    // Null-safe accessors (placeholders stand for the later panes).
    portui::CWnd* GetPaneEvent() const { return event_.get(); }
    portui::CWnd* GetPaneMapManager() const { return map_.get(); }
    portui::CWnd* GetCurMapPane() const { return map_.get(); }
    CDlgPanePreview* GetPanePreview() const { return video_.get(); }
    portui::CWnd* GetDlgSystemSetup() const { return system_.get(); }
    CDlgControl* GetDlgControl() const { return control_.get(); }
    // The recording page (layout 5): a sibling of this page in the main window, placed
    // over the content area this page covers.
    const MainLayout& lastLayout() const { return last_; }
    bool started() const { return started_; }
    // The second screen's rectangle for a pop-out (settings 109 to 112 as margins).
    static QRect GetMonitorRect(const QRect& monitor);

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnShowWindow(portui::BOOL show, portui::UINT status) override;
    void OnPaint(QPainter& dc) override;
    void OnDestroy() override;

private:
    void PopOutToMonitor(portui::CWnd* pane);
    void BringBack(portui::CWnd* pane, bool restyle);
    void MakeSystemSetup();
    static void Place(portui::CWnd* pane, const QRect& r);

    std::unique_ptr<CDlgPaneEvent> event_;
    std::unique_ptr<CDlgPaneMapManager> map_;
    std::unique_ptr<CDlgControl> control_;
    std::unique_ptr<CDlgPanePreview> video_;
    int columnMode_ = -1;  // the video pages' column mode last set (-1: not yet)
    int keepSecondary_ = 0;
    // the settings container of layout type 6 and the alarm pages it shows (made
    // before it, gone after it)
    std::unique_ptr<CDlgLinkageAlarm> linkagePage_;
    std::unique_ptr<CDlgAlarmShiledSet> shieldPage_;
    std::unique_ptr<fdcfg::CDlgOilResistance> fuelPage_;
    std::unique_ptr<fdsettings::CDlgSystemSetup> system_;
    MainLayout last_;
    bool started_ = false;
    int eventHeight_ = 0;
    // the settings container's fuel page was selected, or its pages moved
    void LoadFuelTable() override;
    void LayoutShield() override;
    // the event pane's top edge was dragged: the pane's height follows
    void EventPaneHeightDragged(int height) override {
        eventHeight_ = height;
        RecalcLayout();
    }
};

}  // namespace fdapp
