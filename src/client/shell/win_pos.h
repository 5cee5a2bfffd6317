#pragma once
// Control rectangles of dialogs from "WinPos.ini", and the top bar's two layout
// switches. The file is read from the skin folder (program folder + "Theme/"), else
// from the program folder; never from the working folder.
#include <string>
#include <string_view>

struct WinPosRect {
    long left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const WinPosRect&) const = default;
};

// The file that is read, or empty when neither folder has one.
std::string GetWinPosFile();
// "left,top,right,bottom" of the key in the section; pieces that are not numbers
// give 0, missing pieces give 0, an absent key gives the empty rectangle.
WinPosRect GetWinPosRect(std::string_view section, std::string_view key);
// The same from a value text.
WinPosRect ParseWinPosRect(std::wstring_view value);
// "TOP_DIRECTION" of "IDD_DLG_TOP_TAG", 1 when missing.
int GetTopDirection();
// "TOP_APART_FRAME" of "IDD_DLG_TOP_TAG", 0 when missing.
int GetTopApartFrame();
