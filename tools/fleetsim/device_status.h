#pragma once
// What a device reports about itself when asked for its status (management
// command 2/11): the 380-byte status record, made up from the fleet description so
// that every device answers the same way each time, and a per-device reply delay.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fleet.h"

namespace fleetsim {

inline constexpr size_t kDevStatusSize = 380;

// Writes the status record of `dev` into `out` (kDevStatusSize bytes).
void FillDevStatus(const Device& dev, uint8_t* out);

// The status reply of the device `idno` goes out `ms` milliseconds late (0: at once).
void SetDevStatusDelay(const std::string& idno, int ms);
int DevStatusDelay(const std::string& idno);
void ClearDevStatusDelays();

}  // namespace fleetsim
