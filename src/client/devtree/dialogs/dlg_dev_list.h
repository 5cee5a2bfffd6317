#pragma once
// The device picker: a modal fleet tree with a device search box above it. In
// multi-select mode the operator ticks vehicles and gets their ids (in tree order);
// in single-select mode the operator picks one vehicle or one channel.
#include <list>
#include <memory>

#include "foundation/controls/check_tree_ctrl.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"

class CDlgDevCombobox;

class CDlgDevList : public fdui::CDlgPopupBase {
public:
    enum { IDD = 190 };
    static constexpr portui::UINT IDC_TREE = 1001, IDC_COMBO = 1036;
    static constexpr portui::UINT WM_DEVCOMBO_SELCHANGE = 0x1633, WM_DEVCOMBO_SELENDOK = 0x1634;

    explicit CDlgDevList(portui::CWnd* parent = nullptr);
    ~CDlgDevList() override;

    int m_bMultiSelect = 1;  // 1: check boxes, the ticked vehicles are the result
    int m_bShowChannels = 1;
    std::list<int> m_lstCheckedDevs;  // multi-select result: vehicle ids, in tree order
    int m_nChosenId = 0;              // single-select result: the vehicle id
    int m_nChosenChannel = -1;        // the channel index, -1 when a vehicle was chosen

    // Selects the vehicle's item (a device picked in the search box).
    portui::LRESULT SelectDevice(int vehicleId);
    void CollectChecked();
    fdui::CDGTreeCtrl& Tree() { return tree_; }

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    void FillGroupsOnly();
    void OnDblClk();

    fdui::CDGTreeCtrl tree_;
    portui::CImageList images_, states_;
    fdui::CCxTextButton ok_, cancel_;
    std::unique_ptr<CDlgDevCombobox> search_;
    bool released_ = false;
};

// Collects the ids of the ticked vehicles below `root`, in tree order: a non-vehicle
// item is descended into, a vehicle item is not.
void CollectCheckedVehicles(fdui::CDGTreeCtrl& tree, portui::HTREEITEM root, std::list<int>& out);
// The check-box state images of the fleet trees (13-pixel images, the tree's
// background as mask colour).
void InitTreeStateImages(portui::CImageList& states, portui::COLORREF background);
