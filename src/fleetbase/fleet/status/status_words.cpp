// Fragments of the status words of one GPS record.
#include "fleetbase/fleet/status/status_words.h"

#include "fleetbase/fleet/status/status_frame.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/fleet/texts/text_support.h"

namespace fleetbase::status {

using texts::Format;
using texts::Lang;

namespace {

// `bit` must lie in 0 to 31, since shifting a 32-bit word further is undefined.
constexpr bool Bit(uint32_t word, int bit) { return ((word >> bit) & 1u) != 0; }

constexpr int kAlarmTypeSpeed = 11;
constexpr int kAlarmTypeAntenna = 18;

// Parking seconds count only while bit 13 is set, and the limit itself is excluded: 180 is not
// long, 181 is.
bool ParkedLong(const _tagGPSVehicleGps& gps) {
    return Bit(gps.uiStatus1, 13) && gps.nParkTime > kParkedAccOnSeconds;
}

void TwoState(const _tagGPSVehicleGps& gps, int bit, int textSet, int textClear, std::wstring& text) {
    JoinB(text, Lang(Bit(gps.uiStatus2, bit) ? textSet : textClear), kCommaSpace);
}

}  // namespace

void FormatACCFragment(const _tagGPSVehicleGps& gps, std::wstring& statusText) {
    int id = 62007;
    // Parking time matters only with bit 1 set: 181 parked seconds then give 19992 and 180 give
    // 62006, while a clear bit 1 keeps 62007.
    if (Bit(gps.uiStatus1, 1)) id = ParkedLong(gps) ? 19992 : 62006;
    JoinS(statusText, Lang(id), kCommaSpace);
}

// Takes off whole hours, then whole minutes: 3725 gives h = 1, m = 2, s = 5 and "(01:02:05)".
// Hours are not wrapped into days, so 90000 gives "(25:00:00)".
std::wstring FormatParkDuration(int p) {
    const int h = p / 3600;
    const int m = (p - 3600 * h) / 60;
    const int s = p - 3600 * h - 60 * m;
    if (h > 0) return Format(L"(%02d:%02d:%02d)", h, m, s);
    if (m > 0) return Format(L"(%02d:%02d:%02d)", 0, m, s);
    if (s > 0) return Format(L"(%02d:%02d:%02d)", 0, 0, s);
    return std::wstring();
}

// Bit 13 wins over 14, and 14 over 16, so a record adds at most one fragment. The parking text
// skips the shield look-up; both speed texts go through it.
void FormatSpeedFragment(const _tagGPSVehicleGps& gps, std::wstring& statusText, std::wstring& alarmText) {
    if (IsValidGPS(gps) == 0) return;
    if (Bit(gps.uiStatus1, 13)) {
        JoinG(statusText, Lang(63024) + FormatParkDuration(gps.nParkTime), kCommaSpace);
    } else if (Bit(gps.uiStatus1, 14)) {
        RouteStatusItem(kAlarmTypeSpeed, statusText, alarmText, Lang(63025), false);
    } else if (Bit(gps.uiStatus1, 16)) {
        RouteStatusItem(kAlarmTypeSpeed, statusText, alarmText, Lang(63035), false);
    }
}

int FormatAntennaFragment(const _tagGPSVehicleGps& gps, std::wstring& statusText, std::wstring& alarmText) {
    if (Bit(gps.uiStatus1, 7)) {
        texts::AppendLang(statusText, 63010);
        return 1;
    }
    RouteStatusItem(kAlarmTypeAntenna, statusText, alarmText, Lang(63011), false);
    return 0;
}

int RegetAntennaStatus(const _tagGPSVehicleGps& gps) { return Bit(gps.uiStatus1, 7) ? 1 : 0; }

bool RegetValidStatus(const _tagGPSVehicleGps& gps) { return IsValidGPS(gps) != 0 && !gps.IsLastPosition(); }

int IsStopAndAccOn(const _tagGPSVehicleGps& gps) {
    return RegetValidStatus(gps) && Bit(gps.uiStatus1, 1) && ParkedLong(gps) ? 1 : 0;
}

// Unlike IsStopAndAccOn this has no minimum parking time: on a valid record, bit 13 with bit 1
// clear is enough.
int IsStopAndAccOff(const _tagGPSVehicleGps& gps) {
    return RegetValidStatus(gps) && Bit(gps.uiStatus1, 13) && !Bit(gps.uiStatus1, 1) ? 1 : 0;
}

// The alarm flag outranks the parked state. The fix is not tested here, so a record that
// IsStopAndAccOn rejects as invalid can still give 4.
int SGetDevStatusNoOnline(const _tagGPSVehicleGps& gps, int alarmFlag) {
    if (alarmFlag != 0) return 3;
    if (Bit(gps.uiStatus1, 1) && ParkedLong(gps)) return 4;
    return 1;
}

void FormatStatusBits(uint32_t status1, std::wstring& statusText) {
    static constexpr struct {
        int bit;
        int text;
    } kBits[] = {{2, 63001}, {3, 63002}, {4, 63000}, {5, 63003}, {6, 63004}};
    for (const auto& b : kBits)
        if (Bit(status1, b.bit)) JoinS(statusText, Lang(b.text), kCommaSpace);
}

// In each pair the higher bit hides the lower one. With bits 8, 10 and 11 set the text gets 31041
// and 31044, and the result is 1 because of bit 11.
int FormatTrafficStatus(uint32_t status2, std::wstring& text) {
    if (Bit(status2, 9))
        JoinS(text, Lang(31042), kComma);
    else if (Bit(status2, 8))
        JoinS(text, Lang(31041), kComma);
    if (Bit(status2, 11))
        JoinS(text, Lang(31044), kComma);
    else if (Bit(status2, 10))
        JoinS(text, Lang(31043), kComma);
    return Bit(status2, 9) || Bit(status2, 11) ? 1 : 0;
}

void GetMapFenceStatus(uint32_t status2, std::wstring& text) {
    struct Entry {
        int bit;
        int text;
    };
    static constexpr Entry kGroup1[] = {{0, 31035}, {1, 31036}};
    static constexpr Entry kGroup2[] = {{2, 31029}, {3, 31031}, {4, 31030}, {5, 31032}};
    static constexpr Entry kGroup3[] = {{6, 31033}, {7, 31034}};
    // Table order is priority: the return leaves only the lambda, so each group adds at most its
    // first set bit and the next group still runs. Bits 1, 3, 4 and 6 give 31036, 31031 and 31033.
    auto first = [&](const auto& group) {
        for (const Entry& e : group) {
            if (Bit(status2, e.bit)) {
                JoinG(text, Lang(e.text), kCommaSpace);
                return;
            }
        }
    };
    first(kGroup1);
    first(kGroup2);
    first(kGroup3);
}

void GetRunStatus(const _tagGPSVehicleGps& gps, std::wstring& text) { TwoState(gps, 20, 84142, 84141, text); }
void GetEncipherStatus(const _tagGPSVehicleGps& gps, std::wstring& text) { TwoState(gps, 21, 84144, 84143, text); }
void GetOilStatus(const _tagGPSVehicleGps& gps, std::wstring& text) { TwoState(gps, 22, 84146, 84145, text); }
void GetElectricStatus(const _tagGPSVehicleGps& gps, std::wstring& text) { TwoState(gps, 23, 84148, 84147, text); }
void GetCarDoorStatus(const _tagGPSVehicleGps& gps, std::wstring& text) { TwoState(gps, 24, 84150, 84149, text); }

std::wstring IOStateText(uint32_t ioWord) {
    // Both bits set make 3, which gets the same word as 0.
    const int v = (Bit(ioWord, 28) ? 1 : 0) + (Bit(ioWord, 29) ? 2 : 0);
    return Lang(v == 1 ? 70220 : v == 2 ? 70221 : 70219);
}

void AppendIOState(uint32_t ioWord, std::wstring& text) { JoinS(text, IOStateText(ioWord), kComma); }

void FormatExtraState(const _tagGPSVehicleGps& gps, std::wstring& text) {
    text = Lang(Bit(gps.uiStatus2, 19) ? 20087 : 20086);
}

void PrependOnlineState(std::wstring& text, bool online) { text.insert(0, Lang(online ? 20012 : 19994)); }

void AppendNetworkType(std::wstring& text, const _tagGPSVehicleGps& gps) {
    // JoinP does not look at the target, so an empty text would come out starting with ", ".
    JoinP(text, GetNetWorkStatus(static_cast<int>(gps.NetworkType())));
}

}  // namespace fleetbase::status
