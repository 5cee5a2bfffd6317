/*
 * Feeds fixed texts to the geomap parsers and the request builder and compares the results, with
 * no server or connection involved. Each table row is one input, and SCOPED_TRACE puts its name or
 * text into the failure message. The HTTP test covers taking the body out of a reply, and the one
 * after it covers turning such a body into an address and a city. The remaining tests cover what
 * goes into a request: the server address, the request text and the coordinates.
 */
#include <gtest/gtest.h>

#include "outside/geomap/reverse_reply.h"

namespace {

using geomap::ParseHttpReply;

TEST(GeomapReply, HttpReplies) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> body;
        // True when the headers tell where the body ends, by a length or by chunks; false when it
        // runs to the close of the connection.
        bool framed;
    };
    // In the chunked row the sizes 3 and 2 give "abc" and "de", joined to "abcde", and the
    // extension after the semicolon is ignored. Bytes past a stated length are left out, while a
    // body shorter than its length is refused.
    const Case cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", "{}", true},
        {"length, more bytes after", "HTTP/1.0 200 OK\r\ncontent-length: 2\r\n\r\n{}xx", "{}", true},
        {"until close", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\n{\"a\":1}", "{\"a\":1}", false},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x=y\r\nde\r\n0\r\n\r\n",
         "abcde", true},
        {"truncated body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}", std::nullopt, false},
        {"truncated chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", std::nullopt, false},
        {"chunk without end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n", std::nullopt,
         false},
        {"huge chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffff\r\nab\r\n",
         std::nullopt, false},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}x", std::nullopt,
         false},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -2\r\n\r\n{}", std::nullopt, false},
        {"status 404", "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\n{}", std::nullopt, false},
        {"status 2000", "HTTP/1.1 2000 OK\r\n\r\n{}", std::nullopt, false},
        {"no head end", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", std::nullopt, false},
        {"not http", "SSH-2.0-x\r\n\r\n", std::nullopt, false},
        {"empty", "", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected value, so a parser that leaves the flag unset
        // fails the row.
        bool framed = !c.framed;
        EXPECT_EQ(ParseHttpReply(c.bytes, &framed), c.body);
        if (c.body) {
            EXPECT_EQ(framed, c.framed);
        }
    }
}

// The city is taken from "city" first, then from "town"; a village gives none. An answer without a
// city still counts as found, but an error member outweighs a display name.
TEST(GeomapReply, ReverseAnswers) {
    struct Case {
        const char* body;
        bool found;
        const wchar_t* address;
        const wchar_t* city;
    };
    const Case cases[] = {
        {R"({"display_name":"1 Main St, Springfield","address":{"city":"Springfield","town":"T"}})", true,
         L"1 Main St, Springfield", L"Springfield"},
        {R"({"display_name":"Road 5, Hill","address":{"town":"Hill"}})", true, L"Road 5, Hill", L"Hill"},
        {R"({"display_name":"Somewhere","address":{"village":"V"}})", true, L"Somewhere", L""},
        {R"({"display_name":"Somewhere","address":"not an object"})", true, L"Somewhere", L""},
        {R"({"display_name":"\u5317\u4eac\u5e02","address":{"city":"\u5317\u4eac"}})", true, L"\u5317\u4eac\u5e02",
         L"\u5317\u4eac"},
        {R"({"error":"Unable to geocode"})", false, L"", L""},
        {R"({"display_name":"X","error":"y"})", false, L"", L""},
        {R"({"display_name":""})", false, L"", L""},
        {R"({"display_name":42})", false, L"", L""},
        {R"(["display_name"])", false, L"", L""},
        {R"({"display_name":"cut)", false, L"", L""},
        {"", false, L"", L""},
    };
    // The brackets balance, so the text is not refused for being cut short.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto r = geomap::ParseReverseReply(c.body);
        EXPECT_EQ(r.found, c.found);
        EXPECT_EQ(r.address, c.address);
        EXPECT_EQ(r.city, c.city);
    }
    EXPECT_FALSE(geomap::ParseReverseReply(deep).found);  // nesting too deep for the reader
}

// The scheme may be left out or in capitals, the port defaults to 80, and a trailing slash is
// dropped. The prefix ends up in the request line, where a space or line break would split the
// request, so such paths are refused.
TEST(GeomapReply, ServerAddresses) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
        const char* prefix;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080", true, "127.0.0.1", 8080, ""},
        {"HTTP://geo.local/nominatim/", true, "geo.local", 80, "/nominatim"},
        {"localhost:7070/a/b", true, "localhost", 7070, "/a/b"},
        {"  http://host  ", true, "host", 80, ""},
        {"https://geo.example", false, "", 0, ""},
        {"ftp://geo", false, "", 0, ""},
        {"http://", false, "", 0, ""},
        {"http://host:0", false, "", 0, ""},
        {"http://host:65536", false, "", 0, ""},
        {"http://host:80x", false, "", 0, ""},
        {"http://ho st", false, "", 0, ""},
        {"http://user@host", false, "", 0, ""},
        {"http://host/a b", false, "", 0, ""},
        {"http://host/a\r\nX: y", false, "", 0, ""},
        {"http://host/a?b", false, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto a = geomap::ParseServerUrl(c.text);
        // A mismatch ends the whole test here, because the lines below read through the optional.
        ASSERT_EQ(a.has_value(), c.ok);
        if (!a) continue;
        EXPECT_EQ(a->host, c.host);
        EXPECT_EQ(a->port, c.port);
        EXPECT_EQ(a->pathPrefix, c.prefix);
    }
}

// The longitude is passed first, but the latitude comes first in the query; both are written with
// six decimals.
TEST(GeomapReply, RequestCarriesTheFormattedPosition) {
    geomap::ServerAddress a{"geo.local", 8080, "/n"};
    EXPECT_EQ(geomap::BuildReverseRequest(a, 116.404, 39.915),
              "GET /n/reverse?format=jsonv2&lat=39.915000&lon=116.404000 HTTP/1.0\r\n"
              "Host: geo.local:8080\r\nUser-Agent: fleetdesk\r\nAccept: application/json\r\n"
              "Connection: close\r\n\r\n");
}

TEST(GeomapReply, CoordinateTexts) {
    struct Case {
        const wchar_t* text;
        bool latitude;
        std::optional<double> value;
    };
    // The flag picks the limit: 90.5 is refused as a latitude, while 180 is still accepted as a
    // longitude. "nan", "inf" and "1e2" are refused although the standard number readers would
    // take them.
    const Case cases[] = {
        {L"116.404000", false, 116.404}, {L"-33.5", true, -33.5},     {L" 1.5 ", false, 1.5},
        {L"+2", true, 2.0},              {L"180", false, 180.0},      {L"180.1", false, std::nullopt},
        {L"90.5", true, std::nullopt},   {L"", false, std::nullopt},  {L"abc", false, std::nullopt},
        {L"1.5x", false, std::nullopt},  {L"nan", true, std::nullopt}, {L"inf", false, std::nullopt},
        {L"1e2", false, std::nullopt},   {nullptr, false, std::nullopt},
    };
    for (const Case& c : cases) {
        // A wide string cannot be built from a null pointer, so the null row gets a label of its
        // own.
        SCOPED_TRACE(c.text ? std::wstring(c.text) : L"(null)");
        EXPECT_EQ(geomap::ParseCoordinate(c.text, c.latitude), c.value);
    }
}

}  // namespace
