#pragma once
// The device configuration frame: the fleet tree on the left with a vehicle search box
// above it, one configuration page on the right. Choosing a vehicle loads its
// settings into the page; before the tree leaves a vehicle the page keeps its edits.
// Page 1 is the fuel-sensor calibration table; other page numbers have no page.
#include <memory>

#include "client/devtree/dialogs/dlg_dev_tree.h"
#include "foundation/controls/dlg_popup_base.h"

class CDlgDevCombobox;

namespace fdcfg {

class CDlgDevConfig : public fdui::CDlgPopupBase {
public:
    enum { IDD = 359 };
    static constexpr int kPageOilResistance = 1;

    explicit CDlgDevConfig(portui::CWnd* parent = nullptr);
    ~CDlgDevConfig() override;

    void SetActivePage(int page) { pageNumber_ = page; }

    int OnCreateEx(void* createParams) override;
    portui::BOOL OnInitDialog() override;
    void OnDestroy() override;

    CDevConfigBase* page() const { return page_.get(); }
    CDlgDevTree* tree() const { return tree_.get(); }
    CDlgDevCombobox* combo() const { return combo_.get(); }

private:
    std::unique_ptr<CDlgDevTree> tree_;
    std::unique_ptr<CDevConfigBase> page_;
    std::unique_ptr<CDlgDevCombobox> combo_;
    int pageNumber_ = 1;
};

// The top bar's fuel-sensor table command: the frame on page 1, modal.
int RunDevConfigFuel(portui::CWnd* parent);

}  // namespace fdcfg
