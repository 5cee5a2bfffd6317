// The check of cut texts and controls outside their window, on small dialogs built
// from templates and on tab bars and list headers.
#include <gtest/gtest.h>

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QWidget>

#include <set>

#include "client/windows/layout_check.h"
#include "foundation/controls/cx_button.h"
#include "port/ui/testing/uitest.h"

namespace {

using namespace portui;
using fdwindows::CheckLayout;
using fdwindows::LayoutFault;

// Builds small windows with known pixel sizes, runs the layout check over them and compares the
// faults it returns with the expected ones. Each test goes the same way: create the window, force
// the geometry in pixels, show it, let posted events run, then check, so the check sees final
// sizes. A parameterised test covers plain dialog controls one at a time, and separate tests cover
// self-painted buttons, nested panes, and tabs and column headers. The dialog tests number their
// templates from this base, each with its own offset.
constexpr UINT kTpl = 9100;

// A dialog of 200 x 100 pixels whose one control is given by the case.
struct Case {
    // Also becomes the last part of the test's name, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    CtlKind kind;
    const char* text;
    QRect place;  // pixels
    bool cut;
    bool outside;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// without it a failing parameter would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LayoutCheck : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { uitest::App(); }
};

TEST_P(LayoutCheck, FindsCutTextsAndControlsOutside) {
    const Case& c = GetParam();
    // The 10 by 10 place is only a filler, as the pixel geometry of the case replaces it once the
    // dialog exists.
    DlgTemplate tpl{kTpl, 0, 0, QString(), DS_POPUP_FRAMELESS, {{1001, c.kind, QString::fromUtf8(c.text), 0, 0, 10, 10}}};
    CDialog dlg(tpl, nullptr);
    ASSERT_TRUE(dlg.Create(kTpl, nullptr));
    dlg.widget()->setFixedSize(200, 100);
    dlg.GetDlgItem(1001)->widget()->setGeometry(c.place);
    dlg.ShowWindow(SW_SHOW);
    uitest::RunPosted();
    const auto faults = CheckLayout(dlg.widget());
    // The faults are folded into two flags, so a case states which kinds appear and not how many;
    // whatever is not a cut text counts as outside.
    bool cut = false, outside = false;
    for (const LayoutFault& f : faults) {
        EXPECT_EQ(f.id, 1001u) << f.Describe().toStdString();
        (f.kind == LayoutFault::Kind::TextCut ? cut : outside) = true;
        if (f.kind == LayoutFault::Kind::TextCut) {
            EXPECT_GT(f.need, f.have);
        }
    }
    EXPECT_EQ(cut, c.cut);
    EXPECT_EQ(outside, c.outside);
    dlg.DestroyWindow();
}

// The outside cases follow from the 200 x 100 dialog: 150 + 80 = 230 passes the right edge and 90
// + 20 = 110 the bottom. Both edits are empty, so no cut text can mix in. The last button fills
// the dialog exactly, which shows that touching an edge is not a fault.
INSTANTIATE_TEST_SUITE_P(
    Controls, LayoutCheck,
    ::testing::Values(
        Case{"LabelFits", CtlKind::Static, "Port", QRect(10, 10, 120, 20), false, false},
        Case{"LabelCut", CtlKind::Static, "TCP reply time-out (s)", QRect(10, 10, 40, 20), true, false},
        Case{"CheckBoxFits", CtlKind::CheckBox, "Remember", QRect(10, 10, 150, 20), false, false},
        // the text fits the box but not beside its indicator
        Case{"CheckBoxCutByIndicator", CtlKind::CheckBox, "Remember password", QRect(10, 10, 100, 20), true, false},
        Case{"ButtonFits", CtlKind::Button, "OK", QRect(10, 10, 80, 24), false, false},
        Case{"ButtonCut", CtlKind::Button, "Further functions", QRect(10, 10, 40, 24), true, false},
        Case{"GroupTitleCut", CtlKind::GroupBox, "Server address and port", QRect(10, 10, 50, 60), true, false},
        Case{"ControlPastRightEdge", CtlKind::Edit, "", QRect(150, 10, 80, 20), false, true},
        Case{"ControlBelowBottom", CtlKind::Edit, "", QRect(10, 90, 80, 20), false, true},
        Case{"HiddenTextlessButtonInside", CtlKind::Button, "", QRect(0, 0, 200, 100), false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture button draws its caption itself, from a place of its own: a caption that
// runs over the button's edge is cut, one inside it is not.
TEST(LayoutCheckParts, PictureButtonCaptionsAreJudgedFromTheirPainting) {
    uitest::App();
    // With the caption starting at 50, a button 60 wide leaves it 10 pixels and one 260 wide
    // leaves 210. With -1 as the position, the same caption must be cut at width 40 and fit at
    // 200.
    struct Case {
        int width;
        int textX;
        bool cut;
    } cases[] = {{60, 50, true}, {260, 50, false}, {40, -1, true}, {200, -1, false}};
    for (const Case& c : cases) {
        DlgTemplate tpl{kTpl + 1, 0, 0, QString(), DS_POPUP_FRAMELESS,
                        {{1001, CtlKind::Button, QString(), 0, 0, 10, 10, BS_OWNERDRAW}}};
        CDialog dlg(tpl, nullptr);
        ASSERT_TRUE(dlg.Create(kTpl + 1, nullptr));
        dlg.widget()->setFixedSize(300, 100);
        fdui::CCxButton b;
        // Attaches b to the control the dialog made from its template, so the dialog must be
        // created first; the calls below then act on that control.
        ASSERT_TRUE(b.SubclassDlgItem(1001, &dlg));
        b.SetOwnerDraw(true);
        b.SetText(QStringLiteral("Further functions"));
        b.SetTextPos(c.textX, -1);
        b.widget()->setGeometry(10, 10, c.width, 40);
        dlg.ShowWindow(SW_SHOW);
        uitest::RunPosted();
        const auto faults = CheckLayout(dlg.widget());
        // Any fault may count as a cut here, because even the widest button ends at 10 + 260 = 270
        // of 300 and at 50 of 100 in height, so none lies outside.
        EXPECT_EQ(!faults.empty(), c.cut) << c.width << " " << c.textX;
        // the caption is the button's again afterwards
        EXPECT_EQ(b.GetCaption(), QStringLiteral("Further functions"));
        dlg.DestroyWindow();
    }
}

// A pane inside the window cuts what reaches past it, at either side, though the
// window itself would have room; a pane of no size shows nothing and cuts nothing.
TEST(LayoutCheckParts, ControlsReachingPastTheirPaneAreOutside) {
    uitest::App();
    DlgTemplate outer{kTpl + 2, 0, 0, QString(), DS_POPUP_FRAMELESS, {{1002, CtlKind::Static, QString(), 0, 0, 1, 1}}};
    DlgTemplate inner{kTpl + 3, 0, 0, QString(), WS_CHILD | WS_VISIBLE, {{1001, CtlKind::Edit, QString(), 0, 0, 10, 10}}};
    // need and have are edges in window coordinates, hence the pane's offset of 20 in each sum.
    // For the right edge the control ends at 20 + 50 + 80 = 150 while the pane ends at 120. At the
    // left edge the order turns round: need is 10, smaller than have, which is 20.
    struct Case {
        QRect pane, control;
        bool outside;
        int need, have;
    } cases[] = {
        {QRect(20, 20, 100, 50), QRect(10, 10, 80, 20), false, 0, 0},
        {QRect(20, 20, 100, 50), QRect(50, 10, 80, 20), true, 20 + 130, 20 + 100},  // past the pane's right
        {QRect(20, 20, 100, 50), QRect(-10, 10, 80, 20), true, 20 - 10, 20},      // before its left
        {QRect(20, 20, 100, 50), QRect(10, 40, 80, 20), true, 20 + 60, 20 + 50},   // below its bottom
        {QRect(20, 20, 0, 50), QRect(50, 10, 80, 20), false, 0, 0},                // a pane of no size
    };
    for (const Case& c : cases) {
        CDialog window(outer, nullptr);
        ASSERT_TRUE(window.Create(kTpl + 2, nullptr));
        window.widget()->setFixedSize(400, 300);
        CDialog pane(inner, &window);
        ASSERT_TRUE(pane.Create(kTpl + 3, &window));
        pane.widget()->setGeometry(c.pane);
        pane.GetDlgItem(1001)->widget()->setGeometry(c.control);
        window.ShowWindow(SW_SHOW);
        uitest::RunPosted();
        const auto faults = CheckLayout(window.widget());
        // Exactly one fault is wanted, so the control must not be reported a second time against
        // the window, and the empty static of the outer template must add none.
        ASSERT_EQ(faults.size(), c.outside ? 1u : 0u) << c.control.x() << "," << c.control.y();
        if (c.outside) {
            EXPECT_EQ(faults[0].kind, LayoutFault::Kind::OutsideWindow);
            EXPECT_EQ(faults[0].id, 1001u);
            EXPECT_EQ(faults[0].need, c.need);
            EXPECT_EQ(faults[0].have, c.have);
        }
        pane.DestroyWindow();
        window.DestroyWindow();
    }
}

// These faults are told apart by their text, since one widget holds several tabs or columns.
TEST(LayoutCheckParts, TabsAndHeadersNarrowerThanTheirTexts) {
    uitest::App();
    QWidget window;
    window.resize(400, 300);
    auto* tabs = new QTabBar(&window);
    tabs->addTab(QStringLiteral("Speed"));
    tabs->addTab(QStringLiteral("Fuel"));
    tabs->setElideMode(Qt::ElideRight);
    // Keeps the tabs from being stretched over the 400 pixel bar, which would hide the narrow
    // width set below.
    tabs->setExpanding(false);
    tabs->setGeometry(0, 0, 400, 30);
    tabs->setStyleSheet(QStringLiteral("QTabBar::tab { width: 20px; }"));
    auto* tree = new QTreeWidget(&window);
    tree->setGeometry(0, 40, 400, 200);
    tree->setHeaderLabels({QStringLiteral("Entry time"), QStringLiteral("Exit position")});
    // Otherwise the last column would grow to fill the tree and the 20 pixels given to it below
    // would not hold.
    tree->header()->setStretchLastSection(false);
    tree->header()->resizeSection(0, 200);
    tree->header()->resizeSection(1, 20);
    window.show();
    uitest::RunPosted();
    std::set<QString> cut;
    for (const LayoutFault& f : CheckLayout(&window)) cut.insert(f.text);
    EXPECT_EQ(cut, (std::set<QString>{QStringLiteral("Speed"), QStringLiteral("Fuel"), QStringLiteral("Exit position")}));

    // wide enough: nothing
    tabs->setStyleSheet(QString());
    // 200 + 180 = 380 pixels, so both columns still lie within the tree's 400.
    tree->header()->resizeSection(1, 180);
    uitest::RunPosted();
    for (const LayoutFault& f : CheckLayout(&window)) ADD_FAILURE() << f.Describe().toStdString();
}

}  // namespace
