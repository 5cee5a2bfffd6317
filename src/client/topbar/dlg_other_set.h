#pragma once
// The further-functions popup: large picture buttons for alarm linkage, alarm
// shields, system settings, recording settings, the web client and, in one edition,
// the fence alarm window. Created hidden with the main window, shown by the top bar.
// The fence alarm window is not made by this system: its button, where its edition
// shows it, is greyed with the reason as its tip.
#include <array>
#include <functional>
#include <string>

#include "foundation/controls/cx_button.h"
#include "foundation/controls/dlg_popup_base.h"
#include "top_tag_host.h"

namespace fdtopbar {

inline constexpr portui::UINT IDD_DLG_OTHER_SET = 282;

class CDlgOtherSet : public fdui::CDlgPopupBase {
public:
    CDlgOtherSet(ITopTagHost& host, portui::CWnd* parent);
    void ApplyUserRights();
    // What the fence alarm button 1008 runs (the top bar's fence bindings).
    void SetFenceBindings(std::function<void()> show) { showFenceBindings_ = std::move(show); }

    portui::BOOL OnInitDialog() override;
    void OnSizeEx(portui::UINT type, int cx, int cy) override;
    fdui::CCxButton& Button(portui::UINT id);
    // The caption under a picture button (its text and tip are the same words).
    portui::CStatic* Caption(portui::UINT buttonId);

private:
    void OnWebClient();
    void LayOut();
    void SyncCaptions();
    fdui::CCxButton alarm_, shield_, system_, record_, web_, fence_;
    std::array<portui::CStatic, 6> captions_;
    ITopTagHost& host_;
    std::function<void()> showFenceBindings_;
};

}  // namespace fdtopbar
