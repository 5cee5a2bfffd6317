// The skin description reader: what it accepts and the mistakes it refuses.
#include <gtest/gtest.h>

#include "desc.h"

namespace {

// Feeds short description texts to ParseDescription and checks both outcomes: a filled
// description, or no description and an error that names the line at fault. The accepting tests
// put this base text in front of their own lines, so the colours bg and fg and the look tool are
// already known when a family or an ini block uses them. The refusing test does without it, so the
// line numbers it expects count from the start of each case's own text.
const char* kBase =
    "palette bg #102030\n"
    "palette fg #ffffff80\n"
    "look tool normal glyph=fg\n";

TEST(SkinDescription, ExpandsPatternsIntoExactNames) {
    // Two items and three states multiply into six pictures, item by item with the states in their
    // given order; the pic line then adds a seventh with its name taken as written. An item such
    // as 1:grid1 puts 1 into the file name and grid1 into the glyph, while a plain Stop serves as
    // both.
    auto r = skingen::ParseDescription(std::string(kBase) +
                                       "family bar skin 24x24 tool bg=bg # trailing comment\n"
                                       "states :normal _over:over _light:selected\n"
                                       "items dlg_{item}{state}.jpg 1:grid1 Stop\n"
                                       "pic Track_X-1.jpg over play\n");
    ASSERT_TRUE(r.description) << r.error;
    const auto& f = r.description->families.at(0);
    std::vector<std::string> names;
    for (const auto& p : f.pictures) names.push_back(p.file + "/" + p.state + "/" + p.glyph);
    EXPECT_EQ(names, (std::vector<std::string>{"dlg_1.jpg/normal/grid1", "dlg_1_over.jpg/over/grid1",
                                               "dlg_1_light.jpg/selected/grid1", "dlg_Stop.jpg/normal/Stop",
                                               "dlg_Stop_over.jpg/over/Stop", "dlg_Stop_light.jpg/selected/Stop",
                                               "Track_X-1.jpg/over/play"}));
    EXPECT_EQ(f.width, 24);
    // A palette colour of eight hex digits carries its alpha in the last two: #ffffff80 gives
    // 0x80.
    EXPECT_EQ((r.description->Color("fg")->a), 0x80);
}

TEST(SkinDescription, PaletteExpandsIntoIniValues) {
    auto r = skingen::ParseDescription(std::string(kBase) + "ini Theme/Default/color_config.ini\n[COLOR]\nk=${bg}\nend\n");
    ASSERT_TRUE(r.description) << r.error;
    // lines[1] is the k= line because the block's stored lines begin with [COLOR], not with the
    // ini directive. The colour #102030 comes out in decimal: 0x10 is 16, 0x20 is 32, 0x30 is 48.
    EXPECT_EQ(skingen::ExpandPalette(*r.description, r.description->inis[0].lines[1]), "k=16,32,48");
    // An unknown colour name and an unclosed brace both give no value, rather than the text with
    // its placeholder left in.
    EXPECT_FALSE(skingen::ExpandPalette(*r.description, "k=${nope}"));
    EXPECT_FALSE(skingen::ExpandPalette(*r.description, "k=${bg"));
}

TEST(SkinDescription, RefusesMistakesWithTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"palette x #12345\n", "line 1: bad colour"},
        {"palette x #gg0000\n", "line 1: bad colour"},
        {"\nfamily a skin 0x10 tool\n", "line 2: bad size"},
        {"family a skin 10x5000 tool\n", "line 1: bad size"},
        {"family a elsewhere 10x10 tool\n", "line 1: unknown folder"},
        {"pic a.jpg normal -\n", "line 1: picture outside a family"},
        {"family a skin 10x10 tool\npic ../a.jpg normal -\n", "line 2: bad file name"},
        {"family a skin 10x10 tool\npic a/b.jpg normal -\n", "line 2: bad file name"},
        {"family a skin 10x10 tool\npic a.jpg hovering -\n", "line 2: unknown state"},
        {"family a skin 10x10 tool\npic a.jpg normal -\nfamily b skin 4x4 tool\npic a.jpg over -\n",
         "line 4: file named twice"},
        {"family a skin 10x10 tool bg=nothing\n", "line 1: unknown colour"},
        {"family a skin 10x10 tool\nstates :normal _o:over\nitems a_{item}.jpg x\n", "line 3: pattern without {state}"},
        {"ini ../UIStyle.ini\nend\n", "line 1: ini <relative path>"},
        {"ini /etc/x.ini\nend\n", "line 1: ini <relative path>"},
        {"ini a.ini\n[A]\n", "ini block not closed"},
        {"sound a.wav beep 5\n", "line 1: sound length"},
        {"sound a_very_long_alarm_sound_name_x.wav beep 500\n", "line 1: sound name longer"},
        {"colour x #000000\n", "line 1: unknown directive"},
    };
    for (const auto& c : cases) {
        auto r = skingen::ParseDescription(c.text);
        EXPECT_FALSE(r.description) << c.text;
        // Only a part of the message has to match, so wording after the expected piece may change
        // without breaking a case.
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.text << " gave: " << r.error;
    }
}

}  // namespace
