// The client's controls: the loading popup, message tips, the print window, the skinned
// pane base and the motion-area picture.
#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>

#include <chrono>
#include <fstream>
#include <thread>

#include "client/controls/dlg_loading.h"
#include "client/controls/msg_tip.h"
#include "client/controls/print_wnd.h"
#include "client/controls/skin_png_dlg.h"
#include "client/controls/st_picture_ex.h"
#include "fleetbase/settings_fixture.h"
#include "foundation/controls/path_manager.h"
#include "foundation/language.h"
#include "port/ui/testing/uitest.h"

using namespace fdclient;

namespace {

// Common ground for the tests below: a settings directory, the running application, the English
// texts and the program's own directory for its resources. The wait limit, the application
// directory and the modal scripts are shared by the whole process, so TearDown puts them back.
class ControlsTest : public fdtest::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        uitest::App();
        StartUp();
        // Comes after StartUp(), which thus still runs with the base fixture's directory; TearDown
        // returns to Program() before the base class cleans up.
        fdui::CPathManager::SetAppDirForTesting(FD_PROGRAM_DIR "/");
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
    }
    void TearDown() override {
        // Messages still queued are delivered while the fixture's surroundings exist, not during
        // the next test.
        uitest::RunPosted();
        // A script nobody used means that a dialog the test counted on never opened, which fails
        // the test.
        EXPECT_EQ(uitest::UnusedModalScripts(), 0);
        uitest::ClearModalScripts();
        CDlgLoading::SetWaitLimitMs(CDlgLoading::kDefaultWaitLimitMs);
        fdui::CPathManager::SetAppDirForTesting(Program());
        SettingsTest::TearDown();
    }
    // Bit n of the mask switches edition n on, so 1 << 18 is edition 18. The values go through a
    // profile cache, which is flushed before the versions manager loads the file again. The
    // manager is a singleton: a test that sets editions must end with SetEditions(0).
    void SetEditions(long mask) {
        const std::string path = Program() + "Versions.ini";
        port::WriteProfileString("VERSIONS", "Client", std::to_string(mask), path);
        port::WriteProfileString("VERSIONS_SUB", "Client", "0", path);
        port::FlushProfileCache();
        fleetbase::CVersionsMgr::Instance().Load(path);
    }
};

using Clock = std::chrono::steady_clock;
long long MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

}  // namespace

// ---- loading popup -------------------------------------------------------------------

TEST_F(ControlsTest, LoadingPopupClosesSoonAfterItsEvent) {
    // Shared ownership: popup, signalling thread and test each hold the event, so it does not
    // matter which of them finishes first.
    auto event = std::make_shared<port::Event>(true);
    // Declared outside the script because the script returns while the thread still sleeps. It is
    // joined at the end; destroying a joinable std::thread would terminate the program.
    std::thread signaller;
    uitest::ScriptNextModal([&](portui::CDialog& dlg) {
        auto& popup = static_cast<CDlgLoading&>(dlg);
        EXPECT_TRUE(popup.HasTimer(CDlgLoading::kTimerWait));
        EXPECT_TRUE(popup.IsWaitThreadRunning());
        EXPECT_TRUE(popup.Picture().IsPlaying());  // the skin's animation
        EXPECT_GT(popup.Picture().GetFrameCount(), 1);
        EXPECT_EQ(popup.Picture().GetBackground(), portui::RGB(255, 255, 255));
        // Started from inside the open dialog, so the event comes about 100 ms after the popup has
        // begun to wait and not before.
        signaller = std::thread([event] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            event->Set();
        });
    });
    const auto start = Clock::now();
    {
        // The inner block puts the popup's destructor inside the measured time, so a destructor
        // that waited out the limit would fail the test as well.
        CDlgLoading popup;
        popup.SetWaitEvent(event);
        EXPECT_EQ(popup.DoModal(), portui::IDOK);
    }
    // at the first tick after the event: well before the wait limit
    EXPECT_LT(MsSince(start), CDlgLoading::kDefaultWaitLimitMs / 2);
    signaller.join();
}

TEST_F(ControlsTest, LoadingPopupClosesAtTheWaitLimitWithOk) {
    // The limit is static and must be short before the popup opens. Running into it also gives
    // IDOK, so a caller cannot tell it from the event by the result.
    CDlgLoading::SetWaitLimitMs(200);
    auto event = std::make_shared<port::Event>(true);  // never signalled
    uitest::ScriptNextModal([](portui::CDialog&) {});
    CDlgLoading popup;
    popup.SetWaitEvent(event);
    EXPECT_EQ(popup.DoModal(), portui::IDOK);
}

TEST_F(ControlsTest, LoadingPopupClosedEarlyLeavesNothingBehind) {
    // closed by its owner while the thread still waits; the popup goes, then the event comes
    auto event = std::make_shared<port::Event>(true);
    // Closes the popup as soon as it is open, while the event is still unset.
    uitest::ScriptNextModal([](portui::CDialog& dlg) { static_cast<CDlgLoading&>(dlg).PostClose(); });
    const auto start = Clock::now();
    {
        auto popup = std::make_unique<CDlgLoading>();
        popup->SetWaitEvent(event);
        EXPECT_EQ(popup->DoModal(), portui::IDOK);
    }
    EXPECT_LT(MsSince(start), CDlgLoading::kDefaultWaitLimitMs / 2);  // the destructor did not wait it out
    // The event now comes after the popup is gone. The 100 ms of message handling give a late
    // wake-up or message time to show itself as a failure.
    event->Set();
    uitest::RunPosted(100);
}

TEST_F(ControlsTest, LoadingPopupWithoutAnEventStaysUntilHidden) {
    portui::CWnd owner;
    owner.Create(nullptr, QRect(100, 100, 400, 300), 0, portui::WS_POPUP | portui::WS_VISIBLE);
    CDlgLoading popup(&owner);
    // Created modeless and without SetWaitEvent(), so there is neither a thread nor a timer that
    // could close it.
    ASSERT_TRUE(popup.Create(CDlgLoading::IDD, &owner));
    EXPECT_FALSE(popup.HasTimer(CDlgLoading::kTimerWait));
    EXPECT_FALSE(popup.IsWaitThreadRunning());
    popup.HideLoading();
    EXPECT_FALSE(popup.Picture().IsPlaying());
    EXPECT_FALSE(popup.IsWindowVisible());
    popup.ShowLoading(&owner);
    EXPECT_TRUE(popup.Picture().IsPlaying());
    // At least two frames are needed: after a restart the counter would drop below the number
    // noted next.
    ASSERT_TRUE(uitest::RunUntil([&] { return popup.Picture().GetFramesShown() >= 2; }));
    // a second show does not restart the running animation
    const int shown = popup.Picture().GetFramesShown();
    popup.ShowLoading(&owner);
    EXPECT_TRUE(popup.Picture().IsPlaying());
    EXPECT_GE(popup.Picture().GetFramesShown(), shown);
    EXPECT_TRUE(popup.IsWindowVisible());
    // The centres may differ by 2 pixels in all, horizontal and vertical added, since halving odd
    // sizes rounds.
    EXPECT_LE((popup.GetWindowRect().center() - owner.GetWindowRect().center()).manhattanLength(), 2);
    // The close is only posted, so the window goes when the queue is run. It ends with IDOK
    // although it was never modal.
    popup.PostClose();
    uitest::RunPosted();
    EXPECT_FALSE(popup.IsWindowVisible());
    EXPECT_EQ(popup.GetResult(), portui::IDOK);
    popup.DestroyWindow();
    owner.DestroyWindow();
}

// ---- message tips --------------------------------------------------------------------

TEST_F(ControlsTest, MessageTipStylesAndResults) {
    // Style 0 has OK alone, 1 has OK and Cancel, 3 has Yes, No and Cancel. Button 1 serves as OK
    // or Yes: the same press gives IDOK in style 1 and IDYES in style 3. Esc gives IDCANCEL where
    // Cancel is shown and IDOK where OK is the sole button.
    struct Case {
        int style;
        std::vector<portui::UINT> shown;
        portui::UINT press;  // 0: Esc
        int result;
    };
    const Case cases[] = {
        {0, {1}, 1, portui::IDOK},           {0, {1}, 0, portui::IDOK},
        {1, {1, 2}, 2, portui::IDCANCEL},    {1, {1, 2}, 1, portui::IDOK},
        {1, {1, 2}, 0, portui::IDCANCEL},    {3, {1, 7, 2}, 7, portui::IDNO},
        {3, {1, 7, 2}, 1, portui::IDYES},     {3, {1, 7, 2}, 2, portui::IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " press " << c.press);
        uitest::ScriptNextModal([&c](portui::CDialog& dlg) {
            EXPECT_EQ(dlg.GetWindowText(), "Caption");
            // The three buttons exist in each style; the style only decides which of them are
            // visible.
            for (portui::UINT id : {1u, 2u, 7u}) {
                const bool want = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
                ASSERT_NE(dlg.GetDlgItem(id), nullptr);
                EXPECT_EQ(dlg.GetDlgItem(id)->IsWindowVisible() != 0, want) << id;
            }
            // PressButton() gives back a script, which is called here at once on the open dialog.
            if (c.press) uitest::PressButton(c.press)(dlg);
            else uitest::PressKey(dlg, Qt::Key_Escape);
        });
        EXPECT_EQ(ShowMsgTip("<b>not markup</b>", "Caption", c.style), c.result);
    }
}

TEST_F(ControlsTest, PrivilegeTipOnlyWhenRefused) {
    _tagUserPrivilege p;
    p.nMode = 1;
    // The privileges are a list of numbers split by commas: 5 is on it and 4 is not.
    std::strcpy(p.szPrivilege, "3,5");
    COMMONPRIVILEGE_SetUserPrivilege(p);
    EXPECT_NE(CheckPrivilegeTip(5), 0);  // no tip: an unscripted one would fail the test
    QString shown;
    // From here the tip goes to the hook, so the refused check needs no modal script. The hook
    // refers to a local and is removed after the one call.
    SetMsgTipHookForTesting([&shown](const QString& text, const QString&, int) {
        shown = text;
        return int(portui::IDOK);
    });
    EXPECT_EQ(CheckPrivilegeTip(4), 0);
    SetMsgTipHookForTesting({});
    EXPECT_EQ(shown, QString::fromStdWString(CLanguage::GetInstance()->GetString(35104)));
    // Without this, a missing language text would make the comparison above pass with two empty
    // strings.
    EXPECT_FALSE(shown.isEmpty());
}

// ---- print window --------------------------------------------------------------------

namespace {

// Stands in for the window whose contents are printed and keeps the arguments of the last call.
// The field pages holds the page number received, not a count, and 0 means that it was not asked.
struct PageOwner : CPrintWnd::Owner {
    int pages = 0;
    QRect rect;
    double fx = 0, fy = 0;
    void OnPrintPage(int page, QPainter& dc, const QRect& r, double x, double y) override {
        pages = page;
        rect = r;
        fx = x;
        fy = y;
        // Puts some ink on the page through the painter it is given.
        dc.fillRect(QRect(0, 0, 100, 100), Qt::black);
    }
};

}  // namespace

TEST_F(ControlsTest, PrintWindowPrintsOnePageWithTheDpiFactors) {
    portui::CWnd owner;
    owner.Create(nullptr, QRect(0, 0, 100, 100), 0, portui::WS_POPUP);
    CPrintWnd print;
    ASSERT_TRUE(print.Create(&owner, QRect(), 200, portui::WS_CHILD));
    PageOwner page;
    print.SetOwner(&page);
    fdtest::TempDir dir;
    const std::string pdf = dir.str() + "page.pdf";
    // Plays the print dialog: it sets the printer up for a PDF file at 600 dpi, and true means
    // that the user agreed.
    CPrintWnd::SetPrintDialogForTesting([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        printer.setResolution(600);
        return true;
    });
    print.Print();
    EXPECT_EQ(page.pages, 1);
    EXPECT_EQ(print.GetPrinterDpiX(), 600);
    ASSERT_GT(print.GetScreenDpiX(), 0);
    // The factors turn screen pixels into printer pixels. On a 96 dpi screen that is 600 / 96 =
    // 6.25, checked as a plain number below because this line repeats the division.
    EXPECT_DOUBLE_EQ(page.fx, 600.0 / print.GetScreenDpiX());
    EXPECT_DOUBLE_EQ(page.fy, 600.0 / print.GetScreenDpiY());
    if (print.GetScreenDpiX() == 96) {
        EXPECT_DOUBLE_EQ(page.fx, 6.25);
    }
    EXPECT_EQ(page.rect.topLeft(), QPoint(0, 0));
    // 600 * 7 is 4200 printer pixels. A rectangle still measured in screen pixels would be far
    // narrower.
    EXPECT_GT(page.rect.width(), 600 * 7);  // a printable width of more than 7 inches
    std::ifstream in(pdf, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    // The first five bytes of a PDF file, so the output was really written and not just opened.
    EXPECT_EQ(head, "%PDF-");

    // cancelled: nothing printed, the owner is not asked
    const std::string none = dir.str() + "none.pdf";
    CPrintWnd::SetPrintDialogForTesting([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(none));
        return false;
    });
    // The first print left a 1 here, which would hide whether the owner is asked again.
    page.pages = 0;
    print.Print();
    EXPECT_EQ(page.pages, 0);
    EXPECT_FALSE(std::filesystem::exists(none));
    CPrintWnd::SetPrintDialogForTesting(nullptr);
    // The document name is a time stamp; reading it back with the same pattern proves its form
    // without knowing the time.
    EXPECT_TRUE(QDateTime::fromString(CPrintWnd::DocumentName(), "yyyy-MM-dd HH-mm-ss").isValid());
    owner.DestroyWindow();
}

// ---- skinned pane base ---------------------------------------------------------------

namespace {

constexpr portui::UINT kPaneDialog = 9301;

// A pane that counts its drawing steps and passes the skin step on to the base class. skinResult
// starts at -1, a value that none of the cases expects, so a pane that was never painted is
// noticed.
struct Pane : CSkinPngDlg {
    int items = 0, extras = 0, skinResult = -1;
    Pane() : CSkinPngDlg(Register(), nullptr) {}
    // Called for the base class's constructor argument, so the template is registered before the
    // base needs it. It is static because no member of the pane exists at that moment.
    static portui::UINT Register() {
        portui::RegisterDialogTemplate({kPaneDialog, 80, 40, "", portui::DS_POPUP_FRAMELESS, {
            {1, portui::CtlKind::DefButton, "OK", 4, 24, 30, 12},
            {1001, portui::CtlKind::Edit, "", 40, 24, 36, 12}}});
        return kPaneDialog;
    }
    int DrawSkin(QPainter& dc) override { return skinResult = CSkinPngDlg::DrawSkin(dc); }
    void DrawItems(QPainter& dc) override {
        // The green 4 x 4 corner shows the order of drawing: a skin painted after the items would
        // cover it.
        ++items;
        dc.fillRect(QRect(0, 0, 4, 4), Qt::green);
    }
    void DrawExtra(CMemDCEx*) override { ++extras; }
};

}  // namespace

TEST_F(ControlsTest, SkinnedPanePaintsSkinThenItemsAndExtrasOnlyInEdition18) {
    // A skin result of 1 means that no skin was set. A picture that failed to load is still a skin
    // and gives 0, though no red shows.
    struct Case {
        const char* name;
        long editions;
        int skin;  // 0 none, 1 valid red picture, 2 picture that did not load
        int skinResult;
        QColor middle;
        int extras;
    };
    const Case cases[] = {
        {"no skin", 0, 0, 1, QColor(), 0},  // no skin: whatever lies under the pane, never red
        {"red skin", 0, 1, 0, QColor(255, 0, 0), 0},
        {"skin that failed", 0, 2, 0, QColor(), 0},
        {"edition 18", 1 << 18, 1, 0, QColor(255, 0, 0), 1},
    };
    fdtest::TempDir dir;
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    const std::string redPath = dir.str() + "red.png";
    red.save(QString::fromStdString(redPath));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetEditions(c.editions);
        std::unique_ptr<fdui::CImgBase> img(fdui::CreateImgObject(1));
        if (c.skin == 1) {
            ASSERT_EQ(img->Load(redPath), 1);
        }
        // The result is not looked at because the load is meant to fail; the empty picture object
        // is still handed to the pane.
        if (c.skin == 2) img->Load(dir.str() + "missing.png");
        // Declared after img and so destroyed before it: the pane gets a plain pointer from
        // SetSkin() while img keeps the ownership.
        Pane pane;
        ASSERT_TRUE(pane.Create(kPaneDialog));
        if (c.skin) pane.SetSkin(img.get());
        const QImage shot = uitest::Render(pane);
        EXPECT_EQ(pane.skinResult, c.skinResult);
        // Rendering may paint more than once, so items and extras are tested for "at least once",
        // not for an exact count.
        EXPECT_GE(pane.items, 1);
        EXPECT_EQ(pane.extras > 0, c.extras > 0);
        const QRect client = pane.GetClientRect();
        if (c.middle.isValid()) {
            // Row 4 is the first one below the green corner's rows 0 to 3, and half the width is
            // well to its right, so the skin alone is sampled.
            EXPECT_EQ(shot.pixelColor(client.width() / 2, 4), c.middle);
        } else {
            EXPECT_NE(shot.pixelColor(client.width() / 2, 4), QColor(255, 0, 0));
        }
        EXPECT_EQ(shot.pixelColor(1, 1), QColor(0, 255, 0));  // the items come over the skin
        pane.DestroyWindow();
    }
    // Edition 18 is still on from the last case and would reach later tests.
    SetEditions(0);
}

TEST_F(ControlsTest, SkinnedPaneIgnoresEscAndEnter) {
    Pane pane;
    ASSERT_TRUE(pane.Create(kPaneDialog));
    pane.ShowWindow(portui::SW_SHOW);
    uitest::MessageSpy spy(pane.GetSafeHwnd(), {portui::WM_COMMAND});
    // A plain dialog would take Esc as Cancel and Enter as its default button, and this template
    // does have one. The pane must let neither close it.
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) uitest::PressKey(pane, key);
    uitest::RunPosted();
    EXPECT_TRUE(pane.IsWindowVisible());
    EXPECT_EQ(pane.GetResult(), 0);
    // the button itself still works
    uitest::Click(pane, 1);
    EXPECT_EQ(pane.GetResult(), portui::IDOK);
    pane.DestroyWindow();
}

// ---- motion-area picture ---------------------------------------------------------------

namespace {

// A 110 x 90 area: cells of 10 x 10 pixels; paints the overlay into an image.
struct Grid {
    CStPictureEx pic;
    QImage canvas{110, 90, QImage::Format_RGB32};
    Grid() {
        // Set before the first paint, because the overlay draws nothing while the grid is off.
        pic.m_bGridEnabled = 1;
        // Painting is what tells the picture the size of its area, so it has to happen before
        // Drag() asks it to turn pixels into cells.
        Paint();
    }
    void Paint() {
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        pic.DrawOverlay(p, 0, 0, 110, 90);
    }
    // Samples the middle of a cell, away from the lines between cells: column 3, row 2 is pixel
    // (35, 25).
    QColor At(int col, int row) const { return canvas.pixelColor(col * 10 + 5, row * 10 + 5); }
    void Drag(QPoint from, QPoint to) {
        pic.OnLButtonDown(0, from);
        pic.OnMouseMove(0, to);
        pic.OnLButtonUp(0, to);
        // The mouse calls change only the selection; the canvas shows it after a new paint.
        Paint();
    }
};

}  // namespace

TEST_F(ControlsTest, MotionAreaFromTheDevicesRecord) {
    // The index in the array is the row. 0x0F0 has bits 4 to 7 set, which are columns 6 to 3;
    // 0x002 is bit 1, column 9. In the second case the wide mask in row 4 extends the height but
    // not the width.
    struct Case {
        const char* name;
        std::array<int32_t, 11> motion;
        QRect cells;  // columns x rows expected green; empty: none
    };
    const Case cases[] = {
        // row masks: bit b is column 10 - b
        {"rows 2 to 4, columns 3 to 6", {0, 0, 0x0F0, 0x0F0, 0x0F0, 0, 0, 0, 0, 0, 0}, QRect(QPoint(3, 2), QPoint(6, 4))},
        {"first row decides the width", {0, 0x002, 0, 0, 0x3FE, 0, 0, 0, 0, 0, 0}, QRect(QPoint(9, 1), QPoint(9, 4))},
        {"empty", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, QRect()},
        {"negative first row", {0, -1, 0x0F0, 0, 0, 0, 0, 0, 0, 0, 0}, QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid g;
        g.pic.SetMotionParam(c.motion.data());
        // Without this call the cells loaded from the record are not expected to show; Paint()
        // then draws them in green.
        g.pic.ShowSelection();
        g.Paint();
        EXPECT_EQ(g.pic.m_nCellWidth, 10);
        EXPECT_EQ(g.pic.m_nCellHeight, 10);
        // The area is 11 cells wide and 9 high, but only columns 1 to 9 and rows 1 to 7 can be
        // chosen; the outer ring is left out.
        for (int row = 1; row <= 7; ++row)
            for (int col = 1; col <= 9; ++col)
                EXPECT_EQ(g.At(col, row) == QColor(0, 255, 0), c.cells.contains(col, row)) << col << "," << row;
    }
}

TEST_F(ControlsTest, MotionAreaDragsSnapToCellsInsideTheUsableGrid) {
    // Points are x then y, while the expected cells are row then column. (47, 33) is column 4, row
    // 3. A point outside is pulled to the nearest usable cell: (55, 88) lies in row 8 and becomes
    // row 7, (108, 45) lies in column 10 and becomes 9. Dragging backwards gives the same cells,
    // with first and last in ascending order.
    struct Case {
        const char* name;
        QPoint from, to;
        int firstRow, firstCol, lastRow, lastCol;
    };
    const Case cases[] = {
        {"inside", {25, 25}, {47, 33}, 2, 2, 3, 4},
        {"into the grid from outside", {2, 2}, {55, 75}, 1, 1, 7, 5},
        {"from the grid to below row 7", {25, 25}, {55, 88}, 2, 2, 7, 5},
        {"past column 9", {35, 15}, {108, 45}, 1, 3, 4, 9},
        {"a click selects one cell", {45, 45}, {45, 45}, 4, 4, 4, 4},
        {"backwards", {47, 33}, {25, 25}, 2, 2, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid g;
        g.pic.ShowSelection();
        g.Drag(c.from, c.to);
        EXPECT_EQ(g.pic.m_bDragDone, 1);
        EXPECT_EQ(g.pic.m_bDragging, 0);
        EXPECT_EQ((std::array{g.pic.m_nFirstRow, g.pic.m_nFirstCol, g.pic.m_nLastRow, g.pic.m_nLastCol}),
                  (std::array{c.firstRow, c.firstCol, c.lastRow, c.lastCol}));
        // An area dragged by hand is blue, unlike the green one from a device's record. Two
        // opposite corners and the cell below the last one are sampled; below row 7 that is row 8,
        // still on the canvas.
        EXPECT_EQ(g.At(c.firstCol, c.firstRow), QColor(0, 0, 255));
        EXPECT_EQ(g.At(c.lastCol, c.lastRow), QColor(0, 0, 255));
        EXPECT_NE(g.At(c.lastCol, c.lastRow + 1), QColor(0, 0, 255));
    }
    // a release with neither end in the grid leaves the drag going
    Grid g;
    g.pic.ShowSelection();
    // Both points lie in row 0, outside the usable cells. The second case above also starts
    // outside, but its release is in the grid and so finishes the drag.
    g.Drag({1, 1}, {108, 1});
    EXPECT_EQ(g.pic.m_bDragging, 1);
    EXPECT_EQ(g.pic.m_bDragDone, 0);
    // without the grid switched on nothing is drawn
    Grid off;
    // The constructor has already painted with the grid on; Paint() fills the canvas with white
    // first, so nothing of that is left to be sampled.
    off.pic.m_bGridEnabled = 0;
    off.pic.ShowSelection();
    off.Paint();
    EXPECT_EQ(off.At(5, 5), QColor(Qt::white));
}
