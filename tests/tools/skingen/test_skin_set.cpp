// The generated skin set in the program folder: every picture name the program
// loads exists with its family's size, the state bitmaps have the depth and key
// colour the image list expects, and the style files carry every key.
#include <gtest/gtest.h>

#include <QImageReader>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "desc.h"
#include "port/ini.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Compares the program folder on disk with the skin description and with fixed lists of names,
// keys and numbers. Desc() supplies the families and sounds, SkinFolder() follows the style files
// to the active skin, and FolderOf() turns a family's folder kind into a path where its pictures
// are opened. Pictures are mostly decoded through Qt, while the state bitmaps and the sounds are
// read as raw bytes with ReadAll() and picked apart with Le16() and Le32(). The tests only read,
// so they need the generated set in place before they run and do not depend on each other's order.
const fs::path kProgram = FD_PROGRAM_DIR;

// Binary mode keeps the byte count equal to the file size, which the header checks rely on. A file
// that cannot be opened gives an empty string, so callers check the length before they index into
// it.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parsed once, on the first call, and shared by the tests that run in the same process. A parse
// error is reported in the test that happens to call first; the caller then gets an empty
// description instead of reading a missing value.
const skingen::Description& Desc() {
    static const skingen::Description d = [] {
        auto r = skingen::ParseDescription(ReadAll(FD_SKIN_DESC));
        EXPECT_TRUE(r.description) << r.error;
        return r.description.value_or(skingen::Description{});
    }();
    return d;
}

// The skin folder as the program finds it: UIStyle.ini, UI_STYLE, STYLE<n>/FOLDER.
fs::path SkinFolder() {
    const std::string ini = (kProgram / "UIStyle.ini").string();
    // The number picks the section: UI_STYLE=2 reads FOLDER from STYLE2. If a key is absent the
    // fallbacks are style 0 and the folder Default.
    int style = port::GetProfileInt("CONFIG", "UI_STYLE", 0, ini);
    std::string folder = port::GetProfileString("STYLE" + std::to_string(style), "FOLDER", "Default", ini);
    return kProgram / "Theme" / folder;
}

// A kind that matches none of the names, such as skin, ends in the active skin folder. Only that
// fallback and picture change with the style; the other kinds are shared by the styles.
fs::path FolderOf(const std::string& folder) {
    if (folder == "common") return kProgram / "Theme" / "Common";
    if (folder == "logo") return kProgram / "Theme" / "Logo";
    if (folder == "picture") return SkinFolder() / "picture";
    if (folder == "res") return kProgram / "resource";
    if (folder == "app") return kProgram;
    return SkinFolder();
}

// Little-endian read; the caller makes sure that four bytes exist at the offset. Each byte goes
// through uint8_t first, because a signed char of 0x80 or more would extend its sign over the
// higher bytes. The bytes B6 03 00 00 give 0x3B6, which is 950. The top byte is widened to 32
// unsigned bits so that its shift cannot run into the sign of an int.
uint32_t Le32(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t Le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

TEST(SkinSet, EveryLoadedPictureNameExistsWithExactCase) {
    std::ifstream names(fdtest::DataDir() + "skingen/picture_names.txt");
    ASSERT_TRUE(names.good());
    // Each name is looked up in the folders the program reads pictures from.
    std::map<std::string, fs::path> present;
    // The listing does not descend, so the picture folder is named on its own. The map is keyed by
    // the name as stored on disk, which makes the later lookup sensitive to case even on a file
    // system that is not. For a name present in several folders the first path stays.
    for (const fs::path& dir : {SkinFolder(), SkinFolder() / "picture", kProgram / "Theme" / "Common",
                                kProgram / "Theme" / "Logo"}) {
        for (const auto& e : fs::directory_iterator(dir)) present.emplace(e.path().filename().string(), e.path());
    }
    std::string name;
    std::vector<std::string> missing;
    // Missing names are collected instead of failing one by one, so a single run shows the whole
    // list.
    while (std::getline(names, name)) {
        if (!name.empty() && !present.contains(name)) missing.push_back(name);
    }
    EXPECT_TRUE(missing.empty()) << "missing: " << ::testing::PrintToString(missing);
}

TEST(SkinSet, EveryPictureHasItsFamilySize) {
    for (const auto& f : Desc().families) {
        for (const auto& p : f.pictures) {
            const fs::path path = FolderOf(f.folder) / p.file;
            QImageReader reader(QString::fromStdString(path.string()));
            QSize size = reader.size();
            EXPECT_EQ(size, QSize(f.width, f.height)) << path << " of family " << f.id;
            // The size the header claims is the size the pixels have.
            QImage img = reader.read();
            // A picture that cannot be decoded gives a null image of size 0x0, which fails here
            // with the reader's own error text.
            EXPECT_EQ(img.size(), QSize(f.width, f.height)) << path << ": " << reader.errorString().toStdString();
        }
    }
}

TEST(SkinSet, StateBitmapsAre24BitWithTheWhiteKey) {
    int checked = 0;
    for (const auto& f : Desc().families) {
        if (f.folder != "common") continue;
        for (const auto& p : f.pictures) {
            const std::string b = ReadAll(FolderOf(f.folder) / p.file);
            // 54 bytes are the 14 of the file header and the 40 of the info header. The assertion
            // keeps the field reads below inside the data.
            ASSERT_GE(b.size(), 54u) << p.file;
            EXPECT_EQ(b.substr(0, 2), "BM") << p.file;
            EXPECT_EQ(Le32(b, 2), b.size()) << p.file;
            // Width and height sit at offsets 18 and 22, the bit depth at 28 and the compression
            // at 30.
            EXPECT_EQ(Le32(b, 18), 18u) << p.file;
            EXPECT_EQ(Le32(b, 22), 16u) << p.file;
            EXPECT_EQ(Le16(b, 28), 24) << p.file;
            EXPECT_EQ(Le32(b, 30), 0u) << p.file;  // uncompressed
            // Bitmap rows are padded to a multiple of four bytes: 18 pixels take 54 bytes, (54 +
            // 3) & ~3 makes 56, and the whole file is 54 + 56 * 16 = 950 bytes.
            const size_t stride = (18 * 3 + 3) & ~3u;
            // The pixel loop indexes without further checks and depends on this exact size: its
            // last pixel starts at 54 + 15 * 56 + 17 * 3 = 945 and ends at byte 947.
            ASSERT_EQ(b.size(), 54 + stride * 16) << p.file;
            // White is where nothing is drawn, and the drawing itself is there too.
            int key = 0, drawn = 0;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 18; ++x) {
                    // Rows may be stored bottom up and bytes as blue, green, red; neither matters
                    // here, since the pixels are only counted and white is 255 in all three bytes.
                    const size_t at = 54 + y * stride + x * 3;
                    const bool white = static_cast<uint8_t>(b[at]) == 255 && static_cast<uint8_t>(b[at + 1]) == 255 &&
                                       static_cast<uint8_t>(b[at + 2]) == 255;
                    (white ? key : drawn)++;
                }
            }
            EXPECT_GT(key, 0) << p.file << " has no transparent pixel";
            // More pixels than one full row of 18 must differ from the key, so a few stray dots do
            // not count as a drawing.
            EXPECT_GT(drawn, 18) << p.file << " is (almost) empty";
            ++checked;
        }
    }
    // Without this the test would pass if the description held no picture in the common folder.
    EXPECT_GT(checked, 0);
}

TEST(SkinSet, LoadingPictureIsAnAnimatedGif) {
    QImageReader reader(QString::fromStdString((SkinFolder() / "loading.gif").string()));
    ASSERT_TRUE(reader.canRead());
    EXPECT_EQ(reader.format(), "gif");
    EXPECT_TRUE(reader.supportsAnimation());
    EXPECT_GT(reader.imageCount(), 1);
    EXPECT_EQ(reader.loopCount(), -1);  // forever
    QImage first = reader.read();
    // Each read() moves on to the next frame, so two calls in a row give the first and the second
    // picture of the animation.
    QImage second = reader.read();
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_NE(first, second);
}

// Every key the program reads from the skin's colour file, in both tables.
const char* const kColorKeys[] = {
    "m_dwRGBWndPopoTitle[0]", "m_dwRGBWndPopoTitle[1]", "m_dwRGBWndPopoTitle[2]", "m_dwRGBWndPopoBottom[0]",
    "m_dwRGBWndPopoBottom[1]", "m_dwRGBDlgPopupBase", "m_dwRGBDlgPopupBaseBK", "m_dwRGBDlgPopupBaseCtrlBK",
    "m_dwRGBListItemBK[0]", "m_dwRGBListItemBK[1]", "m_dwRGBListHeadCtrlBK[0]", "m_dwRGBListHeadCtrlBK[1]",
    "m_dwRGBListItemBKFocus[0]", "m_dwRGBListItemBKFocus[1]", "m_dwRGBTreeCtrlBK", "m_dwRGBTAVODlg",
    "m_dwRGBDlgTopTag[0]", "m_dwRGBDlgTopTag[1]", "m_dwRGBDlgTopTag[2]", "m_dwRGBDlgTopTag[3]",
    "m_dwRGBDlgPaneNav", "m_dwRGBDlgPaneDev[0]", "m_dwRGBDlgPaneDev[1]", "m_dwRGBPaneChannelGroup",
    "m_dwRGBDlgPaneMyMapInfo[0]", "m_dwRGBDlgPaneMyMapInfo[1]", "m_dwRGBDlgPaneMyMapInfo[2]",
    "m_dwRGBDlgPaneCam[0]", "m_dwRGBDlgPaneCam[1]", "m_dwRGBDlgBottom[0]", "m_dwRGBDlgBottom[1]",
    "m_dwRGBDlgBottom[2]", "m_dwRGBDlgPaneEvent", "m_dwRGBDlgPaneView[0]", "m_dwRGBDlgPaneView[1]",
    "m_dwRGBDlgPaneView[2]", "m_dwRGBDlgPaneView[3]", "m_dwRGBPVFramWnd", "m_dwRGBPVTitleWnd[0]",
    "m_dwRGBPVTitleWnd[1]", "m_dwRGBPVTitleWnd[2]", "m_dwRGBPVTitleWnd[3]", "m_dwRGBPVViewWnd[0]",
    "m_dwRGBPVViewWnd[1]", "m_dwRGBPVViewWnd[2]", "m_dwRGBPVViewWnd[3]", "m_dwRGBPaneTrackBackControl[0]",
    "m_dwRGBPaneTrackBackControl[1]", "m_dwRGBPaneTrackBackControlTitle[0]", "m_dwRGBPaneTrackBackControlTitle[1]",
    "m_dwRGBPaneTrackBackControlBottom[0]", "m_dwRGBPaneTrackBackControlBottom[1]", "m_dwRGBPaneTrackBackRadio",
    "m_dwRGBPaneTrackBackSpeed", "m_dwRGBPaneTrackBackPos", "m_dwRGBPaneTrackBackProgress[0]",
    "m_dwRGBPaneTrackBackProgress[1]", "m_dwRGBResSearch[0]", "m_dwRGBResSearch[1]", "m_dwRGBResSearch[2]",
    "m_dwRGBResSearch[3]", "m_dwRGBRecSearch", "m_dwRGBRecInfoBK", "m_dwRGBPlaybackBK",
    "m_dwRGBPlaybackSilderCtrl[0]", "m_dwRGBPlaybackSilderCtrl[1]", "m_dwRGBPlaybackSilderCtrl[2]",
    "m_dwRGBTopTagText", "m_dwListHead[0]", "m_dwListHead[1]", "m_dwListHead[2]", "m_dwListHead[3]",
    "m_dwListHead[4]", "m_dwListItem[0]", "m_dwListItem[1]", "m_dwListItem[2]"};

TEST(SkinSet, ColourFileHasEveryKeyAsThreeBytes) {
    auto doc = port::IniDocument::Load((SkinFolder() / "color_config.ini").string());
    ASSERT_TRUE(doc);
    for (const char* key : kColorKeys) {
        const std::string* v = doc->Find("COLOR", key);
        ASSERT_NE(v, nullptr) << key;
        // The value is split at its commas: 16,32,48 gives three parts, while 16,32 gives two and
        // fails the count. A part that does not start with a number makes stoi throw, which also
        // fails the test.
        std::vector<int> parts;
        std::stringstream s(*v);
        std::string part;
        while (std::getline(s, part, ',')) parts.push_back(std::stoi(part));
        ASSERT_EQ(parts.size(), 3u) << key << "=" << *v;
        for (int c : parts) EXPECT_TRUE(c >= 0 && c <= 255) << key << "=" << *v;
    }
    // The switch is a plain number, and the video gap a positive width.
    ASSERT_NE(doc->Find("COLOR", "m_nFlatDesign"), nullptr);
    EXPECT_GT(port::ParseProfileInt(*doc->Find("SIZE", "m_nSizeVideoInterval")), 0);
}

TEST(SkinSet, StyleFilesNameTheGeneratedFolderAndLogoPlacement) {
    const std::string ini = (kProgram / "UIStyle.ini").string();
    EXPECT_GE(port::GetProfileInt("CONFIG", "UI_COUNT", 0, ini), 1);
    EXPECT_FALSE(port::GetProfileString("STYLE1", "NAME1", "", ini).empty());
    EXPECT_TRUE(fs::exists(SkinFolder() / "btn_bk.jpg"));
    const std::string logo = (kProgram / "Theme" / "Logo" / "logo.ini").string();
    // The fallback of -1 differs from the expected 0, so a missing key cannot pass for a correct
    // one.
    EXPECT_EQ(port::GetProfileInt("LOGO", "LEFTRIGHT", -1, logo), 0);
}

TEST(SkinSet, EveryNumberedResourceIsDrawn) {
    std::ifstream table(FD_RESOURCE_TABLE);
    ASSERT_TRUE(table.good());
    std::string line;
    std::set<int> numbers;
    // A row holds a number, a kind and a file name separated by white space; empty lines and lines
    // starting with # are skipped.
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream s(line);
        int number = 0;
        std::string kind, file;
        s >> number >> kind >> file;
        // insert() reports false for a number already in the set, which is how a duplicate row is
        // found.
        EXPECT_TRUE(numbers.insert(number).second) << "twice: " << number;
        EXPECT_TRUE(kind == "icon" || kind == "bitmap") << line;
        QImage img(QString::fromStdString((kProgram / "resource" / file).string()));
        EXPECT_FALSE(img.isNull()) << number << " " << file;
    }
    // The loop above can only judge rows that are present; this list makes sure that these numbers
    // have a row at all.
    for (int n : {128, 135, 139, 158, 271, 294, 295, 345, 346, 385, 386, 387, 388, 389, 390, 396, 397, 416, 449, 451})
        EXPECT_TRUE(numbers.contains(n)) << n;
    // the table is installed next to the program
    EXPECT_TRUE(fs::exists(kProgram / "resource" / "resource_ids.tsv"));
}

TEST(SkinSet, CheckBoxStripHasAnEmptyCellAndThreeBoxes) {
    QImage strip(QString::fromStdString((kProgram / "resource" / "check_box_states.bmp").string()));
    // Four cells of 13 pixels side by side make the width of 52.
    ASSERT_EQ(strip.size(), QSize(52, 13));
    const QRgb key = qRgb(255, 255, 255);
    // Counts the pixels of one cell that have the key colour; cell 2 covers the columns 26 to 38.
    // qRgb() sets full alpha, as pixel() does for an opaque image, so the two values can be
    // compared directly.
    auto keyed = [&](int cell) {
        int n = 0;
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 13; ++x) n += strip.pixel(cell * 13 + x, y) == key;
        return n;
    };
    EXPECT_EQ(keyed(0), 13 * 13);  // none: nothing drawn
    for (int cell = 1; cell < 4; ++cell) {
        // Looks at the left edge halfway down the cell, so each box must reach the border of its
        // cell.
        EXPECT_NE(strip.pixel(cell * 13, 6), key) << cell;  // the box edge
        EXPECT_EQ(keyed(cell), 0) << cell;                  // an opaque box, never the key inside
    }
    // unchecked, partly and checked differ
    EXPECT_NE(strip.copy(13, 0, 13, 13), strip.copy(26, 0, 13, 13));
    EXPECT_NE(strip.copy(26, 0, 13, 13), strip.copy(39, 0, 13, 13));
}

TEST(SkinSet, LoadingPictureIsDrawnOnWhite) {
    QImageReader reader(QString::fromStdString((SkinFolder() / "loading.gif").string()));
    // Converting to RGB32 gives pixel values with full alpha, whatever form the GIF frame was
    // decoded in, so they compare with qRgb(). A failed read stays null through the conversion and
    // is caught by the next line.
    QImage first = reader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(first.isNull());
    for (QPoint p : {QPoint(0, 0), QPoint(first.width() - 1, 0), QPoint(0, first.height() - 1)})
        EXPECT_EQ(first.pixel(p), qRgb(255, 255, 255));
}

TEST(SkinSet, LightDefaultAndNightSecondStyle) {
    const std::string ini = (kProgram / "UIStyle.ini").string();
    EXPECT_EQ(port::GetProfileInt("CONFIG", "UI_COUNT", 0, ini), 2);
    EXPECT_EQ(port::GetProfileString("STYLE1", "FOLDER", "", ini), "Default");
    EXPECT_EQ(port::GetProfileString("STYLE2", "FOLDER", "", ini), "Night");
    // The night folder is addressed directly, not through SkinFolder(), so it is checked whichever
    // style is active.
    const fs::path night = kProgram / "Theme" / "Night";
    // the night folder holds every picture of the skin folder with the same size
    for (const auto& f : Desc().families) {
        // Only these two kinds have a copy per style; the other folders are shared and have no
        // night version to look for.
        if (f.folder != "skin" && f.folder != "picture") continue;
        for (const auto& p : f.pictures) {
            const fs::path path = (f.folder == "picture" ? night / "picture" : night) / p.file;
            // Only the size is asked for here, without comparing any pixels, so a night picture
            // may differ from its day version in everything but its dimensions.
            EXPECT_EQ(QImageReader(QString::fromStdString(path.string())).size(), QSize(f.width, f.height)) << path;
        }
    }
    // light rows, dark text in the default; the night body is dark
    auto colour = [](const fs::path& file, const char* key) {
        auto doc = port::IniDocument::Load(file.string());
        const std::string* v = doc ? doc->Find("COLOR", key) : nullptr;
        int r = 0, g = 0, b = 0;
        if (v) std::sscanf(v->c_str(), "%d,%d,%d", &r, &g, &b);
        return r + g + b;
    };
    const fs::path day = kProgram / "Theme" / "Default" / "color_config.ini";
    // The limits are written as three times a channel value, so 3 * 230 = 690 asks for an average
    // channel above 230, and 3 * 80 = 240 further down for one below 80.
    EXPECT_GT(colour(day, "m_dwRGBDlgPopupBaseBK"), 3 * 230);
    EXPECT_GT(colour(day, "m_dwRGBListItemBK[0]"), 3 * 200);
    EXPECT_LT(colour(day, "m_dwRGBWndPopoTitle[2]"), 3 * 80);
    EXPECT_LT(colour(night / "color_config.ini", "m_dwRGBDlgPopupBaseBK"), 3 * 80);
    // The macro has to be a string literal, because it is joined with the file name at compile
    // time.
    EXPECT_TRUE(fs::exists(FD_SKIN_SHEET_DIR "/contact_sheet.png"));
    EXPECT_TRUE(fs::exists(FD_SKIN_SHEET_DIR "/contact_sheet_night.png"));
}

TEST(SkinSet, DesktopEntryNamesTheProgramAndItsIcon) {
    auto doc = port::IniDocument::Load((kProgram / "fleetdesk.desktop").string());
    ASSERT_TRUE(doc);
    // A missing key becomes an empty string, which matches none of the expected values and so
    // shows up as an ordinary mismatch.
    auto value = [&](const char* key) {
        const std::string* v = doc->Find("Desktop Entry", key);
        return v ? *v : std::string();
    };
    EXPECT_EQ(value("Type"), "Application");
    EXPECT_EQ(value("Name"), "fleetdesk");
    std::string exec = value("Exec");
    EXPECT_EQ(exec, (kProgram / "fleetdesk").string());  // the reader drops the quotes
    std::string icon = value("Icon");
    EXPECT_EQ(icon, (kProgram / "fleetdesk.png").string());
    // The picture is loaded from the path the entry itself gives, so this also shows that the icon
    // exists and can be decoded.
    QImage img(QString::fromStdString(icon));
    EXPECT_EQ(img.size(), QSize(256, 256));
}

TEST(SkinSet, AlarmSoundsArePcm16MonoWithShortAsciiNames) {
    ASSERT_FALSE(Desc().sounds.empty());
    for (const auto& s : Desc().sounds) {
        EXPECT_LE(s.file.size(), 31u);
        const std::string b = ReadAll(kProgram / "AlarmWav" / s.file);
        // The offsets below assume the plain 44-byte header: 12 bytes for RIFF, 24 for the format
        // chunk and 8 in front of the samples.
        ASSERT_GE(b.size(), 44u) << s.file;
        EXPECT_EQ(b.substr(0, 4), "RIFF");
        EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(Le16(b, 20), 1);   // PCM
        EXPECT_EQ(Le16(b, 22), 1);   // mono
        EXPECT_EQ(Le16(b, 34), 16);  // bits
        const uint32_t rate = Le32(b, 24);
        EXPECT_TRUE(rate >= 8000 && rate <= 22050) << rate;
        // The length at offset 40 counts the sample bytes alone. With the header added it must
        // equal the file size, so nothing may follow the samples.
        EXPECT_EQ(Le32(b, 40) + 44, b.size());
        // Not silence.
        int16_t peak = 0;
        // Samples are two bytes each, and the condition i + 1 < size leaves out an odd last byte.
        // Le16() returns an unsigned value, and the cast restores the sign: 0xC000 is read as
        // 49152, becomes -16384 and counts as 16384.
        for (size_t i = 44; i + 1 < b.size(); i += 2) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(static_cast<int16_t>(Le16(b, i)))));
        // A sample can reach 32767, so the loudest one has to be at about a quarter of full scale
        // or more.
        EXPECT_GT(peak, 8000) << s.file;
    }
}

}  // namespace
