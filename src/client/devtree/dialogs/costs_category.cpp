/*
 * Sorts vehicles into status categories 0 to 8 and builds the text cells of their list rows.
 * CostListOf maps a category to one of three lists, InCostCategory tests a vehicle against the
 * live fleet state, and CostRowTexts repeats that test before it formats the cells. Nothing is
 * cached, so each call reads the state afresh. The cell order differs by list, but each row ends
 * with a fixed status word and an id.
 */
#include "costs_category.h"

#include <cstdlib>

#include "dialogs_util.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"

namespace devtree_dialogs {
namespace {

QString TimeText(const _tagGPSTime& t) {
    const SYSTEMTIME s = Vonvert2SystemTime(t);
    return QString::asprintf("%4d-%02d-%02d %02d:%02d:%02d", s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute, s.wSecond);
}

QString CompanyName(FleetHandle v) {
    // Without a company group, or with one that has no name, text 11003 is shown instead.
    const FleetHandle c = COMMONMGRVEHI_FindCompanyGroupByID(COMMONVEHICLE_GetDevInt(v, 6));
    const QString name = c ? Q(COMMONGROUP_GetGroupName(c)) : QString();
    return name.isEmpty() ? Tx(11003) : name;
}

bool Online(FleetHandle v) { return COMMONVEHICLE_GetDevInt(v, 17) != 0; }
FleetHandle MainDevice(FleetHandle v) { return COMMONVEHICLE_GetDevInfo(v, 1); }

const _tagGPSVehicleGps* Gps(FleetHandle v) {
    const _GPSVehicleState* s = COMMONVEHICLE_GetVehiRunning(v);
    return s ? &s->Gps : nullptr;
}

// Indexes the table directly, so category must be 0 to 6. CostRowTexts ensures this: 5, 7 and 8
// return earlier, and InCostCategory rejects numbers outside 0 to 8. The empty word only fills the
// place of 5.
QString RunningWord(int category) {
    static const char* const words[] = {"Warn_Except_Gps", "NoSpeed", "ACC_On", "ACC_Off", "Valid_Fail",
                                        "",                "HaveSpeed"};
    return QString::fromLatin1(words[category]);
}

}  // namespace

int CostListOf(int category) {
    switch (category) {
    case 5:
    case 8: return 1;
    case 7: return 2;
    default: return 0;
    }
}

// Categories are tested independently, so one vehicle can be in several at once, such as 2 and 6.
bool InCostCategory(int category, FleetHandle v) {
    if (!v) return false;
    switch (category) {
    case 0: {
        if (!Online(v)) return false;
        const FleetHandle dev = MainDevice(v);
        const _GPSVehicleState* s = dev ? COMMONDEV_GetVehiRunning(dev) : nullptr;
        if (!s) return false;
        std::wstring status, alarm, other;
        COMMON_FormatStatus2String(s->Gps, dev, status, alarm, other, 0);
        return !alarm.empty();
    }
    case 1: return !Online(v);
    case 2: return Online(v) && Gps(v) && COMMON_IsStopAndAccOn(Gps(v));
    case 3: return Online(v) && Gps(v) && COMMON_IsStopAndAccOff(Gps(v));
    case 4: {
        const _tagGPSVehicleGps* g = Gps(v);
        // An online vehicle without a running state belongs here, whereas 2, 3 and 6 require one.
        return Online(v) && (!g || !IsValidGPS(*g) || IsValidLastGPS(*g));
    }
    case 5: {
        std::wstring text;
        return COMMONVEHICLE_IsDiskAlarm(v, text) && !text.empty();
    }
    case 6: return Online(v) && Gps(v) && COMMON_IsVideoLost(v, Gps(v));
    case 7: {
        _tagGPSTime t;
        int seconds = 0;
        const FleetHandle dev = MainDevice(v);
        return dev && COMMONDEV_GetLostInfo(dev, t, seconds);
    }
    case 8: {
        int fee = 0, days = 0;
        const FleetHandle dev = MainDevice(v);
        if (!dev) return false;
        COMMONDEV_GetConstsStatus(dev, fee, days);
        // Because only these two values pass, CostRowTexts can treat whatever is not 256 as 16.
        return fee == 256 || fee == 16;
    }
    default: return false;
    }
}

// 93784 seconds is 1 day with 7384 left, giving "1 ", the day text and " 02:03:04". Under a day
// the day part is dropped, and zero or less gives an empty text.
QString FormatLostDuration(int seconds, const QString& dayText) {
    if (seconds <= 0) return {};
    const int days = seconds / 86400, rest = seconds % 86400;
    const int h = rest / 3600, m = rest % 3600 / 60, s = rest % 60;
    if (days >= 1) return QString::asprintf("%d ", days) + dayText + QString::asprintf(" %02d:%02d:%02d", h, m, s);
    return QString::asprintf("%02d:%02d:%02d", h, m, s);
}

QStringList CostRowTexts(int category, FleetHandle v, int number) {
    // This guard also ensures that v is not null and that categories 7 and 8 have a main device,
    // so the branches below do not test for it. An empty list means the vehicle gets no row.
    if (!InCostCategory(category, v)) return {};
    QStringList t;
    t << QString::number(number) << Q(COMMONVEHICLE_GetDevStr(v, 1));
    const QString key = QString::number(COMMONVEHICLE_GetDevInt(v, 1));
    switch (category) {
    case 5: {
        // The text is fetched again because InCostCategory keeps only the yes or no.
        std::wstring text;
        COMMONVEHICLE_IsDiskAlarm(v, text);
        t << CompanyName(v) << Q(text) << QStringLiteral("Warn_Except_Gps") << key;
        return t;
    }
    case 8: {
        const FleetHandle dev = MainDevice(v);
        QString owner = Q(COMMONDEV_GetDevStr(dev, 11));
        if (owner.isEmpty()) {
            const FleetHandle g = COMMONMGRVEHI_FindDvsGroupByID(COMMONVEHICLE_GetDevInt(v, 6));
            owner = g ? Q(COMMONGROUP_GetGroupName(g)) : Tx(11003);
        }
        int fee = 0, days = 0;
        COMMONDEV_GetConstsStatus(dev, fee, days);
        // The sign of days is dropped, so -5 and 5 both show 5; the text in front depends on the
        // fee value alone.
        t << owner << Tx(fee == 256 ? 10082 : 10085) + QString::number(std::abs(days)) + Tx(68029)
          << QString::fromLatin1(fee == 256 ? "Warn_Except_Gps" : "NoSpeed") << key;
        return t;
    }
    case 7: {
        const FleetHandle dev = MainDevice(v);
        _tagGPSTime time;
        int seconds = 0;
        COMMONDEV_GetLostInfo(dev, time, seconds);
        // This row ends with the main device's id, not the vehicle's as in the other lists.
        t << CompanyName(v) << TimeText(time) << FormatLostDuration(seconds, Tx(68029))
          << Q(COMMONDEV_GetDevStr(dev, 14)) << QStringLiteral("NoSpeed") << QString::number(COMMONDEV_GetDevInt(dev, 1));
        return t;
    }
    default: break;
    }
    // the running-state list
    const _tagGPSVehicleGps* g = Gps(v);
    // Categories 1 and 4 accept vehicles without a running state, so a value-initialised record
    // stands in and the formatting below needs no null checks.
    const _tagGPSVehicleGps gps = g ? *g : _tagGPSVehicleGps{};
    const FleetHandle dev = COMMONVEHICLE_GetDevInfo(v, 6);
    QString address = Q(COMMONDEV_GetDevStr(dev, 14));
    if (address.isEmpty()) address = Q(FormatGPSToStr(gps));
    std::wstring status, alarm, other;
    COMMON_FormatStatus2String(gps, dev, status, alarm, other, 0);
    // Status and other texts share one cell, while the alarm text gets its own.
    std::wstring joined = status;
    COMMON_AddStringStatus(joined, other, L",");
    t << CompanyName(v) << TimeText(gps.Time) << address << Q(FormatGpsSpeedAndDirection(gps)) << Q(alarm)
      << Q(joined) << Q(COMMON_FormatDevOtherStatus(dev, gps)) << RunningWord(category) << key;
    return t;
}

}  // namespace devtree_dialogs
