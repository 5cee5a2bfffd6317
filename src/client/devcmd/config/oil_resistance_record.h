#pragma once
// A vehicle's fuel-sensor calibration table as the platform keeps it: 1064 bytes,
// little-endian — the vehicle's identity (32), a statistic time (4), the alarm
// threshold in litres (4), the scale values and the fuel amounts as comma-separated
// texts of 512 bytes each.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fdcfg {

inline constexpr size_t kOilResistanceSize = 1064;
inline constexpr size_t kOilIdnoSize = 32, kOilListSize = 512;

struct OilResistanceRecord {
    std::string idno;
    int32_t statTime = 0;
    int32_t threshold = 0;
    std::string scales;  // comma-separated
    std::string fuels;

    std::vector<uint8_t> Encode() const;
    // Texts are read up to their first zero byte or the end of their field.
    static OilResistanceRecord Decode(const uint8_t* data);
};

// Joins the two columns with "," into lists that fit their fields with a terminator
// to spare: when they would not, whole values are dropped from the end (never part
// of a number), the same number from both lists, so the pairs stay together.
// Returns the number of pairs kept.
size_t JoinOilLists(const std::vector<std::string>& scales, const std::vector<std::string>& fuels,
                    std::string& scaleList, std::string& fuelList);
// Whether the two columns joined with "," fit their fields with a terminator to spare
// (JoinOilLists then keeps every pair).
bool OilListsFit(const std::vector<std::string>& scales, const std::vector<std::string>& fuels);
// The values of a comma-separated list (empty entries kept as empty texts).
std::vector<std::string> SplitOilList(const std::string& list);

}  // namespace fdcfg
