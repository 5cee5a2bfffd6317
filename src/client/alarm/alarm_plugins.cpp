/*
 * Sends the calls of the IAlarmPlugins interface on to the one CAlarmPluginMgr and makes preview
 * titles from the type text a plug-in writes. A call reaches the manager with the record seen from
 * its byte 32, with the whole record, or with both, and the two pointers must not be swapped.
 */
#include "alarm_plugins.h"

#include "alarm_plugin_mgr.h"
#include "port/codepage.h"

namespace {

class CHostAlarmPlugins : public IAlarmPlugins {
public:
    int GetAlarmHandle(const _tagGPSVehicleAlarm& a) override {
        // The manager takes both forms: the view from byte 32 and the whole 748-byte record.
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
    // Made on the first call and kept to the program's end, so callers may hold the reference. It
    // has no state of its own.
    static CHostAlarmPlugins host;
    return host;
}

// Only the last blank counts: "Over speed 12:30:05" gives "Over speed".
std::wstring PreviewAlarmText(const std::wstring& typeText) {
    const size_t blank = typeText.find_last_of(L' ');
    return blank == std::wstring::npos ? std::wstring() : typeText.substr(0, blank);
}

std::wstring PreviewAlarmText(const _tagGPSVehicleAlarm& alarm) {
    _tagGPSVehicleAlarm copy = alarm;
    // Zeroed, so that a text nobody fills in stays empty, holds no blank and gives an empty title.
    _tagAlarmTypeText typeText{};
    char16_t description[260] = {};
    CAlarmPluginMgr::Instance().FormatAlarmString(alarmrec::View(copy), fleetbase::DeviceId{}, &typeText, description, 260);
    // Ends the text inside the array before the conversion looks for its NUL.
    typeText.szTypeText[259] = 0;
    return PreviewAlarmText(port::Utf16ToWide(typeText.szTypeText));
}
