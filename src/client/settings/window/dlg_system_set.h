#pragma once
// The settings popup: the general, video and (with the map shown) map pages in the
// page frame, run modally from the top bar's menus and the further-functions popup.
// When it goes with a restart pending, the program restarts.
#include <memory>

#include "dlg_system_set_max.h"
#include "foundation/controls/dlg_popup_base.h"
#include "settings_host.h"

namespace fdsettings {

class CDlgSysParam;
class CDlgSysVideo;
class CDlgSysMap;

class CDlgSystemSet : public fdui::CDlgPopupBase {
public:
    enum { IDD = 396 };

    CDlgSystemSet(portui::CWnd* parent, ISettingsHost& host);
    ~CDlgSystemSet() override;

    CDlgSystemSetMax* GetFrame() const { return frame_.get(); }
    CDlgSysParam* GetParamPage() const { return param_.get(); }
    CDlgSysVideo* GetVideoPage() const { return video_.get(); }
    CDlgSysMap* GetMapPage() const { return map_.get(); }

    portui::BOOL OnInitDialog() override;
    void OnDestroy() override;

private:
    ISettingsHost& host_;
    std::unique_ptr<CDlgSysParam> param_;
    std::unique_ptr<CDlgSysVideo> video_;
    std::unique_ptr<CDlgSysMap> map_;
    std::unique_ptr<CDlgSystemSetMax> frame_;
};

// Runs the settings popup modally over `mainWnd`, the program's main window, which
// is the settings host (a window inside the main window does as well: the first
// window from there up that is a settings host serves). The top bar's System menu
// "Settings" entry and the further-functions popup call this. Returns the dialog's
// result, or -1 when no settings host is found (nothing is shown; the log says so).
int RunSystemSet(portui::CWnd* mainWnd);
int RunSystemSet(portui::CWnd* parent, ISettingsHost& host);

}  // namespace fdsettings
