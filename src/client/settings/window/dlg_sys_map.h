#pragma once
// The map settings page: map type, speed unit and GPS position correction. The map
// types come from the map-type file when it defines any, else from a built-in list.
// A new map type needs a restart. Each time the page shows, its fields show the stored
// values again.
#include "page_base.h"

namespace fdsettings {

class CDlgSysMap : public CSettingsPage {
public:
    enum { IDD = 399 };
    enum : portui::UINT {
        IDC_TYPE_LABEL = 1049, IDC_TYPE = 1050, IDC_UNIT_LABEL = 1226, IDC_UNIT = 1227, IDC_GPS_FIX = 1070,
        IDC_GPS_FIX_HINT = 1591, IDC_ACCELERATE = 1072, IDC_BROWSER_LABEL = 1052, IDC_BROWSER = 1055
    };

    explicit CDlgSysMap(ISettingsHost& host);
    ~CDlgSysMap() override;

    int mapTypeAtOpen() const { return typeAtOpen_; }

    portui::BOOL OnInitDialog() override;
    void ReadValues() override;

private:
    void FillTypes();
    void OnTypeChanged();
    void OnSave();

    int typeAtOpen_ = 0;
};

}  // namespace fdsettings
