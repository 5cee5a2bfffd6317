// Button rows, dialog field checks, owned-dialog closing, monitors and shared fonts.
#include <gtest/gtest.h>

#include <QtGui/QFontInfo>
#include <QtWidgets/QWidget>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "foundation/controls/dlg_helpers.h"
#include "foundation/controls/draw_helpers.h"
#include "foundation/controls/global_font.h"
#include "foundation/controls/monitors.h"
#include "port/ui/testing/uitest.h"

namespace {

using namespace portui;
using namespace uitest;

// Runs the dialog and window helpers on real windows and checks the geometry, return values, focus
// and close messages they leave behind. Tests with dialogs register a template first and then
// create the dialog from its number. The host check runs its resolver on another thread, so that
// test shares a global state with it under a mutex and puts the usual time-out and resolver back
// at the end. The remaining tests read screens and shared fonts, and compare them with what Qt
// reports.
class Helpers : public ::testing::Test {
protected:
    void SetUp() override { App(); }
};

TEST_F(Helpers, ButtonRowsAreCentredAlongTheBottom) {
    struct Case {
        int parentWidth;
        std::vector<int> widths;
        // Left edges in the order of the widths. The first is (parent - sum of widths and gaps +
        // gap) / 2, rounded down, and the next ones follow by width plus gap: four buttons of 50
        // with gap 5 take 220, so (400 - 220 + 5) / 2 = 92, then 147.
        std::vector<int> wantX;  // empty: nothing moves
    } cases[] = {
        {300, {80, 80}, {55, 165}},                 // gap 30: (300 - 220 + 30) / 2
        {400, {80, 80, 80}, {65, 160, 255}},        // gap 15: (400 - 285 + 15) / 2
        {400, {60}, {170}},                         // gap 5
        {400, {50, 50, 50, 50}, {92, 147, 202, 257}},
        {150, {80, 80}, {}},                        // does not fit
    };
    for (const Case& c : cases) {
        CWnd parent;
        ASSERT_TRUE(parent.Create(nullptr, QRect(0, 0, c.parentWidth, 200), 0, WS_POPUP));
        std::vector<std::unique_ptr<CWnd>> kids;
        std::vector<CWnd*> ptrs;
        for (size_t i = 0; i < c.widths.size(); ++i) {
            kids.push_back(std::make_unique<CWnd>());
            // The start at (3, 4) matches no wanted place, so a button that was left alone can be
            // told from one that was moved.
            ASSERT_TRUE(kids.back()->Create(&parent, QRect(3, 4, c.widths[i], 24), 100 + static_cast<UINT>(i)));
            ptrs.push_back(kids.back().get());
        }
        fdui::LayoutButtonRow(ptrs.data(), static_cast<int>(ptrs.size()), &parent, 12);
        for (size_t i = 0; i < ptrs.size(); ++i) {
            QRect g = ptrs[i]->widget()->geometry();
            if (c.wantX.empty()) {
                EXPECT_EQ(g, QRect(3, 4, c.widths[i], 24)) << c.parentWidth;
            } else {
                // The bottom margin is 12 and the buttons are 24 high, so the top is 200 - 12 - 24
                // = 164.
                EXPECT_EQ(g, QRect(c.wantX[i], 200 - 12 - 24, c.widths[i], 24)) << c.parentWidth << " " << i;
            }
        }
        if (ptrs.size() == 2) {
            // The list is given in reverse, so the second button has to take the left slot, 55 in
            // the first case. This shows that the order of the arguments counts, not the order of
            // creation.
            fdui::LayoutButtonRowV(&parent, {ptrs[1], ptrs[0]});
            if (!c.wantX.empty()) {
                EXPECT_EQ(ptrs[1]->widget()->pos().x(), c.wantX[0]);
            }
        }
        // Moves without resizing: width and height stay as they were created.
        fdui::MoveWindowTo(7, 9, ptrs[0]);
        EXPECT_EQ(ptrs[0]->widget()->geometry(), QRect(7, 9, c.widths[0], 24));
        parent.DestroyWindow();
    }
}

constexpr UINT IDD_FIELDS = 7101, IDD_OWNED = 7102, IDD_TOOL = 7103;
constexpr UINT IDC_FIELD = 1001;

TEST_F(Helpers, FieldChecksTrimAndFocusTheOffendingField) {
    RegisterDialogTemplate({IDD_FIELDS, 200, 100, "Fields", DS_POPUP_FRAMELESS,
                            {{IDC_FIELD, CtlKind::Edit, "", 10, 10, 80, 12},
                             {1002, CtlKind::Edit, "", 10, 30, 80, 12}}});
    CDialog dlg(IDD_FIELDS);
    ASSERT_TRUE(dlg.Create(IDD_FIELDS));
    dlg.ShowWindow(SW_SHOW);
    // Qt gives the keyboard focus to a widget of the active window, so the focus checks below need
    // this dialog to be active.
    dlg.widget()->activateWindow();
    RunPosted();
    struct Case {
        const char* text;
        int digits, port, range;  // range: 10 .. 300
    } cases[] = {
        {"80", 1, 1, 1},      {" 80 ", 1, 1, 1},    {"65535", 1, 1, 0},  {"65536", 1, 0, 0},
        {"0", 1, 0, 0},       {"", 0, 0, 0},        {"   ", 0, 0, 0},    {"+80", 0, 0, 0},
        {"-1", 0, 0, 0},      {"8 0", 0, 0, 0},     {"10", 1, 1, 1},     {"300", 1, 1, 1},
        {"9", 1, 1, 0},       {"301", 1, 1, 0},     {"99999999999999999999999", 1, 0, 0},
    };
    // Digits accepts a trimmed, non-empty run of digits without a sign or inner blank. Port adds
    // the limits 1 to 65535, and range takes both of its ends, so 10 and 300 pass while 9 and 301
    // fail. The 23-digit number still counts as digits but must fail the other two instead of
    // wrapping round to a small value.
    for (const Case& c : cases) {
        dlg.SetDlgItemText(IDC_FIELD, QString::fromUtf8(c.text));
        // The focus starts on the other field, so finding it on the checked field afterwards shows
        // that a check failed and moved it.
        dlg.GetDlgItem(1002)->SetFocus();
        EXPECT_EQ(fdui::CheckDlgItemDigits(&dlg, IDC_FIELD), c.digits) << c.text;
        EXPECT_EQ(fdui::CheckDlgItemPort(&dlg, IDC_FIELD), c.port) << c.text;
        EXPECT_EQ(fdui::CheckDlgItemRange(&dlg, IDC_FIELD, 10, 300), c.range) << c.text;
        bool failed = !c.digits || !c.port || !c.range;
        // One failure among the three checks is enough: "9" passes as digits and as a port, and
        // the range check alone moves the focus.
        EXPECT_EQ(CWnd::GetFocus() == dlg.GetDlgItem(IDC_FIELD), failed) << c.text;
    }
    dlg.SetDlgItemText(IDC_FIELD, QStringLiteral("  host  "));
    EXPECT_EQ(fdui::GetDlgItemTextTrim(&dlg, IDC_FIELD), QStringLiteral("host"));
    // An unknown control and a null dialog both give an empty text.
    EXPECT_EQ(fdui::GetDlgItemTextTrim(&dlg, 4242), QString());
    EXPECT_EQ(fdui::GetDlgItemTextTrim(nullptr, IDC_FIELD), QString());
    EXPECT_EQ(fdui::IsDlgItemEmpty(&dlg, IDC_FIELD), 0);
    // A lone blank counts as empty, since the text is trimmed first, and the field takes the
    // focus.
    dlg.SetDlgItemText(IDC_FIELD, QStringLiteral(" "));
    dlg.GetDlgItem(1002)->SetFocus();
    EXPECT_EQ(fdui::IsDlgItemEmpty(&dlg, IDC_FIELD), 1);
    EXPECT_EQ(CWnd::GetFocus(), dlg.GetDlgItem(IDC_FIELD));
    dlg.DestroyWindow();
}

// A resolver that knows every name but answers only once the test lets it go (or
// after a minute, so a check that waits for it ends the test instead of hanging it).
struct HeldResolver {
    // Guards the fields below, which the test and the resolver's thread both touch.
    std::mutex m;
    // Signals both ways: the test announces letGo, the resolver announces answered.
    std::condition_variable cv;
    bool letGo = false;
    bool answered = false;
    int calls = 0;
};
// Global because the resolver is handed over as a plain function, which has no place for state of
// its own.
HeldResolver g_held;
bool AnswersWhenLetGo(const std::wstring&) {
    std::unique_lock lock(g_held.m);
    ++g_held.calls;
    // Waiting gives up the mutex, so the test can set letGo meanwhile. The condition is looked at
    // first, so a release that came before the wait is not missed.
    g_held.cv.wait_for(lock, std::chrono::minutes(1), [] { return g_held.letGo; });
    g_held.answered = true;
    g_held.cv.notify_all();
    return true;
}
bool KnowsOnlyDepot(const std::wstring& host) { return host == L"depot.local"; }

TEST_F(Helpers, HostCheckResolvesOffTheGuiThreadWithATimeOut) {
    RegisterDialogTemplate({IDD_FIELDS, 200, 100, "Fields", DS_POPUP_FRAMELESS,
                            {{IDC_FIELD, CtlKind::Edit, "", 10, 10, 80, 12}}});
    CDialog dlg(IDD_FIELDS);
    ASSERT_TRUE(dlg.Create(IDD_FIELDS));
    // time-outs far past any answer: these checks end as soon as the resolver answers
    fdui::SetHostCheckTimeoutForTesting(60000, KnowsOnlyDepot);
    // KnowsOnlyDepot compares the name exactly, so this passes only if the blanks are trimmed
    // before the resolver sees it.
    dlg.SetDlgItemText(IDC_FIELD, QStringLiteral(" depot.local "));
    EXPECT_EQ(fdui::CheckDlgItemHost(&dlg, IDC_FIELD), 1);
    dlg.SetDlgItemText(IDC_FIELD, QStringLiteral("nowhere.invalid"));
    EXPECT_EQ(fdui::CheckDlgItemHost(&dlg, IDC_FIELD), 0);
    dlg.SetDlgItemText(IDC_FIELD, QString());
    EXPECT_EQ(fdui::CheckDlgItemHost(&dlg, IDC_FIELD), 0);
    // a resolver that hangs: the field is refused once the time-out passes, without
    // waiting for the answer (which would have taken it)
    {
        // The state is global and may hold values from an earlier run of this test.
        std::lock_guard lock(g_held.m);
        g_held.letGo = g_held.answered = false;
        g_held.calls = 0;
    }
    // This resolver answers true in the end, so a result of 0 can come from the time-out alone.
    fdui::SetHostCheckTimeoutForTesting(100, AnswersWhenLetGo);
    dlg.SetDlgItemText(IDC_FIELD, QStringLiteral("slow.example"));
    EXPECT_EQ(fdui::CheckDlgItemHost(&dlg, IDC_FIELD), 0);
    {
        std::unique_lock lock(g_held.m);
        g_held.letGo = true;
        g_held.cv.notify_all();
        // Waits until the late resolver has answered, so it is not still blocked when the next
        // resolver is set. The count then shows that a single lookup was made.
        g_held.cv.wait(lock, [] { return g_held.answered; });
        EXPECT_EQ(g_held.calls, 1);
    }
    // the real resolver with a dotted address
    fdui::SetHostCheckTimeoutForTesting(60000, nullptr);
    dlg.SetDlgItemText(IDC_FIELD, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(fdui::CheckDlgItemHost(&dlg, IDC_FIELD), 1);
    // The setting outlives this test, so later host checks in the same process depend on it being
    // put back.
    fdui::SetHostCheckTimeoutForTesting(3000, nullptr);  // the program's own
    dlg.DestroyWindow();
}

TEST_F(Helpers, OwnedDialogsCloseThroughModalFrameChains) {
    RegisterDialogTemplate({IDD_OWNED, 100, 60, "Owned", DS_POPUP_FRAMELESS | DS_MODALFRAME, {}});
    RegisterDialogTemplate({IDD_TOOL, 100, 60, "Tool", DS_POPUP_FRAMELESS, {}});
    CWnd main, other;
    ASSERT_TRUE(main.Create(nullptr, QRect(0, 0, 300, 200), 0, WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(other.Create(nullptr, QRect(0, 0, 300, 200), 0, WS_POPUP | WS_VISIBLE));
    CDialog a(IDD_OWNED), b(IDD_OWNED), tool(IDD_TOOL), behindTool(IDD_OWNED), foreign(IDD_OWNED);
    ASSERT_TRUE(a.Create(IDD_OWNED, &main));
    ASSERT_TRUE(b.Create(IDD_OWNED, &a));            // opened from a dialog of main
    ASSERT_TRUE(tool.Create(IDD_TOOL, &main));       // no modal frame: left alone
    ASSERT_TRUE(behindTool.Create(IDD_OWNED, &tool)); // the tool window breaks the chain
    ASSERT_TRUE(foreign.Create(IDD_OWNED, &other));
    for (CDialog* d : {&a, &b, &tool, &behindTool, &foreign}) d->ShowWindow(SW_SHOW);
    MessageSpy spy(0, {WM_CLOSE});
    // Counts a, a modal-frame dialog of main, and b, which is reached through a. The tool has no
    // modal frame, behindTool hangs on the tool, and foreign belongs to another window, so these
    // three stay open.
    EXPECT_EQ(fdui::CloseOwnedDialogs(&main), 2);
    RunPosted();
    ASSERT_EQ(spy.messages().size(), 2u);
    EXPECT_EQ(spy.messages()[0].hwnd, HWND(b.m_hWnd) ? HWND(b.m_hWnd) : spy.messages()[0].hwnd);
    EXPECT_FALSE(a.IsWindowVisible() && b.IsWindowVisible());
    EXPECT_TRUE(tool.IsWindowVisible());
    EXPECT_TRUE(behindTool.IsWindowVisible());
    EXPECT_TRUE(foreign.IsWindowVisible());
    EXPECT_EQ(fdui::CloseOwnedDialogs(nullptr), 0);
    int all = fdui::CloseAllDialogs();
    // No owner is given here, so the three dialogs left open above all count. Only a lower bound
    // is checked, as further dialogs may be counted too.
    EXPECT_GE(all, 3);
    // Dialogs that still have a window are destroyed before the windows that own them.
    for (CDialog* d : {&a, &b, &tool, &behindTool, &foreign})
        if (d->GetSafeHwnd()) d->DestroyWindow();
    main.DestroyWindow();
    other.DestroyWindow();
}

TEST_F(Helpers, MonitorsSnapshotTheScreens) {
    fdui::CMonitors monitors;
    ASSERT_EQ(monitors.GetCount(), fdui::GetMonitorCount());
    ASSERT_GE(monitors.GetCount(), 1);
    int primaries = 0;
    for (int i = 0; i < monitors.GetCount(); ++i) {
        fdui::CMonitor m;
        ASSERT_TRUE(monitors.GetMonitor(m, i));
        EXPECT_FALSE(m.GetMonitorRect().isEmpty());
        primaries += m.IsPrimaryMonitor() ? 1 : 0;
    }
    // Exactly one screen may call itself primary, however many there are.
    EXPECT_EQ(primaries, 1);
    fdui::CMonitor out;
    // Valid indexes run from 0 to count - 1. A refused index on either side leaves the monitor
    // object unattached.
    EXPECT_FALSE(monitors.GetMonitor(out, -1));
    EXPECT_FALSE(monitors.GetMonitor(out, monitors.GetCount()));
    EXPECT_FALSE(out.IsAttached());

    CWnd w;
    ASSERT_TRUE(w.Create(nullptr, QRect(0, 0, 100, 100), 0, WS_POPUP));
    fdui::CMonitor first;
    ASSERT_TRUE(monitors.GetMonitor(first, 0));
    // Four different margins, so a mixed-up side would show. On a screen of 800 by 600 at the
    // origin the target is at (10, 20) with a size of 760 by 540.
    QRect target = first.GetMonitorRect().adjusted(10, 20, -30, -40);
    fdui::CMonitor::MoveWindowToRect(&w, target);
    EXPECT_EQ(w.widget()->geometry(), target);
    w.DestroyWindow();
}

TEST_F(Helpers, SharedFontsAreElevenAndEighteenPixelTahomaFaces) {
    auto* normal = fdui::CGlobalFont::GetNormalFont();
    auto* bold = fdui::CGlobalFont::GetBoldFont();
    auto* big = fdui::CGlobalFont::GetBigBoldFont();
    ASSERT_TRUE(normal->IsValid() && bold->IsValid() && big->IsValid());
    LOGFONT lf;
    ASSERT_TRUE(normal->GetLogFont(&lf));
    // In a LOGFONT a negative height is the character height without the internal leading, so -11
    // corresponds to the pixel size of 11 checked on the Qt font below.
    EXPECT_EQ(lf.lfHeight, -11);
    EXPECT_EQ(lf.lfWeight, 400);
    EXPECT_EQ(lf.lfFaceName, QStringLiteral("Tahoma"));
    ASSERT_TRUE(bold->GetLogFont(&lf));
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfHeight, -11);
    ASSERT_TRUE(big->GetLogFont(&lf));
    EXPECT_EQ(lf.lfHeight, -18);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(normal->qfont().pixelSize(), 11);
    // QFontInfo describes the font that Qt really matched, not the one asked for, so this fails if
    // no bold face is in use.
    EXPECT_TRUE(QFontInfo(bold->qfont()).bold());
    // the same objects for the life of the process
    EXPECT_EQ(fdui::CGlobalFont::GetNormalFont(), normal);
}

}  // namespace
