// The in-place edit: how each way of ending it leaves the cell, what it sends and which
// tips it shows (the range is checked on Enter as on focus loss); the header's boxes.
#include <QtWidgets/QLineEdit>

#include "client/controls/x_combo.h"
#include "client/controls/x_edit.h"
#include "client/controls/x_header_ctrl.h"
#include "list_fixture.h"

using namespace portui;
using namespace clists_test;

namespace {

// The two flags are independent. "12a" has a leading 12 in range, so only the digits flag is set;
// "abc" has no number, so both are. A minus sign or a leading space counts as a non-digit even
// where the number itself fits.
TEST(RangeCheck, FindsNonDigitsAndTheLeadingNumber) {
    struct Case {
        const char* text;
        int min, max;
        bool notDigits, outOfRange;
    };
    // An empty text is out of range but has no wrong digits. The 14-digit number must count as out
    // of range even with the largest int as maximum, so it may not wrap into the range.
    const std::vector<Case> cases = {
        {"15", 1, 30, false, false},   {"12a", 1, 30, true, false},  {"", 1, 30, false, true},
        {"31", 1, 30, false, true},    {"0", 0, 0, false, false},    {"-5", -10, 10, true, false},
        {"abc", 1, 30, true, true},    {"99999999999999", 0, 2147483647, false, true},
        {"007", 1, 30, false, false},  {" 5", 1, 30, true, false},
    };
    for (const Case& c : cases) {
        const auto v = CXEdit::CheckRange(QString::fromUtf8(c.text), c.min, c.max);
        EXPECT_EQ(v.notDigits, c.notDigits) << c.text;
        EXPECT_EQ(v.outOfRange, c.outOfRange) << c.text;
    }
}

// One way of ending an edit and what it must leave behind. Each case starts from a cell holding
// "12", so "12" in the cell column means that the typed text was dropped.
struct EditCase {
    const char* name;
    bool range;        // range 1 to 30
    const char* typed;
    enum End { Enter, Escape, FocusLoss, Scroll } end;
    const char* cell;  // the cell's text afterwards ("" means the old text, "12")
    int ends;          // "WM_XLISTCTRL_EDIT_END" sent
    int tips;
};

TEST_F(ListFixture, EditEndsLeaveTheCellAsTheTableSays) {
    const std::vector<EditCase> cases = {
        {"Enter takes the text", false, "42", EditCase::Enter, "42", 1, 0},
        {"Enter on an empty edit restores the old text", false, "", EditCase::Enter, "12", 1, 0},
        {"Escape restores the old text and sends nothing", false, "99", EditCase::Escape, "12", 0, 0},
        {"focus loss takes the text", false, "abc", EditCase::FocusLoss, "abc", 1, 0},
        {"a scroll of the list ends the edit as a focus loss", false, "55", EditCase::Scroll, "55", 1, 0},
        {"Enter with a number in range", true, "7", EditCase::Enter, "7", 1, 0},
        {"Enter with a number out of range is refused", true, "45", EditCase::Enter, "12", 1, 1},
        {"Enter with letters: the digits tip only", true, "12a", EditCase::Enter, "12", 1, 1},
        {"Enter with letters and no number: both tips", true, "x", EditCase::Enter, "12", 1, 2},
        {"focus loss with a number out of range", true, "0", EditCase::FocusLoss, "12", 1, 1},
        {"focus loss on an empty edit shows the range tip", true, "", EditCase::FocusLoss, "12", 1, 1},
    };
    // Up to 40 rows, so that the Scroll case has somewhere to scroll to. Column 3 of each new row
    // is made editable too.
    for (int rows = 40; list.GetItemCount() < rows;) {
        const int r = list.InsertItem(list.GetItemCount(), QStringLiteral("more"));
        list.SetEdit(r, 3);
    }
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one list, so text, range, scroll position and the recorded messages and
        // tips are reset before each.
        list.SetItemText(2, 3, QStringLiteral("12"));
        // Whatever its name says, this call gives the cell its range of 1 to 30; the last argument
        // switches the check on or off.
        list.SetItemColors(2, 3, 1, 30, c.range ? 1 : 0);
        // Undoes the scrolling of an earlier case; otherwise the click on row 2 could miss its
        // cell.
        list.EnsureVisible(0, FALSE);
        parent.sent.clear();
        tips.clear();
        ClickAt(list, CellCentre(2, 3));
        CXEdit* edit = list.GetEditCtrl();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetWindowText(), QStringLiteral("12"));
        EXPECT_EQ(edit->GetDlgCtrlID(), CMultiListCtrl::kEditId);
        edit->SetWindowText(QString::fromUtf8(c.typed));
        // Set up after the edit is open, so it sees just the messages that end it.
        uitest::MessageSpy spy(list.GetSafeHwnd(), {xlist::WmEditKillFocus(), xlist::WmEditEscape()});
        switch (c.end) {
            case EditCase::Enter: uitest::PressKey(*edit, Qt::Key_Return); break;
            case EditCase::Escape: uitest::PressKey(*edit, Qt::Key_Escape); break;
            // The message is sent directly, so the case does not depend on which window the
            // desktop has made active.
            case EditCase::FocusLoss: edit->SendMessage(WM_KILLFOCUS); break;
            case EditCase::Scroll: list.Scroll(QSize(0, 10 * 20)); break;
        }
        // Lets everything the ending has posted arrive before the list is looked at.
        uitest::RunPosted();
        EXPECT_EQ(list.GetEditCtrl(), nullptr);
        EXPECT_EQ(list.GetItemText(2, 3), QString::fromUtf8(c.cell));
        // A refused number still ends the edit with its message, with the old text back in the
        // cell. Only Escape sends none.
        EXPECT_EQ(SentOf(xlist::WmEditEnd()).size(), static_cast<size_t>(c.ends));
        if (c.ends) {
            EXPECT_EQ(SentOf(xlist::WmEditEnd())[0], (Sent{xlist::WmEditEnd(), 2, 3}));
        }
        // If Enter or Escape were followed by a focus loss while the edit closes, this would be 2.
        EXPECT_EQ(spy.messages().size(), 1u);  // one end message in the edit's life
        ASSERT_EQ(tips.size(), static_cast<size_t>(c.tips));
        // Both tips begin with the same words. When both are shown the range tip comes last, so
        // tips.back() is the one to look at.
        if (c.range && c.tips) {
            EXPECT_TRUE(tips.back().startsWith(client_controls::LangText(81013)));
        }
        // "12a" is left out because its number 12 is in range: it gets the digits tip, which does
        // not end in the limits. Wrapping one side in std::string compares the characters, not the
        // pointers.
        if (c.range && c.tips && c.typed != std::string("12a")) {
            EXPECT_TRUE(tips.back().endsWith(QStringLiteral("1~30"))) << tips.back().toStdString();
        }
    }
}

// A row above the one being edited (or chosen in a drop-down) goes: the editor goes on
// with its own row, which is now one up, and its end lands there.
TEST_F(ListFixture, DeletingARowAboveTheEditorKeepsTheEditorOnItsRow) {
    ClickAt(list, CellCentre(3, 3));
    CXEdit* edit = list.GetEditCtrl();
    ASSERT_NE(edit, nullptr);
    edit->SetWindowText(QStringLiteral("77"));
    // With row 1 gone, the edited row moves from 3 to 2 while its editor is open.
    ASSERT_TRUE(list.DeleteItem(1));
    ASSERT_EQ(list.GetEditCtrl(), edit);  // still open
    QRect cell;
    ASSERT_TRUE(list.GetSubItemRect(2, 3, LVIR_BOUNDS, &cell));
    EXPECT_EQ(edit->widget()->geometry().top(), cell.top());  // over its row's new place
    uitest::PressKey(*edit, Qt::Key_Return);
    uitest::RunPosted();
    EXPECT_EQ(list.GetItemText(2, 3), QStringLiteral("77"));    // the edited row, now at 2
    // An editor that had kept its old row number 3 would have written 77 here.
    EXPECT_EQ(list.GetItemText(3, 3), QStringLiteral("14"));    // the row below it untouched
    ASSERT_EQ(SentOf(xlist::WmEditEnd()).size(), 1u);
    EXPECT_EQ(SentOf(xlist::WmEditEnd())[0], (Sent{xlist::WmEditEnd(), 2, 3}));
    // the drop-down likewise
    ClickAt(list, CellCentre(4, 2));
    ASSERT_NE(list.GetComboCtrl(), nullptr);
    // Row 4 is now the row first numbered 5, as one row above it has gone. Deleting row 0 moves it
    // to 3 while the choice, index 2 or "gamma", has not been taken yet.
    list.GetComboCtrl()->SetCurSel(2);
    ASSERT_TRUE(list.DeleteItem(0));
    // Losing the focus does not take the choice at once; a timer does. FireTimer runs that timer
    // without the wait, and its true result shows that it had been started.
    list.GetComboCtrl()->OnKillFocus(nullptr);
    ASSERT_TRUE(uitest::FireTimer(list, CMultiListCtrl::kTimerComboTake));
    EXPECT_EQ(list.GetComboText(3, 2), QStringLiteral("gamma"));
    EXPECT_EQ(list.GetItemText(3, 0), QStringLiteral("row 5"));
    // Row 4 is where the drop-down was opened; a row number not moved along with the deletion
    // would put the choice there.
    EXPECT_NE(list.GetComboText(4, 2), QStringLiteral("gamma"));
}

TEST_F(ListFixture, EditTakesTheColumnsAlignmentAndStaysInsideTheCell) {
    ClickAt(list, CellCentre(1, 3));
    CXEdit* edit = list.GetEditCtrl();
    ASSERT_NE(edit, nullptr);
    auto* line = qobject_cast<QLineEdit*>(edit->widget());
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->alignment() & Qt::AlignRight);
    QRect cell;
    list.GetSubItemRect(1, 3, LVIR_BOUNDS, &cell);
    const QRect r = line->geometry();
    // Two pixels are left free on each side, hence left + 2 and width - 4.
    EXPECT_EQ(r.left(), cell.left() + 2);
    EXPECT_EQ(r.width(), cell.width() - 4);
    // The old text opens selected, so the first key typed replaces it.
    EXPECT_TRUE(line->hasSelectedText());
    EXPECT_EQ(list.GetCurSel(), 1);
    uitest::PressKey(*edit, Qt::Key_Escape);
}

// A header with boxes in columns 1 (unchecked) and 2 (checked).
TEST_F(ListFixture, HeaderDrawsEmptyAndTickedBoxes) {
    // State 2 is ticked and 1 is unticked, as the toggling test below shows.
    list.SetHeaderCheckedState(2, 2);
    CHeaderCtrl* h = list.GetHeaderCtrl();
    ASSERT_EQ(h, &list.Header());
    uitest::RunPosted();
    // A fixed pixel format makes pixel() comparable with qRgb() values.
    const QImage shot = uitest::Render(*h).convertToFormat(QImage::Format_RGB32);
    for (int col : {1, 2}) {
        QRect item;
        h->GetItemRect(col, &item);
        // The box is 13 pixels high and centred in the header item; its left side stands one item
        // spacing in.
        const QPoint box(item.left() + list.Header().GetItemSpacing(), item.top() + (item.height() - 13) / 2);
        // Half way down the left edge lies the frame, drawn in both states. The point 9 across and
        // 4 down lies on the tick, so it is green in column 2 only.
        EXPECT_EQ(shot.pixel(box.x(), box.y() + 6), qRgb(51, 102, 153)) << col;
        EXPECT_EQ(shot.pixel(box.x() + 9, box.y() + 4) == qRgb(51, 153, 51), col == 2) << col;
    }
}

TEST_F(ListFixture, AQuickSecondClickOnTheHeaderTogglesAgain) {
    CHeaderCtrl* h = list.GetHeaderCtrl();
    QRect r;
    h->GetItemRect(1, &r);
    QWidget* vp = Viewport(*h);
    // GetItemRect answers in the header's coordinates but the mouse events go to the viewport, so
    // the point is mapped first. On a release the button is no longer held, so the held buttons
    // are empty.
    auto send = [&](QEvent::Type type) {
        const QPoint local = vp->mapFrom(h->widget(), r.center());
        QMouseEvent e(type, QPointF(local), QPointF(vp->mapToGlobal(local)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton),
                      Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    EXPECT_EQ(list.GetHeaderCheckedState(1), 2);
    // Qt delivers a quick second press as a double-click event in place of a press. A header that
    // listened for presses alone would stay at 2.
    send(QEvent::MouseButtonDblClick);
    send(QEvent::MouseButtonRelease);
    EXPECT_EQ(list.GetHeaderCheckedState(1), 1);
    EXPECT_EQ(list.CountCheckedItems(1), 0);
}

}  // namespace
