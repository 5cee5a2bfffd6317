// The check-state trees: ticking by mouse and key, propagation down to the items with a
// box and up to the ancestors, the messages each tree sends, and the drag source.
#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>

#include <cstdlib>
#include <cstring>

#include "foundation/controls/check_tree_ctrl.h"
#include "port/ui/testing/uitest.h"

using namespace portui;
using namespace fdui;

namespace {

// Each test builds a fresh Fixture: a Parent window that records the messages mapped in it, and
// under it a tree of nine items. The state image index of an item stands for its box: 0 is no box,
// 1 unticked, 2 partly ticked, 3 ticked. Tests change items through SetItemCheck, mouse events or
// key presses, then read back the indexes and the recorded messages. Click runs the posted queue
// before it returns, so late results are in place when a test looks.
constexpr UINT kCheckMsg = WM_USER + 10, kClickMsg = WM_USER + 11, kRClickMsg = WM_USER + 12,
               kDragMsg = WM_USER + 13;

// The meaning of l depends on the message: the new state index for a check, 1 or 0 for a click on
// the box or on the label, the address of a CDGTreeDragRequest for a drag.
struct Sent {
    UINT message;
    WPARAM w;
    LPARAM l;
};

// The handlers capture this, so the window must stay where it was built. Fixture declares it
// before the tree, which makes it outlive the tree.
class Parent : public CWnd {
public:
    Parent() {
        // Qt needs its application object before the first widget exists, so this comes ahead of
        // Create.
        uitest::App();
        Create(nullptr, QRect(0, 0, 400, 400), 0, WS_VISIBLE);
        for (UINT m : {kCheckMsg, kClickMsg, kRClickMsg})
            MapMessage(m, [this, m](WPARAM w, LPARAM l) {
                sent.push_back({m, w, l});
                return m == kRClickMsg ? 5 : 0;
            });
        MapMessage(kDragMsg, [this](WPARAM w, LPARAM l) {
            sent.push_back({kDragMsg, w, l});
            auto* req = reinterpret_cast<CDGTreeDragRequest*>(l);
            // The buffer is filled even when the drag is then refused, so that both outcomes have
            // something to free. It comes from malloc and therefore has to be released with free.
            // The eight bytes have no terminating zero; size alone gives their length.
            req->data = std::malloc(8);
            std::memcpy(req->data, "vehicle7", 8);
            req->size = 8;
            req->format = RegisterClipboardFormat("FleetDeskVehicle");
            return refuseDrag ? 1 : 0;
        });
    }
    // Returns copies in order of arrival, so a result stays usable after sent is cleared. It is
    // empty if the message did not come, hence the size checks before indexing.
    std::vector<Sent> Of(UINT m) const {
        std::vector<Sent> r;
        for (const Sent& s : sent)
            if (s.message == m) r.push_back(s);
        return r;
    }
    std::vector<Sent> sent;
    bool refuseDrag = false;
};

// Fleet
//   Group A:  Bus 1, Bus 2, Bus 3 (Bus 3 has a channel item without a box)
//   Group B:  Van 1
//   Note (no box)
template <class Tree>
struct Fixture {
    Parent parent;
    Tree tree;
    CImageList states;
    HTREEITEM fleet, groupA, groupB, bus1, bus2, bus3, channel, van1, note;
    Fixture() {
        tree.Create(&parent, QRect(0, 0, 380, 380), 1300, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT);
        // The strip is 64 by 16 pixels and is cut into four images of 16, one for each index from
        // 0 to 3.
        QImage strip(16 * 4, 16, QImage::Format_ARGB32);
        strip.fill(Qt::darkBlue);
        states.Create(16, 16);
        states.Add(strip);
        tree.SetImageList(&states, TVSIL_STATE);
        tree.m_uCheckMsg = kCheckMsg;
        fleet = Add("Fleet", TVI_ROOT);
        groupA = Add("Group A", fleet);
        bus1 = Add("Bus 1", groupA);
        bus2 = Add("Bus 2", groupA);
        bus3 = Add("Bus 3", groupA);
        channel = Add("CH1", bus3, 0);
        groupB = Add("Group B", fleet);
        van1 = Add("Van 1", groupB);
        note = Add("Note", fleet, 0);
        // Items under a collapsed parent have no row on the screen, so the parents are opened to
        // let the mouse tests find them.
        for (HTREEITEM h : {fleet, groupA, groupB, bus3}) tree.Expand(h, TVE_EXPAND);
        uitest::RunPosted();
    }
    // Index 1 gives an unticked box, 0 an item without one. The state is set with SetItemState,
    // not SetItemCheck; the message counts in the tests rely on building the tree sending no check
    // message.
    HTREEITEM Add(const char* text, HTREEITEM under, int index = 1) {
        HTREEITEM h = tree.InsertItem(text, under);
        tree.SetItemState(h, INDEXTOSTATEIMAGEMASK(index), TVIS_STATEIMAGEMASK);
        return h;
    }
    // Undoes INDEXTOSTATEIMAGEMASK, which keeps the index in bits 12 to 15: ticked is 0x3000, and
    // shifted down by 12 it is 3.
    int Index(HTREEITEM h) { return static_cast<int>(tree.GetItemState(h, TVIS_STATEIMAGEMASK) >> 12); }
    void Tick(HTREEITEM h, int index) { tree.SetItemCheck(h, INDEXTOSTATEIMAGEMASK(index), TVIS_STATEIMAGEMASK, true); }
    // TRUE asks for the label's rectangle alone. The state image is 16 wide and ends where the
    // label starts, so 8 pixels to the left is its middle.
    QPoint StateIcon(HTREEITEM h) {
        QRect r;
        tree.GetItemRect(h, &r, TRUE);
        return QPoint(r.left() - 8, r.center().y());
    }
    // Takes a point in the tree widget's coordinates. A scroll area gets its mouse input on the
    // viewport, so the point is mapped there and the events are sent to it.
    void Click(QPoint p, Qt::MouseButton button = Qt::LeftButton) {
        auto* area = qobject_cast<QAbstractScrollArea*>(tree.widget());
        QWidget* vp = area ? area->viewport() : tree.widget();
        QPoint local = vp->mapFrom(tree.widget(), p);
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The buttons argument holds what is still down after the event: the button itself on
            // a press, nothing on a release.
            QMouseEvent e(type, QPointF(local), QPointF(vp->mapToGlobal(local)), button,
                          type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &e);
        }
        uitest::RunPosted();
    }
};

// Items left out of expected are not checked, so a case lists those that matter to it.
struct PropagationCase {
    const char* name;
    std::vector<std::pair<const char*, int>> ticks;  // item name, index, in order
    std::map<std::string, int> expected;             // index by item name afterwards
};

template <class Tree>
void RunPropagation() {
    // Traced for the first case: Group A goes to 3 and passes it to the three buses. Fleet then
    // has one child at 3 and one, Group B, still at 1, so it becomes 2. Items at 0 neither take a
    // tick nor count for their parent.
    const PropagationCase cases[] = {
        {"ticking a group ticks its vehicles, not the channel without a box",
         {{"Group A", 3}},
         {{"Group A", 3}, {"Bus 1", 3}, {"Bus 2", 3}, {"Bus 3", 3}, {"CH1", 0}, {"Fleet", 2}, {"Group B", 1}}},
        {"the last sibling ticked makes the parent and the root checked; the note without a box does not count",
         {{"Bus 1", 3}, {"Bus 2", 3}, {"Bus 3", 3}, {"Van 1", 3}},
         {{"Group A", 3}, {"Group B", 3}, {"Fleet", 3}, {"Note", 0}, {"CH1", 0}}},
        {"unticking one of all checked makes every ancestor partly checked",
         {{"Fleet", 3}, {"Bus 2", 1}},
         {{"Bus 1", 3}, {"Bus 2", 1}, {"Group A", 2}, {"Fleet", 2}, {"Van 1", 3}, {"Group B", 3}}},
        {"unticking the root clears everything with a box",
         {{"Fleet", 3}, {"Fleet", 1}},
         {{"Bus 1", 1}, {"Bus 3", 1}, {"Van 1", 1}, {"Group A", 1}, {"CH1", 0}, {"Note", 0}}},
    };
    for (const PropagationCase& c : cases) {
        // A new tree for each case keeps the ticks of one from reaching the next.
        Fixture<Tree> f;
        std::map<std::string, HTREEITEM> by = {{"Fleet", f.fleet}, {"Group A", f.groupA}, {"Group B", f.groupB},
                                               {"Bus 1", f.bus1},   {"Bus 2", f.bus2},     {"Bus 3", f.bus3},
                                               {"CH1", f.channel},  {"Van 1", f.van1},     {"Note", f.note}};
        // Names must match the keys above, since by[] would quietly add a null item for an unknown
        // one.
        for (auto [name, index] : c.ticks) f.Tick(by[name], index);
        for (const auto& [name, index] : c.expected) EXPECT_EQ(f.Index(by[name]), index) << c.name << ": " << name;
    }
}

TEST(CheckTrees, PropagationTableMuti) { RunPropagation<CMutiTreeCtrl>(); }
TEST(CheckTrees, PropagationTableDG) { RunPropagation<CDGTreeCtrl>(); }

TEST(CheckTrees, MessagesForIndexZeroDiffer) {
    Fixture<CMutiTreeCtrl> muti;
    muti.tree.SetItemCheck(muti.bus1, 0, TVIS_STATEIMAGEMASK, true);
    ASSERT_EQ(muti.parent.Of(kCheckMsg).size(), 1u);
    EXPECT_EQ(muti.parent.Of(kCheckMsg)[0].l, 0);
    EXPECT_EQ(muti.Index(muti.groupA), 1) << "index 0 does not propagate";

    Fixture<CDGTreeCtrl> dg;
    dg.tree.SetItemCheck(dg.bus1, 0, TVIS_STATEIMAGEMASK, true);
    EXPECT_TRUE(dg.parent.Of(kCheckMsg).empty());
    dg.Tick(dg.bus1, 3);
    // One message for the ticked item, although its ancestors change as well. The message carries
    // the plain index 3, not the shifted mask.
    ASSERT_EQ(dg.parent.Of(kCheckMsg).size(), 1u);
    EXPECT_EQ(dg.parent.Of(kCheckMsg)[0].w, reinterpret_cast<WPARAM>(dg.bus1));
    EXPECT_EQ(dg.parent.Of(kCheckMsg)[0].l, 3);
    EXPECT_TRUE(dg.tree.IsItemChecked(dg.bus1));
}

TEST(CheckTrees, MouseAndSpaceToggle) {
    Fixture<CDGTreeCtrl> f;
    f.tree.m_uClickMsg = kClickMsg;
    f.Click(f.StateIcon(f.bus1));
    EXPECT_EQ(f.Index(f.bus1), 3);
    ASSERT_EQ(f.parent.Of(kClickMsg).size(), 1u);
    EXPECT_EQ(f.parent.Of(kClickMsg)[0].l, 1);
    f.Click(f.StateIcon(f.bus1));
    EXPECT_EQ(f.Index(f.bus1), 1);
    // a partly checked item becomes checked
    f.Tick(f.bus2, 3);
    // Bus 2 is ticked while Bus 1 and Bus 3 are not, which leaves the group at 2 for the next
    // click.
    ASSERT_EQ(f.Index(f.groupA), 2);
    f.Click(f.StateIcon(f.groupA));
    EXPECT_EQ(f.Index(f.groupA), 3);
    EXPECT_EQ(f.Index(f.bus1), 3);
    // on the label: a click message with 0, no toggle
    f.parent.sent.clear();
    QRect label;
    f.tree.GetItemRect(f.van1, &label, TRUE);
    f.Click(label.center());
    ASSERT_EQ(f.parent.Of(kClickMsg).size(), 1u);
    EXPECT_EQ(f.parent.Of(kClickMsg)[0].w, reinterpret_cast<WPARAM>(f.van1));
    EXPECT_EQ(f.parent.Of(kClickMsg)[0].l, 0);
    EXPECT_EQ(f.Index(f.van1), 1);
    // space on the caret item toggles; on an item without a box it does nothing
    f.tree.SelectItem(f.van1);
    f.tree.SetFocus();
    uitest::PressKey(f.tree, Qt::Key_Space);
    EXPECT_EQ(f.Index(f.van1), 3);
    // Group A was ticked by the earlier click, so Van 1 completes Group B and with it the root.
    EXPECT_EQ(f.Index(f.fleet), 3);
    f.tree.SelectItem(f.note);
    // Cleared after the selection, so that what is recorded from here on comes from the key press.
    f.parent.sent.clear();
    uitest::PressKey(f.tree, Qt::Key_Space);
    EXPECT_EQ(f.Index(f.note), 0);
    EXPECT_TRUE(f.parent.Of(kCheckMsg).empty());

    Fixture<CMutiTreeCtrl> m;
    m.Click(m.StateIcon(m.bus3));
    EXPECT_EQ(m.Index(m.bus3), 3);
    EXPECT_EQ(m.Index(m.channel), 0);
    EXPECT_EQ(m.tree.GetSelectedItem(), m.bus3);
}

TEST(CheckTrees, RightClickReportsTheItemThenAsksTheParent) {
    Fixture<CDGTreeCtrl> f;
    f.tree.m_uClickMsg = kClickMsg;
    f.tree.m_uRClickMsg = kRClickMsg;
    QRect label;
    f.tree.GetItemRect(f.bus2, &label, TRUE);
    f.Click(label.center(), Qt::RightButton);
    auto clicks = f.parent.Of(kClickMsg);
    ASSERT_FALSE(clicks.empty());
    EXPECT_EQ(clicks.back().w, reinterpret_cast<WPARAM>(f.bus2));
    EXPECT_EQ(clicks.back().l, 0);
    ASSERT_EQ(f.parent.Of(kRClickMsg).size(), 1u);
    EXPECT_EQ(f.tree.GetSelectedItem(), f.bus2);
    // order: the click message comes before the right-click message
    size_t click = 0, rclick = 0;
    // Keeps the last position of each message. Both are known to be present from the checks above,
    // so the starting zeros cannot be mistaken for a find.
    for (size_t i = 0; i < f.parent.sent.size(); ++i) {
        if (f.parent.sent[i].message == kClickMsg) click = i;
        if (f.parent.sent[i].message == kRClickMsg) rclick = i;
    }
    EXPECT_LT(click, rclick);
}

TEST(CheckTrees, DragOffersTheParentsBufferAndFreesIt) {
    Fixture<CDGTreeCtrl> f;
    QByteArray dragged;
    int drags = 0;
    // Stands in for the real drag, which would wait for the mouse. It copies the bytes out because
    // the mime data belongs to the drag.
    SetDragHook([&](QDrag* drag) {
        ++drags;
        for (const QString& fmt : drag->mimeData()->formats()) dragged = drag->mimeData()->data(fmt);
        return Qt::CopyAction;
    });
    NMTREEVIEW n;
    n.hdr.code = TVN_BEGINDRAG;
    n.itemNew.hItem = f.bus1;
    // no begin-drag message: nothing happens
    SendCtlNotify(&f.tree, &n.hdr);
    EXPECT_EQ(drags, 0);
    f.tree.m_uBeginDragMsg = kDragMsg;
    SendCtlNotify(&f.tree, &n.hdr);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(dragged, QByteArray("vehicle7"));
    // Exactly one request after two notifications also shows that the first, with no message set,
    // did not ask the parent.
    ASSERT_EQ(f.parent.Of(kDragMsg).size(), 1u);
    EXPECT_EQ(f.parent.Of(kDragMsg)[0].w, reinterpret_cast<WPARAM>(f.bus1));
    // refused: no drag, and the buffer is freed all the same (the leak checker watches)
    f.parent.refuseDrag = true;
    SendCtlNotify(&f.tree, &n.hdr);
    EXPECT_EQ(drags, 1);
    EXPECT_FALSE(f.tree.m_bDragging);
    // The hook refers to locals of this test, so it must be gone before they are.
    SetDragHook(nullptr);
}

}  // namespace
