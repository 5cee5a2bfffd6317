#pragma once
// The administrative region browser: a tree of the top-level regions and their
// direct children with three-state check boxes, and the list of regions shown on
// the map. Checking a region shows its leaves and saves the pick.
#include "fence_pane_links.h"
#include "foundation/controls/check_tree_ctrl.h"
#include "foundation/controls/dlg_popup_base.h"

inline constexpr portui::UINT IDD_DLG_ADMIN_REGION = 465;
inline constexpr portui::UINT WM_REGION_CHECK = 0x1408;          // wParam tree item, lParam state
inline constexpr portui::UINT WM_EVENT_REGIONS_CHANGED = 0x1652;  // to the event pane: wParam shown count

class CDlgAdministrativeRegion : public fdui::CDlgPopupBase {
public:
    // links: the event pane's region list (optional: without it only this window
    // follows the pick)
    CDlgAdministrativeRegion(IRegionListLinks* links, portui::CWnd* parent);
    ~CDlgAdministrativeRegion() override;

    portui::BOOL OnInitDialog() override;
    void OnCancel() override;

    fdui::CMutiTreeCtrl& Tree() { return tree_; }
    portui::CListCtrl& List() { return list_; }
    portui::LRESULT OnCheck(portui::WPARAM item, portui::LPARAM state);
    IRegionListLinks* Links() const { return links_; }
    // The list's text of a cell (the shown region of the row).
    static QString CellText(int row, int column);

private:
    void FillTree();

    IRegionListLinks* links_;
    fdui::CMutiTreeCtrl tree_;
    portui::CListCtrl list_;
    portui::CImageList checks_;
};
