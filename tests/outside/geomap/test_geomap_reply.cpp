/*
 * Table-driven tests for the text handling around a reverse geocoding server: its address, the
 * request URL, the JSON reply and typed coordinates. Each group feeds literal inputs to one geomap
 * function and compares the result with expected values, so no network is needed. Refusals are
 * ordinary results here: a reply gives found as false, while an address or coordinate gives an
 * empty optional. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "outside/geomap/reverse_reply.h"

namespace {

TEST(GeomapReply, ReverseAnswers) {
    struct Case {
        const char* body;
        bool found;
        const wchar_t* address;
        const wchar_t* city;
    };
    // A city wins over a town, a town stands in when there is no city, and a village alone leaves
    // the city empty. An error member makes the reply not found even beside a display_name, and
    // then both texts must be empty.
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
    // The brackets balance, so this is well-formed JSON, 5000 arrays deep.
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

TEST(GeomapReply, ServerAddresses) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        // Without a port in the text, 80 is expected for http and 443 for https.
        uint16_t port;
        const char* prefix;
        bool https = false;
    };
    // The scheme ignores case and defaults to http, and a trailing slash is dropped. Ports 0 and
    // 65536 lie just outside the range. A query is refused because BuildReverseUrl appends its own
    // path and query to the prefix.
    const Case cases[] = {
        {"http://127.0.0.1:8080", true, "127.0.0.1", 8080, ""},
        {"HTTP://geo.local/nominatim/", true, "geo.local", 80, "/nominatim"},
        {"localhost:7070/a/b", true, "localhost", 7070, "/a/b"},
        {"  http://host  ", true, "host", 80, ""},
        {"https://geo.example", true, "geo.example", 443, "", true},
        {"HTTPS://geo.example:8443/n", true, "geo.example", 8443, "/n", true},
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
        ASSERT_EQ(a.has_value(), c.ok);
        // Refused rows have no address to dereference.
        if (!a) continue;
        EXPECT_EQ(a->host, c.host);
        EXPECT_EQ(a->port, c.port);
        EXPECT_EQ(a->pathPrefix, c.prefix);
        EXPECT_EQ(a->https, c.https);
    }
}

TEST(GeomapReply, UrlCarriesTheFormattedPosition) {
    geomap::ServerAddress plain{false, "geo.local", 8080, "/n"};
    // Longitude is passed first, but the URL has latitude first, both with six decimals.
    EXPECT_EQ(geomap::BuildReverseUrl(plain, 116.404, 39.915),
              "http://geo.local:8080/n/reverse?format=jsonv2&lat=39.915000&lon=116.404000");
    // Port 443 is the https default, so the URL omits it.
    geomap::ServerAddress tls{true, "geo.example", 443, ""};
    EXPECT_EQ(geomap::BuildReverseUrl(tls, -0.5, 51.25),
              "https://geo.example/reverse?format=jsonv2&lat=51.250000&lon=-0.500000");
}

TEST(GeomapReply, CoordinateTexts) {
    struct Case {
        const wchar_t* text;
        // Chooses the limit: 90.5 is refused as a latitude, while 180 passes as a longitude.
        bool latitude;
        std::optional<double> value;
    };
    const Case cases[] = {
        {L"116.404000", false, 116.404}, {L"-33.5", true, -33.5},     {L" 1.5 ", false, 1.5},
        {L"+2", true, 2.0},              {L"180", false, 180.0},      {L"180.1", false, std::nullopt},
        {L"90.5", true, std::nullopt},   {L"", false, std::nullopt},  {L"abc", false, std::nullopt},
        {L"1.5x", false, std::nullopt},  {L"nan", true, std::nullopt}, {L"inf", false, std::nullopt},
        {L"1e2", false, std::nullopt},   {nullptr, false, std::nullopt},
    };
    for (const Case& c : cases) {
        // The null row needs a substitute, since a std::wstring cannot be built from a null
        // pointer.
        SCOPED_TRACE(c.text ? std::wstring(c.text) : L"(null)");
        EXPECT_EQ(geomap::ParseCoordinate(c.text, c.latitude), c.value);
    }
}

}  // namespace
