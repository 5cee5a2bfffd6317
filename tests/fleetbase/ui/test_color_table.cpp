// The colour table: parsing a colour value, the two palettes and their defaults, the
// numbers callers ask colours by, the video gap and the style chooser.
#include "fbui_fixture.h"

namespace fbuitest {
namespace {

using fleetbase::ui::CUIManager;
using fleetbase::ui::ColorKeys;
using fleetbase::ui::Rgb;
namespace ui = fleetbase::ui;

// A colour file in which member i has the colour (i + 1, 200 - i, 4i mod 256).
COLORREF Distinct(int i) { return Rgb(i + 1, 200 - i, (i * 4) % 256); }
std::string DistinctFile(int interval) {
    std::string text = "[COLOR]\n";
    for (int i = 0; i < ui::kColorCount; ++i) {
        const COLORREF c = Distinct(i);
        text += std::string(ColorKeys()[size_t(i)].key) + "=" + std::to_string(c & 0xFF) + "," +
                std::to_string((c >> 8) & 0xFF) + "," + std::to_string((c >> 16) & 0xFF) + "\n";
    }
    if (interval >= 0) text += "[SIZE]\nm_nSizeVideoInterval=" + std::to_string(interval) + "\n";
    return text;
}

class ColorTable : public FbuiTest {
protected:
    void UseStyle(int style) {
        WriteProgram("UIStyle.ini", "[CONFIG]\nUI_STYLE=" + std::to_string(style) + "\nUI_COUNT=1\n");
        StartUp();
    }
};

TEST(ColorValue, PartsAreDecimalIntegersCutToTheirLowByte) {
    struct Case {
        const char* text;
        COLORREF want;
    } cases[] = {
        {"1,2,3", Rgb(1, 2, 3)},
        {"300,20", Rgb(44, 20, 0)},         // a missing part is 0, only the low 8 bits count
        {"abc,5,x", Rgb(0, 5, 0)},          // non-numeric parts read as 0
        {"", 0},
        {" 7 , 8 , 9", Rgb(7, 8, 9)},       // blanks before a number
        {"12px,3.9,4", Rgb(12, 3, 4)},      // reading stops at the first non-digit
        {"-1,256,+2", Rgb(255, 0, 2)},      // sign allowed; -1 is 0xFFFFFFFF
        {"1,2,3,4", Rgb(1, 2, 3)},          // parts after the third are ignored
        {",,9", Rgb(0, 0, 9)},
        {"0x10,0,0", 0},                     // no hexadecimal
        {"99999999999,0,0", Rgb(255, 0, 0)}, // clamped to INT32_MAX before the cut
    };
    for (const Case& c : cases) EXPECT_EQ(CUIManager::ParseColor(c.text), c.want) << c.text;
}

TEST_F(ColorTable, EverythingIsZeroBeforeInitialize) {
    for (int n = 0; n <= 21; ++n) EXPECT_EQ(COMMONUI_GetUIColor(n), 0u) << n;
    EXPECT_EQ(COMMONUI_GetVideoInterval(), 0);
}

TEST_F(ColorTable, WithoutAColourFileEachPaletteGivesItsDefaults) {
    UseStyle(1);
    COMMONUI_Initialize(SkinFolder());
    EXPECT_EQ(COMMONUI_GetVideoInterval(), 8);
    for (int i = 0; i < ui::kColorCount; ++i)
        EXPECT_EQ(CUIManager::Instance().Get(ui::Color(i)), ColorKeys()[size_t(i)].palette1) << ColorKeys()[size_t(i)].key;
    EXPECT_EQ(COMMONUI_GetUIColor(1), Rgb(242, 245, 249));
    EXPECT_EQ(COMMONUI_GetUIColor(20), Rgb(0, 0, 0));
    EXPECT_EQ(COMMONUI_GetUIColor(19), Rgb(222, 242, 255));
}

TEST_F(ColorTable, PaletteTwoLeavesTheLastSixMembersAsTheyWere) {
    UseStyle(2);
    COMMONUI_Initialize(SkinFolder());
    EXPECT_EQ(COMMONUI_GetUIColor(13), Rgb(171, 173, 178));  // palette 2's list header
    EXPECT_EQ(COMMONUI_GetUIColor(14), Rgb(230, 233, 239));
    for (int n : {15, 16, 17, 18, 19, 20}) EXPECT_EQ(COMMONUI_GetUIColor(n), 0u) << n;
    EXPECT_EQ(COMMONUI_GetUIColor(1), Rgb(198, 225, 252));
    EXPECT_EQ(COMMONUI_GetVideoInterval(), 8);

    // after a palette 1 load the six list colours of that load stay
    CUIManager::Instance().LoadPalette(1);
    CUIManager::Instance().LoadPalette(2);
    EXPECT_EQ(COMMONUI_GetUIColor(15), Rgb(171, 173, 178));
    EXPECT_EQ(COMMONUI_GetUIColor(19), Rgb(222, 242, 255));
    EXPECT_EQ(COMMONUI_GetUIColor(13), Rgb(171, 173, 178));
}

TEST_F(ColorTable, BeforeTheSettingsExistPaletteOneLoads) {
    WriteProgram("UIStyle.ini", "[CONFIG]\nUI_STYLE=2\n");
    // start-up order: the colour table is read before the numbered settings are built
    COMMONUI_Initialize(SkinFolder());
    EXPECT_EQ(COMMONUI_GetUIColor(1), Rgb(242, 245, 249));
    EXPECT_EQ(COMMONUI_GetUIColor(15), Rgb(171, 173, 178));
}

TEST_F(ColorTable, TheColourFileSetsEveryMemberAndTheGap) {
    UseStyle(1);
    program_.write("Theme/Test/color_config.ini", DistinctFile(3));
    port::FlushProfileCache();
    COMMONUI_Initialize(SkinFolder());
    for (int i = 0; i < ui::kColorCount; ++i)
        EXPECT_EQ(CUIManager::Instance().Get(ui::Color(i)), Distinct(i)) << ColorKeys()[size_t(i)].key;
    EXPECT_EQ(COMMONUI_GetVideoInterval(), 3);

    // the numbers callers use, against the members they name
    const std::pair<int, ui::Color> numbers[] = {
        {1, ui::kTreeCtrlBK},          {2, ui::kDlgPaneEvent},           {3, ui::kRecSearch},
        {4, ui::kPaneTrackBackSpeed},  {5, ui::kPaneTrackBackPos},       {6, ui::kPaneTrackBackProgress0},
        {7, ui::kPaneTrackBackProgress1}, {8, ui::kRecSearch},           {9, ui::kPlaybackSilderCtrl0},
        {10, ui::kPlaybackSilderCtrl1}, {11, ui::kPlaybackSilderCtrl2},  {12, ui::kTopTagText},
        {13, ui::kListHead0},          {14, ui::kListHead1},             {15, ui::kListHead2},
        {16, ui::kListHead3},          {17, ui::kListItem0},             {18, ui::kListItem1},
        {19, ui::kListItem2},          {20, ui::kListHead4},
    };
    for (const auto& [n, member] : numbers) EXPECT_EQ(COMMONUI_GetUIColor(n), Distinct(member)) << n;
    for (int n : {0, 21, -1, 62}) EXPECT_EQ(COMMONUI_GetUIColor(n), 0u) << n;

    // the view colour of the flags: highlighted, plain, highlighted alarm, alarm
    EXPECT_EQ(COMMONUI_GetPPViewWndRGB(1, 0), Distinct(ui::kPVViewWnd0));
    EXPECT_EQ(COMMONUI_GetPPViewWndRGB(0, 0), Distinct(ui::kPVViewWnd1));
    EXPECT_EQ(COMMONUI_GetPPViewWndRGB(1, 1), Distinct(ui::kPVViewWnd2));
    EXPECT_EQ(COMMONUI_GetPPViewWndRGB(0, 1), Distinct(ui::kPVViewWnd3));
}

TEST_F(ColorTable, MissingKeysFallBackOneByOne) {
    UseStyle(2);
    program_.write("Theme/Test/color_config.ini",
                   "[COLOR]\nm_dwRGBTreeCtrlBK=1,2,3\nm_dwRGBDlgPaneEvent=bad\nm_dwListItem[0]=9,9,9\n");
    port::FlushProfileCache();
    COMMONUI_Initialize(SkinFolder());
    EXPECT_EQ(COMMONUI_GetUIColor(1), Rgb(1, 2, 3));
    EXPECT_EQ(COMMONUI_GetUIColor(2), 0u);                  // present but not a colour
    EXPECT_EQ(COMMONUI_GetUIColor(12), Rgb(22, 111, 167));  // missing: the palette's default
    EXPECT_EQ(COMMONUI_GetUIColor(17), 0u);                 // palette 2 does not read it
    EXPECT_EQ(COMMONUI_GetVideoInterval(), 8);
}

TEST_F(ColorTable, InitializeAgainRereadsFromTheNewFolder) {
    UseStyle(1);
    program_.write("Theme/Test/color_config.ini", "[COLOR]\nm_dwRGBTreeCtrlBK=1,2,3\n[SIZE]\nm_nSizeVideoInterval=2\n");
    program_.write("Theme/Other/color_config.ini", "[COLOR]\nm_dwRGBTreeCtrlBK=4,5,6\n");
    port::FlushProfileCache();
    COMMONUI_Initialize(SkinFolder());
    EXPECT_EQ(COMMONUI_GetUIColor(1), Rgb(1, 2, 3));
    EXPECT_EQ(COMMONUI_GetVideoInterval(), 2);
    COMMONUI_Initialize(QString::fromStdString(program_.str() + "Theme/Other/").toStdWString());
    EXPECT_EQ(COMMONUI_GetUIColor(1), Rgb(4, 5, 6));
    EXPECT_EQ(COMMONUI_GetVideoInterval(), 8);
    EXPECT_EQ(CUIManager::Instance().GetStyleFolder(),
              QString::fromStdString(program_.str() + "Theme/Other/").toStdWString());
}

}  // namespace
}  // namespace fbuitest
