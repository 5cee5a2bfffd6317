#pragma once
// The text-parameter device model: groups of key-value settings kept per device, read and written through the transparent configuration command, with its fault switches.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fleetsim {

// The reply record (kParamRecord bytes) to a request record of `device` in this
// model's format; nullopt when the record is not in its format.
std::optional<std::vector<uint8_t>> TextParamReply(const std::string& device, int type, const std::vector<uint8_t>& record);
// Forgets the devices' values and switches.
void ClearTextParams();

}  // namespace fleetsim
