// Fuel-sensor tables as the platform sends them: any 1064 bytes decode into fields
// that fit their places, encode back to the same fields, and the lists joined again
// stay within their fields with their pairs together; the fit check of the page's rows
// agrees with what the join keeps.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/devcmd/config/oil_resistance_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fdcfg;
    std::vector<uint8_t> record(kOilResistanceSize, 0);
    for (size_t i = 0; i < size && i < record.size(); ++i) record[i] = data[i];
    const OilResistanceRecord r = OilResistanceRecord::Decode(record.data());
    if (r.idno.size() > kOilIdnoSize || r.scales.size() > kOilListSize || r.fuels.size() > kOilListSize) __builtin_trap();
    const OilResistanceRecord back = OilResistanceRecord::Decode(r.Encode().data());
    if (back.idno != r.idno || back.scales != r.scales || back.fuels != r.fuels || back.threshold != r.threshold ||
        back.statTime != r.statTime)
        __builtin_trap();
    const std::vector<std::string> scales = SplitOilList(r.scales), fuels = SplitOilList(r.fuels);
    std::string s, f;
    const size_t kept = JoinOilLists(scales, fuels, s, f);
    if (kept > scales.size() || kept > fuels.size()) __builtin_trap();
    if (s.size() >= kOilListSize || f.size() >= kOilListSize) __builtin_trap();
    // a table the page lets grow row by row is one JoinOilLists keeps whole
    if (scales.size() == fuels.size() && OilListsFit(scales, fuels) != (kept == scales.size())) __builtin_trap();
    if (!s.empty() && !f.empty() && (SplitOilList(s).size() != kept || SplitOilList(f).size() != kept)) __builtin_trap();
    return 0;
}
