#pragma once
// The device login entry: the user name and password with which the client logs in
// to a device (SMS commands, changing the device number and the like). The caller
// presets the device and its stored login, runs the dialog modally and takes the two
// texts after OK; with "save" ticked a changed login goes to the device login store.
#include <QtCore/QString>

#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"

class CDlgDevUserInfo : public fdui::CDlgPopupBase {
public:
    enum { IDD = 184 };
    static constexpr portui::UINT IDC_USER = 1012, IDC_PASSWORD = 1013, IDC_SAVE = 1111, IDC_APPLY_ALL = 1112;
    static constexpr int kMaxChars = 6;
    static constexpr char kDefaultUser[] = "tundo";

    explicit CDlgDevUserInfo(portui::CWnd* parent = nullptr);
    ~CDlgDevUserInfo() override;

    // Presets (a vehicle of the tree); an empty user name becomes the default.
    void SetDevUser(fleetbase::VehicleId vehicle, const QString& user, const QString& password);
    // Presets from the device login store (the password from the secret store).
    void PresetFromStore(fleetbase::VehicleId vehicle);
    void SetShowApplyAll(bool show) { showApplyAll_ = show; }

    QString GetUserName() const { return user_; }
    QString GetPassword() const { return password_; }
    bool IsApplyAll() const { return applyAll_ != 0; }

    portui::BOOL OnInitDialog() override;
    void OnOK() override;

private:
    fleetbase::VehicleId vehicle_;
    QString presetUser_, presetPassword_;
    QString user_, password_;
    int applyAll_ = 0;
    bool showApplyAll_ = false;
    fdui::CCxTextButton ok_, cancel_;
};
