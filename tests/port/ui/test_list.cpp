// The report list: what each click, key and edit sends, stable sorting that leaves
// item data alone, owner data asked only for the rows shown, the header, the model.
#include <QtGui/QPainter>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeView>

#include <algorithm>

#include "ctl_fixture.h"

using namespace portui;
using namespace uitest;
using namespace ctltest;

namespace {

// Drives CListCtrl with simulated clicks, keys and paints, then compares what its parent Host
// received with what the list reports about itself. The fixture tests share one five-row check-box
// list, while the others build their own, many of them owner-data lists whose texts come from
// host.display. Host works both ways: notes and displayRows collect what arrived, while answers,
// actions and display decide what goes back, so a test clears the former and sets the latter
// before it acts. RunPosted runs queued work and Render forces a paint, and the scrolling tests
// depend on which of them has run when a position is read.
constexpr UINT kListId = 1046;

struct ListFixture : ::testing::Test {
    // Declared before the list, so C++ destroys it after the list: the parent object outlives its
    // child.
    Host host;
    CListCtrl list;
    void SetUp() override {
        App();
        ASSERT_TRUE(list.Create(&host, QRect(10, 10, 400, 300), kListId, WS_CHILD | WS_VISIBLE | LVS_REPORT));
        list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
        list.InsertColumn(0, "Vehicle", LVCFMT_LEFT, 120);
        list.InsertColumn(1, "State", LVCFMT_CENTER, 100);
        for (int r = 0; r < 5; ++r) {
            list.InsertItem(r, QString("car %1").arg(r));
            list.SetItemText(r, 1, QString("s%1").arg(r));
            list.SetItemData(r, 100 + r);
        }
        // Queued work of the set-up has to run before the notes are cleared, or a late
        // notification from building the list could be counted in a test's first step.
        RunPosted();
        host.notes.clear();
    }
    // Gives a point to click in the list's own coordinates. A failed lookup is only an EXPECT,
    // because the fatal gtest checks need a function that returns void; the test is then marked as
    // failed but goes on with a point made from an empty rectangle.
    QPoint Cell(int row, int col) {
        QRect r;
        EXPECT_TRUE(list.GetSubItemRect(row, col, LVIR_LABEL, &r));
        return r.center() + QPoint(col == 0 ? 20 : 0, 0);  // past the check box
    }
};

// One row of the notification table: what the operator does and the notification
// that must follow, with its row and column.
struct ListCase {
    const char* name;
    // The fixture comes in as an argument, so the lambdas in the table capture nothing and the
    // loop simply passes *this.
    std::function<void(ListFixture&)> act;
    int code;
    // Holds -1 where the notification names no row: a click below the rows, a key press, a column
    // click. The column click carries its column in sub instead.
    int item;
    int sub;
};

TEST_F(ListFixture, NotificationTable) {
    // The cases run in this order on one list, and only the notes are cleared between them, so
    // each starts from the selection the earlier ones left. The second case selects row 2 and the
    // eighth selects it again by program; the clicks on rows 3 and 4 in between move the selection
    // away, so the eighth is a real change.
    const std::vector<ListCase> cases = {
        {"click on a label", [](ListFixture& f) { ClickAt(f.list, f.Cell(1, 0)); }, NM_CLICK, 1, 0},
        {"click on a sub-item", [](ListFixture& f) { ClickAt(f.list, f.Cell(2, 1)); }, NM_CLICK, 2, 1},
        {"click below the rows", [](ListFixture& f) { ClickAt(f.list, QPoint(50, 280)); }, NM_CLICK, -1, 0},
        {"double click", [](ListFixture& f) { DoubleClickAt(f.list, f.Cell(3, 1)); }, NM_DBLCLK, 3, 1},
        {"right click", [](ListFixture& f) { ClickAt(f.list, f.Cell(4, 1), Qt::RightButton); }, NM_RCLICK, 4, 1},
        {"key down", [](ListFixture& f) { PressKey(f.list, Qt::Key_Delete); }, LVN_KEYDOWN, -1, 0},
        {"column click", [](ListFixture& f) {
             // The header is a window of its own: the press and release go to it in its own
             // coordinates, yet the notification is expected at the list's parent.
             CHeaderCtrl* h = f.list.GetHeaderCtrl();
             QRect r;
             h->GetItemRect(1, &r);
             MouseDown(*h, r.center());
             MouseUp(*h, r.center());
         }, LVN_COLUMNCLICK, -1, 1},
        {"item changed by the program", [](ListFixture& f) { f.list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED); },
         LVN_ITEMCHANGED, 2, 0},
        {"check box clicked", [](ListFixture& f) {
             QRect r;
             f.list.GetSubItemRect(0, 0, LVIR_LABEL, &r);
             // The label rectangle of column 0 takes in the check box, so a point 8 pixels from
             // its left edge hits the box. Cell steps to the right of the centre for the opposite
             // reason.
             ClickAt(f.list, QPoint(r.left() + 8, r.center().y()));
         }, LVN_ITEMCHANGED, 0, 0},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.notes.clear();
        c.act(*this);
        auto got = host.Of(c.code);
        // Exactly one is required, so a doubled notification fails just like a missing one, while
        // other codes may arrive alongside. The check is fatal because got[0] is read next.
        ASSERT_EQ(got.size(), 1u) << "codes seen: " << ::testing::PrintToString(host.Codes());
        EXPECT_EQ(got[0].item, c.item);
        EXPECT_EQ(got[0].sub, c.sub);
    }
}

// One list goes through a chain of steps, each starting from the selection before it: row 3 alone,
// rows 1 to 3 by shift-click, the same rows after a refused click, row 0, and at last row 1 by the
// Down key. Moving a step changes what the later ones expect.
TEST_F(ListFixture, ClicksCarryTheirPointAndSelectTheRow) {
    QPoint p = Cell(3, 1);
    ClickAt(list, p, Qt::RightButton);
    auto r = host.Of(NM_RCLICK);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].pt, p);
    EXPECT_EQ(list.HitTest(p), 3);
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{3});
    // the selection change came before the click, old and new states told
    auto changed = host.Of(LVN_ITEMCHANGED);
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed[0].item, 3);
    // Masked to the selection bit, since the states can carry other bits, such as focus, that this
    // check is not about.
    EXPECT_EQ(changed[0].oldState & LVIS_SELECTED, 0u);
    EXPECT_EQ(changed[0].newState & LVIS_SELECTED, LVIS_SELECTED);
    // shift-click selects the range from the mark; a veto keeps a row as it was
    ClickAt(list, Cell(1, 1), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(list.GetSelectedRows(), (std::vector<int>{1, 2, 3}));
    // A nonzero answer refuses the change. Without it the plain click on row 4 would leave {4}
    // selected instead of {1, 2, 3}. It is erased after the check, as it would go on refusing the
    // changes the key steps need.
    host.answers[LVN_ITEMCHANGING] = 1;
    ClickAt(list, Cell(4, 1));
    EXPECT_EQ(list.GetSelectedRows(), (std::vector<int>{1, 2, 3}));
    host.answers.erase(LVN_ITEMCHANGING);
    // keys move the focus and the selection
    ClickAt(list, Cell(0, 1));
    host.notes.clear();
    PressKey(list, Qt::Key_Down);
    ASSERT_EQ(host.Of(LVN_KEYDOWN).size(), 1u);
    EXPECT_EQ(host.Of(LVN_KEYDOWN)[0].vk, VK_DOWN);
    // A start of -1 means the search begins before the first row, so the focused row is found
    // wherever it is.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 1);
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{1});
}

// The handler's return value decides the route: true ends the notification at the list, false lets
// it go on to the parent. Both clicks raise seen to 2, but the one on row 1 stops there, so the
// host notes only the one on row 2.
TEST_F(ListFixture, OwnReflectedHandlerTakesTheNotificationFirst) {
    int seen = 0;
    list.MapReflect(NM_CLICK, [&](NMHDR* hdr, LRESULT* result) {
        ++seen;
        *result = 0;
        return reinterpret_cast<NMITEMACTIVATE*>(hdr)->iItem == 1;  // keeps row 1's clicks
    });
    ClickAt(list, Cell(1, 1));
    ClickAt(list, Cell(2, 1));
    EXPECT_EQ(seen, 2);
    auto clicks = host.Of(NM_CLICK);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].item, 2);
}

TEST_F(ListFixture, LabelEditKeepsTheTextOnlyWhenTheParentSaysSo) {
    struct EditCase {
        const char* name;
        int key;
        LRESULT answer;
        QString expect;
        // Tells a cancelled edit from one that ended with some text, even an empty one: on Escape
        // the end notification must carry a null text.
        bool textNull;
    };
    // The Escape case answers 1, the accepting answer, and still expects the old text: once the
    // edit is cancelled the parent's answer has no effect.
    const std::vector<EditCase> cases = {
        {"enter, accepted", Qt::Key_Return, 1, "bus 9", false},
        {"enter, refused", Qt::Key_Return, 0, "car 1", false},
        {"escape", Qt::Key_Escape, 1, "car 1", true},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back for each case, because the accepted one leaves "bus 9" in the row and the next
        // expects to start from "car 1".
        list.SetItemText(1, 0, "car 1");
        host.notes.clear();
        host.answers[LVN_ENDLABELEDIT] = c.answer;
        CEdit* edit = list.EditLabel(1);
        ASSERT_NE(edit, nullptr);
        ASSERT_EQ(host.Of(LVN_BEGINLABELEDIT).size(), 1u);
        EXPECT_EQ(host.Of(LVN_BEGINLABELEDIT)[0].text, QString("car 1"));
        // The typing is done on the Qt line edit beneath the CEdit, so the test takes the same way
        // in as a real key press.
        auto* line = qobject_cast<QLineEdit*>(edit->widget());
        ASSERT_NE(line, nullptr);
        line->setText("bus 9");
        QKeyEvent key(QEvent::KeyPress, c.key, Qt::NoModifier);
        // sendEvent handles the key before it returns, so the end notification and the final text
        // can be checked without running the queue.
        QApplication::sendEvent(line, &key);
        auto end = host.Of(LVN_ENDLABELEDIT);
        ASSERT_EQ(end.size(), 1u);
        EXPECT_EQ(end[0].textNull, c.textNull);
        EXPECT_EQ(list.GetItemText(1, 0), c.expect);
        EXPECT_EQ(list.GetEditControl(), nullptr);
        // Lets work left over from closing the editor finish before the next case opens another
        // one on the same row.
        RunPosted();
    }
    // a parent that refuses the start gets no editor
    host.answers[LVN_BEGINLABELEDIT] = 1;
    EXPECT_EQ(list.EditLabel(2), nullptr);
}

TEST_F(ListFixture, SortIsStableAndLeavesItemDataAlone) {
    // keys with ties; the texts tell the original order
    list.DeleteAllItems();
    // Key 1 stands at rows 1, 3 and 6, key 2 at rows 2 and 5, key 3 at rows 0 and 4. A stable
    // ascending sort therefore has to give 1, 3, 6, 2, 5, 0, 4, which is the list in expect below.
    const int keys[] = {3, 1, 2, 1, 3, 2, 1};
    for (int r = 0; r < 7; ++r) {
        list.InsertItem(r, QString("row %1").arg(r));
        // Packs the key and the original row into one number: row 5 with key 2 becomes 2005.
        // Dividing by 1000 gives back the key and the remainder gives the row.
        list.SetItemData(r, static_cast<UINT_PTR>(keys[r]) * 1000 + static_cast<UINT_PTR>(r));
    }
    list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    // Sees the key alone, so 3000 and 3004 compare as equal and their order rests on the stability
    // of the sort. Comparing the whole numbers would break the ties and prove nothing about it.
    auto cmp = [](LPARAM a, LPARAM b, LPARAM) { return static_cast<int>(a / 1000 - b / 1000); };
    ASSERT_TRUE(list.SortItems(cmp, 0));
    const char* expect[] = {"row 1", "row 3", "row 6", "row 2", "row 5", "row 0", "row 4"};
    for (int r = 0; r < 7; ++r) {
        EXPECT_EQ(list.GetItemText(r, 0), QString(expect[r]));
        // each row keeps its own data
        EXPECT_EQ(list.GetItemData(r) % 1000, list.GetItemText(r, 0).mid(4).toUInt());
    }
    // the selection went with its row
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{1});
    EXPECT_EQ(list.GetItemText(1, 0), QString("row 3"));

    // the common idiom: item data set to the row index, the comparator reads the texts
    // at those rows while the sort runs (rows move only when it is done)
    for (int r = 0; r < 7; ++r) list.SetItemData(r, static_cast<UINT_PTR>(r));
    // Carries the list through the sort's third argument, as the comparator captures nothing.
    struct Ctx {
        CListCtrl* list;
    } ctx{&list};
    auto byText = [](LPARAM a, LPARAM b, LPARAM p) {
        auto* c = reinterpret_cast<Ctx*>(p);
        // Here a and b are row indexes, not keys, so each is looked up in the list as it stood
        // before the sort. The minus sign turns the order round, putting "row 6" first; single
        // digits make text order and number order agree.
        return -c->list->GetItemText(static_cast<int>(a), 0).compare(c->list->GetItemText(static_cast<int>(b), 0));
    };
    ASSERT_TRUE(list.SortItems(byText, reinterpret_cast<UINT_PTR>(&ctx)));
    for (int r = 0; r < 7; ++r) EXPECT_EQ(list.GetItemText(r, 0), QString("row %1").arg(6 - r));
}

// An owner-data report list of 400 x 300 whose rows show their numbers.
void CreateNumberedList(Host& host, CListCtrl& list, DWORD style) {
    host.display = [](LVITEM& item) {
        if (item.mask & LVIF_TEXT) item.pszText = QString("%1").arg(item.iItem);
    };
    ASSERT_TRUE(list.Create(&host, QRect(0, 0, 400, 300), kListId, WS_CHILD | LVS_REPORT | LVS_OWNERDATA | style));
}

TEST(ListOwnerData, DisplayRequestsOnlyForRowsShown) {
    App();
    Host host;
    CListCtrl list;
    ASSERT_TRUE(list.Create(&host, QRect(0, 0, 400, 300), kListId, WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA));
    for (int c = 0; c < 4; ++c) list.InsertColumn(c, QString("c%1").arg(c), LVCFMT_LEFT, 90);
    host.display = [](LVITEM& item) {
        if (item.mask & LVIF_TEXT) item.pszText = QString("%1/%2").arg(item.iItem).arg(item.iSubItem);
    };
    // Attached before the count is set, so the growth from 0 to 100000 rows already happens with
    // the checker in place.
    ModelCheck check(list.GetModel());
    ASSERT_TRUE(list.SetItemCount(100000));
    EXPECT_EQ(list.GetItemCount(), 100000);
    // A row far outside the view can still be read: its text is asked of the parent at the moment
    // of the call.
    EXPECT_EQ(list.GetItemText(77777, 2), QString("77777/2"));
    for (int top : {0, 50000, 99990}) {
        SCOPED_TRACE(top);
        // EnsureVisible scrolls no further than needed, so going straight down to a row would
        // leave it at the bottom. Asking first for the end of the wanted page puts top at the top:
        // with 12 rows a page, 50011 comes into view, and 50000 is then the first row shown. For
        // 99990 the sum is 100001, cut to 99999, and the top row becomes 99988.
        list.EnsureVisible(std::min(top + list.GetCountPerPage() - 1, 99999));
        list.EnsureVisible(top);
        EXPECT_EQ(list.GetTopIndex(), std::min(top, 100000 - list.GetCountPerPage()));
        // Cleared after the scrolling, so that only requests made by the paint itself are judged.
        host.displayRows.clear();
        QImage shot = Render(list);
        ASSERT_FALSE(shot.isNull());
        ASSERT_FALSE(host.displayRows.empty());
        int first = list.GetTopIndex();
        int page = list.GetCountPerPage();
        for (int row : host.displayRows) {
            EXPECT_GE(row, first);
            // One row beyond the full page is allowed, because the view can end with a row that
            // shows only in part.
            EXPECT_LE(row, first + page);
        }
        // Bounds the requests to two for each of the four columns of each row shown: with 12 rows
        // a page that is 13 * 4 * 2 = 104, against 400000 cells in the list.
        EXPECT_LE(host.displayRows.size(), static_cast<size_t>((page + 1) * 4 * 2));
    }
    // rows added at the end, their layout not done yet: the last one is brought into
    // view at once, and the layout then agrees with where the list scrolled
    ASSERT_TRUE(list.SetItemCountEx(120000, LVSICF_NOINVALIDATEALL));
    list.EnsureVisible(119999);
    EXPECT_EQ(list.GetTopIndex(), 120000 - list.GetCountPerPage());
    host.displayRows.clear();
    ASSERT_FALSE(Render(list).isNull());
    EXPECT_EQ(list.GetTopIndex(), 120000 - list.GetCountPerPage());
    ASSERT_FALSE(host.displayRows.empty());
    EXPECT_EQ(*std::max_element(host.displayRows.begin(), host.displayRows.end()), 119999);
    // long answers are cut to the buffer size, as the text buffers were
    host.display = [](LVITEM& item) { item.pszText = QString(600, QChar('x')); };
    EXPECT_EQ(list.GetItemText(5, 0).size(), 259);
    // selection states stay with their index when the count changes
    list.SetItemState(10, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemCountEx(20, LVSICF_NOINVALIDATEALL);
    EXPECT_EQ(list.GetItemState(10, LVIS_SELECTED), LVIS_SELECTED);
    // The count of 20 still contained index 10, but 5 does not, so the selection of that row goes
    // with it.
    list.SetItemCount(5);
    EXPECT_EQ(list.GetSelectedCount(), 0);
    // an owner-data list holds no texts and no rows of its own
    EXPECT_EQ(list.InsertItem(0, "x"), -1);
    EXPECT_FALSE(list.SetItemText(0, 0, "x"));
}

// Columns that fit until the vertical scroll bar comes: rows added past a page bring
// both bars, and the last row brought into view is above the horizontal one.
TEST(ListOwnerData, TheLastRowStaysInSightWhenTheRowsBringBothScrollBars) {
    App();
    Host host;
    CListCtrl list;
    ASSERT_NO_FATAL_FAILURE(CreateNumberedList(host, list, WS_VISIBLE));
    ASSERT_TRUE(list.SetItemCount(2));
    ASSERT_FALSE(Render(list).isNull());
    RunPosted();
    auto* view = qobject_cast<QTreeView*>(list.widget());
    ASSERT_NE(view, nullptr);
    // Measured while two rows need no vertical bar, as the columns are cut to this width. For a
    // width of 396 they take 198 and 194, leaving 4 pixels free, so a vertical bar wider than that
    // makes them overflow and brings the horizontal bar too.
    const int width = view->viewport()->width();
    list.InsertColumn(0, "a", LVCFMT_LEFT, width / 2);
    list.InsertColumn(1, "b", LVCFMT_LEFT, width - width / 2 - 4);
    ASSERT_FALSE(Render(list).isNull());
    RunPosted();
    ASSERT_FALSE(view->horizontalScrollBar()->isVisible());
    // The drop to 2 rows lets the bars go, so 6000 makes them come a second time; 7000 then grows
    // a list that already has them.
    for (int rows : {5000, 2, 6000, 7000}) {
        SCOPED_TRACE(rows);
        ASSERT_TRUE(list.SetItemCountEx(rows, LVSICF_NOINVALIDATEALL));
        list.EnsureVisible(rows - 1);
        // Painting, running the queue and painting again lets the bars and the layout settle
        // before any rectangle is read.
        ASSERT_FALSE(Render(list).isNull());
        RunPosted();
        ASSERT_FALSE(Render(list).isNull());
        QRect r;
        ASSERT_TRUE(list.GetItemRect(rows - 1, &r, LVIR_BOUNDS));
        // GetItemRect answers in the list's coordinates, so the viewport is placed at its position
        // inside the list. The viewport's own rectangle would start at 0,0 and leave out the
        // header above it.
        const QRect area(view->viewport()->pos(), view->viewport()->size());
        EXPECT_LE(r.bottom(), area.bottom()) << "the last row is under the scroll bar";
        EXPECT_GE(r.top(), area.top());
    }
}

// A hidden list (a tab not chosen) takes a scroll without laying out its rows, and
// shows the row when it shows, at the size it has then; a list whose rows changed
// meanwhile keeps its top row.
TEST(ListOwnerData, AHiddenListBringsTheRowIntoViewWhenItShows) {
    struct Case {
        const char* name;
        // The count when the row is asked for, the row itself, and the count just before the show.
        // Equal counts mean no second change; 40100 makes the rows grow after the request.
        int rows, row, rowsWhileHidden;
    };
    for (const Case c : {Case{"last row", 40000, 39999, 40000}, Case{"middle row", 40000, 20000, 40000},
                         Case{"first row", 40000, 0, 40000}, Case{"rows changed", 40000, 30000, 40100}}) {
        SCOPED_TRACE(c.name);
        App();
        Host host;
        CListCtrl list;
        ASSERT_NO_FATAL_FAILURE(CreateNumberedList(host, list, WS_VISIBLE));
        list.InsertColumn(0, "a", LVCFMT_LEFT, 150);
        ASSERT_TRUE(list.SetItemCount(100));
        ASSERT_FALSE(Render(list).isNull());
        RunPosted();
        list.ShowWindow(SW_HIDE);
        ASSERT_TRUE(list.SetItemCountEx(c.rows, LVSICF_NOINVALIDATEALL));
        ASSERT_TRUE(list.EnsureVisible(c.row, FALSE));
        RunPosted();
        // Even while hidden, the list must name a top row whose page contains the requested one.
        // The value is kept for the case in which the rows change.
        const int top = list.GetTopIndex();
        EXPECT_LE(top, c.row);
        EXPECT_GT(top + list.GetCountPerPage(), c.row);
        if (c.rowsWhileHidden != c.rows) {
            ASSERT_TRUE(list.SetItemCountEx(c.rowsWhileHidden, LVSICF_NOINVALIDATEALL));
        }
        // From 300 down to 120 high, fewer rows fit. A top row worked out for the taller page
        // would leave a row at its lower end below the view, so the reveal has to be worked out
        // again at the show.
        list.MoveWindow(QRect(0, 0, 400, 120));  // the pane shrank meanwhile
        list.ShowWindow(SW_SHOW);
        RunPosted();
        ASSERT_FALSE(Render(list).isNull());
        auto* view = qobject_cast<QTreeView*>(list.widget());
        ASSERT_NE(view, nullptr);
        QRect r;
        ASSERT_TRUE(list.GetItemRect(c.row, &r, LVIR_BOUNDS));
        const QRect area(view->viewport()->pos(), view->viewport()->size());
        if (c.rowsWhileHidden == c.rows) {
            EXPECT_LE(r.bottom(), area.bottom()) << "the row is below the view";
            EXPECT_GE(r.top(), area.top()) << "the row is above the view";
        } else {
            EXPECT_EQ(list.GetTopIndex(), top);
        }
    }
}

// A list that has never been shown answers where its rows are in the same terms as its
// top row: the rectangle of a row brought into view and a hit test inside it name that
// row, before any layout of the rows.
TEST(ListOwnerData, ANeverShownListPlacesItsRowsWhereItsTopRowSays) {
    App();
    Host host;
    CListCtrl list;
    ASSERT_NO_FATAL_FAILURE(CreateNumberedList(host, list, 0));
    list.InsertColumn(0, "a", LVCFMT_LEFT, 150);
    ASSERT_TRUE(list.SetItemCountEx(40000, LVSICF_NOINVALIDATEALL));
    ASSERT_TRUE(list.EnsureVisible(30000, FALSE));
    RunPosted();
    const int top = list.GetTopIndex();
    EXPECT_LE(top, 30000);
    QRect first, row;
    ASSERT_TRUE(list.GetItemRect(top, &first, LVIR_BOUNDS));
    ASSERT_TRUE(list.GetItemRect(30000, &row, LVIR_BOUNDS));
    auto* view = qobject_cast<QTreeView*>(list.widget());
    ASSERT_NE(view, nullptr);
    // The viewport's y is its offset within the list, so the top row must begin exactly where the
    // viewport does, not at 0.
    EXPECT_EQ(first.top(), view->viewport()->y()) << "the top row is not at the top of the view";
    // Rows share one height, so the distance follows from the index: with a top row of 29989 and
    // rows 17 high, row 30000 must lie 11 * 17 = 187 pixels further down.
    EXPECT_EQ(row.top() - first.top(), (30000 - top) * first.height());
    EXPECT_EQ(list.HitTest(row.center()), 30000);
}

// The last row asked for while hidden is wholly in sight when the list shows with both
// scroll bars (columns wider than the pane), the horizontal one taking a share of the height.
TEST(ListOwnerData, AHiddenListShowsTheLastRowWhenBothBarsComeAtTheShow) {
    App();
    Host host;
    CListCtrl list;
    ASSERT_NO_FATAL_FAILURE(CreateNumberedList(host, list, 0));
    // Far wider than the pane of 400, so the horizontal bar is sure to be needed once the list
    // shows.
    list.InsertColumn(0, "a", LVCFMT_LEFT, 900);
    ASSERT_TRUE(list.SetItemCountEx(40000, LVSICF_NOINVALIDATEALL));
    ASSERT_TRUE(list.EnsureVisible(39999, FALSE));
    // Run while the list is still hidden, so the request has been dealt with before the show
    // brings the bars and takes away height.
    RunPosted();
    list.ShowWindow(SW_SHOW);
    RunPosted();
    ASSERT_FALSE(Render(list).isNull());
    RunPosted();
    auto* view = qobject_cast<QTreeView*>(list.widget());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->horizontalScrollBar()->isVisible());
    QRect r;
    ASSERT_TRUE(list.GetItemRect(39999, &r, LVIR_BOUNDS));
    const QRect area(view->viewport()->pos(), view->viewport()->size());
    EXPECT_LE(r.bottom(), area.bottom()) << "the last row is cut or below the view";
    EXPECT_GE(r.top(), area.top());
}

// What the program asked of a hidden list last is what it shows: a later scroll or a
// later row to bring into view is not undone by an earlier row's reveal, and a reveal
// is dropped when the rows were replaced meanwhile, even by as many rows.
TEST(ListOwnerData, AHiddenListShowsWhatItWasAskedLast) {
    // What the program does after asking for row 30000: two further scroll requests, and two ways
    // of replacing the rows that end with the same count.
    enum class Then { ScrollUp, EnsureOther, ReplaceRows, DeleteAll };
    struct Case {
        const char* name;
        Then then;
        bool settledFirst;  // the turn after the first request ran before the next step
    };
    for (const Case c : {Case{"a scroll up", Then::ScrollUp, true}, Case{"another row", Then::EnsureOther, true},
                         Case{"another row at once", Then::EnsureOther, false},
                         Case{"rows replaced", Then::ReplaceRows, true},
                         Case{"rows replaced at once", Then::ReplaceRows, false},
                         Case{"cleared and refilled", Then::DeleteAll, true}}) {
        SCOPED_TRACE(c.name);
        App();
        Host host;
        CListCtrl list;
        ASSERT_NO_FATAL_FAILURE(CreateNumberedList(host, list, WS_VISIBLE));
        list.InsertColumn(0, "a", LVCFMT_LEFT, 150);
        ASSERT_TRUE(list.SetItemCount(100));
        ASSERT_FALSE(Render(list).isNull());
        RunPosted();
        QRect r;
        ASSERT_TRUE(list.GetItemRect(0, &r, LVIR_BOUNDS));
        // Taken while the list is still visible and laid out. Scroll counts in pixels, so 1000
        // rows up is -1000 * h.
        const int h = r.height();
        list.ShowWindow(SW_HIDE);
        ASSERT_TRUE(list.SetItemCountEx(40000, LVSICF_NOINVALIDATEALL));
        ASSERT_TRUE(list.EnsureVisible(30000, FALSE));
        if (c.settledFirst) RunPosted();
        switch (c.then) {
            case Then::ScrollUp: ASSERT_TRUE(list.Scroll(QSize(0, -1000 * h))); break;
            case Then::EnsureOther: ASSERT_TRUE(list.EnsureVisible(10, FALSE)); break;
            case Then::ReplaceRows:
                // Going to 39000 and back ends at the 40000 rows there were before, so comparing
                // the counts at the show could not tell that the rows had been replaced.
                ASSERT_TRUE(list.SetItemCountEx(39000, LVSICF_NOINVALIDATEALL));
                ASSERT_TRUE(list.SetItemCountEx(40000, LVSICF_NOINVALIDATEALL));
                break;
            case Then::DeleteAll:
                ASSERT_TRUE(list.DeleteAllItems());
                ASSERT_TRUE(list.SetItemCountEx(40000, LVSICF_NOINVALIDATEALL));
                break;
        }
        RunPosted();
        // Read after the last request and before the pane shrinks. Apart from the case of another
        // row, showing the list must leave this top row as it is.
        const int top = list.GetTopIndex();
        list.MoveWindow(QRect(0, 0, 400, 120));  // the pane shrank meanwhile
        list.ShowWindow(SW_SHOW);
        RunPosted();
        ASSERT_FALSE(Render(list).isNull());
        RunPosted();
        // Row 10 has only to be in view at the smaller size, so its page is checked rather than an
        // exact top row.
        if (c.then == Then::EnsureOther) {
            EXPECT_LE(list.GetTopIndex(), 10);
            EXPECT_GT(list.GetTopIndex() + list.GetCountPerPage(), 10);
        } else {
            EXPECT_EQ(list.GetTopIndex(), top);
        }
    }
}

TEST(ListCustomDraw, ItemAndSubItemStagesReachTheOwnerWithAPainter) {
    App();
    Host host;
    CListCtrl list;
    ASSERT_TRUE(list.Create(&host, QRect(0, 0, 300, 200), kListId, WS_CHILD | WS_VISIBLE | LVS_REPORT));
    list.InsertColumn(0, "a", LVCFMT_LEFT, 100);
    list.InsertColumn(1, "b", LVCFMT_LEFT, 100);
    for (int r = 0; r < 3; ++r) list.InsertItem(r, "x");
    std::vector<std::pair<DWORD, int>> stages;
    // Runs for each custom-draw notification and chooses the answer for that same stage, so one
    // handler leads the list from the whole control down to single cells.
    host.actions[NM_CUSTOMDRAW] = [&](NMHDR* hdr) {
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
        EXPECT_NE(cd->nmcd.dc, nullptr);
        stages.emplace_back(cd->nmcd.dwDrawStage, cd->iSubItem);
        if (cd->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM) && cd->iSubItem == 1 && cd->nmcd.dwItemSpec == 2)
            cd->nmcd.dc->fillRect(cd->nmcd.rc, Qt::red);  // client coordinates
        // Each stage has to be asked for: the answer to the first paint stage requests the item
        // stages, and the answer to an item requests its sub-items. The cell at row 2, column 1
        // answers that the default is to be skipped, or the list's own drawing could cover the
        // red.
        host.answers[NM_CUSTOMDRAW] = cd->nmcd.dwDrawStage == CDDS_PREPAINT ? CDRF_NOTIFYITEMDRAW
                                      : cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT ? CDRF_NOTIFYSUBITEMDRAW
                                      : (cd->iSubItem == 1 && cd->nmcd.dwItemSpec == 2) ? CDRF_SKIPDEFAULT
                                                                                    : CDRF_DODEFAULT;
    };
    QImage shot = Render(list);
    // One stage for the control, one for each of the 3 rows, and 3 * 2 = 6 for the cells.
    EXPECT_EQ(std::count(stages.begin(), stages.end(), std::make_pair(CDDS_PREPAINT, 0)), 1);
    EXPECT_EQ(std::count_if(stages.begin(), stages.end(), [](auto s) { return s.first == CDDS_ITEMPREPAINT; }), 3);
    EXPECT_EQ(std::count_if(stages.begin(), stages.end(), [](auto s) { return s.first == (CDDS_ITEMPREPAINT | CDDS_SUBITEM); }), 6);
    QRect cell;
    ASSERT_TRUE(list.GetSubItemRect(2, 1, LVIR_BOUNDS, &cell));
    EXPECT_EQ(shot.pixelColor(cell.center()), QColor(Qt::red));
}

TEST(ListOwnerDraw, EveryShownRowGoesToDrawItemInClientCoordinates) {
    struct Drawn : CListCtrl {
        std::vector<UINT> rows;
        void DrawItem(DRAWITEMSTRUCT* d) override {
            rows.push_back(d->itemID);
            d->dc->fillRect(d->rcItem, d->itemState & ODS_SELECTED ? Qt::green : Qt::blue);
        }
    };
    App();
    Host host;
    Drawn list;
    ASSERT_TRUE(list.Create(&host, QRect(0, 0, 300, 120), kListId, WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED));
    list.InsertColumn(0, "a", LVCFMT_LEFT, 250);
    for (int r = 0; r < 40; ++r) list.InsertItem(r, "x");
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    QImage shot = Render(list);
    int page = list.GetCountPerPage();
    ASSERT_FALSE(list.rows.empty());
    EXPECT_LE(list.rows.size(), static_cast<size_t>(page + 1));
    // Starting from row 0, rows drawn once each and without gaps give a highest index one below
    // their number: rows 0 to 6 make seven entries. A row drawn twice would make the size too
    // large for that.
    EXPECT_EQ(*std::max_element(list.rows.begin(), list.rows.end()), static_cast<UINT>(list.rows.size() - 1));
    QRect r0, r1;
    ASSERT_TRUE(list.GetItemRect(0, &r0, LVIR_BOUNDS));
    ASSERT_TRUE(list.GetItemRect(1, &r1, LVIR_BOUNDS));
    EXPECT_EQ(shot.pixelColor(r0.center()), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(r1.center()), QColor(Qt::green));
}

TEST(ListHeader, WidthsHeightAndCheckBoxes) {
    App();
    Host host;
    CListCtrl list;
    ASSERT_TRUE(list.Create(&host, QRect(0, 0, 300, 200), kListId, WS_CHILD | WS_VISIBLE | LVS_REPORT));
    list.InsertColumn(0, "a", LVCFMT_LEFT, 60);
    list.InsertColumn(1, "b", LVCFMT_RIGHT, 70);
    CHeaderCtrl* h = list.GetHeaderCtrl();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(list.GetDlgItem(0), h);
    EXPECT_EQ(h->GetItemWidths(), (std::vector<int>{60, 70}));
    EXPECT_FALSE(h->SetItemWidths({10}));  // a different count changes nothing
    EXPECT_TRUE(h->SetItemWidths({80, 90}));
    EXPECT_EQ(list.GetColumnWidth(1), 90);
    h->SetHeight(40);
    EXPECT_EQ(h->GetHeight(), 40);
    QRect row;
    list.InsertItem(0, "x");
    ASSERT_TRUE(list.GetItemRect(0, &row, LVIR_BOUNDS));
    // Rows start below the header, so raising its height must push the first row down to 40 or
    // further.
    EXPECT_GE(row.top(), 40);
    // an image index kept as the owner's check state, and the built-in header check box
    HDITEM item;
    // The mask names the fields that count, both when setting and when reading back; a field it
    // leaves out takes no part in the call.
    item.mask = HDI_IMAGE | HDI_FORMAT;
    item.iImage = 2;
    item.fmt = HDF_CHECKBOX;
    ASSERT_TRUE(h->SetItem(1, &item));
    HDITEM back;
    back.mask = HDI_IMAGE | HDI_FORMAT;
    ASSERT_TRUE(h->GetItem(1, &back));
    EXPECT_EQ(back.iImage, 2);
    EXPECT_TRUE(back.fmt & HDF_CHECKBOX);
    QRect r;
    ASSERT_TRUE(h->GetItemRect(1, &r));
    // Nine pixels in from the item's left edge lies on the check box, not on the rest of the
    // header item.
    MouseDown(*h, QPoint(r.left() + 9, r.center().y()));
    MouseUp(*h, QPoint(r.left() + 9, r.center().y()));
    ASSERT_EQ(host.Of(HDN_ITEMSTATEICONCLICK).size(), 1u);
    ASSERT_TRUE(h->GetItem(1, &back));
    // The test sets no checked bit itself: the header turned it on in response to the click.
    EXPECT_TRUE(back.fmt & HDF_CHECKED);
}

TEST(ListHeader, OwnerDrawnItemsGoToTheSubclassedHeader) {
    struct Header : CHeaderCtrl {
        std::vector<UINT> drawn;
        void DrawItem(DRAWITEMSTRUCT* d) override {
            drawn.push_back(d->itemID);
            d->dc->fillRect(d->rcItem, Qt::cyan);
        }
    };
    App();
    Host host;
    CListCtrl list;
    Header header;
    ASSERT_TRUE(list.Create(&host, QRect(0, 0, 300, 200), kListId, WS_CHILD | WS_VISIBLE | LVS_REPORT));
    list.InsertColumn(0, "a", LVCFMT_LEFT, 100);
    list.InsertColumn(1, "b", LVCFMT_LEFT, 100);
    // Attaches the derived object to the header the list already made, columns included. From here
    // on its DrawItem override is the one that gets called.
    ASSERT_TRUE(header.SubclassDlgItem(0, &list));
    EXPECT_EQ(list.GetHeaderCtrl(), &header);
    HDITEM item;
    item.mask = HDI_FORMAT;
    item.fmt = HDF_OWNERDRAW;
    ASSERT_TRUE(header.SetItem(1, &item));
    QImage shot = Render(list);
    // Only column 1 was given the owner-draw format, so column 0 must not appear, and a single
    // paint must ask for column 1 once.
    EXPECT_EQ(header.drawn, std::vector<UINT>{1});
    QRect r;
    ASSERT_TRUE(header.GetItemRect(1, &r));
    // The item's rectangle is in header coordinates but the picture is of the whole list, so the
    // point is mapped before the pixel is read.
    QPoint inList = header.widget()->mapTo(list.widget(), r.center());
    EXPECT_EQ(shot.pixelColor(inList), QColor(Qt::cyan));
}

TEST(ListModel, PassesTheModelCheckerThroughEdits) {
    App();
    Host host;
    CListCtrl list;
    ASSERT_TRUE(list.Create(&host, QRect(0, 0, 300, 200), kListId, WS_CHILD | WS_VISIBLE | LVS_REPORT));
    ModelCheck check(list.GetModel());
    list.InsertColumn(0, "a");
    // Inserted in front, so "a" moves to column 1. The text set below therefore belongs to "a",
    // and deleting column 0 removes "before".
    list.InsertColumn(0, "before");
    // The remainder keeps each index within the rows present: 0 to 6 append, and from 7 on the
    // rows go in among the first seven, so the model sees insertions in the middle too.
    for (int r = 0; r < 50; ++r) list.InsertItem(r % 7, QString::number(r));
    list.SetItemText(3, 1, "changed");
    list.DeleteColumn(0);
    // Data falling from 50 to 1 makes the ascending sort reverse the whole list, so that rows
    // really move under the checker.
    for (int r = 0; r < 50; ++r) list.SetItemData(r, static_cast<UINT_PTR>(50 - r));
    list.SortItems([](LPARAM a, LPARAM b) { return static_cast<int>(a - b); });
    list.DeleteItem(10);
    list.DeleteAllItems();
    EXPECT_EQ(list.GetItemCount(), 0);
}

}  // namespace
