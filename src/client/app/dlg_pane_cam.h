#pragma once
// The tool pane under the device tree: a row of tabs (the panes of layout switches 9
// to 12) over the page of the selected tab; the page windows belong to later parts
// and are kept as placeholders. Collapsed it keeps only its tab strip.
#include <functional>
#include <memory>
#include <vector>

#include "pane_placeholder.h"
#include "client/devtree/dialogs/dlg_dev_status.h"
#include "port/ui/portui.h"

namespace fdapp {

class CDlgPaneNav;

class CDlgPaneCam : public portui::CDialog {
public:
    explicit CDlgPaneCam(portui::CWnd* parent = nullptr);
    ~CDlgPaneCam() override;
    void SetOwnerNav(CDlgPaneNav* nav) { nav_ = nav; }
    void Start();
    void SetPtzChannel(int deviceId, int channel, int extra);
    void SetStatusDevice(int deviceId);
    int ptzDevice() const { return ptzDevice_; }
    int statusDevice() const { return statusDevice_; }
    // The layout panes whose tabs are shown (9 PTZ, 10 colour, 11 status, 12 talk).
    std::vector<int> ShownTabs() const;
    int currentTab() const { return current_; }
    void SelectTab(int pane);
    std::function<void(int pane, const QRect& page)> onLayout;  // the selected tab's page area (pane 0: all hidden)

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;

private:
    void Layout();
    CDlgPaneNav* nav_ = nullptr;
    std::unique_ptr<CDlgDevStatus> page_;
    int current_ = 9;
    int ptzDevice_ = 0, ptzChannel_ = 0, statusDevice_ = 0;
};

}  // namespace fdapp
