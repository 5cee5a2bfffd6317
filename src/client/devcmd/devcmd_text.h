#pragma once
// The byte layouts and text rules of the device commands, without windows: how a
// text reaches a terminal (which call, which encoding, how long), the record log's
// entries, the short-message command texts, the rename and status requests of the
// user-transparent channel, the dispatch record, the control confirmation's title
// and the business request's time range.
#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "fleetbase/fleet/fleet_ids.h"

namespace fddevcmd {

// ---- texts to terminals ----

enum class TextCall { Send, SendEx, SendMoreEx };  // commands 2/5, 2/64, 2/68
struct DeviceText {
    TextCall call = TextCall::Send;
    std::string bytes;  // at most the call's limit, never a split character
    size_t needed = 0;  // the bytes the whole text takes in the call's encoding
    // False when the text holds a character the call's encoding cannot hold (or a
    // zero the platform would stop at): such a text is never sent, `bytes` is empty.
    bool exact = true;
    // Whether `bytes` is the whole text, exactly as typed (a text longer than the call
    // carries, or one it would alter, is never sent: the window says so instead).
    bool whole() const { return exact && bytes.size() == needed; }
};
// The server's text options: the UTF-8 flag (byte 296 of the application information)
// and the feature level (byte 297, signed).
struct TextOptions {
    int utf8 = 0;
    int level = 0;
};
// (read from the application information the shell keeps; in the windows library)
TextOptions ServerTextOptions();
TextCall TextCallOf(const TextOptions& o);
size_t TextByteLimit(TextCall call);  // 255, 255 or 1024
// Converts a text for the call the options choose, cut to what the call carries
// (`needed` tells the whole text's size; `exact` whether every character converts).
DeviceText EncodeDeviceText(const std::wstring& text, const TextOptions& o);
// The exact bytes of a text in UTF-8 or in the legacy code page: none when a character
// cannot be held there or the text holds a zero (nothing is ever replaced or dropped).
std::optional<std::string> ExactNarrow(const std::wstring& text, bool utf8);
// What a text field of a device or platform call carries: the text's exact bytes, or
// why it cannot go (too long: `needed` > `limit`; a character the encoding cannot hold).
struct FieldText {
    std::string bytes;
    size_t needed = 0, limit = 0;
    bool exact = true;
    bool fits() const { return exact && needed <= limit; }
};
FieldText EncodeFieldText(const std::wstring& text, bool utf8, size_t limit);
// A device's narrow text back to wide with the same rule.
std::wstring DecodeDeviceText(const char* text, const TextOptions& o);
// The most characters the command window accepts: 1024 when the level is above 0.
int TextCharLimit(const TextOptions& o);

// ---- record log ----

// The log after one more entry: empty text adds nothing; a log of more than 500
// lines is emptied first; the entry is the time, a line break and the text, joined
// to what is there with "\r\n".
QString AppendLogEntry(const QString& log, const QString& text, const QDateTime& now);
int CountLogLines(const QString& log);

// ---- short-message commands ----

enum class SmsCommand { Restart, SetCentre, MobileData, QueryState, ChangeNumber };
struct SmsFields {
    std::wstring user, password;
    bool receipt = false;
    std::wstring phone;
    std::wstring closeDelay, restartDelay;  // restart
    std::wstring address, port;             // set centre
    int mobileChoice = 0;                   // 0 on, 1 off
    int stateKind = 0;                      // query state: 0 "VIDEO", 1 "3G"
    std::wstring number;                    // change number
};
inline constexpr size_t kSmsCommandMax = 69;
// What the platform carries of a short message: the number and the text, in bytes.
inline constexpr size_t kSmsNumberMax = 31, kSmsTextMax = 140;
std::wstring BuildSmsCommand(SmsCommand kind, const SmsFields& f);
int SmsCommandValue(SmsCommand kind);  // 11 restart, else 9
// Fields the device splits at "," and "*": a field holding either is refused.
bool HasSmsSeparator(const std::wstring& field);
// True when no field that `kind` sends holds a separator.
bool SmsFieldsClean(SmsCommand kind, const SmsFields& f);

// ---- user-transparent requests ----

inline constexpr size_t kRenameRequestSize = 128, kStatusRequestSize = 100;
std::array<uint8_t, kRenameRequestSize> MakeRenameRequest(bool v7, fleetbase::VehicleId vehicleId,
                                                                const std::string& utf8Name);
// The result of a rename reply: its first 32-bit integer; none for a body of fewer
// than 4 bytes.
std::optional<int32_t> ParseRenameReply(const void* body, int length);
std::array<uint8_t, kStatusRequestSize> MakeStatusRequest(int status, fleetbase::DeviceId deviceId);

// ---- dispatch ----

inline constexpr size_t kDispatchRecordSize = 308;
using DispatchRecord = std::array<uint8_t, kDispatchRecordSize>;
// The dispatch text field: 255 bytes of the legacy code page and a zero.
inline constexpr size_t kDispatchTextMax = 255;
FieldText DispatchText(const std::wstring& text);
// The record of a text that fits (DispatchText(text).fits()); none otherwise: a
// dispatch text is never cut or altered.
std::optional<DispatchRecord> MakeDispatchRecord(const std::string& id, int32_t lngE6, int32_t latE6,
                                                 const std::wstring& text);
// The dispatch id a record carries (its first 40 bytes, up to the first 0).
std::string DispatchIdOf(const void* record);
// 32 upper-case hexadecimal digits of a new GUID.
std::string NewDispatchId();

// ---- vehicle control ----

// The confirmation's title: the type's text (with the value for 13 and 14), then "-"
// and the vehicle name when the vehicle is known (empty name: no vehicle part).
QString ControlTitle(int type, int value, const QString& vehicleName);

// ---- business request time ----

struct SysTime {
    int year = 0, month = 0, dayOfWeek = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
};
// 1 when a is later than b, -1 earlier, 0 equal (field by field).
int CompareSysTime(const SysTime& a, const SysTime& b);

}  // namespace fddevcmd
