#pragma once
// The search condition pane, the left column of the recording page: vehicle and
// channel, day and time window, location, file kind, recording type and alarm type;
// starts and stops the search, filters what it finds and sends each kept result to
// the page (WM_USER+4098 with a CRecResult record).
#include <QtCore/QDateTime>
#include <QtCore/QRect>

#include <array>
#include <map>
#include <memory>
#include <string>

#include "client/controls/xgroup_box.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/cx_button_kinds.h"
#include "port/ui/portui.h"
#include "rec_file.h"
#include "rec_search.h"

namespace fdrecord {

// Messages from the pane to the page.
inline constexpr portui::UINT kMsgVehicleChosen = portui::WM_USER + 8195;   // 0x2403 (vehicle id)
inline constexpr portui::UINT kMsgSearchStarts = portui::WM_USER + 8196;    // 0x2404 (file type, alarm code)
inline constexpr portui::UINT kMsgAlarmType = portui::WM_USER + 8201;       // 0x2409 (alarm code)
inline constexpr portui::UINT kMsgLoading = portui::WM_USER + 8200;         // 0x2408 (1 show, 0 hide)

// A kept result as the page receives it (lParam, port::AdoptRecord<ResultRecord>).
struct ResultRecord {
    CRecResult rec;
    std::string fullPath;  // local files: the full path
};

class CDlgRecSearchCondition : public portui::CDialog {
public:
    enum { IDD = 339 };
    enum : portui::UINT {
        IDC_VEHICLE = 1133, IDC_PICK = 1015, IDC_DAY = 1326, IDC_BEGIN = 1325, IDC_END = 1324,
        IDC_LOC_DEVICE = 1242, IDC_LOC_STORAGE = 1241, IDC_LOC_LOCAL = 1243, IDC_LOC_DOWNLOAD = 1244,
        IDC_FT_RECORD = 1238, IDC_FT_PICTURE = 1239, IDC_FT_LOG = 1251,
        IDC_RT_NORMAL = 1245, IDC_RT_ALARM = 1246, IDC_RT_ALL = 1203,
        IDC_ALARM = 1545, IDC_SEARCH = 1127,
        IDC_G_VEHICLE = 1249, IDC_G_TIME = 1250, IDC_G_LOCATION = 1247, IDC_G_FILETYPE = 1240,
        IDC_G_RECTYPE = 1248, IDC_G_ALARM = 1252, IDC_L_DAY = 1328, IDC_L_BEGIN = 1323, IDC_L_END = 1070
    };

    explicit CDlgRecSearchCondition(portui::CWnd* parent = nullptr);
    ~CDlgRecSearchCondition() override;

    // From the device tree (through the page): ignored while a search runs.
    void SetSearchDevice(fleetbase::VehicleId vehicleId, int channel);
    // From the track window: day and times of the track, the vehicle by name; starts.
    void SearchFromTrack(const QDateTime& begin, const QDateTime& end, const QString& vehicleName);
    void UpdateFileTypeControls();
    // Hides the download-server location (the page's rights check after login).
    void HideDownloadServer();
    QDateTime GetSearchBeginStamp() const { return beginStamp_; }
    QRect GetLocationRect() const;
    bool IsSearching() const { return search_ != nullptr; }
    // The token the running (or last) search posts its notices with.
    uint64_t searchToken() const { return searchToken_; }

    // The search button (also for tests through the control's click).
    void OnSearch();

    fleetbase::VehicleId vehicleId() const { return vehicleId_; }
    int channel() const { return channel_; }
    int location() const { return location_; }
    int fileType() const { return fileType_; }
    int recordType() const { return recordType_; }

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    portui::BOOL OnCtlColor(portui::CTLCOLOR* cc, portui::CWnd* control, portui::UINT kind) override;
    void OnDestroy() override;

    // The radios whose captions the pane draws itself (edition 18): id, text number.
    static const std::array<std::pair<portui::UINT, int>, 9>& DrawnRadioCaptions();

private:
    // Editions 12 and 18: colours, pictures, and the controls placed from the window
    // position settings.
    void SetupLook();
    void PlaceFromWinPos();
    // The standard look: the groups one under the other across the column's width,
    // each as high as its rows; labels, buttons and radios as wide as their texts
    // (radios that do not fit side by side go one under the other).
    void LayOutColumn(int cx);
    void SetLocation(int location);
    void SetFileType(int fileType);
    void SetRecordType(int recordType);
    void ApplyFileTypeTable();
    void FillAlarmTypes();
    void RefreshVehicle();
    void PickVehicle();
    void StopSearch();
    void EnableControls(bool enable);
    void OnState(const SearchState& state);
    void OnResult(std::unique_ptr<FoundFile> found);
    int SelectedAlarmCode() const;
    void SendToPage(portui::UINT msg, portui::WPARAM w, portui::LPARAM l);

    fleetbase::VehicleId vehicleId_;  // the vehicle searched (none: asked at the search)
    int channel_ = -1;
    fleetbase::DeviceIdno identity_;  // the main device of the vehicle searched
    uint64_t searchToken_ = 0;  // of the running search; a notice with another is dropped
    int location_ = 1;
    int fileType_ = 2;
    int recordType_ = -1;
    int alarmCode_ = 0;  // of the running search
    QDateTime beginStamp_;
    std::unique_ptr<CSearch> search_;
    bool downloadHidden_ = false;
    std::map<portui::UINT, QRect> templatePlaces_;  // the controls' places before any layout
    portui::CDateTimeCtrl day_, begin_, end_;
    portui::CComboBox alarm_;
    std::array<CXGroupBox, 6> groups_;
    fdui::CCxTextButton pickBtn_, searchBtn_;  // edition 18
};

}  // namespace fdrecord
