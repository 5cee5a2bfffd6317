/*
 * Keeps the last running state of a device and works out whether it holds real data, and from a
 * vehicle information record how the service period stands. Update stores a state and raises the
 * updated flag; IsEmpty and HasDatedState then read the stored copy. UpdateFee runs apart from
 * that and leaves its result in feeState_ and days_ for the getters.
 */
#include "fleetbase/fleet/dev_status.h"

#include <ctime>

#include "fleetbase/fleet/fleet_services.h"

namespace fleetbase::fleet {

int CDevStatus::Update(const _GPSVehicleState& state, int force) {
    // A state with an equal time is accepted, since only a negative comparison refuses it.
    if (!force && CompareGPSTimeEx(state.Gps.Time, state_.Gps.Time) < 0) return 0;
    state_ = state;
    updated_ = 1;
    return 1;
}

int CDevStatus::IsEmpty() const {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&state_.Gps);
    // Starts behind the first four bytes, the GPS time, so a state that carries only a time still
    // counts as empty.
    for (size_t i = 4; i < sizeof(_tagGPSVehicleGps); ++i) {
        if (bytes[i] != 0) return 0;
    }
    return 1;
}

int CDevStatus::HasDatedState() const {
    if (IsEmpty()) return 0;
    return state_.Gps.Time.Year() != 0 && state_.Gps.Time.Month() != 0 ? 1 : 0;
}

namespace {

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return (month >= 1 && month <= 12) ? kDays[month - 1] : 31;
}

}  // namespace

void CDevStatus::UpdateFee(const _tagGPSDevInfo& record) {
    if (record.ucFeeFlag != 1) {
        feeState_ = kFeeNormal;  // no clock needed
        return;
    }
    UpdateFee(record, NowLocal());
}

void CDevStatus::UpdateFee(const _tagGPSDevInfo& record, const SYSTEMTIME& now) {
    if (record.ucFeeFlag != 1) {
        feeState_ = kFeeNormal;
        return;
    }
    // Start of the period as a local date and time.
    const time_t start = static_cast<time_t>(record.uiFeeStart);
    struct tm local {};
    localtime_r(&start, &local);
    SYSTEMTIME begin;
    begin.wYear = static_cast<uint16_t>(local.tm_year + 1900);
    begin.wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    begin.wDay = static_cast<uint16_t>(local.tm_mday);
    begin.wHour = static_cast<uint16_t>(local.tm_hour);
    begin.wMinute = static_cast<uint16_t>(local.tm_min);
    begin.wSecond = static_cast<uint16_t>(local.tm_sec);
    // Whole days, then whole months (the day of month kept; past the month's end
    // it moves to the month's last day).
    SYSTEMTIME end;
    AddSecondsToSystemTime(end, begin, static_cast<int64_t>(record.cFeeDays) * 86400);
    for (int m = 0; m < record.cFeeMonths; ++m) {
        if (++end.wMonth > 12) {
            end.wMonth = 1;
            ++end.wYear;
        }
    }
    // Clamped once, after the last month: January 31 plus two months stays March 31, while plus
    // one month becomes February 28 or 29.
    const int last = DaysInMonth(end.wYear, end.wMonth);
    if (end.wDay > last) end.wDay = static_cast<uint16_t>(last);
    // Days left: truncated toward zero, then one more (or one less when over).
    SYSTEMTIME current = now;
    current.wMilliseconds = 0;
    const int64_t seconds = DiffSystemTimeSeconds(end, current);
    int32_t days = 0;
    if (seconds > 0) {
        // One second left gives 1 and exactly 86400 gives 2; one second over gives -1. Only an
        // exact tie leaves 0, which counts as ending.
        days = static_cast<int32_t>(seconds / 86400) + 1;
    } else if (seconds < 0) {
        days = -static_cast<int32_t>((-seconds) / 86400) - 1;
    }
    days_ = days;
    feeState_ = days < 0 ? kFeeArrears : (days <= 7 ? kFeeEnding : kFeeNormal);
}

}  // namespace fleetbase::fleet
