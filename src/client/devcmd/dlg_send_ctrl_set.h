#pragma once
// The confirmation before a control command acts on a vehicle: the operator enters
// the own login password, which travels with the command (as a digest) for the
// server to check. Shows which command on which vehicle is confirmed.
#include <QtCore/QString>

#include <cstdint>
#include <memory>

#include "client/controls/pass_keys.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/dlg_popup_base.h"

namespace fddevcmd {

class CDlgSendCtrlSet : public fdui::CDlgPopupBase {
public:
    enum { IDD = 250 };
    static constexpr portui::UINT IDC_PASSWORD = 1013;
    explicit CDlgSendCtrlSet(portui::CWnd* parent = nullptr);
    ~CDlgSendCtrlSet() override;

    void SetControl(int type, int value) { type_ = type, value_ = value; }
    fleetbase::VehicleId m_vehicleId;  // the vehicle the command acts on (its name in the title)
    // The entered password (after OK); wiped by the destructor. OK refuses a password
    // holding a character the platform's code page has no form for.
    const QString& GetPassword() const { return password_; }
    QString TitleText() const;

    portui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;
    portui::BOOL PreTranslateMessage(portui::MSG* msg) override;

private:
    int type_ = -1, value_ = 0;
    QString password_;
    fdui::CCxTextButton ok_, cancel_;
    // Esc and Enter passed on to the confirmation while it is open: in full screen the
    // program's key filter would otherwise take Esc to leave full screen
    std::unique_ptr<fdclient::CPassKeysHold> passKeys_;
};

// Packs a control command's code: the type in the low 16 bits; the channel (98 for
// the vehicle itself) above for types 9 and 10, the value's low 16 bits for 13, 14
// and 18.
uint32_t PackControlCode(int type, int value, int channel);
// Confirms a packed control command (type and value read back from the code) and
// sends it to the device `deviceIdno`. True when the operator confirmed and the
// platform took it; a command that cannot go (no device, a send the platform client
// refuses at once, a password it cannot carry exactly) is said to the operator here.
bool ConfirmAndSendControl(portui::CWnd* parent, fleetbase::VehicleId vehicleId, const fleetbase::DeviceIdno& deviceIdno,
                           uint32_t code);

}  // namespace fddevcmd
