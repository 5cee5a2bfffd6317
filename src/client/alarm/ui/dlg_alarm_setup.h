#pragma once
// The alarm linkage setup window: for one vehicle and one alarm type at a time, what
// the client does when that alarm arrives (video, sound, the handling window, map
// lock, recording, automatic close, pictures), on which channels, and when the type
// is armed. The alarm plug-ins keep the settings; this window edits one working record.
#include <QtCore/QString>

#include <memory>
#include <vector>

#include "alarm_action_form.h"
#include "alarm_setup_services.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/dlg_popup_base.h"
#include "port/ui/portui.h"

class CDlgDevCombobox;

class CDlgAlarmSetup : public fdui::CDlgPopupBase {
public:
    static constexpr portui::UINT IDD = 189;
    static constexpr portui::UINT kTree = 1004, kTypeCombo = 1230, kSoundCombo = 1118, kListen = 1135,
                                  kOpenFolder = 1089, kSave = 1051, kSaveCopy = 1194, kSetDefault = 1052,
                                  kLoadDefault = 1053, kBegin = 1125, kEnd = 1126;


    // The window asks the alarm plug-ins and the client's message tips, or the given
    // services (which outlive it).
    explicit CDlgAlarmSetup(portui::CWnd* parent = nullptr);
    explicit CDlgAlarmSetup(IAlarmSetupServices& services, portui::CWnd* parent = nullptr);
    ~CDlgAlarmSetup() override;

    portui::BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnDestroy() override;

    // A vehicle chosen by the operator (tree click or search box).
    bool SelectVehicle(fleetbase::VehicleId vehicle);
    bool Save();
    void SaveAndCopy();
    void SetAsDefault();
    void LoadDefault();
    void ChangeType(int index);
    void ReadSounds();

    // The form's values as the controls hold them.
    alarmform::Values ReadForm() const;
    void ShowForm(const alarmform::Values& v);
    fleetbase::VehicleId SelectedVehicle() const { return vehicle_; }
    bool Changed() const { return changed_; }
    const _tagAlarmActionParam& Working() const { return working_; }
    const std::vector<_tagAlarmLinkInfo>& Types() const { return types_; }

private:
    void LoadTypes();
    void SetupChannels();
    void FollowChecks();
    void EnableEditing(bool on);
    void ShowProblem(const alarmform::Problem& p);
    bool AskToSave();
    int MaxPictures() const;
    int Channels() const;
    bool Collect(_tagAlarmActionParam& out, bool quiet);

    IAlarmSetupServices& services_;
    fleetbase::VehicleId vehicle_;  // none while no vehicle is chosen
    std::vector<_tagAlarmLinkInfo> types_;
    int currentType_ = -1;
    _tagAlarmActionParam working_{};
    bool changed_ = false;
    bool loading_ = false;
    QString chosenSound_;
    portui::CTreeCtrl tree_;
    portui::CImageList images_;
    std::unique_ptr<CDlgDevCombobox> search_;
};
