#include "alarm_plugins.h"

#include "alarm_plugin_mgr.h"

namespace {

class CHostAlarmPlugins : public IAlarmPlugins {
public:
    int GetAlarmHandle(const _tagGPSVehicleAlarm& a) override {
        return CAlarmPluginMgr::Instance().GetAlarmHandle(alarmrec::View(a), &a);
    }
    int AlarmProcess(int kind, const _tagGPSVehicleAlarm& a) override {
        return CAlarmPluginMgr::Instance().AlarmProcess(kind, &a);
    }
    void GetDevAction(const _tagGPSVehicleAlarm& a, _tagAlarmActionParam& q) override {
        CAlarmPluginMgr::Instance().GetDevAction(alarmrec::View(a), &q);
    }
    int AlarmPicUpload(const _tagGPSVehicleAlarm& a) override { return CAlarmPluginMgr::Instance().AlarmPicUpload(&a); }
};

}  // namespace

IAlarmPlugins& HostAlarmPlugins() {
    static CHostAlarmPlugins host;
    return host;
}
