// The tree: what each click, key and drag sends (with vetoes and the suppressible
// double-click expansion), hit flags that know the state image, stale item handles,
// stable callback sorting, moved items placed again as that sort would place them,
// children made on expansion, the model under the checker.
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeView>

#include "ctl_fixture.h"

using namespace portui;
using namespace uitest;
using namespace ctltest;

namespace {

constexpr UINT kTreeId = 1001;

struct TreeFixture : ::testing::Test {
    Host host;
    CTreeCtrl tree;
    CImageList states;
    HTREEITEM root = nullptr, groupA = nullptr, groupB = nullptr, bus = nullptr, van = nullptr;
    void SetUp() override {
        App();
        ASSERT_TRUE(tree.Create(&host, QRect(10, 10, 360, 280), kTreeId,
                                WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS));
        QImage strip(13 * 4, 13, QImage::Format_ARGB32);
        strip.fill(Qt::darkGreen);
        states.Create(13, 13);
        states.Add(strip);
        tree.SetImageList(&states, TVSIL_STATE);
        Fill();
    }
    void Fill() {
        tree.DeleteAllItems();
        root = tree.InsertItem("Fleet");
        groupA = tree.InsertItem("Group A", root);
        groupB = tree.InsertItem("Group B", root);
        bus = tree.InsertItem("Bus 7", groupA);
        van = tree.InsertItem("Van 2", groupA);
        for (HTREEITEM h : {root, groupA, groupB, bus, van}) tree.SetItemState(h, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
        tree.Expand(root, TVE_EXPAND);
        tree.Expand(groupA, TVE_EXPAND);
        RunPosted();
        host.notes.clear();
    }
    QPoint Label(HTREEITEM h) {
        QRect r;
        EXPECT_TRUE(tree.GetItemRect(h, &r, TRUE)) << "item not shown";
        return r.center();
    }
    QPoint StateIcon(HTREEITEM h) { return Label(h) - QPoint(tree.GetItemRect(h).width() / 2 + 6, 0); }
    QPoint Button(HTREEITEM h) { return StateIcon(h) - QPoint(6 + static_cast<int>(tree.GetIndent()) / 2, 0); }
};

struct TreeCase {
    const char* name;
    std::function<void(TreeFixture&)> setup;  // answers for the parent
    std::function<void(TreeFixture&)> act;
    std::vector<int> codes;  // the notifications that follow, in order
    std::function<void(TreeFixture&)> check;
};

TEST_F(TreeFixture, NotificationTable) {
    const std::vector<TreeCase> cases = {
        {"click on a label selects it", nullptr, [](TreeFixture& f) { ClickAt(f.tree, f.Label(f.bus)); },
         {TVN_SELCHANGING, TVN_SELCHANGED, NM_CLICK},
         [](TreeFixture& f) {
             EXPECT_EQ(f.tree.GetSelectedItem(), f.bus);
             auto sel = f.host.Of(TVN_SELCHANGED);
             EXPECT_EQ(sel[0].action, TVC_BYMOUSE);
             EXPECT_EQ(sel[0].hItem, f.bus);
             auto click = f.host.Of(NM_CLICK)[0];
             EXPECT_EQ(click.hItem, f.bus);
             EXPECT_EQ(click.flags, TVHT_ONITEMLABEL);
             EXPECT_EQ(click.pt, f.Label(f.bus));
         }},
        {"a vetoed selection change", [](TreeFixture& f) { f.host.answers[TVN_SELCHANGING] = 1; },
         [](TreeFixture& f) { ClickAt(f.tree, f.Label(f.van)); }, {TVN_SELCHANGING, NM_CLICK},
         [](TreeFixture& f) { EXPECT_NE(f.tree.GetSelectedItem(), f.van); }},
        {"click on the state image", nullptr, [](TreeFixture& f) { ClickAt(f.tree, f.StateIcon(f.van)); }, {NM_CLICK},
         [](TreeFixture& f) {
             EXPECT_EQ(f.host.Of(NM_CLICK)[0].flags, TVHT_ONITEMSTATEICON);
             EXPECT_EQ(f.host.Of(NM_CLICK)[0].hItem, f.van);
         }},
        {"click on a button expands with notice", nullptr, [](TreeFixture& f) { ClickAt(f.tree, f.Button(f.groupA)); },
         {TVN_ITEMEXPANDING, TVN_ITEMEXPANDED, NM_CLICK},
         [](TreeFixture& f) {
             EXPECT_EQ(f.tree.GetItemState(f.groupA, TVIS_EXPANDED), 0u);  // it was expanded: now collapsed
             EXPECT_EQ(f.host.Of(TVN_ITEMEXPANDING)[0].action, TVE_COLLAPSE);
         }},
        {"a vetoed expansion", [](TreeFixture& f) { f.host.answers[TVN_ITEMEXPANDING] = 1; },
         [](TreeFixture& f) { ClickAt(f.tree, f.Button(f.groupA)); }, {TVN_ITEMEXPANDING, NM_CLICK},
         [](TreeFixture& f) { EXPECT_EQ(f.tree.GetItemState(f.groupA, TVIS_EXPANDED), TVIS_EXPANDED); }},
        {"double click expands by default", nullptr, [](TreeFixture& f) { DoubleClickAt(f.tree, f.Label(f.groupA)); },
         {TVN_SELCHANGING, TVN_SELCHANGED, NM_CLICK, NM_DBLCLK, TVN_ITEMEXPANDING, TVN_ITEMEXPANDED},
         [](TreeFixture& f) { EXPECT_EQ(f.tree.GetItemState(f.groupA, TVIS_EXPANDED), 0u); }},
        {"double click answered nonzero does not expand", [](TreeFixture& f) { f.host.answers[NM_DBLCLK] = 1; },
         [](TreeFixture& f) { DoubleClickAt(f.tree, f.Label(f.groupA)); },
         {TVN_SELCHANGING, TVN_SELCHANGED, NM_CLICK, NM_DBLCLK},
         [](TreeFixture& f) { EXPECT_EQ(f.tree.GetItemState(f.groupA, TVIS_EXPANDED), TVIS_EXPANDED); }},
        {"right click", nullptr, [](TreeFixture& f) { ClickAt(f.tree, f.Label(f.van), Qt::RightButton); }, {NM_RCLICK},
         [](TreeFixture& f) {
             EXPECT_EQ(f.host.Of(NM_RCLICK)[0].hItem, f.van);
             EXPECT_EQ(f.host.Of(NM_RCLICK)[0].pt, f.Label(f.van));
             EXPECT_NE(f.tree.GetSelectedItem(), f.van);  // the owner decides
         }},
        {"begin drag", nullptr,
         [](TreeFixture& f) {
             QPoint p = f.Label(f.bus);
             Mouse(f.tree, QEvent::MouseButtonPress, p, Qt::LeftButton);
             Mouse(f.tree, QEvent::MouseMove, p + QPoint(30, 20), Qt::LeftButton);
             Mouse(f.tree, QEvent::MouseButtonRelease, p + QPoint(30, 20), Qt::LeftButton);
         },
         {TVN_SELCHANGING, TVN_SELCHANGED, TVN_BEGINDRAG},
         [](TreeFixture& f) {
             auto drag = f.host.Of(TVN_BEGINDRAG)[0];
             EXPECT_EQ(drag.hItem, f.bus);
             EXPECT_EQ(drag.pt, f.Label(f.bus));
         }},
        {"key down then the move", [](TreeFixture& f) { f.tree.SelectItem(f.bus); f.host.notes.clear(); },
         [](TreeFixture& f) { PressKey(f.tree, Qt::Key_Down); }, {TVN_KEYDOWN, TVN_SELCHANGING, TVN_SELCHANGED},
         [](TreeFixture& f) {
             EXPECT_EQ(f.host.Of(TVN_KEYDOWN)[0].vk, VK_DOWN);
             EXPECT_EQ(f.tree.GetSelectedItem(), f.van);
             EXPECT_EQ(f.host.Of(TVN_SELCHANGED)[0].action, TVC_BYKEYBOARD);
         }},
        {"the program's selection", nullptr, [](TreeFixture& f) { f.tree.SelectItem(f.groupB); },
         {TVN_SELCHANGING, TVN_SELCHANGED},
         [](TreeFixture& f) { EXPECT_EQ(f.host.Of(TVN_SELCHANGED)[0].action, TVC_UNKNOWN); }},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.answers.clear();
        host.actions.clear();
        Fill();
        if (c.setup) c.setup(*this);
        c.act(*this);
        EXPECT_EQ(host.Codes(), c.codes);
        if (c.check && host.Codes() == c.codes) c.check(*this);
    }
}

TEST_F(TreeFixture, CheckBoxStyleTogglesUnlessTheClickIsTaken) {
    tree.ModifyStyle(0, TVS_CHECKBOXES);
    ClickAt(tree, StateIcon(van));
    EXPECT_EQ(tree.GetItemState(van, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    // a reflected handler that answers 1 keeps the control from toggling (it did its own)
    tree.MapReflect(NM_CLICK, [](NMHDR*, LRESULT* result) {
        *result = 1;
        return TRUE;
    });
    ClickAt(tree, StateIcon(van));
    EXPECT_EQ(tree.GetItemState(van, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    EXPECT_TRUE(host.Of(NM_CLICK).size() == 1u);  // the reflected one never reached the parent
}

TEST_F(TreeFixture, HitTestKnowsEveryPartOfARow) {
    UINT flags = 0;
    EXPECT_EQ(tree.HitTest(Label(bus), &flags), bus);
    EXPECT_EQ(flags, TVHT_ONITEMLABEL);
    EXPECT_EQ(tree.HitTest(StateIcon(bus), &flags), bus);
    EXPECT_EQ(flags, TVHT_ONITEMSTATEICON);
    EXPECT_EQ(tree.HitTest(Button(groupA), &flags), groupA);
    EXPECT_EQ(flags, TVHT_ONITEMBUTTON);
    EXPECT_EQ(tree.HitTest(Label(bus) + QPoint(120, 0), &flags), bus);
    EXPECT_EQ(flags, TVHT_ONITEMRIGHT);
    EXPECT_EQ(tree.HitTest(QPoint(50, 270), &flags), nullptr);
    EXPECT_EQ(flags, TVHT_NOWHERE);
}

TEST_F(TreeFixture, StaleHandlesResolveToNothing) {
    HTREEITEM gone = bus;
    HTREEITEM goneChild = tree.InsertItem("Channel 1", van);
    ASSERT_TRUE(tree.DeleteItem(van));  // with its child
    ASSERT_TRUE(tree.DeleteItem(gone));
    for (HTREEITEM h : {gone, goneChild}) {
        EXPECT_EQ(tree.GetItemText(h), QString());
        EXPECT_FALSE(tree.SetItemText(h, "x"));
        EXPECT_EQ(tree.GetItemData(h), 0u);
        EXPECT_FALSE(tree.SetItemData(h, 5));
        EXPECT_EQ(tree.GetParentItem(h), nullptr);
        EXPECT_EQ(tree.GetNextSiblingItem(h), nullptr);
        EXPECT_EQ(tree.GetChildItem(h), nullptr);
        EXPECT_FALSE(tree.SetItemState(h, 0x3000, TVIS_STATEIMAGEMASK));
        EXPECT_FALSE(tree.Expand(h, TVE_EXPAND));
        EXPECT_FALSE(tree.SelectItem(h));
        EXPECT_FALSE(tree.DeleteItem(h));
        EXPECT_EQ(tree.InsertItem("child of nothing", h), nullptr);
    }
    EXPECT_EQ(tree.GetCount(), 3);
    // many later items never take an old handle's place
    std::vector<HTREEITEM> made;
    for (int i = 0; i < 3000; ++i) {
        HTREEITEM h = tree.InsertItem("x", groupB);
        EXPECT_NE(h, gone);
        EXPECT_NE(h, goneChild);
        if (i % 2) tree.DeleteItem(h);
        else made.push_back(h);
    }
    EXPECT_EQ(tree.GetItemText(gone), QString());
    // a handle of another tree names nothing here
    CTreeCtrl other;
    ASSERT_TRUE(other.Create(&host, QRect(0, 0, 100, 100), kTreeId + 1, WS_CHILD));
    EXPECT_EQ(other.GetItemText(groupA), QString());
    EXPECT_FALSE(other.DeleteItem(groupA));
    EXPECT_EQ(tree.GetItemText(groupA), QString("Group A"));
}

TEST_F(TreeFixture, StepsAndCallbackSortKeepDataAndOrderOfEquals) {
    // children carry (key, original index); equal keys keep their order
    tree.DeleteItem(bus);
    tree.DeleteItem(van);
    const int keys[] = {2, 1, 2, 0, 1};
    for (int i = 0; i < 5; ++i) tree.SetItemData(tree.InsertItem(QString("v%1").arg(i), groupA), static_cast<UINT_PTR>(keys[i] * 10 + i));
    TVSORTCB sort;
    sort.hParent = groupA;
    sort.lParam = 10;
    sort.lpfnCompare = [](LPARAM a, LPARAM b, LPARAM div) { return static_cast<int>(a / div - b / div); };
    ASSERT_TRUE(tree.SortChildrenCB(&sort));
    std::vector<QString> order;
    for (HTREEITEM h = tree.GetChildItem(groupA); h; h = tree.GetNextSiblingItem(h)) {
        order.push_back(tree.GetItemText(h));
        EXPECT_EQ(static_cast<int>(tree.GetItemData(h) % 10), tree.GetItemText(h).mid(1).toInt());
        EXPECT_EQ(tree.GetParentItem(h), groupA);
    }
    EXPECT_EQ(order, (std::vector<QString>{"v3", "v1", "v4", "v0", "v2"}));
    HTREEITEM last = tree.GetNextItem(tree.GetChildItem(groupA), TVGN_NEXT);
    EXPECT_EQ(tree.GetPrevSiblingItem(last), tree.GetChildItem(groupA));
    EXPECT_EQ(tree.GetNextVisibleItem(groupA), tree.GetChildItem(groupA));
    EXPECT_EQ(tree.GetNextItem(nullptr, TVGN_ROOT), root);
}

// Children whose keys changed are placed again alone: the order is the one a stable
// sort of the whole group gives, the view shows it row for row, and the items keep
// their selection, expansion and check state.
TEST_F(TreeFixture, PlacingMovedItemsGivesTheStableSortOrder) {
    constexpr int kChildren = 40;
    // item data: key x 1000 + a number of its own; the comparator reads the key alone
    auto keyOf = [](UINT_PTR data) { return static_cast<int>(data / 1000); };
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> changes;  // (child by its number, new key)
        bool foreign = false;                      // a stale handle and another parent's item too
    } cases[] = {
        {"one moves up to the front", {{37, 0}}},
        {"one moves down to the end", {{2, 99}}},
        {"one moves into the middle", {{0, 10}}},
        {"equal key from above lands before the run", {{1, 12}}},
        {"equal key from below lands after the run", {{38, 12}}},
        {"a key that did not change stays", {{20, 20}}},
        {"two swap places", {{5, 18}, {36, 1}}},
        {"two land on the same place", {{39, 4}, {0, 4}}},
        {"a selected, an expanded and a checked one move", {{10, 0}, {11, 98}, {12, 50}}},
        {"many at once", {}},
        {"others are passed over", {{3, 17}}, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill();
        ModelCheck check(tree.GetModel());
        tree.DeleteItem(bus);
        tree.DeleteItem(van);
        std::map<int, HTREEITEM> child;
        for (int i = 0; i < kChildren; ++i) {  // keys 0, 0, 1, 1, 2, ... in order
            child[i] = tree.InsertItem(QString("c%1").arg(i), groupA);
            tree.SetItemData(child[i], static_cast<UINT_PTR>((i / 2) * 2 * 1000 + i));
        }
        // one selected, one expanded with a child of its own, one checked
        tree.SelectItem(child[10]);
        const HTREEITEM grandchild = tree.InsertItem("inner", child[11]);
        tree.Expand(child[11], TVE_EXPAND);
        tree.SetItemState(child[12], INDEXTOSTATEIMAGEMASK(2), TVIS_STATEIMAGEMASK);
        RunPosted();
        if (c.changes.empty())
            for (int i = 0; i < 24; ++i) c.changes.emplace_back((i * 7) % kChildren, (i * 13) % 31);
        std::vector<HTREEITEM> moved;
        for (auto [i, key] : c.changes) {
            tree.SetItemData(child[i], static_cast<UINT_PTR>(key * 1000 + i));
            moved.push_back(child[i]);
        }
        // the order a stable sort gives, from the order before
        std::vector<HTREEITEM> expected;
        for (HTREEITEM h = tree.GetChildItem(groupA); h; h = tree.GetNextSiblingItem(h)) expected.push_back(h);
        std::stable_sort(expected.begin(), expected.end(), [&](HTREEITEM a, HTREEITEM b) {
            return keyOf(tree.GetItemData(a)) < keyOf(tree.GetItemData(b));
        });
        if (c.foreign) {
            const HTREEITEM gone = tree.InsertItem("gone", groupA);
            tree.DeleteItem(gone);
            moved.push_back(gone);
            moved.push_back(groupB);
            moved.push_back(moved.front());  // twice
        }
        TVSORTCB sort;
        sort.hParent = groupA;
        sort.lParam = 1000;
        sort.lpfnCompare = [](LPARAM a, LPARAM b, LPARAM div) { return static_cast<int>(a / div - b / div); };
        ASSERT_TRUE(tree.SortMovedCB(&sort, moved.data(), static_cast<int>(moved.size())));
        std::vector<HTREEITEM> order;
        for (HTREEITEM h = tree.GetChildItem(groupA); h; h = tree.GetNextSiblingItem(h)) order.push_back(h);
        EXPECT_EQ(order, expected);
        RunPosted();
        // the view shows the same order: rows top to bottom, the inner item under its own
        const QModelIndex parentIndex = tree.GetModel()->index(0, 0, tree.GetModel()->index(0, 0));  // Group A
        ASSERT_EQ(tree.GetModel()->rowCount(parentIndex), kChildren);
        int lastTop = -1;
        for (size_t r = 0; r < order.size(); ++r) {
            EXPECT_EQ(tree.GetModel()->index(static_cast<int>(r), 0, parentIndex).data(Qt::DisplayRole).toString(),
                      tree.GetItemText(order[r]));
            QRect rect;
            ASSERT_TRUE(tree.GetItemRect(order[r], &rect, FALSE));
            EXPECT_GT(rect.top(), lastTop) << r;
            lastTop = rect.top();
            if (order[r] == child[11]) {
                QRect inner;
                ASSERT_TRUE(tree.GetItemRect(grandchild, &inner, FALSE));
                EXPECT_EQ(inner.top(), rect.bottom() + 1);
                lastTop = inner.top();
            }
        }
        EXPECT_EQ(tree.GetSelectedItem(), child[10]);
        EXPECT_EQ(tree.GetItemState(child[10], TVIS_SELECTED), TVIS_SELECTED);
        EXPECT_EQ(tree.GetItemState(child[11], TVIS_EXPANDED), TVIS_EXPANDED);
        EXPECT_EQ(tree.GetItemState(child[12], TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
        EXPECT_EQ(tree.GetCount(), 3 + kChildren + 1);
    }
}

TEST_F(TreeFixture, ChildOrderTakesExactlyTheChildren) {
    const HTREEITEM third = tree.InsertItem("Truck 1", groupA);
    ModelCheck check(tree.GetModel());
    tree.SelectItem(van);
    const std::vector<HTREEITEM> before{bus, van, third};
    auto children = [&] {
        std::vector<HTREEITEM> v;
        for (HTREEITEM h = tree.GetChildItem(groupA); h; h = tree.GetNextSiblingItem(h)) v.push_back(h);
        return v;
    };
    const HTREEITEM gone = tree.InsertItem("gone", groupB);
    tree.DeleteItem(gone);
    const std::vector<std::vector<HTREEITEM>> refused{
        {bus, van}, {bus, van, third, third}, {bus, van, van}, {bus, van, groupB}, {bus, van, gone}, {}};
    for (const auto& items : refused) {
        EXPECT_FALSE(tree.SetChildOrder(groupA, items.data(), static_cast<int>(items.size())));
        EXPECT_EQ(children(), before);
    }
    const std::vector<HTREEITEM> wanted{third, bus, van};
    ASSERT_TRUE(tree.SetChildOrder(groupA, wanted.data(), 3));
    EXPECT_EQ(children(), wanted);
    EXPECT_EQ(tree.GetSelectedItem(), van);
    EXPECT_EQ(tree.GetNextSiblingItem(bus), van);
    EXPECT_EQ(tree.GetPrevSiblingItem(bus), third);
}

TEST_F(TreeFixture, ChildrenMadeWhenExpandedAndBatchesComeBack) {
    // a vehicle shows a button before its channels exist; the owner makes them on demand
    TVINSERTSTRUCT ins;
    ins.hParent = groupB;
    ins.item.mask = TVIF_TEXT | TVIF_CHILDREN;
    ins.item.pszText = "Truck 5";
    ins.item.cChildren = 1;
    HTREEITEM truck = tree.InsertItem(&ins);
    EXPECT_TRUE(tree.ItemHasChildren(truck));
    EXPECT_EQ(tree.GetChildItem(truck), nullptr);
    host.actions[TVN_ITEMEXPANDING] = [&](NMHDR* hdr) {
        auto* nm = reinterpret_cast<NMTREEVIEW*>(hdr);
        if (nm->action == TVE_EXPAND && !tree.GetChildItem(nm->itemNew.hItem))
            for (int c = 0; c < 4; ++c) tree.InsertItem(QString("CH%1").arg(c + 1), nm->itemNew.hItem);
    };
    tree.Expand(groupB, TVE_EXPAND);
    tree.Expand(truck, TVE_EXPAND);  // the first expansion tells the owner
    EXPECT_EQ(tree.GetItemText(tree.GetChildItem(truck)), QString("CH1"));
    EXPECT_EQ(tree.GetItemState(truck, TVIS_EXPANDED), TVIS_EXPANDED);
    // a big fill in one go: the view comes back with expansion and caret as they were
    ModelCheck check(tree.GetModel());
    tree.SelectItem(truck);
    for (int i = 0; i < 500; ++i) tree.InsertItem(QString("extra %1").arg(i), groupA);
    EXPECT_EQ(tree.GetCount(), 5 + 1 + 4 + 500);
    RunPosted();
    QRect r;
    EXPECT_TRUE(tree.GetItemRect(tree.GetChildItem(truck), &r, TRUE));  // shown: its vehicle stayed expanded
    EXPECT_EQ(tree.GetSelectedItem(), truck);
    EXPECT_EQ(tree.GetModel()->rowCount(), 1);
}

// A fill far larger than a turn's layout: its open branches are opened again a share a
// turn, parents first; a branch closed or deleted meanwhile stays so; the caret comes
// back; a reading of the rows (an item's rectangle) finds every branch open at once.
TEST_F(TreeFixture, ALargeFillOpensItsBranchesAgainAShareATurn) {
    QAbstractItemModel* model = tree.GetModel();
    auto* view = qobject_cast<QTreeView*>(tree.widget());
    ASSERT_NE(view, nullptr);
    tree.Expand(root, TVE_EXPAND);
    tree.Expand(groupA, TVE_EXPAND);
    RunPosted();
    std::vector<HTREEITEM> groups;
    for (int g = 0; g < 30; ++g) {
        HTREEITEM grp = tree.InsertItem(QString("G%1").arg(g), groupA);
        for (int v = 0; v < 1000; ++v) tree.InsertItem(QString("V%1").arg(v), grp);
        tree.Expand(grp, TVE_EXPAND);
        groups.push_back(grp);
    }
    const HTREEITEM lastVehicle = tree.GetChildItem(groups.back());
    tree.SelectItem(lastVehicle);
    ASSERT_EQ(model->rowCount(), 0) << "a fill this large comes back in one reset";
    // the index of a group in the view, by its name under group A
    auto indexOf = [&](int g) {
        const QModelIndex a = model->index(0, 0, model->index(0, 0));
        for (int r = 0; r < model->rowCount(a); ++r)
            if (model->index(r, 0, a).data().toString() == QString("G%1").arg(g)) return model->index(r, 0, a);
        return QModelIndex();
    };
    view->repaint();  // the paint brings the model back: the first share opens now
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_TRUE(view->isExpanded(indexOf(0)));
    EXPECT_FALSE(view->isExpanded(indexOf(29))) << "not every branch in the reset's turn";
    tree.Expand(groups[20], TVE_COLLAPSE);
    tree.DeleteItem(groups[25]);
    ASSERT_TRUE(RunUntil([&] { return view->isExpanded(indexOf(29)); }, 5000));
    for (int g = 0; g < 30; ++g) {
        if (g == 25) continue;
        SCOPED_TRACE(g);
        EXPECT_EQ(view->isExpanded(indexOf(g)), g != 20);
        EXPECT_EQ(tree.GetItemState(groups[size_t(g)], TVIS_EXPANDED), g != 20 ? UINT(TVIS_EXPANDED) : 0u);
    }
    EXPECT_EQ(tree.GetSelectedItem(), lastVehicle);
    EXPECT_EQ(view->currentIndex().data().toString(), QString("V0"));
    EXPECT_EQ(view->currentIndex().parent().data().toString(), QString("G29"));
    // another large fill: an item's rectangle asked at once is there
    for (int v = 0; v < 1000; ++v) tree.InsertItem(QString("W%1").arg(v), groups[3]);
    ASSERT_EQ(model->rowCount(), 0);
    QRect r;
    EXPECT_TRUE(tree.GetItemRect(tree.GetChildItem(groups.back()), &r, TRUE));
    EXPECT_TRUE(view->isExpanded(indexOf(29)));
}

// While a large fill's branches are still being opened again, the operator acts on the
// tree as it shows it: a key moves the caret from where it is in the whole tree, an
// item chosen comes into sight, and a branch closed and opened again shows its open
// branches as they were.
struct LargeFillTree : TreeFixture {
    std::vector<HTREEITEM> groups;
    QTreeView* view = nullptr;
    void SetUp() override {
        TreeFixture::SetUp();
        view = qobject_cast<QTreeView*>(tree.widget());
        ASSERT_NE(view, nullptr);
        for (int g = 0; g < 30; ++g) {
            HTREEITEM grp = tree.InsertItem(QString("G%1").arg(g), groupA);
            for (int v = 0; v < 1000; ++v) tree.InsertItem(QString("V%1").arg(v), grp);
            tree.Expand(grp, TVE_EXPAND);
            groups.push_back(grp);
        }
    }
    // the model back and the first share opened, the rest still to come
    void BackAndPartlyOpen() {
        ASSERT_EQ(tree.GetModel()->rowCount(), 0) << "a fill this large comes back in one reset";
        ASSERT_FALSE(Render(tree).isNull());  // the paint brings the model back
        ASSERT_EQ(tree.GetModel()->rowCount(), 1);
        const QModelIndex a = view->model()->index(0, 0, view->model()->index(0, 0));
        ASSERT_FALSE(view->isExpanded(view->model()->index(view->model()->rowCount(a) - 1, 0, a))) << "all open at once";
    }
    HTREEITEM Child(HTREEITEM parent, int k) {
        HTREEITEM c = tree.GetChildItem(parent);
        while (c && k-- > 0) c = tree.GetNextSiblingItem(c);
        return c;
    }
};

TEST_F(LargeFillTree, AKeyRightAfterTheFillMovesFromTheCaret) {
    const HTREEITEM from = Child(groups.back(), 0);
    tree.SelectItem(from);
    BackAndPartlyOpen();
    tree.widget()->setFocus();
    PressKey(tree, Qt::Key_Down);
    EXPECT_EQ(tree.GetSelectedItem(), Child(groups.back(), 1));
    PressKey(tree, Qt::Key_Up);
    PressKey(tree, Qt::Key_Up);
    EXPECT_EQ(tree.GetSelectedItem(), groups.back());
}

TEST_F(LargeFillTree, AnItemChosenRightAfterTheFillIsInSight) {
    BackAndPartlyOpen();
    const HTREEITEM chosen = Child(groups[28], 500);
    ASSERT_TRUE(tree.SelectItem(chosen));
    RunPosted();
    QRect r;
    ASSERT_TRUE(tree.GetItemRect(chosen, &r, FALSE));
    const QRect client = tree.GetClientRect();
    EXPECT_TRUE(client.contains(r.center())) << r.top() << " in " << client.height();
    // a look at the first row shown: placed at the top, and it stays there
    const HTREEITEM top = Child(groups[27], 10);
    ASSERT_TRUE(tree.Select(top, TVGN_FIRSTVISIBLE));
    RunPosted();
    EXPECT_EQ(tree.GetFirstVisibleItem(), top);
}

TEST_F(LargeFillTree, ABranchClosedAndOpenedAgainShowsItsOpenBranches) {
    BackAndPartlyOpen();
    tree.Expand(groupA, TVE_COLLAPSE);
    RunPosted();  // the opening goes on while the branch is closed
    tree.Expand(groupA, TVE_EXPAND);
    RunPosted();
    for (int g : {0, 15, 29}) {
        SCOPED_TRACE(g);
        ASSERT_EQ(tree.GetItemState(groups[size_t(g)], TVIS_EXPANDED), UINT(TVIS_EXPANDED));
        QRect r;
        EXPECT_TRUE(tree.GetItemRect(Child(groups[size_t(g)], 3), &r, TRUE)) << "its rows are not shown";
    }
}

TEST_F(TreeFixture, CustomDrawGetsTheItemItsColoursAndAPainter) {
    tree.SetItemColor(van, RGB(200, 0, 0));
    tree.SetItemBkColor(bus, RGB(0, 0, 200));
    std::map<HTREEITEM, COLORREF> text;
    int prepaints = 0;
    host.actions[NM_CUSTOMDRAW] = [&](NMHDR* hdr) {
        auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(hdr);
        ASSERT_NE(cd->nmcd.dc, nullptr);
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) ++prepaints;
        auto item = reinterpret_cast<HTREEITEM>(cd->nmcd.dwItemSpec);
        if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            text[item] = cd->clrText;
            if (item == groupB) cd->nmcd.dc->fillRect(cd->nmcd.rc, Qt::magenta);  // drawn by the owner
        }
        host.answers[NM_CUSTOMDRAW] = cd->nmcd.dwDrawStage == CDDS_PREPAINT ? CDRF_NOTIFYITEMDRAW
                                      : item == groupB                      ? CDRF_SKIPDEFAULT
                                                                            : CDRF_DODEFAULT;
    };
    QImage shot = Render(tree);
    EXPECT_EQ(prepaints, 1);
    EXPECT_EQ(text.size(), 5u);
    EXPECT_EQ(text[van], RGB(200, 0, 0));
    EXPECT_EQ(text[bus], CLR_DEFAULT);
    QRect r;
    ASSERT_TRUE(tree.GetItemRect(groupB, &r, FALSE));
    EXPECT_EQ(shot.pixelColor(r.center()), QColor(Qt::magenta));
    ASSERT_TRUE(tree.GetItemRect(bus, &r, TRUE));
    EXPECT_EQ(shot.pixelColor(r.left() + 1, r.center().y()), QColor(0, 0, 200));
}

TEST(TreeScroll, PositionKeptAcrossAResortAndSetBackByThumbTrack) {
    App();
    Host host;
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(&host, QRect(0, 0, 200, 200), kTreeId, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS));
    HTREEITEM group = tree.InsertItem("Group");
    std::vector<HTREEITEM> items;
    for (int i = 0; i < 300; ++i) {
        items.push_back(tree.InsertItem(QString("v%1").arg(i, 3, 10, QChar('0')), group));
        tree.SetItemData(items.back(), static_cast<UINT_PTR>(300 - i));
    }
    tree.Expand(group, TVE_EXPAND);
    EXPECT_EQ(tree.SetScrollPos(SB_VERT, 100), 0);
    EXPECT_EQ(tree.GetScrollPos(SB_VERT), 100);
    EXPECT_EQ(tree.GetFirstVisibleItem(), items[99]);  // row 0 is the group
    // the device pane's re-sort: remember, sort, put the position back by thumb track
    int pos = tree.GetScrollPos(SB_VERT);
    TVSORTCB sort;
    sort.hParent = group;
    sort.lpfnCompare = [](LPARAM a, LPARAM b, LPARAM) { return static_cast<int>(a - b); };
    ASSERT_TRUE(tree.SortChildrenCB(&sort));
    tree.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, static_cast<unsigned>(pos)), 0);
    EXPECT_EQ(tree.GetScrollPos(SB_VERT), 100);
    EXPECT_EQ(tree.GetChildItem(group), items.back());
    EXPECT_TRUE(tree.EnsureVisible(items.front()));
    QRect r;
    EXPECT_TRUE(tree.GetItemRect(items.front(), &r, TRUE));
    EXPECT_TRUE(tree.GetClientRect().contains(r.center()));
}

// A deep item brought into view, which brings the horizontal scroll bar, is not left
// under that bar.
TEST_F(TreeFixture, ADeepItemBroughtIntoViewStaysAboveTheScrollBarItBrought) {
    HTREEITEM deep = van;
    for (int i = 0; i < 14; ++i) deep = tree.InsertItem(QStringLiteral("Depot level %1").arg(i), deep);
    for (int i = 0; i < 300; ++i) tree.InsertItem(QStringLiteral("v%1").arg(i), deep);
    const HTREEITEM last = tree.InsertItem(QStringLiteral("Vehicle 5000 with a rather long name of its own"), deep);
    RunPosted();
    auto* view = qobject_cast<QAbstractScrollArea*>(tree.widget());
    ASSERT_TRUE(view);
    ASSERT_FALSE(view->horizontalScrollBar()->isVisible()) << "the bar is to come with the item";
    tree.EnsureVisible(last);
    RunPosted();
    QRect r;
    ASSERT_TRUE(tree.GetItemRect(last, &r, FALSE));
    EXPECT_TRUE(view->horizontalScrollBar()->isVisible());
    EXPECT_GE(r.top(), 0);
    EXPECT_LE(r.bottom(), view->viewport()->geometry().bottom());
}

TEST(TreeModel, PassesTheModelCheckerThroughEdits) {
    App();
    Host host;
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(&host, QRect(0, 0, 200, 200), kTreeId, WS_CHILD | WS_VISIBLE | TVS_LINESATROOT));
    ModelCheck check(tree.GetModel());
    HTREEITEM a = tree.InsertItem("a");
    HTREEITEM b = tree.InsertItem("b", TVI_ROOT, TVI_FIRST);
    for (int i = 0; i < 10; ++i) tree.InsertItem(QString::number(9 - i), a);
    tree.InsertItem("m", a, TVI_SORT);
    tree.Expand(a, TVE_EXPAND);
    tree.SortChildren(a);
    EXPECT_EQ(tree.GetItemText(tree.GetChildItem(a)), QString("0"));
    tree.SetItemText(b, "B");
    tree.DeleteItem(tree.GetChildItem(a));
    tree.DeleteItem(b);
    for (int i = 0; i < 100; ++i) tree.InsertItem("many", a);  // past the per-turn limit: one reset
    RunPosted();
    tree.DeleteAllItems();
    EXPECT_EQ(tree.GetCount(), 0);
}

}  // namespace

// Selecting or bringing a deep item into view leaves the start of its name in sight:
// the tree is scrolled sideways no further than that, and back for a shallow one.
TEST_F(TreeFixture, ASelectedItemsNameIsReadFromItsStart) {
    HTREEITEM deep = van;
    for (int i = 0; i < 14; ++i) deep = tree.InsertItem(QStringLiteral("Depot level %1").arg(i), deep);
    const HTREEITEM last = tree.InsertItem(QStringLiteral("Vehicle 11349 with a rather long name of its own"), deep);
    struct Step {
        const char* what;
        std::function<void()> act;
        HTREEITEM item;
    };
    const Step steps[] = {
        {"select the deepest", [&] { tree.SelectItem(last); }, last},
        {"select a shallow one", [&] { tree.SelectItem(bus); }, bus},
        {"bring the deepest into view", [&] { tree.EnsureVisible(last); }, last},
        {"the root made current", [&] { tree.SelectItem(root); }, root},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        RunPosted();
        QRect label;
        ASSERT_TRUE(tree.GetItemRect(s.item, &label, TRUE));
        EXPECT_GE(label.left(), 0) << "the name starts left of the tree's edge";
        EXPECT_LT(label.left(), tree.GetClientRect().width() / 2) << "the tree is scrolled further than the name";
    }
}

// A chosen item is in sight at any depth in a tree as narrow as the device pane
// (245 px): deep enough, its row starts past the column's right edge, and choosing
// it still widens the column and scrolls sideways to the start of its name.
TEST(TreeScroll, AChosenItemIsInSightAtAnyDepthInThePanesWidth) {
    App();
    struct Case {
        int depth;
        bool select;  // else only brought into view
    };
    const Case cases[] = {{0, true}, {5, true}, {11, true}, {13, true}, {13, false}, {20, true}, {40, true}, {40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << (c.select ? " selected" : " brought into view"));
        Host host;
        CTreeCtrl tree;
        ASSERT_TRUE(tree.Create(&host, QRect(0, 0, 245, 400), kTreeId,
                                WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS));
        HTREEITEM parent = tree.InsertItem("Fleet");
        for (int i = 0; i < 200; ++i) tree.InsertItem(QStringLiteral("Bus %1").arg(i), parent);
        for (int i = 0; i < c.depth; ++i) parent = tree.InsertItem(QStringLiteral("Depot %1").arg(i), parent);
        for (int i = 0; i < 50; ++i) tree.InsertItem(QStringLiteral("Van %1").arg(i), parent);
        const HTREEITEM item = tree.InsertItem(QStringLiteral("Vehicle 11349"), parent);
        RunPosted();
        if (c.select)
            tree.SelectItem(item);
        else
            tree.EnsureVisible(item);
        RunPosted();
        auto* view = qobject_cast<QAbstractScrollArea*>(tree.widget());
        ASSERT_TRUE(view);
        const QRect client = view->viewport()->geometry();  // where the item rectangles are measured
        QRect label;
        if (!tree.GetItemRect(item, &label, TRUE)) {
            ADD_FAILURE() << "the item is not shown";
            continue;
        }
        EXPECT_GE(label.top(), client.top());
        EXPECT_LE(label.bottom(), client.bottom());
        EXPECT_GE(label.left(), client.left()) << "the name starts left of the tree's edge";
        EXPECT_LT(label.left(), client.left() + client.width() / 2) << "the name starts far to the right";
        EXPECT_GT(label.width(), 0) << "the row shows no text";
        EXPECT_EQ(tree.HitTest(label.center()), item) << "what is under the name is another item";
    }
}

// A row deeper than the column is wide is still a row on the screen: its rectangle is
// known and a click on it finds it, before anything scrolled sideways.
TEST(TreeScroll, RowsDeeperThanTheColumnHaveTheirRectangles) {
    App();
    Host host;
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(&host, QRect(0, 0, 245, 600), kTreeId, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT));
    std::vector<HTREEITEM> chain{tree.InsertItem("Fleet")};
    for (int i = 0; i < 20; ++i) chain.push_back(tree.InsertItem(QStringLiteral("Depot %1").arg(i), chain.back()));
    for (HTREEITEM h : chain) tree.Expand(h, TVE_EXPAND);
    RunPosted();
    for (size_t depth = 0; depth < chain.size(); ++depth) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        QRect row;
        ASSERT_TRUE(tree.GetItemRect(chain[depth], &row, FALSE));
        EXPECT_EQ(tree.HitTest(QPoint(row.left() + 5, row.center().y())), chain[depth]);
    }
}
