/*
 * Works out the active skin at construction and keeps the result: the style number picks a section
 * of UIStyle.ini, that section names the skin folder, and the colours come from that folder.
 * LoadPaths therefore has to run before LoadColorTable, which needs both the style number and the
 * skin path. Nothing is read again later, so a changed file shows only in a newly built object.
 * The drawing methods use the stored colours alone.
 */
#include "foundation/controls/path_manager.h"

#include <QtGui/QPainter>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "foundation/controls/draw_helpers.h"
#include "foundation/helpers.h"
#include "port/ini.h"
#include "port/paths.h"

namespace fdui {
namespace {

constexpr COLORREF Rgb(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

std::unique_ptr<CPathManager>& TestInstance() {
    static std::unique_ptr<CPathManager> p;
    return p;
}

}  // namespace

CPathManager::CPathManager() : CPathManager(GetAppDir()) {}

CPathManager::CPathManager(std::string appDir) : appDir_(std::move(appDir)) {
    // All paths are built by plain concatenation, so the slash must be there; an empty folder
    // stays empty and gives relative paths.
    if (!appDir_.empty() && appDir_.back() != '/') appDir_ += '/';
    LoadPaths();
    LoadColorTable();
}

CPathManager& CPathManager::Get() {
    // Once a test instance is set it takes precedence over the shared one.
    if (auto& t = TestInstance()) return *t;
    return Instance();
}

void CPathManager::SetAppDirForTesting(const std::string& appDir) {
    port::FlushProfileCache();
    // The flush has to come first because the constructor reads the ini files at once. References
    // to an earlier test instance end here.
    TestInstance() = std::make_unique<CPathManager>(appDir);
}

int CPathManager::ReadUIStyle() const {
    const int shipped = port::GetProfileInt("CONFIG", "UI_STYLE", 0, appDir_ + "UIStyle.ini");
    // the operator's choice: the settings save it in the user's copy of the file in the
    // data folder, over the one shipped with the program
    const std::string user = port::GetDataRoot() + "UIStyle.ini";
    if (user == appDir_ + "UIStyle.ini") return shipped;
    // The shipped style is the default of this read, so a user file without the key leaves it in
    // force.
    return port::GetProfileInt("CONFIG", "UI_STYLE", shipped, user);
}

void CPathManager::LoadPaths() {
    style_ = ReadUIStyle();
    char section[32];
    // Style 2 reads section "STYLE2"; if that has no FOLDER, the skin path ends in
    // "Theme/Default/".
    std::snprintf(section, sizeof section, "STYLE%d", style_);
    std::string folder = port::GetProfileString(section, "FOLDER", "Default", appDir_ + "UIStyle.ini");
    if (folder.size() > 258) folder.resize(258);
    skinPath_ = appDir_ + "Theme/" + folder + "/";
    commonPath_ = appDir_ + "Theme/Common/";
    logoPath_ = appDir_ + "Theme/Logo/";
}

// For example "300,-1,12.9" gives the parts 300, -1 and 12, whose low bytes are 0x2C, 0xFF and
// 0x0C, so the result is 0x0CFF2C.
COLORREF CPathManager::ParseColorValue(std::string_view text) {
    int parts[3] = {0, 0, 0};
    size_t start = 0;
    for (int i = 0; i < 3 && start <= text.size(); ++i) {
        size_t comma = text.find(',', start);
        std::string piece(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        // decimal floating point, truncated toward zero; non-numeric text gives 0
        // (no hexadecimal: "0x10" reads as 0 followed by text)
        size_t x = piece.find_first_of("xX");
        if (x != std::string::npos) piece.resize(x);
        double v = std::strtod(piece.c_str(), nullptr);
        // strtod also accepts "nan" and "inf", and converting a double outside the int range is
        // undefined, so these become 0 before the cast.
        if (v != v || v > 2147483647.0 || v < -2147483648.0) v = 0;
        parts[i] = static_cast<int>(v);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return Rgb(parts[0], parts[1], parts[2]);
}

// The default is turned into text so that it takes the same path as a stored value: 0xE3B585
// becomes "133,181,227" and parses back to 0xE3B585.
COLORREF CPathManager::ReadColor(const char* key, COLORREF def) const {
    char defText[40];
    std::snprintf(defText, sizeof defText, "%d,%d,%d", static_cast<int>(def & 0xFF),
                  static_cast<int>((def >> 8) & 0xFF), static_cast<int>((def >> 16) & 0xFF));
    std::string value = port::GetProfileString("COLOR", key, defText, skinPath_ + "color_config.ini");
    if (value.size() > 258) value.resize(258);
    return ParseColorValue(value);
}

void CPathManager::LoadColorTable() {
    // Style 2 has defaults of its own and does not read the list colours, which keep their initial
    // 0.
    if (style_ == 2)
        LoadColorsStyle2();
    else
        LoadColors();
}

void CPathManager::LoadColors() {
    title_[0] = ReadColor("m_dwRGBWndPopoTitle[0]", Rgb(180, 180, 180));
    title_[1] = ReadColor("m_dwRGBWndPopoTitle[1]", Rgb(255, 255, 255));
    title_[2] = ReadColor("m_dwRGBWndPopoTitle[2]", Rgb(60, 60, 60));
    bottom_[0] = ReadColor("m_dwRGBWndPopoBottom[0]", Rgb(255, 255, 255));
    bottom_[1] = ReadColor("m_dwRGBWndPopoBottom[1]", Rgb(180, 180, 180));
    // A plain number passed through the colour parser: "1" fills only the lowest byte and yields
    // 1, which counts as flat.
    flatDesign_ = ReadColor("m_nFlatDesign", 0);
    popupBase_ = ReadColor("m_dwRGBDlgPopupBase", Rgb(127, 127, 127));
    popupBaseBk_ = ReadColor("m_dwRGBDlgPopupBaseBK", Rgb(255, 255, 255));
    popupBaseCtrlBk_ = ReadColor("m_dwRGBDlgPopupBaseCtrlBK", Rgb(255, 255, 255));
    popupBaseText_ = ReadColor("m_dwRGBDlgPopupBaseText", Rgb(0, 0, 0));
    listItemBk_[0] = ReadColor("m_dwRGBListItemBK[0]", Rgb(255, 255, 255));
    listItemBk_[1] = ReadColor("m_dwRGBListItemBK[1]", Rgb(255, 255, 255));
    listHeadBk_[0] = ReadColor("m_dwRGBListHeadCtrlBK[0]", Rgb(255, 255, 255));
    listHeadBk_[1] = ReadColor("m_dwRGBListHeadCtrlBK[1]", Rgb(255, 255, 255));
    listItemBkFocus_[0] = ReadColor("m_dwRGBListItemBKFocus[0]", Rgb(255, 255, 255));
    listItemBkFocus_[1] = ReadColor("m_dwRGBListItemBKFocus[1]", Rgb(255, 255, 255));
}

void CPathManager::LoadColorsStyle2() {
    title_[0] = ReadColor("m_dwRGBWndPopoTitle[0]", Rgb(133, 181, 227));
    title_[1] = ReadColor("m_dwRGBWndPopoTitle[1]", Rgb(255, 255, 255));
    title_[2] = ReadColor("m_dwRGBWndPopoTitle[2]", Rgb(60, 60, 60));
    bottom_[0] = ReadColor("m_dwRGBWndPopoBottom[0]", Rgb(255, 255, 255));
    bottom_[1] = ReadColor("m_dwRGBWndPopoBottom[1]", Rgb(180, 180, 180));
    flatDesign_ = ReadColor("m_nFlatDesign", 0);
    popupBase_ = ReadColor("m_dwRGBDlgPopupBase", Rgb(15, 76, 139));
    popupBaseBk_ = ReadColor("m_dwRGBDlgPopupBaseBK", Rgb(255, 255, 255));
    popupBaseCtrlBk_ = ReadColor("m_dwRGBDlgPopupBaseCtrlBK", Rgb(255, 255, 255));
    popupBaseText_ = ReadColor("m_dwRGBDlgPopupBaseText", Rgb(0, 0, 0));
}

void CPathManager::DrawTitleBk(QPainter& dc, const QRect& rect, bool bottomBar) const {
    if (rect.isEmpty()) return;
    if (bottomBar)
        GradientFillV(&dc, rect, bottom_[0], bottom_[1]);
    else
        GradientFillV(&dc, rect, title_[0], title_[1]);
}

void CPathManager::DrawPopupBk(QPainter& dc, const QRect& client) const {
    FillRectColor(dc, client, popupBase_);
    // A 200 x 100 client at the origin gets a 198 x 60 body at (1, 30). At a height of 40 or less
    // the body is empty and only the frame colour shows.
    QRect body(client.left() + 1, client.top() + 30, client.width() - 2, client.height() - 40);
    if (!body.isEmpty()) FillRectColor(dc, body, popupBaseBk_);
}

}  // namespace fdui
