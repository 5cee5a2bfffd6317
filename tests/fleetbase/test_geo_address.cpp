// Reverse geocoding of the library: the address service over the map control's
// geocoder, against a small local geocoding service.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "../outside/geomap/http_fixture.h"
#include "fleetbase/common_map.h"
#include "fleetbase/fleet/fleet_services.h"
#include "fleetbase/map/addr_parse.h"
#include "fleet_fixture.h"
#include "settings_fixture.h"

namespace fdtest {
namespace {

using fleetbase::CGPSAddreeParseManager;
using fleetbase::CObjPool;

// Text is copied into std::wstring, so a test can check an answer after the callback has returned
// and its pointers may no longer hold.
struct Got {
    int result;
    std::wstring address;
    std::wstring city;
    int userValue;
    void* user;
};

// Gathers answers for a test, passed as the request's user pointer. It must outlive every request
// that names it, because Callback casts that pointer back and writes through it. The mutex guards
// got while answers are still arriving.
struct Collector {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<Got> got;

    static void Callback(int result, const wchar_t* address, const wchar_t* city, int userValue, void* user) {
        auto* self = static_cast<Collector*>(user);
        {
            // The inner scope ends before notify_all, so a woken waiter does not find the mutex
            // still held by the notifier.
            std::lock_guard lock(self->mu);
            self->got.push_back({result, address, city, userValue, user});
        }
        self->cv.notify_all();
    }
    // Returns false if fewer than n answers came within 15 seconds. More than n also passes, so a
    // test that needs an exact number checks Count() as well.
    bool Wait(size_t n) {
        std::unique_lock lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(15), [&] { return got.size() >= n; });
    }
    size_t Count() {
        std::lock_guard lock(mu);
        return got.size();
    }
};

// In the checks below, display_name comes back as the address text and address.city as the city;
// the road is not reported separately.
const std::string kReply = LoopbackHttp::Json(
    R"({"display_name":"7 Quay Street, Bristol","address":{"road":"Quay Street","city":"Bristol"}})");

class AddressTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        StartUp();
        fleetbase::InstallAddressParseQueue();  // other tests swap in their own queue
    }
    // Closing the geocoder here keeps an open one from leaking into the next test. For a test that
    // never opened it, Free just returns 0.
    void TearDown() override {
        COMMONMGRDEV_FreeDevInfo();
        COMMONADDRPARSE_Free();
        COMMONADDRPARSE_SetMapType(-1);
        SettingsTest::TearDown();
    }
    // Call it before COMMONADDRPARSE_Init, as the tests here do. The request timeout of 20 s is
    // longer than the 15 s of Collector::Wait, so a reply that is held back makes the wait fail
    // before the request times out.
    void UseService(const std::string& url, int queueLimit = 1024) {
        const std::string path = port::GetDataRoot() + "geomap.ini";
        port::WriteProfileString("GEOCODER", "Server", url, path);
        port::WriteProfileInt("GEOCODER", "QueueLimit", queueLimit, path);
        port::WriteProfileInt("GEOCODER", "TimeoutMs", 20000, path);
        port::FlushProfileCache();
    }
    CGPSAddreeParseManager& manager() { return CGPSAddreeParseManager::Instance(); }
};

TEST_F(AddressTest, ParsingSwitchedOffAnswersWithoutTheGeocoder) {
    ASSERT_EQ(COMMONINI_WriteIniInt(103, 0), 1);
    Collector c;
    // The request is accepted with 1, yet nothing becomes pending and the callback is not called;
    // the count at the end of the test confirms that.
    EXPECT_EQ(COMMONADDRPARSE_AddGPSAddressParse(&Collector::Callback, &c, 1, 116404000, 39915000), 1);
    EXPECT_EQ(manager().PendingCount(), 0u);
    struct Case {
        int lng, lat;
        const wchar_t* text;
    };
    // Coordinates are millionths of a degree, and the text puts latitude first: lng 1500000, lat
    // 2250000 gives "2.250000, 1.500000". The -1 row needs its sign kept although the whole part
    // is zero. The last row shows that values outside the globe are formatted too, and INT32_MIN
    // has no positive counterpart in 32 bits.
    const Case cases[] = {
        {1500000, 2250000, L"2.250000, 1.500000"},
        {-500000, -1, L"-0.000001, -0.500000"},
        {0, 0, L"0.000000, 0.000000"},
        {-180000000, 90000000, L"90.000000, -180.000000"},
        {INT32_MIN, INT32_MAX, L"2147.483647, -2147.483648"},
    };
    for (const Case& k : cases) {
        std::wstring text = L"old";
        EXPECT_EQ(COMMONADDRPARSE_GetGPSAddress(k.lng, k.lat, text), 1);
        EXPECT_EQ(text, k.text);
    }
    // With parsing off there is no city to give, so the call succeeds and empties the caller's
    // string, unlike a failed lookup, which leaves it alone.
    std::wstring city = L"old";
    EXPECT_EQ(COMMONADDRPARSE_GetGPSCity(1500000, 2250000, city), 1);
    EXPECT_EQ(city, L"");
    EXPECT_EQ(c.Count(), 0u);
}

// Init and Free return 1 only when they change the state. A repeated call returns 0 and leaves the
// state as it was.
TEST_F(AddressTest, OpenAndCloseOnlyOnce) {
    EXPECT_EQ(COMMONADDRPARSE_IsInit(), 0);
    EXPECT_EQ(COMMONADDRPARSE_Free(), 0);
    EXPECT_EQ(COMMONADDRPARSE_Init(), 1);
    EXPECT_EQ(COMMONADDRPARSE_IsInit(), 1);
    EXPECT_EQ(COMMONADDRPARSE_Init(), 0);
    EXPECT_EQ(COMMONADDRPARSE_Free(), 1);
    EXPECT_EQ(COMMONADDRPARSE_IsInit(), 0);
    EXPECT_EQ(COMMONADDRPARSE_Free(), 0);
}

TEST_F(AddressTest, LookupsGoThroughTheGeocoder) {
    LoopbackHttp http([](const std::string&) { return LoopbackHttp::Answer{kReply}; });
    UseService(http.url());
    ASSERT_EQ(COMMONADDRPARSE_Init(), 1);

    Collector c;
    // The negative latitude checks that the sign survives the conversion to the decimal degrees in
    // the query, -39915000 becoming lat=-39.915000.
    ASSERT_EQ(COMMONADDRPARSE_AddGPSAddressParse(&Collector::Callback, &c, 42, 116404000, -39915000), 1);
    ASSERT_TRUE(c.Wait(1));
    EXPECT_EQ(c.got[0].result, 1);
    EXPECT_EQ(c.got[0].address, L"7 Quay Street, Bristol");
    EXPECT_EQ(c.got[0].city, L"Bristol");
    EXPECT_EQ(c.got[0].userValue, 42);
    EXPECT_EQ(c.got[0].user, &c);
    EXPECT_NE(http.requests()[0].find("lat=-39.915000&lon=116.404000"), std::string::npos);

    std::wstring text = L"old";
    EXPECT_EQ(COMMONADDRPARSE_GetGPSAddress(1500000, 2250000, text), 1);
    EXPECT_EQ(text, L"7 Quay Street, Bristol");
    EXPECT_EQ(COMMONADDRPARSE_GetGPSCity(1500000, 2250000, text), 1);
    EXPECT_EQ(text, L"Bristol");
    EXPECT_EQ(manager().PendingCount(), 0u);
}

TEST_F(AddressTest, FailuresKeepTheCallersText) {
    // No geocoder open: the queue refuses, the synchronous lookups fail.
    const size_t idle = manager().Pool().FreeCount();
    Collector c;
    EXPECT_EQ(COMMONADDRPARSE_AddGPSAddressParse(&Collector::Callback, &c, 1, 1000000, 1000000), 0);
    EXPECT_EQ(manager().Pool().FreeCount(), idle);  // the request went back
    std::wstring text = L"old";
    EXPECT_EQ(COMMONADDRPARSE_GetGPSAddress(1000000, 1000000, text), 0);
    EXPECT_EQ(text, L"old");

    // Open, but without a service: the map control refuses.
    UseService("");
    ASSERT_EQ(COMMONADDRPARSE_Init(), 1);
    EXPECT_EQ(COMMONADDRPARSE_AddGPSAddressParse(&Collector::Callback, &c, 1, 1000000, 1000000), 0);
    EXPECT_EQ(manager().PendingCount(), 0u);
    // Back at the count taken before the first request, so neither kind of refusal keeps a pool
    // element.
    EXPECT_EQ(manager().Pool().FreeCount(), idle);
    EXPECT_EQ(COMMONADDRPARSE_GetGPSCity(1000000, 1000000, text), 0);
    EXPECT_EQ(text, L"old");
    EXPECT_EQ(c.Count(), 0u);
}

TEST_F(AddressTest, FullQueueRefusesAndAnswersComeOnce) {
    // The second member set to true holds the replies back until Release(), which keeps the first
    // request in flight while the queue is filled.
    LoopbackHttp http([](const std::string&) { return LoopbackHttp::Answer{kReply, true}; });
    UseService(http.url(), 1);
    ASSERT_EQ(COMMONADDRPARSE_Init(), 1);
    Collector c;
    ASSERT_EQ(COMMONADDRPARSE_AddGPSAddressParse(&Collector::Callback, &c, 1, 1000000, 1000000), 1);
    // Without this wait the first request might still occupy the single queue place, and the
    // second would be refused instead of the third.
    ASSERT_TRUE(http.WaitRequests(1));  // in flight
    ASSERT_EQ(COMMONADDRPARSE_AddGPSAddressParse(&Collector::Callback, &c, 2, 1000000, 1000000), 1);  // waits
    EXPECT_EQ(COMMONADDRPARSE_AddGPSAddressParse(&Collector::Callback, &c, 3, 1000000, 1000000), 0);  // full
    // One in flight plus one waiting; the refused third is not counted.
    EXPECT_EQ(manager().PendingCount(), 2u);
    // The tags have to be read before Release(), since answered requests drop out of the pending
    // list.
    const std::vector<uint32_t> tags = manager().PendingTags();
    http.Release();
    ASSERT_TRUE(c.Wait(2));
    // Checked right after the second answer is recorded, so a request must leave the pending list
    // before its callback runs.
    EXPECT_EQ(manager().PendingCount(), 0u);
    // A repeated answer for a tag that is no longer pending, and one with an
    // unknown tag, reach nobody.
    for (uint32_t tag : tags) CGPSAddreeParseManager::OnAnswer(1, L"again", L"x", tag, 0, &manager());
    CGPSAddreeParseManager::OnAnswer(1, L"again", L"x", 0xFFFFFFFFu, 0, &manager());
    CGPSAddreeParseManager::OnAnswer(1, L"again", L"x", 1, 0, nullptr);
    EXPECT_EQ(c.Count(), 2u);
    EXPECT_EQ(c.got[0].userValue, 1);
    EXPECT_EQ(c.got[1].userValue, 2);
}

// A callback may queue the next lookup (the service's lock is free by then).
Collector g_chain;
// Values 1 and 2 each queue their successor and 3 ends the chain, giving three answers. The next
// lookup is queued before this answer is recorded, so the order in got relies on callbacks not
// overlapping.
void Chain(int result, const wchar_t* address, const wchar_t* city, int userValue, void* user) {
    if (userValue < 3) COMMONADDRPARSE_AddGPSAddressParse(&Chain, user, userValue + 1, 1000000, 1000000);
    Collector::Callback(result, address, city, userValue, user);
}

TEST_F(AddressTest, CallbackMayQueueAgain) {
    LoopbackHttp http([](const std::string&) { return LoopbackHttp::Answer{kReply}; });
    UseService(http.url());
    ASSERT_EQ(COMMONADDRPARSE_Init(), 1);
    ASSERT_EQ(COMMONADDRPARSE_AddGPSAddressParse(&Chain, &g_chain, 1, 1000000, 1000000), 1);
    ASSERT_TRUE(g_chain.Wait(3));
    EXPECT_EQ(g_chain.got[2].userValue, 3);
}

TEST_F(AddressTest, RequestWithoutCallbackOnlyReturnsToThePool) {
    LoopbackHttp http([](const std::string&) { return LoopbackHttp::Answer{kReply}; });
    UseService(http.url());
    ASSERT_EQ(COMMONADDRPARSE_Init(), 1);
    ASSERT_EQ(COMMONADDRPARSE_AddGPSAddressParse(nullptr, nullptr, 0, 1000000, 1000000), 1);
    ASSERT_TRUE(http.WaitRequests(1));
    // With no callback there is nothing to wait on, so the pending count is polled for about 5
    // seconds at most.
    for (int i = 0; i < 500 && manager().PendingCount() != 0; ++i) port::SleepMs(10);
    EXPECT_EQ(manager().PendingCount(), 0u);
}

TEST_F(AddressTest, FleetObjectsQueueThroughTheService) {
    // Switched off, the service accepts without queueing (1); a missing queue would refuse (0).
    ASSERT_EQ(COMMONINI_WriteIniInt(103, 0), 1);
    EXPECT_EQ(fleetbase::fleet::QueueAddressParse(&Collector::Callback, nullptr, 1, 0, 0), 1);
}

TEST_F(AddressTest, AnswersReachDevicesOnlyWhileTheyLive) {
    LoopbackHttp http([](const std::string&) { return LoopbackHttp::Answer{kReply, true}; });
    UseService(http.url());
    ASSERT_EQ(COMMONADDRPARSE_Init(), 1);
    const _tagGPSTime time = _tagGPSTime::Make(2024, 5, 1, 8, 0, 0);

    // Found: the device stores the address.
    FleetHandle live = NewDevice(5, "dev5");
    _GPSVehicleState s = State("dev5", time, true, 116404000, 39915000);
    COMMONDEV_UpdateVehiRunning(live, &s, 1);
    COMMONDEV_ParseCurGPS(live);
    ASSERT_TRUE(http.WaitRequests(1));

    // Deleted while its lookup is in flight, then replaced by another object:
    // the late answer finds nobody to write to.
    FleetHandle gone = NewDevice(6, "dev6");
    s = State("dev6", time, true, 113000000, 22000000);
    COMMONDEV_UpdateVehiRunning(gone, &s, 1);
    COMMONDEV_ParseCurGPS(gone);
    COMMONFACTORYDEV_DeleteObject(gone);
    // It reuses id 6, so an answer matched by device id alone would put the deleted device's
    // address here.
    const FleetHandle other = NewDevice(6, "dev6b");

    http.Release();
    for (int i = 0; i < 1000 && manager().PendingCount() != 0; ++i) port::SleepMs(10);
    ASSERT_EQ(manager().PendingCount(), 0u);
    EXPECT_EQ(COMMONDEV_GetDevStr(live, 14), L"7 Quay Street, Bristol");
    EXPECT_EQ(COMMONDEV_GetDevStr(other, 14), L"");
    COMMONFACTORYDEV_DeleteObject(live);
    COMMONFACTORYDEV_DeleteObject(other);
}

// ---------------------------------------------------------------- request pool

uint32_t g_tick = 0;
uint32_t FakeTick() { return g_tick; }

TEST(AddressPool, GrowsByStepAndTrimsIdleElementsEveryFiveMinutes) {
    struct Case {
        uint32_t start;
        uint32_t elapsed;
        size_t idleAfter;
    };
    const Case cases[] = {
        {1000, 299999, 30},         // too early: nothing trimmed
        {1000, 300000, 15},         // trimmed to the keep limit on the return that is due
        {0xFFFFFF00u, 300000, 15},  // across the wrap of the tick counter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // The tick stays at start until the last return, so the pool sees exactly the elapsed time
        // of the case. In the wrap case 0xFFFFFF00 + 300000 becomes 299744, and only an unsigned
        // difference still yields 300000.
        g_tick = c.start;
        CObjPool<_tagGPSAdressInfo> pool(10, 15, &FakeTick);
        EXPECT_EQ(pool.AllCount(), 10u);
        std::vector<_tagGPSAdressInfo*> taken;
        // The pool starts with 10 elements and grows by 10 when empty: 25 takes bring it to 30,
        // leaving 5 free.
        for (int i = 0; i < 25; ++i) taken.push_back(pool.Take());
        EXPECT_EQ(pool.AllCount(), 30u);
        EXPECT_EQ(pool.FreeCount(), 5u);
        // Element 0 is held back so that one return is left for after the clock moves: 5 + 24 = 29
        // free.
        for (size_t i = 1; i < taken.size(); ++i) pool.Return(taken[i]);
        EXPECT_EQ(pool.FreeCount(), 29u);
        g_tick = c.start + c.elapsed;
        // This makes 30 free. At 299999 ms all stay; at 300000 ms the pool drops to 15, and the
        // total falls too because trimmed elements leave the pool altogether.
        pool.Return(taken[0]);
        EXPECT_EQ(pool.FreeCount(), c.idleAfter);
        EXPECT_EQ(pool.AllCount(), c.idleAfter);
    }
}

// A pool that accepted the address of a local variable could later hand it out or free it. Both
// the foreign pointer and null leave the free count at 10.
TEST(AddressPool, ForeignElementsAreNotTaken) {
    CObjPool<_tagGPSAdressInfo> pool(10, 1024);
    _tagGPSAdressInfo outside{};
    pool.Return(&outside);
    pool.Return(nullptr);
    EXPECT_EQ(pool.FreeCount(), 10u);
}

}  // namespace
}  // namespace fdtest
