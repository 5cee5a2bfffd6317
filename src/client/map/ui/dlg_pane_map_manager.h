#pragma once
// The map page of the main window: the main map pane (mode 1) and, on demand, the
// resource search pane beside it, laid out by the layout type; it answers what the
// map pane asks of its parent.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dlg_pane_map.h"
#include "port/ui/portui.h"

// What the container asks of the main window's tools (the resource search pane,
// the SMS, vehicles-in-fence and dispatch dialogs); the main window sets them when
// its panes have started. Empty hooks do nothing.
struct MapManagerServices {
    // Creates the resource search pane (dialog 309) as a child of the container.
    std::function<std::unique_ptr<portui::CWnd>(portui::CWnd* parent)> createResSearch;
    // Sets the search centre of the resource search pane and searches again.
    std::function<void(portui::CWnd* pane, const std::wstring& lon, const std::wstring& lat)> resSearchAt;
    std::function<void(FleetHandle device)> smsToDevice;
    std::function<void(const _tagGPSMapMarker& area)> vehiclesInArea;
    struct DispatchEntry {
        int devId;
        std::string vehicleText;  // 64 bytes at most
    };
    // The dispatch dialog (when hidden): target in millionths of a degree, entries.
    std::function<void(int lonE6, int latE6, const std::vector<DispatchEntry>& list)> dispatchTo;
};

class CDlgPaneMapManager : public portui::CDialog {
public:
    enum { IDD = 310 };
    static constexpr portui::UINT WM_RES_SEARCH_CLOSED = 0x1401, WM_RES_SEARCH_TOGGLE = 0x2402,
                                  WM_SMS_DEVICE = 0x2403;
    static constexpr portui::UINT_PTR kTimerAwaitLogin = 8;

    explicit CDlgPaneMapManager(portui::CWnd* parent = nullptr);
    ~CDlgPaneMapManager() override;

    // The container as the main window places it (a child of `parent`).
    portui::BOOL CreatePane(portui::CWnd* parent, portui::UINT id, bool visible);
    // Starts the map pane once; the page also starts it by itself as soon as the
    // login has delivered the user's map configuration.
    void StartMap();
    CDlgPaneMap* GetMapPane() const { return map_.get(); }
    MapManagerServices& Services() { return services_; }
    bool IsResSearchShown() const { return resShown_; }
    void RecalcLayout();

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnDestroy() override;

private:
    void EnsureResSearch();
    void DispatchToMarker(uint32_t key);

    std::unique_ptr<CDlgPaneMap> map_;
    std::unique_ptr<portui::CWnd> res_;
    MapManagerServices services_;
    bool resShown_ = false;
    bool started_ = false;
};
