#pragma once
// The JT/T 808 parameter table of each device, read and written through the transparent configuration command, with its fault switches.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fleetsim {

// The reply record (kParamRecord bytes) to a request record of `device` in this
// model's format; nullopt when the record is not in its format.
std::optional<std::vector<uint8_t>> Jt808ParamReply(const std::string& device, int type, const std::vector<uint8_t>& record);
// Forgets the devices' values and switches.
void ClearJt808Params();

}  // namespace fleetsim
