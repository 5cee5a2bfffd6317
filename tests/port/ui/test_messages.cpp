// Posting, sending and timers of the window layer; the default processing of a message.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "port/ui/testing/uitest.h"
#include "port/winmsg.h"
#include "sample_dialog.h"

using namespace portui;
using namespace uitest;

namespace {

// Follows messages from the call that issues them to the handler that gets them, using windows
// that record what arrives. A send is handled inside the call, while a post, possibly from another
// thread, waits until RunPosted or RunUntil runs the queue. Records travel with a post under
// single ownership, and a global count of live ones shows whether each was freed, whichever way it
// ended. The later tests cover the routes to a parent window: unhandled menu commands, keys seen
// before their target, and a mouse press whose handler asks for the default.
constexpr UINT kMsg = WM_USER + 0x100;

// A window that records what it gets and counts live records.
std::atomic<int> g_liveRecords{0};
// Counts itself in and out, so a count of 0 after delivery means no record leaked. The counter is
// atomic because records are made on a worker thread and can be freed on the GUI thread.
struct Rec {
    explicit Rec(int v) : value(v) { ++g_liveRecords; }
    ~Rec() { --g_liveRecords; }
    int value;
};

class Recorder : public CWnd {
public:
    Recorder() {
        MapMessage(kMsg, [this](WPARAM w, LPARAM l) {
            got.emplace_back(static_cast<int>(w), static_cast<int>(l));
            return 0;
        });
        // Adopting takes over ownership, so the record dies at the end of the if statement and
        // only its value is kept. With adopt off the handler leaves it alone, and freeing it is up
        // to the delivery.
        MapMessage(kMsg + 1, [this](WPARAM, LPARAM l) {
            if (adopt)
                if (auto r = port::AdoptRecord<Rec>(l)) adopted.push_back(r->value);
            return 0;
        });
    }
    void OnTimer(UINT_PTR id) override {
        ticks.push_back(id);
        // The tick is stored first, so a timer that ends itself still leaves one entry.
        if (killOnTick) KillTimer(id);
    }
    std::vector<std::pair<int, int>> got;
    std::vector<int> adopted;
    std::vector<UINT_PTR> ticks;
    bool adopt = true;
    bool killOnTick = false;
};

struct Fixture : ::testing::Test {
    void SetUp() override {
        App();
        ASSERT_TRUE(wnd.Create(nullptr, QRect(0, 0, 100, 80), 0, WS_POPUP));
    }
    // Empties the queue while wnd still exists: gtest calls this before the fixture's members are
    // destroyed.
    void TearDown() override { RunPosted(); }
    Recorder wnd;
};

}  // namespace

TEST_F(Fixture, PostsAreDeliveredInOrderOnTheGuiThread) {
    struct Case {
        const char* name;
        int threads;
        int perThread;
    };
    const Case cases[] = {{"one thread", 1, 50}, {"four threads", 4, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wnd.got.clear();
        // The workers get a copy of the plain handle and never touch the window object, which
        // belongs to the GUI thread.
        HWND h = wnd.m_hWnd;
        std::vector<std::thread> workers;
        for (int t = 0; t < c.threads; ++t)
            workers.emplace_back([h, t, n = c.perThread] {
                // Sends the thread's number as the first parameter and its running count as the
                // second, which is what the order check below needs.
                for (int i = 0; i < n; ++i) ASSERT_TRUE(port::PostMessage(h, kMsg, static_cast<WPARAM>(t), i));
            });
        // With all workers finished, one run of the queue has every post before it: 4 * 200 = 800
        // in the larger case.
        for (auto& w : workers) w.join();
        RunPosted();
        ASSERT_EQ(wnd.got.size(), static_cast<size_t>(c.threads * c.perThread));
        // within each thread the order of posting is kept
        std::vector<int> next(static_cast<size_t>(c.threads), 0);
        // Holds the next count expected from each thread. Arrivals (0,0), (1,0), (0,1) pass, since
        // threads may mix freely, but (0,1) before (0,0) fails.
        for (auto [t, i] : wnd.got) EXPECT_EQ(i, next[static_cast<size_t>(t)]++);
    }
}

TEST_F(Fixture, PostsInterleaveWithSendsAsOnePostedSequence) {
    wnd.PostMessage(kMsg, 1, 0);
    wnd.SendMessage(kMsg, 2, 0);  // sent: handled at once
    wnd.PostMessage(kMsg, 3, 0);
    RunPosted();
    ASSERT_EQ(wnd.got.size(), 3u);
    // The send overtakes the post already waiting, and the two posts keep their own order, which
    // gives 2, 1, 3.
    EXPECT_EQ(wnd.got[0].first, 2);
    EXPECT_EQ(wnd.got[1].first, 1);
    EXPECT_EQ(wnd.got[2].first, 3);
}

TEST(Posting, StaleHandlesAndRecords) {
    App();
    struct Case {
        const char* name;
        bool destroyBeforePost;
        bool destroyBeforeDelivery;
        bool adopt;
        bool postOk;
        bool adopted;
    };
    const Case cases[] = {
        {"adopted record", false, false, true, true, true},
        {"record nobody adopts is freed", false, false, false, true, false},
        {"window destroyed before delivery", false, true, true, true, false},
        {"post to a destroyed window fails", true, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder wnd;
        ASSERT_TRUE(wnd.Create(nullptr, QRect(0, 0, 50, 50), 0, WS_POPUP));
        wnd.adopt = c.adopt;
        HWND h = wnd.m_hWnd;
        if (c.destroyBeforePost) wnd.DestroyWindow();
        bool ok = false;
        // Posted from another thread but joined at once, so ok is set before it is read and the
        // cases stay in a fixed order. When the post is refused, the record must still be freed,
        // as the count below shows.
        std::thread([&] { ok = port::PostRecord(h, kMsg + 1, 0, std::make_unique<Rec>(7)); }).join();
        EXPECT_EQ(ok, c.postOk);
        if (c.destroyBeforeDelivery) wnd.DestroyWindow();
        RunPosted();
        EXPECT_EQ(wnd.adopted.size(), c.adopted ? 1u : 0u);
        EXPECT_EQ(g_liveRecords.load(), 0);  // adopted ones were freed by the handler's unique_ptr
        // Where the window is still alive the handle 0 is tried instead, so the post has to fail
        // in each case.
        EXPECT_FALSE(port::PostMessage(c.destroyBeforePost || c.destroyBeforeDelivery ? h : 0, kMsg, 0, 0));
    }
}

TEST(Posting, AdoptChecksTypeAndMessage) {
    App();
    struct Other {
        int x = 0;
    };
    class W : public CWnd {
    public:
        W() {
            MapMessage(kMsg, [this](WPARAM, LPARAM l) {
                wrongType = port::AdoptRecord<Other>(l) != nullptr;
                // A value that is not the one delivered must give null. As neither attempt takes
                // the record, it is also freed without an owner, and the live count ends at 0.
                notThis = port::AdoptRecord<Rec>(l + 1) != nullptr;
                return 0;
            });
        }
        // Both start as true, so a handler that did not run would fail the test rather than pass
        // it.
        bool wrongType = true, notThis = true;
    } wnd;
    ASSERT_TRUE(wnd.Create(nullptr, QRect(0, 0, 10, 10), 0, WS_POPUP));
    ASSERT_TRUE(port::PostRecord(wnd.m_hWnd, kMsg, 0, std::make_unique<Rec>(1)));
    RunPosted();
    EXPECT_FALSE(wnd.wrongType);
    EXPECT_FALSE(wnd.notThis);
    EXPECT_EQ(g_liveRecords.load(), 0);
}

TEST_F(Fixture, DestroyKeepsTheObjectAndSendsDestroyOnce) {
    class Child : public CWnd {
    public:
        void OnDestroy() override { ++destroyed; }
        int destroyed = 0;
    } child;
    ASSERT_TRUE(child.Create(&wnd, QRect(0, 0, 10, 10), 5));
    EXPECT_EQ(wnd.GetDlgItem(5), &child);
    HWND h = child.m_hWnd;
    EXPECT_TRUE(port::IsWindow(h));
    // Only the parent is destroyed here; the child's window goes with it, while the child object
    // stays and has its handle reset to 0.
    wnd.DestroyWindow();
    EXPECT_EQ(child.destroyed, 1);
    EXPECT_FALSE(port::IsWindow(h));
    EXPECT_EQ(child.m_hWnd, 0u);
    EXPECT_FALSE(child.DestroyWindow());
    // the object can make a new window
    ASSERT_TRUE(wnd.Create(nullptr, QRect(0, 0, 20, 20), 0, WS_POPUP));
    ASSERT_TRUE(child.Create(&wnd, QRect(0, 0, 10, 10), 5));
    // A new window gets a new number, so a handle kept from the old one cannot reach it by
    // mistake.
    EXPECT_NE(child.m_hWnd, h);
}

TEST_F(Fixture, TimersById) {
    // Far too long to fire during the test, so the tick for id 1 below can only come from
    // FireTimer.
    wnd.SetTimer(1, 100000);
    wnd.SetTimer(2, 0);
    // period 0 fires as soon as the loop runs
    ASSERT_TRUE(RunUntil([&] { return !wnd.ticks.empty(); }));
    EXPECT_EQ(wnd.ticks.front(), 2u);
    wnd.KillTimer(2);
    wnd.ticks.clear();
    EXPECT_TRUE(FireTimer(wnd, 1));
    EXPECT_FALSE(FireTimer(wnd, 3));
    EXPECT_EQ(wnd.ticks, std::vector<UINT_PTR>{1});
    // the same id restarts the timer rather than adding one
    wnd.ticks.clear();
    wnd.SetTimer(1, 10);
    wnd.SetTimer(1, 10);
    // The first tick ends the timer. The loop then runs on with a condition that is never met,
    // giving a further tick the time to show up.
    wnd.killOnTick = true;
    ASSERT_TRUE(RunUntil([&] { return !wnd.ticks.empty(); }));
    RunUntil([] { return false; }, 60);
    EXPECT_EQ(wnd.ticks, std::vector<UINT_PTR>{1});
    EXPECT_FALSE(wnd.HasTimer(1));
    // The handler has already ended the timer, so there is nothing left to kill and the call says
    // so.
    EXPECT_FALSE(wnd.KillTimer(1));
}

TEST(Registered, NamesGiveOneNumberPerProcess) {
    App();
    UINT a = RegisterWindowMessage("WM_XLISTCTRL_EDIT_END");
    EXPECT_GE(a, 0xC000u);
    // Names are matched without regard to case, so the lower-case spelling gives the same number.
    // An empty name, tried last, gives 0.
    EXPECT_EQ(RegisterWindowMessage("wm_xlistctrl_edit_end"), a);
    UINT f = RegisterClipboardFormat("V_DEV_CHN_DRAG");
    EXPECT_NE(f, a);
    EXPECT_EQ(RegisterClipboardFormat("V_DEV_CHN_DRAG"), f);
    EXPECT_EQ(GetClipboardFormatName(f), QString("V_DEV_CHN_DRAG"));
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST_F(Fixture, UnhandledMenuCommandsGoToTheParent) {
    class Parent : public CWnd {
    public:
        Parent() { MapCommand(32912, [this] { ++got; }); }
        int got = 0;
    } parent;
    ASSERT_TRUE(parent.Create(nullptr, QRect(0, 0, 50, 50), 0, WS_POPUP));
    class Child : public CWnd {
    public:
        Child() { MapCommand(32818, [this] { ++own; }); }
        int own = 0;
    } child;
    ASSERT_TRUE(child.Create(&parent, QRect(0, 0, 10, 10), 9));
    child.SendMessage(WM_COMMAND, 32818, 0);
    child.SendMessage(WM_COMMAND, 32912, 0);
    // a control notification is not passed up
    child.SendMessage(WM_COMMAND, MAKEWPARAM(32912, BN_CLICKED), 1234);
    EXPECT_EQ(child.own, 1);
    EXPECT_EQ(parent.got, 1);
}

TEST_F(Fixture, KeysArePreTranslatedFromTheTargetUp) {
    class Edit : public CEdit {};
    class Parent : public CWnd {
    public:
        BOOL PreTranslateMessage(MSG* m) override {
            if (m->message == WM_KEYDOWN) seen.push_back(m->wParam);
            // Returning TRUE for Escape ends the key here, while other keys go on to the edit.
            // Both are noted first, so seen shows that the parent was asked about a key aimed at
            // its child.
            return m->message == WM_KEYDOWN && m->wParam == VK_ESCAPE;
        }
        std::vector<WPARAM> seen;
    } parent;
    ASSERT_TRUE(parent.Create(nullptr, QRect(0, 0, 100, 50), 0, WS_POPUP | WS_VISIBLE));
    Edit edit;
    ASSERT_TRUE(edit.Create(&parent, QRect(0, 0, 80, 20), 3));
    edit.SetFocus();
    PressKey(edit, Qt::Key_Escape);
    PressKey(edit, Qt::Key_A);
    EXPECT_EQ(parent.seen, (std::vector<WPARAM>{VK_ESCAPE, 'A'}));
}

// The default processing a handler asks for is that of its own message. A right press
// whose handler runs a nested loop (a menu, a modal dialog), in which other windows'
// handlers take their defaults, or sends messages that take theirs, stays with its
// window; when the handler itself asks for the default, the press goes on to the
// parent once, whatever ran in the loop.
TEST_F(Fixture, APressReachesTheParentOnlyWhenItsOwnHandlerAsksForTheDefault) {
    sample::RegisterSampleTemplate();
    constexpr UINT kLayoutCommand = 33010;
    class Parent : public CWnd {
    public:
        // Does not call the base class, so the press ends here and each arrival counts once.
        void OnRButtonDown(UINT, QPoint) override { ++presses; }
        int presses = 0;
    };
    class Child : public CWnd {
    public:
        void OnRButtonDown(UINT flags, QPoint p) override {
            ++handled;
            // The default is asked for before the nested loop starts, so the messages handled
            // inside that loop come between this request and the end of the handler.
            if (askDefault) CWnd::OnRButtonDown(flags, p);
            nested(*this, p);
        }
        std::function<void(Child&, QPoint)> nested;
        bool askDefault = false;
        int handled = 0;
    };
    Parent parent;
    ASSERT_TRUE(parent.Create(nullptr, QRect(40, 40, 300, 200), 0, WS_POPUP | WS_VISIBLE));
    Child child;
    ASSERT_TRUE(child.Create(&parent, QRect(10, 10, 200, 120), 7, WS_CHILD | WS_VISIBLE));
    // a window beside it with the usual painting and sizing
    CWnd strip;
    ASSERT_TRUE(strip.Create(&parent, QRect(10, 140, 200, 40), 8, WS_CHILD | WS_VISIBLE));
    RunPosted();

    auto popupMenu = [&](Child& c, QPoint p, UINT choice) {
        // Has to be set before TrackPopupMenu, which does not return until the menu is closed. A
        // choice of 0 dismisses it, and TPM_RETURNCMD makes the call return the chosen command.
        ChooseNextMenu(choice);
        CMenu menu;
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, kLayoutCommand, "Two rows");
        const QPoint s = c.ClientToScreen(p);
        return static_cast<UINT>(menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, s.x(), s.y(), &c));
    };
    struct Case {
        const char* name;
        std::function<void(Child&, QPoint)> nested;
    };
    const Case cases[] = {
        {"a popup menu dismissed", [&](Child& c, QPoint p) { popupMenu(c, p, 0); }},
        {"a popup menu while a window beside it repaints",
         [&](Child& c, QPoint p) {
             // Only marks the strip as needing a paint, which leaves the painting itself to the
             // menu's loop.
             strip.Invalidate();
             popupMenu(c, p, 0);
         }},
        {"a popup menu whose command lays out a window beside it",
         [&](Child& c, QPoint p) {
             if (popupMenu(c, p, kLayoutCommand) == kLayoutCommand) strip.MoveWindow(10, 140, 200, 50);
         }},
        {"a modal dialog ended by its owner",
         [&](Child& c, QPoint) {
             // The script is laid down first because DoModal blocks until the dialog has ended.
             ScriptNextModal(EndWith(IDOK));
             sample::CDlgSample dlg(&c);
             EXPECT_EQ(dlg.DoModal(), IDOK);
         }},
        {"a modal dialog ended by a click on its button",
         [&](Child& c, QPoint) {
             ScriptNextModal(PressButton(sample::IDC_YES));
             sample::CDlgSample dlg(&c);
             EXPECT_EQ(dlg.DoModal(), IDYES);
         }},
    };
    for (const Case& c : cases) {
        for (bool askDefault : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (askDefault ? ", the handler asking for the default" : ""));
            child.nested = c.nested;
            child.askDefault = askDefault;
            child.handled = parent.presses = 0;
            RightClick(child, QPoint(50, 40));
            RunPosted();
            EXPECT_EQ(child.handled, 1);
            EXPECT_EQ(parent.presses, askDefault ? 1 : 0);
            // A script left over would mean that its dialog did not run, and the next case could
            // pick it up.
            EXPECT_EQ(UnusedModalScripts(), 0);
            // Back to a height of 40, so that the case that sets it to 50 makes a real change in
            // both of its passes.
            strip.MoveWindow(10, 140, 200, 40);
        }
    }
}
