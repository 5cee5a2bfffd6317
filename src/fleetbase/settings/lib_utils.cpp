/*
 * Gives the data folder in a fixed form and breaks calendar times down into local SYSTEMTIME
 * fields.
 */
#include "fleetbase/settings/lib_utils.h"

#include <ctime>

#include "port/paths.h"

namespace fleetbase {

std::string GetAppDataFolder() {
    std::string root = port::GetDataRoot();
    if (!root.empty() && root.back() == '/') root.pop_back();
    return root;
}

SYSTEMTIME Time64ToSystemTime(int64_t time) {
    SYSTEMTIME out;
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    // A time that cannot be converted yields the default-constructed record.
    if (!::localtime_r(&t, &tm)) return out;
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    out.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    out.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    out.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    out.wDay = static_cast<uint16_t>(tm.tm_mday);
    out.wHour = static_cast<uint16_t>(tm.tm_hour);
    out.wMinute = static_cast<uint16_t>(tm.tm_min);
    out.wSecond = static_cast<uint16_t>(tm.tm_sec);
    return out;
}

}  // namespace fleetbase
