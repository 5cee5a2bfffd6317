/*
 * Builds a six-row list on a recording parent and drives it with synthetic mouse events. A test
 * clicks through ClickAt or ClickHeader, the list notifies its parent, and SentOf filters what
 * arrived by message. Tip texts go to a hook that answers IDOK and collects them in tips. SetUp
 * loads the language file and installs the hook before it creates the list.
 */
#pragma once
// A parent window that records the list's registered messages, and a multi-column
// list on it: column 0 texts, 1 check boxes (with a header check box), 2 drop-down
// choices, 3 in-place edits.
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include "client/controls/controls_lang_text.h"
#include "client/controls/multi_list_ctrl.h"
#include "client/controls/msg_tip.h"
#include "client/controls/xlist_messages.h"
#include "foundation/language.h"
#include "port/ui/testing/uitest.h"

namespace clists_test {

using namespace portui;

// One notification as received: wParam is read as the row and lParam as the column.
struct Sent {
    UINT message;
    int row, col;
    bool operator==(const Sent& o) const { return message == o.message && row == o.row && col == o.col; }
};

class Parent : public CWnd {
public:
    Parent() {
        // The application object has to exist before Create makes a widget.
        uitest::App();
        Create(nullptr, QRect(0, 0, 640, 400), 0, WS_VISIBLE);
        // The ids come from function calls, so they are mapped at run time, and each handler
        // captures its own m to store with the message.
        for (UINT m : {xlist::WmComboSelection(), xlist::WmEditEnd(), xlist::WmCheckboxClicked()})
            MapMessage(m, [this, m](WPARAM w, LPARAM l) {
                sent.push_back({m, static_cast<int>(w), static_cast<int>(l)});
                return 0;
            });
    }
    // Grows in arrival order and is not cleared here, so anything sent during SetUp stays in it.
    std::vector<Sent> sent;
};

// A Qt scroll area takes mouse input on its viewport, not on its outer widget; other controls get
// the event directly.
inline QWidget* Viewport(CWnd& ctl) {
    auto* area = qobject_cast<QAbstractScrollArea*>(ctl.widget());
    return area ? area->viewport() : ctl.widget();
}
inline void Mouse(CWnd& ctl, QEvent::Type type, QPoint client) {
    QWidget* vp = Viewport(ctl);
    // The point is relative to the control's widget, so it is shifted by the viewport's offset
    // within it.
    QPoint local = vp->mapFrom(ctl.widget(), client);
    // Qt reports the buttons still held after the event, so a release carries none, while a press
    // or move carries the left one.
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, QPointF(local), QPointF(vp->mapToGlobal(local)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
}
inline void ClickAt(CWnd& ctl, QPoint client) {
    Mouse(ctl, QEvent::MouseButtonPress, client);
    Mouse(ctl, QEvent::MouseButtonRelease, client);
}

// The parent is declared before the list, so it is constructed first and destroyed last.
struct ListFixture : ::testing::Test {
    static constexpr int kRows = 6;
    Parent parent;
    CMultiListCtrl list;
    QStringList choices{QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("gamma")};
    std::vector<QString> tips;

    void SetUp() override {
        CLanguage::GetInstance()->SetLangFile(FD_LANG_FILE);
        fdclient::SetMsgTipHookForTesting([this](const QString& text, const QString&, int) {
            tips.push_back(text);
            return IDOK;
        });
        ASSERT_TRUE(list.Create(&parent, QRect(0, 0, 620, 380), 1200,
                                WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS));
        list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
        list.InsertColumn(0, QStringLiteral("Name"), LVCFMT_LEFT, 120);
        list.InsertColumn(1, QStringLiteral("On"), LVCFMT_LEFT, 80);
        list.InsertColumn(2, QStringLiteral("Kind"), LVCFMT_LEFT, 120);
        list.InsertColumn(3, QStringLiteral("Value"), LVCFMT_RIGHT, 100);
        for (int r = 0; r < kRows; ++r) {
            ASSERT_EQ(list.InsertItem(r, QStringLiteral("row %1").arg(r)), r);
            list.SetCheckbox(r, 1, 0);
            // Every row is given a pointer to the same choices member, which lives as long as the
            // fixture.
            list.SetComboBox(r, 2, TRUE, &choices, 5, 1, FALSE);
            list.SetEdit(r, 3);
            // Column 3 starts as the row number plus 10, so row 2 shows "12".
            list.SetItemText(r, 3, QStringLiteral("%1").arg(r + 10));
        }
        list.SetHeaderCheckedState(1, 1);
        uitest::RunPosted();
    }
    // The hook captures this, so it must be removed before the fixture goes away.
    void TearDown() override { fdclient::SetMsgTipHookForTesting({}); }

    QPoint CellCentre(int row, int col) {
        QRect r;
        EXPECT_TRUE(list.GetSubItemRect(row, col, LVIR_BOUNDS, &r));
        return r.center();
    }
    // the check box sits 9 pixels into the cell
    QPoint BoxPoint(int row, int col) {
        QRect r;
        EXPECT_TRUE(list.GetSubItemRect(row, col, LVIR_BOUNDS, &r));
        return QPoint(r.left() + r.width() / 2, r.center().y());
    }
    void ClickHeader(int col) {
        CHeaderCtrl* h = list.GetHeaderCtrl();
        QRect r;
        h->GetItemRect(col, &r);
        uitest::MouseDown(*h, r.center());
        uitest::MouseUp(*h, r.center());
    }
    std::vector<Sent> SentOf(UINT message) const {
        std::vector<Sent> out;
        for (const Sent& s : parent.sent)
            if (s.message == message) out.push_back(s);
        return out;
    }
};

}  // namespace clists_test
