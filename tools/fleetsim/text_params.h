#pragma once
// The text-parameter device model: groups of key-value settings kept per device, read and written through the transparent configuration command, with its fault switches.
//
// A request record holds `<Parameter><GROUP Action="get|set" Key="value" ...></Parameter>`.
// A get is answered with every key of the group and the device's value; a set keeps the
// values of the keys it names and answers Result="1". FORMAT_S, ORIGINAL_S (which puts
// every group back to its defaults) and CORRECT_S are commands answered with a result;
// CUSTOMDATA_S answers its input in CustomDataOutput. Values are kept per device from
// the first request on, starting at each group's defaults.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fleetsim {

// The reply record (kParamRecord bytes) to a request record of `device` in this
// model's format; nullopt when the record is not in its format.
std::optional<std::vector<uint8_t>> TextParamReply(const std::string& device, int type, const std::vector<uint8_t>& record);
// Forgets the devices' values and switches.
void ClearTextParams();

// Faults of one device's text parameters.
struct TextParamFaults {
    bool resultZero = false;  // sets (custom data too) and commands are refused with Result="0" (nothing kept)
    std::string missingKey;   // this key (without "=") is left out of every get reply
    bool fullReply = false;   // replies fill the whole 1024-byte record, without a terminating zero
    bool noReply = false;     // the device does not answer (the configuration command's switch)
};
void SetTextParamFaults(const std::string& device, const TextParamFaults& faults);

// The value a device keeps for a key of a group (its default before any request);
// nullopt for a key the group does not have.
std::optional<std::string> TextParamValue(const std::string& device, const std::string& group, const std::string& key);
void SetTextParamValue(const std::string& device, const std::string& group, const std::string& key,
                       const std::string& value);
// Every key of a group with the value a device keeps (bytes as they were set), in the
// order the device answers them; empty for a group it does not have.
std::vector<std::pair<std::string, std::string>> TextParamGroup(const std::string& device, const std::string& group);
// The commands (FORMAT_S, ORIGINAL_S, CORRECT_S) a device carried out, oldest first,
// each as the group name and its values ("FORMAT_S SelectDisk=2").
std::vector<std::string> TextParamCommands(const std::string& device);

}  // namespace fleetsim
