// The multi-column list: cells out of range, check boxes with the header's state,
// the whole-column header toggle, drop-down cells, tips and drawing.
#include <QtCore/QDir>
#include <QtGui/QImage>

#include "client/controls/x_combo.h"
#include "foundation/tooltip/system_colours.h"
#include "list_fixture.h"

using namespace portui;
using namespace clists_test;

namespace {

TEST_F(ListFixture, OperationsOnCellsOutOfRangeChangeNothing) {
    // a column added after the rows: those rows have no cell for it
    list.InsertColumn(4, QStringLiteral("Late"), LVCFMT_LEFT, 60);
    ASSERT_EQ(list.GetColumns(), 5);
    struct Case {
        const char* name;
        int row, col;
    };
    // The last row differs from the others: column 4 exists in the header, but row 0 was inserted
    // before it and has no cell there.
    const std::vector<Case> cases = {
        {"row below 0", -1, 0}, {"row past the end", kRows, 0}, {"column below 0", 0, -1},
        {"column past the header", 0, 5}, {"column added after the row", 0, 4},
    };
    // A real list of choices is passed, so SetComboBox can refuse only because of the cell. The
    // null list is tried further down, on a cell that does exist.
    QStringList other{QStringLiteral("x")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(list.SetItemText(c.row, c.col, QStringLiteral("t")));
        EXPECT_FALSE(list.SetCheckbox(c.row, c.col, 1));
        EXPECT_EQ(list.GetCheckbox(c.row, c.col), -1);
        EXPECT_FALSE(list.SetEdit(c.row, c.col));
        EXPECT_FALSE(list.SetItemColors(c.row, c.col, 1, 2, 1));
        EXPECT_FALSE(list.SetItemToolTipText(c.row, c.col, QStringLiteral("tip")));
        EXPECT_FALSE(list.SetComboBox(c.row, c.col, TRUE, &other, 3, 0, FALSE));
        EXPECT_EQ(list.GetComboText(c.row, c.col), QString());
        QRect r;
        EXPECT_FALSE(list.GetSubItemRect(c.row, c.col, LVIR_BOUNDS, &r));
    }
    EXPECT_EQ(list.GetItemData(kRows), 0u);
    EXPECT_FALSE(list.SetItemData(-1, 5));
    EXPECT_EQ(list.GetHeaderCheckedState(9), -1);
    EXPECT_FALSE(list.SetHeaderCheckedState(9, 1));
    EXPECT_EQ(list.CountCheckedItems(9), 0);
    EXPECT_EQ(list.InsertItem(-1, QStringLiteral("no")), -1);
    EXPECT_FALSE(list.SetComboBox(0, 2, TRUE, nullptr, 3, 0, FALSE));
    // the new column's cells of later rows work
    ASSERT_EQ(list.InsertItem(kRows, QStringLiteral("late row")), kRows);
    EXPECT_TRUE(list.SetCheckbox(kRows, 4, 1));
    EXPECT_EQ(list.CountCheckedItems(4), 1);
}

TEST_F(ListFixture, CheckBoxClicksSendTheirCellAndKeepTheHeaderInStep) {
    for (int r = 0; r < kRows; ++r) {
        // A header state of 1 is an unchecked box, 2 a checked one and 0 no box at all. The header
        // has to stay at 1 until the last row is checked.
        EXPECT_EQ(list.GetHeaderCheckedState(1), 1) << "before row " << r;
        ClickAt(list, BoxPoint(r, 1));
        EXPECT_EQ(list.GetCheckbox(r, 1), 1);
    }
    EXPECT_EQ(list.CountCheckedItems(1), kRows);
    EXPECT_EQ(list.GetHeaderCheckedState(1), 2);  // the last unchecked row checked the header
    ClickAt(list, BoxPoint(3, 1));
    EXPECT_EQ(list.GetCheckbox(3, 1), 0);
    EXPECT_EQ(list.GetHeaderCheckedState(1), 1);
    const auto sent = SentOf(xlist::WmCheckboxClicked());
    // One message for each row checked in the loop and one for unchecking row 3; setting the
    // header's state adds none of its own.
    ASSERT_EQ(sent.size(), static_cast<size_t>(kRows + 1));
    EXPECT_EQ(sent.back(), (Sent{xlist::WmCheckboxClicked(), 3, 1}));
    EXPECT_EQ(list.GetCurSel(), 3);  // the press went on to the list
}

TEST_F(ListFixture, HeaderClickTogglesEveryBoxOfTheColumnAndLeavesOtherCells) {
    list.SetCheckbox(2, 1, -1);  // no box in this row
    list.SetItemText(2, 1, QStringLiteral("plain"));
    // With row 4 checked beforehand, the header click must bring all boxes to the same state;
    // inverting each box would leave this one unchecked.
    list.SetCheckbox(4, 1, 1);
    // Anything sent during the setup is dropped, so the check for an empty list further down
    // speaks only of the header clicks.
    parent.sent.clear();
    ClickHeader(1);
    EXPECT_EQ(list.GetHeaderCheckedState(1), 2);
    for (int r = 0; r < kRows; ++r) EXPECT_EQ(list.GetCheckbox(r, 1), r == 2 ? -1 : 1) << r;
    EXPECT_EQ(list.CountCheckedItems(1), kRows - 1);
    ClickHeader(1);
    EXPECT_EQ(list.GetHeaderCheckedState(1), 1);
    for (int r = 0; r < kRows; ++r) EXPECT_EQ(list.GetCheckbox(r, 1), r == 2 ? -1 : 0) << r;
    EXPECT_EQ(list.CountCheckedItems(1), 0);
    // Toggling through the header changes the cells without a message for each: the parent hears
    // nothing of it here.
    EXPECT_TRUE(parent.sent.empty());
    // a column without a header box is left alone
    ClickHeader(0);
    EXPECT_EQ(list.GetHeaderCheckedState(0), 0);
}

TEST_F(ListFixture, CheckCountsFollowSetDeleteAndClear) {
    for (int r = 0; r < kRows; ++r) list.SetCheckbox(r, 1, 1);
    EXPECT_EQ(list.GetHeaderCheckedState(1), 2);
    // One unchecked row is enough to take the header back from 2 to 1.
    list.SetCheckbox(1, 1, 0);
    EXPECT_EQ(list.GetHeaderCheckedState(1), 1);
    EXPECT_EQ(list.CountCheckedItems(1), kRows - 1);
    // deleting the one unchecked row leaves every row checked
    ASSERT_TRUE(list.DeleteItem(1));
    EXPECT_EQ(list.CountCheckedItems(1), kRows - 1);
    // The header is worked out again on deletion: the rows that are left are all checked, so it
    // goes from 1 to 2 without a click.
    EXPECT_EQ(list.GetHeaderCheckedState(1), 2);
    ASSERT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(list.CountCheckedItems(1), kRows - 2);
    EXPECT_EQ(list.GetCheckbox(0, 1), 1);  // the rows moved up keep their cells
    EXPECT_EQ(list.GetComboText(0, 2), QStringLiteral("Alpha"));
    list.DeleteAllItems();
    EXPECT_EQ(list.CountCheckedItems(1), 0);
    EXPECT_EQ(list.GetItemCount(), 0);
    ASSERT_EQ(list.InsertItem(0, QStringLiteral("again")), 0);
    // The new row 0 must not inherit the box of the row 0 that was cleared: -1 means that the cell
    // has no box.
    EXPECT_EQ(list.GetCheckbox(0, 1), -1);
}

TEST_F(ListFixture, OnlyCellsThatAreNotPlainHoldRecords) {
    // Memory is the point here: texts and item data of 50 more rows must add no cell records,
    // while a single tip on one of those cells adds exactly one.
    const size_t before = list.CountCellRecords();
    EXPECT_EQ(before, static_cast<size_t>(kRows * 3));  // check, drop-down and edit cells
    for (int r = kRows; r < kRows + 50; ++r) {
        list.InsertItem(r, QStringLiteral("plain %1").arg(r));
        for (int c = 1; c < 4; ++c) list.SetItemText(r, c, QStringLiteral("text"));
        list.SetItemData(r, static_cast<UINT_PTR>(r));
    }
    EXPECT_EQ(list.CountCellRecords(), before);
    EXPECT_EQ(list.GetCheckbox(kRows + 3, 1), -1);
    list.SetItemToolTipText(kRows + 3, 2, QStringLiteral("tip"));
    EXPECT_EQ(list.CountCellRecords(), before + 1);
}

TEST_F(ListFixture, ItemDataBelongsToTheRow) {
    for (int r = 0; r < kRows; ++r) EXPECT_TRUE(list.SetItemData(r, 500 + r));
    list.DeleteItem(2);
    // Row 3 has moved up to index 2 and brought its value 503 along, so the data is not tied to
    // the index.
    EXPECT_EQ(list.GetItemData(2), 503u);
    EXPECT_EQ(list.GetItemData(0), 500u);
}

TEST_F(ListFixture, ComboCellSortsItsChoicesAndOpensOnTheCellText) {
    QStringList sorted{QStringLiteral("delta"), QStringLiteral("Bravo"), QStringLiteral("alpha")};
    ASSERT_TRUE(list.SetComboBox(0, 2, TRUE, &sorted, 4, 7, TRUE));  // initial choice out of range: 0
    // The caller's own list is sorted in place, ignoring case: by character code "Bravo" would
    // come before "alpha". Choice 7 of three falls back to 0, hence "alpha" in the cell.
    EXPECT_EQ(sorted, (QStringList{QStringLiteral("alpha"), QStringLiteral("Bravo"), QStringLiteral("delta")}));
    EXPECT_EQ(list.GetComboText(0, 2), QStringLiteral("alpha"));
    // the first opening takes the initial choice, later ones the cell text
    list.SetItemText(0, 2, QStringLiteral("delta"));
    ClickAt(list, CellCentre(0, 2));
    ASSERT_NE(list.GetComboCtrl(), nullptr);
    // The cell said "delta", yet index 0 is selected and the cell is back to "alpha": on the first
    // opening the initial choice also overwrites the text.
    EXPECT_EQ(list.GetComboCtrl()->GetCurSel(), 0);
    EXPECT_EQ(list.GetComboText(0, 2), QStringLiteral("alpha"));
    // This is the 4 passed to SetComboBox, not the number of choices, which is three.
    EXPECT_EQ(list.GetComboCtrl()->GetDropItemCount(), 4);
    EXPECT_EQ(list.GetCurSel(), 0);
    // Escape does not close the drop-down at once: it goes through the cancel timer, which the
    // test fires by hand before looking for the control to be gone.
    list.SendMessage(xlist::WmComboEscape());
    ASSERT_TRUE(uitest::FireTimer(list, CMultiListCtrl::kTimerComboCancel));
    EXPECT_EQ(list.GetComboCtrl(), nullptr);
    list.SetItemText(0, 2, QStringLiteral("delta"));
    ClickAt(list, CellCentre(0, 2));
    ASSERT_NE(list.GetComboCtrl(), nullptr);
    // "delta" is index 2 of the sorted choices, so from the second opening on the cell text
    // decides.
    EXPECT_EQ(list.GetComboCtrl()->GetCurSel(), 2);
    list.SendMessage(xlist::WmComboEscape());
    ASSERT_TRUE(uitest::FireTimer(list, CMultiListCtrl::kTimerComboCancel));
    // a text not among the choices opens on the first choice; Escape keeps the old text
    list.SetItemText(0, 2, QStringLiteral("unknown"));
    ClickAt(list, CellCentre(0, 2));
    ASSERT_NE(list.GetComboCtrl(), nullptr);
    EXPECT_EQ(list.GetComboCtrl()->GetComboText(), QStringLiteral("alpha"));
    list.SendMessage(xlist::WmComboEscape());
    ASSERT_TRUE(uitest::FireTimer(list, CMultiListCtrl::kTimerComboCancel));
    EXPECT_EQ(list.GetComboText(0, 2), QStringLiteral("unknown"));
    // None of the three openings was completed, so the parent was never told of a selection, not
    // even when the first one changed the cell text.
    EXPECT_TRUE(SentOf(xlist::WmComboSelection()).empty());
}

TEST_F(ListFixture, ComboChoiceIsTakenOnCompleteAndWinsOverAFocusLoss) {
    ClickAt(list, CellCentre(3, 2));
    // The pointer is used only until the take timer fires; after that the list has no drop-down
    // control any more.
    CXCombo* combo = list.GetComboCtrl();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetComboText(), QStringLiteral("Alpha"));  // the initial choice
    combo->SetCurSel(2);
    // a focus loss reports both; the shorter timer takes the choice
    combo->OnKillFocus(nullptr);
    EXPECT_TRUE(list.HasTimer(CMultiListCtrl::kTimerComboTake));
    EXPECT_TRUE(list.HasTimer(CMultiListCtrl::kTimerComboCancel));
    // Taking the choice writes it to the cell, closes the drop-down and stops the cancel timer. A
    // cancel that fired first would have lost "gamma".
    ASSERT_TRUE(uitest::FireTimer(list, CMultiListCtrl::kTimerComboTake));
    EXPECT_EQ(list.GetComboText(3, 2), QStringLiteral("gamma"));
    EXPECT_EQ(list.GetComboCtrl(), nullptr);
    // the cancel still waiting would only find the next drop-down: it is gone too
    EXPECT_FALSE(list.HasTimer(CMultiListCtrl::kTimerComboCancel));
    const auto sent = SentOf(xlist::WmComboSelection());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Sent{xlist::WmComboSelection(), 3, 2}));
    // a press outside the cells while the drop-down is open closes it without its value
    ClickAt(list, CellCentre(1, 2));
    ASSERT_NE(list.GetComboCtrl(), nullptr);
    // Index 0 is "beta", which differs from the cell's "Alpha"; only so does the unchanged text
    // below prove that the new choice was dropped.
    list.GetComboCtrl()->SetCurSel(0);
    ClickAt(list, QPoint(300, 360));
    ASSERT_TRUE(uitest::FireTimer(list, CMultiListCtrl::kTimerComboCancel));
    EXPECT_EQ(list.GetComboCtrl(), nullptr);
    EXPECT_EQ(list.GetComboText(1, 2), QStringLiteral("Alpha"));
    // opening another cell while a focus loss is pending takes the old choice first
    ClickAt(list, CellCentre(4, 2));
    ASSERT_NE(list.GetComboCtrl(), nullptr);
    list.GetComboCtrl()->SetCurSel(0);
    // Both timers are waiting now and neither is fired by the test: the click on row 5 itself has
    // to settle row 4.
    list.GetComboCtrl()->OnKillFocus(nullptr);
    ClickAt(list, CellCentre(5, 2));
    ASSERT_NE(list.GetComboCtrl(), nullptr);
    EXPECT_EQ(list.GetComboText(4, 2), QStringLiteral("beta"));
    // A take timer left running would act on the drop-down of row 5, which has just opened with
    // its own initial choice.
    EXPECT_FALSE(list.HasTimer(CMultiListCtrl::kTimerComboTake));
    EXPECT_EQ(list.GetComboCtrl()->GetComboText(), QStringLiteral("Alpha"));
}

TEST_F(ListFixture, AfterAKeyTheSelectedRowIsFocusedAndInViewAgain) {
    for (int r = kRows; r < 60; ++r) list.InsertItem(r, QStringLiteral("more %1").arg(r));
    list.SetCurSel(2, TRUE);
    // Only the focus is cleared, the selection stays on row 2. Scrolling to row 59 then moves row
    // 2 out of view at the top, which the assertion makes sure of before the key is pressed.
    list.SetItemState(2, 0, LVIS_FOCUSED);
    list.EnsureVisible(59, FALSE);
    ASSERT_GT(list.GetTopIndex(), 2);
    uitest::PressKey(list, Qt::Key_F5);  // a key the list view does nothing with
    uitest::RunPosted();
    // Row 2 has to be the top row, as scrolling upwards stops as soon as it is in view.
    EXPECT_EQ(list.GetTopIndex(), 2);
    EXPECT_EQ(list.GetItemState(2, LVIS_FOCUSED | LVIS_SELECTED), LVIS_FOCUSED | LVIS_SELECTED);
}

TEST_F(ListFixture, NarrowColumnsNeverOpenAnEditor) {
    // Columns 2 and 3 hold the drop-down and the edit cells, and each is tried at a width of 4
    // pixels.
    list.SetColumnWidth(2, 4);
    list.SetColumnWidth(3, 4);
    ClickAt(list, CellCentre(0, 2));
    EXPECT_EQ(list.GetComboCtrl(), nullptr);
    ClickAt(list, CellCentre(0, 3));
    EXPECT_EQ(list.GetEditCtrl(), nullptr);
}

TEST_F(ListFixture, TipsAreFoundByCellAndCut) {
    list.SetItemToolTipText(2, 3, QString(100, QLatin1Char('t')));
    const QPoint p = CellCentre(2, 3);
    // The number packs the cell as row * 1000 + column + 1, so row 2, column 3 gives 2004. The
    // added 1 keeps cell (0, 0) apart from 0, which finds no tip below.
    EXPECT_EQ(list.OnToolHitTest(p), 2 * 1000 + 3 + 1);
    // The tip text of 100 characters comes back cut to 79.
    EXPECT_EQ(list.OnToolTipText(list.OnToolHitTest(p), p), QString(79, QLatin1Char('t')));
    EXPECT_EQ(list.OnToolTipText(0, p), QString());
    EXPECT_EQ(list.OnToolTipText(1, CellCentre(1, 3)), QString());  // no tip text
    EXPECT_EQ(list.OnToolHitTest(QPoint(300, 360)), -1);             // below the rows
}

TEST_F(ListFixture, ColumnZeroEndsWhereTheNextShownColumnStarts) {
    // A width of 0 hides column 1, so the next column shown after column 0 is column 2.
    list.SetColumnWidth(1, 0);
    QRect first, third;
    ASSERT_TRUE(list.GetSubItemRect(0, 0, LVIR_BOUNDS, &first));
    ASSERT_TRUE(list.GetSubItemRect(0, 2, LVIR_BOUNDS, &third));
    // QRect::right() is the last pixel inside the rectangle, so the next column starts one further
    // on.
    EXPECT_EQ(first.right() + 1, third.left());
    // The bounds of column 0 cover its own cell only, where a plain list view would give those of
    // the whole row.
    EXPECT_EQ(first.width(), 120);
}

TEST_F(ListFixture, DrawsTicksInCheckedBoxesAndWindowColourInAnEmptyList) {
    list.SetCheckbox(0, 1, 1);
    list.SetItemText(0, 1, QStringLiteral("on"));
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    list.SetHeaderCheckedState(1, 1);
    uitest::RunPosted();
    // The fixed format makes pixel() return opaque values, which can be compared directly with
    // qRgb().
    QImage shot = uitest::Render(list).convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(QStringLiteral(FD_RENDER_DIR));
    uitest::Render(parent).save(QStringLiteral(FD_RENDER_DIR "/multi_list.png"));  // for a look
    QRect cell;
    list.GetSubItemRect(0, 1, LVIR_BOUNDS, &cell);
    // the box starts 9 pixels into the cell; the tick's first stroke 9 pixels into the box
    const QPoint box(cell.left() + 9, cell.top());
    EXPECT_EQ(shot.pixel(box.x() + 9, box.y() + 4), qRgb(51, 153, 51));
    // The left edge of the box, 5 pixels down, shows the frame colour; the point tested before it
    // lies on the green tick.
    EXPECT_EQ(shot.pixel(box.x(), box.y() + 5), qRgb(51, 102, 153));
    QRect unchecked;
    list.GetSubItemRect(1, 1, LVIR_BOUNDS, &unchecked);
    // The box is a square one pixel lower than the row, centred when the cell has no text. With a
    // cell 60 wide and 17 high the size is 16, and the box starts 30 - 8 - 1 = 21 pixels into the
    // cell.
    const int size = unchecked.height() - 1;
    const QPoint centred(unchecked.left() + unchecked.width() / 2 - size / 2 - 1, unchecked.top());
    EXPECT_NE(shot.pixel(centred.x() + 9, centred.y() + 4), qRgb(51, 153, 51));
    EXPECT_EQ(shot.pixel(centred.x(), centred.y() + 5), qRgb(51, 102, 153));  // centred without a text

    // With no rows left, points far apart must all show the system's window colour, so the empty
    // area is painted and keeps nothing of the earlier rows.
    list.DeleteAllItems();
    uitest::RunPosted();
    shot = uitest::Render(list).convertToFormat(QImage::Format_RGB32);
    const QColor window = ToQColor(GetSysColour(COLOR_WINDOW));
    for (QPoint p : {QPoint(10, 60), QPoint(300, 200), QPoint(600, 370)})
        EXPECT_EQ(QColor(shot.pixel(p)), window) << p.x() << "," << p.y();
}

}  // namespace

namespace {

// A dialog's list control taken over by the list: the header is taken over with it.
TEST(MultiListOnATemplate, TakesOverTheHeaderOnce) {
    uitest::App();
    constexpr UINT kDlg = 9301, kList = 1301;
    RegisterDialogTemplate({kDlg, 200, 120, "List", WS_POPUP, {{kList, CtlKind::List, "", 5, 5, 190, 110, LVS_REPORT}}});
    CDialog dlg(kDlg);
    ASSERT_TRUE(dlg.Create(kDlg));
    CMultiListCtrl list;
    ASSERT_TRUE(list.SubclassDlgItem(kList, &dlg));
    // The list works through its own header object, and GetHeaderCtrl() must return that same
    // object, not a second wrapper for the window.
    EXPECT_EQ(list.GetHeaderCtrl(), &list.Header());
    list.InsertColumn(0, QStringLiteral("A"), LVCFMT_LEFT, 60);
    list.InsertColumn(1, QStringLiteral("B"), LVCFMT_LEFT, 60);
    ASSERT_EQ(list.InsertItem(0, QStringLiteral("x")), 0);
    // This gives the list a cell record, without which the count of 0 at the end would prove
    // nothing.
    EXPECT_TRUE(list.SetCheckbox(0, 1, 1));
    EXPECT_EQ(list.GetColumns(), 2);
    // The window goes while the list object lives on, so the records have to be freed by the
    // window's end and not by the destructor.
    dlg.DestroyWindow();
    EXPECT_EQ(list.CountCellRecords(), 0u);  // freed with the window
}

}  // namespace
