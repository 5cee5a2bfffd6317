#pragma once
// Vehicles that passed through several areas in turn: each area drawn on the track
// window's map gets a time window; the search asks the platform for the first area,
// then for the vehicles found there in the next, and so on; only vehicles found in
// every area keep their rows. A row can be replayed as a track.
#include <memory>
#include <vector>

#include "client/devtree/dialogs/dlg_dev_tree.h"
#include "dev_track_in_fence_search.h"
#include "fence_pane_links.h"
#include "client/map/fence_search.h"
#include "foundation/controls/dlg_popup_base.h"

class CDlgDevCombobox;
class CDlgPaneMap;

inline constexpr portui::UINT IDD_DLG_DEV_SEARCH_FENCE_MULTI = 461;

class CDlgDevSearchFenceMulti : public fdui::CDlgPopupBase {
public:
    enum Column { kNumber = 0, kFence = 1, kVehicle = 2, kEntryTime = 3, kEntryPos = 4, kExitTime = 5, kExitPos = 6 };

    // replay: the track page that replays a result row
    CDlgDevSearchFenceMulti(ITrackReplayLinks& replay, portui::CWnd* parent);
    ~CDlgDevSearchFenceMulti() override;

    // The map the areas are drawn on (the track window's); null: none.
    void SetMapPane(CDlgPaneMap* pane) { mapPane_ = pane; }
    // An area drawn on the map: runs the time editor; false when it was cancelled.
    bool AddFence(const _tagGPSMapMarker& marker);
    void StartSearch();
    void StopSearch();
    bool IsSearching() const { return search_ && search_->IsSearching(); }
    // Fence list commands (33284 edit, 33286 delete, 33287 delete all, 33285 copy window).
    void EditFence(int row);
    void DeleteFence(int row);
    void DeleteAllFences();
    void ReplayRow(int row);

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;
    void OnSizeEx(portui::UINT type, int cx, int cy) override;

    portui::CListCtrl& Fences() { return fences_; }
    portui::CListCtrl& Results() { return results_; }
    CDlgDevTree& Tree() { return tree_; }
    FenceTimeEntry* EntryOf(int row) const;
    const CFenceMultiSearch& Search() const { return state_; }

private:
    portui::LRESULT OnQueryMsg(portui::WPARAM w, portui::LPARAM l);
    portui::LRESULT OnQueryData(portui::LPARAM l);
    void StartFence(const std::vector<fleetbase::VehicleId>& vehicles);
    void Finish();
    void ShowRows();
    void WriteResultRow(int row, const CFenceMultiSearch::Row& r);
    void Renumber();
    void EnableLists(bool on);
    void OnFenceClick(portui::NMHDR* hdr);
    void OnFenceRightClick();
    void OnResultRightClick();
    void WriteFenceRow(int row, const FenceTimeEntry& e);
    void Layout();

    ITrackReplayLinks& replay_;
    portui::CListCtrl fences_, results_;
    portui::CDateTimeCtrl beginDate_, beginTime_, endDate_, endTime_;
    CDlgDevTree tree_;
    CDlgPaneMap* mapPane_ = nullptr;
    std::unique_ptr<CDlgDevCombobox> searchBox_;
    std::unique_ptr<CDevTrackInFenceSearch> search_;
    std::vector<std::unique_ptr<FenceTimeEntry>> entries_;  // owned by their rows (item data)
    CFenceMultiSearch state_;
    int nextFenceId_ = 30000;
    int lastFenceRow_ = -1, lastResultRow_ = -1;
};
