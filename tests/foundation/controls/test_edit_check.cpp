// The numeric edit (typing filter, range while typing, tidying when the focus leaves)
// and the owner-drawn check box (click order, release outside, box and tick drawing).
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "foundation/controls/gui_check_box.h"
#include "foundation/controls/num_edit.h"
#include "port/ui/testing/uitest.h"

namespace {

using namespace portui;
using namespace uitest;
using namespace fdui;

constexpr UINT kEdit = 1200, kOther = 1201, kCheck = 1202;

class Host : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(host.Create(nullptr, QRect(50, 50, 300, 200), 0, WS_POPUP | WS_VISIBLE));
    }
    void TearDown() override { host.DestroyWindow(); }
    CWnd host;
};

// ---- numeric edit ------------------------------------------------------------------

TEST(NumEditTidy, LeavingTheControlTidiesTheNumber) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"007.500", "7.5"}, {"0.50", "0.5"}, {"5.", "5"}, {"0.0", "0"}, {"000", "0"}, {".5", "0.5"},
        {"00.", "0"},       {"10", "10"},    {"100.00", "100"}, {"", ""},  {"0", "0"},  {"120.050", "120.05"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CNumEdit::TidyNumber(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

class NumEdit : public Host {
protected:
    void Make(int decimals, float min, float max) {
        ASSERT_TRUE(edit.Create(&host, QRect(10, 10, 120, 22), kEdit, WS_CHILD | WS_VISIBLE | WS_TABSTOP));
        ASSERT_TRUE(other.Create(&host, QRect(10, 40, 120, 22), kOther, WS_CHILD | WS_VISIBLE | WS_TABSTOP));
        edit.m_bDecimal = decimals;
        edit.m_fMin = min;
        edit.m_fMax = max;
    }
    void Type(const QString& text) { TypeText(host, kEdit, text); }
    void LeaveFocus() {
        edit.WindowProc(WM_KILLFOCUS, 0, 0);
        RunPosted();
    }
    CNumEdit edit;
    CEdit other;
};

TEST_F(NumEdit, TypingKeepsOnlyDigitsAndOnePointWhenAllowed) {
    Make(0, 0, 0);
    Type(QStringLiteral("1a-2 .3+4"));
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("1234"));  // no point, no sign, no letters
    edit.SetWindowText(QString());
    edit.m_bDecimal = 1;
    Type(QStringLiteral("1.2.3"));
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("1.23"));  // the second point is refused
    PressKey(edit, Qt::Key_Backspace);                         // backspace goes through
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("1.2"));
    // a character whose low byte looks like a digit is no digit
    Type(QString(QChar(0x0131)));
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("1.2"));
}

TEST_F(NumEdit, WithoutARangeTheTextChangesOnlyWhenTheFocusLeaves) {
    Make(1, 0, 0);
    Type(QStringLiteral("007.500"));
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("007.500"));
    LeaveFocus();
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("7.5"));
}

TEST_F(NumEdit, TheMaximumIsCheckedWhileTypingAndTheMinimumWhenTheFocusLeaves) {
    struct Case {
        float min, max;
        const char* typed;
        const char* shown;      // while typing
        const char* afterLeave;
    } cases[] = {
        {1, 100, "150", "15", "15"},       // the third digit would make 150
        {10, 300, "15", "15", "15"},       // a prefix below the minimum can be typed
        {10, 300, "1500", "150", "150"},
        {10, 300, "5", "5", "10"},         // raised to the minimum once the focus leaves
        {10, 300, "0012", "12", "12"},     // leading zeros go while typing with a range
        {10, 300, "", "", ""},             // an empty text is left alone
    };
    for (const Case& c : cases) {
        Make(0, c.min, c.max);
        Type(QString::fromLatin1(c.typed));
        EXPECT_EQ(edit.GetWindowText(), QString::fromLatin1(c.shown)) << c.typed;
        LeaveFocus();
        EXPECT_EQ(edit.GetWindowText(), QString::fromLatin1(c.afterLeave)) << c.typed;
        edit.DestroyWindow();
        other.DestroyWindow();
    }
}

TEST_F(NumEdit, PastedTextIsHeldToTheSameCharacters) {
    Make(0, 0, 0);
    Type(QStringLiteral("42"));
    edit.SetWindowText(QStringLiteral("4a2"));  // arrives without typing (a paste)
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("42"));  // the text as it was, the last digit kept
    edit.SetWindowText(QStringLiteral("77"));
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("77"));
    edit.SetWindowText(QStringLiteral("7.7"));  // refused: back to the accepted paste
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("77"));
    // with a range: a refused paste keeps what was typed last as well
    edit.DestroyWindow();
    other.DestroyWindow();
    Make(0, 1, 500);
    Type(QStringLiteral("123"));
    edit.SetWindowText(QStringLiteral("12x"));
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("123"));
}

// ---- check box ------------------------------------------------------------------

class CheckBox : public Host {
protected:
    void Make(int height, DWORD style = 0, const char* caption = "Remember") {
        ASSERT_TRUE(box.Create(&host, QRect(10, 10, 140, height), kCheck, WS_CHILD | WS_VISIBLE | 0x3 | style));
        box.SetWindowText(QString::fromLatin1(caption));
    }
    QImage Draw(UINT state) {
        QImage img(box.GetClientRect().size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        DRAWITEMSTRUCT dis;
        dis.dc = &p;
        dis.rcItem = box.GetClientRect();
        dis.itemState = state;
        box.DrawItem(&dis);
        p.end();
        return img;
    }
    static bool HasColour(const QImage& img, const QRect& r, QColor c) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (img.pixelColor(x, y) == c) return true;
        return false;
    }
    CGuiCheckBox box;
};

TEST_F(CheckBox, TheParentHearsTheClickBeforeTheStateFlips) {
    Make(20);
    std::vector<int> seen;
    host.MapControl(kCheck, BN_CLICKED, [&] { seen.push_back(box.checked); });
    MouseDown(box, QPoint(5, 10));
    EXPECT_TRUE(box.HasTimer(CGuiCheckBox::kTimerId));
    MouseUp(box, QPoint(5, 10));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], 0);  // the owner reads the state before the click
    EXPECT_EQ(box.checked, 1);
    MouseDown(box, QPoint(5, 10));
    MouseUp(box, QPoint(5, 10));
    EXPECT_EQ(box.checked, 0);
    // anything but 1 becomes 1
    box.checked = 7;
    MouseDown(box, QPoint(5, 10));
    MouseUp(box, QPoint(5, 10));
    EXPECT_EQ(box.checked, 1);
}

TEST_F(CheckBox, ReleasingOutsideDoesNotToggleOrNotify) {
    Make(20);
    int clicks = 0;
    host.MapControl(kCheck, BN_CLICKED, [&] { ++clicks; });
    MouseDown(box, QPoint(5, 10));
    MouseUp(box, QPoint(200, 10));
    EXPECT_EQ(box.checked, 0);
    EXPECT_EQ(clicks, 0);
}

TEST_F(CheckBox, BoxTakesTheHeightOfALowControlAndSitsLeftOrRight) {
    EXPECT_EQ(CGuiCheckBox::BoxRect(QRect(0, 0, 100, 10), 0), QRect(0, 0, 13, 10));
    EXPECT_EQ(CGuiCheckBox::BoxRect(QRect(0, 0, 100, 21), 0), QRect(0, 4, 13, 13));
    EXPECT_EQ(CGuiCheckBox::BoxRect(QRect(0, 0, 100, 21), CGuiCheckBox::BS_LEFTTEXT), QRect(87, 4, 13, 13));
}

TEST_F(CheckBox, ATickIsDrawnWhenCheckedAlsoWhenDisabled) {
    Make(20);
    box.m_clrTick = RGB(0, 170, 170);
    const QRect inner = CGuiCheckBox::BoxRect(box.GetClientRect(), 0).adjusted(2, 2, -2, -2);
    EXPECT_FALSE(HasColour(Draw(0), inner, QColor(0, 170, 170)));
    box.SetCheckState(1);
    EXPECT_TRUE(HasColour(Draw(0), inner, QColor(0, 170, 170)));
    EXPECT_TRUE(HasColour(Draw(ODS_DISABLED), inner, QColor(0, 170, 170)));
    // the frame in the frame colour
    QImage img = Draw(0);
    const QRect b = CGuiCheckBox::BoxRect(box.GetClientRect(), 0);
    EXPECT_EQ(img.pixelColor(b.topLeft()), ToQColor(box.m_clrFrame));
    // the caption in the text colour right of the box
    box.SetTextColor(RGB(200, 0, 0));
    EXPECT_TRUE(HasColour(Draw(0), QRect(17, 0, 120, 20), QColor(200, 0, 0)));
    QDir().mkpath(QStringLiteral(FD_RENDER_DIR));
    Render(host).save(QStringLiteral(FD_RENDER_DIR "/check_box.png"));
}

// Bound to a dialog's check box as the login dialog does: the whole control is hit,
// not only the platform's box and caption.
TEST(CheckBoxInDialog, AClickAnywhereOnTheBoundCheckBoxToggles) {
    App();
    constexpr UINT kDlg = 0x7F11;
    RegisterDialogTemplate({kDlg, 160, 60, "Login", WS_POPUP, {{kCheck, CtlKind::CheckBox, "", 4, 4, 120, 14}}});
    struct Dlg : CDialog {
        Dlg() : CDialog(kDlg, nullptr) {}
        BOOL OnInitDialog() override {
            CDialog::OnInitDialog();
            box.SubclassDlgItem(kCheck, this);
            return TRUE;
        }
        CGuiCheckBox box;
    } dlg;
    ASSERT_TRUE(dlg.Create(kDlg));
    int clicks = 0;
    dlg.MapControl(kCheck, BN_CLICKED, [&] { ++clicks; });
    EXPECT_EQ(dlg.box.GetStyle() & 0xF, BS_OWNERDRAW);
    Click(dlg, kCheck);  // the centre: far right of where a platform box would be
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(dlg.box.checked, 1);
    dlg.DestroyWindow();
}

TEST_F(CheckBox, TheTimerEndsOnceTheCursorIsOutside) {
    Make(20);
    MouseDown(box, QPoint(5, 10));
    ASSERT_TRUE(box.HasTimer(CGuiCheckBox::kTimerId));
    QCursor::setPos(box.ClientToScreen(QPoint(500, 500)));
    FireTimer(box, CGuiCheckBox::kTimerId);
    EXPECT_FALSE(box.HasTimer(CGuiCheckBox::kTimerId));
}

}  // namespace
