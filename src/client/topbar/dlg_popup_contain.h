#pragma once
// A small popup that hosts one child page chosen by its dialog id; the only page it
// hosts is the alarm shield settings (254). The popup fits itself around the page
// below its title bar and ends when the page says it is done.
#include <memory>

#include "foundation/controls/dlg_popup_base.h"

namespace fdalarm {
class IAlarmEdition;
}

namespace fdtopbar {

inline constexpr portui::UINT IDD_POPUP_CONTAIN = 454;
inline constexpr portui::UINT kContentAlarmShield = 254;

class CDlgPopupContain : public fdui::CDlgPopupBase {
public:
    // `edition` goes to the alarm shield page (optional, outlives the popup).
    explicit CDlgPopupContain(portui::CWnd* parent = nullptr, fdalarm::IAlarmEdition* edition = nullptr);
    ~CDlgPopupContain() override;

    void SetContentID(portui::UINT id) { contentId_ = id; }
    portui::CWnd* content() const { return pane_.get(); }

    portui::BOOL OnInitDialog() override;
    void OnSizeEx(portui::UINT type, int cx, int cy) override;
    void OnDestroy() override;

private:
    void FitToPane();

    std::unique_ptr<portui::CDialog> pane_;
    portui::UINT contentId_ = 0;
    bool fitting_ = false;
    fdalarm::IAlarmEdition* const edition_;
};

// Runs the popup modally with the alarm shield page of `edition` (the further-functions
// popup, the settings menu and the event pane open it so).
void RunAlarmShieldSettings(portui::CWnd* parent, fdalarm::IAlarmEdition* edition);

}  // namespace fdtopbar
