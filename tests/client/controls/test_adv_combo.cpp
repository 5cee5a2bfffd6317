// The owner-drawn combo box and its drop-down window: the notification orders, the
// selection moves, the standard messages and where the drop-down opens.
#include <gtest/gtest.h>

#include <QtWidgets/QWidget>

#include "client/controls/adv_combo_box.h"
#include "client/controls/drop_wnd.h"
#include "port/ui/testing/uitest.h"

namespace {

using namespace portui;
using namespace uitest;
namespace ac = advcombo;

class Combo : public CAdvComboBox {
public:
    using CAdvComboBox::CAdvComboBox;
    void OnEscape() override { ++escapes; }
    void OnComplete() override { ++completes; }
    int escapes = 0, completes = 0;
};

// The parent that records the combo's notification codes in order.
class Parent : public CWnd {
public:
    BOOL OnCommand(WPARAM w, LPARAM) override {
        if (LOWORD(w) == 55) codes.push_back(HIWORD(w));
        return TRUE;
    }
    std::vector<unsigned> codes;
};

class AdvCombo : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(parent_.Create(nullptr, QRect(100, 100, 300, 200), 0, WS_POPUP));
        parent_.widget()->show();
        ASSERT_TRUE(combo_.Create(WS_VISIBLE, QRect(10, 10, 150, 22), &parent_, 55));
        for (const char* t : {"alpha", "beta", "gamma", "delta", "beta"}) combo_.AddString(QString::fromLatin1(t));
        RunPosted();
        parent_.codes.clear();
    }
    void TearDown() override {
        if (combo_.GetDropWnd()) combo_.CloseDropList();
    }
    void Open() {
        combo_.SendMessage(WM_TOGGLE_DROPDOWN, 0, 0);
        ASSERT_NE(combo_.GetDropWnd(), nullptr);
        parent_.codes.clear();
    }
    void KeyDown(UINT vk) {
        MSG msg;
        msg.hwnd = combo_.GetSafeHwnd();
        msg.message = WM_KEYDOWN;
        msg.wParam = vk;
        if (!combo_.PreTranslateMessage(&msg)) combo_.SendMessage(WM_KEYDOWN, vk, 0);
    }

    Parent parent_;
    Combo combo_{0, nullptr};
};

TEST_F(AdvCombo, NotificationOrders) {
    // Enter on an open drop-down with a row selected: 9, 8, 1, then the completion hook
    Open();
    combo_.GetDropWnd()->GetListBox()->SelectItem(2);
    KeyDown(VK_RETURN);
    RunPosted();
    EXPECT_EQ(parent_.codes, (std::vector<unsigned>{ac::CBN_SELENDOK, ac::CBN_CLOSEUP, ac::CBN_SELCHANGE}));
    EXPECT_EQ(combo_.completes, 1);
    EXPECT_EQ(combo_.GetComboText(), QStringLiteral("gamma"));
    EXPECT_EQ(combo_.GetDropWnd(), nullptr);

    // Escape: 10, 8
    Open();
    KeyDown(VK_ESCAPE);
    RunPosted();
    EXPECT_EQ(parent_.codes, (std::vector<unsigned>{ac::CBN_SELENDCANCEL, ac::CBN_CLOSEUP}));
    EXPECT_EQ(combo_.GetComboText(), QStringLiteral("gamma"));

    // a click outside the drop-down: 10, 8
    Open();
    CDropWnd* drop = combo_.GetDropWnd();
    const QRect client = drop->GetClientRect();
    drop->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.right() + 50, client.bottom() + 50));
    RunPosted();
    EXPECT_EQ(parent_.codes, (std::vector<unsigned>{ac::CBN_SELENDCANCEL, ac::CBN_CLOSEUP}));
    EXPECT_EQ(combo_.GetDropWnd(), nullptr);

    // the application losing the activation closes it too
    Open();
    combo_.GetDropWnd()->SendMessage(WM_ACTIVATEAPP, FALSE, 0);
    RunPosted();
    EXPECT_EQ(parent_.codes, (std::vector<unsigned>{ac::CBN_SELENDCANCEL, ac::CBN_CLOSEUP}));

    // releasing the mouse over a row chooses the row under it: 9, 8, 1
    Open();
    CDropListBox* list = combo_.GetDropWnd()->GetListBox();
    const int h = list->GetItemHeight();
    list->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 3 * h + 2));
    EXPECT_EQ(list->GetCurSel(), 3);
    list->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 3 * h + 2));
    RunPosted();
    EXPECT_EQ(parent_.codes, (std::vector<unsigned>{ac::CBN_SELENDOK, ac::CBN_CLOSEUP, ac::CBN_SELCHANGE}));
    EXPECT_EQ(combo_.GetComboText(), QStringLiteral("delta"));
}

TEST_F(AdvCombo, OpeningNotifiesDropDownAndSelectsTheCurrentItem) {
    combo_.SetCurSel(1);
    combo_.SendMessage(WM_TOGGLE_DROPDOWN, 0, 0);
    EXPECT_EQ(parent_.codes, (std::vector<unsigned>{ac::CBN_DROPDOWN}));
    ASSERT_NE(combo_.GetDropWnd(), nullptr);
    EXPECT_EQ(combo_.GetDropWnd()->GetListBox()->GetCurSel(), 1);
    EXPECT_EQ(combo_.GetDropWnd()->GetListBox()->GetCount(), 5);
    EXPECT_EQ(combo_.SendMessage(ac::CB_GETTOPINDEX), 0);
}

TEST_F(AdvCombo, ClosedSelectionMoves) {
    KeyDown(VK_UP);  // nothing selected: the last item
    EXPECT_EQ(combo_.GetStoredIndex(), 4);
    EXPECT_EQ(parent_.codes, (std::vector<unsigned>{ac::CBN_SELENDOK, ac::CBN_SELCHANGE}));
    combo_.SetCurSel(-1);
    parent_.codes.clear();
    KeyDown(VK_DOWN);  // nothing selected: item 0
    EXPECT_EQ(combo_.GetStoredIndex(), 0);
    KeyDown(VK_UP);  // at item 0 nothing happens
    EXPECT_EQ(combo_.GetStoredIndex(), 0);
    EXPECT_EQ(parent_.codes.size(), 2u);
    KeyDown(VK_NEXT);  // forward by up to 10, stopping at the last
    EXPECT_EQ(combo_.GetStoredIndex(), 4);
    KeyDown(VK_PRIOR);
    EXPECT_EQ(combo_.GetStoredIndex(), 0);
    // a character other than Escape or Enter does not move the selection
    combo_.SendMessage(WM_CHAR, 'x', 0);
    EXPECT_EQ(combo_.GetStoredIndex(), 0);
}

TEST_F(AdvCombo, WheelOfSmallDeltasMovesOnceEveryThreeNotches) {
    combo_.SetCurSel(0);
    for (int notch = 1; notch <= 6; ++notch) {
        combo_.OnMouseWheel(0, -40, QPoint());
        EXPECT_EQ(combo_.GetStoredIndex(), notch / 3) << notch;
    }
}

TEST_F(AdvCombo, StandardMessages) {
    EXPECT_EQ(combo_.SendMessage(ac::CB_GETCOUNT), 5);
    EXPECT_EQ(combo_.SendMessage(ac::CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Beta")), 5);
    // whole, case-sensitive matches from the start index itself
    EXPECT_EQ(combo_.SendMessage(ac::CB_SELECTSTRING, 1, reinterpret_cast<LPARAM>(u"beta")), 1);
    EXPECT_EQ(combo_.SendMessage(ac::CB_SELECTSTRING, 2, reinterpret_cast<LPARAM>(u"beta")), 4);
    EXPECT_EQ(combo_.SendMessage(ac::CB_SELECTSTRING, 0, reinterpret_cast<LPARAM>(u"bet")), -1);
    EXPECT_EQ(combo_.SendMessage(ac::CB_SELECTSTRING, 9, reinterpret_cast<LPARAM>(u"beta")), -1);
    // two items with the same text: the current selection reads as the first
    EXPECT_EQ(combo_.SendMessage(ac::CB_SETCURSEL, 4), 4);
    EXPECT_EQ(combo_.SendMessage(ac::CB_GETCURSEL), 1);
    EXPECT_EQ(combo_.SendMessage(ac::CB_SETCURSEL, 17), -1);
    EXPECT_EQ(combo_.GetStoredIndex(), 4);
    char16_t buf[16] = {};
    EXPECT_EQ(combo_.SendMessage(ac::CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(buf)), 5);
    EXPECT_EQ(QString::fromUtf16(buf), QStringLiteral("gamma"));
    EXPECT_EQ(combo_.SendMessage(ac::CB_GETLBTEXTLEN, 3), 5);
    EXPECT_EQ(combo_.SendMessage(ac::CB_GETLBTEXTLEN, 30), -1);
    EXPECT_EQ(combo_.SendMessage(ac::CB_GETTOPINDEX), -1);  // closed
    EXPECT_EQ(combo_.SendMessage(ac::CB_RESETCONTENT), 0);
    EXPECT_EQ(combo_.GetCount(), 0);
    EXPECT_EQ(combo_.SendMessage(ac::CB_GETCURSEL), -1);
    EXPECT_EQ(combo_.SetCurSel(2), -1);  // an empty list stores the index
    EXPECT_EQ(combo_.GetStoredIndex(), 2);
}

TEST(DropPlacement, UpwardNearTheScreenBottomAndRowLimits) {
    App();
    const int h = 18, screen = 1000, comboH = 22;
    struct Case {
        int y, items, rows;
        int wantTop, wantHeight;
        bool upward;
    } cases[] = {
        {500, 10, -1, 500, 10 * h + 2, false},
        {500, 3, 10, 500, 3 * h + 2, false},     // more rows than items: all items
        {500, 10, 3, 500, 3 * h + 2, false},     // three rows, the scroll bar scrolls
        {950, 10, -1, 928 - 10 * h - 2, 10 * h + 2, true},  // room for 2 rows: up, ending at the combo's top
        {950, 10, 3, 928 - 3 * h - 2, 3 * h + 2, true},
        {950, 100, -1, 0, 928, true},            // not below the screen top
        {900, 100, -1, 900, 100, false},         // room for 5 rows: down, cut at the screen bottom
    };
    for (const Case& c : cases) {
        const auto p = CDropWnd::Place(c.y, comboH, h, c.items, c.rows, 5, screen);
        EXPECT_EQ(p.upward, c.upward) << c.y << " " << c.items;
        EXPECT_EQ(p.top, c.wantTop) << c.y << " " << c.items;
        EXPECT_EQ(p.height, c.wantHeight) << c.y << " " << c.items;
    }
}

TEST(DropWindow, OpensUpwardAtTheScreenBottomAndKeepsTheComboWidth) {
    App();
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    Parent parent;
    ASSERT_TRUE(parent.Create(nullptr, QRect(50, screenH - 60, 300, 40), 0, WS_POPUP));
    parent.widget()->show();
    Combo combo(0, nullptr);
    ASSERT_TRUE(combo.Create(WS_VISIBLE, QRect(10, 10, 200, 22), &parent, 55));
    for (int i = 0; i < 20; ++i) combo.AddString(QStringLiteral("v%1").arg(i));
    RunPosted();
    const QRect comboRect = combo.GetWindowRect();
    combo.SendMessage(WM_TOGGLE_DROPDOWN, 0, 0);
    ASSERT_NE(combo.GetDropWnd(), nullptr);
    const QRect drop = combo.GetDropWnd()->GetWindowRect();
    EXPECT_EQ(drop.bottom() + 1, comboRect.top());  // ends at the combo's top
    EXPECT_LT(drop.top(), comboRect.top());
    EXPECT_EQ(drop.width(), comboRect.width());  // narrow texts: exactly the combo's width
    EXPECT_EQ(combo.GetDropWnd()->GetMaxWidth(), drop.width() + 100);

    // the grip never makes it narrower than the combo or wider than its first width + 100
    CDropWnd* wnd = combo.GetDropWnd();
    const QRect grip = wnd->GetGripRect();
    wnd->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grip.center().x(), grip.center().y()));
    wnd->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 40));
    EXPECT_EQ(wnd->GetWindowRect().width(), comboRect.width());
    wnd->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(900, 40));
    EXPECT_EQ(wnd->GetWindowRect().width(), drop.width() + 100);
    wnd->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(900, 40));
    combo.CloseDropList();
}

TEST(DropWindow, WideTextsWidenTheDropDown) {
    App();
    Parent parent;
    ASSERT_TRUE(parent.Create(nullptr, QRect(50, 50, 300, 40), 0, WS_POPUP));
    parent.widget()->show();
    Combo combo(0, nullptr);
    ASSERT_TRUE(combo.Create(WS_VISIBLE, QRect(10, 10, 60, 22), &parent, 55));
    combo.AddString(QString(60, QLatin1Char('W')));
    combo.SendMessage(WM_TOGGLE_DROPDOWN, 0, 0);
    ASSERT_NE(combo.GetDropWnd(), nullptr);
    EXPECT_GT(combo.GetDropWnd()->GetWindowRect().width(), 60);
    combo.CloseDropList();
}

}  // namespace
