#pragma once
// The text parameter protocol of the text-protocol devices, free of windows: a request
// is one line `<Parameter><GROUP Action="get|set" Key="value" ...></Parameter>` made
// from a fixed template per group and action; the device's reply is read key by key
// (`Key="value"`, in any order) in one walk of its structure. Values are matched on whole keys, numbers are parsed
// strictly, operator texts that could change the request's structure are refused, a
// request must fit the 1024-byte record with room for its terminating zero, and the
// values of secret keys never reach a log line.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cfgtext {

// Bytes of the exchange record's data.
inline constexpr size_t kRecordBytes = 1024;
// The longest request sent: the record holds the text and its terminating zero.
inline constexpr size_t kMaxRequestBytes = kRecordBytes - 1;

// ---- reading a reply ----

// The value of `key` (its name and "=", e.g. "Result=") in `reply`: the first
// occurrence of the name as a whole key (not the tail of a longer name), followed by
// a double-quoted value. nullopt when the key is missing or not followed by a quote;
// an unterminated value reads as empty text.
std::optional<std::string_view> FindReplyValue(std::string_view reply, std::string_view key);
// A decimal integer value: an optional minus sign and one or more digits within the
// range of int, nothing else. False for a missing key or anything that is no integer.
bool GetReplyInt(std::string_view reply, std::string_view key, int& out);
// A text value, as the device sent it (bytes of the device's code page).
bool GetReplyString(std::string_view reply, std::string_view key, std::string& out);
// A set succeeded: "Result=" holds a nonzero integer.
bool IsSetOk(std::string_view reply, int* result = nullptr);

// A key of a reply as a page reads it: missing, present but its value has no closing
// quote (the reply was cut), or found with its value (the bytes between the quotes).
enum class ReplyValue { kMissing, kCut, kFound };
ReplyValue LookupReplyValue(std::string_view reply, std::string_view key, std::string_view& value);

// One `Key="value"` of a reply: the key's name (without "="), its value, and whether the
// value's closing quote was missing (the reply was cut there; the value runs to the end).
struct ReplyPair {
    std::string_view key;
    std::string_view value;
    bool cut = false;
};
// Walks a reply once, left to right, into its pairs: a key is a run of letters, digits
// and '_' that starts where no such run goes on, directly followed by '="'; its value
// runs to the next double quote. What lies inside a value is never read as a key (an
// SSID holding `MIDType="` stays the SSID's text); a quoted text after no key is passed
// over whole. A cut value ends the walk.
std::vector<ReplyPair> ParseReplyPairs(std::string_view reply);
// The first pair of `key` (its name, without "=") in `pairs`; null when none.
const ReplyPair* FindPair(const std::vector<ReplyPair>& pairs, std::string_view key);
// A value a number slot of a request can take: an optional minus sign and digits
// (devices keep unsigned 32-bit values too: the width is the device's).
bool IsIntegerValue(std::string_view value);

// ---- numbers and texts of the pages ----

// Empty, or only the characters 0 to 9.
bool IsAllDigits(std::string_view text);
// Empty, or digits and dots without a dot at either end.
bool IsDecimal(std::string_view text);
// The decimal value of digits (0 for an empty text); saturates far above any limit
// the pages check.
long long DigitsValue(std::string_view digits);
// A decimal number ("12", "1.5", "-0.5"); nullopt for anything else.
std::optional<double> ParseDecimal(std::string_view text);
// Removes every character that is not 0 to 9.
void KeepDigits(std::string& text);
// A decimal integer: an optional minus sign and digits, nothing else, within the range
// of long long; nullopt for anything else.
std::optional<long long> ParseInteger(std::string_view text);
// An IPv4 address in dotted form: four fields of one to three digits, each 0 to 255.
// The canonical form ("010.0.0.5" gives "10.0.0.5"); nullopt for anything else.
std::optional<std::string> CanonicalIp(std::string_view text);
// A port: digits only, 1 to 65535.
bool IsPort(std::string_view text);
// A text that may go into a quoted value of a request: no double quote, no angle
// bracket, no control character.
bool IsSafeValue(std::string_view text);

// ---- building a request ----

// Fills the placeholders of a template in order: each `Key="%d"` takes the integer of
// `Key` and each `Key="%s"` its text (a space between key and "=" is allowed). The
// lookup answers nullopt for a key it does not know, which fails the fill.
using ValueLookup = std::function<std::optional<std::string>(const std::string& key, bool integer)>;
std::optional<std::string> FillTemplate(std::string_view tpl, const ValueLookup& lookup);
// The keys of a template's placeholders, in order, with whether each is an integer.
struct Placeholder {
    std::string key;
    bool integer = false;
};
std::vector<Placeholder> TemplateKeys(std::string_view tpl);

// A request record: the text and its length when it fits (at most kMaxRequestBytes),
// else nothing is written and false.
bool BuildRecord(std::string_view request, uint8_t (&data)[kRecordBytes], int32_t& length);
// The reply text of a record: its bytes up to the first zero, never past `length`
// (clamped to 0..1024).
std::string ReplyText(const uint8_t* data, int32_t length);

// ---- logging ----

// Whether `key` (without "=") names a secret: network and device passwords, the Wi-Fi key.
bool IsSecretKey(std::string_view key);
// The text with the value of every secret key replaced by "***" ("?" is kept).
std::string MaskSecrets(std::string_view text);

}  // namespace cfgtext
