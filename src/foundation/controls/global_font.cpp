/*
 * Builds the three fonts from one LOGFONT changed step by step, so the order matters: big bold
 * inherits the weight 700 set for bold.
 */
#include "foundation/controls/global_font.h"

namespace fdui {

CGlobalFont::CGlobalFont() {
    portui::LOGFONT lf = portui::GetIconTitleLogFont();
    lf.lfCharSet = 0;
    lf.lfHeight = -11;
    lf.lfFaceName = QStringLiteral("Tahoma");
    normal_.CreateFontIndirect(lf);
    lf.lfWeight = 700;
    bold_.CreateFontIndirect(lf);
    lf.lfHeight = -18;
    bigBold_.CreateFontIndirect(lf);
}

}  // namespace fdui
