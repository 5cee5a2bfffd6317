// The skinned popup dialog with its title and bottom bars, against a light test skin.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <filesystem>

#include "foundation/controls/dlg_popup_base.h"
#include "port/ui/testing/uitest.h"
#include "skin_fixture.h"

namespace {

using namespace portui;
using namespace uitest;
using fdui::CDlgPopupBase;
using fdui::CPathManager;
using fdui::CWndPopoTitle;

constexpr UINT IDD_POPUP_TEST = 7001;
constexpr UINT IDC_LABEL = 1001, IDC_READONLY = 1002, IDC_EDIT = 1003;

void RegisterTemplate() {
    // SetUp registers this before a test creates a dialog from the id. The tests that check
    // positions set their own window sizes, so they do not rest on the template's 200 by 120.
    RegisterDialogTemplate({IDD_POPUP_TEST, 200, 120, "Vehicle settings", DS_POPUP_FRAMELESS | DS_MODALFRAME,
                            {{IDC_LABEL, CtlKind::Static, "Plate", 10, 30, 40, 10},
                             {IDC_READONLY, CtlKind::Edit, "AB-123", 60, 30, 80, 12, ES_READONLY},
                             {IDC_EDIT, CtlKind::Edit, "", 60, 50, 80, 12},
                             {IDOK, CtlKind::DefButton, "OK", 75, 90, 50, 14}}});
}

// Counts the calls to three hooks of the base, so the tests can tell that creation, sizing and
// painting reached a derived class.
class TestPopup : public CDlgPopupBase {
public:
    explicit TestPopup(CWnd* parent = nullptr) : CDlgPopupBase(IDD_POPUP_TEST, parent) {}
    int sizeEx = 0, createEx = 0, paintEx = 0;
    int OnCreateEx(void*) override { return ++createEx; }
    void OnSizeEx(UINT, int, int) override { ++sizeEx; }
    void OnPaintEx(QPainter&) override { ++paintEx; }
};

class PopupDialog : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        RegisterTemplate();
        UseSkin(skintest::kLightColours);
    }
    // The path manager outlives the fixture while dir does not, so it is pointed away from dir
    // before that member is destroyed.
    void TearDown() override { CPathManager::SetAppDirForTesting(fdtest::TempDir().str()); }
    void UseSkin(const std::string& colours) {
        // The files are written first, so they are in place whenever the manager reads them. A
        // second call sets the same folder again and must bring in the new colours; the
        // flat-corner check relies on that.
        skintest::MakeSkin(dir, colours);
        CPathManager::SetAppDirForTesting(dir.str());
    }
    fdtest::TempDir dir;
};

TEST_F(PopupDialog, BarsSitInsideTheFrameAndFollowResizing) {
    TestPopup dlg;
    ASSERT_TRUE(dlg.Create(IDD_POPUP_TEST));
    EXPECT_EQ(dlg.createEx, 1);
    CWndPopoTitle* title = dlg.GetTitleBar();
    CWndPopoTitle* bottom = dlg.GetBottomBar();
    ASSERT_TRUE(title && bottom && title->GetSafeHwnd() && bottom->GetSafeHwnd());
    EXPECT_FALSE(title->IsBottomBar());
    EXPECT_TRUE(bottom->IsBottomBar());
    EXPECT_EQ(bottom->GetCloseButton(), nullptr);
    // The sizes grow and then shrink, so a stale layout would show. At 300 by 180 the title bar is
    // 298 by 30 at (1, 1), and the bottom bar covers rows 169 to 178, which leaves row 179 for the
    // frame. The close button's x is 300 - 2 - 18 - 5 = 275 within the title bar.
    for (QSize size : {QSize(300, 180), QSize(420, 260), QSize(150, 90)}) {
        dlg.MoveWindow(50, 50, size.width(), size.height());
        RunPosted();
        EXPECT_EQ(title->widget()->geometry(), QRect(1, 1, size.width() - 2, 30));
        EXPECT_EQ(bottom->widget()->geometry(), QRect(1, size.height() - 11, size.width() - 2, 10));
        // the close button: its picture's size, 5 from the right, 4 from the top
        ASSERT_NE(title->GetCloseButton(), nullptr);
        EXPECT_EQ(title->GetCloseButton()->widget()->geometry(), QRect(size.width() - 2 - 18 - 5, 4, 18, 18));
    }
    EXPECT_GE(dlg.sizeEx, 3);
    dlg.DestroyWindow();
    // The getters answer null once the window is gone, so title and bottom must not be used past
    // the destruction.
    EXPECT_EQ(dlg.GetTitleBar(), nullptr);
    EXPECT_EQ(dlg.GetBottomBar(), nullptr);
}

TEST_F(PopupDialog, BodyDragsTheDialogButControlsDoNot) {
    TestPopup dlg;
    ASSERT_TRUE(dlg.Create(IDD_POPUP_TEST));
    dlg.MoveWindow(100, 100, 300, 200);
    dlg.ShowWindow(SW_SHOW);
    RunPosted();
    QPoint body(250, 120);
    // The drag tests the body only if no child lies under its start point.
    ASSERT_EQ(dlg.widget()->childAt(body), nullptr);
    Drag(dlg, body, body + QPoint(30, 20));
    EXPECT_EQ(dlg.widget()->pos(), QPoint(130, 120));
    // pressing on an edit field selects text there; the dialog stays
    CWnd* edit = dlg.GetDlgItem(IDC_EDIT);
    QPoint onEdit = edit->widget()->geometry().center();
    Drag(dlg, onEdit, onEdit + QPoint(30, 20));
    EXPECT_EQ(dlg.widget()->pos(), QPoint(130, 120));
    // the title bar drags it too
    Drag(*dlg.GetTitleBar(), QPoint(40, 15), QPoint(20, 5));
    // The body drag left the dialog at (130, 120); moving the mouse by (-20, -10) on the bar takes
    // it to (110, 110).
    EXPECT_EQ(dlg.widget()->pos(), QPoint(110, 110));
    EXPECT_FALSE(dlg.GetTitleBar()->IsDragging());
    dlg.DestroyWindow();
}

TEST_F(PopupDialog, CloseButtonEndsTheDialogWithCancel) {
    TestPopup dlg;
    // DoModal does not return until the dialog ends, so the click has to be queued beforehand. The
    // script gets the running dialog, here dlg, so the cast to TestPopup holds.
    ScriptNextModal([](CDialog& d) {
        auto& popup = static_cast<TestPopup&>(d);
        Click(*popup.GetTitleBar(), CWndPopoTitle::kCloseId);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // None left over means the script ran, so IDCANCEL is not the answer of a dialog that never
    // opened.
    EXPECT_EQ(UnusedModalScripts(), 0);
}

TEST_F(PopupDialog, StaticLabelsTakeTheControlBackgroundReadOnlyEditsDoNot) {
    TestPopup dlg;
    ASSERT_TRUE(dlg.Create(IDD_POPUP_TEST));
    CTLCOLOR label;
    EXPECT_TRUE(dlg.OnCtlColor(&label, dlg.GetDlgItem(IDC_LABEL), CTLCOLOR_STATIC));
    EXPECT_EQ(label.bkColor, QColor(240, 244, 248));
    CTLCOLOR readOnly;
    // A read-only edit asks for its colours with the static code, as in Win32, so the code alone
    // does not tell it from a label; the control itself has to be looked at.
    EXPECT_FALSE(dlg.OnCtlColor(&readOnly, dlg.GetDlgItem(IDC_READONLY), CTLCOLOR_STATIC));
    // A default QColor is invalid, so this shows that a refusal leaves the background colour
    // unset.
    EXPECT_FALSE(readOnly.bkColor.isValid());
    CTLCOLOR edit;
    EXPECT_FALSE(dlg.OnCtlColor(&edit, dlg.GetDlgItem(IDC_EDIT), CTLCOLOR_EDIT));
    CTLCOLOR none;
    EXPECT_FALSE(dlg.OnCtlColor(&none, nullptr, CTLCOLOR_STATIC));
    dlg.DestroyWindow();
}

TEST_F(PopupDialog, CornersAreRoundUnlessTheSkinIsFlat) {
    {
        TestPopup dlg;
        ASSERT_TRUE(dlg.Create(IDD_POPUP_TEST));
        dlg.MoveWindow(0, 0, 300, 200);
        QRegion r = dlg.GetWindowRgn();
        ASSERT_FALSE(r.isEmpty());
        EXPECT_FALSE(r.contains(QPoint(0, 0)));
        EXPECT_FALSE(r.contains(QPoint(300, 200)));
        EXPECT_TRUE(r.contains(QPoint(150, 100)));
        EXPECT_TRUE(r.contains(QPoint(0, 100)));
        // the title bar cuts its top corners only, the bottom bar its bottom corners
        QRegion t = dlg.GetTitleBar()->GetWindowRgn();
        EXPECT_FALSE(t.contains(QPoint(0, 0)));
        EXPECT_TRUE(t.contains(QPoint(0, 29)));
        QRegion b = dlg.GetBottomBar()->GetWindowRgn();
        EXPECT_TRUE(b.contains(QPoint(0, 0)));
        EXPECT_FALSE(b.contains(QPoint(0, 10)));
        dlg.DestroyWindow();
    }
    std::string flatColours = skintest::kLightColours;
    // The key with its digit is 15 characters long, the length replaced. If the text were absent,
    // find would return npos and replace would throw std::out_of_range.
    flatColours.replace(flatColours.find("m_nFlatDesign=0"), 15, "m_nFlatDesign=1");
    UseSkin(flatColours);
    TestPopup flat;
    ASSERT_TRUE(flat.Create(IDD_POPUP_TEST));
    flat.MoveWindow(0, 0, 300, 200);
    // Here an empty region stands for a window without a shape, a plain rectangle with square
    // corners.
    EXPECT_TRUE(flat.GetWindowRgn().isEmpty());
    EXPECT_TRUE(flat.GetTitleBar()->GetWindowRgn().isEmpty());
    flat.DestroyWindow();
}

// Offscreen renders of the popup in the light skin, kept in the build tree for a look.
TEST_F(PopupDialog, RendersTheLightSkin) {
    TestPopup dlg;
    ASSERT_TRUE(dlg.Create(IDD_POPUP_TEST));
    dlg.MoveWindow(0, 0, 320, 200);
    dlg.ShowWindow(SW_SHOW);
    RunPosted();
    QImage img = Render(dlg);
    std::filesystem::create_directories(FD_RENDER_DIR);
    img.save(QStringLiteral(FD_RENDER_DIR "/popup_light.png"));
    EXPECT_GE(dlg.paintEx, 1);
    ASSERT_EQ(img.size(), QSize(320, 200));
    EXPECT_EQ(img.pixelColor(160, 120), QColor(250, 250, 250));   // body
    EXPECT_EQ(img.pixelColor(0, 100), QColor(120, 130, 140));     // frame
    // In dialog coordinates the title bar fills rows 1 to 30, so these samples are its first and
    // last rows.
    QColor titleTop = img.pixelColor(160, 1), titleBottom = img.pixelColor(160, 30);
    EXPECT_LT(titleTop.red(), titleBottom.red());                  // gradient downward to white
    // the caption is drawn in the title text colour near the left
    int dark = 0;
    for (int x = 11; x < 120; ++x)
        for (int y = 5; y < 26; ++y)
            if (img.pixelColor(x, y).red() < 120) ++dark;
    EXPECT_GT(dark, 10);

    // a very long caption stops 100 pixels before the right edge
    dlg.SetWindowText(QString(200, QChar('W')));
    // The bar draws the dialog's caption, so it is marked for repainting and the posted messages
    // are run before the next render.
    dlg.GetTitleBar()->Invalidate();
    RunPosted();
    img = Render(dlg);
    img.save(QStringLiteral(FD_RENDER_DIR "/popup_light_long_caption.png"));
    int beyond = 0;
    // The scan covers x 220 to 289. At this width the close button starts at x 296 of the dialog,
    // so its pixels cannot be counted as text.
    for (int x = 320 - 100; x < 320 - 30; ++x)
        for (int y = 5; y < 26; ++y)
            if (img.pixelColor(x, y).red() < 120) ++beyond;
    EXPECT_EQ(beyond, 0);

    // no caption: only the gradient and the close button
    dlg.SetWindowText(QString());
    dlg.GetTitleBar()->Invalidate();
    RunPosted();
    img = Render(dlg);
    int text = 0;
    for (int x = 11; x < 200; ++x)
        for (int y = 5; y < 26; ++y)
            if (img.pixelColor(x, y).red() < 120) ++text;
    EXPECT_EQ(text, 0);
    dlg.DestroyWindow();
}

// The skin the build draws: the light default style, and the night style by its folder.
TEST_F(PopupDialog, RendersTheGeneratedSkins) {
    for (const char* style : {"light", "night"}) {
        fdtest::TempDir program;
        if (std::string(style) == "light") {
            CPathManager::SetAppDirForTesting(FD_PROGRAM_DIR "/");
        } else {
            // a program folder whose UIStyle.ini picks the night folder of the build
            std::filesystem::create_directories(program.path() / "Theme");
            // The link needs its parent folder to exist, hence the step before it. It gives the
            // temporary program folder the built night skin without a copy.
            std::filesystem::create_directory_symlink(std::filesystem::path(FD_PROGRAM_DIR) / "Theme" / "Night",
                                                      program.path() / "Theme" / "Night");
            // UI_STYLE=2 selects the section STYLE2, whose FOLDER entry names the folder under
            // Theme. The file is written before the manager is pointed at this folder.
            program.write("UIStyle.ini", "[CONFIG]\nUI_STYLE=2\n[STYLE2]\nFOLDER=Night\n");
            CPathManager::SetAppDirForTesting(program.str());
        }
        const CPathManager& pm = CPathManager::Get();
        TestPopup dlg;
        ASSERT_TRUE(dlg.Create(IDD_POPUP_TEST));
        dlg.MoveWindow(0, 0, 320, 200);
        dlg.ShowWindow(SW_SHOW);
        RunPosted();
        ASSERT_NE(dlg.GetTitleBar()->GetCloseButton(), nullptr);
        EXPECT_GT(dlg.GetTitleBar()->GetCloseButton()->GetClientRect().width(), 0) << style;
        QImage img = Render(dlg);
        img.save(QStringLiteral(FD_RENDER_DIR "/popup_generated_") + QString::fromLatin1(style) + ".png");
        // The expected colours come from the path manager, so a changed palette does not break
        // these checks. The lightness limits below, on a scale of 0 to 255, then tell the styles
        // apart: above 200 for light, below 80 for night.
        EXPECT_EQ(img.pixelColor(160, 120), ToQColor(pm.GetPopupBodyColor())) << style;
        EXPECT_EQ(img.pixelColor(0, 100), ToQColor(pm.GetPopupFrameColor())) << style;
        const int body = img.pixelColor(160, 120).lightness();
        if (std::string(style) == "light") {
            EXPECT_GT(body, 200);
        } else {
            EXPECT_LT(body, 80);
        }
        dlg.DestroyWindow();
    }
}

}  // namespace
