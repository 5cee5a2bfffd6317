#pragma once
// A stand-in for the alarm plug-ins' store, the picker and the questions of the alarm
// linkage windows: it answers with what the test set and records what the windows store.
#include <QtCore/QString>

#include <utility>
#include <vector>

#include "client/alarm/ui/alarm_setup_services.h"

namespace fdtest {

class FakeAlarmSetupServices : public IAlarmSetupServices {
public:
    std::vector<_tagAlarmLinkInfo> types;             // what LinkInfo answers
    std::vector<fleetbase::VehicleId> picked;         // what PickDevices answers
    int answer = portui::IDCANCEL;                    // what Ask answers
    std::vector<_tagAlarmActionParam> saved, defaults;  // SetAction (each record), SetDefault
    std::vector<int> updated, asked;                  // UpdateAction's types, Ask's texts
    std::vector<std::pair<QString, int>> sounds;
    int reloads = 0;

    std::vector<_tagAlarmLinkInfo> LinkInfo(fleetbase::VehicleId) override { return types; }
    void GetAction(const _tagAlarmLinkInfo&, _tagAlarmActionParam&) override {}
    void SetAction(const _tagAlarmLinkInfo&, int count, const _tagAlarmActionParam* records) override {
        saved.insert(saved.end(), records, records + count);
    }
    void GetDefault(const _tagAlarmLinkInfo&, _tagAlarmActionParam&) override {}
    void SetDefault(const _tagAlarmLinkInfo&, const _tagAlarmActionParam& record) override {
        defaults.push_back(record);
    }
    void UpdateAction(const _tagAlarmLinkInfo& key, const _tagAlarmActionParam&) override {
        updated.push_back(key.nType);
    }
    void ReloadActions() override { ++reloads; }
    void PlaySound(const QString& file, int times) override { sounds.emplace_back(file, times); }
    std::vector<fleetbase::VehicleId> PickDevices(portui::CWnd*) override { return picked; }
    int Ask(int textId, int) override {
        asked.push_back(textId);
        return answer;
    }

    // a link type named `name`
    static _tagAlarmLinkInfo Type(int type, const std::u16string& name) {
        _tagAlarmLinkInfo i{};
        i.nType = type;
        std::copy(name.begin(), name.end(), i.szName);
        return i;
    }
};

}  // namespace fdtest
