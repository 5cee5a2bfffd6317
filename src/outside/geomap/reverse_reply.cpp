/*
 * Turns a server text and a position into the URL of a reverse lookup, and the JSON answer into an
 * address and a city. A ServerAddress from ParseServerUrl goes into BuildReverseUrl, which joins
 * host and path without escaping and so relies on the character checks made while parsing.
 * ParseReverseReply reads the body that comes back, and ParseCoordinate turns typed text into
 * degrees. The functions share no state, and bad input gives nullopt or a result with found still
 * false.
 */
#include "outside/geomap/reverse_reply.h"

#include <json/json.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <exception>
#include <cmath>
#include <memory>

#include "port/bytes.h"
#include "port/codepage.h"

namespace geomap {
namespace {

// The casts to unsigned char matter: std::tolower is undefined for a negative char, which a byte
// above 127 can be.
bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Decimal digits only, no sign, at most `limit`.
std::optional<uint64_t> ParseDecimal(std::string_view s, uint64_t limit) {
    // Nineteen digits reach at most 9999999999999999999, which still fits in 64 bits, so the loop
    // cannot overflow before the limit is tested.
    if (s.empty() || s.size() > 19) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > limit) return std::nullopt;
    return v;
}

bool PathCharOk(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
}

std::wstring TextMember(const Json::Value& object, const char* name) {
    const Json::Value* v = object.find(name, name + std::strlen(name));
    if (!v || !v->isString()) return {};
    return port::Utf8ToWide(v->asString());
}

}  // namespace

std::optional<ServerAddress> ParseServerUrl(std::string_view text) {
    text = port::TrimSpace(text);
    ServerAddress out;
    if (const size_t scheme = text.find("://"); scheme != std::string_view::npos) {
        const std::string_view name = text.substr(0, scheme);
        if (IEquals(name, "https")) {
            out.https = true;
            out.port = 443;
        } else if (!IEquals(name, "http")) {
            return std::nullopt;
        }
        text.remove_prefix(scheme + 3);
    }
    std::string_view hostPort = text;
    if (const size_t slash = text.find('/'); slash != std::string_view::npos) {
        hostPort = text.substr(0, slash);
        // The path keeps its leading slash and loses the trailing ones: "/maps//" becomes "/maps"
        // and "/" becomes empty, so the "/reverse" added later never follows a second slash.
        std::string_view path = text.substr(slash);
        while (!path.empty() && path.back() == '/') path.remove_suffix(1);
        for (char c : path)
            if (!PathCharOk(c)) return std::nullopt;
        out.pathPrefix = std::string(path);
    }
    std::string_view host = hostPort;
    // A colon with nothing after it is refused, because ParseDecimal rejects empty text. An IPv6
    // literal fails as well, since brackets and colons are not host characters here.
    if (const size_t colon = hostPort.rfind(':'); colon != std::string_view::npos) {
        host = hostPort.substr(0, colon);
        const auto port = ParseDecimal(hostPort.substr(colon + 1), 65535);
        if (!port || *port == 0) return std::nullopt;
        out.port = static_cast<uint16_t>(*port);
    }
    if (host.empty() || host.size() > 253) return std::nullopt;
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return std::nullopt;
    out.host = std::string(host);
    return out;
}

std::string BuildReverseUrl(const ServerAddress& server, double lon, double lat) {
    // std::to_chars ignores the locale, so the decimal separator is a point: 31.5 gives
    // "31.500000". A value too long for the buffer gives an empty text.
    auto fixed6 = [](double v) {
        char text[64];
        const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
        return std::string(text, r.ec == std::errc() ? r.ptr : text);
    };
    std::string url = server.https ? "https://" : "http://";
    url += server.host;
    if (server.port != (server.https ? 443 : 80)) url += ":" + std::to_string(server.port);
    url += server.pathPrefix + "/reverse?format=jsonv2&lat=" + fixed6(lat) + "&lon=" + fixed6(lon);
    return url;
}

ReverseResult ParseReverseReply(std::string_view body) {
    ReverseResult out;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["stackLimit"] = 64;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    try {
        // The reader throws when the nesting exceeds its stack limit.
        if (!reader->parse(body.data(), body.data() + body.size(), &root, &errors)) return out;
    } catch (const std::exception&) {
        return out;
    }
    if (!root.isObject() || root.isMember("error")) return out;
    out.address = TextMember(root, "display_name");
    // A missing, non-text or empty display_name ends here, before found is set.
    if (out.address.empty()) return ReverseResult{};
    static constexpr std::string_view kAddress = "address";
    const Json::Value* address = root.find(kAddress.data(), kAddress.data() + kAddress.size());
    if (address && address->isObject()) {
        out.city = TextMember(*address, "city");
        if (out.city.empty()) out.city = TextMember(*address, "town");
    }
    out.found = true;
    return out;
}

std::optional<double> ParseCoordinate(const wchar_t* text, bool latitude) {
    if (!text) return std::nullopt;
    const std::string narrow = port::WideToUtf8(text);
    if (narrow.empty() || narrow.size() > 64) return std::nullopt;
    std::string_view s = narrow;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    // Fixed format stops at an exponent, so "1e2" leaves r.ptr short of the end and is refused.
    // "inf" and "nan" do parse, which is why the result is also tested with isfinite.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    if (std::fabs(v) > (latitude ? 90.0 : 180.0)) return std::nullopt;
    return v;
}

}  // namespace geomap
