#pragma once
// A plain HTTP GET over a socket the caller has connected (and closes): the
// request is sent, the reply's header and body are collected and returned as
// texts. Host and path with CR, LF or spaces are refused (they would change the
// request). Replies are held in growing buffers up to a cap; a body without framing
// ends when the server closes the connection.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr int kHttpSendTimeoutMs = 10000;
inline constexpr int kHttpRecvTimeoutMs = 90000;
inline constexpr size_t kHttpHeaderCap = 64 * 1024;
inline constexpr size_t kHttpBodyCap = 64 * 1024 * 1024;

// A reply buffer: a growing byte area with a cap.
struct HttpReplyBuffer {
    std::string data;
    size_t cap = kHttpBodyCap;
};

enum class HttpBodyMode { kNone, kLength, kChunked };
struct HttpFraming {
    HttpBodyMode mode = HttpBodyMode::kNone;
    size_t length = 0;
};

// True when the text may stand in a request line or header (no CR, LF, space,
// other control characters; not empty).
bool HttpIsSafeToken(std::string_view text);
// "GET <path> HTTP/1.1\r\nHost: <host>\r\nConnection: keep-alive\r\n\r\n"; nullopt
// when the path or host is refused.
std::optional<std::string> HttpFormatGet(std::string_view path, std::string_view host);
// The framing named by the header.
HttpFraming HttpGetBodyMode(std::string_view header);
bool HttpEndsWithBlankLine(std::string_view data);
// Appends; false (nothing appended) when the cap would be passed.
bool HttpAppend(HttpReplyBuffer& buffer, const char* bytes, size_t n);
// Whether the body is complete by its framing (a body without framing never is:
// the close of the connection ends it).
bool HttpIsComplete(const HttpFraming& framing, std::string_view body);
// Decodes a chunked body; nullopt when it is malformed or not complete.
std::optional<std::string> HttpDecodeChunked(std::string_view body);

// The status code of the header's first line, 0 when it has none.
int HttpStatusCode(std::string_view header);

// Reads the reply from the socket: the header (up to its blank line) and the body.
// False on a time-out, a malformed or over-long reply, or a close before the end of
// a framed body.
bool HttpReadReply(int sock, std::string& header, std::string& body, int recvTimeoutMs = kHttpRecvTimeoutMs);

// Sends the GET and reads the reply. On false the outputs are left empty.
bool HttpSendRequest(int sock, std::string_view path, std::string_view host, std::string& header, std::string& body,
                     int recvTimeoutMs = kHttpRecvTimeoutMs);
