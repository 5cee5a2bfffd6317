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

// Checks the generated skin files on disk against the skin description, a list of picture names
// and a table of colour keys. Paths start from a program folder fixed at build time; the style
// file there selects the theme folder, and FolderOf turns the description's folder words into
// paths. Pictures are opened through Qt where size or animation matters, while state bitmaps and
// sounds are read as raw bytes and their header fields decoded with Le16 and Le32. The tests only
// read, so they depend on no order among themselves.
const fs::path kProgram = FD_PROGRAM_DIR;

// Binary mode keeps the length equal to the file's size, which the header checks compare against.
// A file that can't be opened gives an empty string, so callers check the size before indexing.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parsed once, on the first call, and shared by the tests in this process. A parse error is
// reported in the test that happens to call first, and an empty description is used from then on,
// which is why tests looping over it also check that there was something to loop over. EXPECT is
// used because ASSERT can't return from a lambda with a result.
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
    // With UI_STYLE=1 the folder name comes from section STYLE1. Without the key, STYLE0 is asked,
    // and without a FOLDER entry the name is "Default".
    int style = port::GetProfileInt("CONFIG", "UI_STYLE", 0, ini);
    std::string folder = port::GetProfileString("STYLE" + std::to_string(style), "FOLDER", "Default", ini);
    return kProgram / "Theme" / folder;
}

// Words other than these three mean the skin folder itself.
fs::path FolderOf(const std::string& folder) {
    if (folder == "common") return kProgram / "Theme" / "Common";
    if (folder == "logo") return kProgram / "Theme" / "Logo";
    if (folder == "picture") return SkinFolder() / "picture";
    return SkinFolder();
}

// Each char goes through uint8_t first, since a signed char of 0x80 or more would spread its sign
// over the higher bytes. The top byte is widened to 32 bits before the shift so that it can't run
// into an int's sign bit. The bytes B6 03 00 00 give 182 + 3 * 256 = 950. The caller must make
// sure that at + 3 lies inside the string.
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
    // The names are taken from directory listings instead of asking whether each file exists, so a
    // difference in case is found even on a file system that ignores it. A name present in two
    // folders keeps its first path, which does no harm as only the name is looked up.
    for (const fs::path& dir : {SkinFolder(), SkinFolder() / "picture", kProgram / "Theme" / "Common",
                                kProgram / "Theme" / "Logo"}) {
        for (const auto& e : fs::directory_iterator(dir)) present.emplace(e.path().filename().string(), e.path());
    }
    std::string name;
    // Gathered first, so that one failure lists all missing names.
    std::vector<std::string> missing;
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
            // Asked before decoding, so this is the size from the header; an unreadable file gives
            // an invalid size and fails here too.
            QSize size = reader.size();
            EXPECT_EQ(size, QSize(f.width, f.height)) << path << " of family " << f.id;
            // The size the header claims is the size the pixels have.
            QImage img = reader.read();
            EXPECT_EQ(img.size(), QSize(f.width, f.height)) << path << ": " << reader.errorString().toStdString();
        }
    }
}

TEST(SkinSet, StateBitmapsAre24BitWithTheWhiteKey) {
    // Counts the bitmaps looked at, so the test can't pass just because no family lies in the
    // common folder.
    int checked = 0;
    for (const auto& f : Desc().families) {
        if (f.folder != "common") continue;
        for (const auto& p : f.pictures) {
            const std::string b = ReadAll(FolderOf(f.folder) / p.file);
            // 54 bytes are the 14-byte file header and the 40-byte info header; the fixed offsets
            // below rely on them being there.
            ASSERT_GE(b.size(), 54u) << p.file;
            EXPECT_EQ(b.substr(0, 2), "BM") << p.file;
            EXPECT_EQ(Le32(b, 2), b.size()) << p.file;
            EXPECT_EQ(Le32(b, 18), 18u) << p.file;
            EXPECT_EQ(Le32(b, 22), 16u) << p.file;
            EXPECT_EQ(Le16(b, 28), 24) << p.file;
            EXPECT_EQ(Le32(b, 30), 0u) << p.file;  // uncompressed
            // Bitmap rows are padded to a multiple of four bytes: 18 * 3 = 54 becomes 56, so the
            // whole file has 54 + 56 * 16 = 950 bytes. The ASSERT on that size keeps the pixel
            // loop inside the data, whose last pixel ends at byte 947.
            const size_t stride = (18 * 3 + 3) & ~3u;
            ASSERT_EQ(b.size(), 54 + stride * 16) << p.file;
            // White is where nothing is drawn, and the drawing itself is there too.
            int key = 0, drawn = 0;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 18; ++x) {
                    // Rows may be stored from the bottom up, which doesn't matter here because
                    // pixels are only counted.
                    const size_t at = 54 + y * stride + x * 3;
                    const bool white = static_cast<uint8_t>(b[at]) == 255 && static_cast<uint8_t>(b[at + 1]) == 255 &&
                                       static_cast<uint8_t>(b[at + 2]) == 255;
                    (white ? key : drawn)++;
                }
            }
            EXPECT_GT(key, 0) << p.file << " has no transparent pixel";
            // More than one row's worth of the 288 pixels has to be drawn.
            EXPECT_GT(drawn, 18) << p.file << " is (almost) empty";
            ++checked;
        }
    }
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
    // Each read moves on to the next frame. The two must differ, as a file of equal frames would
    // count as animated and yet stand still.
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
        std::vector<int> parts;
        // "240,244,248" splits into three parts. Text that is no number makes stoi throw, which
        // fails the test as well.
        std::stringstream s(*v);
        std::string part;
        while (std::getline(s, part, ',')) parts.push_back(std::stoi(part));
        ASSERT_EQ(parts.size(), 3u) << key << "=" << *v;
        // stoi accepts 256 or -1, so the byte range needs its own check.
        for (int c : parts) EXPECT_TRUE(c >= 0 && c <= 255) << key << "=" << *v;
    }
    // The switch is a plain number, and the video gap a positive width.
    ASSERT_NE(doc->Find("COLOR", "m_nFlatDesign"), nullptr);
    EXPECT_GT(port::ParseProfileInt(*doc->Find("SIZE", "m_nSizeVideoInterval")), 0);
}

TEST(SkinSet, StyleFilesNameTheGeneratedFolderAndLogoPlacement) {
    const std::string ini = (kProgram / "UIStyle.ini").string();
    // The default of 0 makes a missing key fail.
    EXPECT_GE(port::GetProfileInt("CONFIG", "UI_COUNT", 0, ini), 1);
    EXPECT_FALSE(port::GetProfileString("STYLE1", "NAME1", "", ini).empty());
    EXPECT_TRUE(fs::exists(SkinFolder() / "btn_bk.jpg"));
    const std::string logo = (kProgram / "Theme" / "Logo" / "logo.ini").string();
    // The expected value is 0, so the default is -1: a missing key can't pass for a correct one.
    EXPECT_EQ(port::GetProfileInt("LOGO", "LEFTRIGHT", -1, logo), 0);
}

TEST(SkinSet, AlarmSoundsArePcm16MonoWithShortAsciiNames) {
    ASSERT_FALSE(Desc().sounds.empty());
    for (const auto& s : Desc().sounds) {
        EXPECT_LE(s.file.size(), 31u);
        // 44 bytes is the header of a plain PCM file, with a 16-byte format chunk directly
        // followed by the data chunk. The offsets below hold only for that layout.
        const std::string b = ReadAll(kProgram / "AlarmWav" / s.file);
        ASSERT_GE(b.size(), 44u) << s.file;
        EXPECT_EQ(b.substr(0, 4), "RIFF");
        // Bytes 4 to 7 between the two tags hold the RIFF size and are left out of the comparison.
        EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(Le16(b, 20), 1);   // PCM
        EXPECT_EQ(Le16(b, 22), 1);   // mono
        EXPECT_EQ(Le16(b, 34), 16);  // bits
        const uint32_t rate = Le32(b, 24);
        EXPECT_TRUE(rate >= 8000 && rate <= 22050) << rate;
        // The data length plus the header must make up the whole file, so no other chunk may
        // follow the samples.
        EXPECT_EQ(Le32(b, 40) + 44, b.size());
        // Not silence.
        int16_t peak = 0;
        // Steps by whole 16-bit samples; the test on i + 1 keeps an odd last byte from being read
        // as half a sample. The value is turned back to signed before abs: the bytes F0 D8 read as
        // 55536, which is -10000 and counts as 10000.
        for (size_t i = 44; i + 1 < b.size(); i += 2) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(static_cast<int16_t>(Le16(b, i)))));
        // 8000 is about a quarter of full scale, so a file with only faint noise fails too.
        EXPECT_GT(peak, 8000) << s.file;
    }
}

}  // namespace
