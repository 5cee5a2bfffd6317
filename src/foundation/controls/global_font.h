#pragma once
// The three fonts the controls and dialogs draw their texts with: normal, bold and big
// bold, all from the system's icon-title font with an 11-pixel (18 for big bold)
// character height and the face "Tahoma" (resolved to an installed font; texts in CJK
// scripts fall back to the installed CJK font).
#include "foundation/controls/static_object.h"
#include "port/ui/portui.h"

namespace fdui {

class CGlobalFont : public CStaticObject<CGlobalFont> {
public:
    CGlobalFont();
    ~CGlobalFont() override = default;

    static portui::CFont* GetNormalFont() { return &Instance().normal_; }
    static portui::CFont* GetBoldFont() { return &Instance().bold_; }
    static portui::CFont* GetBigBoldFont() { return &Instance().bigBold_; }

private:
    portui::CFont normal_;
    portui::CFont bold_;
    portui::CFont bigBold_;
};

}  // namespace fdui
