#pragma once
// Small utilities of the library's services.
#include <cstdint>
#include <string>

#include "foundation/helpers.h"

namespace fleetbase {

// The folder under which the client keeps its data (the data root), without a
// trailing '/'.
std::string GetAppDataFolder();

// A calendar time (seconds since 1970) broken down in local time; milliseconds 0.
SYSTEMTIME Time64ToSystemTime(int64_t time);

}  // namespace fleetbase
