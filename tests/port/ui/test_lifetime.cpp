// Lifetimes of windows inside handlers, nested loops and destruction: who dies, when,
// inside which loop. Each case must run clean under the address sanitizer; ctest runs
// every case in its own process.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QDrag>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <thread>

#include "port/ui/testing/uitest.h"
#include "port/winmsg.h"
#include "sample_test.h"

using namespace portui;
using namespace uitest;

namespace {

constexpr UINT WM_DEVICE_OFFLINE = WM_USER + 0x200;
constexpr UINT ID_MENU_SNAP = 33001;

// A popup that owns bars as heap children and deletes them in its own OnDestroy, as
// the skinned popup base does with its title and bottom bars.
class Bar : public CWnd {
public:
    explicit Bar(int* destroyed) : destroyed_(destroyed) {}
    void OnDestroy() override { ++*destroyed_; }
    int* destroyed_;
};
class PopupWithBars : public CWnd {
public:
    int barsDestroyed = 0;
    Bar* title = new Bar(&barsDestroyed);
    Bar* bottom = new Bar(&barsDestroyed);
    bool Make() {
        if (!Create(nullptr, QRect(0, 0, 200, 100), 0, WS_POPUP)) return false;
        return title->Create(this, QRect(0, 0, 200, 20), 1) && bottom->Create(this, QRect(0, 80, 200, 20), 2);
    }
    void OnDestroy() override {
        delete title;
        delete bottom;
        title = bottom = nullptr;
    }
    ~PopupWithBars() override {
        delete title;
        delete bottom;
    }
};

// A pane that deletes itself when told its device went offline, and whose owner keeps
// it on the heap.
class Pane : public CWnd {
public:
    explicit Pane(bool* gone) : gone_(gone) {
        MapMessage(WM_DEVICE_OFFLINE, [this](WPARAM, LPARAM) {
            delete this;
            return 0;
        });
        MapCommand(ID_MENU_SNAP, [this] { ++commands; });
    }
    ~Pane() override { *gone_ = true; }
    void OnRButtonUp(UINT, QPoint p) override {
        // the offline message arrives while the menu runs its own loop
        PostMessage(WM_DEVICE_OFFLINE, 0, 0);
        CMenu menu;
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, ID_MENU_SNAP, "Snapshot");
        QPoint s = ClientToScreen(p);
        menu.TrackPopupMenu(TPM_LEFTALIGN, s.x(), s.y(), this);
    }
    BOOL OnSetCursor(CWnd*, UINT, UINT) override {
        if (dieOnSetCursor) {
            delete this;
            return TRUE;
        }
        return FALSE;
    }
    LRESULT OnNcHitTest(QPoint) override {
        if (dieOnHitTest) {
            delete this;
            return HTCLIENT;
        }
        return HTCLIENT;
    }
    bool dieOnSetCursor = false;
    bool dieOnHitTest = false;
    int commands = 0;
    bool* gone_;
};

struct Lifetime : sample::SampleTest {};

}  // namespace

TEST_F(Lifetime, ParentDeletingItsChildrenInOnDestroy) {
    struct Case {
        const char* name;
        bool byObjectDelete;
    };
    for (const Case& c : {Case{"DestroyWindow", false}, Case{"deleting the popup object", true}}) {
        SCOPED_TRACE(c.name);
        auto* popup = new PopupWithBars;
        ASSERT_TRUE(popup->Make());
        HWND bar = popup->title->m_hWnd;
        if (c.byObjectDelete) {
            delete popup;
            EXPECT_FALSE(port::IsWindow(bar));
        } else {
            EXPECT_TRUE(popup->DestroyWindow());
            EXPECT_EQ(popup->barsDestroyed, 0);  // deleted by their parent before their turn
            EXPECT_FALSE(port::IsWindow(bar));
            delete popup;
        }
        RunPosted();
    }
}

TEST_F(Lifetime, WindowDeletingItselfInPostNcDestroy) {
    class SelfDeleting : public CWnd {
    public:
        explicit SelfDeleting(std::vector<std::string>* log) : log_(log) {}
        void OnDestroy() override { log_->push_back("destroy " + name); }
        void PostNcDestroy() override {
            log_->push_back("last " + name);
            delete this;
        }
        std::vector<std::string>* log_;
        std::string name;
    };
    std::vector<std::string> log;
    auto* parent = new SelfDeleting(&log);
    parent->name = "parent";
    ASSERT_TRUE(parent->Create(nullptr, QRect(0, 0, 50, 50), 0, WS_POPUP));
    auto* child = new SelfDeleting(&log);
    child->name = "child";
    ASSERT_TRUE(child->Create(parent, QRect(0, 0, 10, 10), 1));
    parent->DestroyWindow();
    // WM_DESTROY parent first; the last call children first, each may delete itself
    EXPECT_EQ(log, (std::vector<std::string>{"destroy parent", "destroy child", "last child", "last parent"}));
}

TEST_F(Lifetime, HandlersDeletingTheirWindow) {
    struct Case {
        const char* name;
        std::function<void(Pane&)> arm;
        std::function<void(Pane&)> act;
        int commands;  // the menu's command reaches a pane that is gone: never
    };
    const Case cases[] = {
        {"posted offline message during the context menu",
         [](Pane&) { ChooseNextMenu(ID_MENU_SNAP); },
         [](Pane& p) { RightClick(p, QPoint(10, 10)); }, 0},
        {"deleted in WM_SETCURSOR", [](Pane& p) { p.dieOnSetCursor = true; },
         [](Pane& p) { MouseMove(p, QPoint(10, 10), Qt::NoButton); }, 0},
        {"deleted in WM_NCHITTEST", [](Pane& p) { p.dieOnHitTest = true; },
         [](Pane& p) { MouseDown(p, QPoint(10, 10)); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWnd frame;
        ASSERT_TRUE(frame.Create(nullptr, QRect(0, 0, 200, 200), 0, WS_POPUP | WS_VISIBLE));
        bool gone = false;
        auto* pane = new Pane(&gone);
        ASSERT_TRUE(pane->Create(&frame, QRect(0, 0, 100, 100), 7));
        HWND h = pane->m_hWnd;
        c.arm(*pane);
        c.act(*pane);
        RunPosted();
        EXPECT_TRUE(gone);
        EXPECT_FALSE(port::IsWindow(h));
        frame.DestroyWindow();
        RunPosted();
    }
}

// As the program meets it: the right button's release comes from the event loop, and
// its handler runs a nested loop (a menu the operator takes a moment over) in which the
// message posted before it deletes the window, and the window layer's clean-up of that
// window runs inside the nested loop too.
TEST_F(Lifetime, WindowDeletedInANestedLoopOfItsRightButtonUp) {
    class Slow : public CWnd {
    public:
        explicit Slow(bool* gone) : gone_(gone) {
            MapMessage(WM_DEVICE_OFFLINE, [this](WPARAM, LPARAM) {
                delete this;
                return 0;
            });
        }
        ~Slow() override { *gone_ = true; }
        void OnRButtonUp(UINT, QPoint) override {
            PostMessage(WM_DEVICE_OFFLINE, 0, 0);
            bool* gone = gone_;  // `this` may be gone when the loop returns
            QEventLoop nested;
            QTimer::singleShot(150, &nested, [&] { nested.quit(); });
            nested.exec();
            EXPECT_TRUE(*gone);
        }
        bool* gone_;
    };
    CWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, QRect(0, 0, 200, 200), 0, WS_POPUP | WS_VISIBLE));
    bool gone = false;
    auto* slow = new Slow(&gone);
    ASSERT_TRUE(slow->Create(&frame, QRect(0, 0, 100, 100), 7));
    const HWND h = slow->m_hWnd;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        RightClick(*slow, QPoint(10, 10));
        loop.quit();
    });
    loop.exec();
    RunPosted();
    EXPECT_TRUE(gone);
    EXPECT_FALSE(port::IsWindow(h));
    frame.DestroyWindow();
    RunPosted();
}

TEST_F(Lifetime, DragSourceDestroyedDuringTheDrag) {
    bool gone = false;
    auto* pane = new Pane(&gone);
    ASSERT_TRUE(pane->Create(nullptr, QRect(0, 0, 50, 50), 0, WS_POPUP));
    SetDragHook([&](QDrag*) {
        delete pane;  // the source window dies inside the drag's loop
        return Qt::CopyAction;
    });
    DataObject d;
    d.data[RegisterClipboardFormat("V_DEV_CHN_DRAG")] = "dev=1";
    EXPECT_EQ(DoDragDrop(pane, d, DROPEFFECT_COPY), DROPEFFECT_COPY);
    SetDragHook(nullptr);
    EXPECT_TRUE(gone);
}

TEST_F(Lifetime, ModalLoopsEndWhenTheirWindowGoes) {
    struct Case {
        const char* name;
        std::function<void(CDialog&, CWnd& owner)> script;
    };
    const Case cases[] = {
        {"its own window destroyed", [](CDialog& d, CWnd&) { d.DestroyWindow(); }},
        {"its owner destroyed", [](CDialog&, CWnd& owner) { owner.DestroyWindow(); }},
        {"destroyed later by a posted close of the owner",
         [](CDialog&, CWnd& owner) { owner.PostMessage(WM_CLOSE, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWnd owner;
        ASSERT_TRUE(owner.Create(nullptr, QRect(0, 0, 300, 200), 0, WS_POPUP | WS_VISIBLE));
        sample::CDlgSample dlg(&owner);
        ScriptNextModal([&](CDialog& d) { c.script(d, owner); });
        EXPECT_EQ(dlg.DoModal(), -1);
        EXPECT_EQ(dlg.m_hWnd, 0u);
    }
}

// A window object goes right after DestroyWindow while its widgets wait for their
// deletion: the list and tree it made keep pointers to image lists it owned, and their
// own layout work is still due. Nothing of it may run then.
TEST_F(Lifetime, ControlsOfADestroyedWindowRunNothingBeforeTheyGo) {
    struct Owner : CWnd {
        CListCtrl list;
        CTreeCtrl tree;
        CImageList images;
    };
    auto owner = std::make_unique<Owner>();
    ASSERT_TRUE(owner->Create(nullptr, QRect(0, 0, 400, 300), 0, WS_POPUP));
    ASSERT_TRUE(owner->list.Create(owner.get(), QRect(0, 0, 200, 300), 1, WS_CHILD | WS_VISIBLE | LVS_REPORT));
    ASSERT_TRUE(owner->tree.Create(owner.get(), QRect(200, 0, 200, 300), 2, WS_CHILD | WS_VISIBLE));
    QImage strip(16 * 2, 16, QImage::Format_ARGB32);
    strip.fill(Qt::darkGreen);
    owner->images.Create(16, 16);
    owner->images.Add(strip);
    owner->list.SetImageList(&owner->images, LVSIL_SMALL);
    owner->tree.SetImageList(&owner->images, TVSIL_STATE);
    // columns and rows made just before the window goes: the views lay them out on
    // their next turn, reading the image lists' sizes
    owner->list.InsertColumn(0, "Vehicle", LVCFMT_LEFT, 120);
    for (int r = 0; r < 3; ++r) owner->list.InsertItem(r, QString("car %1").arg(r));
    owner->tree.InsertItem("Fleet");
    QPointer<QWidget> list = owner->list.widget();
    owner->DestroyWindow();
    owner.reset();
    RunPosted();
    EXPECT_TRUE(list.isNull());  // gone at the next delivery of deferred deletions
}

TEST_F(Lifetime, ModalDialogObjectDeletedByItsOwner) {
    // the owner keeps the dialog as a member and is deleted while the dialog runs,
    // inside an outer modal loop
    struct Owner : CWnd {
        sample::CDlgSample inner{this};
    };
    auto* owner = new Owner;
    ASSERT_TRUE(owner->Create(nullptr, QRect(0, 0, 300, 200), 0, WS_POPUP | WS_VISIBLE));
    sample::CDlgSample outer;
    INT_PTR innerResult = 0;
    ScriptNextModal([&](CDialog& d) {
        ScriptNextModal([&](CDialog&) { QTimer::singleShot(0, [&] { delete owner; }); });
        innerResult = owner->inner.DoModal();
        d.EndDialog(IDOK);  // the outer loop goes on after the inner one ended
    });
    EXPECT_EQ(outer.DoModal(), IDOK);
    EXPECT_EQ(innerResult, -1);
}

TEST_F(Lifetime, AttachedNativeWindowEndsBeforeItsSurface) {
    class Video : public CVideoWnd {
    public:
        void OnDestroy() override {
            ++destroyed;
            hadSurface = widget() && widget()->windowHandle() && widget()->windowHandle()->handle();
        }
        int destroyed = 0;
        bool hadSurface = false;
    };
    auto* host = new QWidget;
    host->resize(200, 200);
    CWnd pane;
    ASSERT_TRUE(pane.Attach(host));
    Video video;
    ASSERT_TRUE(video.Create(&pane, QRect(0, 0, 100, 80), 0x63));
    host->show();
    RunPosted();
    HWND h = video.m_hWnd;
    QWidget* videoWidget = video.widget();
    delete host;  // Qt deletes the video widget with its parent
    EXPECT_EQ(video.destroyed, 1);
    EXPECT_TRUE(video.hadSurface);
    EXPECT_FALSE(port::IsWindow(h));
    EXPECT_EQ(video.m_hWnd, 0u);
    EXPECT_EQ(CWnd::FromWidget(videoWidget), nullptr);  // nothing left under the dead widget's address
    EXPECT_EQ(CWnd::FromWidget(host), nullptr);
}

TEST_F(Lifetime, HandlesOfDeadWindowsNeverNameNewOnes) {
    // a window made and destroyed more often than the handle generation counts, and a
    // dialog with its controls opened again and again: an old handle never comes back
    CWnd first;
    ASSERT_TRUE(first.Create(nullptr, QRect(0, 0, 10, 10), 0, WS_POPUP));
    HWND old = first.m_hWnd;
    first.DestroyWindow();
    int reached = 0;
    for (int i = 0; i < 1100; ++i) {
        class W : public CWnd {
        public:
            explicit W(int* n) { MapMessage(WM_USER, [n](WPARAM, LPARAM) { return ++*n, 0; }); }
        } w(&reached);
        ASSERT_TRUE(w.Create(nullptr, QRect(0, 0, 10, 10), 0, WS_POPUP));
        ASSERT_NE(w.m_hWnd, old);
        EXPECT_FALSE(port::PostMessage(old, WM_USER, 0, 0));
        RunPosted();
    }
    EXPECT_EQ(reached, 0);
    std::vector<HWND> dialogHandles;
    sample::CDlgSample dlg;
    ASSERT_TRUE(dlg.Create(sample::IDD_SAMPLE));
    dialogHandles.push_back(dlg.m_hWnd);
    for (UINT id = sample::IDC_NAME; id <= sample::IDC_NO; ++id)
        if (CWnd* c = dlg.GetDlgItem(id)) dialogHandles.push_back(c->m_hWnd);
    dlg.DestroyWindow();
    for (int i = 0; i < 60; ++i) {
        sample::CDlgSample again;
        ASSERT_TRUE(again.Create(sample::IDD_SAMPLE));
        for (HWND h : dialogHandles) ASSERT_FALSE(port::IsWindow(h));
        again.DestroyWindow();
    }
}
