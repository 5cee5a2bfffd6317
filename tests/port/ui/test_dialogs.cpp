// Dialogs, controls, menus and drops of the window layer (offscreen platform).
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QtGui/QBitmap>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <memory>
#include <thread>

#include "port/ui/testing/uitest.h"
#include "sample_test.h"

using namespace portui;
using namespace uitest;
using sample::CDlgSample;

namespace {

struct Dialogs : sample::SampleTest {};

}  // namespace

TEST_F(Dialogs, ModalResultCodes) {
    struct Case {
        const char* name;
        ModalScript script;
        INT_PTR expected;
    };
    auto key = [](int k) { return [k](CDialog& d) { PressKey(d, k); }; };
    const Case cases[] = {
        {"OK button", PressButton(IDOK), IDOK},
        {"Cancel button", PressButton(IDCANCEL), IDCANCEL},
        {"own Yes button", PressButton(sample::IDC_YES), IDYES},
        {"own No button", PressButton(sample::IDC_NO), IDNO},
        {"Esc", key(Qt::Key_Escape), IDCANCEL},
        {"Enter outside a button", [](CDialog& d) { d.GetDlgItem(sample::IDC_NAME)->SetFocus(); PressKey(d, Qt::Key_Return); }, IDOK},
        {"closing the window", [](CDialog& d) { d.widget()->close(); }, IDCANCEL},
        {"ended by a posted message later", [](CDialog& d) { d.PostMessage(WM_COMMAND, MAKEWPARAM(sample::IDC_YES, BN_CLICKED), 0); }, IDYES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDlgSample dlg;
        ScriptNextModal(c.script);
        EXPECT_EQ(dlg.DoModal(), c.expected);
        EXPECT_EQ(dlg.m_hWnd, 0u);  // the window is gone, the object stays
    }
}

TEST_F(Dialogs, InitRunsBeforeTheScriptAndTimerZeroFires) {
    CDlgSample dlg;
    ScriptNextModal([](CDialog& d) {
        auto& s = dynamic_cast<CDlgSample&>(d);
        EXPECT_EQ(s.m_server.GetCount(), 2);
        EXPECT_EQ(s.m_list.GetItemData(0), 42u);
        RunUntil([&] { return s.initTicks > 0; });
        d.EndDialog(IDOK);
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.initTicks, 1);
}

// A modal dialog opens centred over its owner's window; an owner whose window is not
// on the screen (hidden, never shown) does not put it in the screen's corner: it opens
// over the window the operator works in.
TEST_F(Dialogs, AModalDialogOpensCentredOverWhereTheOperatorLooks) {
    CWnd main;
    ASSERT_TRUE(main.Create(nullptr, QRect(300, 200, 500, 400), 0, WS_POPUP | WS_VISIBLE));
    CWnd hiddenHost;
    ASSERT_TRUE(hiddenHost.Create(nullptr, QRect(0, 0, 40, 20), 0, WS_POPUP));
    CWnd inHidden;
    ASSERT_TRUE(inHidden.Create(&hiddenHost, QRect(0, 0, 10, 10), 0x70));
    CWnd inMain;
    ASSERT_TRUE(inMain.Create(&main, QRect(10, 10, 50, 30), 0x71));
    for (CWnd* owner : {&inMain, &inHidden}) {
        SCOPED_TRACE(owner == &inMain ? "owner on the screen" : "owner's window hidden");
        // the operator works in the main window (a platform that activates no window:
        // the middle of the screen)
        main.widget()->activateWindow();
        RunUntil([&] { return QApplication::activeWindow() == main.widget(); }, 2000);
        const QPoint expected = owner == &inMain || QApplication::activeWindow() == main.widget()
                                    ? main.widget()->geometry().center()
                                    : main.widget()->screen()->availableGeometry().center();
        CDlgSample dlg(owner);
        QPoint centre;
        ScriptNextModal([&](CDialog& d) {
            centre = d.widget()->geometry().center();
            d.EndDialog(IDCANCEL);
        });
        dlg.DoModal();
        EXPECT_LE((centre - expected).manhattanLength(), 2) << centre.x() << "," << centre.y();
        EXPECT_GT(centre.x(), 100) << "not in the corner";
    }
    inMain.DestroyWindow();
    inHidden.DestroyWindow();
    hiddenHost.DestroyWindow();
    main.DestroyWindow();
}

TEST_F(Dialogs, UnscriptedModalFailsTheTestInsteadOfHanging) {
    CDlgSample dlg;
    INT_PTR result = 0;
    EXPECT_NONFATAL_FAILURE(result = dlg.DoModal(), "unscripted modal dialog");
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(Dialogs, DataExchangeStopsAtTheFirstBadField) {
    struct Case {
        const char* name;
        QString name_, password;
        bool ok;
        bool passwordRead;  // fields after the failing one are left alone
    };
    const Case cases[] = {
        {"all good", "operator", "secret", true, true},
        {"name too long", QString(33, 'n'), "secret", false, false},
        {"password too long", "operator", "123456789", false, true},
        {"both too long: only the first is reported", QString(40, 'n'), "123456789", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDlgSample dlg;
        ScriptNextModal([&](CDialog& d) {
            auto& s = dynamic_cast<CDlgSample&>(d);
            s.SetDlgItemText(sample::IDC_NAME, c.name_);
            s.SetDlgItemText(sample::IDC_PASSWORD, c.password);
            s.m_password = "unchanged";
            int boxes = 0;
            if (!c.ok) ScriptNextModal([&](CDialog& box) { ++boxes; Click(box, IDOK); });
            EXPECT_EQ(s.UpdateData(TRUE), c.ok ? TRUE : FALSE);
            EXPECT_EQ(boxes, c.ok ? 0 : 1);
            EXPECT_EQ(s.m_password == c.password, c.passwordRead);
            d.EndDialog(IDCANCEL);
        });
        dlg.DoModal();
    }
}

TEST_F(Dialogs, TypingStopsAtTheLimitButProgramTextIsKept) {
    CDlgSample dlg;
    ScriptNextModal([](CDialog& d) {
        // DDV_MaxChars limited the password field to 8 when the dialog was filled
        TypeText(d, sample::IDC_PASSWORD, "1234567890");
        EXPECT_EQ(d.GetDlgItemText(sample::IDC_PASSWORD), QString("12345678"));
        d.SetDlgItemText(sample::IDC_PASSWORD, "1234567890");
        EXPECT_EQ(d.GetDlgItemText(sample::IDC_PASSWORD).size(), 10);
        d.EndDialog(IDOK);
    });
    dlg.DoModal();
}

TEST_F(Dialogs, ControlsById) {
    CDlgSample dlg;
    ScriptNextModal([](CDialog& d) {
        auto& s = dynamic_cast<CDlgSample&>(d);
        // subclassed members answer for their ids; the others are the layer's own
        EXPECT_EQ(s.GetDlgItem(sample::IDC_SERVER), &s.m_server);
        EXPECT_EQ(s.GetDlgItem(sample::IDC_LIST), &s.m_list);
        EXPECT_NE(dynamic_cast<CEdit*>(s.GetDlgItem(sample::IDC_NAME)), nullptr);
        EXPECT_EQ(s.GetDlgItem(4242), nullptr);
        // a click on the check box reaches its command handler and flips it
        Click(s, sample::IDC_REMEMBER);
        EXPECT_EQ(s.rememberClicks, 1);
        EXPECT_EQ(s.IsDlgButtonChecked(sample::IDC_REMEMBER), BST_CHECKED);
        // combo box
        EXPECT_EQ(s.m_server.GetCurSel(), -1);
        EXPECT_EQ(s.m_server.FindStringExact(-1, "FLEET.example"), 1);
        EXPECT_EQ(s.m_server.SetCurSel(5), CB_ERR);  // out of range: no selection
        s.m_server.SetCurSel(1);
        s.m_server.SetItemData(1, 77);
        EXPECT_EQ(s.m_server.GetItemData(1), 77u);
        // list
        EXPECT_EQ(s.m_list.GetColumnCount(), 2);
        EXPECT_EQ(s.m_list.InsertItem(5, "second"), 1);
        EXPECT_EQ(s.m_list.GetItemText(0, 1), QString("Online"));
        s.m_list.SetCheck(1, TRUE);
        EXPECT_TRUE(s.m_list.GetCheck(1));
        EXPECT_FALSE(s.m_list.SetItemText(9, 0, "x"));
        // tree
        HTREEITEM root = s.m_tree.GetRootItem();
        HTREEITEM bus = s.m_tree.GetChildItem(root);
        EXPECT_EQ(s.m_tree.GetItemData(bus), 7u);
        EXPECT_EQ(s.m_tree.GetParentItem(bus), root);
        s.m_tree.SetItemState(bus, 3 << 12, TVIS_STATEIMAGEMASK);
        EXPECT_EQ(s.m_tree.GetItemState(bus, TVIS_STATEIMAGEMASK), 3u << 12);
        // the others
        DWORD ip = 0;
        EXPECT_EQ(dynamic_cast<CIPAddressCtrl*>(s.GetDlgItem(sample::IDC_IP))->GetAddress(ip), 4);
        EXPECT_EQ(ip, 0xC0A80001u);
        UINT vk = 0, mods = 0;
        dynamic_cast<CHotKeyCtrl*>(s.GetDlgItem(sample::IDC_HOTKEY))->GetHotKey(vk, mods);
        EXPECT_EQ(vk, static_cast<UINT>('P'));
        EXPECT_EQ(mods, HOTKEYF_CONTROL);
        EXPECT_EQ(dynamic_cast<CSliderCtrl*>(s.GetDlgItem(sample::IDC_SLIDER))->GetPos(), 40);
        EXPECT_EQ(dynamic_cast<CTabCtrl*>(s.GetDlgItem(sample::IDC_TAB))->GetItemCount(), 2);
        Click(d, IDOK);  // OK reads the fields back
    });
    dlg.DoModal();
    // after the dialog ended the data exchange read the fields
    EXPECT_EQ(dlg.m_serverIndex, 1);
    EXPECT_EQ(dlg.m_remember, 1);
}

TEST_F(Dialogs, TemplateSizesAreDialogUnits) {
    EXPECT_EQ(MapDialogRect(QRect(4, 8, 40, 16)), QRect(6, 13, 60, 26));
    CDlgSample dlg;
    ASSERT_TRUE(dlg.Create(sample::IDD_SAMPLE));
    EXPECT_EQ(dlg.GetClientRect().size(), QSize(450, 325));
    EXPECT_EQ(dlg.GetDlgItem(IDOK)->widget()->geometry(), QRect(90, 286, 75, 22));
    dlg.DestroyWindow();
}

// A pane that registers its template in its own constructor (after the base took
// the template id) is still made from that template: a child of its parent.
class CLatePane : public CDialog {
public:
    static constexpr UINT IDD = 59001;
    explicit CLatePane(CWnd* parent) : CDialog(IDD, parent) {
        RegisterDialogTemplate(DlgTemplate{IDD, 100, 40, QString(), WS_CHILD, {}});
    }
};

TEST_F(Dialogs, TemplateRegisteredByTheDialogsOwnConstructorIsUsed) {
    CDlgSample host;
    ASSERT_TRUE(host.Create(sample::IDD_SAMPLE));
    CLatePane pane(&host);
    ASSERT_TRUE(pane.Create(CLatePane::IDD, &host));
    EXPECT_FALSE(pane.widget()->isWindow());
    EXPECT_EQ(pane.widget()->parentWidget(), host.widget());
    EXPECT_EQ(pane.GetClientRect().size(), MapDialogRect(QRect(0, 0, 100, 40)).size());
    pane.DestroyWindow();
    host.DestroyWindow();
}

// Radios take turns within their group only: a run of radios in the template, split
// by a control of another kind or by a radio with WS_GROUP.
TEST_F(Dialogs, RadioGroupsAreTheTemplatesRunsOfRadios) {
    constexpr UINT IDD = 59002;
    enum : UINT { A1 = 1101, A2, BOX, B1, B2, C1, C2 };
    RegisterDialogTemplate(DlgTemplate{IDD, 200, 100, QString(), WS_POPUP, {
        {A1, CtlKind::Radio, "a1", 4, 4, 40, 10},
        {A2, CtlKind::Radio, "a2", 50, 4, 40, 10},
        {BOX, CtlKind::GroupBox, "", 2, 18, 196, 20},
        {B1, CtlKind::Radio, "b1", 4, 24, 40, 10},
        {B2, CtlKind::Radio, "b2", 50, 24, 40, 10},
        {C1, CtlKind::Radio, "c1", 4, 44, 40, 10, WS_GROUP},
        {C2, CtlKind::Radio, "c2", 50, 44, 40, 10},
    }});
    CDialog dlg(IDD);
    ASSERT_TRUE(dlg.Create(IDD));
    dlg.ShowWindow(SW_SHOW);
    for (UINT id : {A1, B2, C1}) dlg.CheckDlgButton(id, BST_CHECKED);
    uitest::Click(dlg, A2);
    uitest::Click(dlg, C2);
    const std::pair<UINT, int> expected[] = {{A1, 0}, {A2, 1}, {B1, 0}, {B2, 1}, {C1, 0}, {C2, 1}};
    for (const auto& [id, check] : expected) EXPECT_EQ(dlg.IsDlgButtonChecked(id), check) << id;
    // the program may clear a group, which a click never does
    uitest::Click(dlg, A2);
    EXPECT_EQ(dlg.IsDlgButtonChecked(A2), 1);
    dlg.CheckDlgButton(B2, BST_UNCHECKED);
    EXPECT_EQ(dlg.IsDlgButtonChecked(B1) + dlg.IsDlgButtonChecked(B2), 0);
    dlg.DestroyWindow();
}

// A control sized while its window is hidden lays out its insides for that size (a
// combo box's edit spans the box when shown) and its window gets one WM_SIZE a move.
TEST_F(Dialogs, ControlsSizedWhileHiddenShowAtThatSize) {
    CDlgSample dlg;
    ASSERT_TRUE(dlg.Create(sample::IDD_SAMPLE));
    CComboBox combo;
    ASSERT_TRUE(combo.Create(&dlg, QRect(0, 0, 60, 20), 1201, WS_CHILD | WS_VISIBLE | CBS_DROPDOWN));
    MessageSpy spy(combo.m_hWnd, {WM_SIZE});
    combo.MoveWindow(0, 0, 300, 24);
    EXPECT_EQ(spy.Of(WM_SIZE).size(), 1u);
    dlg.ShowWindow(SW_SHOW);
    uitest::RunPosted();
    auto* box = qobject_cast<QComboBox*>(combo.widget());
    ASSERT_TRUE(box && box->lineEdit());
    EXPECT_GT(box->lineEdit()->width(), 200);
    EXPECT_EQ(spy.Of(WM_SIZE).size(), 1u) << "showing it sends no second WM_SIZE";
    dlg.DestroyWindow();
}

TEST_F(Dialogs, FramelessWindowMovesAndResizesByHitTesting) {
    CDlgSample dlg;
    ASSERT_TRUE(dlg.Create(sample::IDD_SAMPLE));
    dlg.MoveWindow(100, 100, 450, 325);
    dlg.ShowWindow(SW_SHOW);
    QPoint body(300, 10);  // title area: no control there
    ASSERT_EQ(dlg.widget()->childAt(body), nullptr);
    Drag(dlg, body, body + QPoint(40, 25));
    EXPECT_EQ(dlg.widget()->pos(), QPoint(140, 125));
    // the corner resizes, and the window gets WM_SIZE with the new size
    MessageSpy spy(dlg.m_hWnd, {WM_SIZE});
    QPoint corner(447, 322);
    Drag(dlg, corner, corner + QPoint(20, 10));
    EXPECT_EQ(dlg.GetClientRect().size(), QSize(470, 335));
    ASSERT_FALSE(spy.messages().empty());
    EXPECT_EQ(spy.messages().back().lParam, MAKELPARAM(470, 335));
    // the rounded region follows the size
    EXPECT_FALSE(dlg.GetWindowRgn().contains(QPoint(0, 0)));
    EXPECT_TRUE(dlg.GetWindowRgn().contains(QPoint(235, 160)));
    dlg.DestroyWindow();
}

TEST_F(Dialogs, ContextMenuChoiceReachesTheCommandHandler) {
    CDlgSample dlg;
    ASSERT_TRUE(dlg.Create(sample::IDD_SAMPLE));
    dlg.ShowWindow(SW_SHOW);
    dlg.SetDlgItemText(sample::IDC_NAME, "someone");
    struct Case {
        const char* name;
        UINT choice;
        int commands;
    };
    const Case cases[] = {
        {"an item", sample::ID_MENU_CLEAR, 1},
        {"dismissed", 0, 0},
        {"a grayed item cannot be chosen", sample::ID_MENU_RATIO, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg.menuCommands = 0;
        ChooseNextMenu(c.choice);
        RightClick(dlg, QPoint(300, 10));
        RunPosted();
        EXPECT_EQ(dlg.menuCommands, c.commands);
    }
    EXPECT_EQ(ShownMenus().back(), (std::vector<UINT>{sample::ID_MENU_CLEAR, sample::ID_MENU_RATIO}));
    EXPECT_EQ(dlg.GetDlgItemText(sample::IDC_NAME), QString());
    dlg.DestroyWindow();
}

TEST_F(Dialogs, DropsReachTheTarget) {
    CDlgSample dlg;
    ASSERT_TRUE(dlg.Create(sample::IDD_SAMPLE));
    struct Case {
        const char* name;
        QString format;
        DWORD result;
    };
    const Case cases[] = {
        {"own format, delivered through OnDrop after OnDropEx said -1", "V_DEV_CHN_DRAG", DROPEFFECT_COPY},
        {"a format the window refuses", "V_VIDEO_DRAG", DROPEFFECT_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg.dropped.clear();
        EXPECT_EQ(FeedDrop(dlg, {{c.format, QByteArray("dev=7;chn=2")}}, QPoint(20, 30)), c.result);
        EXPECT_EQ(dlg.dropped.isEmpty(), c.result == DROPEFFECT_NONE);
    }
    EXPECT_EQ(dlg.dropPoint, QPoint(20, 30));
    // a drag refused when it enters never becomes the window's drag: no leave follows
    EXPECT_EQ(dlg.leaves, 0);
    dlg.DestroyWindow();
}

TEST_F(Dialogs, WorkerRecordsReachTheDialogWhileModal) {
    CDlgSample dlg;
    ScriptNextModal([](CDialog& d) {
        HWND h = d.m_hWnd;
        std::thread([h] {
            for (int i = 0; i < 3; ++i) port::PostRecord(h, sample::WM_SAMPLE_RECORD, 0, std::make_unique<sample::Record>(sample::Record{i}));
        }).join();
        RunUntil([&] { return dynamic_cast<CDlgSample&>(d).records.size() == 3; });
        d.EndDialog(IDOK);
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.records, (std::vector<int>{0, 1, 2}));
}

TEST(Gdi, ColoursFontsImages) {
    App();
    EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
    EXPECT_EQ(ToQColor(RGB(255, 0, 128)), QColor(255, 0, 128));
    CFont f;
    LOGFONT lf;
    lf.lfHeight = -16;
    lf.lfWeight = 700;
    lf.lfFaceName = QString::fromUtf8("宋体");
    ASSERT_TRUE(f.CreateFontIndirect(lf));
    EXPECT_EQ(f.qfont().pixelSize(), 16);
    EXPECT_TRUE(f.qfont().bold());
    EXPECT_EQ(SubstituteFace(QString::fromUtf8("宋体")).toLower(), QString("wenquanyi zen hei"));
    // an image strip split into two 4x4 images; the mask colour becomes transparent
    QImage strip(8, 4, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 255));
    strip.setPixel(5, 1, qRgb(10, 20, 30));
    CImageList il;
    ASSERT_TRUE(il.Create(4, 4));
    EXPECT_EQ(il.Add(strip, RGB(255, 0, 255)), 0);
    ASSERT_EQ(il.GetImageCount(), 2);
    EXPECT_EQ(qAlpha(il.GetImage(0).pixel(0, 0)), 0);
    EXPECT_EQ(il.GetImage(1).pixel(1, 1), qRgb(10, 20, 30));
    QRegion r = CreateRoundRectRgn(0, 0, 20, 10, 6, 6);
    EXPECT_FALSE(r.contains(QPoint(0, 0)));
    EXPECT_TRUE(r.contains(QPoint(10, 5)));
    EXPECT_FALSE(r.contains(QPoint(20, 5)));
    // the same size asked again elsewhere (kept from the first time), another radius
    EXPECT_EQ(CreateRoundRectRgn(5, 7, 25, 17, 6, 6), r.translated(5, 7));
    EXPECT_NE(CreateRoundRectRgn(0, 0, 20, 10, 10, 10), r);
    EXPECT_NE(CreateRoundRectRgn(0, 0, 20, 11, 6, 6), r);
}

// A rounded window's region is the rounded rectangle drawn at its size, whatever the
// size and the corners (a large one is made from its corners, not drawn whole).
TEST_F(Dialogs, ARoundedRegionIsTheDrawnRoundedRectangle) {
    const auto drawn = [](int width, int height, int w, int h) {
        QBitmap mask(width, height);
        mask.fill(Qt::color0);
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::color1);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, width, height), w / 2.0, h / 2.0);
        p.drawPath(path);
        p.end();
        return QRegion(mask);
    };
    struct Case {
        int width, height, w, h;
    };
    const Case cases[] = {{1920, 1080, 6, 6}, {1921, 1079, 6, 6}, {480, 270, 5, 7}, {9, 9, 6, 6}, {8, 8, 6, 6},
                          {7, 30, 6, 6},     {300, 40, 20, 30}, {41, 41, 40, 40}, {640, 12, 0, 0}, {2, 2, 6, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " corners " << c.w << "x" << c.h);
        EXPECT_EQ(CreateRoundRectRgn(3, 4, 3 + c.width, 4 + c.height, c.w, c.h),
                  drawn(c.width, c.height, c.w, c.h).translated(3, 4));
    }
}

TEST_F(Dialogs, AMessageBoxShowsItsWholeTextAboveItsButtons) {
    const QString shortText = QStringLiteral("Saved");
    const QString longText = QStringLiteral("Main server - Port: 99999 is not a port (1 to 65535); nothing was sent. ")
                                 .repeated(3);
    for (const QString& text : {shortText, longText}) {
        SCOPED_TRACE(text.toStdString());
        bool whole = false;
        ScriptNextModal([&](CDialog& d) {
            CWnd* t = d.GetDlgItem(kMessageBoxTextId);
            auto* label = t ? qobject_cast<QLabel*>(t->widget()) : nullptr;
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text(), text);
            const QRect box = d.widget()->rect();
            CWnd* ok = d.GetDlgItem(IDOK);
            ASSERT_TRUE(ok && ok->widget());
            const bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                                : label->sizeHint().width() <= label->width();
            whole = fits && box.contains(label->geometry()) &&
                    box.contains(ok->widget()->geometry()) && ok->widget()->y() >= label->geometry().bottom();
            d.EndDialog(IDOK);
        });
        EXPECT_EQ(MessageBox(nullptr, text, QStringLiteral("fleetdesk"), MB_OK), IDOK);
        EXPECT_TRUE(whole);
    }
}

// A call put off to a later turn reaches its window object only while that object
// still has the window it had: an object deleted while the widget it took over lives
// on and a window destroyed drop the call.
TEST_F(Dialogs, CallsPutOffToALaterTurnNeverReachAGoneWindowObject) {
    struct Case {
        const char* name;
        // what happens to the window before the call's turn: 0 nothing, 1 the object is
        // deleted (its widget lives on), 2 the window is destroyed (the object lives on)
        int before;
        bool runs;
    } cases[] = {{"alive", 0, true}, {"object deleted", 1, false}, {"window destroyed", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto host = std::make_unique<QWidget>();
        auto wnd = std::make_unique<CWnd>();
        ASSERT_TRUE(wnd->Attach(host.get(), 77));
        int runs = 0;
        CWnd* const object = wnd.get();
        CallOnWindowSoon(*wnd, [&runs, object] {
            // touches the object: a call that reached a deleted one fails under ASan
            runs += object->GetDlgCtrlID() == 77 ? 1 : 100;
        });
        if (c.before == 1) wnd.reset();
        if (c.before == 2) wnd->DestroyWindow();
        EXPECT_EQ(runs, 0) << "ran at once";
        RunPosted();
        EXPECT_EQ(runs, c.runs ? 1 : 0);
    }
    // a call after a delay: dropped when the object went meanwhile
    auto host = std::make_unique<QWidget>();
    auto wnd = std::make_unique<CWnd>();
    ASSERT_TRUE(wnd->Attach(host.get(), 78));
    int late = 0;
    CWnd* const object = wnd.get();
    CallOnWindowSoon(*wnd, [&late, object] { late += object->GetDlgCtrlID() == 78 ? 1 : 100; }, 30);
    // a window that stays: its own call, put off as long and made later, marks the turn
    auto otherHost = std::make_unique<QWidget>();
    CWnd other;
    ASSERT_TRUE(other.Attach(otherHost.get(), 79));
    bool passed = false;
    CallOnWindowSoon(other, [&passed] { passed = true; }, 30);
    wnd.reset();
    ASSERT_TRUE(RunUntil([&] { return passed; }, 10000));
    RunPosted();
    EXPECT_EQ(late, 0);
}
