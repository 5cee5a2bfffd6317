#pragma once
// A small skin in a temporary program folder: "UIStyle.ini", a colour file and the
// pictures the popup dialogs and buttons load, drawn here in plain colours.
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <string>

#include "foundation/controls/path_manager.h"
#include "temp_dir.h"

namespace skintest {

inline void WritePicture(const std::string& path, int w, int h, QColor color) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    img.save(QString::fromStdString(path), path.size() > 4 && path.substr(path.size() - 4) == ".png" ? "PNG" : "JPG", 100);
}

// Program folder with style 1 in folder "Light"; `colours` is the [COLOR] section.
inline void MakeSkin(const fdtest::TempDir& dir, const std::string& colours, int style = 1,
                     const std::string& folder = "Light") {
    dir.write("UIStyle.ini", "[CONFIG]\nUI_STYLE=" + std::to_string(style) + "\n[STYLE" + std::to_string(style) +
                                 "]\nFOLDER=" + folder + "\n");
    dir.write("Theme/" + folder + "/color_config.ini", "[COLOR]\n" + colours);
    std::string skin = dir.str() + "Theme/" + folder + "/";
    WritePicture(skin + "dlg_btn_exit.jpg", 18, 18, QColor(200, 60, 60));
    WritePicture(skin + "dlg_btn_exit_over.jpg", 18, 18, QColor(240, 90, 90));
    WritePicture(skin + "btn_bk.jpg", 80, 24, QColor(220, 220, 220));
    WritePicture(skin + "btn_bk_over.jpg", 80, 24, QColor(180, 210, 240));
    WritePicture(skin + "btn_bk_unenable.jpg", 80, 24, QColor(160, 160, 160));
    WritePicture(skin + "btn_long_bk.jpg", 120, 24, QColor(220, 220, 220));
    WritePicture(skin + "btn_long_bk_over.jpg", 120, 24, QColor(180, 210, 240));
    WritePicture(skin + "btn_long_bk_unenable.jpg", 120, 24, QColor(160, 160, 160));
}

inline const char* kLightColours =
    "m_dwRGBWndPopoTitle[0]=230,236,242\nm_dwRGBWndPopoTitle[1]=255,255,255\nm_dwRGBWndPopoTitle[2]=40,40,40\n"
    "m_dwRGBWndPopoBottom[0]=255,255,255\nm_dwRGBWndPopoBottom[1]=230,236,242\nm_nFlatDesign=0\n"
    "m_dwRGBDlgPopupBase=120,130,140\nm_dwRGBDlgPopupBaseBK=250,250,250\nm_dwRGBDlgPopupBaseCtrlBK=240,244,248\n";

}  // namespace skintest
