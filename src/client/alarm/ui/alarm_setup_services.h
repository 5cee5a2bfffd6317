#pragma once
// What the alarm linkage windows (the setup window and the linkage page) need of the
// rest of the client: the alarm plug-ins' stored actions, the sound player, the
// vehicle picker and the questions to the operator.
#include <QtCore/QString>

#include <vector>

#include "client/alarm/alarm_record.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "port/ui/portui.h"

class IAlarmSetupServices {
public:
    virtual ~IAlarmSetupServices() = default;
    // the alarm types the vehicle can link, in the plug-ins' order
    virtual std::vector<_tagAlarmLinkInfo> LinkInfo(fleetbase::VehicleId vehicle) = 0;
    virtual void GetAction(const _tagAlarmLinkInfo& key, _tagAlarmActionParam& record) = 0;
    virtual void SetAction(const _tagAlarmLinkInfo& key, int count, const _tagAlarmActionParam* records) = 0;
    virtual void GetDefault(const _tagAlarmLinkInfo& key, _tagAlarmActionParam& record) = 0;
    virtual void SetDefault(const _tagAlarmLinkInfo& key, const _tagAlarmActionParam& record) = 0;
    virtual void UpdateAction(const _tagAlarmLinkInfo& key, const _tagAlarmActionParam& record) = 0;
    virtual void ReloadActions() = 0;
    virtual void PlaySound(const QString& file, int times) = 0;
    // the vehicles the operator picks (empty when cancelled)
    virtual std::vector<fleetbase::VehicleId> PickDevices(portui::CWnd* parent) = 0;
    // a question; IDOK / IDYES / IDNO / IDCANCEL
    virtual int Ask(int textId, int style) = 0;
};

// The alarm plug-ins' store and the client's message tips (shared, stateless).
IAlarmSetupServices& PluginAlarmSetupServices();
