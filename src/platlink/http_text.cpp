/*
 * Builds request texts and reads response texts as plain string work, without sockets or shared
 * state. BuildHttpRequest joins the encoded query and the date line into a GET or POST form. For
 * responses, HttpResponseComplete tells a receiver when to stop reading, and ParseHttpResponse
 * then takes the text apart; both get the body length from HttpContentLength, so they agree on
 * where the body ends.
 */
#include "platlink/http_text.h"

#include <cctype>
#include <cstdio>

#include "port/bytes.h"

namespace platlink {
namespace {

}  // namespace

std::string HttpDateLine(std::time_t now) {
    std::tm tmv{};
    gmtime_r(&now, &tmv);
    char buf[200];
    // Weekday and month names are the C locale's English abbreviations.
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // tm_year counts from 1900 and tm_mon from 0: time 0 gives "Date: Thu, 01 Jan 1970 00:00:00
    // GMT".
    std::snprintf(buf, sizeof buf, "Date: %s, %s %02d %04d %02d:%02d:%02d GMT\r\n", kDays[tmv.tm_wday % 7],
                  kMonths[tmv.tm_mon % 12], tmv.tm_mday, tmv.tm_year + 1900, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    return buf;
}

std::string EncodeQuery(std::string_view query) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(query.size());
    for (unsigned char c : query) {
        // "a b" becomes "a%20b". A '%' passes unchanged, so text that is already encoded is not
        // encoded twice. The unsigned type keeps bytes from 0x80 up out of the control range.
        if (c <= 0x20 || c == 0x7F) {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        } else {
            out.push_back(char(c));
        }
    }
    return out;
}

std::string BuildHttpRequest(int path1, int path2, std::string_view query, std::string_view body,
                             std::time_t now) {
    const std::string date = HttpDateLine(now);
    const std::string q = EncodeQuery(query);
    std::string req;
    if (body.empty()) {
        req = "GET /" + std::to_string(path1) + "/" + std::to_string(path2) + "?" + q + " HTTP/1.1 \r\n" + date +
              "Connection:Keep-Alive\r\nVersion: TAVOWeb6.14.0.1 20130731\r\n\r\n";
    } else {
        req = "POST /" + std::to_string(path1) + "/" + std::to_string(path2) + "?" + q + " HTTP/1.1 \r\n" + date +
              "Content-Length: " + std::to_string(body.size()) +
              "\r\nContent-Type: text/html;charset=utf-8\r\nConnection:Keep-Alive\r\nVersion: TAVOWeb6.14.0.1 "
              "20130731\r\n\r\n";
        req.append(body);
    }
    return req;
}

size_t HttpContentLength(std::string_view text) {
    static constexpr std::string_view kKey = "Content-Length:";
    size_t k = text.find(kKey);
    if (k == std::string_view::npos) return 0;
    size_t from = k + kKey.size();
    size_t end = text.find("\r\n", from);
    if (end == std::string_view::npos) return 0;
    std::string_view v = port::TrimSpace(text.substr(from, end - from));
    // Nine digits at most keep the value below one thousand million, so the sum cannot overflow; a
    // longer number reads as 0.
    if (v.empty() || v.size() > 9) return 0;
    size_t value = 0;
    for (char c : v) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
        value = value * 10 + size_t(c - '0');
    }
    return value;
}

bool HttpResponseComplete(std::string_view text) {
    size_t end = text.find("\r\n\r\n");
    if (end == std::string_view::npos) return false;
    // Without a length header the text counts as complete at the empty line, and ParseHttpResponse
    // then leaves the body empty.
    if (text.find("Content-Length:") == std::string_view::npos) return true;
    // With the empty line found at 40 and a length of 10, the text is complete from 54 bytes on.
    return text.size() >= end + 4 + HttpContentLength(text);
}

std::optional<HttpResponse> ParseHttpResponse(std::string_view text) {
    // Status line: "HTTP/x.y NNN reason".
    if (text.substr(0, 5) != "HTTP/") return std::nullopt;
    size_t lineEnd = text.find("\r\n");
    std::string_view line = text.substr(0, lineEnd);
    size_t sp = line.find(' ');
    HttpResponse resp;
    if (sp == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(sp + 1);
    // The code must be exactly three digits, followed by a blank or the end of the line: "200 OK"
    // and "200" pass, "2000" does not.
    if (rest.size() < 3 || !std::isdigit((unsigned char)rest[0]) || !std::isdigit((unsigned char)rest[1]) ||
        !std::isdigit((unsigned char)rest[2]) || (rest.size() > 3 && rest[3] != ' '))
        return std::nullopt;
    resp.status = (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
    size_t len = HttpContentLength(text);
    size_t end = text.find("\r\n\r\n");
    if (len > 0 && end != std::string_view::npos) {
        std::string_view body = text.substr(end + 4);
        // Bytes beyond the announced length are dropped; a body that is shorter is taken as far as
        // it goes.
        resp.body.assign(body.substr(0, len));
    }
    return resp;
}

}  // namespace platlink
