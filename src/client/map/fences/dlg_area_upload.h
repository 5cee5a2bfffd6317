#pragma once
// Sends map fences to terminals that enforce them on board: the checked fences go
// into one area file, the file is uploaded to the platform once, and each checked
// online device is told in turn to fetch it. Per-device progress and failures are
// shown in the device's row.
#include <QtCore/QString>

#include <string>

#include "client/devcmd/cmd_target.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "fleetbase/map/map_records.h"
#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/ole_drop_target_ex.h"
#include "platlink/platlink.h"

inline constexpr portui::UINT IDD_DLG_AREA_UPLOAD = 460;
inline constexpr portui::UINT WM_AREA_SERVER_UPLOAD = 0x1D00, WM_AREA_DEVICE_UPLOAD = 0x1D01;

class CDlgAreaUpload : public fdui::CDlgPopupBase {
public:
    enum Column { kName = 0, kKind = 1, kProgress = 2, kStatus = 3, kResult = 4 };

    explicit CDlgAreaUpload(portui::CWnd* parent = nullptr);
    ~CDlgAreaUpload() override;

    // The area devices of the target: of every vehicle, of a group and its sub-groups,
    // of a virtual group's or a vehicle's vehicles, or the device; `clear` empties the
    // list first.
    void AddDevices(const fddevcmd::CmdTarget& target, bool clear);
    void AddDeviceRow(fleetbase::DeviceId device);
    void AddMarkerRow(const _tagGPSMapMarker& marker);
    void UpdateMarkerRow(const _tagGPSMapMarker& marker);
    void DeleteMarkerRow(int markerId);
    bool IsBusy(bool tell) const;
    // Writes the checked fences into the area file; true when one was written.
    bool WriteAreasXml();
    const std::string& AreaFilePath() const { return path_; }
    // Shows the area file's folder in the desktop's file manager.
    void ShowAreaFile();

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

    portui::CListCtrl& Markers() { return markers_; }
    portui::CListCtrl& Devices() { return devices_; }
    QString StatusText() const { return GetDlgItemText(1163); }

private:
    portui::LRESULT OnServerUpload(portui::WPARAM w, portui::LPARAM l);
    portui::LRESULT OnDeviceUpload(portui::WPARAM w, portui::LPARAM l);
    void UpdatePath();
    void NextDevice();
    void StartDeviceUpload(int row);
    void StopServerUpload();
    void StopDeviceUpload();
    void EnableControls(bool on);
    void InvertChecks(portui::CListCtrl& list);
    void OnDeviceMenu();
    void DeleteDeviceRows(bool all);
    void AddVehicleDevices(uint32_t vehicle);
    void WriteMarkerTexts(int row, const _tagGPSMapMarker& m, bool fromRecord);
    portui::LRESULT OnDragOver(portui::WPARAM info);
    portui::LRESULT OnDrop(portui::WPARAM info);

    portui::CListCtrl markers_, devices_;
    portui::CImageList icons_;  // the device state images
    PLATLINK_HANDLE server_ = 0, device_ = 0;
    int current_ = -1;
    unsigned int destValue_ = 0;
    std::string destName_;
    int lastPercent_ = -1;
    std::string path_;
    fdui::COleDropTargetEx drop_, listDrop_;  // the dialog and its device list
};
// The tree-item drag format of the device tree ({int kind, int id}).
portui::UINT DevNodeDragFormat();
