/*
 * Gives list and tree control tests a parent window that stores incoming notifications as plain
 * records, and a way to send mouse input to the control. A test sets answers and actions on the
 * Host, sends events through Mouse or the click helpers, then reads back the notes. Display
 * requests and custom draw are answered but kept out of the notes, because their number depends on
 * painting. ModelCheck can run alongside to turn model complaints into test failures.
 */
#pragma once
// A parent window that records the notifications of its list or tree controls and
// answers them from a table, plus mouse helpers that reach a control's viewport.
#include <QtCore/QAbstractItemModel>
#include <QtGui/QMouseEvent>
#include <QtTest/QAbstractItemModelTester>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "port/ui/testing/uitest.h"

namespace ctltest {

using namespace portui;

// One notification, flattened. Which fields are filled depends on the code and the kind of
// control; the others keep their defaults, so item is -1 when no row was reported.
struct Note {
    int code = 0;
    int item = -1;     // list row
    int sub = 0;       // list column
    QPoint pt;         // list ptAction, tree NMMOUSE point
    UINT flags = 0;    // tree hit flags, list uChanged
    HTREEITEM hItem = nullptr;  // tree: item of the mouse notification or itemNew
    HTREEITEM hOld = nullptr;
    UINT action = 0;
    UINT oldState = 0, newState = 0;
    UINT vk = 0;
    QString text;
    // QString treats null and empty as equal when compared, so this flag keeps the difference.
    bool textNull = false;
};

class Host : public CWnd {
public:
    Host() {
        uitest::App();
        Create(nullptr, QRect(0, 0, 420, 320), 0, WS_VISIBLE);
    }
    std::vector<Note> notes;
    std::map<int, LRESULT> answers;                      // result by code
    // An action gets the raw header, so it can cast it and change the sender's structure before
    // the control reads it back. LVN_GETDISPINFO goes to display instead and never gets here.
    std::map<int, std::function<void(NMHDR*)>> actions;  // run inside the handler
    std::function<void(LVITEM&)> display;                // LVN_GETDISPINFO
    int displayRequests = 0;
    std::vector<int> displayRows;

    std::vector<Note> Of(int code) const {
        std::vector<Note> r;
        for (const Note& n : notes)
            if (n.code == code) r.push_back(n);
        return r;
    }
    std::vector<int> Codes() const {
        std::vector<int> r;
        for (const Note& n : notes)
            if (n.code != NM_CUSTOMDRAW && n.code != LVN_GETDISPINFO) r.push_back(n.code);
        return r;
    }

    BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result) override {
        // What the base class handles itself is neither recorded nor answered from the table.
        if (CWnd::OnNotify(w, l, result)) return TRUE;
        auto* hdr = reinterpret_cast<NMHDR*>(l);
        if (hdr->code == LVN_GETDISPINFO) {
            auto* d = reinterpret_cast<NMLVDISPINFO*>(hdr);
            ++displayRequests;
            displayRows.push_back(d->item.iItem);
            // The item is passed by reference, so the callback fills in the sender's own
            // structure.
            if (display) display(d->item);
            *result = 0;
            return TRUE;
        }
        if (hdr->code == NM_CUSTOMDRAW) {
            // The count check matters: operator[] alone would add an empty function, and calling
            // that throws.
            if (actions.count(NM_CUSTOMDRAW)) actions[NM_CUSTOMDRAW](hdr);
            *result = answers.count(NM_CUSTOMDRAW) ? answers[NM_CUSTOMDRAW] : 0;
            return TRUE;
        }
        Note n;
        n.code = hdr->code;
        // Lists and trees share codes such as NM_CLICK but send different structures with them, so
        // the sender's type has to be known before the header is cast. For any other sender only
        // the code is stored.
        CWnd* from = CWnd::FromHandle(hdr->hwndFrom);
        if (dynamic_cast<CListCtrl*>(from)) {
            switch (hdr->code) {
                case NM_CLICK:
                case NM_DBLCLK:
                case NM_RCLICK:
                case NM_RDBLCLK: {
                    auto* a = reinterpret_cast<NMITEMACTIVATE*>(hdr);
                    n.item = a->iItem;
                    n.sub = a->iSubItem;
                    n.pt = a->ptAction;
                    break;
                }
                case LVN_KEYDOWN: n.vk = reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey; break;
                case LVN_BEGINLABELEDIT:
                case LVN_ENDLABELEDIT: {
                    auto* d = reinterpret_cast<NMLVDISPINFO*>(hdr);
                    n.item = d->item.iItem;
                    n.text = d->item.pszText;
                    n.textNull = d->item.pszText.isNull();
                    break;
                }
                default: {
                    auto* v = reinterpret_cast<NMLISTVIEW*>(hdr);
                    n.item = v->iItem;
                    n.sub = v->iSubItem;
                    n.flags = v->uChanged;
                    n.oldState = v->uOldState;
                    n.newState = v->uNewState;
                    n.pt = v->ptAction;
                }
            }
        } else if (dynamic_cast<CTreeCtrl*>(from)) {
            switch (hdr->code) {
                case NM_CLICK:
                case NM_DBLCLK:
                case NM_RCLICK: {
                    auto* m = reinterpret_cast<NMMOUSE*>(hdr);
                    // For a tree, dwItemSpec carries the item handle rather than an index.
                    n.hItem = reinterpret_cast<HTREEITEM>(m->dwItemSpec);
                    n.pt = m->pt;
                    n.flags = static_cast<UINT>(m->dwHitInfo);
                    break;
                }
                case TVN_KEYDOWN: n.vk = reinterpret_cast<NMTVKEYDOWN*>(hdr)->wVKey; break;
                // This one carries only the plain header, so the default case would read fields
                // that are not there.
                case NM_RETURN: break;
                default: {
                    auto* t = reinterpret_cast<NMTREEVIEW*>(hdr);
                    n.hItem = t->itemNew.hItem;
                    n.hOld = t->itemOld.hItem;
                    n.action = t->action;
                    n.pt = t->ptDrag;
                }
            }
        }
        // Stored before the action runs, so notifications set off by the action come after this
        // one in the list.
        notes.push_back(n);
        // The answer is looked up after the action, so an action can still choose the result of
        // the notification it is handling.
        if (actions.count(hdr->code)) actions[hdr->code](hdr);
        *result = answers.count(hdr->code) ? answers[hdr->code] : 0;
        return TRUE;
    }
};

// Qt scroll areas take mouse input on their viewport, not on the outer widget. A control that is
// no scroll area gets the events directly.
inline QWidget* Viewport(CWnd& ctl) {
    auto* area = qobject_cast<QAbstractScrollArea*>(ctl.widget());
    return area ? area->viewport() : ctl.widget();
}

// A press and release (or a double click) at a client point of a list or tree.
inline void Mouse(CWnd& ctl, QEvent::Type type, QPoint client, Qt::MouseButton button,
                  Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* vp = Viewport(ctl);
    // Client points count from the control's outer corner. With a viewport starting at (1, 25),
    // the client point (10, 40) becomes (9, 15).
    QPoint local = vp->mapFrom(ctl.widget(), client);
    // Qt reports the buttons still held after the event, so a release has none.
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(local), QPointF(vp->mapToGlobal(local)), button, buttons, mods);
    // Delivery is synchronous: the handlers have run by the time this returns, and the event can
    // live on the stack.
    QApplication::sendEvent(vp, &e);
}
inline void ClickAt(CWnd& ctl, QPoint client, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Mouse(ctl, QEvent::MouseButtonPress, client, button, mods);
    Mouse(ctl, QEvent::MouseButtonRelease, client, button, mods);
}
// Qt sends the double click in place of the second press, so a full sequence is press, release,
// double click, release.
inline void DoubleClickAt(CWnd& ctl, QPoint client) {
    ClickAt(ctl, client);
    Mouse(ctl, QEvent::MouseButtonDblClick, client, Qt::LeftButton);
    Mouse(ctl, QEvent::MouseButtonRelease, client, Qt::LeftButton);
}

// Runs a model under the model checker for the life of the object; a complaint fails
// the running test.
class ModelCheck {
public:
    explicit ModelCheck(QAbstractItemModel* model) {
        // Installed before the tester is made, because the tester already checks the model in its
        // constructor.
        previous_ = qInstallMessageHandler(&ModelCheck::Handler);
        tester_ = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~ModelCheck() {
        // The tester goes first, so that nothing it reports can miss Handler. The message handler
        // is process-wide, so nested checks must end in reverse order for the right one to be
        // restored.
        tester_.reset();
        qInstallMessageHandler(previous_);
    }

private:
    // Static because Qt takes a plain function pointer. Messages without "FAIL" are dropped here,
    // not passed on to the previous handler.
    static void Handler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type != QtDebugMsg && msg.contains(QStringLiteral("FAIL"))) ADD_FAILURE() << msg.toStdString();
    }
    QtMessageHandler previous_ = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

}  // namespace ctltest
