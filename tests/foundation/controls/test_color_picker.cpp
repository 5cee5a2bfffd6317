// The colour picker: palette colours and cells, opening at the screen edges, preview
// and commit, the screen pipette, the full colour dialog, the button face.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <set>

#include "foundation/controls/color_palette.h"
#include "foundation/controls/color_picker.h"
#include "port/ui/testing/uitest.h"

namespace {

using namespace portui;
using namespace uitest;
using namespace fdui;

constexpr UINT kPicker = 1600, kText = 1601;

class Solid : public CWnd {
public:
    QColor fill{240, 240, 240};
    void OnPaint(QPainter& dc) override { dc.fillRect(GetClientRect(), fill); }
};

class Picker : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(host.Create(nullptr, QRect(40, 40, 300, 200), 0, WS_POPUP | WS_VISIBLE));
        ASSERT_TRUE(picker.Create(&host, QRect(20, 20, 40, 22), kPicker, WS_CHILD | WS_VISIBLE));
        ASSERT_TRUE(text.Create(&host, QRect(80, 20, 80, 22), kText, WS_CHILD | WS_VISIBLE));
        picker.m_hTextWnd = text.m_hWnd;
        host.MapControl(kPicker, BN_CLICKED, [this] { ++notified; });
    }
    void TearDown() override {
        CColorPicker::SetPixelReader({});
        picker.DestroyWindow();
        host.DestroyWindow();
    }
    // A press on the picker opens the palette; moves and the release go to the palette.
    CColorPalette* Open() {
        MouseDown(picker, QPoint(10, 10));
        RunPosted();
        return CColorPicker::Palette();
    }
    // The centre of a palette cell in the palette window's coordinates (its border
    // included, as the mouse messages give them).
    static QPoint CellCentre(int col, int row) { return QPoint(col * 10 + 5, row * 10 + 5); }
    void MoveOnPalette(CColorPalette* p, QPoint client) {
        p->WindowProc(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.x(), client.y()));
    }
    void ReleaseOnPalette(CColorPalette* p, QPoint client) {
        p->WindowProc(WM_LBUTTONUP, 0, MAKELPARAM(client.x(), client.y()));
        RunPosted();
    }
    Solid host;
    CColorPicker picker;
    CEdit text;
    int notified = 0;
};

TEST(PaletteColours, GreyColumnAndTheColourCube) {
    struct Case {
        int col, row;
        COLORREF colour;
    } cases[] = {
        {0, 0, RGB(255, 255, 255)}, {0, 1, RGB(232, 232, 232)}, {0, 9, RGB(48, 48, 48)},
        {0, 10, RGB(23, 23, 23)},   {0, 11, RGB(0, 0, 0)},      {1, 0, RGB(0, 0, 0)},
        {1, 5, RGB(0, 0, 255)},     {2, 0, RGB(0, 51, 0)},      {6, 3, RGB(0, 255, 153)},
        {7, 0, RGB(51, 0, 0)},      {18, 5, RGB(102, 255, 255)}, {1, 6, RGB(153, 0, 0)},
        {18, 11, RGB(255, 255, 255)}, {13, 7, RGB(255, 0, 51)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CColorPalette::CellColour(c.col + 19 * c.row), c.colour) << c.col << "," << c.row;
    // every colour of the cube exactly once
    std::set<COLORREF> cube;
    for (int row = 0; row < 12; ++row)
        for (int col = 1; col < 19; ++col) cube.insert(CColorPalette::CellColour(col + 19 * row));
    EXPECT_EQ(cube.size(), 216u);
}

TEST(PaletteColours, CellsUnderTheMouseAndGridLines) {
    EXPECT_EQ(CColorPalette::CellAt(QPoint(4, 4)), 0);
    EXPECT_EQ(CColorPalette::CellAt(QPoint(12, 4)), 1);
    EXPECT_EQ(CColorPalette::CellAt(QPoint(9, 4)), -1);   // the grid line between columns 0 and 1
    EXPECT_EQ(CColorPalette::CellAt(QPoint(4, 19)), -1);  // a horizontal line
    EXPECT_EQ(CColorPalette::CellAt(QPoint(185, 115)), 18 + 19 * 11);
    EXPECT_EQ(CColorPalette::CellAt(QPoint(50, 125)), -1);  // below the grid
}

TEST_F(Picker, HoveringPreviewsAndReleasingCommitsAndNotifies) {
    CColorPalette* p = Open();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(picker.IsPaletteOpen());
    EXPECT_EQ(CWnd::GetCapture(), p);
    EXPECT_EQ(p->CurrentColour(), RGB(255, 0, 0));  // starts at the picker's colour
    // The hovered cell is kept from the last opening (another test's), and a cell only
    // previews as the mouse comes onto it: come in over a grid line first.
    MoveOnPalette(p, QPoint(10, 5));  // the line right of column 0
    EXPECT_EQ(p->HoveredCell(), -1);
    MoveOnPalette(p, CellCentre(1, 5));  // pure blue
    EXPECT_EQ(p->CurrentColour(), RGB(0, 0, 255));
    EXPECT_EQ(p->HoveredCell(), 1 + 19 * 5);
    Render(*p).save(QStringLiteral(FD_RENDER_DIR "/color_palette.png"));
    ReleaseOnPalette(p, CellCentre(1, 5));
    EXPECT_FALSE(picker.IsPaletteOpen());
    EXPECT_EQ(CColorPicker::Palette(), nullptr);
    EXPECT_EQ(picker.GetColor(), RGB(0, 0, 255));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(text.GetWindowText(), QStringLiteral("0000FF"));  // red first
}

TEST_F(Picker, CommittingTheSameColourTellsNobody) {
    picker.SetColor(RGB(0, 0, 255));
    CColorPalette* p = Open();
    ASSERT_NE(p, nullptr);
    MoveOnPalette(p, CellCentre(1, 5));
    ReleaseOnPalette(p, CellCentre(1, 5));
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(text.GetWindowText(), QString());
    // a plain click (no movement) closes the palette without a change
    p = Open();
    ASSERT_NE(p, nullptr);
    const QPoint down = p->ScreenToClient(picker.ClientToScreen(QPoint(10, 10)));
    ReleaseOnPalette(p, down);
    EXPECT_FALSE(picker.IsPaletteOpen());
    EXPECT_EQ(notified, 0);
}

TEST_F(Picker, ReleasingOverAGridLineCommitsTheLastPreviewedColour) {
    CColorPalette* p = Open();
    ASSERT_NE(p, nullptr);
    MoveOnPalette(p, CellCentre(7, 0));  // RGB(51, 0, 0)
    MoveOnPalette(p, QPoint(80, 5));      // the line right of column 7
    EXPECT_EQ(p->HoveredCell(), -1);
    ReleaseOnPalette(p, QPoint(80, 5));
    EXPECT_EQ(picker.GetColor(), RGB(51, 0, 0));
    EXPECT_EQ(notified, 1);
}

TEST_F(Picker, BelowTheGridTheInitialColourAndTheArrowAreBack) {
    CColorPalette* p = Open();
    ASSERT_NE(p, nullptr);
    MoveOnPalette(p, CellCentre(2, 0));
    EXPECT_EQ(p->CurrentColour(), RGB(0, 51, 0));
    MoveOnPalette(p, QPoint(60, 135));
    EXPECT_EQ(p->CurrentColour(), RGB(255, 0, 0));
    EXPECT_FALSE(picker.ShowingPipette());  // client hit: the arrow
    ReleaseOnPalette(p, QPoint(60, 135));
    EXPECT_EQ(notified, 0);
}

TEST_F(Picker, OutsideThePaletteThePipetteReadsTheScreenPixel) {
    ASSERT_TRUE(picker.HasPipette());
    CColorPicker::SetPixelReader([](QPoint) { return std::optional<COLORREF>(RGB(12, 34, 56)); });
    CColorPalette* p = Open();
    ASSERT_NE(p, nullptr);
    MoveOnPalette(p, QPoint(-50, 60));
    EXPECT_EQ(p->CurrentColour(), RGB(12, 34, 56));
    EXPECT_TRUE(picker.ShowingPipette());
    // no screen under the point: nothing read, still the pipette
    CColorPicker::SetPixelReader([](QPoint) { return std::optional<COLORREF>(); });
    MoveOnPalette(p, QPoint(-60, 60));
    EXPECT_EQ(p->CurrentColour(), RGB(12, 34, 56));
    ReleaseOnPalette(p, QPoint(-60, 60));
    EXPECT_EQ(picker.GetColor(), RGB(12, 34, 56));
    EXPECT_EQ(text.GetWindowText(), QStringLiteral("0C2238"));
}

TEST_F(Picker, TheScreenGrabReadsAWindowOfThisProgram) {
    host.fill = QColor(10, 200, 30);
    host.Invalidate();
    RunPosted();
    const QPoint onHost = host.ClientToScreen(QPoint(250, 150));
    std::optional<COLORREF> c = CColorPicker::ReadScreenPixel(onHost);
    if (!c) GTEST_SKIP() << "this platform cannot grab the screen";
    EXPECT_EQ(*c, RGB(10, 200, 30));
}

TEST_F(Picker, ThePaletteStaysOnTheScreenNearItsEdges) {
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    host.MoveWindow(sw - 60, sh - 40, 60, 40);
    picker.MoveWindow(0, 0, 40, 22);
    CColorPalette* p = Open();
    ASSERT_NE(p, nullptr);
    const QRect r = p->GetWindowRect();
    EXPECT_EQ(r.left(), sw - CColorPalette::kWidth);
    EXPECT_LE(r.top() + r.height(), sh);
    EXPECT_EQ(r.top(), picker.GetWindowRect().top() + 22 - 1 - CColorPalette::kHeight);
    picker.ClosePalette();
    // at the left edge
    host.MoveWindow(0, 20, 200, 100);
    picker.MoveWindow(-20, 0, 40, 22);
    ASSERT_LT(picker.GetWindowRect().left(), 0);
    ASSERT_TRUE(picker.OpenPalette());
    p = CColorPicker::Palette();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetWindowRect().left(), 0);
    EXPECT_EQ(p->GetWindowRect().top(), picker.GetWindowRect().top() + 21);
    picker.ClosePalette();
}

TEST_F(Picker, TheMoreColoursButtonRunsTheFullDialog) {
    CColorPalette* p = Open();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->MoreButton(), nullptr);
    ScriptNextModal([](CDialog& d) {
        auto& dlg = dynamic_cast<CColorDialog&>(d);
        EXPECT_EQ(dlg.GetCurrentColor(), 0u);  // starts at black
        dlg.SetCurrentColor(RGB(1, 2, 3));
        dlg.OnOK();
    });
    p->SendMessage(WM_COMMAND, MAKEWPARAM(CColorPalette::kMoreButtonId, BN_CLICKED),
                   static_cast<LPARAM>(p->MoreButton()->m_hWnd));
    RunPosted();
    EXPECT_EQ(UnusedModalScripts(), 0);
    EXPECT_FALSE(picker.IsPaletteOpen());
    EXPECT_EQ(picker.GetColor(), RGB(1, 2, 3));
    EXPECT_EQ(notified, 1);
}

TEST_F(Picker, FaceShowsTheSwatchAndTheNotch) {
    picker.SetColor(RGB(0, 128, 255));
    picker.Invalidate();
    QImage face = Render(picker);
    EXPECT_EQ(face.pixelColor(10, 10), QColor(0, 128, 255));
    EXPECT_EQ(face.pixelColor(0, 0), QColor(Qt::white));
    Render(host).save(QStringLiteral(FD_RENDER_DIR "/color_picker.png"));
    // the pipette picture: its tip at the bottom left, transparent around it
    QImage pip = CColorPicker::PipetteImage(32);
    EXPECT_EQ(pip.pixelColor(0, 15).alpha(), 255);
    EXPECT_EQ(pip.pixelColor(15, 15).alpha(), 0);
    EXPECT_EQ(pip.pixelColor(20, 20).alpha(), 0);
    EXPECT_EQ(pip.pixelColor(12, 1), QColor(Qt::white));
}

}  // namespace
