#pragma once
// The PTZ, colour and talk pages of the tool pane under the device tree. They are
// made as children of the tool pane; the page of the selected tab (the tab table's
// panes, tool_pane_tabs.h) covers the tool pane's page area, the others are hidden.
//
//   CToolPanePages pages;
//   pages.Create(toolPane);
//   toolPane->Link(&pages);  // the tool pane places them
#include <memory>

#include "dlg_pane_cam.h"
#include "dlg_voip.h"
#include "tool_pane_tabs.h"
#include "client/video/dlg_pane_color.h"
#include "client/video/dlg_pane_ptz.h"

class CToolPanePages final : public fdapp::IToolPaneLayout {
public:
    static constexpr int kPanePtz = fdapp::kToolPanePtz, kPaneColor = fdapp::kToolPaneColor,
                         kPaneTalk = fdapp::kToolPaneTalk;

    CToolPanePages();
    ~CToolPanePages() override;
    CToolPanePages(const CToolPanePages&) = delete;
    CToolPanePages& operator=(const CToolPanePages&) = delete;

    // Makes the three pages (hidden) inside `toolPane`; false when one could not be made.
    bool Create(portui::CWnd* toolPane);
    void Destroy();
    // Shows the page of `pane` over `page` (its area in the tool pane), hides the rest.
    void Place(int pane, const QRect& page);
    void OnLayout(int pane, const QRect& page) override { Place(pane, page); }

    CDlgPanePtz* ptz() const { return ptz_.get(); }
    CDlgPaneColor* color() const { return color_.get(); }
    CDlgVoIP* voip() const { return voip_.get(); }
    // The page shown now (0: none of these).
    int shown() const { return shown_; }

private:
    std::unique_ptr<CDlgPanePtz> ptz_;
    std::unique_ptr<CDlgPaneColor> color_;
    std::unique_ptr<CDlgVoIP> voip_;
    int shown_ = 0;
};
