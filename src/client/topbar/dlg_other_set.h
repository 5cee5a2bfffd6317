#pragma once
// The further-functions popup: large picture buttons for alarm linkage, alarm
// shields, system settings, recording settings, the web client and, in one edition,
// the fence alarm window. Created hidden with the main window, shown by the top bar.
#include <array>
#include <functional>
#include <string>

#include "foundation/controls/cx_button.h"
#include "foundation/controls/dlg_popup_base.h"

namespace fdtopbar {

inline constexpr portui::UINT IDD_DLG_OTHER_SET = 282;

struct OtherSetHooks {
    std::function<int()> accountKind;
    std::function<std::string(int clientTypeMark)> webUrlSession;
};

class CDlgOtherSet : public fdui::CDlgPopupBase {
public:
    explicit CDlgOtherSet(portui::CWnd* parent = nullptr);
    void SetHooks(OtherSetHooks h) { hooks_ = std::move(h); }
    void ApplyUserRights();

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
    OtherSetHooks hooks_;
};

}  // namespace fdtopbar
