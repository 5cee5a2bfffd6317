// Picture buttons: pictures by state, captions, hover, and the messages of the PTZ and
// menu buttons.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "foundation/controls/cx_button_kinds.h"
#include "port/ui/testing/uitest.h"
#include "skin_fixture.h"

namespace {

using namespace portui;
using namespace uitest;
using namespace fdui;

// Fixture with a small skin in a temporary program folder, three extra pictures and a host window.
// Buttons find their default pictures through the path manager, so it must point at the folder
// before any button loads its pictures.
class Buttons : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        skintest::MakeSkin(dir, skintest::kLightColours);
        CPathManager::SetAppDirForTesting(dir.str());
        skin = dir.str() + "Theme/Light/";
        // Saved as PNG, which keeps colours exact, so a drawn face can be compared with the pure
        // colour.
        skintest::WritePicture(skin + "a.png", 40, 20, QColor(255, 0, 0));
        skintest::WritePicture(skin + "b.png", 40, 20, QColor(0, 255, 0));
        skintest::WritePicture(skin + "c.png", 40, 20, QColor(0, 0, 255));
        ASSERT_TRUE(host.Create(nullptr, QRect(100, 100, 400, 200), 0, WS_POPUP | WS_VISIBLE));
    }
    void TearDown() override {
        host.DestroyWindow();
        // Moves the program folder off this test's skin, so that a later test does not look up its
        // pictures there.
        CPathManager::SetAppDirForTesting(fdtest::TempDir().str());
    }
    template <typename B>
    void Make(B& b, UINT id, QPoint at) {
        // The 10 x 10 size matches none of the pictures, so a button of any other size was resized
        // by SetImages.
        ASSERT_TRUE(b.Create(&host, QRect(at, QSize(10, 10)), id, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW));
    }
    std::string P(const char* name) { return skin + name; }
    // Draws the button in the given state and returns one pixel near the corner, enough to tell
    // which picture was used, as every picture has a single colour. Black would mean that nothing
    // was painted.
    QColor Face(CCxButton& b, UINT state) {
        QImage img(b.GetClientRect().size(), QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        b.DrawItem(p, state);
        p.end();
        return img.pixelColor(1, 1);
    }
    fdtest::TempDir dir;
    std::string skin;
    CWnd host;
};

TEST_F(Buttons, PicturesFollowTheGivenPathsOrTheSkinDefaults) {
    CCxButton b;
    Make(b, 1100, QPoint(20, 30));
    std::string a = P("a.png"), g = P("b.png"), c = P("c.png");
    b.SetImages(a.c_str(), g.c_str());
    // sized to the normal picture, top-left kept
    EXPECT_EQ(b.widget()->geometry(), QRect(20, 30, 40, 20));
    EXPECT_EQ(Face(b, 0), QColor(255, 0, 0));
    EXPECT_EQ(Face(b, ODS_SELECTED), QColor(0, 255, 0));
    EXPECT_EQ(Face(b, ODS_DISABLED), QColor(255, 0, 0));  // disabled defaults to normal
    EXPECT_EQ(b.GetImage(CCxButton::kHover)->GetWidth(), 40);
    // With pictures of its own for the other states, the disabled button no longer falls back to
    // the normal one.
    b.SetImages(a.c_str(), g.c_str(), c.c_str(), c.c_str());
    EXPECT_EQ(Face(b, ODS_DISABLED), QColor(0, 0, 255));
    // without a pressed picture the normal one is ignored: the skin's btn_bk set
    b.SetImages(a.c_str(), nullptr);
    // The size follows the skin's 80 x 24 picture, and the top-left corner still stays where it
    // was.
    EXPECT_EQ(b.widget()->geometry(), QRect(20, 30, 80, 24));
    EXPECT_EQ(Face(b, ODS_DISABLED), QColor(160, 160, 160));

    CCxLongTextButton longBtn;
    Make(longBtn, 1101, QPoint(0, 100));
    // With no paths at all the long button takes the skin's 120 x 24 set; paths that are given win
    // over it, as the next call shows.
    longBtn.SetImages(nullptr, nullptr);
    EXPECT_EQ(longBtn.GetClientRect().size(), QSize(120, 24));
    longBtn.SetImages(a.c_str(), g.c_str());
    EXPECT_EQ(longBtn.GetClientRect().size(), QSize(40, 20));

    // a missing normal picture leaves the button 0 x 0
    CCxButton missing;
    Make(missing, 1102, QPoint(200, 30));
    std::string none = P("none.jpg");
    missing.SetImages(none.c_str(), g.c_str());
    EXPECT_EQ(missing.GetClientRect().size(), QSize(0, 0));
}

// The rows fix the order of the rules: the selected flag wins over hover, and hover over the
// checked mark. A checked button looks pressed only while the mouse is elsewhere.
TEST_F(Buttons, DrawStateAndCaptionByState) {
    CCxButton b;
    Make(b, 1100, QPoint(0, 0));
    struct Case {
        bool checked, hover;
        UINT state;
        int want;
    } cases[] = {
        {false, false, 0, CCxButton::kNormal},
        {false, false, ODS_SELECTED, CCxButton::kPressed},
        {false, false, ODS_DISABLED, CCxButton::kDisabled},
        {false, true, 0, CCxButton::kHover},
        {false, true, ODS_SELECTED, CCxButton::kPressed},
        {true, false, 0, CCxButton::kPressed},
        {true, true, 0, CCxButton::kHover},
        {true, true, ODS_SELECTED, CCxButton::kPressed},
    };
    for (const Case& c : cases) {
        b.SetChecked(c.checked);
        // Hover has no setter, so it is reached through the mouse handlers, and only when it
        // differs from what the last row left behind.
        if (c.hover != b.IsHovering()) {
            if (c.hover) b.OnMouseMove(0, QPoint(1, 1));
            else b.OnMouseLeave();
        }
        EXPECT_EQ(b.GetDrawState(c.state), c.want) << c.checked << c.hover << c.state;
    }
    // Clears what the last row left, so the caption checks start from a plain button.
    b.OnMouseLeave();
    b.SetChecked(false);

    b.SetAltText(QStringLiteral("Stop"));
    b.SetText(QStringLiteral("Play"));
    EXPECT_EQ(b.GetWindowText(), QStringLiteral("Play"));
    EXPECT_EQ(b.GetDrawText(CCxButton::kNormal), QStringLiteral("Play"));
    // The alternate text belongs to the hover picture; the other caption is for the normal one.
    EXPECT_EQ(b.GetDrawText(CCxButton::kHover), QStringLiteral("Stop"));
    b.SetText(nullptr);  // a blank caption: the window text becomes the alternate one
    EXPECT_EQ(b.GetCaption(), QStringLiteral(" "));
    EXPECT_EQ(b.GetWindowText(), QStringLiteral("Stop"));
}

TEST_F(Buttons, CaptionIsDrawnInTheStateColour) {
    CCxTextButton b;
    Make(b, 1100, QPoint(0, 0));
    std::string a = P("c.png");
    // Both pictures are blue, with no red or green in them, so a pixel strong in both can only
    // come from the yellow caption.
    b.SetImages(a.c_str(), a.c_str());
    b.SetNormalTextColor(RGB(255, 255, 0));
    b.SetText(QStringLiteral("MMMM"));
    QImage img(40, 20, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&img);
        b.DrawItem(p, 0);
    }
    int yellow = 0;
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 20; ++y)
            if (img.pixelColor(x, y).red() > 200 && img.pixelColor(x, y).green() > 200) ++yellow;
    // Asks for more than a handful of bright pixels instead of an exact count, which would depend
    // on the font.
    EXPECT_GT(yellow, 5);
    // the text button falls back to its window text when it has no caption
    b.SetText(QString());
    b.SetWindowText(QStringLiteral("WW"));
    // Wipes the first caption, which would otherwise be counted again.
    img.fill(Qt::black);
    {
        QPainter p(&img);
        b.DrawItem(p, 0);
    }
    yellow = 0;
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 20; ++y)
            if (img.pixelColor(x, y).red() > 200 && img.pixelColor(x, y).green() > 200) ++yellow;
    EXPECT_GT(yellow, 5);
}

TEST_F(Buttons, MenuButtonReportsEachEntryOnce) {
    CCxMenuButton b;
    Make(b, 1200, QPoint(10, 10));
    std::string a = P("a.png"), g = P("b.png");
    b.SetImages(a.c_str(), g.c_str());
    host.ShowWindow(SW_SHOW);
    RunPosted();
    // The spy starts only after the pending messages have run, so nothing from showing the window
    // is counted.
    MessageSpy spy(host.m_hWnd, {fdui::WM_MENU_BUTTON_ENTER});
    // Three moves in one stay over the button must lead to a single message.
    MouseMove(b, QPoint(5, 5), Qt::NoButton);
    MouseMove(b, QPoint(6, 6), Qt::NoButton);
    MouseMove(b, QPoint(7, 8), Qt::NoButton);
    RunPosted();
    ASSERT_EQ(spy.messages().size(), 1u);
    EXPECT_EQ(spy.messages()[0].wParam, 1200u);
    EXPECT_EQ(spy.messages()[0].lParam, 0);
    EXPECT_TRUE(b.IsHovering());
    // Leaving ends the hover and arms the message again, so the next move counts as a new entry.
    b.SendMessage(WM_MOUSELEAVE);
    EXPECT_FALSE(b.IsHovering());
    MouseMove(b, QPoint(5, 5), Qt::NoButton);
    RunPosted();
    EXPECT_EQ(spy.messages().size(), 2u);
}

// The message carries the control id in wParam and the mouse message that caused it in lParam.
TEST_F(Buttons, PtzButtonReportsPressAndReleaseEvenOutside) {
    CCxPTZButton b;
    Make(b, 1300, QPoint(10, 10));
    std::string a = P("a.png"), g = P("b.png");
    b.SetImages(a.c_str(), g.c_str());
    host.ShowWindow(SW_SHOW);
    RunPosted();
    MessageSpy spy(host.m_hWnd, {fdui::WM_PTZ_BUTTON});
    // The drag starts on the 40 x 20 button and lets go far outside it. The release has to reach
    // the button all the same, or the parent would see a press without an end.
    Drag(b, QPoint(5, 5), QPoint(150, 120));
    RunPosted();
    // Exactly two: the moves in between send nothing.
    ASSERT_EQ(spy.messages().size(), 2u);
    EXPECT_EQ(spy.messages()[0].wParam, 1300u);
    EXPECT_EQ(spy.messages()[0].lParam, WM_LBUTTONDOWN);
    EXPECT_EQ(spy.messages()[1].lParam, WM_LBUTTONUP);
}

}  // namespace
