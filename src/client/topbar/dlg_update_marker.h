#pragma once
// Corrects the coordinates of a user map object point by point before it is
// submitted: the points are rows of an editable list; OK gives back the edited
// longitude and latitude lists (texts joined by ",") and, for a circle (type 10),
// the radius typed in the centre row.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "client/controls/multi_list_ctrl.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"

namespace fdtopbar {

inline constexpr portui::UINT IDD_UPDATE_MARKER = 414;

class CDlgUpdateMarker : public fdui::CDlgPopupBase {
public:
    explicit CDlgUpdateMarker(portui::CWnd* parent = nullptr);
    void SetPoints(const QString& longitudes, const QString& latitudes, int type, int radius);
    const QString& longitudes() const { return lngs_; }
    const QString& latitudes() const { return lats_; }
    int GetRadius() const { return radius_; }

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    CMultiListCtrl& list() { return list_; }

    // The rows the lists give: pairs until either list ends; a circle shows its centre.
    static int RowCount(const QString& longitudes, const QString& latitudes, int type);

private:
    void InsertColumns();
    void FillPoints();

    QString lngs_, lats_;
    int radius_ = 0;
    int type_ = 3;
    CMultiListCtrl list_;
    fdui::CCxTextButton ok_, cancel_;
};

}  // namespace fdtopbar
