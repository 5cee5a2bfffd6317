#pragma once
// The active skin: its folders under the program folder ("UIStyle.ini" picks the
// style and its folder) and the popup colour table read from the skin's
// "color_config.ini", with the two backgrounds the skinned popups paint.
#include <QtCore/QRect>

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/controls/static_object.h"

class QPainter;

namespace fdui {

using COLORREF = uint32_t;  // 0x00BBGGRR

class CPathManager : public CStaticObject<CPathManager> {
public:
    // The skin of the program folder.
    CPathManager();
    // The skin of another folder (ends with '/').
    explicit CPathManager(std::string appDir);
    ~CPathManager() override = default;

    // The module's instance; SetAppDirForTesting makes it read another folder.
    static CPathManager& Get();
    static void SetAppDirForTesting(const std::string& appDir);

    const std::string& GetSkinPath() const { return skinPath_; }
    const std::string& GetCommonPath() const { return commonPath_; }
    const std::string& GetLogoPath() const { return logoPath_; }
    int GetUIStyle() const { return style_; }

    bool IsFlatDesign() const { return flatDesign_ != 0; }
    COLORREF GetTitleTextColor() const { return title_[2]; }
    COLORREF GetPopupFrameColor() const { return popupBase_; }
    COLORREF GetPopupBodyColor() const { return popupBaseBk_; }
    COLORREF GetPopupCtrlBkColor() const { return popupBaseCtrlBk_; }
    // The labels' text colour of the skinned dialogs (the skin's; black without one).
    COLORREF GetPopupTextColor() const { return popupBaseText_; }
    COLORREF GetTitleColor(int i) const { return title_[i]; }
    COLORREF GetBottomColor(int i) const { return bottom_[i]; }
    COLORREF GetListItemBk(int i) const { return listItemBk_[i]; }
    COLORREF GetListHeadBk(int i) const { return listHeadBk_[i]; }
    COLORREF GetListItemBkFocus(int i) const { return listItemBkFocus_[i]; }

    // Title (or bottom) bar gradient over the rectangle.
    void DrawTitleBk(QPainter& dc, const QRect& rect, bool bottomBar) const;
    // Frame colour over the client rectangle, body colour inset 1, 30, 1, 10.
    void DrawPopupBk(QPainter& dc, const QRect& client) const;

    // "r,g,b" as the colour file holds it: each piece a decimal number truncated to an
    // integer, its low byte taken; missing pieces 0, pieces after the third ignored.
    static COLORREF ParseColorValue(std::string_view text);

private:
    void LoadPaths();
    int ReadUIStyle() const;
    void LoadColorTable();
    void LoadColors();
    void LoadColorsStyle2();
    COLORREF ReadColor(const char* key, COLORREF def) const;

    std::string appDir_;
    std::string skinPath_, commonPath_, logoPath_;
    int style_ = 0;
    COLORREF title_[3] = {};
    COLORREF bottom_[2] = {};
    COLORREF flatDesign_ = 0;
    COLORREF popupBase_ = 0, popupBaseBk_ = 0, popupBaseCtrlBk_ = 0, popupBaseText_ = 0;
    COLORREF listItemBk_[2] = {}, listHeadBk_[2] = {}, listItemBkFocus_[2] = {};
};

}  // namespace fdui
