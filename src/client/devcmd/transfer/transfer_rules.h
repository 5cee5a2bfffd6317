#pragma once
// The rules of the upgrade and transfer windows that need no window: file names and
// versions, the upgrade notice (XML), the mobile data traffic record and its day
// arithmetic, and the checks of the values the operator types.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fdtransfer {

// The marker of a device row that is done; later passes skip it.
inline constexpr std::string_view kSuccessMarker = "SUCCESS";

// ---- upgrade files ----

// The text after the last "/" (back slashes count as slashes); empty when the path
// has no separator at all.
std::string GetFileNameOfPath(std::string_view path);
// "ABC_V1.2.3_20130101.bin" gives "V1.2.3": from the first "_V" (the "V" kept) up to
// the next "_"; empty without "_V" or without a "_" after it.
std::string GetVersionOfFileName(std::string_view name);

// ---- upgrade notice ----

struct UpgradeNotice {
    std::string fileName, version, url, ip;
    int port = 0;
    std::string userName, password;
};
// The notice document "<Message><FileName>..</FileName>...</Message>": every value is
// a text node, so markup characters in a name stay text.
std::string BuildUpgradeNoticeXml(const UpgradeNotice& notice);
// The notice back from its text; nullopt when it is not a notice document.
std::optional<UpgradeNotice> ParseUpgradeNoticeXml(std::string_view xml);
// "http://<address>:<port>/devfile/" when the file-server address is set, else the
// web client's base URL followed by "devfile/".
std::string FileServerUrl(std::string_view fileServer, int port, std::string_view webUrl);
// The file-server address when set, else the directory server's.
std::string FileServerAddress(std::string_view fileServer, std::string_view dirServer);

// ---- mobile data traffic ----

// The 108-byte traffic record of a device (little-endian).
struct NetFlowParam {
    static constexpr size_t kSize = 108;
    int32_t monitor = 0;          // 0
    int32_t dayRemind = 0;        // 4
    int32_t monthRemind = 0;      // 8
    float dayLimit = 0;           // 12, MB
    float monthPackage = 0;       // 16, MB
    int32_t dayPercent = 0;       // 20
    int32_t monthPercent = 0;     // 24
    int32_t settlementDay = 0;    // 28
    float usedToday = 0;          // 64, MB
    float usedMonth = 0;          // 68, MB
    // Everything as read, the bytes this client does not interpret included.
    std::array<uint8_t, kSize> raw{};

    // nullopt when fewer than 108 bytes are given.
    static std::optional<NetFlowParam> Decode(const uint8_t* bytes, size_t length);
    // The fields over the bytes as read.
    std::array<uint8_t, kSize> Encode() const;
};

bool IsLeapYear(int year);
// 31, 30 or 28/29; 0 for a month outside 1..12.
int DaysInMonth(int month, int year);
// Days to the settlement day `settle` from day `today` of `month`/`year`: before it
// settle - today + 1, after it the rest of the month plus settle + 1, on it the
// month's days.
int DaysToSettlement(int today, int settle, int month, int year);

// Digits only (at least one) and a value in min..max.
std::optional<int> DigitsInRange(std::string_view text, int min, int max);
// Digits and exactly one point, the point neither first nor last.
bool IsDecimalText(std::string_view text);
// A month-used correction: digits in 0..10240 or a decimal text of that range.
std::optional<double> ParseAdjustValue(std::string_view text);
// The settlement day as sent: below 0 or above 31 becomes 1.
int SettlementDayToSend(int value);

// ---- progress and files ----

// Whether an upload percentage is shown, given the last one shown: 100 always, else
// only a new value of at most 100.
bool ShouldShowUploadPercent(int percent, int lastShown);
// The size a picture sent to devices may have: 1..352 by 1..288.
bool IsSendablePictureSize(int width, int height);
// A chooser filter in the "Title (*.x)|*.x|...||" form as the name filters of a file
// dialog ("Title (*.x)" each, ";;" between).
std::string FilterToNameFilters(std::string_view filter);

}  // namespace fdtransfer
