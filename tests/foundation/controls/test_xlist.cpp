// The sortable list: header clicks sort ascending then descending, item data survives
// every sort, owner-data lists leave the sorting to their owner, record keys round-trip
// whole 32-bit handle ids, and the rows are drawn in their status colour and bands.
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDataStream>
#include <QtGui/QImage>

#include "foundation/controls/xlist_ctrl.h"
#include "port/ui/testing/uitest.h"

using namespace portui;
using namespace fdui;

namespace {

constexpr UINT kListId = 1200;
constexpr UINT kSortMsg = WM_USER + 77;

// Stands in for the window that owns an owner-data list. Each kSortMsg it receives is kept as a
// pair: the column, then 1 for ascending or 0 for descending.
class Owner : public CWnd {
public:
    // The application must exist before the first window. The fixture holds this object as a
    // member, so the constructor runs ahead of SetUp and has to see to that itself.
    Owner() {
        uitest::App();
        Create(nullptr, QRect(0, 0, 500, 400), 0, WS_VISIBLE);
        MapMessage(kSortMsg, [this](WPARAM w, LPARAM l) {
            posts.push_back({static_cast<int>(w), static_cast<int>(l)});
            return 0;
        });
    }
    std::vector<std::pair<int, int>> posts;
};

struct XListFixture : ::testing::Test {
    // Declared before the list, so the list is destroyed first and its parent window outlives it.
    Owner owner;
    CXListCtrl list;
    void SetUp() override {
        ASSERT_TRUE(list.Create(&owner, QRect(0, 0, 480, 380), kListId, WS_CHILD | WS_VISIBLE | LVS_REPORT));
        // Column 0 holds the record key and column 2 the status text; the key, status and colour
        // tests rely on this choice.
        list.SetKeyColumns(0, 2);
        list.InsertColumnEx(0, "Id", LVCFMT_LEFT, 80);
        list.InsertColumnEx(1, "Value", LVCFMT_RIGHT, 120);
        list.InsertColumnEx(2, "Status", LVCFMT_CENTER, 120);
    }
    // Column 0 gets the row's original index as text and the item data gets 0xA000 plus the same
    // index. After a sort the two must still agree, which shows whether the data moved with its
    // row. Column 2 stays empty.
    void Fill(const std::vector<QString>& values) {
        list.DeleteAllItems();
        for (size_t i = 0; i < values.size(); ++i) {
            int row = list.InsertItem(static_cast<int>(i), QString::number(i));
            list.SetItemText(row, 1, values[i]);
            list.SetItemData(row, 0xA000 + i);  // what an owner keeps with its rows
        }
    }
    // Sends the notification a header click would cause, without the mouse. The sort is finished
    // when this returns, so callers read the rows at once.
    void ClickColumn(int col) {
        NMLISTVIEW n;
        n.hdr.code = LVN_COLUMNCLICK;
        n.iSubItem = col;
        SendCtlNotify(&list, &n.hdr);
    }
    std::vector<QString> Column(int col) {
        std::vector<QString> r;
        for (int i = 0; i < list.GetItemCount(); ++i) r.push_back(list.GetItemText(i, col));
        return r;
    }
};

TEST_F(XListFixture, HeaderClicksSortAscendingThenDescendingAndKeepItemData) {
    Fill({"10", "9", "100", "9", "2.5"});
    ClickColumn(1);
    // The values compare as numbers; as text "10" and "100" would come before "2.5".
    EXPECT_EQ(Column(1), (std::vector<QString>{"2.5", "9", "9", "10", "100"}));
    EXPECT_EQ(Column(0), (std::vector<QString>{"4", "1", "3", "0", "2"}));  // equal rows keep their order
    EXPECT_TRUE(list.IsSortAscending());
    EXPECT_EQ(list.GetSortHeader().GetSortColumn(), 1);
    // For example, the first row now shows index 4, so its item data must be 0xA004.
    for (int i = 0; i < list.GetItemCount(); ++i)
        EXPECT_EQ(list.GetItemData(i), 0xA000u + list.GetItemText(i, 0).toUInt()) << "row " << i;

    ClickColumn(1);
    EXPECT_FALSE(list.IsSortAscending());
    EXPECT_EQ(Column(1), (std::vector<QString>{"100", "10", "9", "9", "2.5"}));
    // Descending is not the ascending list turned round: that would put row 3 before row 1, but
    // the two nines keep their original order in both directions.
    EXPECT_EQ(Column(0), (std::vector<QString>{"2", "0", "1", "3", "4"}));
    for (int i = 0; i < list.GetItemCount(); ++i) EXPECT_EQ(list.GetItemData(i), 0xA000u + list.GetItemText(i, 0).toUInt());

    ClickColumn(0);  // another column starts ascending
    EXPECT_TRUE(list.IsSortAscending());
    EXPECT_EQ(Column(0), (std::vector<QString>{"0", "1", "2", "3", "4"}));

    // ReSort keeps the column and direction; the row comparator gives the same order
    list.SetItemText(2, 0, "77");
    // The edit leaves 0, 1, 77, 3, 4 in column 0. Sorting again moves 77 behind 4, so finding it
    // last shows that the rows were really reordered.
    list.ReSort();
    EXPECT_EQ(Column(0).back(), "77");
    // The comparator is a plain function without an object, so the list travels as the integer
    // argument.
    list.SortItemsEx(&CXListCtrl::CompareRows, reinterpret_cast<UINT_PTR>(&list));
    EXPECT_EQ(Column(0).back(), "77");
}

TEST_F(XListFixture, SortingOffOrOwnerDataLeavesTheRowsAlone) {
    Fill({"3", "1", "2"});
    list.EnableSort(false);
    ClickColumn(1);
    EXPECT_EQ(Column(1), (std::vector<QString>{"3", "1", "2"}));

    CXListCtrl data;
    // An owner-data list keeps only a row count and no texts, so it has nothing of its own to sort
    // and must pass the request on.
    ASSERT_TRUE(data.Create(&owner, QRect(0, 0, 200, 200), kListId + 1, WS_CHILD | LVS_REPORT | LVS_OWNERDATA));
    data.InsertColumnEx(0, "Name", LVCFMT_LEFT, 100);
    data.SetItemCount(3);
    NMLISTVIEW n;
    n.hdr.code = LVN_COLUMNCLICK;
    SendCtlNotify(&data, &n.hdr);
    // The request to the owner is posted, not sent. Without running the queue first, an empty list
    // of posts would prove nothing.
    uitest::RunPosted();
    EXPECT_TRUE(owner.posts.empty()) << "no owner-data window or message: the click is ignored";

    data.m_hOwnerDataWnd = owner.m_hWnd;
    data.m_uOwnerDataMsg = kSortMsg;
    SendCtlNotify(&data, &n.hdr);
    uitest::RunPosted();
    ASSERT_EQ(owner.posts.size(), 1u);
    EXPECT_EQ(owner.posts[0], std::make_pair(0, 1));
    // the owner sorts its records and records the column; the next click goes descending
    const std::vector<QString> records = {"Van 2", "Bus 10", "Bus 9"};
    // The result lists the owner's row numbers in display order: "Bus 10" is row 1, "Bus 9" row 2
    // and "Van 2" row 0. The call also records column 0 ascending in the list, which the next
    // click turns into a descending request.
    auto order = data.SortOwnerRows(0, true, 3, [&](int row) { return records[static_cast<size_t>(row)]; });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));  // plain texts by the locale: "Bus 10" first
    SendCtlNotify(&data, &n.hdr);
    uitest::RunPosted();
    ASSERT_EQ(owner.posts.size(), 2u);
    EXPECT_EQ(owner.posts[1], std::make_pair(0, 0));
    // No SortOwnerRows call followed the second click, so ascending is still the recorded
    // direction. ReSort therefore posts (0, 1) and not the (0, 0) asked for last.
    data.ReSort();  // the owner is asked again with the column and direction it recorded
    uitest::RunPosted();
    ASSERT_EQ(owner.posts.size(), 3u);
    EXPECT_EQ(owner.posts[2], std::make_pair(0, 1));
    EXPECT_TRUE(CXListCtrl::IsNumberText("9.5"));
    EXPECT_FALSE(CXListCtrl::IsDateTimeText("25-06-09"));
}

TEST_F(XListFixture, KeysAndStatusTexts) {
    Fill({"a", "b"});
    // The values lie on both sides of the sign bit; from 0x80000001 on, a key handled as a signed
    // int would turn negative.
    for (uint32_t key : {0u, 1u, 0x7FFFFFFFu, 0x80000001u, 0xFFC00007u}) {
        list.SetItemKey(1, key);
        EXPECT_EQ(list.GetItemKey(1), key);
    }
    list.SetItemText(0, 0, "12abc");
    EXPECT_EQ(list.GetItemKey(0), 12u);
    list.SetItemText(0, 0, "abc");
    EXPECT_EQ(list.GetItemKey(0), 0u);
    // Leading digits count, so "12abc" gives 12, but a number too large for 32 bits gives 0 and is
    // not cut down to fit. A result of 0 can thus mean key 0 or unreadable text.
    list.SetItemText(0, 0, "99999999999");
    EXPECT_EQ(list.GetItemKey(0), 0u);

    // A number outside 1 to 4 falls back to "Normal", as 0 and 9 show.
    const std::pair<int, const char*> kinds[] = {{1, "Online"}, {2, "Offline"}, {3, "Warning"}, {4, "ConfirmedWarning"},
                                                 {0, "Normal"}, {9, "Normal"}};
    for (auto [kind, text] : kinds) {
        list.SetItemStatus(0, kind);
        EXPECT_EQ(list.GetItemText(0, 2), text);
    }
    list.SetItemWarning(0, true);
    EXPECT_EQ(list.GetItemText(0, 2), "Warning");
    // Clearing the warning empties the cell; it does not write "Normal" as SetItemStatus(0, 0)
    // does.
    list.SetItemWarning(0, false);
    EXPECT_EQ(list.GetItemText(0, 2), "");
    EXPECT_EQ(list.GetStatusColor("Online"), RGB(0, 153, 0));
    EXPECT_EQ(list.GetStatusColor("online"), 0u);  // exact match only
    list.SetStatusColor("Online", RGB(1, 2, 3));
    EXPECT_EQ(list.GetStatusColor("Online"), RGB(1, 2, 3));
}

// The pixels of a row: its band or the selection colour, text in the status colour.
bool HasColour(const QImage& img, const QRect& r, QColor c) {
    // QRect's right() and bottom() are the last pixels inside, hence <=. The match is exact, so
    // blended edge pixels of smoothed text do not count.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixelColor(x, y) == c) return true;
    return false;
}

TEST_F(XListFixture, RowsDrawnInBandsSelectionAndStatusColour) {
    Fill({"aaaa", "bbbb", "cccc"});
    list.SetItemStatus(1, 3);  // Warning: red text
    list.SetSelected(2, true);
    uitest::RunPosted();
    QImage img = uitest::Render(list);
    QRect r0, r1, r2;
    ASSERT_TRUE(list.GetItemRect(0, &r0, LVIR_BOUNDS));
    ASSERT_TRUE(list.GetItemRect(1, &r1, LVIR_BOUNDS));
    ASSERT_TRUE(list.GetItemRect(2, &r2, LVIR_BOUNDS));
    EXPECT_EQ(r0.height(), 18);
    // The samples lie 60 pixels in, past the one-digit id but still inside the 80 pixel first
    // column, so they hit background and not text. Row 2 shows the selection colour in place of
    // its band.
    EXPECT_EQ(img.pixelColor(r0.left() + 60, r0.center().y()), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(r1.left() + 60, r1.top() + 1), QColor(242, 245, 249));
    EXPECT_EQ(img.pixelColor(r2.left() + 60, r2.top() + 1), QColor(222, 242, 255));
    // The search starts 80 pixels in to leave out the Id column; the red has to come from the
    // columns behind it.
    EXPECT_TRUE(HasColour(img, r1.adjusted(80, 0, 0, 0), QColor(255, 0, 0)));
    EXPECT_FALSE(HasColour(img, r0, QColor(255, 0, 0)));

    // The cell still reads "Warning"; only the link between that column and the colours is gone.
    list.SetKeyColumns(0, -1);  // no status column: everything black
    list.Invalidate();
    img = uitest::Render(list);
    EXPECT_FALSE(HasColour(img, r1, QColor(255, 0, 0)));
}

TEST_F(XListFixture, CheckBoxCentredWhenTheFirstColumnIsEmpty) {
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_CHECKBOXES);
    Fill({"x", "y"});
    // Fill wrote the index into column 0, so the text must be cleared afterwards for row 0 to
    // count as empty. Row 1 keeps its "1" and is the ordinary case.
    list.SetItemText(0, 0, "");
    list.SetCheck(1, TRUE);
    uitest::RunPosted();
    QImage img = uitest::Render(list);
    QRect cell0, cell1;
    ASSERT_TRUE(list.GetSubItemRect(0, 0, LVIR_LABEL, &cell0));
    ASSERT_TRUE(list.GetSubItemRect(1, 0, LVIR_LABEL, &cell1));
    // Row 0 is unchecked and must show the frame without the tick colour; row 1 must show both.
    const QColor frame(118, 127, 142), tick(63, 79, 106);
    // row 0: the box sits in the middle of the cell, not at its left edge
    EXPECT_FALSE(HasColour(img, QRect(cell0.left(), cell0.top(), 8, cell0.height()), frame));
    EXPECT_TRUE(HasColour(img, QRect(cell0.center().x() - 10, cell0.top(), 20, cell0.height()), frame));
    EXPECT_FALSE(HasColour(img, cell0, tick));
    // row 1: the box at the left with a tick
    EXPECT_TRUE(HasColour(img, QRect(cell1.left(), cell1.top(), 12, cell1.height()), frame));
    EXPECT_TRUE(HasColour(img, cell1, tick));
}

TEST_F(XListFixture, HeaderPaintsTheArrowAndKeepsWidths) {
    Fill({"2", "1"});
    CSortHeaderCtrl& header = list.GetSortHeader();
    ASSERT_NE(header.widget(), nullptr) << "the list took over its header";
    EXPECT_EQ(header.AlignCodes(), "1021");
    ClickColumn(1);
    QRect item;
    ASSERT_TRUE(header.GetItemRect(1, &item));
    QImage img = uitest::Render(header);
    EXPECT_TRUE(HasColour(img, QRect(item.right() - 10, item.top() + 5, 8, 8), QColor(74, 76, 78))) << "arrow";
    // The gradient gets a tolerance of 12; the unsorted column at the same offset is plain white
    // and is compared exactly.
    EXPECT_NEAR(img.pixelColor(item.left() + 3, item.top() + 2).red(), 171, 12)
        << "the sorted column's gradient starts at its top colour";
    ASSERT_TRUE(header.GetItemRect(0, &item));
    EXPECT_EQ(img.pixelColor(item.left() + 3, item.top() + 2), QColor(255, 255, 255));
    // the operator's click on the header sorts too
    uitest::MouseDown(header, item.center());
    // Here item holds column 0's rectangle, read again above, so the click moves the sort away
    // from column 1. List and header must both report the new column.
    uitest::MouseUp(header, item.center());
    uitest::RunPosted();
    EXPECT_EQ(list.GetSortColumn(), 0);
    EXPECT_EQ(header.GetSortColumn(), 0);

    // widths: stored as a count and one width each; a different count changes nothing
    QByteArray stored;
    {
        QDataStream out(&stored, QIODevice::WriteOnly);
        header.Serialize(out, true);
    }
    // A 4-byte count and three 4-byte widths make 16 bytes.
    ASSERT_EQ(stored.size(), 16);
    // The low byte comes first although QDataStream writes big-endian by default, so the byte
    // order is part of the stored format. The explicit length is needed because the zero bytes
    // would otherwise end the text.
    EXPECT_EQ(stored.left(4), QByteArray("\x03\x00\x00\x00", 4));
    // Changing the width first makes the restore visible: 33 must go back to the stored 80.
    list.SetColumnWidth(0, 33);
    {
        QDataStream in(stored);
        header.Serialize(in, false);
    }
    EXPECT_EQ(list.GetColumnWidth(0), 80);
    // This record is well formed but counts two columns of width 10. The list has three, so column
    // 0 must stay at 80.
    QByteArray other("\x02\x00\x00\x00\x0a\x00\x00\x00\x0a\x00\x00\x00", 12);
    {
        QDataStream in(other);
        header.Serialize(in, false);
    }
    EXPECT_EQ(list.GetColumnWidth(0), 80);

    const int natural = header.GetWindowRect().height();
    // The new height is compared only after the queue has run, and within one pixel because the
    // half may round either way.
    list.SetHeaderHeightFactor(1.5f);
    uitest::RunPosted();
    EXPECT_NEAR(header.GetWindowRect().height(), natural * 3 / 2, 1);
}

TEST_F(XListFixture, TipFollowsTheCellUnderTheMouse) {
    Fill({"a rather long value that does not fit", "b"});
    QRect cell;
    ASSERT_TRUE(list.GetSubItemRect(0, 1, LVIR_LABEL, &cell));
    list.OnMouseMove(0, cell.center());
    EXPECT_EQ(list.CurrentTipText(), "a rather long value that does not fit");
    // This point is inside the list but far below its two rows, so the tip must be emptied and not
    // keep the last cell's text.
    list.OnMouseMove(0, QPoint(5, 370));
    EXPECT_EQ(list.CurrentTipText(), "");
    list.EnableTips(false);
    list.OnMouseMove(0, cell.center());
    EXPECT_EQ(list.CurrentTipText(), "") << "tips switched off do not follow the mouse";
}

}  // namespace

// A text wider than its column ends in an ellipsis: the last letters before the column's
// edge are dots on the base line, not a letter cut through.
TEST_F(XListFixture, ATextWiderThanItsColumnEndsInAnEllipsis) {
    // Both modes are run because a check box takes room from the text in the first column.
    for (const bool checkBoxes : {false, true}) {
        SCOPED_TRACE(checkBoxes);
        if (checkBoxes) list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_CHECKBOXES);
        Fill({"x"});
        list.SetItemText(0, 0, QString(40, QLatin1Char('W')));
        list.SetItemText(0, 1, QString(40, QLatin1Char('W')));
        uitest::RunPosted();
        const QImage img = uitest::Render(list);
        for (const int col : {0, 1}) {
            SCOPED_TRACE(col);
            QRect cell;
            ASSERT_TRUE(list.GetSubItemRect(0, col, LVIR_LABEL, &cell));
            // The background is sampled in the cell's upper right corner, so the scan below needs
            // no fixed row colour.
            const QColor back = img.pixelColor(cell.right() - 1, cell.top() + 1);
            // the ink of the last 12 pixels of the cell: how tall it stands
            int top = cell.bottom(), bottom = cell.top();
            for (int x = cell.right() - 12; x < cell.right(); ++x)
                for (int y = cell.top() + 1; y < cell.bottom(); ++y)
                    if (img.pixelColor(x, y) != back) top = std::min(top, y), bottom = std::max(bottom, y);
            // The bounds start crossed, top at the cell's bottom and bottom at its top. If no ink
            // is found they stay crossed and this check fails, so an empty cell cannot pass as an
            // ellipsis.
            ASSERT_GE(bottom, top) << "no text at the end of the cell";
            // Dots span at most four pixel rows here, while a cut "W" would stand much taller.
            EXPECT_LE(bottom - top, 3) << "a letter cut at the column's edge, not an ellipsis";
        }
    }
}
