// The posted queue delivered a slice at a time: whatever a handler does while its slice
// runs (a worker posts, the slice runs out of time, a nested pass or a nested loop takes
// the rest, a window with messages waiting is destroyed, a worker sends), every message
// comes, in the order it was posted, and none is left waiting without a wake; a job that
// posts itself a step at a time for ever still lets timers, sends and other windows'
// posts through.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "port/ui/testing/uitest.h"
#include "port/winmsg.h"

using namespace portui;
using namespace uitest;

namespace {

constexpr UINT kStep = WM_USER + 0x340;

class Recorder : public CWnd {
public:
    Recorder() {
        MapMessage(kStep, [this](WPARAM w, LPARAM) {
            got.push_back(static_cast<int>(w));
            if (onStep) onStep(static_cast<int>(w));
            return 0;
        });
        MapMessage(kStep + 1, [](WPARAM w, LPARAM) { return static_cast<LRESULT>(w + 1); });
    }
    std::vector<int> got;
    std::function<void(int)> onStep;
};

void Spin(std::chrono::microseconds d) {
    const auto until = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < until) {
    }
}

struct DeliverySlices : ::testing::Test {
    void SetUp() override {
        App();
        RunPosted();
        for (Recorder* w : {&wnd, &other}) ASSERT_TRUE(w->Create(nullptr, QRect(0, 0, 20, 20), 0, WS_POPUP));
    }
    void TearDown() override {
        wnd.onStep = nullptr;
        other.onStep = nullptr;
        RunPosted();
    }
    // Posts step `n` to `to` as the GUI thread or a worker (joined at once) does.
    void Post(Recorder& to, int n, bool fromWorker = false) {
        {
            std::lock_guard lock(mu);
            posted.push_back(n);
        }
        const HWND h = to.m_hWnd;
        if (!fromWorker) {
            EXPECT_TRUE(port::PostMessage(h, kStep, WPARAM(n), 0)) << n;
            return;
        }
        bool ok = false;
        std::thread([&] { ok = port::PostMessage(h, kStep, WPARAM(n), 0); }).join();
        EXPECT_TRUE(ok) << n;
    }
    // Passes of the loop over its posted events alone (no timer, no wait): a message
    // left without a wake is never delivered by them.
    static int PassesUntilEmpty(int most) {
        for (int pass = 1; pass <= most; ++pass) {
            QCoreApplication::sendPostedEvents();
            if (PendingPostedMessages() == 0) return pass;
        }
        return -1;
    }

    Recorder wnd, other;
    std::mutex mu;
    std::vector<int> posted;
};

}  // namespace

TEST_F(DeliverySlices, EveryMessageComesInOrderWhateverTheSliceRunsInto) {
    struct Case {
        const char* what;
        std::function<void()> start;
    };
    std::thread sender;
    LRESULT sent = 0;
    const Case cases[] = {
        {"a worker posts while the only message queued is handled",
         [&] {
             wnd.onStep = [&](int n) {
                 if (n == 1) Post(wnd, 2, true);
             };
             Post(wnd, 1);
         }},
        {"a worker posts while the first of three is handled",
         [&] {
             wnd.onStep = [&](int n) {
                 if (n == 1) Post(wnd, 4, true);
             };
             for (int n : {1, 2, 3}) Post(wnd, n);
         }},
        {"every handler outlasts the slice's time, a worker posts in the second",
         [&] {
             wnd.onStep = [&](int n) {
                 Spin(std::chrono::milliseconds(6));
                 if (n == 2) Post(wnd, 4, true);
             };
             for (int n : {1, 2, 3}) Post(wnd, n);
         }},
        {"a nested pass in the first handler delivers the rest, a worker posting meanwhile",
         [&] {
             wnd.onStep = [&](int n) {
                 if (n == 1) {
                     QCoreApplication::sendPostedEvents();
                     Post(wnd, 5);
                 }
                 if (n == 2) Post(wnd, 4, true);
             };
             for (int n : {1, 2, 3}) Post(wnd, n);
         }},
        {"nested passes in every handler, each posting the next step",
         [&] {
             wnd.onStep = [&](int n) {
                 QCoreApplication::sendPostedEvents();
                 if (n < 8) Post(n % 2 ? wnd : other, n + 2, n % 3 == 0);
             };
             other.onStep = wnd.onStep;
             for (int n : {1, 2}) Post(wnd, n);
         }},
        {"a nested loop (a modal dialog's) in the first handler, a worker posting from it",
         [&] {
             wnd.onStep = [&](int n) {
                 if (n != 1) return;
                 QEventLoop loop;
                 QTimer::singleShot(0, &loop, [&] { Post(wnd, 4, true); });
                 QTimer::singleShot(20, &loop, [&] { loop.quit(); });
                 loop.exec();
                 Post(wnd, 5);
             };
             for (int n : {1, 2, 3}) Post(wnd, n);
         }},
        {"the window of queued messages is destroyed by the first handler",
         [&] {
             Recorder* gone = new Recorder;
             ASSERT_TRUE(gone->Create(nullptr, QRect(0, 0, 20, 20), 0, WS_POPUP));
             const HWND h = gone->m_hWnd;
             wnd.onStep = [&, gone](int n) {
                 if (n != 1) return;
                 EXPECT_TRUE(gone->got.empty());
                 gone->DestroyWindow();
                 delete gone;
                 Post(wnd, 3, true);
             };
             Post(wnd, 1);
             for (int n : {100, 101}) EXPECT_TRUE(port::PostMessage(h, kStep, WPARAM(n), 0));
             EXPECT_TRUE(PostCoalesced(h, kStep, 102));
             Post(wnd, 2);
         }},
        {"a worker sends while the handler posts the next step",
         [&] {
             wnd.onStep = [&](int n) {
                 if (n != 1) return;
                 const HWND h = wnd.m_hWnd;
                 sender = std::thread([&sent, h] { sent = port::SendMessage(h, kStep + 1, 41, 0); });
                 Spin(std::chrono::milliseconds(2));
                 Post(wnd, 2);
             };
             Post(wnd, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wnd.got.clear();
        other.got.clear();
        posted.clear();
        c.start();
        EXPECT_GT(PassesUntilEmpty(20), 0) << "messages left undelivered: " << PendingPostedMessages();
        if (sender.joinable()) {
            ASSERT_TRUE(RunUntil([&] { return sent != 0; }, 5000));
            sender.join();
            EXPECT_EQ(sent, 42);
        }
        ASSERT_TRUE(RunUntil([&] { return wnd.got.size() + other.got.size() >= posted.size(); }, 5000))
            << wnd.got.size() + other.got.size() << " of " << posted.size();
        // in the order posted (each window's own, and both together by the step numbers)
        std::vector<int> all = wnd.got;
        all.insert(all.end(), other.got.begin(), other.got.end());
        std::vector<int> want = posted;
        if (!other.got.empty()) {
            std::sort(all.begin(), all.end());
            std::sort(want.begin(), want.end());
        }
        EXPECT_EQ(all, want);
        wnd.onStep = nullptr;
        other.onStep = nullptr;
        RunPosted();
    }
}

// The per-window bound counts what waits, for any bound however small: a message handed
// out in a slice leaves room for one more at once, what is posted into that room waits
// for the next slice, and once the queue has drained the window has its whole bound
// again (the window that was full and its last message delivered included).
TEST_F(DeliverySlices, TheRoomADeliveredMessageLeavesIsTakenForTheNextSlice) {
    for (const int bound : {1, 2, 3, 4, 7}) {
        SCOPED_TRACE(bound);
        SetPostedQueueBound(bound);
        wnd.got.clear();
        std::vector<int> first;
        for (int n = 1; n <= bound; ++n) {
            Post(wnd, n);
            first.push_back(n);
        }
        const uint64_t dropped = GetPostedQueueStats().dropped;
        EXPECT_FALSE(port::PostMessage(wnd.m_hWnd, kStep, 99, 0));  // full
        EXPECT_EQ(GetPostedQueueStats().dropped, dropped + 1);
        wnd.onStep = [&](int n) {
            if (n == 1) Post(wnd, 100);  // the room message 1 left
        };
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(wnd.got, first);
        QCoreApplication::sendPostedEvents();
        first.push_back(100);
        EXPECT_EQ(wnd.got, first);
        EXPECT_EQ(PendingPostedMessages(), 0);
        wnd.onStep = nullptr;
        // the whole bound again
        for (int n = 0; n < bound; ++n) EXPECT_TRUE(port::PostMessage(wnd.m_hWnd, kStep, 200, 0)) << n;
        EXPECT_FALSE(port::PostMessage(wnd.m_hWnd, kStep, 201, 0));
        RunPosted();
    }
    SetPostedQueueBound(10000);
}

// A job that posts its next step from each step, for ever: timers fire, a worker's sends
// are answered and another window's posts from a worker come, all while it goes on.
TEST_F(DeliverySlices, AJobPostingItselfForEverLetsTheRestThrough) {
    std::atomic<bool> stop{false};
    int steps = 0;
    wnd.onStep = [&](int) {
        ++steps;
        if (!stop) port::PostMessage(wnd.m_hWnd, kStep, 0, 0);
    };
    ASSERT_TRUE(port::PostMessage(wnd.m_hWnd, kStep, 0, 0));
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(2);
    std::atomic<int> answered{0};
    const HWND w = wnd.m_hWnd, o = other.m_hWnd;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            if (port::SendMessage(w, kStep + 1, WPARAM(i), 0) == LRESULT(i + 1)) ++answered;
        for (int i = 0; i < 100; ++i) port::PostMessage(o, kStep, WPARAM(i), 0);
    });
    const bool through = RunUntil([&] { return ticks >= 5 && answered == 3 && other.got.size() == 100; }, 20000);
    worker.join();
    stop = true;
    RunPosted();
    EXPECT_TRUE(through) << ticks << " ticks, " << answered << " sends answered, " << other.got.size()
                         << " of the other window's posts";
    EXPECT_GT(steps, 5);
    for (size_t i = 0; i < other.got.size(); ++i) ASSERT_EQ(other.got[i], int(i));
}
