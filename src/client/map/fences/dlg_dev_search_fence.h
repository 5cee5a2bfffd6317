#pragma once
// Vehicles and one map fence: on opening, the vehicles whose last position lies
// inside the fence now; on OK, the ticked vehicles' entries into and exits from the
// fence in a date and time span, asked of the platform.
#include <QtCore/QDateTime>

#include <memory>

#include "client/devtree/dialogs/dlg_dev_tree.h"
#include "dev_track_in_fence_search.h"
#include "fence_pane_links.h"
#include "fleetbase/map/map_records.h"
#include "foundation/controls/dlg_popup_base.h"

class CDlgDevCombobox;

inline constexpr portui::UINT IDD_DLG_DEV_SEARCH_FENCE = 370;

class CDlgDevSearchFence : public fdui::CDlgPopupBase {
public:
    // links: the panes that show a result row's vehicle (optional: without them a
    // click on a row only selects it)
    CDlgDevSearchFence(IFenceVehicleLinks* links, portui::CWnd* parent);
    ~CDlgDevSearchFence() override;

    void SetFence(const _tagGPSMapMarker& fence) { fence_ = fence; }
    const _tagGPSMapMarker& GetFence() const { return fence_; }
    bool IsSearching() const { return search_ && search_->IsSearching(); }
    // The main window's entry: refused with tip 27093 while a search runs; otherwise
    // the fence is set and, when the dialog is visible, the search starts, else the
    // vehicles inside now are listed and the dialog shown.
    void ShowFence(const _tagGPSMapMarker& fence);
    void ShowVehiclesInFence();
    void StartQuery();
    void StopSearch();

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;
    void OnSizeEx(portui::UINT type, int cx, int cy) override;

    portui::CListCtrl& Results() { return results_; }
    CDlgDevTree& Tree() { return tree_; }
    void SetSpan(const QDateTime& begin, const QDateTime& end);
    IFenceVehicleLinks* Links() const { return links_; }
    void OnResultClick();

private:
    portui::LRESULT OnQueryMsg(portui::WPARAM w, portui::LPARAM l);
    portui::LRESULT OnQueryData(portui::LPARAM l);
    void Layout();

    IFenceVehicleLinks* links_;
    _tagGPSMapMarker fence_;
    portui::CListCtrl results_;
    portui::CDateTimeCtrl beginDate_, beginTime_, endDate_, endTime_;
    CDlgDevTree tree_;
    std::unique_ptr<CDlgDevCombobox> searchBox_;
    std::unique_ptr<CDevTrackInFenceSearch> search_;
};
