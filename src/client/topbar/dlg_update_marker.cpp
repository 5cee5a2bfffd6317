/*
 * Shows a marker's points as an editable table, one row per longitude/latitude pair, with a radius
 * column for circles. Coordinates travel as two comma-separated strings: SetPoints stores them,
 * OnInitDialog splits them into rows, and OnOK joins the edited cells back into the same members.
 * SetPoints therefore has to run before the dialog initialises.
 */
#include "dlg_update_marker.h"

#include "topbar_templates.h"
#include "topbar_texts.h"

namespace fdtopbar {

using namespace portui;

namespace {
constexpr int kCircle = 10;
}

CDlgUpdateMarker::CDlgUpdateMarker(CWnd* parent) : CDlgPopupBase(TopbarTemplate(IDD_UPDATE_MARKER), parent) {
}

void CDlgUpdateMarker::SetPoints(const QString& longitudes, const QString& latitudes, int type, int radius) {
    lngs_ = longitudes;
    lats_ = latitudes;
    type_ = type;
    radius_ = radius;
}

// Pairs end at the shorter list, so 3 longitudes with 2 latitudes give 2 rows; a circle keeps only
// its centre. An empty string still splits into one empty part and counts as 1.
int CDlgUpdateMarker::RowCount(const QString& longitudes, const QString& latitudes, int type) {
    const int pairs = int(std::min(longitudes.split(QLatin1Char(',')).size(), latitudes.split(QLatin1Char(',')).size()));
    return type == kCircle ? std::min(pairs, 1) : pairs;
}

BOOL CDlgUpdateMarker::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    SetWindowText(Text(82310));
    ok_.SubclassDlgItem(1, this);
    cancel_.SubclassDlgItem(2, this);
    ok_.SetWindowText(Text(10001));
    cancel_.SetWindowText(Text(10003));
    list_.SubclassDlgItem(1554, this);
    list_.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // Columns come first because FillPoints writes into columns 1 to 3.
    InsertColumns();
    FillPoints();
    return TRUE;
}

void CDlgUpdateMarker::InsertColumns() {
    const int w = (list_.GetClientRect().width() - 12) / 4;
    list_.InsertColumn(0, Text(82309), LVCFMT_CENTER, w);
    list_.InsertColumn(1, Text(20008), LVCFMT_CENTER, w);
    list_.InsertColumn(2, Text(20009), LVCFMT_CENTER, w);
    list_.InsertColumn(3, type_ == kCircle ? Text(82308) : QString(), LVCFMT_CENTER, w);
}

void CDlgUpdateMarker::FillPoints() {
    const QStringList lng = lngs_.split(QLatin1Char(',')), lat = lats_.split(QLatin1Char(','));
    const int rows = RowCount(lngs_, lats_, type_);
    for (int i = 0; i < rows; ++i) {
        const QString head = type_ == kCircle ? Text(82307) : Text(82309) + QString::number(i + 1);
        list_.InsertItem(i, head);
        // Indexing is in range because RowCount never exceeds the shorter list.
        list_.SetItemText(i, 1, lng[i]);
        list_.SetItemText(i, 2, lat[i]);
        list_.SetEdit(i, 1);
        list_.SetEdit(i, 2);
        if (type_ == kCircle) {
            list_.SetItemText(i, 3, QString::number(radius_));
            list_.SetEdit(i, 3);
        }
    }
}

void CDlgUpdateMarker::OnOK() {
    QStringList lng, lat;
    const int rows = list_.GetItemCount();
    for (int i = 0; i < rows; ++i) {
        lng << list_.GetItemText(i, 1);
        lat << list_.GetItemText(i, 2);
    }
    lngs_ = lng.join(QLatin1Char(','));
    lats_ = lat.join(QLatin1Char(','));
    // Only circles fill column 3; for other types the blank cell converts to 0, as does text that
    // is not a whole number.
    radius_ = rows > 0 ? list_.GetItemText(rows - 1, 3).trimmed().toInt() : 0;
    CDlgPopupBase::OnOK();
}

}  // namespace fdtopbar
