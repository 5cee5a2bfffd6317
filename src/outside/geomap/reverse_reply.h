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
    std::string host;
    uint16_t port = 80;
    std::string pathPrefix;  // "" or "/something", no trailing '/'
};

// "http://host[:port][/path]" or "host[:port][/path]"; nullopt for any other
// scheme (no TLS here), an empty or malformed host, a bad port or a path with
// characters a request line cannot carry as they are.
std::optional<ServerAddress> ParseServerUrl(std::string_view text);

// The GET request of one reverse lookup (HTTP/1.0, the connection closes after it).
std::string BuildReverseRequest(const ServerAddress& server, double lon, double lat);

// The largest reply read.
inline constexpr size_t kMaxReplyBytes = 1 << 20;

// The body of a complete "200" reply (Content-Length honoured, chunked bodies
// joined); nullopt for another status, a malformed or truncated reply. `framed`
// (when given) tells whether the reply said where its body ends (a length or
// chunks), so that the reply is complete without waiting for the close.
std::optional<std::string> ParseHttpReply(std::string_view bytes, bool* framed = nullptr);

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
