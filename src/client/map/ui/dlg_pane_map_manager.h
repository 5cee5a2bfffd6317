#pragma once
// The map page of the main window: the main map pane (mode 1) and, on demand, the
// resource search pane beside it, laid out by the layout type; it answers what the
// map pane asks of its parent.
#include <memory>
#include <string>
#include <vector>

#include "dlg_pane_map.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "port/ui/portui.h"

// What the map page asks of the main window's tools: the resource search pane, and
// the short message, vehicles-in-area and dispatch windows. The session links the
// page to them once they exist (Link); an unlinked page says so in the log instead.
class IMapPageTools {
public:
    struct DispatchEntry {
        fleetbase::DeviceId device;
        std::string vehicleText;  // 64 bytes at most
    };
    virtual ~IMapPageTools() = default;
    // Creates the resource search pane (dialog 309) as a child of the page.
    virtual std::unique_ptr<portui::CWnd> CreateResSearch(portui::CWnd* parent) = 0;
    // Sets the search centre of the resource search pane and searches again.
    virtual void ResSearchAt(portui::CWnd& pane, const std::wstring& lon, const std::wstring& lat) = 0;
    // The short message window, when hidden: the device's vehicle is added, it shows.
    virtual void SmsToDevice(fleetbase::DeviceId device) = 0;
    virtual void VehiclesInArea(const _tagGPSMapMarker& area) = 0;
    // The dispatch window (when hidden): target in millionths of a degree, entries.
    virtual void DispatchTo(int lonE6, int latE6, const std::vector<DispatchEntry>& list) = 0;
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
    // The main window's tools this page uses (null: unlinked, as before the login).
    void Link(IMapPageTools* tools) { tools_ = tools; }
    bool IsLinked() const { return tools_ != nullptr; }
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
    IMapPageTools* Tools(const char* what);

    IMapPageTools* tools_ = nullptr;
    bool resShown_ = false;
    bool started_ = false;
};
