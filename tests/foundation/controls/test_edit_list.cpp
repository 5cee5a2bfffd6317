// The editable check list: the parent decides which cells open an editor and which
// texts are stored; Escape cancels; Delete removes the marked row; the editor grows
// with its text up to the list's edge.
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include "foundation/controls/edit_list.h"
#include "port/ui/testing/uitest.h"

using namespace portui;
using namespace fdui;

namespace {

// Drives a CEditList with hand-made notifications and key presses, under a parent window that
// answers the two messages an edit sends. A click on a cell asks the parent through the query
// message whether it may be edited. Ending the edit hands over the typed text through the end
// message, and the parent's answer decides what the cell holds afterwards. The parent logs both
// messages, so the tests compare what was asked with what the list shows. A test switches the
// messages on by setting their numbers on the list, and runs posted work before it reads results.
constexpr UINT kQuery = 4097, kEndEdit = 4098;

class Owner : public CWnd {
public:
    // The fixture holds the owner as a member, so this runs before SetUp; the application has to
    // exist by then, as Qt allows no widget without one.
    Owner() {
        uitest::App();
        Create(nullptr, QRect(0, 0, 400, 300), 0, WS_VISIBLE);
        // The row comes in w and the column in l. The query is logged before the answer, so
        // refused cells are counted too.
        MapMessage(kQuery, [this](WPARAM w, LPARAM l) {
            queries.push_back({static_cast<int>(w), static_cast<int>(l)});
            return l == 1 ? 1 : 0;  // only the second column is editable
        });
        // w points to the item with the typed text, l to a string of the list that takes the text
        // to store. That string is written even when the answer is 0, so a refusal has to rest on
        // the return value alone.
        MapMessage(kEndEdit, [this](WPARAM w, LPARAM l) {
            auto* item = reinterpret_cast<LVITEM*>(w);
            ends.push_back(item->pszText);
            *reinterpret_cast<QString*>(l) = rewrite(item->pszText);
            return accept ? 1 : 0;
        });
    }
    std::vector<std::pair<int, int>> queries;
    std::vector<QString> ends;
    bool accept = true;
    // Changes the text visibly, " door " to "DOOR", so a stored parent string can be told from the
    // typed one.
    std::function<QString(const QString&)> rewrite = [](const QString& t) { return t.trimmed().toUpper(); };
};

struct EditListFixture : ::testing::Test {
    // Declared before the list, so the list is destroyed while its parent still exists.
    Owner owner;
    CEditList list;
    void SetUp() override {
        ASSERT_TRUE(list.Create(&owner, QRect(0, 0, 300, 200), 1400));
        list.InsertColumn(0, "Channel", LVCFMT_LEFT, 100);
        list.InsertColumn(1, "Name", LVCFMT_LEFT, 120);
        for (int i = 0; i < 3; ++i) {
            list.InsertItem(i, QString("CH%1").arg(i + 1));
            list.SetItemText(i, 1, QString("cam %1").arg(i + 1));
        }
        uitest::RunPosted();
    }
    void ClickCell(int row, int col) {
        QRect r;
        ASSERT_TRUE(list.GetSubItemRect(row, col, LVIR_BOUNDS, &r));
        // As in a Win32 list view, the bounds of column 0 can span the whole row. That would be
        // 100 + 120 = 220 pixels with its centre near 110, inside column 1, so the width is taken
        // from the column.
        QRect cell(r.left(), r.top(), list.GetColumnWidth(col), r.height());
        NMITEMACTIVATE n;
        n.hdr.code = NM_CLICK;
        n.iItem = row;
        n.iSubItem = col;
        n.ptAction = cell.center();
        SendCtlNotify(&list, &n.hdr);
        uitest::RunPosted();
    }
    // Null when no editor is open, which the tests use as the sign that an edit was refused or has
    // ended.
    QLineEdit* Editor() {
        CEditItem* e = list.GetEditItem();
        return e ? qobject_cast<QLineEdit*>(e->widget()) : nullptr;
    }
};

TEST_F(EditListFixture, StylesOfAnEditList) {
    EXPECT_TRUE(list.GetStyle() & LVS_REPORT);
    EXPECT_TRUE(list.GetStyle() & LVS_SINGLESEL);
    EXPECT_TRUE(list.GetStyle() & LVS_SHOWSELALWAYS);
    EXPECT_TRUE(list.GetExtendedStyle() & LVS_EX_CHECKBOXES);
}

TEST_F(EditListFixture, NoQueryMessageNeverOpensAnEditor) {
    ClickCell(0, 1);
    EXPECT_EQ(list.GetEditItem(), nullptr);
    EXPECT_TRUE(owner.queries.empty());
}

TEST_F(EditListFixture, ParentDecidesEditingAndTheStoredText) {
    list.m_uEditQueryMsg = kQuery;
    list.m_uEndEditMsg = kEndEdit;
    ClickCell(1, 0);
    ASSERT_EQ(owner.queries.size(), 1u);
    EXPECT_EQ(owner.queries[0], std::make_pair(1, 0));
    EXPECT_EQ(list.GetEditItem(), nullptr) << "the parent refused column 0";

    ClickCell(1, 1);
    QLineEdit* edit = Editor();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(list.GetEditItem()->GetDlgCtrlID(), kEditItemId);
    EXPECT_EQ(edit->text(), "cam 2");
    // The old text starts out selected, so typing replaces it instead of adding to it.
    EXPECT_EQ(edit->selectedText(), "cam 2");
    QRect cell;
    list.GetSubItemRect(1, 1, LVIR_BOUNDS, &cell);
    EXPECT_EQ(edit->geometry().left(), cell.left());
    EXPECT_EQ(edit->geometry().width(), 120);

    uitest::TypeText(list, kEditItemId, " door ");
    uitest::PressKey(*list.GetEditItem(), Qt::Key_Return);
    uitest::RunPosted();
    EXPECT_EQ(list.GetEditItem(), nullptr);
    ASSERT_EQ(owner.ends.size(), 1u);
    EXPECT_EQ(list.GetItemText(1, 1), owner.rewrite(owner.ends[0])) << "the parent's string is stored";
    // Without this the check above would also pass if the list stored the typed text and the
    // rewrite changed nothing.
    EXPECT_NE(list.GetItemText(1, 1), owner.ends[0]);

    // a refused text leaves the cell
    owner.accept = false;
    ClickCell(2, 1);
    ASSERT_NE(Editor(), nullptr);
    uitest::TypeText(list, kEditItemId, "x");
    // Losing the focus ends the edit as Return does, so the parent is asked a second time.
    list.SetFocus();
    uitest::RunPosted();
    EXPECT_EQ(owner.ends.size(), 2u);
    EXPECT_EQ(list.GetItemText(2, 1), "cam 3");
}

TEST_F(EditListFixture, EscapeCancelsWithoutAskingTheParent) {
    list.m_uEditQueryMsg = kQuery;
    list.m_uEndEditMsg = kEndEdit;
    ClickCell(0, 1);
    ASSERT_NE(Editor(), nullptr);
    uitest::TypeText(list, kEditItemId, "lost");
    // Delete edits the text, it does not remove the list's row
    list.SetSelectionMark(0);
    uitest::PressKey(*list.GetEditItem(), Qt::Key_Home);
    uitest::PressKey(*list.GetEditItem(), Qt::Key_Delete);
    EXPECT_EQ(Editor()->text(), "ost");
    // Row 0 is marked, so a Delete that reached the list would leave two rows.
    EXPECT_EQ(list.GetItemCount(), 3);
    uitest::PressKey(*list.GetEditItem(), Qt::Key_Escape);
    uitest::RunPosted();
    EXPECT_EQ(list.GetEditItem(), nullptr);
    EXPECT_TRUE(owner.ends.empty());
    EXPECT_EQ(list.GetItemText(0, 1), "cam 1");
}

TEST_F(EditListFixture, TypingWidensTheEditorUpToTheListsEdge) {
    list.m_uEditQueryMsg = kQuery;
    ClickCell(0, 1);
    QLineEdit* edit = Editor();
    ASSERT_NE(edit, nullptr);
    const int before = edit->width();
    uitest::TypeText(list, kEditItemId, QString(20, 'W'));
    EXPECT_GT(edit->width(), before);
    // The cell starts at 100 in a list 300 wide, and a hundred W's need far more than the 200
    // pixels left, so the width has to stop at the edge.
    uitest::TypeText(list, kEditItemId, QString(80, 'W'));
    EXPECT_EQ(edit->geometry().right(), list.GetClientRect().right());
}

TEST_F(EditListFixture, DeleteRemovesTheMarkedRowOnly) {
    NMLVKEYDOWN key;
    key.hdr.code = LVN_KEYDOWN;
    key.wVKey = VK_DELETE;
    // A mark of -1 means no row, and the key then removes nothing.
    list.SetSelectionMark(-1);
    SendCtlNotify(&list, &key.hdr);
    EXPECT_EQ(list.GetItemCount(), 3);
    list.SetSelectionMark(1);
    SendCtlNotify(&list, &key.hdr);
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(1, 0), "CH3");
}

TEST_F(EditListFixture, CellScrolledOutOnTheLeftComesToTheEdge) {
    list.m_uEditQueryMsg = kQuery;
    list.SetColumnWidth(0, 320);
    // The third column also makes room to scroll: 320 + 120 + 200 = 640 pixels in a list 300 wide
    // allow the 340 used below, while two columns would stop at 140. The cell then starts at 320 -
    // 340 = -20.
    list.InsertColumn(2, "Note", LVCFMT_RIGHT, 200);
    uitest::RunPosted();
    list.Scroll(QSize(340, 0));
    uitest::RunPosted();
    QRect r;
    list.GetSubItemRect(0, 1, LVIR_BOUNDS, &r);
    ASSERT_LT(r.left(), 0) << "set-up: the cell starts left of the list";
    CEditItem* e = list.EditCell(0, 1);
    ASSERT_NE(e, nullptr);
    QRect after;
    list.GetSubItemRect(0, 1, LVIR_BOUNDS, &after);
    EXPECT_EQ(e->widget()->geometry().left(), 0);
    EXPECT_EQ(after.left(), 0) << "the list scrolled the cell to its left edge (was " << r.left() << ")";
    // a right-aligned column gives a right-aligned editor
    CEditItem* note = list.EditCell(0, 2);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(note->widget())->alignment() & Qt::AlignRight);
}

}  // namespace
