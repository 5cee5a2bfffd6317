#pragma once
// The skin's pane colours: a table of 62 named colours and the video-window gap,
// read once from the style folder's "color_config.ini" in one of two palettes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace fleetbase::ui {

using COLORREF = uint32_t;  // 0x00BBGGRR

constexpr COLORREF Rgb(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// The members of the colour table, in file order.
enum Color : int {
    kTreeCtrlBK, kTAVODlg, kDlgTopTag0, kDlgTopTag1, kDlgTopTag2, kDlgTopTag3, kDlgPaneNav, kDlgPaneDev0,
    kDlgPaneDev1, kPaneChannelGroup, kDlgPaneMyMapInfo0, kDlgPaneMyMapInfo1, kDlgPaneMyMapInfo2, kDlgPaneCam0,
    kDlgPaneCam1, kDlgBottom0, kDlgBottom1, kDlgBottom2, kDlgPaneEvent, kDlgPaneView0, kDlgPaneView1,
    kDlgPaneView2, kDlgPaneView3, kPVFramWnd, kPVTitleWnd0, kPVTitleWnd1, kPVTitleWnd2, kPVTitleWnd3,
    kPVViewWnd0, kPVViewWnd1, kPVViewWnd2, kPVViewWnd3, kPaneTrackBackControl0, kPaneTrackBackControl1,
    kPaneTrackBackControlTitle0, kPaneTrackBackControlTitle1, kPaneTrackBackControlBottom0,
    kPaneTrackBackControlBottom1, kPaneTrackBackRadio, kPaneTrackBackSpeed, kPaneTrackBackPos,
    kPaneTrackBackProgress0, kPaneTrackBackProgress1, kResSearch0, kResSearch1, kResSearch2, kResSearch3,
    kRecSearch, kRecInfoBK, kPlaybackBK, kPlaybackSilderCtrl0, kPlaybackSilderCtrl1, kPlaybackSilderCtrl2,
    kTopTagText, kListHead0, kListHead1, kListHead2, kListHead3, kListHead4, kListItem0, kListItem1, kListItem2,
    kColorCount
};
static_assert(kColorCount == 62);

struct ColorKey {
    const char* key;
    COLORREF palette1;
    COLORREF palette2;
    bool inPalette2;  // palette 2 reads only the first 56 members
};
// The table's keys and defaults, indexed by Color.
const std::array<ColorKey, kColorCount>& ColorKeys();

class CUIManager {
public:
    static CUIManager& Instance();

    // Keeps the folder, reads the gap, then the palette settings item 37 chooses.
    void Initialize(const std::wstring& styleFolder);
    // Loads one palette (1 or 2) from the kept folder.
    void LoadPalette(int palette);

    COLORREF Get(Color c) const { return colors_[c]; }
    // Colour by the number callers pass (1-20); 0 for any other.
    COLORREF GetUIColor(int number) const;
    int GetVideoInterval() const { return videoInterval_; }
    // PVTitleWnd / PVViewWnd index of the flags: 0 highlighted, 1 plain, 2 highlighted
    // with alarm, 3 alarm.
    static int PVIndex(int first, int second) { return second ? (first ? 2 : 3) : (first ? 0 : 1); }
    const std::wstring& GetStyleFolder() const { return folder_; }

    // "r,g,b": the first three comma-separated parts as decimal integers (leading
    // blanks and a sign allowed, reading stops at the first non-digit, no digits
    // read as 0), a missing part 0, each part's low 8 bits.
    static COLORREF ParseColor(std::string_view text);

    void Reset();  // everything 0, as before the first Initialize (tests)

private:
    CUIManager() = default;
    COLORREF ReadColor(const std::string& file, const char* key, COLORREF def) const;

    std::wstring folder_;
    COLORREF colors_[kColorCount] = {};
    int videoInterval_ = 0;
};

}  // namespace fleetbase::ui
