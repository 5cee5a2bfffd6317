#pragma once
// A tab of the top bar: a picture button whose caption either lies over the picture
// (after its glyph) or, in the edition that puts captions under the pictures, stands
// below the picture, which then keeps its own height instead of stretching over the
// caption.
#include <QtCore/QRect>

#include "foundation/controls/cx_button.h"

namespace fdtopbar {

class CTopTabButton : public fdui::CCxButton {
public:
    // The caption under the picture: the picture drawn `pictureHeight` high at the top,
    // the caption centred from `captionTop` down; 0 puts the caption back over it.
    void SetCaptionBelow(int pictureHeight, int captionTop);
    bool captionBelow() const { return pictureHeight_ > 0; }

    // Where the caption is drawn (client coordinates; empty without a caption).
    QRect CaptionRect() const;

    // The caption's look (kept here as well: this button draws the caption itself
    // when it stands below the picture).
    void SetNormalTextColor(fdui::COLORREF c);
    void SetHoverTextColor(fdui::COLORREF c);
    void SetBold(bool bold);

    void DrawItem(QPainter& dc, portui::UINT itemState) override;

private:
    const portui::CFont* CaptionFont() const;
    QRect CaptionRectOf(const QString& text) const;

    int pictureHeight_ = 0, captionTop_ = 0;
    fdui::COLORREF normal_ = 0x000000, hover_ = 0x000000;
    bool bold_ = false;
};

}  // namespace fdtopbar
