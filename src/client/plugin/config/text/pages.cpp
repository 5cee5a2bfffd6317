/*
 * Maps a page key to a new page object owned by the caller; its window is created later, in
 * CDlgSetup::OnCreate.
 */
#include "pages.h"

namespace cfgtext {

std::unique_ptr<CDlgCfgBase> MakePage(int key, portui::CWnd* parent) {
    switch (key) {
    case 0: return std::make_unique<CDlgNetSet>(parent);
    case 1: return std::make_unique<CDlgVideoSetup>(parent);
    case 2: return std::make_unique<CDlgAlarmSetup>(parent);
    case 3: return std::make_unique<CDlgControlSetup>(parent);
    case 4: return std::make_unique<CDlgPtzSetPage>(parent);
    case 5: return std::make_unique<CDlgUserSafeSetup>(parent);
    case 6: return std::make_unique<CDlgStopOverTime>(parent);
    case 7: return std::make_unique<CDlgAboutSetup>(parent);
    case 8: return std::make_unique<CDlgOtherSetup>(parent);
    case 9: return std::make_unique<CDlgUserData>(parent);
    // A key outside 0 to 9 gives no page, and CDlgSetup::OnCreate skips it.
    default: return nullptr;
    }
}

}  // namespace cfgtext
