#pragma once
// The texts of HTTP commands: request forms, date line, response reading.
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace platlink {

inline constexpr size_t kHttpBufferSize = 2480;

// "Date: ... GMT\r\n" for the given time (UTC), formatted into the caller's text.
std::string HttpDateLine(std::time_t now);
// Percent-encodes the bytes that may not stand in a request line (controls, blank,
// DEL), so a query text cannot add lines or words to the request.
std::string EncodeQuery(std::string_view query);
// The GET form when the body is empty, else the POST form. The query is encoded.
std::string BuildHttpRequest(int path1, int path2, std::string_view query, std::string_view body,
                             std::time_t now);
// Value of the Content-Length header; 0 when missing or not all digits.
size_t HttpContentLength(std::string_view text);
bool HttpResponseComplete(std::string_view text);

struct HttpResponse {
    int status = 0;
    std::string body;
};
// Reads the status from the status line and the Content-Length body behind the
// empty line; nullopt when the text is not an HTTP response.
std::optional<HttpResponse> ParseHttpResponse(std::string_view text);

}  // namespace platlink
