// The skin folders and the colour table read from the style files.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "foundation/controls/draw_helpers.h"
#include "port/ui/testing/uitest.h"
#include "skin_fixture.h"

namespace {

using fdui::COLORREF;
using fdui::CPathManager;

// Red sits in the low byte, so Rgb(1, 2, 3) is 0x030201. Nothing is masked here: a component above
// 255 would spill into the next one, which is why the 1e3 case below passes 1000 & 0xFF.
constexpr COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }

TEST(SkinColours, ValuesParseAsTheColourFileWritesThem) {
    // Wrapping is per component: 300 keeps 300 - 256 = 44, and 1e3 is read as 1000, whose low byte
    // is 232. Neither changes the green or blue beside it.
    struct Case {
        const char* text;
        COLORREF want;
    } cases[] = {
        {"180,180,180", Rgb(180, 180, 180)},
        {"300,20,20", Rgb(44, 20, 20)},      // low byte of each component
        {"10.9,20,30", Rgb(10, 20, 30)},     // truncated, not rounded
        {"1,2,3,4,5", Rgb(1, 2, 3)},         // further pieces ignored
        {"1,2", Rgb(1, 2, 0)},               // missing pieces are 0
        {"1", 1},                             // the flat-design switch: 1 stays 1
        {"0,0,0", 0},
        {"abc,20,x", Rgb(0, 20, 0)},         // non-numeric text is 0
        {"", 0},
        {" 7 , 8 , 9", Rgb(7, 8, 9)},
        {"-1,0,0", Rgb(255, 0, 0)},          // the low byte of -1
        {"1e3,0,0", Rgb(1000 & 0xFF, 0, 0)},
        {"0x10,inf,nan", 0},                 // decimal only; no infinities
        {"255.99,255.99,255.99", Rgb(255, 255, 255)},
    };
    // The input text is added to a failure because every row of the table is checked by this same
    // line.
    for (const Case& c : cases) EXPECT_EQ(CPathManager::ParseColorValue(c.text), c.want) << c.text;
}

// The temporary folder is empty, so each value below comes from the built-in defaults and not from
// a file.
TEST(SkinPaths, MissingStyleFileGivesStyleZeroAndTheDefaultFolder) {
    fdtest::TempDir dir;
    CPathManager pm(dir.str());
    EXPECT_EQ(pm.GetUIStyle(), 0);
    EXPECT_EQ(pm.GetSkinPath(), dir.str() + "Theme/Default/");
    EXPECT_EQ(pm.GetCommonPath(), dir.str() + "Theme/Common/");
    EXPECT_EQ(pm.GetLogoPath(), dir.str() + "Theme/Logo/");
    // every default of the table
    EXPECT_EQ(pm.GetTitleColor(0), Rgb(180, 180, 180));
    EXPECT_EQ(pm.GetTitleColor(1), Rgb(255, 255, 255));
    EXPECT_EQ(pm.GetTitleTextColor(), Rgb(60, 60, 60));
    EXPECT_EQ(pm.GetBottomColor(0), Rgb(255, 255, 255));
    EXPECT_EQ(pm.GetBottomColor(1), Rgb(180, 180, 180));
    EXPECT_FALSE(pm.IsFlatDesign());
    EXPECT_EQ(pm.GetPopupFrameColor(), Rgb(127, 127, 127));
    EXPECT_EQ(pm.GetPopupBodyColor(), Rgb(255, 255, 255));
    EXPECT_EQ(pm.GetListItemBkFocus(1), Rgb(255, 255, 255));
}

TEST(SkinPaths, StyleSelectsFolderAndColours) {
    fdtest::TempDir dir;
    // The 3 and "Dark" given here come back as the style number and as the folder under Theme.
    // Only three colour keys are written, so any other colour must fall back to its default.
    skintest::MakeSkin(dir, "m_dwRGBDlgPopupBase=300,20,20\nm_nFlatDesign=1\nm_dwRGBListItemBK[0]=1,2,3\n", 3, "Dark");
    CPathManager pm(dir.str());
    EXPECT_EQ(pm.GetUIStyle(), 3);
    EXPECT_EQ(pm.GetSkinPath(), dir.str() + "Theme/Dark/");
    EXPECT_EQ(pm.GetPopupFrameColor(), Rgb(44, 20, 20));
    EXPECT_TRUE(pm.IsFlatDesign());
    EXPECT_EQ(pm.GetListItemBk(0), Rgb(1, 2, 3));
    EXPECT_EQ(pm.GetTitleColor(0), Rgb(180, 180, 180));  // key missing: default
}

TEST(SkinPaths, StyleTwoReadsNineKeysWithItsOwnDefaults) {
    fdtest::TempDir dir;
    skintest::MakeSkin(dir, "m_dwRGBListItemBK[0]=1,2,3\n", 2, "Blue");
    CPathManager pm(dir.str());
    EXPECT_EQ(pm.GetTitleColor(0), Rgb(133, 181, 227));
    EXPECT_EQ(pm.GetTitleColor(1), Rgb(255, 255, 255));
    EXPECT_EQ(pm.GetPopupFrameColor(), Rgb(15, 76, 139));
    // The file does hold 1,2,3 for this key, and style 3 above returns it; style 2 leaves the
    // entry at 0.
    EXPECT_EQ(pm.GetListItemBk(0), 0u);  // not read with style 2
}

TEST(SkinPaths, BackgroundsPaintTheTableColours) {
    uitest::App();
    fdtest::TempDir dir;
    skintest::MakeSkin(dir, skintest::kLightColours);
    CPathManager pm(dir.str());
    QImage img(200, 100, QImage::Format_RGB32);
    // Black is in none of the expected colours, so a pixel the painting missed cannot pass for a
    // painted one.
    img.fill(Qt::black);
    {
        // The inner block ends the painter before the pixels are read and before a second painter
        // opens on the same image; an image takes one active painter at a time.
        QPainter p(&img);
        pm.DrawPopupBk(p, img.rect());
    }
    EXPECT_EQ(img.pixelColor(0, 50), QColor(120, 130, 140));   // frame at the left
    EXPECT_EQ(img.pixelColor(100, 29), QColor(120, 130, 140));  // 30 at the top
    EXPECT_EQ(img.pixelColor(100, 30), QColor(250, 250, 250));  // body
    EXPECT_EQ(img.pixelColor(100, 89), QColor(250, 250, 250));
    EXPECT_EQ(img.pixelColor(100, 90), QColor(120, 130, 140));  // 10 at the bottom
    EXPECT_EQ(img.pixelColor(199, 50), QColor(120, 130, 140));

    img.fill(Qt::black);
    {
        QPainter p(&img);
        pm.DrawTitleBk(p, QRect(0, 0, 200, 30), false);
        // The empty band starts right under the first one, so a stray row would colour y = 30,
        // which must still be black below.
        pm.DrawTitleBk(p, QRect(0, 30, 200, 0), false);  // empty: nothing
        // With equal end colours no row depends on rounding, so rows 50 to 69 can be compared
        // exactly.
        fdui::GradientFillV(&p, QRect(0, 50, 200, 20), Rgb(10, 20, 30), Rgb(10, 20, 30));
        // A null painter has to be tolerated; returning from the call is all that is asked.
        fdui::GradientFillV(nullptr, QRect(0, 0, 5, 5), 0, 0);
    }
    QColor top = img.pixelColor(100, 0), bottom = img.pixelColor(100, 29);
    // The real gradient is checked loosely: red may be 224 to 236 in its first row and must be at
    // least 250 in its last.
    EXPECT_LE(std::abs(top.red() - 230), 6);
    EXPECT_GE(bottom.red(), 250);
    EXPECT_EQ(img.pixelColor(100, 30), QColor(Qt::black));
    for (int y = 50; y < 70; ++y) EXPECT_EQ(img.pixelColor(7, y), QColor(10, 20, 30));
}

}  // namespace
