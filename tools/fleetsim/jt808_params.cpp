#include "jt808_params.h"

namespace fleetsim {

std::optional<std::vector<uint8_t>> Jt808ParamReply(const std::string&, int, const std::vector<uint8_t>&) { return std::nullopt; }
void ClearJt808Params() {}

}  // namespace fleetsim
