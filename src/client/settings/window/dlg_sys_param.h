#pragma once
// The general settings page: automatic login, language, skin style, idle logout,
// picture folder, lost-device hours, GPS refresh period, the input display name and
// seven switches, all numbered settings items. A change of language or skin style
// needs a restart.
#include "client/controls/dlg_row_layout.h"
#include "page_base.h"

namespace fdsettings {

class CDlgSysParam : public CSettingsPage {
public:
    enum { IDD = 397 };
    enum : portui::UINT {
        IDC_AUTO_LOGIN = 1411, IDC_LANG_LABEL = 1047, IDC_LANG = 1039, IDC_SKIN_LABEL = 1057, IDC_SKIN = 1040,
        IDC_LOGOUT_LABEL = 1064, IDC_LOGOUT = 1041, IDC_LOGOUT_UNIT = 1567, IDC_FOLDER_LABEL = 1056,
        IDC_FOLDER = 1001, IDC_BROWSE = 1007, IDC_LOST_LABEL = 1063, IDC_LOST_HOURS = 1002, IDC_LOST_UNIT = 1476,
        IDC_GPS_LABEL = 1066, IDC_GPS_PERIOD = 1004, IDC_GPS_UNIT = 1477, IDC_IO_LABEL = 1065, IDC_IO_NAME = 1003,
        IDC_IO_ENABLE = 1410, IDC_EXPAND_NODE = 1416, IDC_SELECT_ONLINE = 1412, IDC_MULTI_SCREEN = 1414,
        IDC_MULTI_SCREEN_HINT = 1579, IDC_SHOW_CITY = 1413, IDC_EVENT_MENU = 1415, IDC_DEVICE_LOG = 1417,
        IDC_PASSWORD = 1541, IDC_FUEL = 1542, IDC_ABOUT = 1010, IDC_UNUSED = 1546
    };
    // To the top bar: change password, about box, fuel-sensor settings.
    static constexpr portui::UINT kMsgChangePassword = 0x1409, kMsgAbout = 0x1410, kMsgFuelSettings = 0x1411;

    explicit CDlgSysParam(ISettingsHost& host);
    ~CDlgSysParam() override;

    const CDlgRowLayout& rows() const { return rows_; }
    const QString& pictureFolder() const { return folder_; }
    // The folder the browse button chose (as the operator's choice in the browser).
    void SetPictureFolder(const QString& folder);

    portui::BOOL OnInitDialog() override;
    // Shows the stored values (at the start, and each time the window that holds it shows again).
    void ReadValues() override;

private:
    void BuildRows();
    void FillLogoutList();
    void OnIoEnable();
    void OnBrowse();
    void OnSave();
    void SendToTopBar(portui::UINT message);

    CDlgRowLayout rows_;
    fdui::CCxTextButton browse_, password_, fuel_, about_;
    QString folder_;
    int langAtOpen_ = -1;
    bool ioShown_ = true;
    bool v7_ = false;
};

}  // namespace fdsettings
