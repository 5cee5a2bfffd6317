// What the window layer grew for the client: messages and styles, paint hooks, dialog
// registry, reparenting, spin control, colour dialog, hot keys, drops by origin.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtWidgets/QWidget>

#include "port/ui/edit_limit.h"
#include "port/ui/testing/uitest.h"
#include "port/winmsg.h"
#include "sample_test.h"

using namespace portui;
using namespace uitest;

namespace {

// Each test builds its own windows as locals. What it changes in the layer as a whole it puts back
// at its end: the hot key grabber, the word asked for an edit limit, the limit of a drag format
// and the override cursor. A new test that sets any of these has to do the same, or the tests that
// run after it start from its leftovers.
struct Extras : sample::SampleTest {};

// A window that logs which handlers were called, so a test can compare counts and lists
// afterwards. The logs add up over the object's life; a test that wants the result of one step
// clears them first, as the pre-translation test does with seen and downs.
class Recorder : public CWnd {
public:
    // Each call adds one UTF-16 unit, so a character beyond U+FFFF would need two calls to come
    // out whole.
    void OnChar(UINT ch, UINT, UINT) override { chars += QChar(static_cast<char16_t>(ch)); }
    void OnMouseLeave() override { ++leaves; }
    void OnEnable(BOOL e) override { enables.push_back(e); }
    // Counts and then still passes on to the base, so that counting does not replace the layer's
    // own handling of the message.
    void OnCancelMode() override {
        ++cancels;
        CWnd::OnCancelMode();
    }
    void OnLButtonDown(UINT, QPoint) override { ++downs; }
    // Logs only the left button's press, so a press and release pair leaves one entry in seen. The
    // answer is the value of swallow: TRUE ends the message here, FALSE lets it go on to the
    // window it was meant for.
    BOOL PreTranslateMessage(MSG* m) override {
        if (m->message == WM_LBUTTONDOWN) {
            seen.push_back(*m);
            return swallow;
        }
        return FALSE;
    }
    QString chars;
    int leaves = 0, cancels = 0, downs = 0;
    std::vector<BOOL> enables;
    std::vector<MSG> seen;
    bool swallow = false;
};

}  // namespace

TEST_F(Extras, CharactersLeaveEnableAndCancelMode) {
    Recorder w;
    ASSERT_TRUE(w.Create(nullptr, QRect(0, 0, 100, 100), 0, WS_POPUP | WS_VISIBLE));
    w.widget()->setFocusPolicy(Qt::StrongFocus);
    w.SetFocus();
    PressKey(w, Qt::Key_A);
    // The event has key code 0 and carries only text, so the character can come from nowhere but
    // that text. U+00E9 is one UTF-16 unit, hence one OnChar.
    QKeyEvent ch(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("é"));
    QApplication::sendEvent(w.widget(), &ch);
    EXPECT_EQ(w.chars, QString::fromUtf8("é"));  // a key without text sends no character
    // one WM_MOUSELEAVE per TrackMouseEvent
    TRACKMOUSEEVENT tme;
    tme.hwndTrack = w.m_hWnd;
    // One request is made and two leave events follow. The first uses the request up, so the
    // second has to pass without a call and leaves stays at 1.
    ASSERT_TRUE(TrackMouseEvent(&tme));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w.widget(), &leave);
    QApplication::sendEvent(w.widget(), &leave);
    EXPECT_EQ(w.leaves, 1);
    w.EnableWindow(FALSE);
    w.EnableWindow(TRUE);
    EXPECT_EQ(w.enables, (std::vector<BOOL>{FALSE, TRUE}));
    // a modal dialog coming up cancels the capture of another window
    w.SetCapture();
    // Created only after w has taken the capture, because the test is about a dialog that comes up
    // while another window holds it.
    sample::CDlgSample dlg;
    ScriptNextModal(EndWith(IDOK));
    dlg.DoModal();
    // The count runs from the start of the test, so 1 also says that disabling and enabling the
    // window above sent no cancel of its own.
    EXPECT_EQ(w.cancels, 1);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

// Both windows are Recorders. The child's swallow stays false, so its own PreTranslateMessage lets
// the press through and the parent gets its turn; the parent's swallow then decides whether the
// child's OnLButtonDown runs at all.
TEST_F(Extras, MouseMessagesArePreTranslatedFromTheTargetUp) {
    Recorder parent;
    ASSERT_TRUE(parent.Create(nullptr, QRect(0, 0, 200, 100), 0, WS_POPUP | WS_VISIBLE));
    Recorder child;
    ASSERT_TRUE(child.Create(&parent, QRect(50, 20, 100, 50), 4));
    for (bool swallow : {false, true}) {
        SCOPED_TRACE(swallow);
        parent.seen.clear();
        parent.swallow = swallow;
        child.downs = 0;
        MouseDown(child, QPoint(10, 5));
        MouseUp(child, QPoint(10, 5));
        ASSERT_EQ(parent.seen.size(), 1u);
        // The parent sees the message as addressed to the child: the handle is the child's and the
        // point is not converted. In the parent's own coordinates the same point would be (60,
        // 25), as the child sits at (50, 20).
        EXPECT_EQ(parent.seen[0].hwnd, child.m_hWnd);
        EXPECT_EQ(parent.seen[0].lParam, MAKELPARAM(10, 5));  // the target's client point
        EXPECT_EQ(child.downs, swallow ? 0 : 1);
    }
}

TEST_F(Extras, PaintHooksOfStaticsCombosAndSliders) {
    class Parent : public CWnd {
    public:
        // Answers for one control and one kind only. FALSE leaves the control with its default
        // background, and while label is still null no control matches.
        BOOL OnCtlColor(CTLCOLOR* cc, CWnd* ctl, UINT kind) override {
            if (ctl != label || kind != CTLCOLOR_STATIC) return FALSE;
            cc->bkColor = QColor(255, 0, 0);
            return TRUE;
        }
        // The slider asks its parent how to paint, in stages. The parent logs each one and steers
        // the next through *r: the answer to the first stage asks for the single parts, and the
        // answer for the thumb says that it is already painted.
        BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* r) override {
            auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(l);
            // Only hdr is read before the code is known, since other notifications need not carry
            // the custom draw fields behind it.
            if (cd->hdr.code != NM_CUSTOMDRAW) return CWnd::OnNotify(w, l, r);
            // The stage for the whole control is logged as 0 and a part as its item number, so one
            // list of ints shows both the order and the parts.
            stages.push_back(cd->dwDrawStage == CDDS_PREPAINT ? 0 : static_cast<int>(cd->dwItemSpec));
            // Without this answer the slider would not be bound to announce its channel and thumb
            // one by one, and the list would end after the 0.
            if (cd->dwDrawStage == CDDS_PREPAINT) *r = CDRF_NOTIFYITEMDRAW;
            else if (cd->dwItemSpec == TBCD_THUMB) {
                // Filled here and then answered with CDRF_SKIPDEFAULT, so the control does not
                // draw its own thumb over the blue.
                cd->dc->fillRect(cd->rc, QColor(0, 0, 255));
                *r = CDRF_SKIPDEFAULT;
            } else *r = CDRF_DODEFAULT;
            return TRUE;
        }
        CWnd* label = nullptr;
        std::vector<int> stages;
    } parent;
    ASSERT_TRUE(parent.Create(nullptr, QRect(0, 0, 300, 200), 0, WS_POPUP | WS_VISIBLE));
    class Face : public CStatic {
    public:
        // Called because the static is created with SS_OWNERDRAW; the fill covers the whole item
        // rectangle, so a pixel at any place in it will do for the check.
        void DrawItem(DRAWITEMSTRUCT* dis) override {
            ++drawn;
            dis->dc->fillRect(dis->rcItem, QColor(0, 255, 0));
        }
        int drawn = 0;
    } face;
    ASSERT_TRUE(face.Create(&parent, QRect(0, 0, 40, 20), 1, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW));
    CStatic label;
    ASSERT_TRUE(label.Create(&parent, QRect(50, 0, 40, 20), 2, WS_CHILD | WS_VISIBLE));
    // Set before Render, since OnCtlColor compares against this pointer to choose the control it
    // colours.
    parent.label = &label;
    class Combo : public CComboBox {
    public:
        // Draws nothing and keeps only the item number and state, which is what the test compares.
        void DrawItem(DRAWITEMSTRUCT* dis) override { faces.push_back({dis->itemID, dis->itemState}); }
        std::vector<std::pair<UINT, UINT>> faces;
    } combo;
    ASSERT_TRUE(combo.Create(&parent, QRect(100, 0, 100, 24), 3, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED));
    combo.AddString("one");
    combo.AddString("two");
    combo.SetCurSel(1);
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(&parent, QRect(0, 100, 200, 30), 4, WS_CHILD | WS_VISIBLE));
    slider.SetRange(0, 10);
    QImage shot = Render(parent);
    EXPECT_GE(face.drawn, 1);
    // The middle of the 40x20 face. The next check reads (52, 2), which is 2 pixels inside the
    // label placed at (50, 0).
    EXPECT_EQ(shot.pixelColor(20, 10), QColor(0, 255, 0));
    EXPECT_EQ(shot.pixelColor(52, 2), QColor(255, 0, 0));
    ASSERT_FALSE(combo.faces.empty());
    // The last call counts, however many there were: item 1 is "two", the selected one, and the
    // state flag marks the closed box's face as opposed to a line of the list.
    EXPECT_EQ(combo.faces.back().first, 1u);
    EXPECT_TRUE(combo.faces.back().second & ODS_COMBOBOXEDIT);
    // The list is never cleared, so an exact match also says that the slider was painted once:
    // first the whole, then the channel, then the thumb on top of it.
    EXPECT_EQ(parent.stages, (std::vector<int>{0, int(TBCD_CHANNEL), int(TBCD_THUMB)}));
    bool blue = false;
    // y = 115 is the middle of the slider, which spans 100 to 130. The row is searched over its
    // full width, so the test does not depend on where the style puts the thumb or how wide it is.
    for (int x = 0; x < 200 && !blue; ++x) blue = shot.pixelColor(x, 115) == QColor(0, 0, 255);
    EXPECT_TRUE(blue);  // the owner drew the thumb
}

TEST_F(Extras, PopupExtendedStylesAndLayeredColourKey) {
    CWnd popup;
    ASSERT_TRUE(popup.CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT, nullptr,
                               QRect(0, 0, 50, 50), 0, WS_POPUP | WS_VISIBLE));
    Qt::WindowFlags f = popup.widget()->windowFlags();
    EXPECT_TRUE(f & Qt::WindowStaysOnTopHint);
    // The type is compared under its mask because Qt::Tool is made of several bits that other
    // window types share; a plain f & Qt::Tool would also be non-zero for a dialog.
    EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(f & Qt::WindowTransparentForInput);
    EXPECT_TRUE(f & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(popup.widget()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(popup.IsWindowVisible());
    // The first argument lists the styles to remove, the second those to add. The flags are read
    // from the widget again below because f is a copy from before the change.
    popup.ModifyStyleEx(WS_EX_TOPMOST | WS_EX_TRANSPARENT, 0);
    EXPECT_FALSE(popup.widget()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(popup.widget()->windowFlags() & Qt::WindowTransparentForInput);

    // Paints the key colour everywhere and one green square over pixels 10 to 19 each way, so the
    // picture has one place that must vanish and one that must stay.
    class Shaped : public CWnd {
    public:
        void OnPaint(QPainter& dc) override {
            dc.fillRect(GetClientRect(), QColor(255, 0, 255));
            dc.fillRect(QRect(10, 10, 10, 10), QColor(0, 128, 0));
        }
    } shaped;
    ASSERT_TRUE(shaped.CreateEx(WS_EX_LAYERED, nullptr, QRect(0, 0, 40, 40), 0, WS_POPUP | WS_VISIBLE));
    // Only LWA_COLORKEY is given, so the key colour alone decides what is transparent. (2, 2) lies
    // on the key colour and ends with alpha 0; (15, 15) lies in the square and keeps its green.
    ASSERT_TRUE(shaped.SetLayeredWindowAttributes(RGB(255, 0, 255), 255, LWA_COLORKEY));
    QImage img = Render(shaped);
    EXPECT_EQ(qAlpha(img.pixel(2, 2)), 0);
    EXPECT_EQ(img.pixelColor(15, 15), QColor(0, 128, 0));
}

TEST_F(Extras, CursorsPointsAndScreens) {
    QImage arrow(16, 16, QImage::Format_ARGB32);
    arrow.fill(Qt::black);
    // The hot spot's y of 40 lies outside a picture 16 pixels high and is brought back to the last
    // row, 15; the x of 3 is inside and stays.
    QCursor c = CreateCursorFromImage(arrow, QPoint(3, 40));
    EXPECT_EQ(c.hotSpot(), QPoint(3, 15));  // kept inside the picture
    EXPECT_EQ(c.pixmap().size(), QSize(16, 16));
    // A file that cannot be loaded gives the ordinary arrow, so the caller has a usable cursor
    // without checking.
    EXPECT_EQ(LoadCursorFromFile("/nonexistent.png", QPoint()).shape(), Qt::ArrowCursor);

    CWnd top;
    ASSERT_TRUE(top.Create(nullptr, QRect(100, 100, 200, 100), 0, WS_POPUP | WS_VISIBLE));
    CWnd child;
    ASSERT_TRUE(child.Create(&top, QRect(20, 20, 50, 30), 5));
    // The lookups below go by screen position, so the window has to be up first.
    RunUntil([&] { return top.widget()->isVisible(); });
    // (5, 5) in the child is (25, 25) in top, the point the third check uses. (150, 80) lies past
    // the child's right edge at 70 and its bottom at 50, so there top itself is the answer.
    EXPECT_EQ(WindowFromPoint(child.ClientToScreen(QPoint(5, 5))), &child);
    EXPECT_EQ(WindowFromPoint(top.ClientToScreen(QPoint(150, 80))), &top);
    EXPECT_EQ(top.ChildWindowFromPoint(QPoint(25, 25)), &child);

    auto screens = EnumMonitors();
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), static_cast<int>(screens.size()));
    MONITORINFO mi = MonitorFromWindow(&top);
    EXPECT_TRUE(mi.rcMonitor.contains(mi.rcWork));
    EXPECT_EQ(GetWorkArea(), screens.front().primary ? screens.front().rcWork : GetWorkArea());
    EXPECT_EQ(MonitorFromPoint(QPoint(-100000, -100000)).rcMonitor.isEmpty(), false);  // the nearest one
}

// A wait shows the wait cursor while it runs; waits one after the other in one turn of
// the event loop share it, and it is gone once the loop turns with none running.
TEST_F(Extras, WaitCursorShowsWhileWaitsRunAndGoesWhenTheLoopTurns) {
    // Lets the loop turn once, so that a wait cursor still held from earlier work is gone before
    // the test looks at its starting state.
    RunPosted();
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        CWaitCursor outer;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        { CWaitCursor inner; }
        EXPECT_NE(QApplication::overrideCursor(), nullptr) << "an inner wait ended the outer one's cursor";
    }
    // No loop turn lies between these waits, so they are the case of several waits in one turn;
    // the cursor has to be there during each of them.
    for (int i = 0; i < 3; ++i) {
        CWaitCursor next;
        EXPECT_NE(QApplication::overrideCursor(), nullptr) << i;
    }
    RunPosted();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor stayed";
    // a cursor the program set itself is left as it was
    QApplication::setOverrideCursor(Qt::CrossCursor);
    { CWaitCursor wait; }
    RunPosted();
    // Qt keeps override cursors on a stack. The program's cross must be on top again after the
    // wait.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    QApplication::restoreOverrideCursor();
    // One restore takes one cursor off the stack. Nothing left after it shows that the wait had
    // removed its own entry and no other.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Three dialogs stand open before the modal one: a belongs to main, b to a control inside a, and c
// to an unrelated window. Closing main's chain from inside the modal dialog's script has to take
// a, b and the modal one and leave c.
TEST_F(Extras, DialogRegistryClosesAnOwnersChain) {
    CWnd main;
    ASSERT_TRUE(main.Create(nullptr, QRect(0, 0, 300, 300), 0, WS_POPUP | WS_VISIBLE));
    CWnd other;
    ASSERT_TRUE(other.Create(nullptr, QRect(0, 0, 100, 100), 0, WS_POPUP | WS_VISIBLE));
    sample::CDlgSample a(&main);
    ASSERT_TRUE(a.Create(sample::IDD_SAMPLE, &main));
    sample::CDlgSample b;  // owned by a control of a: still a's chain
    ASSERT_TRUE(b.Create(sample::IDD_SAMPLE, a.GetDlgItem(sample::IDC_NAME)));
    sample::CDlgSample c(&other);
    ASSERT_TRUE(c.Create(sample::IDD_SAMPLE, &other));
    EXPECT_EQ(LiveDialogs().size(), 3u);
    // a modal dialog of main, opened on top, ends with IDCANCEL
    sample::CDlgSample modal(&main);
    // Starts at -1 so that a script that never ran cannot be mistaken for one that closed nothing.
    int closed = -1;
    ScriptNextModal([&](CDialog&) { closed = CloseOwnedDialogs(&main); });
    // The script does not end the dialog itself. DoModal returns because CloseOwnedDialogs counted
    // this dialog as one of main's and cancelled it.
    EXPECT_EQ(modal.DoModal(), IDCANCEL);
    EXPECT_EQ(closed, 3);
    EXPECT_EQ(a.m_hWnd, 0u);
    EXPECT_EQ(b.m_hWnd, 0u);
    EXPECT_NE(c.m_hWnd, 0u);
    // Only c is left by now, which is why the count is 1.
    EXPECT_EQ(CloseAllDialogs(), 1);
    EXPECT_TRUE(LiveDialogs().empty());
}

// The pane goes from child to top-level window and back while its handle, its child control and
// its id all stay valid, so that code holding any of them need not notice the move.
TEST_F(Extras, ChildPanePopsOutAndBack) {
    CWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, QRect(100, 100, 400, 300), 0, WS_POPUP | WS_VISIBLE));
    CWnd pane;
    ASSERT_TRUE(pane.Create(&frame, QRect(10, 10, 200, 150), 0x62));
    CWnd inner;
    ASSERT_TRUE(inner.Create(&pane, QRect(0, 0, 20, 20), 9));
    HWND h = pane.m_hWnd;
    QRect onScreen = pane.GetWindowRect();
    // SetParent returns the parent the pane had until then: the frame on the way out, and null on
    // the way back because the pane stood alone.
    EXPECT_EQ(pane.SetParent(nullptr), &frame);
    EXPECT_TRUE(pane.widget()->isWindow());
    EXPECT_EQ(pane.GetParent(), nullptr);
    EXPECT_EQ(pane.m_hWnd, h);
    EXPECT_EQ(pane.GetDlgItem(9), &inner);
    EXPECT_EQ(pane.GetWindowRect().size(), onScreen.size());
    EXPECT_EQ(pane.SetParent(&frame), nullptr);
    EXPECT_FALSE(pane.widget()->isWindow());
    // The frame finds the pane by its old id again, so the id outlasted the time without a parent.
    EXPECT_EQ(frame.GetDlgItem(0x62), &pane);
    EXPECT_TRUE(pane.IsWindowVisible());
    // Destroying the frame takes the pane with it. The dead handle shows that the pane is the
    // frame's child again in ownership too, not just on the screen.
    frame.DestroyWindow();
    EXPECT_FALSE(port::IsWindow(h));
}

TEST_F(Extras, SpinControlStepsNotifiesAndFillsItsBuddy) {
    class Parent : public CWnd {
    public:
        Parent() {
            // Registered for id 11, the id the spin control is created with. The control asks
            // before each step and a non-zero answer refuses it, so veto switches between letting
            // steps through and blocking them.
            MapNotify(11, UDN_DELTAPOS, [this](NMHDR* h) -> LRESULT {
                auto* nm = reinterpret_cast<NMUPDOWN*>(h);
                deltas.push_back(nm->iDelta);
                return veto;
            });
        }
        void OnVScroll(UINT code, UINT pos, CWnd*) override {
            // Scroll messages with another code are left out, so positions holds just the
            // positions the steps arrived at.
            if (code == SB_THUMBPOSITION) positions.push_back(static_cast<int>(pos));
        }
        std::vector<int> deltas, positions;
        LRESULT veto = 0;
    } parent;
    ASSERT_TRUE(parent.Create(nullptr, QRect(0, 0, 200, 100), 0, WS_POPUP | WS_VISIBLE));
    CEdit buddy;
    ASSERT_TRUE(buddy.Create(&parent, QRect(0, 0, 60, 20), 10));
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(&parent, QRect(60, 0, 16, 40), 11,
                            WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_WRAP | UDS_ARROWKEYS));
    spin.SetBuddy(&buddy);
    spin.SetRange(0, 2);
    spin.SetPos(1);
    EXPECT_EQ(buddy.GetWindowText(), QString("1"));
    // The control is 40 pixels high, so y = 5 falls in its upper half, the arrow that counts up.
    MouseDown(spin, QPoint(8, 5));  // the upper arrow, as clicked
    MouseUp(spin, QPoint(8, 5));
    EXPECT_EQ(buddy.GetWindowText(), QString("2"));
    // From 2, the top of the range 0 to 2, a step up goes to 0 because of UDS_WRAP.
    spin.Step(+1);  // wraps
    EXPECT_EQ(spin.GetPos(), 0);
    parent.veto = 1;
    spin.Step(+1);
    EXPECT_EQ(spin.GetPos(), 0);
    // The click, the wrapping step and the vetoed step each asked first. The wrap is announced as
    // 1, the step wanted, and not as the jump from 2 to 0.
    EXPECT_EQ(parent.deltas, (std::vector<int>{1, 1, 1}));
    // Two entries for three requests: the vetoed step moved nothing and so told nothing. Setting
    // the position from the program at the start is not reported either.
    EXPECT_EQ(parent.positions, (std::vector<int>{2, 0}));
    buddy.SetWindowText("2");  // typed by the operator
    // The position follows the text of the buddy, so a number put there without the arrows becomes
    // the point the next step starts from: Key_Down then gives 1.
    EXPECT_EQ(spin.GetPos(), 2);
    // Without lifting the veto the key below would be refused like the step before it.
    parent.veto = 0;
    buddy.SetFocus();
    PressKey(buddy, Qt::Key_Down);  // the arrow keys in the buddy step too
    EXPECT_EQ(spin.GetPos(), 1);
    EXPECT_EQ(buddy.GetWindowText(), QString("1"));
}

TEST_F(Extras, ColourDialogIsScriptable) {
    CColorDialog dlg(RGB(1, 2, 3));
    ScriptNextModal([](CDialog& d) {
        auto& c = dynamic_cast<CColorDialog&>(d);
        EXPECT_EQ(c.GetCurrentColor(), RGB(1, 2, 3));
        c.SetCurrentColor(RGB(200, 100, 50));
        Click(d, IDOK);
    });
    // After OK, GetColor gives the colour that was current when the dialog closed.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetColor(), RGB(200, 100, 50));
    CColorDialog cancelled(RGB(9, 9, 9));
    ScriptNextModal([](CDialog& d) {
        dynamic_cast<CColorDialog&>(d).SetCurrentColor(RGB(0, 0, 0));
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    // The script had changed the current colour to black, but after Cancel GetColor still gives
    // the colour the dialog was built with, so a caller may read it either way.
    EXPECT_EQ(cancelled.GetColor(), RGB(9, 9, 9));
}

// The extended flag tells two keys with the same code apart, such as the arrow block's Left and
// the number pad's. The control keeps the flag for keys that have such a twin and drops it for the
// rest, so what comes back can differ from what was set.
TEST_F(Extras, HotKeyControlKnowsExtendedKeys) {
    CWnd parent;
    ASSERT_TRUE(parent.Create(nullptr, QRect(0, 0, 100, 50), 0, WS_POPUP));
    CHotKeyCtrl hk;
    ASSERT_TRUE(hk.Create(&parent, QRect(0, 0, 80, 20), 1542));
    struct Case {
        UINT vk, mods, wantMods;
    };
    const Case cases[] = {
        {VK_LEFT, HOTKEYF_EXT | HOTKEYF_CONTROL, HOTKEYF_EXT | HOTKEYF_CONTROL},  // the arrow block
        {VK_LEFT, HOTKEYF_CONTROL, HOTKEYF_CONTROL},                              // the number pad's
        {VK_DELETE, HOTKEYF_EXT, HOTKEYF_EXT},
        {'R', HOTKEYF_CONTROL | HOTKEYF_EXT, HOTKEYF_CONTROL},                     // letters have no twin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        hk.SetHotKey(c.vk, c.mods);
        // Reset for every case, so that a value from the case before cannot pass for this one's.
        UINT vk = 0, mods = 0;
        hk.GetHotKey(vk, mods);
        EXPECT_EQ(vk, c.vk);
        EXPECT_EQ(mods, c.wantMods);
    }
}

TEST_F(Extras, GlobalHotKeysAndTheRefusedGrab) {
    // Takes the place of the real key grabbing, so the test can decide whether a grab succeeds and
    // see which keys are let go again.
    class Fake : public HotKeyGrabber {
    public:
        bool Grab(UINT m, UINT vk) override {
            grabs.push_back({m, vk});
            return !refuse;
        }
        void Ungrab(UINT m, UINT vk) override { ungrabs.push_back({m, vk}); }
        bool refuse = false;
        std::vector<std::pair<UINT, UINT>> grabs, ungrabs;
    } fake;
    class Main : public CWnd {
    public:
        Main() {
            MapMessage(WM_HOTKEY, [this](WPARAM w, LPARAM l) {
                got.push_back({static_cast<int>(w), l});
                return 0;
            });
        }
        std::vector<std::pair<int, LPARAM>> got;
    } main;
    ASSERT_TRUE(main.Create(nullptr, QRect(0, 0, 50, 50), 0, WS_POPUP));
    // no X server here (offscreen): never registered
    EXPECT_FALSE(RegisterHotKey(main.m_hWnd, 4097, MOD_CONTROL, 'R'));
    // The layer is handed the address of a local here, so the last line of the test takes it back
    // before fake goes out of scope.
    SetHotKeyGrabber(&fake);
    fake.refuse = true;  // another program holds the key
    EXPECT_FALSE(RegisterHotKey(main.m_hWnd, 4097, MOD_CONTROL, 'R'));
    // The registration was just refused, so this press must reach nobody. The check for exactly
    // one message further down covers it.
    HotKeyPressed(MOD_CONTROL, 'R');
    fake.refuse = false;
    EXPECT_TRUE(RegisterHotKey(main.m_hWnd, 4097, MOD_CONTROL, 'R'));
    EXPECT_FALSE(RegisterHotKey(main.m_hWnd, 4098, MOD_CONTROL, 'R'));  // one owner per key
    HotKeyPressed(MOD_CONTROL, 'R');
    HotKeyPressed(MOD_ALT, 'R');  // not this one
    RunPosted();
    // Three presses were made but only the one between a successful registration and its own key
    // combination arrives. It comes through the message queue, hence RunPosted before the check.
    ASSERT_EQ(main.got.size(), 1u);
    EXPECT_EQ(main.got[0].first, 4097);
    // The low word carries the modifiers and the high word the key; wParam is the id given when
    // registering, 4097.
    EXPECT_EQ(main.got[0].second, MAKELPARAM(MOD_CONTROL, 'R'));
    EXPECT_TRUE(UnregisterHotKey(main.m_hWnd, 4097));
    // One release for one held key: the two refused registrations since the fake was set were
    // never held, so nothing is let go for them.
    EXPECT_EQ(fake.ungrabs.size(), 1u);
    EXPECT_TRUE(RegisterHotKey(main.m_hWnd, 1, MOD_SHIFT, VK_F1));
    main.DestroyWindow();  // a window's hot keys go with it
    EXPECT_EQ(fake.ungrabs.size(), 2u);
    SetHotKeyGrabber(nullptr);
}

TEST_F(Extras, DropsInOwnFormatsOnlyFromThisProcessAndWithinTheirLimit) {
    sample::CDlgSample dlg;
    ASSERT_TRUE(dlg.Create(sample::IDD_SAMPLE));
    // The format's number is needed only to set its limit; FeedDrop names the format by its text.
    UINT fmt = RegisterClipboardFormat("V_DEV_CHN_DRAG");
    struct Case {
        const char* name;
        DropOrigin origin;
        int limit;
        DWORD result;
    };
    const Case cases[] = {
        {"from this process", DropOrigin::ThisProcess, 1024, DROPEFFECT_COPY},
        {"from another program", DropOrigin::OtherProcess, 1024, DROPEFFECT_NONE},
        {"larger than the format allows", DropOrigin::ThisProcess, 4, DROPEFFECT_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit belongs to the format and not to the dialog, so it outlives each case and is
        // raised again after the loop. The data is 11 bytes long: within 1024, but over 4.
        SetDragFormatLimit(fmt, c.limit);
        dlg.dropped.clear();
        EXPECT_EQ(FeedDrop(dlg, {{"V_DEV_CHN_DRAG", QByteArray("dev=7;chn=2")}}, QPoint(20, 30),
                           DROPEFFECT_COPY, MK_LBUTTON, c.origin),
                  c.result);
        EXPECT_EQ(dlg.dropped.isEmpty(), c.result == DROPEFFECT_NONE);
    }
    SetDragFormatLimit(fmt, 4 * 1024 * 1024);
    dlg.DestroyWindow();
}

// The test sends Qt's state signal itself, so it does not depend on a desktop that really switches
// applications. The window is told of changes only, which is why the same state sent twice gives
// one entry.
TEST_F(Extras, ApplicationActivationReachesTopLevelWindows) {
    class Top : public CWnd {
    public:
        void OnActivateApp(BOOL active, DWORD) override { got.push_back(active); }
        std::vector<BOOL> got;
    } top;
    ASSERT_TRUE(top.Create(nullptr, QRect(0, 0, 50, 50), 0, WS_POPUP));
    CWnd child;
    ASSERT_TRUE(child.Create(&top, QRect(0, 0, 10, 10), 1));
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    emit app->applicationStateChanged(Qt::ApplicationInactive);  // from a known state
    // If the application counted as active before, the signal above has already added an entry;
    // clearing here makes the list start from the inactive state either way.
    top.got.clear();
    emit app->applicationStateChanged(Qt::ApplicationActive);
    emit app->applicationStateChanged(Qt::ApplicationActive);  // no change: nothing sent
    emit app->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(top.got, (std::vector<BOOL>{TRUE, FALSE}));
}

TEST_F(Extras, SafetyNetEndsAModalLeftRunningByItsScript) {
    sample::CDlgSample dlg;
    ScriptNextModal([](CDialog&) {}, 50);  // ends nothing
    // Starts as 0, so IDCANCEL can only have come from DoModal. The macro expects the failure the
    // harness reports and keeps it from failing this test; its non-fatal form may use local
    // variables such as r.
    INT_PTR r = 0;
    EXPECT_NONFATAL_FAILURE(r = dlg.DoModal(), "still open after its script");
    EXPECT_EQ(r, IDCANCEL);
}

// One object is both the window and its drop target. Each of the three stages notes whether the
// format is offered and how many bytes it could read. While dragging, the format is visible but
// reads as empty; the 1000 bytes are there only in OnDrop.
TEST_F(Extras, DragBytesAreCopiedOnTheDropOnly) {
    class Target : public CWnd, public CWnd::DropTarget {
    public:
        DWORD OnDragEnter(CWnd*, const DataObject* d, DWORD, QPoint) override { return Look(d, enter); }
        DWORD OnDragOver(CWnd*, const DataObject* d, DWORD, QPoint) override { return Look(d, over); }
        BOOL OnDrop(CWnd*, const DataObject* d, DWORD, QPoint) override {
            Look(d, drop);
            return TRUE;
        }
        // -1 means not handled here, which makes the layer go on to OnDrop. Any other answer would
        // leave drop unfilled.
        DWORD OnDropEx(CWnd*, const DataObject*, DWORD, DWORD, QPoint) override { return static_cast<DWORD>(-1); }
        void OnDragLeave(CWnd*) override {}
        DWORD Look(const DataObject* d, std::pair<bool, int>& seen) {
            UINT f = RegisterClipboardFormat("V_VEHICLE_DRAG");
            seen = {d->IsDataAvailable(f), static_cast<int>(d->GetData(f).size())};
            return DROPEFFECT_COPY;
        }
        // The pairs start as (false, 0), so a stage that was never called fails on its first half
        // and is not taken for one that saw no bytes.
        std::pair<bool, int> enter, over, drop;
    } target;
    ASSERT_TRUE(target.Create(nullptr, QRect(0, 0, 100, 100), 0, WS_POPUP));
    target.RegisterDropTarget(&target);
    EXPECT_EQ(FeedDrop(target, {{"V_VEHICLE_DRAG", QByteArray(1000, 'v')}}, QPoint(5, 5)), DROPEFFECT_COPY);
    EXPECT_EQ(target.enter, std::make_pair(true, 0));
    EXPECT_EQ(target.over, std::make_pair(true, 0));
    EXPECT_EQ(target.drop, std::make_pair(true, 1000));
}

TEST_F(Extras, ChildPagesAreNotInTheDialogRegistry) {
    DlgTemplate page;
    page.id = 9100;
    page.cx = 50;
    page.cy = 30;
    // This style is what keeps the dialog out of the registry: as a child it lives and goes with
    // its pane, so closing all dialogs must neither count it nor destroy it.
    page.style = WS_CHILD;
    CWnd pane;
    ASSERT_TRUE(pane.Create(nullptr, QRect(0, 0, 200, 200), 0, WS_POPUP));
    CDialog embedded(page, &pane);
    ASSERT_TRUE(embedded.Create(9100, &pane));
    EXPECT_TRUE(LiveDialogs().empty());
    EXPECT_EQ(CloseAllDialogs(), 0);
    EXPECT_NE(embedded.m_hWnd, 0u);
}

// A box with a length limit refuses an entry that would not fit as a whole (the text
// stays as it was, nothing is cut) and says so: its owner gets EN_MAXTEXT and the
// program's word is asked for the limit. An entry that fits, the program's own longer
// text and the box's check of what it already holds say nothing.
TEST_F(Extras, LimitedBoxesRefuseWhatWouldNotFitAndSaySo) {
    struct Parent : CWnd {
        BOOL OnCommand(WPARAM w, LPARAM l) override {
            // WM_COMMAND packs the notification into the high word of wParam and the control's id
            // into the low word, so the list says which box refused.
            if (HIWORD(w) == EN_MAXTEXT) refusals.push_back(LOWORD(w));
            return CWnd::OnCommand(w, l);
        }
        std::vector<UINT> refusals;
    } parent;
    ASSERT_TRUE(parent.Create(nullptr, QRect(0, 0, 300, 100), 0, WS_POPUP | WS_VISIBLE));
    std::vector<int> asked;
    // The function holds a reference to asked, a local, so it is taken out again at the end of the
    // test. Each call stands for one refusal told to the operator.
    SetEditLimitWord([&](int limit) {
        asked.push_back(limit);
        return QStringLiteral("at most %1").arg(limit);
    });
    CEdit edit;
    ASSERT_TRUE(edit.Create(&parent, QRect(0, 0, 120, 20), 10));
    edit.SetLimitText(5);
    auto* line = qobject_cast<QLineEdit*>(edit.widget());
    ASSERT_NE(line, nullptr);
    CComboBox combo;
    ASSERT_TRUE(combo.Create(&parent, QRect(0, 30, 120, 20), 11, WS_CHILD | WS_VISIBLE | CBS_DROPDOWN));
    combo.LimitText(4);
    // A combo box has a line edit only when its text can be edited, which CBS_DROPDOWN asks for.
    auto* comboLine = qobject_cast<QComboBox*>(combo.widget())->lineEdit();
    ASSERT_NE(comboLine, nullptr);
    CEdit secret;  // a password box keeps no undo history of what was typed
    ASSERT_TRUE(secret.Create(&parent, QRect(0, 60, 120, 20), 12, WS_CHILD | WS_VISIBLE | ES_PASSWORD));
    secret.SetLimitText(3);
    auto* secretLine = qobject_cast<QLineEdit*>(secret.widget());
    ASSERT_NE(secretLine, nullptr);

    // Each row starts from before, enters entered at the end and expects after. The limits are 5
    // for the edit, 4 for the combo and 3 for the password box: "ab" with "cde" is 5 long and
    // fits, "ab" with "cdef" is 6 and leaves "ab" untouched.
    const struct {
        const char* what;
        QLineEdit* box;
        QString before, entered, after;
        int refusedLimit;  // 0: nothing said
    } cases[] = {
        {"a paste that fits", line, "ab", "cde", "abcde", 0},
        {"a paste one past the limit", line, "ab", "cdef", "ab", 5},
        {"a long paste", line, "", "0123456789", "", 5},
        {"a key at the limit", line, "abcde", "f", "abcde", 5},
        {"the combo's box, fitting", comboLine, "", "wxyz", "wxyz", 0},
        {"the combo's box, too long", comboLine, "w", "xyzq", "w", 4},
        {"a password box, fitting", secretLine, "p", "qr", "pqr", 0},
        {"a password box, a key at the limit", secretLine, "pqr", "s", "pqr", 3},
        {"a password box, a long paste", secretLine, "", "password", "", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.box->setText(c.before);
        c.box->setFocus();
        // Puts the cursor at the end with nothing selected; insert replaces a selection, which
        // would change the length being tested.
        c.box->end(false);
        // Whatever the set-up has put off happens now, before the logs are cleared, so that only
        // the entry itself is measured.
        RunPosted();
        parent.refusals.clear();
        asked.clear();
        c.box->insert(c.entered);  // as a paste or a key inserts it
        RunPosted();
        EXPECT_EQ(c.box->text(), c.after) << "cut or lost";
        if (c.refusedLimit) {
            // Exactly one question with the box's own limit: a refusal is said once, not once for
            // each character too many.
            EXPECT_EQ(asked, std::vector<int>{c.refusedLimit});
            if (c.box == line) {
                EXPECT_EQ(parent.refusals, std::vector<UINT>{10u});
            }
            if (c.box == secretLine) {
                EXPECT_EQ(parent.refusals, std::vector<UINT>{12u});
            }
        } else {
            EXPECT_TRUE(asked.empty());
            EXPECT_TRUE(parent.refusals.empty());
        }
    }
    // the program's own text keeps its length, and leaving the box says nothing
    asked.clear();
    edit.SetWindowText("0123456789");
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("0123456789"));
    // The focus goes into the box and on to the combo, so the box loses it while holding 10
    // characters against a limit of 5. That check of its contents must neither cut the text nor
    // report it.
    line->setFocus();
    combo.SetFocus();
    RunPosted();
    EXPECT_TRUE(asked.empty());
    SetEditLimitWord(nullptr);
}

// A box the program filled with a text longer than its limit (a name the device holds,
// say): the operator may shorten it, but what he types or pastes to make it longer still
// is refused and said, as in a box whose text fits. A new text from the program is
// again kept whole.
TEST_F(Extras, ALimitedBoxFilledLongerByTheProgramStillRefusesWhatMakesItLonger) {
    struct Parent : CWnd {
        BOOL OnCommand(WPARAM w, LPARAM l) override {
            if (HIWORD(w) == EN_MAXTEXT) refusals.push_back(LOWORD(w));
            return CWnd::OnCommand(w, l);
        }
        std::vector<UINT> refusals;
    } parent;
    ASSERT_TRUE(parent.Create(nullptr, QRect(0, 0, 300, 100), 0, WS_POPUP | WS_VISIBLE));
    std::vector<int> asked;
    SetEditLimitWord([&](int limit) {
        asked.push_back(limit);
        return QStringLiteral("at most %1").arg(limit);
    });
    CEdit edit;
    ASSERT_TRUE(edit.Create(&parent, QRect(0, 0, 120, 20), 10));
    edit.SetLimitText(5);
    auto* line = qobject_cast<QLineEdit*>(edit.widget());
    ASSERT_NE(line, nullptr);
    // Every step starts with empty logs and lets posted work run, so the checks after it speak of
    // that one change alone.
    const auto step = [&](auto&& change) {
        parent.refusals.clear();
        asked.clear();
        change();
        RunPosted();
    };

    edit.SetWindowText("0123456789");
    line->setFocus();
    line->end(false);
    step([&] { line->insert(QStringLiteral("x")); });
    EXPECT_EQ(line->text(), QStringLiteral("0123456789")) << "typed past the limit";
    EXPECT_EQ(asked, std::vector<int>{5});
    EXPECT_EQ(parent.refusals, std::vector<UINT>{10u});

    // 9 characters are still over the limit of 5, yet this is allowed: what counts for a text that
    // is already too long is whether the change makes it longer.
    step([&] { line->backspace(); });
    EXPECT_EQ(line->text(), QStringLiteral("012345678")) << "shortening refused";
    EXPECT_TRUE(asked.empty());
    // 9 and 2 more would be 11, so the entry is refused as a whole, though the text had just been
    // shortened.
    step([&] { line->insert(QStringLiteral("yz")); });
    EXPECT_EQ(line->text(), QStringLiteral("012345678"));
    EXPECT_EQ(asked, std::vector<int>{5});
    // a selection replaced by a shorter paste shortens it
    step([&] {
        // Replaces "0123" by "a", so 9 characters become 6. That is still more than 5, but shorter
        // than before.
        line->setSelection(0, 4);
        line->insert(QStringLiteral("a"));
    });
    EXPECT_EQ(line->text(), QStringLiteral("a45678"));
    EXPECT_TRUE(asked.empty());
    step([&] {
        // Six selected characters give way to five, which brings the text to the limit exactly.
        // From here on the usual rule applies, and one more "f" is refused.
        line->setSelection(0, 6);
        line->insert(QStringLiteral("abcde"));
    });
    EXPECT_EQ(line->text(), QStringLiteral("abcde"));
    step([&] { line->insert(QStringLiteral("f")); });
    EXPECT_EQ(line->text(), QStringLiteral("abcde"));
    EXPECT_EQ(asked, std::vector<int>{5});
    // the operator's undo and redo bring back what was there, and say nothing
    step([&] { line->undo(); });
    // Undo goes from 5 characters back to 6, longer and over the limit, and is still let through.
    // One undo is enough, so the refused "f" left no step of its own in the history.
    EXPECT_EQ(line->text(), QStringLiteral("a45678"));
    step([&] { line->redo(); });
    EXPECT_EQ(line->text(), QStringLiteral("abcde"));
    EXPECT_TRUE(asked.empty());
    // the program's next long text is kept whole again
    step([&] { edit.SetWindowText("ABCDEFGH"); });
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("ABCDEFGH"));
    EXPECT_TRUE(asked.empty());
    SetEditLimitWord(nullptr);
}

// Text dragged onto a limited box that it would not fit is refused as a paste is, and
// the drop is not taken: the box it was dragged from keeps it (a move removes the text
// from its box only when the drop was taken). A drop that fits is taken.
TEST_F(Extras, ALimitedBoxRefusesADropThatWouldNotFitWithoutTakingIt) {
    struct Parent : CWnd {
        BOOL OnCommand(WPARAM w, LPARAM l) override {
            if (HIWORD(w) == EN_MAXTEXT) refusals.push_back(LOWORD(w));
            return CWnd::OnCommand(w, l);
        }
        std::vector<UINT> refusals;
    } parent;
    ASSERT_TRUE(parent.Create(nullptr, QRect(0, 0, 300, 100), 0, WS_POPUP | WS_VISIBLE));
    std::vector<int> asked;
    SetEditLimitWord([&](int limit) {
        asked.push_back(limit);
        return QStringLiteral("at most %1").arg(limit);
    });
    CEdit edit;
    ASSERT_TRUE(edit.Create(&parent, QRect(0, 0, 120, 20), 10));
    edit.SetLimitText(5);
    auto* line = qobject_cast<QLineEdit*>(edit.widget());
    ASSERT_NE(line, nullptr);
    // Plays a whole drag onto whichever box line points to at the time, since line is captured by
    // reference; the number box further down is tested by pointing line at it. Returns whether the
    // drop was taken.
    const auto drop = [&](const QString& text) {
        QMimeData data;
        data.setText(text);
        // as a drag over the box, then its drop
        QDragEnterEvent enter(QPoint(100, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(line, &enter);
        QDragMoveEvent move(QPoint(100, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(line, &move);
        QDropEvent e(QPointF(100, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Sets the drop up as a move, the case in which the source would delete its text once the
        // drop is taken.
        e.setDropAction(Qt::MoveAction);
        QCoreApplication::sendEvent(line, &e);
        RunPosted();
        // Both parts are needed: the source goes by the action as well, and an accepted event with
        // IgnoreAction moves nothing.
        return e.isAccepted() && e.dropAction() != Qt::IgnoreAction;
    };
    line->setText(QStringLiteral("ab"));
    EXPECT_FALSE(drop(QStringLiteral("cdef"))) << "taken: the dragging box would lose it";
    EXPECT_EQ(line->text(), QStringLiteral("ab"));
    EXPECT_EQ(asked, std::vector<int>{5});
    EXPECT_EQ(parent.refusals, std::vector<UINT>{10u});
    asked.clear();
    EXPECT_TRUE(drop(QStringLiteral("cde")));
    // The drop point at x = 100 lies to the right of the short text in a box 120 wide, so the
    // dropped text lands at the end.
    EXPECT_EQ(line->text(), QStringLiteral("abcde"));
    EXPECT_TRUE(asked.empty());
    // a number box: letters are not taken either, digits that fit are
    CEdit number;
    ASSERT_TRUE(number.Create(&parent, QRect(0, 30, 120, 20), 11, WS_CHILD | WS_VISIBLE | ES_NUMBER));
    number.SetLimitText(5);
    line = qobject_cast<QLineEdit*>(number.widget());
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("12"));
    // "12" and "ab" would be 4 characters, within the limit of 5, so here it is the letters that
    // are refused and not the length.
    EXPECT_FALSE(drop(QStringLiteral("ab"))) << "taken: the dragging box would lose it";
    EXPECT_EQ(line->text(), QStringLiteral("12"));
    // Digits, and 2 + 3 = 5 reaches the limit without passing it.
    EXPECT_TRUE(drop(QStringLiteral("345")));
    EXPECT_EQ(line->text(), QStringLiteral("12345"));
    SetEditLimitWord(nullptr);
}
