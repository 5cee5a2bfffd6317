/*
 * Runs the geocoder calls of geomap.h against a loopback HTTP service that answers, fails or stays
 * silent as each test chooses. A test first writes the service's address and limits to geomap.ini,
 * then opens a geocoder, registers a callback and asks. Calls return 0 when they succeed and 1
 * when refused or failed. An accepted asynchronous lookup reports later through the callback, with
 * result 1 for found and 0 for not found, while the synchronous calls fill the caller's buffer.
 * Answers gathers the callbacks under a lock, so the test's thread can wait for them.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "http_fixture.h"
#include "outside/geomap/geomap.h"
#include "port/ini.h"
#include "port/paths.h"

namespace fdtest {
namespace {

// The strings are copies, so they stay readable after the callback has returned.
struct Answer {
    int result;
    std::wstring address;
    std::wstring city;
    uint32_t tag;
};

// Collects the answers of one geocoder.
struct Answers {
    // Guards got, which a callback may extend on another thread while the test reads it.
    std::mutex mu;
    std::condition_variable cv;
    std::vector<Answer> got;

    // The user pointer must be the Answers object registered with the geocoder. Both texts become
    // std::wstring, which may not be built from null, so even a failed lookup has to pass real
    // strings.
    static void Callback(int result, const wchar_t* address, const wchar_t* city, uint32_t tag, int, void* user) {
        auto* self = static_cast<Answers*>(user);
        {
            std::lock_guard lock(self->mu);
            self->got.push_back({result, address, city, tag});
        }
        self->cv.notify_all();
    }
    // Counts from the start of the object's life, not from this call: after three answers, Wait(4)
    // waits for one more. Answers that came earlier count at once; after 15 s without enough of
    // them it returns false.
    bool Wait(size_t n) {
        std::unique_lock lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(15), [&] { return got.size() >= n; });
    }
    // Returns a copy made under the lock, so the caller can index it while callbacks go on.
    std::vector<Answer> Get() {
        std::lock_guard lock(mu);
        return got;
    }
};

class GeocoderTest : public ::testing::Test {
protected:
    void Configure(const std::string& server, int timeoutMs = 5000, int queueLimit = 1024) {
        // The name is appended as it is, so the data root has to end in a separator.
        const std::string path = port::GetDataRoot() + "geomap.ini";
        port::WriteProfileString("GEOCODER", "Server", server, path);
        port::WriteProfileInt("GEOCODER", "TimeoutMs", timeoutMs, path);
        port::WriteProfileInt("GEOCODER", "QueueLimit", queueLimit, path);
        port::FlushProfileCache();
    }
    // Uses EXPECT because gtest's ASSERT macros need a function returning void; after a failed
    // open the test therefore goes on with whatever handle it got.
    MAP_GeocoderHandle Open() {
        MAP_GeocoderHandle h = 0;
        EXPECT_EQ(MAP_OpenGeocoder(0, 100000, 1, &h), 0);
        EXPECT_NE(h, 0);
        EXPECT_EQ(MAP_SetGeocoderCBEx(h, &answers_, &Answers::Callback), 0);
        return h;
    }
    // The settings outlive the test in the file, so they are replaced here; otherwise a later test
    // could inherit the port of a service that is gone.
    void TearDown() override { Configure(""); }

    Answers answers_;
};

const std::string kFound = LoopbackHttp::Json(
    R"({"place_id":1,"display_name":"12 Harbour Road, Portsmouth","address":{"road":"Harbour Road","city":"Portsmouth"}})");

TEST_F(GeocoderTest, AnswersAsynchronouslyWithAddressAndCity) {
    LoopbackHttp http([](const std::string&) { return LoopbackHttp::Answer{kFound}; });
    Configure(http.url());
    const MAP_GeocoderHandle h = Open();
    EXPECT_EQ(MAP_GeocoderAddress(h, L"116.404000", L"39.915000", 77), 0);
    ASSERT_TRUE(answers_.Wait(1));
    const auto got = answers_.Get();
    EXPECT_EQ(got[0].result, 1);
    EXPECT_EQ(got[0].address, L"12 Harbour Road, Portsmouth");
    EXPECT_EQ(got[0].city, L"Portsmouth");
    EXPECT_EQ(got[0].tag, 77u);
    const auto requests = http.requests();
    ASSERT_EQ(requests.size(), 1u);
    // rfind from position 0 can match only at the start, so 0 means the request begins with this
    // text. The digits are sent as given, trailing zeros included, and latitude goes first
    // although the call takes longitude first.
    EXPECT_EQ(requests[0].rfind("GET /reverse?format=jsonv2&lat=39.915000&lon=116.404000 HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(MAP_CloseGeocoder(h), 0);
}

TEST_F(GeocoderTest, FailedLookupsAnswerNotFound) {
    // The failures sit at different layers: JSON that carries an error, an HTTP status of 500, a
    // 200 reply whose body is not JSON, bytes that are no HTTP reply. The caller must see the same
    // outcome for each.
    const std::string replies[] = {
        LoopbackHttp::Json(R"({"error":"Unable to geocode"})"),
        "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n",
        LoopbackHttp::Json("<html>"),
        "garbage",
        "",
    };
    for (const std::string& reply : replies) {
        SCOPED_TRACE(reply);
        // New for each reply, so that Wait(1) cannot be met by the answer of the round before.
        Answers answers;
        LoopbackHttp http([&](const std::string&) { return LoopbackHttp::Answer{reply}; });
        Configure(http.url());
        MAP_GeocoderHandle h = 0;
        ASSERT_EQ(MAP_OpenGeocoder(0, 100000, 1, &h), 0);
        MAP_SetGeocoderCBEx(h, &answers, &Answers::Callback);
        ASSERT_EQ(MAP_GeocoderAddress(h, L"1.5", L"2.25", 5), 0);
        ASSERT_TRUE(answers.Wait(1));
        const auto got = answers.Get();
        EXPECT_EQ(got[0].result, 0);
        EXPECT_EQ(got[0].address, L"");
        EXPECT_EQ(got[0].tag, 5u);
        // The synchronous call has to fail too, through its return value, and leave the caller's
        // text alone.
        wchar_t buffer[16] = L"unchanged";
        EXPECT_EQ(MAP_GetCeoAddress(h, L"1.5", L"2.25", buffer, 15), 1);
        EXPECT_STREQ(buffer, L"unchanged");
        MAP_CloseGeocoder(h);
    }
}

TEST_F(GeocoderTest, ServiceThatStaysSilentTimesOut) {
    // The held reply is a good one, so result 0 below can come only from the 300 ms time-out, not
    // from the content.
    LoopbackHttp http([](const std::string&) { return LoopbackHttp::Answer{kFound, true}; });
    Configure(http.url(), 300);
    const MAP_GeocoderHandle h = Open();
    ASSERT_EQ(MAP_GeocoderAddress(h, L"10", L"20", 9), 0);
    ASSERT_TRUE(answers_.Wait(1));
    EXPECT_EQ(answers_.Get()[0].result, 0);
    EXPECT_EQ(answers_.Get()[0].tag, 9u);
    wchar_t buffer[8] = L"keep";
    EXPECT_EQ(MAP_GetCeoCity(h, L"10", L"20", buffer, 7), 1);
    EXPECT_STREQ(buffer, L"keep");
    http.Release();
    MAP_CloseGeocoder(h);
}

TEST_F(GeocoderTest, FullQueueRefusesWithoutBlocking) {
    LoopbackHttp http([](const std::string&) { return LoopbackHttp::Answer{kFound, true}; });
    // 30 s is longer than the waits in this test, so the held lookup does not time out and free a
    // place early.
    Configure(http.url(), 30000, 2);
    const MAP_GeocoderHandle h = Open();
    // The first lookup is in flight (the service holds it); two more wait.
    ASSERT_EQ(MAP_GeocoderAddress(h, L"1", L"1", 1), 0);
    // Until its request arrives, lookup 1 might still take one of the two queue places, and lookup
    // 3 would then be refused.
    ASSERT_TRUE(http.WaitRequests(1));
    EXPECT_EQ(MAP_GeocoderAddress(h, L"2", L"2", 2), 0);
    EXPECT_EQ(MAP_GeocoderAddress(h, L"3", L"3", 3), 0);
    EXPECT_EQ(MAP_GeocoderAddress(h, L"4", L"4", 4), 1);
    // The service stays released, so the queued lookups and the later fifth one are answered
    // without being held.
    http.Release();
    ASSERT_TRUE(answers_.Wait(3));
    std::vector<uint32_t> tags;
    for (const auto& a : answers_.Get()) {
        EXPECT_EQ(a.result, 1);
        tags.push_back(a.tag);
    }
    // Answers come in the order of asking, and the refused lookup 4 never gets one.
    EXPECT_EQ(tags, (std::vector<uint32_t>{1, 2, 3}));
    // Room again once answered.
    EXPECT_EQ(MAP_GeocoderAddress(h, L"5", L"5", 5), 0);
    ASSERT_TRUE(answers_.Wait(4));
    MAP_CloseGeocoder(h);
}

TEST_F(GeocoderTest, SynchronousLookupsCutToTheBuffer) {
    LoopbackHttp http([](const std::string&) { return LoopbackHttp::Answer{kFound}; });
    // The base path ends in a slash; the request must still read /geo/reverse, without a doubled
    // slash.
    Configure(http.url() + "/geo/");
    const MAP_GeocoderHandle h = Open();
    wchar_t buffer[260] = {};
    ASSERT_EQ(MAP_GetCeoAddress(h, L"116.404000", L"39.915000", buffer, 259), 0);
    EXPECT_STREQ(buffer, L"12 Harbour Road, Portsmouth");
    wchar_t small[8] = {};
    // The length leaves out the terminator: 7 characters fit, and the eighth element stays 0. A
    // cut text still counts as success.
    ASSERT_EQ(MAP_GetCeoAddress(h, L"116.404000", L"39.915000", small, 7), 0);
    EXPECT_STREQ(small, L"12 Harb");
    ASSERT_EQ(MAP_GetCeoCity(h, L"116.404000", L"39.915000", buffer, 259), 0);
    EXPECT_STREQ(buffer, L"Portsmouth");
    EXPECT_EQ(http.requests()[0].rfind("GET /geo/reverse?", 0), 0u);
    EXPECT_EQ(MAP_GetCeoAddress(h, L"116.4", L"39.9", buffer, 0), 1);
    EXPECT_EQ(MAP_GetCeoAddress(h, L"116.4", L"39.9", nullptr, 10), 1);
    MAP_CloseGeocoder(h);
}

TEST_F(GeocoderTest, NoServiceMeansEveryLookupFails) {
    for (const char* server : {"", "ftp://geo.example", "http://bad host"}) {
        SCOPED_TRACE(server);
        Configure(server);
        const MAP_GeocoderHandle h = Open();
        // Opening works without a usable server; the lookup itself is refused at once, so no
        // callback may follow.
        EXPECT_EQ(MAP_GeocoderAddress(h, L"1", L"1", 1), 1);
        wchar_t buffer[8] = L"keep";
        EXPECT_EQ(MAP_GetCeoAddress(h, L"1", L"1", buffer, 7), 1);
        EXPECT_STREQ(buffer, L"keep");
        EXPECT_EQ(MAP_CloseGeocoder(h), 0);
    }
    EXPECT_TRUE(answers_.Get().empty());
}

TEST_F(GeocoderTest, HttpsIsSpokenAndUnknownHostsReachNothing) {
    LoopbackHttp http([](const std::string&) { return LoopbackHttp::Answer{kFound}; });
    // TLS to a plain HTTP service: the handshake fails, nothing is read as an answer.
    // 0.0.0.0 (this machine) and names that do not resolve are never connected to.
    for (const std::string& server : {"https://127.0.0.1:" + std::to_string(http.port()),
                                      "http://0.0.0.0:" + std::to_string(http.port()),
                                      "http://no-such-host.invalid:" + std::to_string(http.port())}) {
        SCOPED_TRACE(server);
        Configure(server, 3000);
        Answers answers;
        MAP_GeocoderHandle h = 0;
        ASSERT_EQ(MAP_OpenGeocoder(0, 100000, 1, &h), 0);
        MAP_SetGeocoderCBEx(h, &answers, &Answers::Callback);
        // These addresses are well formed, so the lookup is accepted and its failure arrives
        // through the callback.
        ASSERT_EQ(MAP_GeocoderAddress(h, L"1.5", L"2.25", 7), 0);
        ASSERT_TRUE(answers.Wait(1));
        EXPECT_EQ(answers.Get()[0].result, 0);
        MAP_CloseGeocoder(h);
    }
    // Only the TLS hello reached the service: no request in clear.
    for (const std::string& request : http.requests()) EXPECT_EQ(request.find("GET "), std::string::npos);
    // The fixture records whatever bytes a connection brought, so the TLS attempt may count as
    // one; the other two servers must add none.
    EXPECT_LE(http.requests().size(), 1u);
}

TEST_F(GeocoderTest, NullAndClosedHandlesAreRefused) {
    LoopbackHttp http([](const std::string&) { return LoopbackHttp::Answer{kFound}; });
    Configure(http.url());
    MAP_GeocoderHandle stale = Open();
    ASSERT_EQ(MAP_CloseGeocoder(stale), 0);
    const MAP_GeocoderHandle reopened = Open();  // may reuse the slot, never the handle
    EXPECT_NE(reopened, stale);
    for (MAP_GeocoderHandle h : {0, stale, 12345}) {
        SCOPED_TRACE(h);
        wchar_t buffer[8] = L"keep";
        EXPECT_EQ(MAP_SetGeocoderCBEx(h, nullptr, nullptr), 1);
        EXPECT_EQ(MAP_GeocoderAddress(h, L"1", L"1", 1), 1);
        EXPECT_EQ(MAP_GetCeoAddress(h, L"1", L"1", buffer, 7), 1);
        EXPECT_EQ(MAP_GetCeoCity(h, L"1", L"1", buffer, 7), 1);
        EXPECT_STREQ(buffer, L"keep");
        // Closing a stale handle again must not touch the geocoder opened since, which is why the
        // close of reopened further down still returns 0.
        EXPECT_EQ(MAP_CloseGeocoder(h), 1);
    }
    EXPECT_EQ(MAP_OpenGeocoder(0, 100000, 1, nullptr), 1);
    // Bad coordinate texts are refused at the door.
    EXPECT_EQ(MAP_GeocoderAddress(reopened, L"181", L"1", 1), 1);
    // A null text is refused like the longitude 181 above, which lies past 180 degrees.
    EXPECT_EQ(MAP_GeocoderAddress(reopened, L"1", nullptr, 1), 1);
    EXPECT_EQ(MAP_CloseGeocoder(reopened), 0);
    EXPECT_TRUE(http.requests().empty());
}

TEST_F(GeocoderTest, CloseDropsQueuedLookupsUnanswered) {
    LoopbackHttp http([](const std::string&) { return LoopbackHttp::Answer{kFound, true}; });
    Configure(http.url(), 30000);
    const MAP_GeocoderHandle h = Open();
    ASSERT_EQ(MAP_GeocoderAddress(h, L"1", L"1", 1), 0);
    // Makes sure lookup 1 is in flight, so that lookup 2 is the one left in the queue.
    ASSERT_TRUE(http.WaitRequests(1));
    ASSERT_EQ(MAP_GeocoderAddress(h, L"2", L"2", 2), 0);
    EXPECT_EQ(MAP_CloseGeocoder(h), 0);  // abandons the one in flight
    // Released only after the close, so the reply cannot arrive first and be delivered as an
    // answer.
    http.Release();
    EXPECT_TRUE(answers_.Get().empty());
}

// A callback may close its own geocoder.
MAP_GeocoderHandle g_selfHandle = 0;
// The callback is not given the handle, hence the global. It closes before it records, so once
// Wait(1) returns the handle is known to be closed. A close that waited for the running callback
// to end would wait for itself here.
void CloseFromCallback(int r, const wchar_t* a, const wchar_t* c, uint32_t tag, int x, void* user) {
    EXPECT_EQ(MAP_CloseGeocoder(g_selfHandle), 0);
    Answers::Callback(r, a, c, tag, x, user);
}

TEST_F(GeocoderTest, CallbackMayCloseItsGeocoder) {
    LoopbackHttp http([](const std::string&) { return LoopbackHttp::Answer{kFound}; });
    Configure(http.url());
    Answers answers;
    // Opened straight into the global, which must hold the handle before the lookup starts, as the
    // callback reads it.
    ASSERT_EQ(MAP_OpenGeocoder(0, 100000, 1, &g_selfHandle), 0);
    MAP_SetGeocoderCBEx(g_selfHandle, &answers, &CloseFromCallback);
    ASSERT_EQ(MAP_GeocoderAddress(g_selfHandle, L"1", L"1", 1), 0);
    ASSERT_TRUE(answers.Wait(1));
    EXPECT_EQ(MAP_GeocoderAddress(g_selfHandle, L"1", L"1", 2), 1);
}

}  // namespace
}  // namespace fdtest
