#include "text_params.h"

namespace fleetsim {

std::optional<std::vector<uint8_t>> TextParamReply(const std::string&, int, const std::vector<uint8_t>&) { return std::nullopt; }
void ClearTextParams() {}

}  // namespace fleetsim
