#pragma once
// Passing one device's edited parameters to several devices: the plug-in saves the
// changed (or all) parameters into a file, the file is uploaded once to the server as
// a parameter file, and the server then sets it on each listed vehicle's main device
// in turn; each row shows its vehicle's progress and result, and a later run skips
// the vehicles already set ("SUCCESS" in the hidden last column).
#include <QtCore/QString>

#include <cstdint>
#include <string>
#include <vector>

#include "cfg_plugin.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"
#include "platlink/platlink.h"

namespace fdcfg {

class CDlgParamerMutConf : public fdui::CDlgPopupBase {
public:
    enum { IDD = 215 };
    static constexpr portui::UINT IDC_LIST = 1104, IDC_CONFIGURE = 1199, IDC_DELETE = 1161, IDC_CLEAR = 1090,
                                  IDC_SELECT = 1092, IDC_GROUP = 1204, IDC_CHANGED = 1202, IDC_ALL = 1203,
                                  IDC_STATUS = 1170;
    static constexpr portui::UINT WM_UPLOAD_MSG = portui::WM_USER + 6404, WM_SETCFG_MSG = portui::WM_USER + 6405,
                                  WM_DEVICES_ADDED = portui::WM_USER + 6406;
    enum Column { kVehicle, kType, kProgress, kState, kMarker };

    explicit CDlgParamerMutConf(portui::CWnd* parent = nullptr);
    ~CDlgParamerMutConf() override;

    void SetPlugin(CPluginDeviceConfigEntity* plugin) { plugin_ = plugin; }
    // The device ids to set (not owned; kept in step with the rows).
    void SetDevices(std::vector<fleetbase::DeviceId>* ids) { ids_ = ids; }
    // Creates this dialog's all-parameters file (private temporary folder) and keeps
    // the changed-parameters path.
    bool SetPaths(const std::wstring& source, const std::wstring& changed);

    portui::BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnDestroy() override;
    // The watch of the running upload or setting: one that hears nothing for the
    // transfer idle limit of the parameter dialog ends as failed (101).
    void OnTimer(portui::UINT_PTR id) override;

    void OnConfigure();
    void OnChangedMode();
    void OnAllMode();
    void OnDelete();
    void OnClear();
    // More vehicles from a device selection whose checked vehicles join the list.
    void OnSelectDevices();

    // The run: idle (nothing running), uploading the file, setting it on one vehicle
    // after the other, or stopping (halted by the operator or by a failure; the next
    // press of the configure button resumes it or, with nothing to resume, ends it).
    enum class RunState { Idle, Uploading, Setting, Stopping };

    portui::CListCtrl& list() { return list_; }
    int mode() const { return mode_; }
    RunState runState() const { return state_; }
    bool running() const { return state_ == RunState::Uploading || state_ == RunState::Setting; }
    // The token the running transfer's messages carry (0: none).
    uintptr_t transferToken() const { return token_; }
    const QString& status() const { return status_; }
    // The row of a vehicle (by its id, the rows' item data); -1 when none.
    int RowOfVehicle(fleetbase::VehicleId vehicleId) const;

private:
    enum class Resume { None, Upload, Setting };

    void StopRun();
    void ResumeRun();
    void StartUpload();
    void StartDeviceLoop();
    void NextDevice();
    void Finish();
    // How many listed vehicles hold the parameters and how many do not.
    QString Summary() const;
    void OnUploadMsg(uintptr_t token, int type, int param);
    void OnSetMsg(uintptr_t token, int type, int param);
    void ResetRowsForMode();
    void ResetRows(bool onlyUnset);
    void EnableControls(bool enable);
    void SetCaption(bool running);
    void SetStatus(const QString& text);
    void FillRows();
    // `added`: a row that the select-devices button brought (its type column also
    // counts vehicle attribute 55 as "MDVR").
    void AddRow(fleetbase::DeviceId deviceId, bool added = false);
    void OnDevicesAdded();
    void StopUpload();
    void StopSetting();
    // A message of the running transfer came (or it started): its watch starts again.
    void Touch();
    const std::wstring& ModeFile() const { return mode_ == 0 ? changedPath_ : allPath_; }

    CPluginDeviceConfigEntity* plugin_ = nullptr;
    std::vector<fleetbase::DeviceId>* ids_ = nullptr;
    unsigned int serverFileId_ = 0;
    char serverFileName_[260] = {};
    PLATLINK_HANDLE uploadHandle_ = 0, setHandle_ = 0;
    RunState state_ = RunState::Idle;
    Resume resume_ = Resume::None;
    // the token the running upload's or setting's messages carry (0: none); a message
    // with another token is of a transfer that was stopped and is dropped
    uintptr_t token_ = 0;
    // the vehicle whose main device the running setting is for
    fleetbase::VehicleId settingVehicle_;
    static constexpr portui::UINT_PTR kTimerIdle = 7;
    int64_t lastMsgMs_ = 0;
    // the highest progress of the running setting (-1: none yet); only a progress that
    // advanced counts as heard, a repeated one keeps nothing alive
    int setProgress_ = -1;
    // the device loop's position in the rows
    int cursor_ = -1;
    std::wstring allPath_, changedPath_;
    std::string tempFolder_;
    int mode_ = -1, lastMode_ = -1;
    bool noChanges_ = false;
    bool allDone_ = false, changedDone_ = false;
    QString status_;
    portui::CListCtrl list_;
    portui::CImageList images_;
    fdui::CCxTextButton configure_, close_, delete_, clear_, select_;
};

}  // namespace fdcfg
