/*
 * Builds a GET request, sends it and collects the reply from a connected socket. HttpReadReply
 * first gathers the header, lets HttpGetBodyMode choose the framing from it, then receives until
 * HttpIsComplete agrees or the connection closes. The parsing helpers work on plain text and touch
 * no socket. A chunked body is kept raw while it arrives and decoded as a whole at the end.
 */
#include "http_request.h"

#include <strings.h>

#include <cctype>

#include "foundation/socket_helpers.h"

bool HttpIsSafeToken(std::string_view text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

std::optional<std::string> HttpFormatGet(std::string_view path, std::string_view host) {
    if (!HttpIsSafeToken(path) || !HttpIsSafeToken(host) || path.size() + host.size() > 2000) return std::nullopt;
    std::string req = "GET ";
    req.append(path);
    req += " HTTP/1.1\r\nHost: ";
    req.append(host);
    req += "\r\nConnection: keep-alive\r\n\r\n";
    return req;
}

namespace {

// The value of a header field (case-insensitive name), or nullopt.
std::optional<std::string_view> FieldValue(std::string_view header, std::string_view name) {
    // Starting at the first line break skips the status line. The first field with a matching name
    // wins, and the colon must follow the name directly, so a longer name with the same beginning
    // does not match.
    size_t pos = header.find("\r\n");
    while (pos != std::string_view::npos && pos + 2 < header.size()) {
        const size_t start = pos + 2;
        size_t end = header.find("\r\n", start);
        if (end == std::string_view::npos) end = header.size();
        std::string_view line = header.substr(start, end - start);
        if (line.size() > name.size() && line[name.size()] == ':' &&
            strncasecmp(line.data(), name.data(), name.size()) == 0) {
            std::string_view v = line.substr(name.size() + 1);
            while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
            while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
            return v;
        }
        pos = end;
    }
    return std::nullopt;
}

bool ContainsNoCase(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (size_t i = 0; i + word.size() <= text.size(); ++i)
        if (strncasecmp(text.data() + i, word.data(), word.size()) == 0) return true;
    return false;
}

}  // namespace

HttpFraming HttpGetBodyMode(std::string_view header) {
    HttpFraming f;
    // Chunked coding is looked for first and overrides a Content-Length that is also present.
    if (auto te = FieldValue(header, "Transfer-Encoding"); te && ContainsNoCase(*te, "chunked")) {
        f.mode = HttpBodyMode::kChunked;
        return f;
    }
    if (auto cl = FieldValue(header, "Content-Length")) {
        size_t n = 0;
        bool digits = !cl->empty();
        for (char c : *cl) {
            // Up to this bound n * 10 + 9 still fits in size_t. An overflowing or non-numeric
            // length leaves the mode at kNone, so the body then runs until the connection closes.
            if (!std::isdigit(static_cast<unsigned char>(c)) || n > (SIZE_MAX - 9) / 10) {
                digits = false;
                break;
            }
            n = n * 10 + size_t(c - '0');
        }
        if (digits) {
            f.mode = HttpBodyMode::kLength;
            f.length = n;
        }
    }
    return f;
}

bool HttpEndsWithBlankLine(std::string_view data) { return data.size() >= 4 && data.substr(data.size() - 4) == "\r\n\r\n"; }

bool HttpAppend(HttpReplyBuffer& buffer, const char* bytes, size_t n) {
    // n is compared with the cap first, so that cap - n cannot wrap below zero.
    if (n > buffer.cap || buffer.data.size() > buffer.cap - n) return false;
    buffer.data.append(bytes, n);
    return true;
}

// For "4\r\nWiki\r\n0\r\n\r\n" the first line gives size 4 with data at 3; pos moves to 7 and past
// the line break to 9, where size 0 ends the loop and "Wiki" is returned.
std::optional<std::string> HttpDecodeChunked(std::string_view body) {
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t eol = body.find("\r\n", pos);
        if (eol == std::string_view::npos) return std::nullopt;
        size_t size = 0, digits = 0;
        for (size_t i = pos; i < eol; ++i) {
            const char c = body[i];
            int v;
            if (c >= '0' && c <= '9') v = c - '0';
            else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
            else break;  // chunk extensions follow
            // A larger size would lose its top bits when multiplied by 16.
            if (size > (SIZE_MAX >> 4)) return std::nullopt;
            size = size * 16 + size_t(v);
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        const size_t data = eol + 2;
        if (size == 0) {
            // trailer fields, then a blank line
            const size_t end = body.find("\r\n\r\n", eol);
            if (end == std::string_view::npos) return std::nullopt;
            return out;
        }
        // The first test keeps the subtraction in the second from wrapping when a huge size is
        // announced.
        if (size > body.size() || data > body.size() - size) return std::nullopt;
        out.append(body.substr(data, size));
        pos = data + size;
        if (body.size() - pos < 2) return std::nullopt;
        if (body.substr(pos, 2) != "\r\n") return std::nullopt;
        pos += 2;
    }
}

bool HttpIsComplete(const HttpFraming& framing, std::string_view body) {
    switch (framing.mode) {
    case HttpBodyMode::kLength:
        return body.size() >= framing.length;
    case HttpBodyMode::kChunked:
        // the last chunk and the blank line close it; only then is a decode worth trying
        return HttpEndsWithBlankLine(body) && HttpDecodeChunked(body).has_value();
    default:
        return false;
    }
}

int HttpStatusCode(std::string_view header) {
    const size_t sp = header.find(' ');
    // Three characters must follow the space: in "HTTP/1.1 200" it stands at 8, and the size of 12
    // is just enough.
    if (header.substr(0, 5) != "HTTP/" || sp == std::string_view::npos || header.size() < sp + 4) return 0;
    int code = 0;
    for (size_t i = sp + 1; i < sp + 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(header[i]))) return 0;
        code = code * 10 + (header[i] - '0');
    }
    return code;
}

bool HttpReadReply(int sock, std::string& header, std::string& body, int recvTimeoutMs) {
    HttpReplyBuffer head;
    head.cap = kHttpHeaderCap;
    char buf[16384];
    size_t blank = std::string::npos;
    while (blank == std::string::npos) {
        const int n = RecvWithTimeout(sock, buf, 256, recvTimeoutMs);
        if (n <= 0) return false;
        // The blank line may be split between two pieces, so the search steps back 3 bytes: with
        // 256 bytes held it resumes at 253.
        const size_t from = head.data.size() >= 3 ? head.data.size() - 3 : 0;
        if (!HttpAppend(head, buf, size_t(n))) return false;
        blank = head.data.find("\r\n\r\n", from);
    }
    HttpReplyBuffer raw;
    // The last header piece may already carry the start of the body, which has to be kept before
    // the header is cut.
    raw.data = head.data.substr(blank + 4);
    head.data.resize(blank + 4);
    const HttpFraming framing = HttpGetBodyMode(head.data);
    // A length above the cap could never be completed, so it is refused before any more is
    // received.
    if (framing.mode == HttpBodyMode::kLength && framing.length > raw.cap) return false;
    while (!HttpIsComplete(framing, raw.data)) {
        const int n = RecvWithTimeout(sock, buf, int(sizeof buf), recvTimeoutMs);
        if (n < 0) {
            // The server closed the connection: that ends a body without framing.
            if (framing.mode != HttpBodyMode::kNone) return false;
            break;
        }
        if (n == 0) return false;  // silent past the time-out
        if (!HttpAppend(raw, buf, size_t(n))) return false;
    }
    if (framing.mode == HttpBodyMode::kChunked) {
        auto decoded = HttpDecodeChunked(raw.data);
        if (!decoded) return false;
        body = std::move(*decoded);
    } else if (framing.mode == HttpBodyMode::kLength) {
        // Bytes received beyond the announced length are cut off.
        raw.data.resize(framing.length);
        body = std::move(raw.data);
    } else {
        body = std::move(raw.data);
    }
    header = std::move(head.data);
    return true;
}

bool HttpSendRequest(int sock, std::string_view path, std::string_view host, std::string& header, std::string& body,
                     int recvTimeoutMs) {
    header.clear();
    body.clear();
    const auto req = HttpFormatGet(path, host);
    if (!req || sock < 0) return false;
    // A partly sent request counts as a failure, and no reply is awaited.
    if (SendWithTimeout(sock, req->data(), int(req->size()), kHttpSendTimeoutMs) != int(req->size())) return false;
    std::string h, b;
    if (!HttpReadReply(sock, h, b, recvTimeoutMs)) return false;
    header = std::move(h);
    body = std::move(b);
    return true;
}
