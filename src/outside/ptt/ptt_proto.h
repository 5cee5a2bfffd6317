#pragma once
// The push-to-talk server's line protocol. Every line is at most kMaxLine bytes and
// ends with '\n'; its fields are separated by single spaces; inside a field a space,
// '%', '-', a control character or any byte above 0x7e is written as %XX, and an
// empty field is written as "-".
//
//   server, on connect:  "PTT/1" "HELLO" nonce
//   client:              "LOGIN" device alias group proof
//                        (proof: hex HMAC-SHA256 keyed with the password over
//                        nonce + " " + device; the password itself never travels)
//   client:              "JOIN" name device   (an empty name: a new temporary group)
//   client:              "LEAVE" device
//   server, to each:     "OK" [value]  or  "ERR" reason
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ptt {

inline constexpr size_t kMaxLine = 1024;
inline constexpr size_t kMaxFields = 8;

std::string EncodeField(std::string_view raw);
// The line for these fields, with its '\n'; empty when it would be too long.
std::string FormatLine(const std::vector<std::string>& fields);
// The fields of one line (without or with its '\n'); nothing for a line that is too
// long, empty, has too many fields, an empty field or a bad escape.
std::optional<std::vector<std::string>> ParseLine(std::string_view line);

// Lower-case hex HMAC-SHA256 of `message` keyed with `key`.
std::string LoginProof(std::string_view password, std::string_view nonce, std::string_view device);

}  // namespace ptt
