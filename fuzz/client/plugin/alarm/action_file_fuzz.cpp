// Feeds arbitrary bytes to the action-file readers of both plug-ins: the current
// files, the older files that are converted, and the custom plug-in's files.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "client/plugin/alarm/common/arm_action.h"
#include "client/plugin/alarm/custom/custom_action.h"
#include "client/plugin/alarm/shared/plugin_module.h"
#include "port/paths.h"

namespace {

// The folder is made on first use, and the same step points the plug-in singleton at it, so this
// has to run before a store loads. The path is widened byte by byte, which suits an ASCII path
// only.
const std::string& Folder() {
    static const std::string folder = [] {
        std::string dir = port::MakePrivateTempDir("alertplug-fuzz");
        alertplug::CPluginModule::Instance().SetActionFolder(std::u16string(dir.begin(), dir.end()));
        return dir;
    }();
    return folder;
}

void Put(const std::string& name, const uint8_t* data, size_t size) {
    // The stream is a temporary, so it closes at the end of the statement and the file is complete
    // before Load reads it.
    std::ofstream(Folder() + name, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                           static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = Folder();
    // The first byte picks the files; the rest is their content.
    if (size < 1) return 0;
    const uint8_t pick = data[0];
    ++data;
    --size;
    // Only one file of each current and older pair is written below, so one left from the previous
    // input would be loaded beside this input's files.
    for (const char* name : {"action", "default", "action_ex", "default_ex", "libalertplug_action",
                             "libalertplug_default"}) {
        std::remove((folder + name).c_str());
    }
    // Bit 0 picks the action file and bit 1 the default file: a first byte of 2 writes action_ex
    // and default.
    Put((pick & 1) ? "action" : "action_ex", data, size);
    Put((pick & 2) ? "default" : "default_ex", data, size);
    Put("libalertplug_action", data, size);
    Put("libalertplug_default", data, size);

    alertplug::common::CArmAction store;
    store.Load();
    for (const auto& [id, record] : store.DevRecords()) {
        for (const _tagAlarmAction& slot : record.slots) {
            // The last byte has to be zero in each slot, whatever the file held, so that the sound
            // name ends inside its array.
            if (slot.szSound[31] != '\0') __builtin_trap();
        }
    }
    alertplug::custom::CCustomAlarmAction custom;
    custom.Load();
    (void)custom.GetDevRecord(fleetbase::VehicleId(0));
    return 0;
}
