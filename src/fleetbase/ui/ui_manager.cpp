/*
 * Holds the skin's colours and the video-window gap in one shared object that the painters and
 * colour exports read. Initialize keeps the style folder, reads the gap and lets LoadPalette fill
 * the colour array, one entry per row of the key table. Each entry goes through ReadColor, which
 * asks the ini file for the key and hands the text, or the palette's default in the same form, to
 * ParseColor. Initialize has to run before colours are fetched, since until then they are all 0.
 * The array, the key table and the Color enum share one index, so they must change together.
 */
#include "fleetbase/ui/ui_manager.h"

#include <cstdio>

#include "fleetbase/common_settings.h"
#include "port/codepage.h"
#include "port/ini.h"

namespace fleetbase::ui {

namespace {

constexpr int kItemUIStyle = 37;      // settings item: the chosen palette
constexpr size_t kMaxValue = 259;     // characters of a colour value read
// The video gap when the ini file gives none.
constexpr int kDefaultInterval = 8;

}  // namespace

const std::array<ColorKey, kColorCount>& ColorKeys() {
    // Rows must stand in the order of the Color enum, because LoadPalette stores row i in
    // colors_[i]. A swapped pair would still compile and quietly exchange two colours. In the rows
    // marked false the palette 2 value is a placeholder that LoadPalette does not read.
    static const std::array<ColorKey, kColorCount> keys = {{
        {"m_dwRGBTreeCtrlBK", Rgb(242, 245, 249), Rgb(198, 225, 252), true},
        {"m_dwRGBTAVODlg", Rgb(127, 127, 127), Rgb(15, 76, 139), true},
        {"m_dwRGBDlgTopTag[0]", Rgb(230, 230, 230), Rgb(133, 181, 227), true},
        {"m_dwRGBDlgTopTag[1]", Rgb(177, 177, 177), Rgb(133, 181, 227), true},
        {"m_dwRGBDlgTopTag[2]", Rgb(112, 112, 112), Rgb(15, 76, 139), true},
        {"m_dwRGBDlgTopTag[3]", Rgb(206, 206, 206), Rgb(109, 169, 226), true},
        {"m_dwRGBDlgPaneNav", Rgb(222, 227, 233), Rgb(133, 181, 227), true},
        {"m_dwRGBDlgPaneDev[0]", Rgb(180, 180, 180), Rgb(180, 180, 180), true},
        {"m_dwRGBDlgPaneDev[1]", Rgb(222, 227, 233), Rgb(133, 181, 227), true},
        {"m_dwRGBPaneChannelGroup", Rgb(222, 227, 233), Rgb(133, 181, 227), true},
        {"m_dwRGBDlgPaneMyMapInfo[0]", Rgb(222, 227, 233), Rgb(133, 181, 227), true},
        {"m_dwRGBDlgPaneMyMapInfo[1]", Rgb(255, 255, 255), Rgb(133, 181, 227), true},
        {"m_dwRGBDlgPaneMyMapInfo[2]", Rgb(186, 186, 186), Rgb(133, 181, 227), true},
        {"m_dwRGBDlgPaneCam[0]", Rgb(222, 227, 233), Rgb(133, 181, 227), true},
        {"m_dwRGBDlgPaneCam[1]", Rgb(168, 168, 168), Rgb(168, 168, 168), true},
        {"m_dwRGBDlgBottom[0]", Rgb(227, 227, 227), Rgb(111, 177, 235), true},
        {"m_dwRGBDlgBottom[1]", Rgb(177, 177, 177), Rgb(111, 177, 235), true},
        {"m_dwRGBDlgBottom[2]", Rgb(160, 156, 156), Rgb(15, 76, 139), true},
        {"m_dwRGBDlgPaneEvent", Rgb(242, 245, 249), Rgb(212, 242, 241), true},
        {"m_dwRGBDlgPaneView[0]", Rgb(242, 242, 242), Rgb(109, 169, 226), true},
        {"m_dwRGBDlgPaneView[1]", Rgb(220, 220, 220), Rgb(218, 230, 246), true},
        {"m_dwRGBDlgPaneView[2]", Rgb(254, 254, 254), Rgb(206, 222, 237), true},
        {"m_dwRGBDlgPaneView[3]", Rgb(166, 166, 166), Rgb(166, 166, 166), true},
        {"m_dwRGBPVFramWnd", Rgb(194, 194, 194), Rgb(194, 194, 194), true},
        {"m_dwRGBPVTitleWnd[0]", Rgb(228, 228, 228), Rgb(254, 255, 252), true},
        {"m_dwRGBPVTitleWnd[1]", Rgb(244, 244, 244), Rgb(198, 225, 252), true},
        {"m_dwRGBPVTitleWnd[2]", Rgb(200, 0, 0), Rgb(200, 0, 0), true},
        {"m_dwRGBPVTitleWnd[3]", Rgb(255, 0, 0), Rgb(255, 0, 0), true},
        {"m_dwRGBPVViewWnd[0]", Rgb(228, 228, 228), Rgb(254, 255, 252), true},
        {"m_dwRGBPVViewWnd[1]", Rgb(244, 244, 244), Rgb(198, 225, 252), true},
        {"m_dwRGBPVViewWnd[2]", Rgb(200, 0, 0), Rgb(200, 0, 0), true},
        {"m_dwRGBPVViewWnd[3]", Rgb(255, 0, 0), Rgb(255, 0, 0), true},
        {"m_dwRGBPaneTrackBackControl[0]", Rgb(235, 234, 234), Rgb(133, 181, 227), true},
        {"m_dwRGBPaneTrackBackControl[1]", Rgb(182, 182, 182), Rgb(102, 165, 225), true},
        {"m_dwRGBPaneTrackBackControlTitle[0]", Rgb(234, 232, 233), Rgb(133, 181, 227), true},
        {"m_dwRGBPaneTrackBackControlTitle[1]", Rgb(232, 230, 231), Rgb(102, 165, 225), true},
        {"m_dwRGBPaneTrackBackControlBottom[0]", Rgb(183, 183, 183), Rgb(133, 181, 227), true},
        {"m_dwRGBPaneTrackBackControlBottom[1]", Rgb(182, 182, 182), Rgb(102, 165, 225), true},
        {"m_dwRGBPaneTrackBackRadio", Rgb(205, 205, 205), Rgb(112, 170, 225), true},
        {"m_dwRGBPaneTrackBackSpeed", Rgb(201, 201, 201), Rgb(112, 170, 225), true},
        {"m_dwRGBPaneTrackBackPos", Rgb(197, 197, 197), Rgb(112, 170, 225), true},
        {"m_dwRGBPaneTrackBackProgress[0]", Rgb(128, 128, 255), Rgb(128, 128, 255), true},
        {"m_dwRGBPaneTrackBackProgress[1]", Rgb(235, 235, 235), Rgb(235, 235, 235), true},
        {"m_dwRGBResSearch[0]", Rgb(242, 242, 242), Rgb(109, 169, 226), true},
        {"m_dwRGBResSearch[1]", Rgb(220, 220, 220), Rgb(218, 230, 246), true},
        {"m_dwRGBResSearch[2]", Rgb(254, 254, 254), Rgb(206, 222, 237), true},
        {"m_dwRGBResSearch[3]", Rgb(166, 166, 166), Rgb(166, 166, 166), true},
        {"m_dwRGBRecSearch", Rgb(222, 227, 233), Rgb(222, 227, 233), true},
        {"m_dwRGBRecInfoBK", Rgb(255, 255, 255), Rgb(255, 255, 255), true},
        {"m_dwRGBPlaybackBK", Rgb(230, 230, 229), Rgb(230, 230, 229), true},
        {"m_dwRGBPlaybackSilderCtrl[0]", Rgb(230, 230, 229), Rgb(230, 230, 229), true},
        {"m_dwRGBPlaybackSilderCtrl[1]", Rgb(48, 48, 49), Rgb(48, 48, 49), true},
        {"m_dwRGBPlaybackSilderCtrl[2]", Rgb(24, 116, 205), Rgb(24, 116, 205), true},
        {"m_dwRGBTopTagText", Rgb(22, 111, 167), Rgb(22, 111, 167), true},
        {"m_dwListHead[0]", Rgb(255, 255, 255), Rgb(171, 173, 178), true},
        {"m_dwListHead[1]", Rgb(255, 255, 255), Rgb(230, 233, 239), true},
        {"m_dwListHead[2]", Rgb(171, 173, 178), 0, false},
        {"m_dwListHead[3]", Rgb(230, 233, 239), 0, false},
        {"m_dwListHead[4]", Rgb(0, 0, 0), 0, false},
        {"m_dwListItem[0]", Rgb(255, 255, 255), 0, false},
        {"m_dwListItem[1]", Rgb(242, 245, 249), 0, false},
        {"m_dwListItem[2]", Rgb(222, 242, 255), 0, false},
    }};
    return keys;
}

CUIManager& CUIManager::Instance() {
    // Built on the first call, with colours and gap at 0 until Initialize fills them.
    static CUIManager instance;
    return instance;
}

// Takes one part per round and stops at the last comma found, leaving the remaining parts 0.
// "10,300,-1" gives 10, 300 & 0xFF = 44 and 255, so the result is 0x00FF2C0A; "5" gives red 5 with
// green and blue 0. A fourth part is ignored.
COLORREF CUIManager::ParseColor(std::string_view text) {
    int parts[3] = {0, 0, 0};
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t comma = text.find(',', start);
        parts[i] = port::ParseProfileInt(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        // The comma lies inside the text, so start is at most its length and the next substr
        // cannot throw; a trailing comma just yields an empty part.
        start = comma + 1;
    }
    return Rgb(parts[0], parts[1], parts[2]);
}

// The default is turned into text so that file values and defaults take the same way through
// ParseColor. Red is the low byte: 0x00F9F5F2 becomes "242,245,249".
COLORREF CUIManager::ReadColor(const std::string& file, const char* key, COLORREF def) const {
    char defText[40];
    std::snprintf(defText, sizeof defText, "%d,%d,%d", static_cast<int>(def & 0xFF),
                  static_cast<int>((def >> 8) & 0xFF), static_cast<int>((def >> 16) & 0xFF));
    std::string value = port::GetProfileString("COLOR", key, defText, file);
    if (value.size() > kMaxValue) value.resize(kMaxValue);
    return ParseColor(value);
}

// Both palettes look up the same keys in the same section, so a colour written in the file wins
// under either one; the palette decides only the defaults. Any number other than 2 loads palette
// 1. The path is built from folder_, so Initialize must have set it, with its trailing separator.
void CUIManager::LoadPalette(int palette) {
    const std::string file = port::WideToUtf8(folder_) + "color_config.ini";
    const auto& keys = ColorKeys();
    for (int i = 0; i < kColorCount; ++i) {
        const ColorKey& k = keys[static_cast<size_t>(i)];
        if (palette == 2) {
            // Skipped members keep what they held: 0 on a fresh object, or the palette 1 colours
            // if that was loaded before. These are the ones GetUIColor returns for 15-20.
            if (k.inPalette2) colors_[i] = ReadColor(file, k.key, k.palette2);
        } else {
            colors_[i] = ReadColor(file, k.key, k.palette1);
        }
    }
}

void CUIManager::Initialize(const std::wstring& styleFolder) {
    // The folder must be stored before LoadPalette runs, which reads it from the member.
    folder_ = styleFolder;
    const std::string file = port::WideToUtf8(folder_) + "color_config.ini";
    videoInterval_ = port::GetProfileInt("SIZE", "m_nSizeVideoInterval", kDefaultInterval, file);
    // A settings value other than 2, including an unset 0, selects palette 1.
    LoadPalette(COMMONINI_ReadIniInt(kItemUIStyle) == 2 ? 2 : 1);
}

// The numbers are fixed by the callers and do not follow the enum: 3 and 8 share one colour, and
// 20 is kListHead4 although kListHead3 is 16. A result of 0 does not prove the number unknown,
// since black is a valid colour and the palette 1 default of number 20.
COLORREF CUIManager::GetUIColor(int number) const {
    switch (number) {
    case 1: return colors_[kTreeCtrlBK];
    case 2: return colors_[kDlgPaneEvent];
    case 3:
    case 8: return colors_[kRecSearch];
    case 4: return colors_[kPaneTrackBackSpeed];
    case 5: return colors_[kPaneTrackBackPos];
    case 6: return colors_[kPaneTrackBackProgress0];
    case 7: return colors_[kPaneTrackBackProgress1];
    case 9: return colors_[kPlaybackSilderCtrl0];
    case 10: return colors_[kPlaybackSilderCtrl1];
    case 11: return colors_[kPlaybackSilderCtrl2];
    case 12: return colors_[kTopTagText];
    case 13: return colors_[kListHead0];
    case 14: return colors_[kListHead1];
    case 15: return colors_[kListHead2];
    case 16: return colors_[kListHead3];
    case 17: return colors_[kListItem0];
    case 18: return colors_[kListItem1];
    case 19: return colors_[kListItem2];
    case 20: return colors_[kListHead4];
    default: return 0;
    }
}

// The folder goes too, so a LoadPalette call straight after this would look for a bare
// "color_config.ini"; call Initialize again first.
void CUIManager::Reset() {
    folder_.clear();
    for (COLORREF& c : colors_) c = 0;
    videoInterval_ = 0;
}

}  // namespace fleetbase::ui
