#pragma once
// The settings container: the system page the main window embeds for its layout type
// 6. The general, video and (with the map shown) map pages, then the alarm linkage,
// alarm shield and fuel-sensor resistance pages of other areas, which its creator
// makes and owns. Relays a vehicle chosen elsewhere (0x3401) to the linkage and fuel
// pages as 0x3402; when it goes with a restart pending, the program restarts.
#include <memory>

#include <QtCore/QObject>

#include "dlg_system_set_max.h"
#include "settings_host.h"

namespace fdsettings {

class CDlgSysParam;
class CDlgSysVideo;
class CDlgSysMap;

inline constexpr portui::UINT kMsgVehicleChosen = 0x3401, kMsgVehicleRelay = 0x3402;

class CDlgSystemSetup : public portui::CDialog {
public:
    enum { IDD = 408 };
    // The pages of other areas (any may be null: its tab is left out).
    struct OtherPages {
        portui::CDialog* linkage = nullptr;  // template 409
        portui::CDialog* shield = nullptr;   // template 254
        portui::CDialog* fuel = nullptr;     // template 357
    };
    // What the container asks of the area that made those pages.
    class IOtherPageActions {
    public:
        virtual ~IOtherPageActions() = default;
        // Starts the fuel-sensor table's download (its page was selected).
        virtual void LoadFuelTable() = 0;
        // Keeps the shield page's save button in its corner after a move.
        virtual void LayoutShield() = 0;
    };

    // `actions` outlives the container.
    CDlgSystemSetup(ISettingsHost& host, OtherPages others, IOtherPageActions& actions);
    ~CDlgSystemSetup() override;

    // Moves each page's save button 20 pixels in from the page's bottom-right corner.
    void LayoutPages();
    // Raises the embedded flag of the general, video and map pages.
    void MarkPagesEmbedded();
    // Hides and shows the shield page again when it shows.
    void RefreshShieldPage();

    CDlgSystemSetMax* GetFrame() const { return frame_.get(); }
    CDlgSysParam* GetParamPage() const { return param_.get(); }
    CDlgSysVideo* GetVideoPage() const { return video_.get(); }
    CDlgSysMap* GetMapPage() const { return map_.get(); }

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    // Shown again: every page shows what is stored now (a save in the settings window
    // meanwhile is not written back with the page's old values). A tab switch inside
    // the container is no show of it, and neither is the main window coming back from
    // minimised: unsaved edits on a page stay.
    void OnShowWindow(portui::BOOL show, portui::UINT status) override;
    void OnClose() override;
    void OnDestroy() override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    void Relayout();

    ISettingsHost& host_;
    OtherPages others_;
    IOtherPageActions& actions_;
    std::unique_ptr<CDlgSysParam> param_;
    std::unique_ptr<CDlgSysVideo> video_;
    std::unique_ptr<CDlgSysMap> map_;
    std::unique_ptr<CDlgSystemSetMax> frame_;
    // Notes whether the container's last show came from the window system (its top
    // window restored) rather than from the program showing it.
    class ShowOrigin final : public QObject {
    public:
        bool spontaneous = false;
        bool eventFilter(QObject* watched, QEvent* event) override;
    };
    ShowOrigin showOrigin_;
};

}  // namespace fdsettings
