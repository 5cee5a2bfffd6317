#pragma once
// The device picker: a modal fleet tree with a device search box above it. In
// multi-select mode the operator ticks vehicles and gets their ids (in tree order);
// in single-select mode the operator picks one vehicle or one channel.
// A large fleet fills the tree a slice at a time: the window answers meanwhile, ticks
// given to items whose children are not in yet reach those children when they come,
// a device picked in the search box is selected once its item is in, and OK waits for
// the last item before it collects the result.
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/check_tree_ctrl.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"

class CDlgDevCombobox;

class CDlgDevList : public fdui::CDlgPopupBase {
public:
    enum { IDD = 190 };
    static constexpr portui::UINT IDC_TREE = 1001, IDC_COMBO = 1036;
    static constexpr portui::UINT WM_DEVCOMBO_SELCHANGE = 0x1633, WM_DEVCOMBO_SELENDOK = 0x1634;
    static constexpr portui::UINT WM_TREE_CHECK = 0x1635;  // the tree's check message (item, state index)
    // Fleets of at least this many vehicles are filled a slice at a time, smaller ones at once.
    static constexpr int kSlicedFillFrom = 2000;

    explicit CDlgDevList(portui::CWnd* parent = nullptr);
    ~CDlgDevList() override;

    int m_bMultiSelect = 1;  // 1: check boxes, the ticked vehicles are the result
    int m_bShowChannels = 1;
    std::list<fleetbase::VehicleId> m_lstCheckedDevs;  // multi-select result: the vehicles, in tree order
    fleetbase::VehicleId m_nChosenId;                  // single-select result: the vehicle (none: none)
    int m_nChosenChannel = -1;        // the channel index, -1 when a vehicle was chosen
    int m_nSlicedFillFrom = kSlicedFillFrom;

    // Selects the vehicle's item (a device picked in the search box); while the tree
    // fills, as soon as the item is in.
    portui::LRESULT SelectDevice(fleetbase::VehicleId vehicle);
    // The tree is still being filled (or what waited for its end has not run yet).
    bool Filling() const { return filling_; }
    void CollectChecked();
    fdui::CDGTreeCtrl& Tree() { return tree_; }

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    void FillGroupsOnly();
    void OnDblClk();
    void OnFillDone();
    void ReleaseTree();

    fdui::CDGTreeCtrl tree_;
    portui::CImageList images_, states_;
    fdui::CCxTextButton ok_, cancel_;
    std::unique_ptr<CDlgDevCombobox> search_;
    bool released_ = false;
    // while the tree fills: the ticks given so far (item, state index), in order, the
    // vehicle to select once it is in, OK pressed
    std::vector<std::pair<portui::HTREEITEM, int>> ticks_;
    fleetbase::VehicleId pendingSelect_;
    bool okPending_ = false;
    bool filling_ = false;  // until the fill's end was handled here
    // the fill's end may come after this window is gone
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Collects the ids of the ticked vehicles below `root`, in tree order: a non-vehicle
// item is descended into, a vehicle item is not.
void CollectCheckedVehicles(fdui::CDGTreeCtrl& tree, portui::HTREEITEM root, std::list<fleetbase::VehicleId>& out);
// The check-box state images of the fleet trees (13-pixel images, the tree's
// background as mask colour).
void InitTreeStateImages(portui::CImageList& states, portui::COLORREF background);
