// Timed entries and the idle callbacks of the timer manager on a moved clock, and
// the device call's request path and reply rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/video/pv_title_wnd.h"
#include "client/video/timer_manager.h"
#include "client/video/voice_talkback.h"
#include "fleetbase/common_settings.h"
#include "foundation/language.h"
#include "support/temp_dir.h"

namespace {

// Drives the timer manager without waiting: SetUp points the program at a temporary home, turns
// both idle settings off and registers callbacks that record into the fixture. Each callback gets
// the fixture back as its user pointer, so expiries collect in expired and idle calls are counted
// in a and b. Tests then move the clock by hand and run single passes, except one that lets the
// worker run in real time. The remaining tests need no fixture and check static functions against
// tables of inputs and results.
class Timers : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("FLEETDESK_HOME", home_.path().c_str(), 1);
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        COMMONINI_WriteIniInt(32, 0);
        COMMONINI_WriteIniInt(81, 0);
        tm.SetExpiryCallback(
            [](void* user, const std::wstring& key, int64_t* total) {
                static_cast<Timers*>(user)->expired.emplace_back(key, *total);
            },
            this);
        tm.SetCallback2([](void* user) { ++static_cast<Timers*>(user)->a; }, this);
        tm.SetCallback3([](void* user) { ++static_cast<Timers*>(user)->b; }, this);
    }
    // Moves the clock on by `ms` and runs one pass.
    void Pass(int64_t ms) {
        // The offset is a running total, because SetClockOffset takes the whole distance from the
        // real clock, not the latest step.
        offset += ms;
        tm.SetClockOffset(offset);
        tm.RunPass();
    }
    std::pair<int64_t, int64_t> Value(const std::wstring& key) {
        const std::wstring v = tm.Value(key);
        // The value reads expiry-total, both in milliseconds. The search starts at index 1 so that
        // a minus sign on the first number is not taken for the separator.
        const size_t dash = v.find(L'-', 1);
        return {std::stoll(v.substr(0, dash)), std::stoll(v.substr(dash + 1))};
    }
    fdtest::TempDir home_;
    CTimerManager tm;
    int64_t offset = 0;
    std::vector<std::pair<std::wstring, int64_t>> expired;
    int a = 0, b = 0;
};

TEST_F(Timers, AddingAgainExtendsByHowFarTheExpiryMoved) {
    const int64_t t = tm.Now();
    EXPECT_EQ(tm.Add(L"1-0-1", 30000), 1);
    auto [expiry, total] = Value(L"1-0-1");
    EXPECT_NEAR(double(expiry), double(t + 30000), 50);
    EXPECT_EQ(total, 30000);
    Pass(10000);
    EXPECT_EQ(tm.Add(L"1-0-1", 30000), 0);
    std::tie(expiry, total) = Value(L"1-0-1");
    // The second Add came 10 s after the first, so the expiry moves from t+30000 to t+40000 and
    // the total grows by the same 10000. The tolerance of 50 ms covers the real time that passes
    // between calls.
    EXPECT_NEAR(double(expiry), double(t + 40000), 50);
    EXPECT_NEAR(double(total), 40000, 50);
    EXPECT_TRUE(expired.empty());
    Pass(30000);
    ASSERT_EQ(expired.size(), 1u);
    EXPECT_EQ(expired[0].first, L"1-0-1");
    EXPECT_FALSE(tm.Exists(L"1-0-1"));
}

TEST_F(Timers, RestartEndsAtTheNextPassAndShrinksTheTotal) {
    tm.Add(L"k", 30000);
    Pass(10000);  // 20 s left
    EXPECT_EQ(tm.Restart(L"k"), 1);
    // The 20 s that were left come off the total: 30000 - 20000 = 10000.
    EXPECT_NEAR(double(Value(L"k").second), 10000, 50);
    // The clock does not move here; the pass alone ends the entry, since Restart has already
    // brought its expiry to the present.
    Pass(0);
    ASSERT_EQ(expired.size(), 1u);
    EXPECT_NEAR(double(expired[0].second), 10000, 50);
    EXPECT_EQ(tm.Restart(L"missing"), 0);
    EXPECT_FALSE(tm.Exists(L"missing"));
}

TEST_F(Timers, IdleCallbacksCountFromTheLastInput) {
    struct Step {
        int64_t advanceMs;
        bool input;
        int a, b;
    };
    // Off: no callback however long the operator is away.
    for (int i = 0; i < 3; ++i) Pass(3600 * 1000);
    EXPECT_EQ(a + b, 0);
    COMMONINI_WriteIniInt(32, 5);
    COMMONINI_WriteIniInt(81, 12);
    // Restarts the idle count after the three hours above, which would otherwise already exceed
    // both limits.
    tm.NoteInput();
    // The counts are running totals. In the last step A was last called 7 s earlier, past its 5 s,
    // so it is called once more in the same pass that first calls B.
    const Step steps[] = {
        {4000, false, 0, 0},  // 4 s idle
        {1000, false, 1, 0},  // 5 s: A
        {1000, false, 1, 0},  // not again at once
        {4000, false, 2, 0},  // another 5 s of idleness: A again
        {1000, true, 2, 0},   // input
        {4000, false, 2, 0},
        {1000, false, 3, 0},  // 5 s after the input
        {7000, false, 4, 1},  // 12 s after the input: B
    };
    int n = 0;
    for (const Step& s : steps) {
        if (s.input) {
            // The clock moves before NoteInput so that the input is stamped with the step's new
            // time, and the pass runs only after it.
            tm.SetClockOffset(offset + s.advanceMs);
            offset += s.advanceMs;
            tm.NoteInput();
            tm.RunPass();
        } else {
            Pass(s.advanceMs);
        }
        EXPECT_EQ(a, s.a) << "step " << n;
        EXPECT_EQ(b, s.b) << "step " << n;
        ++n;
    }
}

TEST_F(Timers, WorkerReportsAnExpiryAndStops) {
    tm.SetPassInterval(20);
    tm.Start();
    tm.Add(L"x", 50);
    // Polls for about 2 s at the least before giving up, so a slow machine does not fail the 50 ms
    // entry.
    for (int i = 0; i < 200 && tm.Exists(L"x"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The worker's callback appends to expired without a lock, so the worker is stopped before the
    // vector is read.
    tm.Stop();
    EXPECT_FALSE(tm.IsRunning());
    ASSERT_EQ(expired.size(), 1u);
}

TEST(DeviceCall, RepliesAndTexts) {
    struct Case {
        std::string body;
        int ok, code;
    };
    // The code may be quoted or a bare number. A refused reply leaves the caller's code as it was,
    // here the -1 set before each call.
    const Case cases[] = {
        {"{\"ErrorCode\":\"3\"}", 1, 3},
        {"{\"ErrorCode\":\"9\",\"x\":1}", 1, 9},
        {"{\"ErrorCode\":0}", 1, 0},
        {"ErrorCode\":\"3\"}", 0, -1},     // not braced
        {"{\"ErrorCode\":\"3\"", 0, -1},   // not closed
        {"{\"Other\":\"3\"}", 0, -1},      // no code
        {"", 0, -1},
    };
    for (const Case& c : cases) {
        int code = -1;
        EXPECT_EQ(CVoiceTalkBackPemt::ParseReply(c.body, code), c.ok) << c.body;
        EXPECT_EQ(code, c.code) << c.body;
    }
    // Codes 0, 3 and 6 give 10600 plus the code; 7, 9 and -1 share the text 10534.
    const std::pair<int, int> texts[] = {{0, 10600}, {3, 10603}, {6, 10606}, {7, 10534}, {-1, 10534}, {9, 10534}};
    for (auto [code, text] : texts) EXPECT_EQ(CVoiceTalkBackPemt::ErrorTextId(code), text) << code;
}

TEST(DeviceCall, QueryValuesAreEncodedAndPhonesChecked) {
    // Encoding keeps & and = inside the account from starting another parameter, and the plus sign
    // from being read as a space.
    EXPECT_EQ(CVoiceTalkBackPemt::BuildPath("10.0.0.5", 8000, "op&x=1", "D 1/2", "+49"),
              "http://10.0.0.5:8000/devicecall.aspx?account=op%26x%3D1&devId=D%201%2F2&phone=%2B49");
    // A leading plus is allowed. The last number holds digits only and is refused for its length
    // of 34.
    const std::pair<const wchar_t*, bool> phones[] = {
        {L"+4930123456", true}, {L"0123", true}, {L"", false}, {L"12 34", false},
        {L"12&phone=9", false}, {L"12#", false}, {L"1234567890123456789012345678901234", false},
    };
    for (auto [phone, ok] : phones) EXPECT_EQ(CVoiceTalkBackPemt::IsValidPhone(phone), ok) << std::wstring(phone).size();
}

TEST(RecordTime, TitleFormsByLength) {
    // Minutes appear from 60 s and hours from 3600 s. Hours do not wrap at a day: 90061 = 25 *
    // 3600 + 60 + 1 gives 25:01:01.
    const std::pair<int, const wchar_t*> cases[] = {
        {0, L"(0 s)"}, {59, L"(59 s)"}, {60, L"(01:00)"}, {3599, L"(59:59)"}, {3600, L"(01:00:00)"}, {90061, L"(25:01:01)"}};
    for (auto [s, text] : cases) EXPECT_EQ(CPVTitleWnd::RecordTimeText(s), text) << s;
}

}  // namespace
