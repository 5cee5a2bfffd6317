#include "outside/geomap/reverse_reply.h"

#include <json/json.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <exception>
#include <cmath>
#include <memory>

#include "port/codepage.h"

namespace geomap {
namespace {

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Decimal digits only, no sign, at most `limit`.
std::optional<uint64_t> ParseDecimal(std::string_view s, uint64_t limit) {
    if (s.empty() || s.size() > 19) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > limit) return std::nullopt;
    return v;
}

std::optional<uint64_t> ParseHex(std::string_view s, uint64_t limit) {
    if (s.empty() || s.size() > 15) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        v = v * 16 + static_cast<uint64_t>(d);
    }
    if (v > limit) return std::nullopt;
    return v;
}

std::optional<std::string> JoinChunks(std::string_view rest) {
    std::string body;
    for (;;) {
        const size_t eol = rest.find("\r\n");
        if (eol == std::string_view::npos) return std::nullopt;
        std::string_view sizeText = rest.substr(0, eol);
        if (const size_t semi = sizeText.find(';'); semi != std::string_view::npos) sizeText = sizeText.substr(0, semi);
        const auto size = ParseHex(Trim(sizeText), kMaxReplyBytes);
        if (!size) return std::nullopt;
        rest.remove_prefix(eol + 2);
        if (*size == 0) return body;  // trailers are not read
        if (rest.size() < *size + 2 || rest.substr(*size, 2) != "\r\n") return std::nullopt;
        if (body.size() + *size > kMaxReplyBytes) return std::nullopt;
        body.append(rest.substr(0, *size));
        rest.remove_prefix(*size + 2);
    }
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
    text = Trim(text);
    if (const size_t scheme = text.find("://"); scheme != std::string_view::npos) {
        if (!IEquals(text.substr(0, scheme), "http")) return std::nullopt;
        text.remove_prefix(scheme + 3);
    }
    ServerAddress out;
    std::string_view hostPort = text;
    if (const size_t slash = text.find('/'); slash != std::string_view::npos) {
        hostPort = text.substr(0, slash);
        std::string_view path = text.substr(slash);
        while (!path.empty() && path.back() == '/') path.remove_suffix(1);
        for (char c : path)
            if (!PathCharOk(c)) return std::nullopt;
        out.pathPrefix = std::string(path);
    }
    std::string_view host = hostPort;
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

std::string BuildReverseRequest(const ServerAddress& server, double lon, double lat) {
    auto fixed6 = [](double v) {
        char text[64];
        const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
        return std::string(text, r.ec == std::errc() ? r.ptr : text);
    };
    std::string request = "GET " + server.pathPrefix + "/reverse?format=jsonv2&lat=" + fixed6(lat) +
                          "&lon=" + fixed6(lon) + " HTTP/1.0\r\n";
    request += "Host: " + server.host;
    if (server.port != 80) request += ":" + std::to_string(server.port);
    request += "\r\nUser-Agent: fleetdesk\r\nAccept: application/json\r\nConnection: close\r\n\r\n";
    return request;
}

std::optional<std::string> ParseHttpReply(std::string_view bytes, bool* framed) {
    if (framed) *framed = false;
    if (bytes.size() > kMaxReplyBytes + 64 * 1024) return std::nullopt;
    const size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) return std::nullopt;
    std::string_view head = bytes.substr(0, headEnd);
    std::string_view rest = bytes.substr(headEnd + 4);

    const size_t firstEol = head.find("\r\n");
    const std::string_view statusLine = head.substr(0, firstEol);
    // "HTTP/1.x 200 ..."
    if (statusLine.size() < 12 || statusLine.substr(0, 7) != "HTTP/1." || statusLine[8] != ' ' ||
        statusLine.substr(9, 3) != "200" || (statusLine.size() > 12 && statusLine[12] != ' '))
        return std::nullopt;

    std::optional<uint64_t> length;
    bool chunked = false;
    std::string_view headers = firstEol == std::string_view::npos ? std::string_view{} : head.substr(firstEol + 2);
    while (!headers.empty()) {
        const size_t eol = headers.find("\r\n");
        const std::string_view line = headers.substr(0, eol);
        headers = eol == std::string_view::npos ? std::string_view{} : headers.substr(eol + 2);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = Trim(line.substr(0, colon));
        const std::string_view value = Trim(line.substr(colon + 1));
        if (IEquals(name, "Content-Length")) {
            const auto v = ParseDecimal(value, kMaxReplyBytes);
            if (!v || (length && *length != *v)) return std::nullopt;
            length = v;
        } else if (IEquals(name, "Transfer-Encoding")) {
            if (!IEquals(value, "chunked")) return std::nullopt;
            chunked = true;
        }
    }
    if (chunked) {
        auto body = JoinChunks(rest);
        if (body && framed) *framed = true;
        return body;
    }
    if (length) {
        if (rest.size() < *length) return std::nullopt;
        if (framed) *framed = true;
        return std::string(rest.substr(0, *length));
    }
    if (rest.size() > kMaxReplyBytes) return std::nullopt;
    return std::string(rest);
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
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    if (std::fabs(v) > (latitude ? 90.0 : 180.0)) return std::nullopt;
    return v;
}

}  // namespace geomap
