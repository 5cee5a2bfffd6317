// Rows of a settings page that close up when a row is hidden, and button rows along a
// window's bottom edge.
#include <gtest/gtest.h>

#include <QtGui/QFontMetrics>
#include <QtWidgets/QWidget>

#include "client/controls/dlg_row_layout.h"
#include "port/ui/controls.h"
#include "port/ui/testing/uitest.h"

namespace {

using namespace portui;
using namespace uitest;

class RowLayout : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(dlg_.Create(nullptr, QRect(0, 0, 500, 400), 0, WS_POPUP));
        for (UINT id = 1; id <= 4; ++id) {
            kids_.push_back(std::make_unique<CWnd>());
            ASSERT_TRUE(kids_.back()->Create(&dlg_, QRect(0, 0, 60 + 10 * static_cast<int>(id), 20), id));
        }
        layout_.dialog = &dlg_;
        layout_.left = 10;
        layout_.top = 5;
        // three rows by the pages' convention: a placeholder, then the controls
        for (UINT first : {1u, 3u, 4u}) {
            int row = layout_.AddRow({8, -1, SW_SHOW});
            layout_.AddToRow(row, {first == 1 ? 100 : 20, static_cast<int>(first), SW_SHOW});
            if (first == 1) layout_.AddToRow(row, {5, 2, SW_SHOW});
        }
    }
    QRect Geo(UINT id) { return dlg_.GetDlgItem(id)->widget()->geometry(); }

    CWnd dlg_;
    std::vector<std::unique_ptr<CWnd>> kids_;
    CDlgRowLayout layout_;
};

TEST_F(RowLayout, ControlsAreIndentedAndRowsStack) {
    layout_.Relayout();
    EXPECT_EQ(Geo(1), QRect(10 + 100, 5 + 8, 70, 20));
    EXPECT_EQ(Geo(2), QRect(10 + 100 + 70 + 5, 13, 80, 20));
    // the first row took 20 + 8; the second row starts there
    EXPECT_EQ(Geo(3), QRect(10 + 20, 5 + 28 + 8, 90, 20));
    EXPECT_EQ(Geo(4), QRect(10 + 20, 5 + 28 + 28 + 8, 100, 20));
}

TEST_F(RowLayout, HiddenRowMovesLaterRowsUp) {
    layout_.ShowRow(1, SW_HIDE);
    EXPECT_FALSE(dlg_.GetDlgItem(3)->widget()->isVisibleTo(dlg_.widget()));
    layout_.Relayout();
    EXPECT_EQ(Geo(4), QRect(30, 5 + 28 + 8, 100, 20));
    layout_.ShowRow(-1, SW_SHOW);
    layout_.Relayout();
    EXPECT_EQ(Geo(4), QRect(30, 5 + 56 + 8, 100, 20));
}

TEST_F(RowLayout, UnknownIdsAndBadIndexesChangeNothing) {
    layout_.AddToRow(7, {5, 3, SW_SHOW});    // no such row
    layout_.AddToRow(0, {40, 999, SW_SHOW});  // no such control: takes no space
    layout_.Relayout();
    EXPECT_EQ(Geo(2).x(), 185);
    EXPECT_EQ(Geo(3).y(), 41);
    CDlgRowLayout empty;
    empty.dialog = &dlg_;
    empty.ShowRow(-1, SW_HIDE);  // no rows: nothing happens
    empty.Relayout();
    EXPECT_EQ(empty.GetRowCount(), 0);
}

// A settings page's rows with leading labels: the label column grows to the widest
// label's text, every row's second column (after a label or a placeholder) moves with
// it, a trailing text grows to its own width, and the extent covers them all.
TEST(RowLayoutTexts, LabelsGrowAndTheSecondColumnStaysAligned) {
    App();
    CWnd dlg;
    ASSERT_TRUE(dlg.Create(nullptr, QRect(0, 0, 600, 400), 0, WS_POPUP));
    std::vector<std::unique_ptr<CWnd>> kids;
    auto add = [&](CWnd* w, UINT id, int width, const QString& text) {
        kids.emplace_back(w);
        ASSERT_TRUE(w->Create(&dlg, QRect(0, 0, width, 20), id));
        w->SetWindowText(text);
    };
    const QString wide = QStringLiteral("A label far wider than its place in the template");
    add(new CStatic, 1, 60, QStringLiteral("Short"));  // a label that fits
    add(new CWnd, 2, 80, QString());                   // its field
    add(new CStatic, 3, 60, wide);                     // a label that does not fit
    add(new CWnd, 4, 80, QString());
    add(new CStatic, 5, 40, wide);                     // a trailing unit text
    add(new CWnd, 6, 70, QString());                   // a placeholder row's control
    CDlgRowLayout rows;
    rows.dialog = &dlg;
    rows.left = 10;
    rows.top = 0;
    int r = rows.AddRow({4, 1, SW_SHOW});
    rows.AddToRow(r, {8, 2, SW_SHOW});
    r = rows.AddRow({4, 3, SW_SHOW});
    rows.AddToRow(r, {8, 4, SW_SHOW});
    rows.AddToRow(r, {8, 5, SW_SHOW});
    r = rows.AddRow({4, -1, SW_SHOW});
    rows.AddToRow(r, {68, 6, SW_SHOW});  // indented to the second column (60 + 8)
    auto geo = [&](UINT id) { return dlg.GetDlgItem(id)->widget()->geometry(); };
    for (int pass = 0; pass < 2; ++pass) {  // laying out again changes nothing
        rows.Relayout();
        const QFontMetrics fm(dlg.GetDlgItem(3)->widget()->font());
        const int label = geo(3).width();
        EXPECT_GE(label, fm.horizontalAdvance(wide)) << pass;
        EXPECT_EQ(geo(1).width(), label) << pass;
        EXPECT_EQ(geo(2).left(), 10 + label + 8) << pass;
        EXPECT_EQ(geo(4).left(), geo(2).left()) << pass;
        EXPECT_EQ(geo(6).left(), geo(2).left()) << pass;
        EXPECT_EQ(geo(2).width(), 80) << pass;  // fields keep their widths
        EXPECT_GE(geo(5).width(), fm.horizontalAdvance(wide)) << pass;
        EXPECT_EQ(rows.Extent(), QSize(geo(5).right() + 1, geo(6).bottom() + 1)) << pass;
    }
}

TEST(ArrangeRow, AlignmentsAndTheFitTest) {
    App();
    struct Case {
        int width, alignment, edge;
        int wantFirstX;  // -1: nothing moves
    } cases[] = {
        {400, 2, 20, 130},  // 400 - 250 - 20
        {270, 2, 20, -1},   // 270 is not greater than 250 + 20
        {400, 0, 20, 20},
        {400, 1, 300, 75},  // centred: (400 - 250) / 2, the edge distance ignored
        {260, 1, 300, 5},   // centred fits although 250 + 300 would not
        {400, 3, 20, -1},   // not a valid alignment
    };
    for (const Case& c : cases) {
        CWnd parent;
        ASSERT_TRUE(parent.Create(nullptr, QRect(0, 0, c.width, 100), 0, WS_POPUP));
        std::vector<std::unique_ptr<CWnd>> buttons;
        std::vector<CWnd*> ptrs;
        for (UINT id = 1; id <= 3; ++id) {
            buttons.push_back(std::make_unique<CWnd>());
            ASSERT_TRUE(buttons.back()->Create(&parent, QRect(1, 2, 80, 24), id));
            ptrs.push_back(buttons.back().get());
        }
        ArrangeCtrlsInRow(&parent, c.alignment, 10, 5, c.edge, ptrs);
        for (int i = 0; i < 3; ++i) {
            const QRect g = ptrs[static_cast<size_t>(i)]->widget()->geometry();
            if (c.wantFirstX < 0) {
                EXPECT_EQ(g, QRect(1, 2, 80, 24)) << c.width << " " << c.alignment;
            } else {
                EXPECT_EQ(g, QRect(c.wantFirstX + i * 85, 100 - 10 - 24, 80, 24)) << c.width << " " << c.alignment;
            }
        }
    }
}

}  // namespace
