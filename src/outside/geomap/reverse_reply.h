#pragma once
// The geocoding service's side of a reverse lookup: its address, the request,
// and the reading of its HTTP reply and JSON answer. Replies come from outside:
// everything here is bounded and never trusts a length it was sent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace geomap {

struct ServerAddress {
    bool https = false;
    std::string host;
    uint16_t port = 80;      // 443 by default for https
    std::string pathPrefix;  // "" or "/something", no trailing '/'
};

// "http://host[:port][/path]", "https://host[:port][/path]" or "host[:port][/path]"
// (plain HTTP); nullopt for any other scheme, an empty or malformed host, a bad
// port or a path with characters a URL cannot carry as they are.
std::optional<ServerAddress> ParseServerUrl(std::string_view text);

// The URL of one reverse lookup.
std::string BuildReverseUrl(const ServerAddress& server, double lon, double lat);

// The largest reply read.
inline constexpr size_t kMaxReplyBytes = 1 << 20;

struct ReverseResult {
    bool found = false;
    std::wstring address;  // display_name
    std::wstring city;     // address.city, else address.town
};

// Reads the JSON answer. Not found when the text is not a JSON object, carries
// "error", or has no non-empty text "display_name".
ReverseResult ParseReverseReply(std::string_view body);

// A coordinate text as a number: a finite decimal number (white space around it
// allowed), within +-180 for a longitude and +-90 for a latitude.
std::optional<double> ParseCoordinate(const wchar_t* text, bool latitude);

}  // namespace geomap
